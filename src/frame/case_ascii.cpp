// The case maps of the vector forms, for the simple case mappings: the run of ASCII bytes
// at the start of a string, its letters of one case changed to the other by bit 0x20, for
// the sets whose one-byte characters below 0x80 are ASCII; and AL32UTF8 text of the scripts
// whose mappings keep every character's length.
//
// ASCII runs: each vector form maps whole vectors and stops at the first vector that holds a
// byte from 0x80, past whose run it writes the source's bytes as they are or mapped the same
// way (mapping a byte twice changes nothing).
#include <string.h>

#include <utility>

#include "frame/simd.h"
#include "frame/words.h"

#if defined(LXK_X86_FORMS)
#include <immintrin.h>
#endif

namespace lxk::frame {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// Eight bytes with bit 0x20 flipped in every byte in [lo, lo + 25]; exact for every byte
// below the first byte from 0x80 (a carry only moves upwards).
inline uint64_t caseWord(uint64_t x, uint8_t lo) {
  const uint64_t geLo = x + (0x80 - lo) * kOnes;
  const uint64_t gtHi = x + (0x7F - (lo + 25)) * kOnes;
  return x ^ (((geLo ^ gtHi) & kHigh) >> 2);
}

// Words, then bytes: the portable form, and the tails of the vector forms.
uint64_t caseAsciiWords(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo) {
  uint64_t i = 0;
  for (; n - i >= 8; i += 8) {
    const uint64_t x = load<uint64_t>(src + i);
    const uint64_t high = x & kHigh;
    if (high == 0) {
      store(out + i, caseWord(x, lo));
      continue;
    }
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      // The run's bytes mapped, the rest as they were.
      const uint64_t k = static_cast<uint64_t>(__builtin_ctzll(high)) / 8;
      const uint64_t run = (uint64_t{1} << (8 * k)) - 1;
      store(out + i, (caseWord(x, lo) & run) | (x & ~run));
      return i + k;
    }
    break;  // the run's end byte by byte below
  }
  for (; i < n && src[i] < 0x80; ++i) {
    const uint8_t c = src[i];
    out[i] = static_cast<uint8_t>(static_cast<uint8_t>(c - lo) < 26 ? c ^ 0x20 : c);
  }
  return i;
}

#if defined(LXK_X86_FORMS)

// Signed compares: bytes from 0x80 are negative, so only ASCII letters are in range.
inline __m128i map16(__m128i v, uint8_t lo) {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  const __m128i letter = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(26 - 128)));
  return _mm_xor_si128(v, _mm_and_si128(letter, _mm_set1_epi8(0x20)));
}

[[gnu::target("avx2")]] inline __m256i map32(__m256i v, uint8_t lo) {
  const __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - lo)));
  const __m256i letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(26 - 128)), shifted);
  return _mm256_xor_si256(v, _mm256_and_si256(letter, _mm256_set1_epi8(0x20)));
}

// Whole vectors from the start; the last one ends with the string, overlapping the one
// before it (its bytes already mapped are mapped again, which changes nothing: a mapped
// letter is out of the range). The mask of a vector's bytes from 0x80 ends the run.
inline uint64_t runEnd(uint64_t i, uint32_t high) {
  return i + static_cast<uint64_t>(__builtin_ctz(high));
}

uint64_t caseAsciiSse2(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo) {
  if (n < 16) return caseAsciiWords(out, src, n, lo);
  auto step = [&](uint64_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), map16(v, lo));
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
  };
  uint64_t i = 0;
  for (; n - i >= 16; i += 16)
    if (const uint32_t high = step(i)) return runEnd(i, high);
  const uint32_t high = i == n ? 0 : step(n - 16) >> (i - (n - 16));
  return high ? runEnd(i, high) : n;
}

[[gnu::target("avx2")]] inline uint32_t step32(uint8_t* out, const uint8_t* src, uint64_t at,
                                               uint8_t lo) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), map32(v, lo));
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

[[gnu::target("avx2")]] uint64_t caseAsciiAvx2(uint8_t* out, const uint8_t* src, uint64_t n,
                                               uint8_t lo) {
  if (n < 32) return caseAsciiSse2(out, src, n, lo);
  uint64_t i = 0;
  for (; n - i >= 32; i += 32)
    if (const uint32_t high = step32(out, src, i, lo)) return runEnd(i, high);
  const uint32_t high = i == n ? 0 : step32(out, src, n - 32, lo) >> (i - (n - 32));
  return high ? runEnd(i, high) : n;
}

// ---- UTF-8 text, a vector a step ----
//
// One plan for both vector widths, in the compiler's generic vectors: the SSE2 form
// instantiates it with sixteen lanes, the AVX2 form with thirty-two inside a function built
// for AVX2 that inlines all of it. Bytes are compared as signed numbers (those from 0x80 are
// negative): a byte is in [lo, lo + k) when its sum with 0x80 - lo is below -128 + k.

// The helpers pass 32-byte vectors among themselves, always inlined and never seen outside
// this file, so the compilers' note that such vectors are passed differently with AVX does
// not apply.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <int W>
struct Lanes {
  static constexpr uint64_t kWidth = W;
  typedef uint8_t U __attribute__((vector_size(W)));
  typedef int8_t S __attribute__((vector_size(W)));
};

template <class L>
using Vec = typename L::U;

template <class L>
[[gnu::always_inline]] inline Vec<L> loadAt(const uint8_t* p) {
  Vec<L> v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Every byte value repeated across a vector, built at run time: the steps read their
// constants from memory, where a compiler that sees them as constants may rebuild each one
// from a general register at every use, for want of vector registers.
template <class L>
const Vec<L>* splatTable() {
  static const Vec<L>* const table = [] {
    auto* t = new Vec<L>[256];
    for (int b = 0; b < 256; ++b) memset(&t[b], b, sizeof t[b]);
    return t;
  }();
  return table;
}

// The lane operations of the steps, their constants from splatTable.
template <class L>
struct Ops {
  using V = Vec<L>;
  using S = typename L::S;
  const V* k = splatTable<L>();
  [[gnu::always_inline]] V splat(int b) const { return k[static_cast<uint8_t>(b)]; }
  [[gnu::always_inline]] V below(const V& x, int b) const {  // signed x < b
    return reinterpret_cast<V>(reinterpret_cast<S>(x) < reinterpret_cast<S>(splat(b)));
  }
  [[gnu::always_inline]] V inRange(const V& x, int lo, int n) const {
    return below(x + splat(0x80 - lo), n - 128);
  }
  [[gnu::always_inline]] V eq(const V& x, int b) const {
    return reinterpret_cast<V>(x == splat(b));
  }
  [[gnu::always_inline]] V isCont(const V& x) const { return below(x, 0xC0 - 256); }  // 0x80..0xBF
  // Whether any lane has its high bit set: the halves of a wider vector joined first.
  [[gnu::always_inline]] bool anyHigh(const V& x) const {
    if constexpr (L::kWidth == 32) {
      typedef uint8_t Half __attribute__((vector_size(16)));
      const Half h =
          __builtin_shufflevector(x, x, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) |
          __builtin_shufflevector(x, x, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                  31);
      return _mm_movemask_epi8(reinterpret_cast<__m128i>(h)) != 0;
    } else {
      return _mm_movemask_epi8(reinterpret_cast<__m128i>(x)) != 0;
    }
  }
};

// Lane k holds x[k - 1] (up) or x[k + 1] (down), zero where that lies outside.
template <class L, size_t... I>
[[gnu::always_inline]] inline Vec<L> shifted(const Vec<L>& x, bool up, std::index_sequence<I...>) {
  return up ? __builtin_shufflevector(x, Vec<L>{}, (I == 0 ? L::kWidth : I - 1)...)
            : __builtin_shufflevector(x, Vec<L>{}, (I + 1)...);
}
template <class L>
[[gnu::always_inline]] inline Vec<L> shiftUp(const Vec<L>& x) {
  return shifted<L>(x, true, std::make_index_sequence<L::kWidth>{});
}
template <class L>
[[gnu::always_inline]] inline Vec<L> shiftDown(const Vec<L>& x) {
  return shifted<L>(x, false, std::make_index_sequence<L::kWidth>{});
}

// The bytes v of a string with the bytes around them (p1, p2: one and two before each lane;
// n1, n2: one and two after), mapped; adds to bad a lane with its high bit set for every
// byte the step does not cover. Covered: ASCII; the lead bytes C2, C3, C5, D0, D1 followed
// by a continuation byte; the lead bytes of three-byte blocks without mappings, E0
// (U+0800..U+0FFF), E3..E9 (U+3000..U+9FFF) and EB..EE (U+B000..U+EFFF), followed by two;
// and a continuation byte after a lead byte, or after one after a three-byte lead. (A lead
// byte the step does not cover is uncovered itself; one before the step's start was covered
// by the step before it, or ended no sequence.) Every mapping here keeps the character's
// length: ASCII letters and the letters of Latin-1 by bit 0x20, the pairs of U+014A..U+0177
// (C5 8A..B7) by their last bit, Cyrillic U+0400..U+045F across the lead bytes D0 and D1,
// and the pairs U+0460..U+047F (D1 A0..BF).
template <class L, bool Upper>
[[gnu::always_inline]] inline Vec<L> caseBlock(const Ops<L>& o, const Vec<L>& v, const Vec<L>& p1,
                                               const Vec<L>& p2, const Vec<L>& n1, const Vec<L>& n2,
                                               Vec<L>& bad) {
  using V = Vec<L>;
  const V cont = o.isCont(v), next1 = o.isCont(n1);
  const V lead2 = (o.inRange(v, 0xC2, 2) | o.eq(v, 0xC5) | o.inRange(v, 0xD0, 2)) & next1;
  const V lead3 =
      (o.eq(v, 0xE0) | o.inRange(v, 0xE3, 7) | o.inRange(v, 0xEB, 4)) & next1 & o.isCont(n2);
  const V afterLead = cont & (o.inRange(p1, 0xC0, 64) | (o.isCont(p1) & o.inRange(p2, 0xE0, 32)));
  const V covered = lead2 | lead3 | afterLead;
  // Each lane after one of these lead bytes is a continuation byte in every case used below
  // (the ranges lie in 0x80..0xBF) but after C5, where any other byte is left to the
  // general path.
  const V afterC3 = o.eq(p1, 0xC3), afterC5 = o.eq(p1, 0xC5), afterD0 = o.eq(p1, 0xD0),
          afterD1 = o.eq(p1, 0xD1);
  const V odd = o.eq(v & o.splat(1), 1);
  // Characters the step leaves to the general path: a C5 pair outside U+014A..U+0177; under
  // UPPER U+00B5 (to U+039C) and U+00FF (to U+0178).
  V other = afterC5 & ~o.inRange(v, 0x8A, 0xB8 - 0x8A);
  if (Upper) other |= (o.eq(p1, 0xC2) & o.eq(v, 0xB5)) | (afterC3 & o.eq(v, 0xBF));
  bad |= (v & ~covered) | other;
  // The pairs change by their last bit: under UPPER the odd (small) one by -1, under LOWER
  // the even one by +1.
  const V pairs = (afterC5 | (afterD1 & o.inRange(v, 0xA0, 32))) & (Upper ? odd : ~odd);
  V d;
  if (Upper) {
    const V by20 = o.inRange(v, 'a', 26) | (afterC3 & o.inRange(v, 0xA0, 31) & ~o.eq(v, 0xB7)) |
                   (afterD0 & o.inRange(v, 0xB0, 16));
    const V d1ToD0 = o.eq(v, 0xD1) & o.inRange(n1, 0x80, 32);
    d = (by20 & o.splat(-0x20)) | ((afterD1 & o.inRange(v, 0x80, 16)) & o.splat(0x20)) |
        ((afterD1 & o.inRange(v, 0x90, 16)) & o.splat(-0x10)) | pairs | d1ToD0;  // -1
  } else {
    const V by20 = o.inRange(v, 'A', 26) | (afterC3 & o.inRange(v, 0x80, 31) & ~o.eq(v, 0x97)) |
                   (afterD0 & o.inRange(v, 0x90, 16));
    const V d0ToD1 = o.eq(v, 0xD0) & (o.inRange(n1, 0x80, 16) | o.inRange(n1, 0xA0, 16));
    d = (by20 & o.splat(0x20)) | ((afterD0 & o.inRange(v, 0xA0, 16)) & o.splat(-0x20)) |
        ((afterD0 & o.inRange(v, 0x80, 16)) & o.splat(0x10)) | ((pairs | d0ToD1) & o.splat(1));
  }
  return v + d;
}

// From src[i], whole vectors while a step has the byte after it and covers its bytes; the
// last vector of the string in one step more, after a step that covered the bytes before it
// (those it shares with that step are mapped the same way again). Every byte a step reads
// lies in the string; the ones past its end that a step looks at are given as zeros.
template <class L, bool Upper>
[[gnu::always_inline]] inline uint64_t caseUtf8Steps(uint8_t* out, const uint8_t* src,
                                                     uint64_t length, uint64_t i) {
  using V = Vec<L>;
  constexpr uint64_t w = L::kWidth;
  const uint64_t start = i;
  const Ops<L> o;
  const auto step = [&](uint64_t at, const V& v, const V& n1, const V& n2) {
    V r;
    if (!o.anyHigh(v)) {  // ASCII alone, whose case needs no neighbours
      r = v ^ (o.inRange(v, Upper ? 'a' : 'A', 26) & o.splat(0x20));
    } else {
      const V p1 = at ? loadAt<L>(src + at - 1) : shiftUp<L>(v);
      const V p2 = at >= 2 ? loadAt<L>(src + at - 2) : shiftUp<L>(p1);
      V bad{};
      r = caseBlock<L, Upper>(o, v, p1, p2, n1, n2, bad);
      if (o.anyHigh(bad)) return false;
    }
    memcpy(out + (at - start), &r, sizeof r);
    return true;
  };
  for (; length - i > w; i += w) {
    const V n1 = loadAt<L>(src + i + 1);
    const V n2 = length - i > w + 1 ? loadAt<L>(src + i + 2) : shiftDown<L>(n1);
    if (!step(i, loadAt<L>(src + i), n1, n2)) break;
  }
  if (i > start && length - i <= w) {
    const V v = loadAt<L>(src + length - w);
    const V n1 = shiftDown<L>(v);
    if (step(length - w, v, n1, shiftDown<L>(n1))) return length;
  }
  // A character that the last step began and did not end is the general path's again (a
  // step covers a lead byte only with its continuation bytes).
  if (i > start) {
    if (src[i - 1] >= 0xC0)
      i -= 1;
    else if (src[i - 2] >= 0xE0)
      i -= 2;
  }
  return i;
}

[[gnu::flatten]] uint64_t caseUtf8Sse2(uint8_t* out, const uint8_t* src, uint64_t length,
                                       uint64_t i, bool upper) {
  if (length - i <= 16) return i;
  return upper ? caseUtf8Steps<Lanes<16>, true>(out, src, length, i)
               : caseUtf8Steps<Lanes<16>, false>(out, src, length, i);
}

// Text shorter than two vectors goes sixteen bytes a step.
[[gnu::target("avx2"), gnu::flatten]] uint64_t caseUtf8Avx2(uint8_t* out, const uint8_t* src,
                                                            uint64_t length, uint64_t i,
                                                            bool upper) {
  if (length - i <= 32) return caseUtf8Sse2(out, src, length, i, upper);
  return upper ? caseUtf8Steps<Lanes<32>, true>(out, src, length, i)
               : caseUtf8Steps<Lanes<32>, false>(out, src, length, i);
}
#endif

}  // namespace

}  // namespace lxk::frame

namespace lxk::simd {
template <>
uint64_t caseAscii<Form::kPortable>(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo) {
  return frame::caseAsciiWords(out, src, n, lo);
}
template <>
uint64_t caseUtf8<Form::kPortable>(uint8_t*, const uint8_t*, uint64_t, uint64_t i, bool) {
  return i;
}
#if defined(LXK_X86_FORMS)
template <>
uint64_t caseAscii<Form::kSse2>(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo) {
  return frame::caseAsciiSse2(out, src, n, lo);
}
template <>
uint64_t caseAscii<Form::kAvx2>(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo) {
  return frame::caseAsciiAvx2(out, src, n, lo);
}
template <>
uint64_t caseUtf8<Form::kSse2>(uint8_t* out, const uint8_t* src, uint64_t length, uint64_t i,
                               bool upper) {
  return frame::caseUtf8Sse2(out, src, length, i, upper);
}
template <>
uint64_t caseUtf8<Form::kAvx2>(uint8_t* out, const uint8_t* src, uint64_t length, uint64_t i,
                               bool upper) {
  return frame::caseUtf8Avx2(out, src, length, i, upper);
}
#endif
}  // namespace lxk::simd
