// Sixteen-byte vectors of short byte strings, for the SSE2 short-string paths: fewer than 16
// bytes gathered into a vector, or written from one, without touching bytes past them.
#ifndef LXK_FRAME_VECTORS_H
#define LXK_FRAME_VECTORS_H

#include <emmintrin.h>
#include <stdint.h>

#include "frame/words.h"

namespace lxk {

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

}  // namespace lxk

#endif  // LXK_FRAME_VECTORS_H
