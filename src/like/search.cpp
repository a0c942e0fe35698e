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

// Bit j set when the byte at b + j equals v's (b readable for 16 bytes).
inline uint32_t equalBytes(const uint8_t* b, __m128i v) {
  return maskOf(_mm_cmpeq_epi8(load(b), v));
}

// Bit j set when the byte at f + j equals the needle's first byte and the byte at l + j
// its last one.
inline uint32_t candidates(const uint8_t* f, const uint8_t* l, __m128i first, __m128i last) {
  return equalBytes(f, first) & equalBytes(l, last);
}

// The first candidate start base + j whose inner bytes match, or -1. kNear: the inner bytes
// are at most 64, compared by vectors without a call (so that the caller's vectors need no
// saving across one).
template <bool kNear = false>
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

}  // namespace

// 32 candidate starts a step, laid out as the 16-byte form below.
[[gnu::target("avx2,bmi,bmi2")]] int64_t findWide(const uint8_t* hay, uint32_t hl,
                                                  const uint8_t* nd, uint32_t nl) {
  constexpr uint32_t kWide = 32;
  const __m256i first = _mm256_set1_epi8(static_cast<char>(nd[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(nd[nl - 1]));
  auto equal = [](const uint8_t* b, __m256i v) __attribute__((target("avx2"))) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), v)));
  };
  const uint32_t lastStart = hl - nl;
  uint32_t i = 0;
  for (; uint64_t(i) + nl - 1 + kWide <= hl; i += kWide) {
    const uint32_t c = equal(hay + i, first) & equal(hay + i + nl - 1, last);
    const int64_t at = confirm<true>(c, hay, i, nd, nl);
    if (at >= 0) return at;
  }
  if (i > lastStart) return -1;
  if (lastStart >= kWide - 1) {
    const uint32_t b = lastStart - (kWide - 1);  // the starts b .. lastStart; b <= i
    const uint32_t c = equal(hay + b, first) & equal(hay + hl - kWide, last);
    return confirm<true>(c & ~lowBits(i - b), hay, b, nd, nl);
  }
  // Here i == 0 and hl < nl + 31: the last-byte vector is the haystack's last 32 bytes, its
  // bit j + d belonging to start j.
  const uint32_t d = nl + kWide - 1 - hl;
  const uint32_t mask = equal(hay, first) & (equal(hay + hl - kWide, last) >> d);
  return confirm<true>(mask & lowBits(lastStart + 1), hay, 0, nd, nl);
}

int64_t findNarrow(const uint8_t* hay, uint32_t hl, const uint8_t* nd, uint32_t nl) {
  if (nl == 0) return 0;
  if (nl > hl) return -1;
  if (nl == 1) {
    const void* at = memchr(hay, nd[0], hl);
    return at ? static_cast<const uint8_t*>(at) - hay : -1;
  }
  if (hl < kBlock) return findShort(hay, hl, nd, nl);  // shorter than one vector
  const __m128i first = _mm_set1_epi8(static_cast<char>(nd[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(nd[nl - 1]));
  const uint32_t lastStart = hl - nl;
  // Full blocks: starts i .. i + 15, whose last bytes lie inside the haystack.
  uint32_t i = 0;
  for (; uint64_t(i) + nl - 1 + kBlock <= hl; i += kBlock) {
    const int64_t at = confirm(candidates(hay + i, hay + i + nl - 1, first, last), hay, i, nd, nl);
    if (at >= 0) return at;
  }
  if (i > lastStart) return -1;
  // The starts i .. lastStart that are left (fewer than 16), from vectors that end with
  // the haystack.
  if (lastStart >= kBlock - 1) {
    const uint32_t b = lastStart - (kBlock - 1);  // the starts b .. lastStart; b <= i
    return confirm(candidates(hay + b, hay + hl - kBlock, first, last) & ~lowBits(i - b), hay, b,
                   nd, nl);
  }
  // Here i == 0 and hl < nl + 15: the last-byte vector is the haystack's last 16 bytes,
  // its bit j + d belonging to start j.
  const uint32_t d = nl + kBlock - 1 - hl;
  const uint32_t mask = equalBytes(hay, first) & (equalBytes(hay + hl - kBlock, last) >> d);
  return confirm(mask & lowBits(lastStart + 1), hay, 0, nd, nl);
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
