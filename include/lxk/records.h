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

// A host's interrupt poll (lxnSetInterrupt): nonzero asks the kernel running on the handle
// to stop early. It only reads state (a flag a signal handler sets): it never raises, jumps
// out or calls back into lxk.
typedef int (*LxkInterruptFn)(void* context);

// Character-set handle: what set the strings are in and which comparison applies.
typedef struct CharsetHandle {
  uint64_t classTableOffset;  // 0: offset of the CharClassTable inside the CharsetData
  const void* nlsCharset;     // 8: platform: the registry entry (immutable, shared)
  const void* nlsCollation;   // 16: platform: the collation in force (immutable, shared)
  uint32_t nlsCollationMode;  // 24: platform: how the collation compares
  uint8_t reserved28[4];
  LxkInterruptFn interruptFn;  // 32: the host's interrupt poll, or null
  void* interruptContext;      // 40: its argument
  uint8_t reserved48[8];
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
  LXK_STATUS_CHAR_CUT = 34,
  LXK_STATUS_INTERRUPTED = 40  // the handle's interrupt poll stopped the kernel early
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

// ---- Regular expressions ----

// A memory function: (its context, size) -> memory, or null when none is left.
typedef void* (*LxkAllocFn)(void* context, uint64_t size);

// A compiled regular expression, filled by lxregcomp and owned by the caller; the engine
// keeps its own state behind engine (an immutable compiled pattern shared by every call).
typedef struct RegexpPattern {
  void* engine;        // 0: platform: the compiled pattern
  LxkAllocFn allocFn;  // 8: memory for REPLACE's result when the caller gives none
  void* allocContext;  // 16: its first argument
  uint8_t reserved24[42];
  uint16_t subexpressionCount;  // 66: parenthesised sub-expressions in the pattern
  uint8_t reserved68[2];
  uint16_t collationOverride;    // 70: nonzero: the collation the LOB forms switch to
  uint16_t compiledCollationId;  // 72: the handle's collationId at compile time
  uint8_t reserved74[2];
  uint32_t compiledFlags;  // 76: the flag word the pattern was compiled with
} RegexpPattern;

// What lxregcomp keeps with a compiled pattern besides the pattern: the memory function for
// REPLACE's results (null: the platform's) and the limits of every match (0: the defaults).
// timeLimit is in the engine's steps (about a millisecond each); stackLimit in bytes.
typedef struct RegexpSettings {
  LxkAllocFn allocFn;
  void* allocContext;
  uint32_t timeLimit;
  uint32_t stackLimit;
} RegexpSettings;

// A large object's callbacks: read (or write) up to *count bytes at offset through a
// buffer of bufferSize bytes, storing the count moved; 0 is success. lengthFn (may be null)
// gives the source's length in bytes and characters; 0 is success.
typedef uint16_t (*LxkLobIoFn)(uint64_t offset, uint64_t* count, void* buffer, uint64_t bufferSize,
                               void* context, uint64_t reserved);
typedef uint16_t (*LxkLobLengthFn)(void* readContext, uint64_t* byteLength, uint64_t* charLength);

typedef struct LobAccess {
  uint64_t chunkSize;       // 0: size of the copy buffer for moving data
  LxkLobIoFn readFn;        // 8
  void* readContext;        // 16
  LxkLobIoFn writeFn;       // 24
  void* writeContext;       // 32
  LxkLobLengthFn lengthFn;  // 40
} LobAccess;

// One sub-expression of a match (entry 0: the whole match); arrays hold ten.
typedef struct SubexpressionSlot {
  uint32_t matched;  // 0: nonzero when the sub-expression took part in the match
  uint8_t reserved4[4];
  uint64_t startOffset;    // 8: source byte offset of its first byte
  uint64_t endOffset;      // 16: just past its last byte
  uint64_t startPosition;  // 24: 1-based position of the start (mode 0x2000)
  uint64_t endPosition;    // 32: position one past the end (mode 0x2000)
  uint16_t shiftFlags;     // 40: bit 0: double-byte mode at startOffset
  uint8_t reserved42[6];
} SubexpressionSlot;

enum { LXK_REGEXP_SLOTS = 10 };

// Match-parameter and engine flag bits.
enum {
  LXK_RE_BASE = 0x1,
  LXK_RE_CASE_SENSITIVE = 0x2,
  LXK_RE_CASE_INSENSITIVE = 0x4,
  LXK_RE_DOT_NEWLINE = 0x8,
  LXK_RE_MULTILINE = 0x10,
  LXK_RE_EXTENDED = 0x200
};

// lxregexec modes: byte offsets of the source (LIKE, SUBSTR) or 1-based positions (INSTR).
enum { LXK_RE_MODE_OFFSETS = 0x1000, LXK_RE_MODE_POSITIONS = 0x2000 };

// Engine results: 0 found, 1 no match, a negative code for an error. lxkRegexpErr maps
// each code to an SQL error number. An error also leaves status LXK_STATUS_REGEXP - code.
enum {
  LXK_RE_FOUND = 0,
  LXK_RE_NO_MATCH = 1,
  LXK_RE_ERR_INTERNAL = -1,      // the engine failed in an unforeseen way
  LXK_RE_ERR_NO_MEMORY = -2,     // memory ran out
  LXK_RE_ERR_BACKREF = -3,       // a back reference to a group that does not exist
  LXK_RE_ERR_PAREN = -4,         // a parenthesis without its partner
  LXK_RE_ERR_BRACKET = -5,       // a bracket expression that does not close
  LXK_RE_ERR_GROUP = -6,         // a group the engine cannot take (look-behind length, ...)
  LXK_RE_ERR_SET = -7,           // a bracket expression with a bad range or operator
  LXK_RE_ERR_CLASS = -8,         // an unknown character class or property
  LXK_RE_ERR_INTERVAL = -9,      // a repetition count that is malformed or too large
  LXK_RE_ERR_TOO_LONG = -10,     // a pattern too long or too complex to compile
  LXK_RE_ERR_SYNTAX = -11,       // a bad escape, a quantifier with nothing before it, ...
  LXK_RE_ERR_TIME_LIMIT = -12,   // the match took longer than the time limit
  LXK_RE_ERR_STACK_LIMIT = -13,  // the match needed more than the stack limit
  LXK_RE_ERR_MATCH_PARAM = -14,  // lxkRegexpComp: an invalid match-parameter string
  LXK_RE_ERR_DATA = -15,         // input the engine cannot take: bytes that are not text
                                 // of the set, a set the form cannot serve, a failed callback
  LXK_RE_ERR_INTERRUPTED = -16   // the handle's interrupt poll stopped the match
};
enum { LXK_STATUS_REGEXP = 0x1000 };
// The engine code an error left in a status (LXK_STATUS_REGEXP - code), or 0.
static inline int32_t lxkRegexpStatusCode(uint32_t status) {
  return status > LXK_STATUS_REGEXP &&
                 status <= (uint32_t)LXK_STATUS_REGEXP - (uint32_t)LXK_RE_ERR_INTERRUPTED
             ? -(int32_t)(status - LXK_STATUS_REGEXP)
             : 0;
}

// Flag bits the kernels pass to the NLS operations.
enum { LXK_NLS_DEFAULT = 0x20000000 };

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(CharsetHandle) == 568);
static_assert(offsetof(CharsetHandle, classTableOffset) == 0);
static_assert(offsetof(CharsetHandle, interruptFn) == 32);
static_assert(offsetof(CharsetHandle, interruptContext) == 40);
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
static_assert(sizeof(RegexpPattern) == 80);
static_assert(offsetof(RegexpPattern, allocFn) == 8);
static_assert(offsetof(RegexpPattern, allocContext) == 16);
static_assert(offsetof(RegexpPattern, subexpressionCount) == 66);
static_assert(offsetof(RegexpPattern, collationOverride) == 70);
static_assert(offsetof(RegexpPattern, compiledCollationId) == 72);
static_assert(offsetof(RegexpPattern, compiledFlags) == 76);
static_assert(sizeof(LobAccess) == 48);
static_assert(offsetof(LobAccess, readFn) == 8);
static_assert(offsetof(LobAccess, readContext) == 16);
static_assert(offsetof(LobAccess, writeFn) == 24);
static_assert(offsetof(LobAccess, writeContext) == 32);
static_assert(offsetof(LobAccess, lengthFn) == 40);
static_assert(sizeof(SubexpressionSlot) == 48);
static_assert(offsetof(SubexpressionSlot, startOffset) == 8);
static_assert(offsetof(SubexpressionSlot, endOffset) == 16);
static_assert(offsetof(SubexpressionSlot, startPosition) == 24);
static_assert(offsetof(SubexpressionSlot, endPosition) == 32);
static_assert(offsetof(SubexpressionSlot, shiftFlags) == 40);
#endif

#endif  // LXK_RECORDS_H
