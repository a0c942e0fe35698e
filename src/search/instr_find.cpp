// The vector filter compares, for a block of consecutive starts, the haystack byte at each
// start with the needle's first byte and the byte nl - 1 further on with its last byte;
// only starts that pass both are compared in full. A block is taken only when all its
// starts lie in the range, so its loads end at or before the last start + nl. The AVX2
// form is chosen at run time; SSE2 is part of every x86-64.
#include "search/instr_find.h"

#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lxk::instr {
namespace {

inline bool restEqual(const uint8_t* p, const uint8_t* n, uint64_t nl) {
  return nl <= 2 || memcmp(p + 1, n + 1, nl - 2) == 0;
}

inline bool fullEqual(const uint8_t* p, const uint8_t* n, uint64_t nl) {
  return p[0] == n[0] && p[nl - 1] == n[nl - 1] && restEqual(p, n, nl);
}

uint64_t forwardScalar(const uint8_t* h, uint64_t s, uint64_t last, const uint8_t* n, uint64_t nl) {
  for (; s <= last; ++s)
    if (fullEqual(h + s, n, nl)) return s;
  return kNone;
}

uint64_t backwardScalar(const uint8_t* h, uint64_t lowest, uint64_t s, const uint8_t* n,
                        uint64_t nl) {
  for (;; --s) {
    if (fullEqual(h + s, n, nl)) return s;
    if (s == lowest) return kNone;
  }
}

#if defined(__x86_64__)
uint64_t forwardSse2(const uint8_t* h, uint64_t s, uint64_t last, const uint8_t* n, uint64_t nl) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(n[0]));
  const __m128i lastB = _mm_set1_epi8(static_cast<char>(n[nl - 1]));
  while (s + 15 <= last) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + s + nl - 1));
    unsigned m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastB))));
    while (m) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
      if (restEqual(h + s + i, n, nl)) return s + i;
      m &= m - 1;
    }
    s += 16;
  }
  return forwardScalar(h, s, last, n, nl);
}

__attribute__((target("avx2"))) uint64_t forwardAvx2(const uint8_t* h, uint64_t s, uint64_t last,
                                                     const uint8_t* n, uint64_t nl) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(n[0]));
  const __m256i lastB = _mm256_set1_epi8(static_cast<char>(n[nl - 1]));
  while (s + 31 <= last) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + s));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + s + nl - 1));
    uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastB))));
    while (m) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
      if (restEqual(h + s + i, n, nl)) return s + i;
      m &= m - 1;
    }
    s += 32;
  }
  return forwardSse2(h, s, last, n, nl);
}

uint64_t backwardSse2(const uint8_t* h, uint64_t lowest, uint64_t s, const uint8_t* n,
                      uint64_t nl) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(n[0]));
  const __m128i lastB = _mm_set1_epi8(static_cast<char>(n[nl - 1]));
  while (s - lowest >= 15) {
    const uint8_t* p = h + s - 15;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + nl - 1));
    unsigned m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastB))));
    while (m) {
      const unsigned i = 31u - static_cast<unsigned>(__builtin_clz(m));
      if (restEqual(p + i, n, nl)) return s - 15 + i;
      m &= ~(1u << i);
    }
    if (s - lowest == 15) return kNone;
    s -= 16;
  }
  return backwardScalar(h, lowest, s, n, nl);
}

__attribute__((target("avx2"))) uint64_t backwardAvx2(const uint8_t* h, uint64_t lowest, uint64_t s,
                                                      const uint8_t* n, uint64_t nl) {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(n[0]));
  const __m256i lastB = _mm256_set1_epi8(static_cast<char>(n[nl - 1]));
  while (s - lowest >= 31) {
    const uint8_t* p = h + s - 31;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + nl - 1));
    uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, lastB))));
    while (m) {
      const unsigned i = 31u - static_cast<unsigned>(__builtin_clz(m));
      if (restEqual(p + i, n, nl)) return s - 31 + i;
      m &= ~(1u << i);
    }
    if (s - lowest == 31) return kNone;
    s -= 32;
  }
  return backwardSse2(h, lowest, s, n, nl);
}

inline bool haveAvx2() {
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

uint64_t findForward(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                     uint64_t nl) {
  if (from > last) return kNone;
  if (nl == 1) {
    const void* p = memchr(h + from, n[0], last - from + 1);
    return p ? static_cast<uint64_t>(static_cast<const uint8_t*>(p) - h) : kNone;
  }
#if defined(__x86_64__)
  return haveAvx2() ? forwardAvx2(h, from, last, n, nl) : forwardSse2(h, from, last, n, nl);
#else
  return forwardScalar(h, from, last, n, nl);
#endif
}

uint64_t findBackward(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                      uint64_t nl) {
  if (from < lowest) return kNone;
  if (nl == 1) {
    const void* p = memrchr(h + lowest, n[0], from - lowest + 1);
    return p ? static_cast<uint64_t>(static_cast<const uint8_t*>(p) - h) : kNone;
  }
#if defined(__x86_64__)
  return haveAvx2() ? backwardAvx2(h, lowest, from, n, nl) : backwardSse2(h, lowest, from, n, nl);
#else
  return backwardScalar(h, lowest, from, n, nl);
#endif
}

}  // namespace lxk::instr
