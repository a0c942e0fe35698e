// Internal pieces of SUBSTR shared with TRANSLATE: the class-table character walk (with a
// block-wise fast path for UTF-8 text) and the closing of a shift-sensitive output run.
#ifndef LXK_SEARCH_SUBSTR_H
#define LXK_SEARCH_SUBSTR_H

#include <stdint.h>
#include <string.h>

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

// Where the walks of a look at one block end (simd::Kernels::blockEndsUtf8), and the
// characters each walked.
struct BlockEnds {
  const uint8_t* at[2];
  uint64_t walked[2];
};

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

// The shapes of the class tables walked so far, each slot written once: claimed, then its
// shape stored, then its table published (measureShape). Tables past the last slot are
// measured each time.
struct ShapeSlot {
  bool claimed;
  Utf8Shape shape;
  const CharClassTable* table;
};
constexpr int kShapeSlots = 8;
extern ShapeSlot gShapes[kShapeSlots];
Utf8Shape measureShape(const CharClassTable* t);

inline Utf8Shape shapeOf(const CharClassTable* t) {
  for (const ShapeSlot& s : gShapes) {
    const CharClassTable* known = __atomic_load_n(&s.table, __ATOMIC_ACQUIRE);
    if (known == t) return s.shape;
    if (!known) break;
  }
  return measureShape(t);
}

// Whether the n bytes from p (1 to 64) are all ASCII: words of 8 bytes, the last one
// overlapping the one before, shorter runs by 4 bytes or byte by byte.
inline bool asciiRun(const uint8_t* p, uint64_t n) {
  uint64_t any;
  if (n >= 8) {
    uint64_t w;
    memcpy(&w, p + n - 8, 8);
    any = w;
    for (uint64_t i = 0; i + 8 < n; i += 8) {
      memcpy(&w, p + i, 8);
      any |= w;
    }
  } else if (n >= 4) {
    uint32_t a, b;
    memcpy(&a, p, 4);
    memcpy(&b, p + n - 4, 4);
    any = a | b;
  } else {
    any = p[0] | p[n / 2] | p[n - 1];
  }
  return (any & 0x8080808080808080u) == 0;
}

// A walk of skip characters and then of take more: where each part ends and how many
// characters it walked (the second part is empty when the first ends short).
struct Span {
  Walk head;
  Walk body;
};
Span walkSpanBlocks(const uint8_t* p, const uint8_t* limit, uint64_t skip, uint64_t take,
                    const CharClassTable* t, bool utf8, const simd::Kernels& forms);

// walkSpan's short walks over ASCII bytes (characters of one byte each in a usable UTF-8
// shape) inline; the others, from one look at the first block where it tells both ends,
// in walkSpanBlocks.
inline Span walkSpan(const uint8_t* p, const uint8_t* limit, uint64_t skip, uint64_t take,
                     const CharClassTable* t, bool utf8,
                     const simd::Kernels& forms = simd::active()) {
  const uint64_t r = static_cast<uint64_t>(limit - p);
  const uint64_t n = skip + take < r ? skip + take : r;
  if (utf8 && n && n <= 64 && shapeOf(t).usable && asciiRun(p, n)) {
    const uint64_t s = skip < r ? skip : r;
    return Span{Walk{p + s, s}, Walk{p + n, n - s}};
  }
  return walkSpanBlocks(p, limit, skip, take, t, utf8, forms);
}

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
