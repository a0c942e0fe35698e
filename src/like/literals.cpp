// The end of a run of literal pattern bytes, and the Quick Search over the caller's skip
// table. No load ever reaches past the given bytes: fewer than 16 bytes are gathered into a
// zeroed vector with loads inside them.
#include "like/literals.h"

#include <string.h>

#include "like/like.h"

namespace lxk::like {

#if defined(LXK_SSE2)
uint32_t plainEnd(const uint8_t* p, uint32_t x, uint32_t pe, uint8_t a, uint8_t b, uint8_t c,
                  bool highStops) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
  auto stops = [&](__m128i v) { return runStops(v, va, vb, vc, highStops); };
  if (x >= pe) return pe;
  if (pe - x < kBlock) {
    const uint32_t st = stops(loadShort(p + x, pe - x)) & lowBits(pe - x);
    return st ? x + static_cast<uint32_t>(__builtin_ctz(st)) : pe;
  }
  for (; uint64_t(x) + kBlock <= pe; x += kBlock)
    if (const uint32_t st = stops(load(p + x))) return x + static_cast<uint32_t>(__builtin_ctz(st));
  if (x >= pe) return pe;
  // The last vector ends with the run's end; the bytes before x are done.
  const uint32_t base = pe - kBlock;
  const uint32_t st = stops(load(p + base)) & ~lowBits(x - base);
  return st ? base + static_cast<uint32_t>(__builtin_ctz(st)) : pe;
}
#else
uint32_t plainEnd(const uint8_t* p, uint32_t x, uint32_t pe, uint8_t a, uint8_t b, uint8_t c,
                  bool highStops) {
  for (; x < pe; ++x)
    if (p[x] == a || p[x] == b || p[x] == c || (highStops && p[x] >= 0x80)) return x;
  return pe;
}
#endif

int64_t quickSearchFew(const uint8_t* hay, uint32_t hl, const uint8_t* nd, uint32_t nl,
                       const int32_t* skip) {
  const int32_t maxShift = static_cast<int32_t>(nl) + 1;
  for (uint32_t w = 0;;) {
    if (hay[w + nl - 1] == nd[nl - 1] && hay[w] == nd[0] && sameBytes(hay + w + 1, nd + 1, nl - 2))
      return w;
    if (w + nl == hl) return -1;  // no byte follows the window
    int32_t sh = skip[hay[w + nl]];
    if (sh < 1) sh = 1;
    if (sh > maxShift) sh = maxShift;
    w += static_cast<uint32_t>(sh);
    if (w + nl > hl) return -1;
  }
}

}  // namespace lxk::like
