// Records shared by the kernels, the NLS platform and the SQL engine: the character-set
// handle, the NLS context, the per-set data, the character cursor and the class table,
// with the status codes, error numbers and option bits. Every named field sits at a fixed
// byte offset; bytes between named fields are padding to the kernels (the platform keeps
// private fields there, never pointers into the record itself, so a byte copy stays valid).
#ifndef LXK_RECORDS_H
#define LXK_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct CharsetData;

// Character-set handle: what set the strings are in and which comparison applies.
typedef struct CharsetHandle {
  uint64_t classTableOffset;  // 0: offset of the CharClassTable inside the CharsetData
  const void* nlsCharset;     // 8: platform: the registry entry (immutable, shared)
  const void* nlsCollation;   // 16: platform: the collation in force (immutable, shared)
  uint32_t nlsCollationMode;  // 24: platform: how the collation compares
  uint8_t reserved28[28];
  uint32_t csFlags;     // 56
  uint32_t csFlags2;    // 60
  uint16_t tableIndex;  // 64
  uint8_t reserved66[8];
  uint16_t collationId;  // 74
  uint8_t reserved76[14];
  uint16_t secondaryTableIndex;  // 90
  uint8_t reserved92[6];
  uint8_t maxCharWidth;  // 98
  uint8_t shiftInByte;   // 99
  uint8_t shiftOutByte;  // 100
  uint8_t reserved101[467];
} CharsetHandle;

// The area NlsContext.tables points to; its first field is the table of per-set data.
typedef struct NlsGlobalArea {
  const struct CharsetData* const* charsetDataTable;
  uint32_t charsetCount;
} NlsGlobalArea;

// Per-caller NLS context: the status of the last operation and the set data tables.
typedef struct NlsContext {
  const NlsGlobalArea* tables;  // 0
  uint8_t reserved8[32];
  uint64_t processedLength;  // 40
  uint8_t reserved48[16];
  uint64_t charCount;  // 64
  uint32_t status;     // 72
  uint8_t reserved76[4];
  uint16_t convFlags;  // 80
  uint8_t reserved82[46];
} NlsContext;

// Class table indexed by lead byte: (entry & 3) + 1 is the byte length of a character
// that begins with that byte; low bits 0 mark a single-byte character.
typedef struct CharClassTable {
  uint16_t entry[256];
} CharClassTable;

// The NLS data of one character set (read-only). The from-Unicode table follows the
// header at byte 2476 + fromUnicodeOffset (the struct's own size rounds 2476 up to 2480
// for alignment; the platform lays the record out in a byte block).
typedef struct CharsetData {
  const void* nlsImpl;  // 0: platform: the registry entry
  const char* name;     // 8: platform: canonical set name
  uint8_t reserved16[76];
  uint16_t charsetId;  // 92
  uint8_t reserved94[2];
  uint32_t dataFlags;  // 96
  uint8_t reserved100[10];
  uint8_t singleByteReplacement;  // 110
  uint8_t reserved111[4];
  uint8_t maxEncodedWidth;  // 115
  uint8_t reserved116[8];
  uint32_t replacementChar;        // 124
  uint32_t sourceReplacementCode;  // 128
  uint8_t reserved132[8];
  CharClassTable classTable;  // 140: the class table at its fixed place
  uint8_t reserved652[512];
  uint16_t byteToUnicode[256];  // 1164
  uint8_t reserved1676[664];
  uint32_t fromUnicodeOffset;  // 2340
  uint8_t reserved2344[132];
} CharsetData;

#define LXK_CHARSET_DATA_TABLES 2476u

// A read or write position in a string, opened by lxmopen.
typedef struct CharCursor {
  uint32_t singleByte;          // 0
  uint32_t shiftSensitive;      // 4
  uint8_t* pos;                 // 8
  const CharsetHandle* handle;  // 16
  uint8_t* start;               // 24
  uint32_t shiftState;          // 32
  uint8_t reserved36[4];
  uint64_t length;         // 40
  const void* nlsCharset;  // 48: platform: the registry entry of the cursor's set
  uint8_t reserved56[8];
} CharCursor;

// csFlags bits.
enum {
  LXK_CS_SINGLE_BYTE = 0x10,
  LXK_CS_BYTE_IS_CHAR = 0x200,
  LXK_CS_SHIFT_SENSITIVE = 0x40000,
  LXK_CS_FIXED_WIDTH = 0x800000,
  LXK_CS_ASCII_BASED = 0x2000000,
  LXK_CS_UTF16 = 0x4000000,
  LXK_CS_UTF16_BE = 0x8000000
};

// csFlags2 bits.
enum { LXK_CS2_LINGUISTIC_MATCH = 0x20, LXK_CS2_COMPARISON_MODE = 0xF00 };

// dataFlags bits.
enum {
  LXK_DF_HEX_ASCII = 0x1,
  LXK_DF_NO_CONV_TEST = 0x4,
  LXK_DF_NO_CONV_TEST_SHIFT = 0x1000,
  LXK_DF_OWN_REPLACEMENT = 0x2000,
  LXK_DF_UTF8_FAMILY = 0x4000,
  LXK_DF_TARGET_WIDTH_BY_RANGE = 0x8000,
  LXK_DF_SKIP_UNITS = 0xC000,
  LXK_DF_ASCII_COMPATIBLE = 0x20000,
  LXK_DF_UTF32 = 0x10000000
};

// Character-set ids the kernels name.
enum {
  LXK_ID_US7ASCII = 1,
  LXK_ID_EBCDIC_HEX_SPECIAL = 835,
  LXK_ID_GB18030 = 854,
  LXK_ID_UTF8 = 871,
  LXK_ID_UTFE = 872,
  LXK_ID_AL32UTF8 = 873,
  LXK_ID_AL16UTF16 = 2000,
  LXK_ID_AL16UTF16LE = 2002
};

// Status codes in NlsContext.status.
enum {
  LXK_STATUS_OK = 0,
  LXK_STATUS_OUTPUT_CUT = 6,
  LXK_STATUS_CONV_TEST_UNSUPPORTED = 8,
  LXK_STATUS_BEYOND_STRING = 14,
  LXK_STATUS_INVALID_DATA = 32,
  LXK_STATUS_CHAR_CUT = 34
};

// Error numbers returned through errorCode out-parameters.
enum {
  LXK_ERR_UNSUPPORTED_CHARSET = 1,
  LXK_ERR_OUTPUT_CUT = 2,
  LXK_ERR_MALFORMED_ESCAPE = 16,
  LXK_ERR_TRIM_CUT = 6,
  LXK_ERR_TRIM_SET_TOO_LONG = 256
};

// LIKE status word.
enum { LXK_LIKE_MALFORMED = 256, LXK_LIKE_BAD_ESCAPE = 512 };

// Option word bits that several functions test.
enum {
  LXK_OPT_LINGUISTIC = 0x2,
  LXK_OPT_BYTES = 0x10,
  LXK_OPT_BYTEWISE = 0x40,
  LXK_OPT_UNITS = 0x1000,
  LXK_OPT_CODEPOINTS = 0x2000,
  LXK_OPT_COMPOSED = 0x4000,
  LXK_OPT_ESCAPES_VALID = 0x100000
};

// Case operations. lxkToUL's options: 0x1 asks for linguistic conversion (full mappings
// under the collation's locale); one of the choice bits says which mapping. lxsCnvSimple
// and lxsCnvCase read the choice bits from their flag word (initcap, then upper, then
// lower; none copies the text unchanged). On lxsCnvCase's flag word 0x1 set means simple
// one-to-one mappings, clear means full mappings under the collation's locale.
enum {
  LXK_CASE_LINGUISTIC = 0x1,
  LXK_CASE_SIMPLE = 0x1,
  LXK_CASE_UPPER = 0x01000000,
  LXK_CASE_LOWER = 0x02000000,
  LXK_CASE_INITCAP = 0x04000000,
  LXK_CASE_CHOICE = 0x07000000
};

// TRIM options and PAD options.
enum {
  LXK_TRIM_LEADING = 0x1,
  LXK_TRIM_TRAILING = 0x2,
  LXK_TRIM_BOTH = 0x4,
  LXK_TRIM_SPACE_EQUIVALENTS = 0x10000,
  LXK_PAD_LEFT = 0x1
};

// Flag bits the kernels pass to the NLS operations.
enum { LXK_NLS_DEFAULT = 0x20000000 };

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(CharsetHandle) == 568);
static_assert(offsetof(CharsetHandle, classTableOffset) == 0);
static_assert(offsetof(CharsetHandle, csFlags) == 56);
static_assert(offsetof(CharsetHandle, csFlags2) == 60);
static_assert(offsetof(CharsetHandle, tableIndex) == 64);
static_assert(offsetof(CharsetHandle, collationId) == 74);
static_assert(offsetof(CharsetHandle, secondaryTableIndex) == 90);
static_assert(offsetof(CharsetHandle, maxCharWidth) == 98);
static_assert(offsetof(CharsetHandle, shiftInByte) == 99);
static_assert(offsetof(CharsetHandle, shiftOutByte) == 100);

static_assert(offsetof(NlsContext, tables) == 0);
static_assert(offsetof(NlsContext, processedLength) == 40);
static_assert(offsetof(NlsContext, charCount) == 64);
static_assert(offsetof(NlsContext, status) == 72);
static_assert(offsetof(NlsContext, convFlags) == 80);

static_assert(offsetof(CharsetData, charsetId) == 92);
static_assert(offsetof(CharsetData, dataFlags) == 96);
static_assert(offsetof(CharsetData, singleByteReplacement) == 110);
static_assert(offsetof(CharsetData, maxEncodedWidth) == 115);
static_assert(offsetof(CharsetData, replacementChar) == 124);
static_assert(offsetof(CharsetData, sourceReplacementCode) == 128);
static_assert(offsetof(CharsetData, classTable) == 140);
static_assert(offsetof(CharsetData, byteToUnicode) == 1164);
static_assert(offsetof(CharsetData, fromUnicodeOffset) == 2340);
static_assert(offsetof(CharsetData, reserved2344) + 132 == LXK_CHARSET_DATA_TABLES);

static_assert(sizeof(CharCursor) == 64);
static_assert(offsetof(CharCursor, singleByte) == 0);
static_assert(offsetof(CharCursor, shiftSensitive) == 4);
static_assert(offsetof(CharCursor, pos) == 8);
static_assert(offsetof(CharCursor, handle) == 16);
static_assert(offsetof(CharCursor, start) == 24);
static_assert(offsetof(CharCursor, shiftState) == 32);
static_assert(offsetof(CharCursor, length) == 40);
static_assert(sizeof(CharClassTable) == 512);
#endif

#endif  // LXK_RECORDS_H
