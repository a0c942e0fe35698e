// The vector filter compares, for a block of consecutive starts, the haystack bytes at a
// few chosen offsets of the needle with the needle's bytes there; only starts that pass
// all of them are compared in full. The offsets are those of the needle's rarest bytes in
// common text (a needle of frequent letters still yields few candidates). A block is taken
// only when all its starts lie in the range, so its loads end before the last start + nl,
// and a scalar loop takes the rest.
//
// The block scans are functions of their own with no call inside, so that the broadcast
// needle bytes stay in registers; candidates are verified by the caller. The starts that
// are left after the blocks (fewer than a block's) are filtered on the needle's first and
// last bytes, in vectors of 16 or 32 whose last one ends with the haystack.
#include "frame/find.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "frame/simd.h"
#include "frame/vectors.h"

#if defined(LXK_X86_FORMS)
#include <immintrin.h>
#endif

namespace lxk {
namespace {

using simd::Form;

#if defined(LXK_X86_FORMS)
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

// The needle offsets the filter compares, rarest byte first, and the bytes there; the first
// k of them are used (k grows while too many candidates get through).
constexpr int kMaxFilter = 4;
struct Filter {
  int64_t off[kMaxFilter];
  uint8_t byte[kMaxFilter];
};

// min(nl, kMaxFilter) distinct offsets: those of the rarest distinct byte values (the first
// offset of each, the earlier one on equal rank), then, when the needle has fewer
// distinct bytes, offsets spread over it. One pass over keys of rank, offset and byte
// (from the top bits down: the smallest key is the rarest byte, the earliest on equal
// rank), the four smallest kept sorted in registers. A byte whose key is no smaller than
// the fourth is passed over with one compare; a value seen before, with a test of a
// 256-bit set (the value is in the filter, or its key, now larger, was pushed out).
// Offsets are below 2^48 (they index memory).
Filter chooseFilter(const uint8_t* n, uint64_t nl) {
  Filter f{};
  const int k = static_cast<int>(std::min<uint64_t>(nl, kMaxFilter));
  constexpr uint64_t kFree = ~uint64_t{0};
  uint64_t key[kMaxFilter] = {kFree, kFree, kFree, kFree};
  uint64_t seen[4] = {};
  for (uint64_t i = 0; i < nl; ++i) {
    const uint8_t b = n[i];
    const uint64_t x = uint64_t{kRank.r[b]} << 56 | i << 8 | b;
    if (x >= key[3]) continue;
    const uint64_t bit = uint64_t{1} << (b & 63);
    if (seen[b >> 6] & bit) continue;
    seen[b >> 6] |= bit;
    key[3] = std::max(key[2], x);
    key[2] = std::max(key[1], std::min(key[2], x));
    key[1] = std::max(key[0], std::min(key[1], x));
    key[0] = std::min(key[0], x);
  }
  int have = 0;
  for (; have < k && key[have] != kFree; ++have) {
    f.off[have] = static_cast<int64_t>((key[have] >> 8) & ((uint64_t{1} << 48) - 1));
    f.byte[have] = static_cast<uint8_t>(key[have]);
  }
  for (uint64_t c = 0; have < k; ++c) {
    const uint64_t spread[] = {nl - 1, nl / 2, nl / 4};
    const auto o = static_cast<int64_t>(c < 3 ? spread[c] : c - 3);
    bool taken = false;
    for (int q = 0; q < have; ++q) taken |= f.off[q] == o;
    if (taken) continue;
    f.off[have] = o;
    f.byte[have++] = n[o];
  }
  return f;
}

#endif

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
// of 2^15 bits) holds no occurrence; the others are searched start by start. The loop tests
// only the set's byte (one load a sample, eight samples ORed before one branch); the bit
// is tested on the rare samples whose byte is nonzero, which keeps runs searched by chance
// eight times fewer than a set of 4096 bytes would. Runs are taken in the search's order,
// so the first hit is the answer. Eight bytes, not fewer, so that two-byte text (UTF-16)
// still makes a rare sample.
constexpr uint64_t kSample = 8;
constexpr uint64_t kSampledNeedle = 40;    // from this needle length, sampling pays
constexpr uint64_t kSampledStarts = 2048;  // and from this many starts

// 15 bits of the eight bytes at p: the top 12 pick a byte of the set, the low 3 a bit of it.
inline uint32_t sampleHash(const uint8_t* p) {
  uint64_t x;
  memcpy(&x, p, kSample);
  return static_cast<uint32_t>((x * 0x9E3779B97F4A7C15u) >> 49);
}

template <bool Back>
[[gnu::noinline]] uint64_t sampledSearch(const uint8_t* h, uint64_t lowest, uint64_t highest,
                                         const uint8_t* n, uint64_t nl) {
  uint8_t set[4096] = {};
  for (uint64_t d = 0; d + kSample <= nl; ++d) {
    const uint32_t x = sampleHash(n + d);
    set[x >> 3] |= static_cast<uint8_t>(1u << (x & 7));
  }
  const uint64_t run = nl - kSample + 1;
  const uint64_t runs = (highest - lowest) / run + 1;
  // The sample at the run's last start: r * run + run - 1 + kSample <= highest - lowest + nl.
  auto sample = [&](uint64_t r) { return h + lowest + r * run + run - 1; };
  // Nonzero when the sample's byte of the set is: the loop's test, one load.
  auto inSet = [&](uint64_t r) { return set[sampleHash(sample(r)) >> 3]; };
  // The run searched when its sample's bit is set too (most samples that pass the test
  // above by chance fail here).
  auto searchRun = [&](uint64_t r) {
    const uint32_t x = sampleHash(sample(r));
    if (!(set[x >> 3] >> (x & 7) & 1)) return kNone;
    const uint64_t first = lowest + r * run, last = std::min(highest, first + run - 1);
    return Back ? scalarBackward(h, first, last, n, nl) : scalarForward(h, first, last, n, nl);
  };
  // Eight runs a step: their samples are independent loads, tested together.
  uint64_t i = 0;
  for (; i + 8 <= runs; i += 8) {
    const uint64_t r0 = Back ? runs - 1 - i : i;
    auto nth = [r0](uint64_t u) { return Back ? r0 - u : r0 + u; };
    unsigned any = 0;
#pragma GCC unroll 8
    for (uint64_t u = 0; u < 8; ++u) any |= inSet(nth(u));
    if (any == 0) continue;
    for (uint64_t u = 0; u < 8; ++u) {
      const uint64_t hit = searchRun(nth(u));
      if (hit != kNone) return hit;
    }
  }
  for (; i < runs; ++i) {
    const uint64_t hit = searchRun(Back ? runs - 1 - i : i);
    if (hit != kNone) return hit;
  }
  return kNone;
}

#if defined(LXK_X86_FORMS)
// Byte-wise equality of the 32 (16) bytes at p with v.
__attribute__((target("avx2"), always_inline)) inline __m256i eq32(const uint8_t* p, __m256i v) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v);
}
__attribute__((always_inline)) inline __m128i eq16(const uint8_t* p, __m128i v) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
}

// What a block scan returns: the s of the first block holding a candidate, with mask bit i
// for its i-th start; or the first s past the bound, with mask 0. Two words, returned in
// registers.
struct Block {
  int64_t s;
  uint64_t mask;
};

// Byte i all ones where start p + i passes the filter's first K bytes, i < 32.
template <int K>
__attribute__((target("avx2"), always_inline)) inline __m256i eqAvx2(const uint8_t* p,
                                                                     const __m256i (&v)[3],
                                                                     const int64_t (&o)[3]) {
  __m256i m = eq32(p + o[0], v[0]);
  if constexpr (K >= 2) m = _mm256_and_si256(m, eq32(p + o[1], v[1]));
  if constexpr (K == 3) m = _mm256_and_si256(m, eq32(p + o[2], v[2]));
  return m;
}

// Bit i set where start p + i passes the filter's first K bytes, i < 64.
template <int K>
__attribute__((target("avx2"), always_inline)) inline uint64_t passAvx2(const uint8_t* p,
                                                                        const __m256i (&v)[3],
                                                                        const int64_t (&o)[3]) {
  const __m256i m0 = eqAvx2<K>(p, v, o), m1 = eqAvx2<K>(p + 32, v, o);
  const __m256i any = _mm256_or_si256(m0, m1);
  if (_mm256_testz_si256(any, any)) return 0;
  return static_cast<uint32_t>(_mm256_movemask_epi8(m0)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32);
}

// The first test of a block's candidates inside the scan, for needles of 8 bytes or more:
// the needle's first and last eight bytes (a needle of at most 16 bytes is then matched
// whole). Most false candidates fail it without the scan being left and entered again.
// The ones that fail are counted in misses; once they exceed the caller's allowance (8,
// plus one for every 512 bytes scanned since the search began) the block is returned as
// it is, so that the caller takes a longer filter.
struct Screen {
  bool on;
  uint64_t first, last;
  int64_t tail;  // nl - 8
  int64_t from;
  int64_t misses;
  // Whether the misses exceed the allowance with the scan at s: the filter's cue to grow.
  template <bool Back>
  bool spent(int64_t s) const {
    return misses > 8 + (Back ? from - s : s - from) / 512;
  }
};

inline Screen screenOf(const uint8_t* n, uint64_t nl, int64_t from) {
  Screen c{nl >= 8, 0, 0, static_cast<int64_t>(nl) - 8, from, 0};
  if (c.on) {
    memcpy(&c.first, n, 8);
    memcpy(&c.last, n + nl - 8, 8);
  }
  return c;
}

// The bits of m (starts base + i) whose candidates pass the screen; 0 with the misses
// counted when none does. Returns m whole when the screen is off or the allowance is spent.
template <bool Back>
__attribute__((always_inline)) inline uint64_t screened(const uint8_t* base, uint64_t m, int64_t s,
                                                        Screen& c) {
  if (!c.on) return m;
  uint64_t keep = 0;
  for (uint64_t r = m; r; r &= r - 1) {
    const int bit = __builtin_ctzll(r);
    uint64_t x, y;
    memcpy(&x, base + bit, 8);
    memcpy(&y, base + bit + c.tail, 8);
    if (x == c.first && y == c.last)
      keep |= uint64_t{1} << bit;
    else
      ++c.misses;
  }
  if (keep) return keep;
  return c.spent<Back>(s) ? m : 0;
}

// Whether any start p ... p + 127 passes the filter's first K bytes.
template <int K>
__attribute__((target("avx2"), always_inline)) inline bool anyAvx2(const uint8_t* p,
                                                                   const __m256i (&v)[3],
                                                                   const int64_t (&o)[3]) {
  const __m256i any =
      _mm256_or_si256(_mm256_or_si256(eqAvx2<K>(p, v, o), eqAvx2<K>(p + 32, v, o)),
                      _mm256_or_si256(eqAvx2<K>(p + 64, v, o), eqAvx2<K>(p + 96, v, o)));
  return !_mm256_testz_si256(any, any);
}

// The candidates of the block of starts s ... s + 63 (going back, s - 63 ... s) that pass
// the filter and the screen, as screened returns them.
template <int K, bool Back>
__attribute__((target("avx2"), always_inline)) inline uint64_t blockAvx2(
    const uint8_t* h, int64_t s, const __m256i (&v)[3], const int64_t (&o)[3], Screen& c) {
  const uint8_t* p = h + (Back ? s - 63 : s);
  const uint64_t m = passAvx2<K>(p, v, o);
  return m ? screened<Back>(p, m, s, c) : 0;
}

// Blocks of 64 starts: going forward, the starts s ... s + 63 while s <= bound; going back,
// s - 63 ... s while s >= bound. After the first block the blocks are those whose first
// filter loads are 32-byte aligned (the second overlaps the first): a load that spans two
// cache lines costs about two, and each filter byte's pair of loads spans one line boundary
// unless it is aligned.
template <int K, bool Back>
__attribute__((target("avx2"), noinline)) Block blocksAvx2(const uint8_t* h, int64_t s,
                                                           int64_t bound, const Filter& f,
                                                           Screen& c) {
  const __m256i v[3] = {_mm256_set1_epi8(static_cast<char>(f.byte[0])),
                        _mm256_set1_epi8(static_cast<char>(f.byte[1])),
                        _mm256_set1_epi8(static_cast<char>(f.byte[2]))};
  const int64_t o[3] = {f.off[0], f.off[1], f.off[2]};
  auto in = [bound](int64_t t) { return Back ? t >= bound : t <= bound; };
  if (in(s)) {
    if (const uint64_t r = blockAvx2<K, Back>(h, s, v, o, c)) return {s, r};
    const uint8_t* p = h + (Back ? s - 63 : s);
    const int64_t a = static_cast<int64_t>(reinterpret_cast<uintptr_t>(p + o[0]) & 31);
    s += Back ? -(a == 0 ? 64 : a) : 64 - a;
  }
  // Two blocks a step while both lie in the range, tested together; the step's index is
  // kept opaque so that the loads stay indexed off one register (not one pointer each).
  constexpr int64_t d = Back ? -64 : 64;
  for (const int64_t lim = bound - d; Back ? s >= lim : s <= lim; s += 2 * d) {
    const uint8_t* q = h + (Back ? s - 127 : s);
    asm("" : "+r"(q));
    if (anyAvx2<K>(q, v, o)) [[unlikely]] {
      for (int i = 0; i < 2; ++i, s += d)
        if (const uint64_t r = blockAvx2<K, Back>(h, s, v, o, c)) return {s, r};
      s -= 2 * d;
    }
  }
  if (in(s)) {
    if (const uint64_t r = blockAvx2<K, Back>(h, s, v, o, c)) return {s, r};
    s += d;
  }
  return {s, 0};
}

// Byte i all ones where start p + i passes the filter's first K bytes, i < 16.
template <int K>
__attribute__((always_inline)) inline __m128i eqSse2(const uint8_t* p, const __m128i (&v)[3],
                                                     const int64_t (&o)[3]) {
  __m128i m = eq16(p + o[0], v[0]);
  if constexpr (K >= 2) m = _mm_and_si128(m, eq16(p + o[1], v[1]));
  if constexpr (K == 3) m = _mm_and_si128(m, eq16(p + o[2], v[2]));
  return m;
}

// The same with blocks of 32 starts in SSE2.
template <int K, bool Back>
__attribute__((noinline)) Block blocksSse2(const uint8_t* h, int64_t s, int64_t bound,
                                           const Filter& f, Screen& c) {
  const __m128i v[3] = {_mm_set1_epi8(static_cast<char>(f.byte[0])),
                        _mm_set1_epi8(static_cast<char>(f.byte[1])),
                        _mm_set1_epi8(static_cast<char>(f.byte[2]))};
  const int64_t o[3] = {f.off[0], f.off[1], f.off[2]};
  for (; Back ? s >= bound : s <= bound; s += Back ? -32 : 32) {
    const uint8_t* p = h + (Back ? s - 31 : s);
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(eqSse2<K>(p, v, o))) |
                       (static_cast<unsigned>(_mm_movemask_epi8(eqSse2<K>(p + 16, v, o))) << 16);
    if (m) [[unlikely]]
      if (const uint64_t r = screened<Back>(p, m, s, c)) return {s, r};
  }
  return {s, 0};
}

// The block scan for the ISA with k filter bytes.
template <Form F, bool Back>
Block blocks(int k, const uint8_t* h, int64_t s, int64_t bound, const Filter& f, Screen& c) {
  if constexpr (F == Form::kAvx2)
    return k >= 3   ? blocksAvx2<3, Back>(h, s, bound, f, c)
           : k == 2 ? blocksAvx2<2, Back>(h, s, bound, f, c)
                    : blocksAvx2<1, Back>(h, s, bound, f, c);
  else
    return k >= 3   ? blocksSse2<3, Back>(h, s, bound, f, c)
           : k == 2 ? blocksSse2<2, Back>(h, s, bound, f, c)
                    : blocksSse2<1, Back>(h, s, bound, f, c);
}

// Bytes of this rank or rarer (every byte but the space and the lowercase letters up to k:
// j, x, q, z, capitals, digits, punctuation, the bytes of multibyte characters, control
// bytes) are searched for alone at first, at the speed of a one-byte scan. Where such a
// byte is common after all (UTF-8 lead bytes in Cyrillic text, say), the misses make the
// filter grow within a few blocks.
constexpr uint8_t kRareByte = 162;

// The vector part of a search: blocks from s toward bound, candidates verified in the
// search's order. Returns the hit, or kNone with s left at the first start no block
// covered. Only whole blocks are taken. The filter starts with the rarest byte alone when it is a
// rare one, else with two bytes, or three when the rarest two are common letters, and takes one
// more each time false candidates outnumber one in 512 bytes scanned. A filter over every byte of
// the needle finds occurrences only, which need no verifying. Most false candidates are turned away
// inside the scan (Screen).
template <Form F, bool Back>
uint64_t vectorSearch(const uint8_t* h, int64_t& s, int64_t bound, const uint8_t* n, uint64_t nl) {
  constexpr int64_t width = F == Form::kAvx2 ? 64 : 32;
  const Filter f = chooseFilter(n, nl);
  const int most = static_cast<int>(std::min<uint64_t>(nl, 3));
  int k = std::min(most, 2);
  if (nl > 2 && kRank.r[f.byte[1]] >= 200) k = 3;
  if (kRank.r[f.byte[0]] <= kRareByte) k = 1;
  Screen c = screenOf(n, nl, s);
  while (Back ? s >= bound : s <= bound) {
    const Block b = blocks<F, Back>(k, h, s, bound, f, c);
    s = b.s;
    uint64_t m = b.mask;
    if (m == 0) break;
    const int64_t base = Back ? s - (width - 1) : s;
    const bool exact = static_cast<uint64_t>(k) == nl;
    while (m) {
      const int bit = Back ? 63 - __builtin_clzll(m) : __builtin_ctzll(m);
      m &= ~(uint64_t{1} << bit);
      const int64_t at = base + bit;
      if (exact || verify(h + at, n, nl)) return static_cast<uint64_t>(at);
      ++c.misses;
    }
    s += Back ? -width : width;
    if (k < most && c.spent<Back>(s)) ++k;
  }
  return kNone;
}
#endif

// ---- One-byte needles, counted. Every byte equal to the needle's is an occurrence, so the
// occurrence-th one is found in one pass: the bytes equal to it in a block of 64 make a
// mask, whose popcount comes off the count still wanted until the count falls within a
// block; its set bits then give the answer. Whole blocks lie in the range; the rest of it,
// fewer than 64 bytes, is read as the block that ends with it (or begins with it) with the
// bits outside it cleared, which may read bytes below the range's first but none past its
// last. A range of fewer than 64 bytes is read 16 bytes at a time, without the blocks.

// The k-th lowest set bit of m (k >= 1, at most m's count).
inline unsigned lowestBitSelect(uint64_t m, uint64_t k) {
  for (; k > 1; --k) m &= m - 1;
  return static_cast<unsigned>(__builtin_ctzll(m));
}
#if defined(LXK_X86_FORMS)
__attribute__((target("bmi2"))) inline unsigned depositSelect(uint64_t m, uint64_t k) {
  return static_cast<unsigned>(__builtin_ctzll(_pdep_u64(uint64_t{1} << (k - 1), m)));
}
#endif

// Bit i set where p[i] == b, for i < r (r < 64), read 16 bytes at a time; a rest of fewer
// than 16 as the 16 bytes ending with it when there are below >= 16 - r bytes before p,
// else byte by byte.
template <Form F>
inline uint64_t shortMask(const uint8_t* p, int64_t below, int64_t r, uint8_t b) {
  uint64_t m = 0;
  int64_t o = 0;
#if defined(LXK_X86_FORMS)
  if constexpr (F != Form::kPortable) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    auto m16 = [&](int64_t at) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq16(p + at, v))));
    };
    for (; o + 16 <= r; o += 16) m |= m16(o) << o;
    if (o < r && below + r >= 16) return m | (m16(r - 16) >> (16 - (r - o))) << o;
  }
#endif
  (void)below;
  for (; o < r; ++o) m |= static_cast<uint64_t>(p[o] == b) << o;
  return m;
}

// In each ISA: the mask of the 64 bytes at p equal to b, and whether none of the 128 bytes
// at p is.
struct ScalarLanes {
  static uint64_t mask(const uint8_t* p, uint8_t b) {
    return shortMask<Form::kPortable>(p, 0, 63, b) | (uint64_t{p[63] == b} << 63);
  }
  static bool none(const uint8_t* p, uint8_t b) { return (mask(p, b) | mask(p + 64, b)) == 0; }
};
#if defined(LXK_X86_FORMS)
struct Sse2Lanes {
  static uint64_t mask(const uint8_t* p, uint8_t b) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    auto m16 = [&](int at) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq16(p + at, v))));
    };
    return m16(0) | m16(16) << 16 | m16(32) << 32 | m16(48) << 48;
  }
  static bool none(const uint8_t* p, uint8_t b) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    __m128i x = eq16(p, v);
    for (int at = 16; at < 128; at += 16) x = _mm_or_si128(x, eq16(p + at, v));
    return _mm_movemask_epi8(x) == 0;
  }
};
struct Avx2Lanes {
  __attribute__((target("avx2"))) static uint64_t mask(const uint8_t* p, uint8_t b) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(b));
    return static_cast<uint32_t>(_mm256_movemask_epi8(eq32(p, v))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(eq32(p + 32, v))))
               << 32;
  }
  __attribute__((target("avx2"))) static bool none(const uint8_t* p, uint8_t b) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(b));
    const __m256i x = _mm256_or_si256(_mm256_or_si256(eq32(p, v), eq32(p + 32, v)),
                                      _mm256_or_si256(eq32(p + 64, v), eq32(p + 96, v)));
    return _mm256_testz_si256(x, x);
  }
};
#endif

// The want-th offset in [lo, hi] holding b, counted up from lo or (Back) down from hi;
// kNone when there are fewer. Requires hi - lo >= 63; reads h[max(0, lo - 63) .. hi]. The first
// block is counted up to a 64-byte boundary, so that the loads after it never span two cache lines;
// then two blocks a step, tested together before their masks are made, so that a rare byte costs
// little more than the loads.
template <class L, bool Back, bool Deposit>
inline uint64_t countBytes(const uint8_t* h, int64_t lo, int64_t hi, uint8_t b, uint64_t want) {
  uint64_t found = kNone;
  auto take = [&](int64_t base, uint64_t m) {
    const auto c = static_cast<uint64_t>(__builtin_popcountll(m));
    if (c < want) {
      want -= c;
      return false;
    }
    const uint64_t k = Back ? c - want + 1 : want;
#if defined(LXK_X86_FORMS)
    if constexpr (Deposit) {
      found = static_cast<uint64_t>(base) + depositSelect(m, k);
      return true;
    }
#endif
    found = static_cast<uint64_t>(base) + lowestBitSelect(m, k);
    return true;
  };
  constexpr int64_t step = Back ? -64 : 64;
  auto whole = [lo, hi](int64_t t) { return Back ? t >= lo : t + 63 <= hi; };
  int64_t s = Back ? hi - 63 : lo;  // the first byte of the block
  if (whole(s)) {
    const uint64_t m = L::mask(h + s, b);
    const auto edge = static_cast<int64_t>(reinterpret_cast<uintptr_t>(h + s) & 63);
    if (Back) {
      const int64_t n = edge == 0 ? 64 : edge;  // the bytes below the boundary at s + 64 - n
      if (take(s + 64 - n, m >> (64 - n))) return found;
      s -= n;
    } else {
      const int64_t n = 64 - edge;  // the bytes below the boundary at s + n
      if (take(s, n == 64 ? m : m & ((uint64_t{1} << n) - 1))) return found;
      s += n;
    }
  }
  for (; whole(s + step); s += 2 * step) {
    if (L::none(h + (Back ? s + step : s), b)) continue;
    if (take(s, L::mask(h + s, b)) || take(s + step, L::mask(h + s + step, b))) return found;
  }
  if (whole(s)) {
    if (take(s, L::mask(h + s, b))) return found;
    s += step;
  }
  // The rest, [a, a + r) with r < 64: the block that ends with it, or, going back where
  // that would begin before the haystack, the one that begins with it (inside the range,
  // which holds 64 bytes or more).
  const int64_t a = Back ? lo : s, r = Back ? s + 64 - lo : hi - s + 1;
  if (r <= 0) return kNone;
  const uint64_t m = a + r >= 64 ? L::mask(h + a + r - 64, b) >> (64 - r)
                                 : L::mask(h + a, b) & ((uint64_t{1} << r) - 1);
  return take(a, m) ? found : kNone;
}

#if defined(LXK_X86_FORMS)
// The counting loop in each form, compiled for it with every call inlined.
template <bool Back>
__attribute__((noinline, flatten)) uint64_t countSse2(const uint8_t* h, int64_t lo, int64_t hi,
                                                      uint8_t b, uint64_t want) {
  return countBytes<Sse2Lanes, Back, false>(h, lo, hi, b, want);
}
template <bool Back>
__attribute__((target("avx2,popcnt,bmi2"), noinline, flatten)) uint64_t countAvx2(
    const uint8_t* h, int64_t lo, int64_t hi, uint8_t b, uint64_t want) {
  return countBytes<Avx2Lanes, Back, true>(h, lo, hi, b, want);
}
#endif

template <Form F, bool Back>
uint64_t countByte(const uint8_t* h, uint64_t lo, uint64_t hi, uint8_t b, uint64_t want) {
  if (lo > hi || want == 0) return kNone;
  const auto l = static_cast<int64_t>(lo), u = static_cast<int64_t>(hi);
  if (u - l < 63) {
    // Fewer than 64 bytes (a short row, mostly): one mask, without the blocks' dispatch, its
    // bits taken one by one.
    for (uint64_t m = shortMask<F>(h + l, l, u - l + 1, b); m;) {
      const int bit = Back ? 63 - __builtin_clzll(m) : __builtin_ctzll(m);
      if (--want == 0) return lo + static_cast<uint64_t>(bit);
      m &= ~(uint64_t{1} << bit);
    }
    return kNone;
  }
#if defined(LXK_X86_FORMS)
  if constexpr (F == Form::kAvx2) return countAvx2<Back>(h, l, u, b, want);
  if constexpr (F == Form::kSse2) return countSse2<Back>(h, l, u, b, want);
#endif
  return countBytes<ScalarLanes, Back, false>(h, l, u, b, want);
}

// ---- The starts left after the blocks: a filter on the needle's first and last bytes,
// W starts a step, the last step's vectors ending where the haystack does; a haystack
// shorter than 16 bytes is gathered into one vector.

#if defined(LXK_X86_FORMS)
inline uint32_t lowBits(uint32_t k) {
  return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
}

// The needle's first and last bytes in 16-byte vectors: bit j of firsts(b) set when the
// byte at b + j is the first one, of lasts(b) when it is the last one.
struct Ends16 {
  static constexpr uint32_t kWidth = 16;
  __m128i first, last;
  Ends16(uint8_t f, uint8_t l)
      : first(_mm_set1_epi8(static_cast<char>(f))), last(_mm_set1_epi8(static_cast<char>(l))) {}
  uint32_t firsts(const uint8_t* b) const { return maskOf(_mm_cmpeq_epi8(load16(b), first)); }
  uint32_t lasts(const uint8_t* b) const { return maskOf(_mm_cmpeq_epi8(load16(b), last)); }
};

// The same in 32-byte vectors; reached only through endsAvx2, which inlines these.
struct Ends32 {
  static constexpr uint32_t kWidth = 32;
  __m256i first, last;
  [[gnu::target("avx2")]] Ends32(uint8_t f, uint8_t l)
      : first(_mm256_set1_epi8(static_cast<char>(f))),
        last(_mm256_set1_epi8(static_cast<char>(l))) {}
  [[gnu::target("avx2")]] uint32_t firsts(const uint8_t* b) const {
    return static_cast<uint32_t>(_mm256_movemask_epi8(eq32(b, first)));
  }
  [[gnu::target("avx2")]] uint32_t lasts(const uint8_t* b) const {
    return static_cast<uint32_t>(_mm256_movemask_epi8(eq32(b, last)));
  }
};

// The first candidate start base + j whose inner bytes match, or -1. kNear: the inner bytes
// are at most 64, compared by vectors without a call (so that the caller's vectors need no
// saving across one).
template <bool kNear>
[[gnu::always_inline]] inline int64_t confirm(uint32_t mask, const uint8_t* hay, uint32_t base,
                                              const uint8_t* nd, uint32_t nl) {
  for (; mask; mask &= mask - 1) {
    const uint32_t j = static_cast<uint32_t>(__builtin_ctz(mask));
    const uint8_t* a = hay + base + j + 1;
    const uint32_t k = nl - 2;
    if (nl <= 2 || (kNear ? (k > 16 ? sameVectors(a, nd + 1, k) : sameShort(a, nd + 1, k))
                          : sameBytes(a, nd + 1, k)))
      return base + j;
  }
  return -1;
}

// The leftmost start of the 2 <= nl <= hl bytes nd in the hl >= W bytes at hay, or -1.
template <class E, bool kNear>
[[gnu::always_inline]] inline int64_t findEnds(const uint8_t* hay, uint32_t hl, const uint8_t* nd,
                                               uint32_t nl) {
  constexpr uint32_t W = E::kWidth;
  const E e(nd[0], nd[nl - 1]);
  const uint32_t lastStart = hl - nl;
  // Full steps: starts i .. i + W - 1, whose last bytes lie inside the haystack.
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

// The leftmost start of the 2 <= nl <= hl < 2^32 - 64 bytes nd in hay, or -1, in 16-byte
// vectors.
inline int64_t endsSse2(const uint8_t* hay, uint32_t hl, const uint8_t* nd, uint32_t nl) {
  if (hl < 16) return findShort(hay, hl, nd, nl);
  return nl - 2 <= 64 ? findEnds<Ends16, true>(hay, hl, nd, nl)
                      : findEnds<Ends16, false>(hay, hl, nd, nl);
}

// The same in 32-byte vectors where the haystack holds one (inlined into the AVX2 form's
// entry, which is flattened so that it runs in AVX2 throughout).
[[gnu::target("avx2,bmi,bmi2")]] inline int64_t endsAvx2(const uint8_t* hay, uint32_t hl,
                                                         const uint8_t* nd, uint32_t nl) {
  if (hl < 32) return endsSse2(hay, hl, nd, nl);
  return nl - 2 <= 64 ? findEnds<Ends32, true>(hay, hl, nd, nl)
                      : findEnds<Ends32, false>(hay, hl, nd, nl);
}
#endif

// The starts [s, last] forward, fewer than a block's.
template <Form F>
inline uint64_t forwardTail(const uint8_t* h, uint64_t s, uint64_t last, const uint8_t* n,
                            uint64_t nl) {
#if defined(LXK_X86_FORMS)
  if constexpr (F != Form::kPortable) {
    if (last - s + nl < (uint64_t{1} << 31)) {
      const auto hl = static_cast<uint32_t>(last - s + nl), l = static_cast<uint32_t>(nl);
      const int64_t at = F == Form::kAvx2 ? endsAvx2(h + s, hl, n, l) : endsSse2(h + s, hl, n, l);
      return at < 0 ? kNone : s + static_cast<uint64_t>(at);
    }
  }
#endif
  return scalarForward(h, s, last, n, nl);
}

// The search over the starts [lowest, highest], forward or backward: one byte by memchr,
// long needles by samples, the rest by the vector filter and the tail above (going back, a
// scalar tail).
template <Form F, bool Back>
[[gnu::always_inline]] inline uint64_t find(const uint8_t* h, uint64_t lowest, uint64_t highest,
                                            const uint8_t* n, uint64_t nl) {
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
#if defined(LXK_X86_FORMS)
  if constexpr (F != Form::kPortable) {
    constexpr int64_t width = F == Form::kAvx2 ? 64 : 32;
    if (hi - lo + 1 >= width) {
      // The last block whose starts all lie in the range.
      const uint64_t hit =
          vectorSearch<F, Back>(h, s, Back ? lo + width - 1 : hi - (width - 1), n, nl);
      if (hit != kNone) return hit;
    }
  }
#endif
  if (s < lo || s > hi) return kNone;
  const auto u = static_cast<uint64_t>(s);
  return Back ? scalarBackward(h, lowest, u, n, nl) : forwardTail<F>(h, u, highest, n, nl);
}

// find out of line, for the AVX2 entry.
template <Form F, bool Back>
[[gnu::noinline]] uint64_t findLong(const uint8_t* h, uint64_t lowest, uint64_t highest,
                                    const uint8_t* n, uint64_t nl) {
  return find<F, Back>(h, lowest, highest, n, nl);
}

}  // namespace

namespace simd {

template <Form F>
uint64_t findForward(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                     uint64_t nl) {
  return find<F, false>(h, from, last, n, nl);
}
#if defined(LXK_X86_FORMS)
// The AVX2 entry: a range of fewer starts than a block (LIKE's rows, mostly) goes straight
// to the tail, inlined here, without the long search's frame.
template <>
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] uint64_t findForward<Form::kAvx2>(
    const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n, uint64_t nl) {
  if (nl >= 2 && from <= last && last - from < 63 && nl < 1024) {
    const auto hl = static_cast<uint32_t>(last - from + nl), l = static_cast<uint32_t>(nl);
    const int64_t at = endsAvx2(h + from, hl, n, l);
    return at < 0 ? kNone : from + static_cast<uint64_t>(at);
  }
  return findLong<Form::kAvx2, false>(h, from, last, n, nl);
}
#endif
template <Form F>
uint64_t findBackward(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                      uint64_t nl) {
  return find<F, true>(h, lowest, from, n, nl);
}
template <Form F>
uint64_t countForward(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                      uint64_t occurrence) {
  return countByte<F, false>(h, from, last, b, occurrence);
}
template <Form F>
uint64_t countBackward(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                       uint64_t occurrence) {
  return countByte<F, true>(h, from, last, b, occurrence);
}

#define LXK_FIND_FORM(F)                                                                           \
  template uint64_t findBackward<F>(const uint8_t*, uint64_t, uint64_t, const uint8_t*, uint64_t); \
  template uint64_t countForward<F>(const uint8_t*, uint64_t, uint64_t, uint8_t, uint64_t);        \
  template uint64_t countBackward<F>(const uint8_t*, uint64_t, uint64_t, uint8_t, uint64_t);
LXK_FIND_FORM(Form::kPortable)
template uint64_t findForward<Form::kPortable>(const uint8_t*, uint64_t, uint64_t, const uint8_t*,
                                               uint64_t);
#if defined(LXK_X86_FORMS)
LXK_FIND_FORM(Form::kSse2)
template uint64_t findForward<Form::kSse2>(const uint8_t*, uint64_t, uint64_t, const uint8_t*,
                                           uint64_t);
LXK_FIND_FORM(Form::kAvx2)
#endif
#undef LXK_FIND_FORM

}  // namespace simd
}  // namespace lxk
