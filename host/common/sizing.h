// How much room a kernel's result may need: the longest result each function can give for
// its arguments' lengths in the session's set. Every bound is checked for overflow; false
// means it does not fit 64 bits (and so no host's length limit).
#ifndef LXK_HOST_COMMON_SIZING_H
#define LXK_HOST_COMMON_SIZING_H

#include <stdint.h>

#include "session.h"

namespace lxkcommon {

// UPPER, LOWER, INITCAP: full mappings give at most three characters for one, and
// shift-sensitive sets may add a shift byte on either side of each.
inline bool caseBound(const Session& s, uint64_t n, uint64_t& bound) {
  const uint64_t per = s.has(LXK_CS_SHIFT_SENSITIVE) ? 9 : 3;
  return !__builtin_mul_overflow(n, per, &bound) && !__builtin_add_overflow(bound, 16, &bound);
}

// REPLACE: every occurrence covers at least one character (linguistic matching) or the
// search string's bytes (binary), and in a shift-sensitive set each may add a shift-out and
// a shift-in byte.
inline bool replaceBound(const Session& s, uint64_t n, uint64_t searchLength, uint64_t repLength,
                         uint64_t& bound) {
  const bool shifts = s.has(LXK_CS_SHIFT_SENSITIVE);
  const uint64_t minMatch = s.linguistic() ? 1 : searchLength;
  if (minMatch == 0) {
    bound = n + (shifts ? 2 : 0);  // nothing is replaced
    return true;
  }
  if (repLength <= minMatch) {
    // Every occurrence is replaced by no more bytes than it covers.
    bound = n + (shifts ? 2 * (n / minMatch) + 2 : 0);
    return true;
  }
  const uint64_t perOccurrence = repLength + (shifts ? 2 : 0);
  uint64_t grown = 0;
  if (__builtin_mul_overflow(n / minMatch, perOccurrence, &grown)) return false;
  return !__builtin_add_overflow(grown, n + 2, &bound);
}

// TRANSLATE: each source byte may become the widest character of the set, with a shift-out
// and a shift-in around it in a shift-sensitive set.
inline bool translateBound(const Session& s, uint64_t n, uint64_t& bound) {
  uint64_t widest = s.data()->maxEncodedWidth > s.handle.maxCharWidth ? s.data()->maxEncodedWidth
                                                                      : s.handle.maxCharWidth;
  if (s.has(LXK_CS_SHIFT_SENSITIVE)) widest += 2;
  return !__builtin_mul_overflow(n, widest, &bound) && !__builtin_add_overflow(bound, 8, &bound);
}

// LPAD, RPAD to target columns: each column takes at most one copy of the pad (or one
// character), and shift-sensitive sets may add shift bytes around each. A single-byte set
// needs target bytes exactly.
inline bool padBound(const Session& s, uint64_t n, uint64_t padLength, uint64_t target,
                     uint64_t& bound) {
  if (s.has(LXK_CS_SINGLE_BYTE)) {
    bound = target;
    return true;
  }
  const uint64_t width = s.handle.maxCharWidth ? s.handle.maxCharWidth : 1;
  uint64_t per = padLength > width ? padLength : width;
  if (s.has(LXK_CS_SHIFT_SENSITIVE)) per += 2;
  return !__builtin_mul_overflow(target, per, &bound) &&
         !__builtin_add_overflow(bound, n, &bound) && !__builtin_add_overflow(bound, 16, &bound);
}

// SUBSTR copied out: never longer than the string, plus a shift-out and a shift-in.
inline uint64_t substrBound(uint64_t n) {
  return n + 2;
}

// CONCAT of two parts: their bytes, and in a shift-sensitive set shift bytes around the
// join.
inline uint64_t concatBound(const Session& s, uint64_t a, uint64_t b) {
  return a + b + (s.has(LXK_CS_SHIFT_SENSITIVE) ? 4 : 0);
}

}  // namespace lxkcommon

#endif  // LXK_HOST_COMMON_SIZING_H
