// Literal search for the middle of a LIKE pattern: a vectorised first-and-last-byte filter
// (16 candidate positions per step, each confirmed with memcmp), a scalar filter when there
// are few positions, and the Quick Search over the caller's skip table where it pays. No load ever
// reaches past the given bytes: where a full vector would, the remaining bytes are copied into a
// zeroed local block first.
#include <emmintrin.h>
#include <string.h>

#include "like/like.h"

namespace lxk::like {

namespace {

constexpr uint32_t kBlock = 16;
constexpr uint32_t kShortHay = 64;

// Candidates in [base, base + 16) of a block at b (b and b + nl - 1 readable for 16
// bytes), masked by `valid` bits; confirmed against the real haystack.
inline int64_t scanBlock(const uint8_t* b, const uint8_t* hay, uint32_t base, const uint8_t* nd,
                         uint32_t nl, __m128i first, __m128i last, uint32_t valid) {
  const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + nl - 1));
  uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(
                      _mm_and_si128(_mm_cmpeq_epi8(f, first), _mm_cmpeq_epi8(l, last)))) &
                  valid;
  while (mask) {
    const uint32_t j = static_cast<uint32_t>(__builtin_ctz(mask));
    if (nl <= 2 || memcmp(hay + base + j + 1, nd + 1, nl - 2) == 0) return base + j;
    mask &= mask - 1;
  }
  return -1;
}

// Few candidate positions: a scalar first-and-last-byte filter beats setting up blocks.
constexpr uint32_t kFewPositions = 16;

inline int64_t scanScalar(const uint8_t* hay, uint32_t from, uint32_t lastPos, const uint8_t* nd,
                          uint32_t nl) {
  for (uint32_t i = from; i <= lastPos; ++i)
    if (hay[i] == nd[0] && hay[i + nl - 1] == nd[nl - 1] && memcmp(hay + i, nd, nl) == 0) return i;
  return -1;
}

inline uint32_t lowBits(uint32_t k) {
  return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
}

// Positions [from, last] where fewer than a full block of bytes is readable.
int64_t scanTail(const uint8_t* hay, uint32_t hl, uint32_t from, const uint8_t* nd, uint32_t nl,
                 __m128i first, __m128i last) {
  const uint32_t lastPos = hl - nl;
  const uint32_t rest = hl - from;
  if (rest + kBlock <= 96) {
    // Readable for the blocks that cover every position: their first bytes and nl - 1
    // more, at most 15 bytes past the copy.
    alignas(16) uint8_t buf[96 + kBlock];
    const uint32_t blocks = (lastPos - from + kBlock) / kBlock;
    memcpy(buf, hay + from, rest);
    memset(buf + rest, 0, blocks * kBlock + nl - 1 - rest);
    for (uint32_t i = 0; from + i <= lastPos; i += kBlock) {
      const int64_t at =
          scanBlock(buf + i, hay, from + i, nd, nl, first, last, lowBits(lastPos - (from + i) + 1));
      if (at >= 0) return at;
    }
    return -1;
  }
  return scanScalar(hay, from, lastPos, nd, nl);
}

}  // namespace

int64_t findBytes(const uint8_t* hay, uint32_t hl, const uint8_t* nd, uint32_t nl) {
  if (nl == 0) return 0;
  if (nl > hl) return -1;
  if (nl == 1) {
    const void* at = memchr(hay, nd[0], hl);
    return at ? static_cast<const uint8_t*>(at) - hay : -1;
  }
  if (hl - nl < kFewPositions) return scanScalar(hay, 0, hl - nl, nd, nl);
  const __m128i first = _mm_set1_epi8(static_cast<char>(nd[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(nd[nl - 1]));
  uint32_t i = 0;
  if (hl > kShortHay) {
    // Full blocks: bytes i .. i + nl - 1 + 16 lie inside the haystack.
    for (; i + nl - 1 + kBlock <= hl; i += kBlock) {
      const int64_t at = scanBlock(hay + i, hay, i, nd, nl, first, last, 0xFFFF);
      if (at >= 0) return at;
    }
    if (i > hl - nl) return -1;
  }
  return scanTail(hay, hl, i, nd, nl, first, last);
}

// With few windows the Quick Search's shifts pay; with many, the vector filter over the
// same bytes finds the same leftmost occurrence faster.
int64_t quickSearch(const uint8_t* hay, uint32_t hl, const uint8_t* nd, uint32_t nl,
                    const int32_t* skip) {
  if (nl == 0) return 0;
  if (nl > hl) return -1;
  if (hl - nl >= kFewPositions) return findBytes(hay, hl, nd, nl);
  const int32_t maxShift = static_cast<int32_t>(nl) + 1;
  for (uint32_t w = 0;;) {
    if (hay[w] == nd[0] && memcmp(hay + w, nd, nl) == 0) return w;
    if (w + nl == hl) return -1;  // no byte follows the window
    int32_t sh = skip[hay[w + nl]];
    if (sh < 1) sh = 1;
    if (sh > maxShift) sh = maxShift;
    w += static_cast<uint32_t>(sh);
    if (w + nl > hl) return -1;
  }
}

}  // namespace lxk::like
