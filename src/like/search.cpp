// Literal search for the middle of a LIKE pattern: a vectorised first-and-last-byte filter
// (16 or, with AVX2, 32 candidate positions per step, each confirmed by comparing the inner
// bytes), and the Quick Search over the caller's skip table. No load ever reaches past the
// given bytes: the last starts are tested with vectors that end where the haystack ends,
// and fewer than 16 bytes are gathered into a zeroed vector with loads inside them.
#include <immintrin.h>
#include <string.h>

#include "like/bytes.h"
#include "like/like.h"

namespace lxk::like {

namespace {

// The needle's first and last bytes in 16-byte vectors: bit j of firsts(b) set when the
// byte at b + j is the first one, of lasts(b) when it is the last one (b readable for 16
// bytes).
struct Ends16 {
  static constexpr uint32_t kWidth = 16;
  __m128i first, last;
  Ends16(uint8_t f, uint8_t l)
      : first(_mm_set1_epi8(static_cast<char>(f))), last(_mm_set1_epi8(static_cast<char>(l))) {}
  uint32_t firsts(const uint8_t* b) const { return maskOf(_mm_cmpeq_epi8(load(b), first)); }
  uint32_t lasts(const uint8_t* b) const { return maskOf(_mm_cmpeq_epi8(load(b), last)); }
};

// The same in 32-byte vectors, for processors with AVX2; reached only through findWide,
// which inlines these.
struct Ends32 {
  static constexpr uint32_t kWidth = 32;
  __m256i first, last;
  [[gnu::target("avx2")]] Ends32(uint8_t f, uint8_t l)
      : first(_mm256_set1_epi8(static_cast<char>(f))),
        last(_mm256_set1_epi8(static_cast<char>(l))) {}
  [[gnu::target("avx2")]] static uint32_t equal(const uint8_t* b, __m256i v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), v)));
  }
  [[gnu::target("avx2")]] uint32_t firsts(const uint8_t* b) const { return equal(b, first); }
  [[gnu::target("avx2")]] uint32_t lasts(const uint8_t* b) const { return equal(b, last); }
};

// The first candidate start base + j whose inner bytes match, or -1. kNear: the inner bytes
// are at most 64, compared by vectors without a call (so that the caller's vectors need no
// saving across one).
template <bool kNear>
[[gnu::always_inline]] inline int64_t confirm(uint32_t mask, const uint8_t* hay, uint32_t base,
                                              const uint8_t* nd, uint32_t nl) {
  while (mask) {
    const uint32_t j = static_cast<uint32_t>(__builtin_ctz(mask));
    const uint8_t* a = hay + base + j + 1;
    const uint32_t k = nl - 2;
    if (nl <= 2 || (kNear ? (k > kBlock ? sameVectors(a, nd + 1, k) : sameShort(a, nd + 1, k))
                          : sameBytes(a, nd + 1, k)))
      return base + j;
    mask &= mask - 1;
  }
  return -1;
}

// The leftmost start of the 2 <= nl <= hl bytes nd in the hl >= W bytes at hay, or -1: W
// candidate starts a step (the vectors E holds), whose first and last bytes match, then
// their inner bytes compared (kNear as for confirm).
template <class E, bool kNear>
[[gnu::always_inline]] inline int64_t findEnds(const uint8_t* hay, uint32_t hl, const uint8_t* nd,
                                               uint32_t nl) {
  constexpr uint32_t W = E::kWidth;
  const E e(nd[0], nd[nl - 1]);
  const uint32_t lastStart = hl - nl;
  // Full blocks: starts i .. i + W - 1, whose last bytes lie inside the haystack.
  uint32_t i = 0;
  for (; uint64_t(i) + nl - 1 + W <= hl; i += W) {
    const int64_t at =
        confirm<kNear>(e.firsts(hay + i) & e.lasts(hay + i + nl - 1), hay, i, nd, nl);
    if (at >= 0) return at;
  }
  if (i > lastStart) return -1;
  // The starts i .. lastStart that are left (fewer than W), from vectors that end with the
  // haystack.
  if (lastStart >= W - 1) {
    const uint32_t b = lastStart - (W - 1);  // the starts b .. lastStart; b < i
    const uint32_t c = e.firsts(hay + b) & e.lasts(hay + hl - W);
    return confirm<kNear>(c & ~lowBits(i - b), hay, b, nd, nl);
  }
  // Here i == 0 and hl < nl + W - 1: the last-byte vector is the haystack's last W bytes,
  // its bit j + d belonging to start j.
  const uint32_t d = nl + W - 1 - hl;
  const uint32_t mask = e.firsts(hay) & (e.lasts(hay + hl - W) >> d);
  return confirm<kNear>(mask & lowBits(lastStart + 1), hay, 0, nd, nl);
}

}  // namespace

// The whole search inlined (flatten), so that it runs in AVX2 throughout.
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] int64_t findWide(const uint8_t* hay, uint32_t hl,
                                                                const uint8_t* nd, uint32_t nl) {
  return findEnds<Ends32, true>(hay, hl, nd, nl);
}

int64_t findNarrow(const uint8_t* hay, uint32_t hl, const uint8_t* nd, uint32_t nl) {
  if (nl == 0) return 0;
  if (nl > hl) return -1;
  if (nl == 1) {
    const void* at = memchr(hay, nd[0], hl);
    return at ? static_cast<const uint8_t*>(at) - hay : -1;
  }
  if (hl < kBlock) return findShort(hay, hl, nd, nl);  // shorter than one vector
  return findEnds<Ends16, false>(hay, hl, nd, nl);
}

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
