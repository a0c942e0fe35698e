// The vector filter compares, for a block of consecutive starts, the haystack bytes at two
// chosen offsets of the needle with the needle's bytes there; only starts that pass both
// are compared in full. The two offsets are those of the needle's rarest bytes in common
// text (a needle of frequent letters still yields few candidates). A block is taken only
// when all its starts lie in the range, so its loads end before the last start + nl.
//
// The block scans are functions of their own with no call inside, so that the broadcast
// needle bytes stay in registers; candidates are verified by the caller. The AVX2 form is
// chosen at run time; SSE2 is part of every x86-64.
#include "search/instr_find.h"

#include <string.h>

#include <algorithm>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lxk::instr {
namespace {

// How common a byte is in text (higher: more common): the space and lowercase letters by
// their frequency in English, then capitals, digits and punctuation, then the bytes of
// multibyte characters; control bytes are rare.
constexpr uint8_t rankOf(unsigned b) {
  constexpr const char* kLower = "etaoinshrdlcumwfgypbvkjxqz";
  if (b == ' ') return 255;
  for (unsigned i = 0; kLower[i]; ++i)
    if (b == static_cast<unsigned char>(kLower[i])) return static_cast<uint8_t>(250 - 4 * i);
  if (b >= 'A' && b <= 'Z') return 120;
  if (b >= '0' && b <= '9') return 110;
  if (b == '\n' || b == ',' || b == '.' || b == '\r' || b == '\t') return 130;
  if (b > ' ' && b < 0x7F) return 90;
  if (b >= 0x80 && b <= 0xBF) return 80;  // trail bytes of most multibyte sets
  if (b >= 0xC2 && b <= 0xEF) return 70;  // common lead bytes
  return 10;
}

struct RankTable {
  uint8_t r[256];
  constexpr RankTable() : r{} {
    for (unsigned b = 0; b < 256; ++b) r[b] = rankOf(b);
  }
};
constexpr RankTable kRank;

// The needle offsets the filter compares, rarest byte first, and the bytes there; k of
// them are used (2, or 3 once two let too many candidates through).
struct Filter {
  int64_t off[3];
  uint8_t byte[3];
};

// nl >= 2. Offsets are distinct; a byte value already chosen is taken again only when the
// needle has no other.
Filter chooseFilter(const uint8_t* n, uint64_t nl) {
  Filter f{};
  const int k = nl >= 3 ? 3 : 2;
  for (int j = 0; j < k; ++j) {
    int64_t best = -1;
    bool bestNew = false;
    for (uint64_t i = 0; i < nl; ++i) {
      const auto o = static_cast<int64_t>(i);
      bool taken = false, seen = false;
      for (int q = 0; q < j; ++q) {
        taken |= f.off[q] == o;
        seen |= f.byte[q] == n[i];
      }
      if (taken) continue;
      const bool isNew = !seen;
      if (best < 0 || (isNew && !bestNew) ||
          (isNew == bestNew && kRank.r[n[i]] < kRank.r[n[best]])) {
        best = o;
        bestNew = isNew;
      }
    }
    f.off[j] = best;
    f.byte[j] = n[best];
  }
  return f;
}

inline bool equalAt(const uint8_t* p, const uint8_t* n, uint64_t nl) {
  return p[0] == n[0] && memcmp(p, n, nl) == 0;
}

// A candidate's full comparison; most candidates fail in their first eight bytes, which
// are compared inline.
inline bool verify(const uint8_t* p, const uint8_t* n, uint64_t nl) {
  if (nl < 8) return memcmp(p, n, nl) == 0;
  uint64_t x, y;
  memcpy(&x, p, 8);
  memcpy(&y, n, 8);
  return x == y && (nl == 8 || memcmp(p + 8, n + 8, nl - 8) == 0);
}

uint64_t scalarForward(const uint8_t* h, uint64_t s, uint64_t last, const uint8_t* n, uint64_t nl) {
  for (; s <= last; ++s)
    if (equalAt(h + s, n, nl)) return s;
  return kNone;
}

uint64_t scalarBackward(const uint8_t* h, uint64_t lowest, uint64_t s, const uint8_t* n,
                        uint64_t nl) {
  for (;; --s) {
    if (equalAt(h + s, n, nl)) return s;
    if (s == lowest) return kNone;
  }
}

// Long needles are found from samples, reading about one haystack word in nl - 7 bytes.
// The starts are cut into runs of nl - 7; the eight bytes at the last start of a run lie
// inside every occurrence that begins in the run, at one of the needle's offsets 0 ...
// nl - 8. A run whose eight bytes are none of the needle's eight-byte groups (a hashed set
// of 4096 entries) holds no occurrence; the others are searched start by start. Runs are
// taken in the search's order, so the first hit is the answer. Eight bytes, not fewer, so
// that two-byte text (UTF-16) still makes a rare sample.
constexpr uint64_t kSample = 8;
constexpr uint64_t kSampledNeedle = 40;    // from this needle length, sampling pays
constexpr uint64_t kSampledStarts = 2048;  // and from this many starts

inline uint32_t sampleHash(const uint8_t* p) {
  uint64_t x;
  memcpy(&x, p, kSample);
  return static_cast<uint32_t>((x * 0x9E3779B97F4A7C15u) >> 52);
}

template <bool Back>
uint64_t sampledSearch(const uint8_t* h, uint64_t lowest, uint64_t highest, const uint8_t* n,
                       uint64_t nl) {
  uint8_t set[4096] = {};
  for (uint64_t d = 0; d + kSample <= nl; ++d) set[sampleHash(n + d)] = 1;
  const uint64_t run = nl - kSample + 1;
  const uint64_t runs = (highest - lowest) / run + 1;
  auto inSet = [&](uint64_t r) {
    // The sample at the run's last start: r * run + run - 1 + kSample <= highest - lowest + nl.
    return set[sampleHash(h + lowest + r * run + run - 1)];
  };
  auto searchRun = [&](uint64_t r) {
    const uint64_t first = lowest + r * run, last = std::min(highest, first + run - 1);
    return Back ? scalarBackward(h, first, last, n, nl) : scalarForward(h, first, last, n, nl);
  };
  // Four runs a step: their samples are independent loads, tested together.
  uint64_t i = 0;
  for (; i + 4 <= runs; i += 4) {
    const uint64_t r0 = Back ? runs - 1 - i : i;
    const uint64_t r1 = Back ? r0 - 1 : r0 + 1, r2 = Back ? r0 - 2 : r0 + 2;
    const uint64_t r3 = Back ? r0 - 3 : r0 + 3;
    const uint64_t b0 = inSet(r0), b1 = inSet(r1), b2 = inSet(r2), b3 = inSet(r3);
    if ((b0 | b1 | b2 | b3) == 0) continue;
    for (const auto& [r, b] : {std::pair{r0, b0}, {r1, b1}, {r2, b2}, {r3, b3}}) {
      if (!b) continue;
      const uint64_t hit = searchRun(r);
      if (hit != kNone) return hit;
    }
  }
  for (; i < runs; ++i) {
    const uint64_t r = Back ? runs - 1 - i : i;
    if (!inSet(r)) continue;
    const uint64_t hit = searchRun(r);
    if (hit != kNone) return hit;
  }
  return kNone;
}

#if defined(__x86_64__)
// Byte-wise equality of the 32 (16) bytes at p with v.
__attribute__((target("avx2"), always_inline)) inline __m256i eq32(const uint8_t* p, __m256i v) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v);
}
__attribute__((always_inline)) inline __m128i eq16(const uint8_t* p, __m128i v) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
}

// Blocks of 64 starts: going forward, the starts s ... s + 63 while s <= bound; going back,
// s - 63 ... s while s >= bound. Returns the s of the first block holding a candidate, with
// *mask bit i for its i-th start, or the first s past bound when none does.
template <int K, bool Back>
__attribute__((target("avx2"), noinline)) int64_t blocksAvx2(const uint8_t* h, int64_t s,
                                                             int64_t bound, const Filter& f,
                                                             uint64_t* mask) {
  const __m256i v0 = _mm256_set1_epi8(static_cast<char>(f.byte[0]));
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(f.byte[1]));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(f.byte[2]));
  const int64_t o0 = f.off[0], o1 = f.off[1], o2 = f.off[2];
  for (; Back ? s >= bound : s <= bound; s += Back ? -64 : 64) {
    const uint8_t* p = h + (Back ? s - 63 : s);
    __m256i m0 = _mm256_and_si256(eq32(p + o0, v0), eq32(p + o1, v1));
    __m256i m1 = _mm256_and_si256(eq32(p + 32 + o0, v0), eq32(p + 32 + o1, v1));
    if constexpr (K == 3) {
      m0 = _mm256_and_si256(m0, eq32(p + o2, v2));
      m1 = _mm256_and_si256(m1, eq32(p + 32 + o2, v2));
    }
    const __m256i any = _mm256_or_si256(m0, m1);
    if (!_mm256_testz_si256(any, any)) {
      *mask = static_cast<uint32_t>(_mm256_movemask_epi8(m0)) |
              (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32);
      return s;
    }
  }
  return s;
}

// The same with blocks of 32 starts in SSE2.
template <int K, bool Back>
__attribute__((noinline)) int64_t blocksSse2(const uint8_t* h, int64_t s, int64_t bound,
                                             const Filter& f, uint64_t* mask) {
  const __m128i v0 = _mm_set1_epi8(static_cast<char>(f.byte[0]));
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(f.byte[1]));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(f.byte[2]));
  const int64_t o0 = f.off[0], o1 = f.off[1], o2 = f.off[2];
  for (; Back ? s >= bound : s <= bound; s += Back ? -32 : 32) {
    const uint8_t* p = h + (Back ? s - 31 : s);
    __m128i m0 = _mm_and_si128(eq16(p + o0, v0), eq16(p + o1, v1));
    __m128i m1 = _mm_and_si128(eq16(p + 16 + o0, v0), eq16(p + 16 + o1, v1));
    if constexpr (K == 3) {
      m0 = _mm_and_si128(m0, eq16(p + o2, v2));
      m1 = _mm_and_si128(m1, eq16(p + 16 + o2, v2));
    }
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(m0)) |
                       (static_cast<unsigned>(_mm_movemask_epi8(m1)) << 16);
    if (m) {
      *mask = m;
      return s;
    }
  }
  return s;
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

// The vector part of a search: full blocks from s toward bound, candidates verified in
// the search's order. Returns the hit, or kNone with s left at the first start no full
// block covered. The filter starts with two bytes and takes a third once false candidates
// outnumber one in 512 bytes scanned.
template <bool Back>
uint64_t vectorSearch(const uint8_t* h, int64_t& s, int64_t bound, const uint8_t* n, uint64_t nl) {
  const int64_t width = kAvx2 ? 64 : 32;
  const Filter f = chooseFilter(n, nl);
  const int64_t from = s;
  int64_t misses = 0;
  bool three = false;
  while (Back ? s >= bound : s <= bound) {
    uint64_t m = 0;
    if (kAvx2)
      s = three ? blocksAvx2<3, Back>(h, s, bound, f, &m) : blocksAvx2<2, Back>(h, s, bound, f, &m);
    else
      s = three ? blocksSse2<3, Back>(h, s, bound, f, &m) : blocksSse2<2, Back>(h, s, bound, f, &m);
    if (Back ? s < bound : s > bound) break;
    const int64_t base = Back ? s - (width - 1) : s;
    while (m) {
      const int bit = Back ? 63 - __builtin_clzll(m) : __builtin_ctzll(m);
      m &= ~(uint64_t{1} << bit);
      const int64_t at = base + bit;
      if (verify(h + at, n, nl)) return static_cast<uint64_t>(at);
      ++misses;
    }
    s += Back ? -width : width;
    if (!three && nl >= 3 && misses > 8 + (Back ? from - s : s - from) / 512) three = true;
  }
  return kNone;
}
#endif

}  // namespace

namespace {

// The search over the starts [lowest, highest], forward or backward: one byte by memchr,
// long needles by samples, the rest by the vector filter and a scalar tail.
template <bool Back>
uint64_t find(const uint8_t* h, uint64_t lowest, uint64_t highest, const uint8_t* n, uint64_t nl) {
  if (lowest > highest) return kNone;
  if (nl == 1) {
    const void* p = Back ? memrchr(h + lowest, n[0], highest - lowest + 1)
                         : memchr(h + lowest, n[0], highest - lowest + 1);
    return p ? static_cast<uint64_t>(static_cast<const uint8_t*>(p) - h) : kNone;
  }
  if (nl >= kSampledNeedle && highest - lowest >= kSampledStarts)
    return sampledSearch<Back>(h, lowest, highest, n, nl);
  // Offsets are below 2^63 (they index memory), so signed arithmetic is safe.
  const int64_t lo = static_cast<int64_t>(lowest), hi = static_cast<int64_t>(highest);
  int64_t s = Back ? hi : lo;
#if defined(__x86_64__)
  const int64_t width = kAvx2 ? 64 : 32;
  if (hi - lo + 1 >= width) {
    // The last block whose starts all lie in the range.
    const uint64_t hit = vectorSearch<Back>(h, s, Back ? lo + width - 1 : hi - (width - 1), n, nl);
    if (hit != kNone) return hit;
  }
#endif
  if (s < lo || s > hi) return kNone;
  const auto u = static_cast<uint64_t>(s);
  return Back ? scalarBackward(h, lowest, u, n, nl) : scalarForward(h, u, highest, n, nl);
}

}  // namespace

uint64_t findForward(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                     uint64_t nl) {
  return find<false>(h, from, last, n, nl);
}

uint64_t findBackward(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                      uint64_t nl) {
  return find<true>(h, lowest, from, n, nl);
}

}  // namespace lxk::instr
