// Internal pieces of SUBSTR shared with TRANSLATE: the class-table character walk (with a
// block-wise fast path for UTF-8 text) and the closing of a shift-sensitive output run.
#ifndef LXK_SEARCH_SUBSTR_H
#define LXK_SEARCH_SUBSTR_H

#include <stdint.h>

#include "frame/access.h"
#include "frame/simd.h"

namespace lxk {

// Result of a walk over class-table characters.
struct Walk {
  const uint8_t* end;  // first byte after the characters walked
  uint64_t count;      // characters walked
};

// Walks up to count characters from p by class width, never past limit: the walk stops
// before a character that does not lie wholly in [p, limit). utf8 allows the block-wise
// path, which counts lead bytes of 64-byte blocks whose bytes are well-formed UTF-8 by
// the class table's own widths (other blocks take the plain step).
// forms gives the block walk's vector form (tests run each against the plain step).
Walk walkChars(const uint8_t* p, const uint8_t* limit, uint64_t count, const CharClassTable* t,
               bool utf8, const simd::Kernels& forms = simd::active());

// How a class table relates to UTF-8: usable when bytes 00-7F are single and the bytes
// C0-F7 have their UTF-8 widths except for a run C0 up to lowEnd and a run from highStart
// on (AL32UTF8 treats C0, C1 and F5-FF as single bytes). The block-wise walk treats
// those runs as not well-formed, so it counts exactly what the plain step counts.
struct Utf8Shape {
  uint8_t lowEnd;
  uint8_t highStart;
  bool usable;
};
Utf8Shape utf8Shape(const CharClassTable* t);

// SUBSTR by the general dispatch alone, without the entry's short path for plain bytes:
// the reference that path is tested against.
const uint8_t* substrGeneral(uint64_t* outLength, void* out, uint64_t outCapacity,
                             const void* source, uint64_t sourceLength, int32_t position,
                             int32_t length, uint32_t options, uint32_t* reserved,
                             const CharsetHandle* h, NlsContext* ctx);

// Ends a shift-sensitive output run: when the write cursor is in double-byte mode, stores
// the shift-in byte; when the output is full, the last double-byte character (or a
// shift-out with nothing after it) is given up for it. Returns false when something was
// given up, so the output lost a character.
inline bool closeShiftRun(CharCursor* w, const CharsetHandle* h) {
  if (!w->shiftSensitive || w->shiftState == 0) return true;
  w->shiftState = 0;
  if (remaining(w) >= 1) {
    *w->pos++ = h->shiftInByte;
    return true;
  }
  // The output is full in double-byte mode. A shift-out with nothing after it goes;
  // otherwise the last double-byte character makes room for the shift-in byte.
  if (w->pos > w->start && w->pos[-1] == h->shiftOutByte) {
    --w->pos;
    return false;
  }
  uint32_t unit = h->maxCharWidth ? h->maxCharWidth : 2;
  if (static_cast<uint64_t>(w->pos - w->start) < unit) return false;
  w->pos -= unit;
  if (w->pos > w->start && w->pos[-1] == h->shiftOutByte) {
    --w->pos;  // that was the run's only character: drop its shift-out too
  } else {
    *w->pos++ = h->shiftInByte;
  }
  return false;
}

}  // namespace lxk

#endif  // LXK_SEARCH_SUBSTR_H
