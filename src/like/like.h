// The LIKE matchers by character-set class and unit, and the composed-character
// comparisons they share with INSTR. lxkLike (include/lxk/lxk.h) picks one matcher per call.
// Every matcher takes (string, length, pattern, length, escape, escape length, options,
// status word[, handle, context]) and returns 1 for a match, else 0; a malformed pattern
// sets 256 in the status word, a refused escape 512.
#ifndef LXK_LIKE_LIKE_H
#define LXK_LIKE_LIKE_H

#include <stdint.h>

#include "frame/find.h"
#include "frame/simd.h"
#include "lxk/records.h"

// Single-byte binary matching. It has no handle, so the caller passes the set's one-byte
// wildcards: 0x25 and 0x5F in ASCII-based sets, 0x6C and 0x6D in EBCDIC-based ones. The
// optional skip table holds the Quick Search shifts of the literal L of a pattern
// head % L % tail; a table for a pattern of another shape is ignored, and its entries are
// clamped to 1 .. |L| + 1.
int lxkLikeSB(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
              uint32_t escLen, const int32_t* skip, uint32_t options, uint32_t* status,
              uint8_t percent = 0x25, uint8_t underscore = 0x5F);
int lxkLikeSBLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                  const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                  const CharsetHandle* h, NlsContext* ctx);

// UTF-16 big-endian: code units, code points, composed characters.
int lxkLikeU16(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
               uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle* h,
               NlsContext* ctx);
int lxkLikeU16Ling(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                   const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                   const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU16Cp(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                 const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status);
int lxkLikeU16CpLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                     const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                     const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU16Cc(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                 const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                 const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU16CcLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                     const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                     const CharsetHandle* h, NlsContext* ctx);

// Varying-width multibyte sets: class-table characters, and shift-sensitive sets walked
// with a CharCursor.
int lxkLikeMB(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
              uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle* h,
              NlsContext* ctx);
int lxkLikeMBLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                  const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                  const CharsetHandle* h, NlsContext* ctx);
int lxkLikeMBCursor(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                    const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                    const CharsetHandle* h, NlsContext* ctx);
int lxkLikeMBCursorLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                        const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                        const CharsetHandle* h, NlsContext* ctx);

// The UTF-8 family: class-table characters, code points (six-byte surrogate pairs and
// four-byte characters are one unit), composed characters.
int lxkLikeU8(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
              uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle* h,
              NlsContext* ctx);
int lxkLikeU8Ling(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                  const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                  const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU8Cp(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU8CpLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                    const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                    const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU8Cc(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx);
int lxkLikeU8CcLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                    const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                    const CharsetHandle* h, NlsContext* ctx);

// Composed-character equality: 1 when a and b compose (NFC) to the same bytes, else 0.
// The composition areas are sized from the inputs; when one cannot be had, or composing
// fails, the answer is 0 and the context's status LXK_STATUS_INVALID_DATA.
int lxkCmpComposed(const uint8_t* a, uint64_t aLen, const uint8_t* b, uint64_t bLen,
                   const CharsetHandle* h, NlsContext* ctx);
// Composes a (the pattern run) and b (the string), then matches the composed run against a
// prefix of the composed string with lxpLinMatch (flags 0x10800); 1 on a match, with the
// count pointers filled by that call. A composition that cannot be made gives 0 with the
// status LXK_STATUS_INVALID_DATA.
int lxkLinMatchComposed(const uint8_t* a, uint64_t aLen, const uint8_t* b, uint64_t bLen,
                        uint32_t* count, uint32_t* consumed, const CharsetHandle* h,
                        NlsContext* ctx);

namespace lxk::like {

// The composition area that always holds the NFC form of len bytes.
inline uint64_t areaFor(uint64_t len) {
  return 3 * len + 8;
}
// The length of the NFC form of len bytes; 0 with LXK_STATUS_INVALID_DATA in the context
// when it cannot be made (the helpers above report failures the same way).
uint64_t composedLength(const uint8_t* in, uint64_t len, const CharsetHandle* h, NlsContext* ctx);

using lxk::findBytes;
// Whether findBytes takes 32-byte vectors (the AVX2 form's tail, up to 64 starts a step).
inline bool wideSearch(uint32_t hayLen, uint32_t needleLen) {
  return hayLen >= 32 && needleLen - 2 <= 64 && needleLen <= hayLen &&
         simd::active().form == simd::Form::kAvx2;
}
// The end of the run of bytes from x (before pe) that are none of a, b, c and, with
// highStops, below 0x80: a run of one-byte literal units.
uint32_t plainEnd(const uint8_t* p, uint32_t x, uint32_t pe, uint8_t a, uint8_t b, uint8_t c,
                  bool highStops);
// The Quick Search over the caller's table (entries clamped to 1 .. needleLen + 1), for
// 2 <= needleLen <= hayLen < 2 * needleLen.
int64_t quickSearchFew(const uint8_t* hay, uint32_t hayLen, const uint8_t* needle,
                       uint32_t needleLen, const int32_t* skip);
// Where the caller's table's shifts pay: few windows (a haystack shorter than twice the
// needle), long shifts, and no 32-byte search, which takes up to 32 windows a step and is
// faster there.
inline bool fewWindows(uint32_t hayLen, uint32_t needleLen) {
  return needleLen >= 2 && needleLen <= hayLen && hayLen - needleLen < needleLen &&
         !wideSearch(hayLen, needleLen);
}
// The same answer as findBytes, through the caller's table where its shifts pay. Elsewhere
// the vector filter over the same bytes finds the same leftmost occurrence faster.
inline int64_t quickSearch(const uint8_t* hay, uint32_t hayLen, const uint8_t* needle,
                           uint32_t needleLen, const int32_t* skip) {
  if (fewWindows(hayLen, needleLen)) return quickSearchFew(hay, hayLen, needle, needleLen, skip);
  return findBytes(hay, hayLen, needle, needleLen);
}

// The one-byte wildcards of a set under byte semantics: EBCDIC-based sets (no
// csFlags 0x2000000) use 0x6C and 0x6D; ASCII-based sets and the Unicode encodings 0x25
// and 0x5F.
bool ebcdicWildcards(const CharsetHandle* h);

}  // namespace lxk::like

#endif  // LXK_LIKE_LIKE_H
