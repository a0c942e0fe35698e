// Sixteen-byte vectors of short byte strings, for the SSE2 short-string paths: fewer than 16
// bytes gathered into a vector, or written from one, without touching bytes past them, and
// the equality of short byte strings by vectors; for targets with SSE2.
#ifndef LXK_FRAME_VECTORS_H
#define LXK_FRAME_VECTORS_H

#include <stdint.h>

#include "frame/simd.h"
#include "frame/words.h"

#if defined(LXK_SSE2)
#include <emmintrin.h>

namespace lxk {

inline __m128i load16(const uint8_t* b) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
}

inline uint32_t maskOf(__m128i v) {
  return static_cast<uint32_t>(_mm_movemask_epi8(v));
}

// The n < 16 bytes at b in the low lanes, zeros above; reads those bytes only. Built in
// registers: a vector load of bytes just stored would wait for the stores.
[[gnu::always_inline]] inline __m128i loadShort(const uint8_t* b, uint32_t n) {
  if (n >= 8) {
    const uint64_t hi = n == 8 ? 0 : load<uint64_t>(b + n - 8) >> (8 * (16 - n));
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(load<uint64_t>(b))),
                              _mm_cvtsi64_si128(static_cast<long long>(hi)));
  }
  return _mm_cvtsi64_si128(static_cast<long long>(loadWord(b, n)));
}

// The low n < 16 lanes of v to p, nothing past them.
[[gnu::always_inline]] inline void storeShort(uint8_t* p, __m128i v, uint32_t n) {
  const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
  if (n < 8) return storeWord(p, lo, n);
  store(p, lo);
  if (n > 8) {
    const auto hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    store(p + n - 8, lo >> (8 * (n - 8)) | hi << (8 * (16 - n)));
  }
}

// The first min(k, 16) bytes at b, zeros in the lanes after them; reads no byte past them.
[[gnu::always_inline]] inline __m128i loadUpTo(const uint8_t* b, uint32_t k) {
  return k >= 16 ? load16(b) : loadShort(b, k);
}

// The 16 < n <= 64 bytes at a and b are equal: vectors from the start, the last one ending
// with the bytes.
inline bool sameVectors(const uint8_t* a, const uint8_t* b, uint32_t n) {
  auto diff = [&](uint32_t x) { return _mm_xor_si128(load16(a + x), load16(b + x)); };
  __m128i d = _mm_or_si128(diff(0), diff(n - 16));
  if (n > 32) d = _mm_or_si128(d, _mm_or_si128(diff(16), diff(n > 48 ? 32 : n - 32)));
  return maskOf(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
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
      ((1u << (hl - nl + 1)) - 1);
  for (; cand != 0; cand &= cand - 1) {
    const uint32_t j = static_cast<uint32_t>(__builtin_ctz(cand));
    if (nl <= 2 || sameBytes(hay + j + 1, nd + 1, nl - 2)) return j;
  }
  return -1;
}

}  // namespace lxk

#endif  // LXK_SSE2

#endif  // LXK_FRAME_VECTORS_H
