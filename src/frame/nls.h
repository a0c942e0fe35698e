// The NLS and core operations the kernels call. This is the kernels' only view of the
// platform: names, argument orders and flag words as the call sites use them. The kernels
// pass flag words through without interpreting them. Every operation whose status or
// processedLength a kernel reads afterwards sets it on every call (0 on success). An
// operation handed a CharsetData the platform did not build sets status 32.
#ifndef LXK_FRAME_NLS_H
#define LXK_FRAME_NLS_H

#include <stdint.h>

#include "lxk/records.h"

extern "C" {

// ---- Cursors ----
// Opens a cursor over bytes (mode 0 read, 1 write; for a write cursor length is the
// capacity). Returns the bytes taken at opening (a leading shift byte, for example).
uint64_t lxmopen(const void* bytes, uint64_t length, CharCursor* cursor,
                 const CharsetHandle* handle, NlsContext* ctx, uint32_t mode);
// Opens a read cursor that starts in the given shift state (nonzero: double-byte mode).
uint64_t lxmvopen(const void* bytes, uint64_t length, CharCursor* cursor,
                  const CharsetHandle* handle, NlsContext* ctx, uint32_t shiftState);
// Opens a read cursor for a linguistic walk; returns the bytes consumed at opening.
uint64_t lxmcpen(const void* bytes, uint64_t length, CharCursor* cursor,
                 const CharsetHandle* handle, NlsContext* ctx);
// Steps a cursor over one character, shift bytes included; returns the bytes passed over.
uint64_t lxmfwtx(CharCursor* cursor, const CharClassTable* table);
uint64_t lxmfwdx(CharCursor* cursor, NlsContext* ctx);
// Advances a cursor by count units (characters; 0x2000 code points; 0x4000 composed
// characters); returns the bytes passed over. Sets status 14 when the string ends first.
uint64_t lxoSkip(CharCursor* cursor, uint64_t count, uint32_t flags, NlsContext* ctx);
// The code of the character at the cursor: its encoded bytes as a big-endian number.
uint64_t lxmc2wx(const CharCursor* cursor, NlsContext* ctx);
// Writes the character with the given code at a write cursor, with any shift-out byte it
// needs; advances the cursor and returns the bytes written (0 when it does not fit).
uint64_t lxoWriWChar(CharCursor* cursor, uint32_t code, uint32_t flags, NlsContext* ctx);
// Nonzero when the character at the cursor is the set's form of the given code.
int lxmctex(const CharCursor* cursor, uint32_t code, NlsContext* ctx);
// Nonzero when the characters at the two cursors are equal. The cursors do not move.
int lxmbteqx(const CharCursor* a, const CharCursor* b, const CharClassTable* table,
             const CharsetData* const* charsetDataTable);

// ---- Counting and character boundaries ----
// Units in a string (flags choose the unit); writes processedLength with the bytes consumed.
uint64_t lxsCntChar(const void* s, uint64_t length, uint32_t flags, const CharsetHandle* handle,
                    NlsContext* ctx);
// Byte length of the first n characters.
uint64_t lxsCntByte(const void* s, uint64_t length, uint64_t n, uint32_t flags,
                    const CharsetHandle* handle, NlsContext* ctx);
// Display columns (wide and fullwidth characters count two, combining marks zero).
uint64_t lxsCntDisp(const void* s, uint64_t length, uint32_t flags, const CharsetHandle* handle,
                    NlsContext* ctx);
uint64_t lxoCntChar(CharCursor* cursor, uint64_t length, uint32_t flags, NlsContext* ctx);
uint64_t lxoCntByte(CharCursor* cursor, uint64_t length, uint64_t n, uint32_t flags,
                    NlsContext* ctx);
// End of the last character lying wholly in [s, s + length); s when there is none.
const uint8_t* lxptmult(const void* s, uint64_t length, const CharsetHandle* handle,
                        NlsContext* ctx);
// The same for UTF-8 text in [start, end).
const uint8_t* lxptmutf8(const void* start, const void* end);

// ---- Copying whole characters ----
uint64_t lxsCpStr(void* out, uint64_t cap, const void* src, uint64_t length, uint32_t flags,
                  const CharsetHandle* handle, NlsContext* ctx);
uint64_t lxoCpStr(CharCursor* out, uint64_t cap, CharCursor* src, uint64_t length, uint32_t flags,
                  NlsContext* ctx);
uint64_t lxoCpChar(CharCursor* out, uint64_t cap, CharCursor* src, uint64_t srcCap, uint32_t flags,
                   NlsContext* ctx);
uint64_t lxoCpDisp(CharCursor* out, uint64_t room, CharCursor* src, uint64_t length,
                   uint64_t columns, uint32_t flags, NlsContext* ctx);
uint64_t lxoCpToOp(CharCursor* out, uint64_t cap, const void* src, uint64_t length, uint32_t flags,
                   NlsContext* ctx);

// ---- Case ----
// Length-preserving conversion of n bytes.
uint64_t lxsCnvSimple(void* out, const void* src, uint64_t n, uint32_t flags,
                      const CharsetHandle* handle, NlsContext* ctx);
// Full conversion within cap; cuts on a character boundary and sets status 6 on a cut.
uint64_t lxsCnvCase(void* out, uint64_t cap, const void* src, uint64_t length, uint32_t flags,
                    const CharsetHandle* handle, NlsContext* ctx);

// ---- Compare, search, replace ----
// Collation-aware comparison; 0 means equal.
int lxsCmpStr(const void* a, uint64_t aLength, const void* b, uint64_t bLength, uint32_t flags,
              const CharsetHandle* handle, NlsContext* ctx);
int lxoCmpStr(CharCursor* a, uint64_t aLength, CharCursor* b, uint64_t bLength, uint32_t flags,
              NlsContext* ctx);
// Next binary occurrence of the needle at or after the haystack cursor, at a character
// boundary in the same shift state: its byte distance (cursor left at its first byte), or
// a negative number.
int64_t lxoSchPat(CharCursor* haystack, uint64_t haystackLength, CharCursor* needle,
                  uint64_t needleLength, uint32_t flags, NlsContext* ctx);
// Replaces every occurrence (character-aware; 0x800 collation-aware); returns the output
// length and leaves the source bytes consumed in processedLength.
uint64_t lxsRepStr(void* out, uint64_t outCap, const void* src, uint64_t srcLength,
                   const void* search, uint64_t searchLength, const void* replacement,
                   uint64_t replacementLength, uint32_t flags, const CharsetHandle* handle,
                   NlsContext* ctx);

// ---- Linguistic matching ----
// Flags 0x10800: prefix form (consumed = bytes of s the run matches from its start).
// Flags 0x800 (or 0): search form (offset = where the first match begins).
int lxpLinMatch(const void* s, uint64_t length, const void* run, uint64_t runLength,
                uint32_t* countOrOffset, uint32_t* consumedOrSecond, uint32_t flags,
                const CharsetHandle* handle, NlsContext* ctx);
// Match anchored at one end: direction 0 at the start, 1 at the end of s. before receives
// the bytes before the match, matched the bytes it covers.
int lxpLinDirMatch(const void* s, uint64_t length, const void* segment, uint64_t segmentLength,
                   uint32_t* before, uint32_t* matched, uint32_t direction,
                   const CharsetHandle* handle, NlsContext* ctx);
int lxpoLinMatch(CharCursor* s, uint64_t length, CharCursor* run, uint64_t runLength,
                 uint32_t* count, uint32_t* consumed, uint32_t flags, const CharsetHandle* handle,
                 NlsContext* ctx);
int lxpoLinDirMatch(CharCursor* s, uint64_t length, CharCursor* needle, uint64_t needleLength,
                    uint32_t* offset, uint32_t* second, uint32_t flags, const CharsetHandle* handle,
                    NlsContext* ctx);
// Byte offsets of the first and last byte of the part of the needle that takes part in
// linguistic matching; a needle ignorable throughout gives last = first - 1.
int lxpLinTrimPunc(const void* needle, uint64_t length, uint32_t flags, uint32_t* first,
                   uint32_t* last, const CharsetHandle* handle, NlsContext* ctx);

// ---- Handle queries ----
uint32_t lxhcsn(const CharsetHandle* handle, NlsContext* ctx);
const CharsetData* lxhci2h(uint32_t charsetId, NlsContext* ctx);
int lxhebc(const CharsetHandle* handle, NlsContext* ctx);
// Information item (110: the set's space character); returns the bytes written.
uint64_t lxhlinfo(const CharsetHandle* handle, uint32_t item, void* buffer, uint64_t bufferLength,
                  NlsContext* ctx);
int lxhnmod(CharsetHandle* handle, uint32_t value, uint32_t item, uint32_t flags, NlsContext* ctx);
// Internal index of a set id; *error (when given) is nonzero for an unknown id.
uint32_t lxpe2i(uint32_t charsetId, const CharsetData* const* charsetDataTable, uint32_t mode,
                uint32_t* error, uint16_t flags);
// Switches a handle to the set at index, keeping its collation fields; 0 means failure.
int lxpcset(uint32_t index, CharsetHandle* handle, NlsContext* ctx);

// ---- Conversions ----
// One character to UTF-16 code units (at most 2); 0 when it has none.
uint64_t lxgt2u(uint16_t* units, uint64_t capacity, const void* character,
                const CharsetData* charset, uint64_t width, uint32_t flags, NlsContext* ctx);
// A UCS-2 value to UTF-8; state joins the halves of a surrogate pair. Returns the bytes
// written, 0 when there is no room.
uint64_t lxgucs2utf(uint8_t* out, uint64_t room, uint32_t value, uint32_t count, uint32_t* state);
// Converts a run between sets; charCount receives the characters converted; status 6 when
// the room runs out.
uint64_t lxgcnv(uint8_t* out, const CharsetData* target, uint64_t room, const uint8_t* run,
                const CharsetData* source, uint64_t runLength, NlsContext* ctx);
// The set's multibyte form of a one-byte code (0x25, 0x5F); length in the low 16 bits.
uint32_t lxcss2m(const CharsetData* charset, uint8_t* out, uint32_t code, NlsContext* ctx);
// NFC of a byte sequence into out (at most outCapacity bytes); returns the composed length,
// or 0 when it does not fit.
uint64_t lxcsCompose(const CharsetData* charset, uint8_t* out, const uint8_t* in, uint64_t length,
                     NlsContext* ctx, uint64_t outCapacity);

// ---- Per-set converters of one character, validators, digit values, data objects ----
// A code is a BMP value as itself, a supplementary character as its surrogate pair packed
// high * 0x10000 + low; 0xFFFD when the bytes have no Unicode value. The from-Unicode
// functions write into an area of at least 8 bytes and return the bytes written (0: the
// set cannot encode the code). lxcsVldUTF8 answers 6 for a six-byte surrogate pair.
uint32_t lxcsVldUTF8(const uint8_t* s, uint64_t length, uint64_t remaining);
uint32_t lxcsVldAL32UTF8(const uint8_t* s, uint64_t length);
uint32_t lxcsVldAL16UTF16(const uint8_t* s, uint64_t length);
uint32_t lxcsm2uAL32UTF8(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsm2uUTF8(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsm2uAL16UTF16(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsm2uAL16UTF16LE(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsm2uUTFE(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsm2uUTF32(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsm2ux(const CharsetData* data, const uint8_t* s, uint64_t length);
uint32_t lxcsu2mAL32UTF8(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                         NlsContext* ctx);
uint32_t lxcsu2mUTF8(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                     NlsContext* ctx);
uint32_t lxcsu2mAL16UTF16(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                          NlsContext* ctx);
uint32_t lxcsu2mAL16UTF16LE(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                            NlsContext* ctx);
uint32_t lxcsu2mUTFE(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                     NlsContext* ctx);
uint32_t lxcsu2mUTF32(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                      NlsContext* ctx);
uint32_t lxcsu2mx(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t count,
                  NlsContext* ctx);
// The value of four hexadecimal digit characters (length bytes in all) in the handle's
// set, or at a cursor (which moves past them); 0xFFFFFFFF when one is not a digit.
uint32_t lxsCnvNumStrToInt(const void* digits, uint64_t length, uint32_t flags,
                           const CharsetHandle* handle, NlsContext* ctx);
uint32_t lxoCnvNumStrToInt(CharCursor* cursor, uint64_t count, uint32_t flags, NlsContext* ctx);
// Digit values of a byte (255: no hexadecimal digit): ASCII, EBCDIC, and IBM930's EBCDIC.
extern const uint8_t* const lxppCodeHexToIntASCIITbl;
extern const uint8_t* const lxppCodeHexToIntEBCDICTbl;
extern const uint8_t* const lxppCodeHexToIntEBCDICTblSpec;
// The data of no registered set; the conversion test refuses it by its address.
extern const CharsetData lxdlwkb;
// The rank within a sparse from-Unicode row: lxcsbm[v] is the number of set bits of the
// 4-bit value v, lxcsbmr[b] the mask of the bits below bit b of a 64-bit word of the row's
// bitmap. Each sparse row's bitmap is preceded by four bytes: the mapped codes before each
// of its four words, so that a rank is that count plus the bits below the place in one word.
extern const uint8_t lxcsbm[16];
extern const uint64_t lxcsbmr[64];
// ---- Regular expressions and their memory ----
// Compiles a pattern (bytes in the handle's set) with the flag bits of records.h into the
// record: fills allocFn/allocContext from settings, subexpressionCount, collationOverride,
// compiledCollationId (the handle's collationId) and compiledFlags. Returns 0 or a negative
// engine code; on failure the record holds no compiled pattern.
int32_t lxregcomp(RegexpPattern* pattern, const void* patternBytes, uint64_t patternLength,
                  uint16_t collationOverride, uint32_t flags, const RegexpSettings* settings,
                  const CharsetHandle* handle, NlsContext* ctx);
// The occurrence-th match at or after start (matches counted as COUNT counts them), in
// the string or, when string is null, in the large object. Mode 0x1000: *matchStart and
// *matchEnd (when given) are byte offsets; mode 0x2000: 1-based character positions, the
// end one past the match. Slots (when given, slotCount 10) receive every sub-expression.
// Returns 0 found, 1 no match, or a negative code; writes status on every call.
int32_t lxregexec(const RegexpPattern* pattern, const void* string, uint64_t length,
                  const LobAccess* lob, uint64_t start, uint64_t occurrence, uint64_t* matchStart,
                  uint64_t* matchEnd, uint16_t mode, SubexpressionSlot* slots, uint16_t slotCount,
                  const CharsetHandle* handle, NlsContext* ctx);
// The next match at or after start; byte offsets. A start inside a character begins the
// search at the next character. The continuation flag tells the engine that the search
// resumes after a character lxregmatchknl named. Returns as lxregexec.
int32_t lxregmatch(const RegexpPattern* pattern, const void* string, uint64_t length,
                   const LobAccess* lob, uint64_t start, uint16_t continuation,
                   uint64_t* matchStart, uint64_t* matchEnd, void* reserved, uint16_t reserved2,
                   const CharsetHandle* handle, NlsContext* ctx);
// A scan (reserved, when not null): the calls of one COUNT over one source, which lets
// the engine keep its matcher and decoded text from one call to the next. Start it zeroed;
// lxregmatchend gives back what it holds (the pattern must still be compiled then).
struct RegexpScan {
  void* state;
};
void lxregmatchend(RegexpScan* scan);
// Nonzero when the search after this character must carry continuation flag 1: the
// character is the first half of a surrogate pair (utf16: the bytes are a UTF-16 unit).
int lxregmatchknl(const void* character, uint64_t count, uint32_t utf16);
// Replaces the occurrence-th match (0: every match) at or after start. Memory: the result
// goes into *buffer (size bytes); with growFn (whose blocks lxldfre releases) a larger
// buffer replaces *buffer when needed, the old one released; without it a result that does
// not fit is cut at a character boundary with status 6. Large object: string null, the
// result goes to writeFn. Returns the result's byte length, or a negative code.
int64_t lxregreplace(const RegexpPattern* pattern, uint8_t** buffer, uint64_t size,
                     const void* string, uint64_t length, const LobAccess* lob,
                     const void* replacement, uint64_t replacementLength, uint64_t start,
                     uint64_t occurrence, void* reserved, uint16_t reserved2, LxkAllocFn growFn,
                     void* growContext, const CharsetHandle* handle, NlsContext* ctx);
// Releases what lxregcomp allocated and zeroes the record; flags, handle and ctx may be 0.
int32_t lxregfree(RegexpPattern* pattern, uint32_t flags, const CharsetHandle* handle,
                  NlsContext* ctx);
// Working memory: null when none is left. lxldfre takes null.
void* lxldalc(void* context, uint64_t size);
void lxldfre(void* context, void* block);

// ---- Core library ----
// Byte-wise replacement of every occurrence; *cut is set nonzero when the output was cut.
uint64_t lstcpyr(void* out, uint64_t outCap, const void* src, uint64_t srcLength,
                 const void* search, uint64_t searchLength, const void* replacement,
                 uint64_t replacementLength, uint64_t* cut);

}  // extern "C"

// Inline forms of the per-set converters for walks that read AL32UTF8 a character at a
// time (the platform's lxcsm2uAL32UTF8 and validators are built on them).
namespace lxk::utf8 {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;

inline bool cont(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// One three-byte form (surrogate halves allowed): its value, or kInvalid.
inline uint32_t three(const uint8_t* s) {
  if ((s[0] & 0xF0) != 0xE0 || !cont(s[1]) || !cont(s[2])) return kInvalid;
  if (s[0] == 0xE0 && s[1] < 0xA0) return kInvalid;
  return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
}

// Standard UTF-8 of one character of n bytes: its code point, or kInvalid.
[[gnu::always_inline]] inline uint32_t value(const uint8_t* s, uint64_t n) {
  switch (n) {
    case 1:
      return s[0] < 0x80 ? s[0] : kInvalid;
    case 2:
      return s[0] >= 0xC2 && s[0] <= 0xDF && cont(s[1]) ? ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu)
                                                        : kInvalid;
    case 3: {
      const uint32_t v = three(s);
      return (v & 0xF800) == 0xD800 ? kInvalid : v;
    }
    case 4:
      if (s[0] < 0xF0 || s[0] > 0xF4 || !cont(s[1]) || !cont(s[2]) || !cont(s[3])) return kInvalid;
      if ((s[0] == 0xF0 && s[1] < 0x90) || (s[0] == 0xF4 && s[1] >= 0x90)) return kInvalid;
      return ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
             (s[3] & 0x3Fu);
    default:
      return kInvalid;
  }
}

// lxcsm2uAL32UTF8: the code of the character (a supplementary one as its packed pair),
// 0xFFFD when the bytes are not one.
[[gnu::always_inline]] inline uint32_t code(const uint8_t* s, uint64_t n) {
  const uint32_t cp = value(s, n);
  if (cp == kInvalid) return 0xFFFD;
  return cp > 0xFFFF ? ((0xD7C0 + (cp >> 10)) << 16) | (0xDC00 | (cp & 0x3FF)) : cp;
}

// lxgucs2utf's bytes: a value up to 0xFFFF (a surrogate half too) in one to three bytes,
// written to out; returns their number.
[[gnu::always_inline]] inline uint32_t putUnit(uint8_t* out, uint32_t value) {
  if (value < 0x80) {
    out[0] = static_cast<uint8_t>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (value >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | (value >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (value & 0x3F));
  return 3;
}

}  // namespace lxk::utf8

#endif  // LXK_FRAME_NLS_H
