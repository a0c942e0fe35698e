// The literal runs of LIKE patterns: where a run of literal bytes ends, whether a string
// holds a run, and (like.h) the Quick Search for one; the vector helpers of the pattern scan
// at the entry. No load ever reaches past the given bytes: fewer than 16 bytes are
// gathered into a zeroed vector with loads inside them.
#ifndef LXK_LIKE_LITERALS_H
#define LXK_LIKE_LITERALS_H

#include <stdint.h>
#include <string.h>

#include "frame/simd.h"
#include "frame/vectors.h"
#include "frame/words.h"

namespace lxk::like {

using lxk::sameBytes;
using lxk::sameShort;

constexpr uint32_t kBlock = 16;

inline uint32_t lowBits(uint32_t k) {
  return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
}

#if defined(LXK_SSE2)
using lxk::findShort;
using lxk::loadShort;
using lxk::loadUpTo;
using lxk::maskOf;
using lxk::sameVectors;

inline __m128i load(const uint8_t* b) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
}

// Bit j set where byte j of v ends a run of literal bytes: it is a, b or c, or (highStops)
// 0x80 or above.
[[gnu::always_inline]] inline uint32_t runStops(__m128i v, __m128i a, __m128i b, __m128i c,
                                                bool highStops) {
  const __m128i m =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)), _mm_cmpeq_epi8(v, c));
  return maskOf(highStops ? _mm_or_si128(m, v) : m);  // a high byte's top bit is its stop
}

// sameBytes for a whole literal: up to 64 bytes by vectors, not by memcmp.
[[gnu::always_inline]] inline bool sameLiteral(const uint8_t* a, const uint8_t* b, uint32_t n) {
  return n > kBlock && n <= 64 ? sameVectors(a, b, n) : sameBytes(a, b, n);
}
#endif  // LXK_SSE2

}  // namespace lxk::like

#endif  // LXK_LIKE_LITERALS_H
