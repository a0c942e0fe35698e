// Byte-vector helpers of the LIKE searches and of the pattern scan at the entry. No load
// ever reaches past the given bytes: fewer than 16 bytes are gathered into a zeroed vector
// with loads inside them.
#ifndef LXK_LIKE_BYTES_H
#define LXK_LIKE_BYTES_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/vectors.h"
#include "frame/words.h"

namespace lxk::like {

using lxk::loadShort;

constexpr uint32_t kBlock = 16;

inline uint32_t lowBits(uint32_t k) {
  return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
}

inline uint32_t maskOf(__m128i v) {
  return static_cast<uint32_t>(_mm_movemask_epi8(v));
}

inline __m128i load(const uint8_t* b) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
}

// The first min(k, 16) bytes at b, zeros in the lanes after them; reads no byte past them.
[[gnu::always_inline]] inline __m128i loadUpTo(const uint8_t* b, uint32_t k) {
  return k >= kBlock ? load(b) : loadShort(b, k);
}

// The n bytes at a and b are equal, for sizeof(W) <= n <= 2 * sizeof(W): two overlapping
// word loads each.
template <class W>
inline bool sameEnds(const uint8_t* a, const uint8_t* b, uint32_t n) {
  return ((lxk::load<W>(a) ^ lxk::load<W>(b)) |
          (lxk::load<W>(a + n - sizeof(W)) ^ lxk::load<W>(b + n - sizeof(W)))) == 0;
}

// The n <= 16 bytes at a and b are equal: two overlapping loads each (one byte alone for
// n = 1), without a branch on the bytes.
[[gnu::always_inline]] inline bool sameShort(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (n >= 8) return sameEnds<uint64_t>(a, b, n);
  if (n >= 4) return sameEnds<uint32_t>(a, b, n);
  if (n >= 2) return sameEnds<uint16_t>(a, b, n);
  return n == 0 || a[0] == b[0];
}

// n bytes at a and b are equal; short runs as sameShort.
[[gnu::always_inline]] inline bool sameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (n > 16) return memcmp(a, b, n) == 0;
  return sameShort(a, b, n);
}

// Bit j set where byte j of v ends a run of literal bytes: it is a, b or c, or (highStops)
// 0x80 or above.
[[gnu::always_inline]] inline uint32_t runStops(__m128i v, __m128i a, __m128i b, __m128i c,
                                                bool highStops) {
  const __m128i m =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)), _mm_cmpeq_epi8(v, c));
  return maskOf(highStops ? _mm_or_si128(m, v) : m);  // a high byte's top bit is its stop
}

// The 16 < n <= 64 bytes at a and b are equal: vectors from the start, the last one ending
// with the bytes.
inline bool sameVectors(const uint8_t* a, const uint8_t* b, uint32_t n) {
  auto diff = [&](uint32_t x) { return _mm_xor_si128(load(a + x), load(b + x)); };
  __m128i d = _mm_or_si128(diff(0), diff(n - kBlock));
  if (n > 32) d = _mm_or_si128(d, _mm_or_si128(diff(16), diff(n > 48 ? 32 : n - 32)));
  return maskOf(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
}

// sameBytes for a whole literal: up to 64 bytes by vectors, not by memcmp.
[[gnu::always_inline]] inline bool sameLiteral(const uint8_t* a, const uint8_t* b, uint32_t n) {
  return n > kBlock && n <= 64 ? sameVectors(a, b, n) : sameBytes(a, b, n);
}

// The leftmost start of the 1 <= nl <= hl bytes nd in the hl <= 16 bytes at hay, or -1: the
// starts whose first and last bytes fit found at once in one vector (start j's last byte is
// lane j + nl - 1), then their inner bytes compared.
[[gnu::always_inline]] inline int64_t findShort(const uint8_t* hay, uint32_t hl, const uint8_t* nd,
                                                uint32_t nl) {
  const __m128i v = loadUpTo(hay, hl);
  uint32_t cand =
      maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(nd[0])))) &
      (maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(nd[nl - 1])))) >> (nl - 1)) &
      lowBits(hl - nl + 1);
  for (; cand != 0; cand &= cand - 1) {
    const uint32_t j = static_cast<uint32_t>(__builtin_ctz(cand));
    if (nl <= 2 || sameBytes(hay + j + 1, nd + 1, nl - 2)) return j;
  }
  return -1;
}

}  // namespace lxk::like

#endif  // LXK_LIKE_BYTES_H
