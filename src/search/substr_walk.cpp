// The class-table character walk behind SUBSTR's character semantics. On UTF-8 text it
// counts the lead bytes of 64-byte blocks instead of stepping character by character. A
// block is taken whole only when its bytes have exactly the structure the plain step
// would walk: each non-continuation byte followed by the continuation bytes its width
// asks for, and no continuation byte anywhere else. Then the plain step visits exactly
// the lead bytes, and the count of lead bytes is the count of characters.
#include <string.h>

#include "frame/simd.h"
#include "search/substr.h"

#if defined(LXK_X86_FORMS)
#include <immintrin.h>
#endif

namespace lxk {

namespace {

constexpr uint64_t kBlock = 64;

// Bit masks over a 64-byte block: continuation bytes (10xxxxxx), bytes >= C0, >= E0,
// >= F0, and the bytes whose class width is not their UTF-8 width (C0 up to lowEnd, and
// highStart up to FF).
struct BlockMasks {
  uint64_t cont, ge2, ge3, ge4, bad;
};

// The plain byte-by-byte form, for targets without vector units.
struct ScalarMasks {
  static BlockMasks get(const uint8_t* p, const Utf8Shape& shape) {
    BlockMasks m{0, 0, 0, 0, 0};
    for (uint64_t i = 0; i < kBlock; ++i) {
      uint8_t b = p[i];
      uint64_t bit = uint64_t{1} << i;
      if ((b & 0xC0) == 0x80) m.cont |= bit;
      if (b >= 0xC0) m.ge2 |= bit;
      if (b >= 0xE0) m.ge3 |= bit;
      if (b >= 0xF0) m.ge4 |= bit;
      if ((b >= 0xC0 && b < shape.lowEnd) || b >= shape.highStart) m.bad |= bit;
    }
    return m;
  }
};

#if defined(LXK_X86_FORMS)
// Unsigned b >= k as a byte mask: max(b, k) == b.
#define LXK_GE(V, K) _mm_cmpeq_epi8(_mm_max_epu8(V, K), V)
#define LXK_GE256(V, K) _mm256_cmpeq_epi8(_mm256_max_epu8(V, K), V)

struct Sse2Masks {
  static BlockMasks get(const uint8_t* p, const Utf8Shape& shape) {
    BlockMasks m{0, 0, 0, 0, 0};
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i lo = _mm_set1_epi8(static_cast<char>(shape.lowEnd));
    const __m128i hi = _mm_set1_epi8(static_cast<char>(shape.highStart));
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      // Signed bytes: continuation bytes 80-BF are exactly those below C0 (-64).
      __m128i ge2 = LXK_GE(v, c0);
      __m128i bad = _mm_or_si128(_mm_andnot_si128(LXK_GE(v, lo), ge2), LXK_GE(v, hi));
      unsigned s = 16 * static_cast<unsigned>(i);
      m.cont |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(c0, v)))} << s;
      m.ge2 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ge2))} << s;
      m.ge3 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(LXK_GE(v, e0)))} << s;
      m.ge4 |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(LXK_GE(v, f0)))} << s;
      m.bad |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(bad))} << s;
    }
    return m;
  }
};

struct Avx2Masks {
  __attribute__((target("avx2"))) static BlockMasks get(const uint8_t* p, const Utf8Shape& shape) {
    BlockMasks m{0, 0, 0, 0, 0};
    const __m256i c0 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i e0 = _mm256_set1_epi8(static_cast<char>(0xE0));
    const __m256i f0 = _mm256_set1_epi8(static_cast<char>(0xF0));
    const __m256i lo = _mm256_set1_epi8(static_cast<char>(shape.lowEnd));
    const __m256i hi = _mm256_set1_epi8(static_cast<char>(shape.highStart));
    for (int i = 0; i < 2; ++i) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      __m256i ge2 = LXK_GE256(v, c0);
      __m256i bad = _mm256_or_si256(_mm256_andnot_si256(LXK_GE256(v, lo), ge2), LXK_GE256(v, hi));
      unsigned s = 32 * static_cast<unsigned>(i);
      auto bits = [](__m256i x) __attribute__((target("avx2"))) {
        return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(x))};
      };
      m.cont |= bits(_mm256_cmpgt_epi8(c0, v)) << s;
      m.ge2 |= bits(ge2) << s;
      m.ge3 |= bits(LXK_GE256(v, e0)) << s;
      m.ge4 |= bits(LXK_GE256(v, f0)) << s;
      m.bad |= bits(bad) << s;
    }
    return m;
  }
};
#undef LXK_GE
#undef LXK_GE256
#endif

// The block-wise walk: while a whole block and its look-ahead lie before limit and at
// least a block's worth of characters is still wanted, a well-formed block is counted by
// its lead bytes; any other block is stepped plainly. Blocks follow each other at fixed
// offsets, so that no block waits for the one before: a character that starts in a block
// and ends in the next is carried over as the continuation bytes the next block must
// begin with. Leaves p (at a character start) and walked where it stops.
template <class Masks>
__attribute__((always_inline)) inline void walkBlocks(const uint8_t*& p, const uint8_t* limit,
                                                      uint64_t count, uint64_t& walked,
                                                      const CharClassTable* t,
                                                      const Utf8Shape& shape) {
  // The continuation bytes the block must begin with (bits 0-2): the tail of the last
  // character of the block before, which lies within the look-ahead of that block.
  uint64_t carry = 0;
  // A block needs 3 bytes of look-ahead past its end for its last character's tail.
  while (static_cast<uint64_t>(limit - p) >= kBlock + 3 && count - walked >= kBlock / 4) {
    BlockMasks m = Masks::get(p, shape);
    uint64_t expected = (m.ge2 << 1) | (m.ge3 << 2) | (m.ge4 << 3) | carry;
    uint64_t n = static_cast<uint64_t>(__builtin_popcountll(~m.cont));
    if ((m.bad | (expected ^ m.cont)) == 0 && n <= count - walked) {
      carry = (m.ge2 >> 63) | (m.ge3 >> 62) | (m.ge4 >> 61);
      p += kBlock;
      walked += n;
      continue;
    }
    // Not well-formed, or the walk ends inside: the plain step over this block, from the
    // end of the character carried into it.
    const uint8_t* blockEnd = p + kBlock;
    p += __builtin_popcountll(carry);
    carry = 0;
    while (p < blockEnd && walked < count) {
      p += classWidth(t, *p);
      ++walked;
    }
  }
  p += __builtin_popcountll(carry);
}

}  // namespace

namespace simd {
template <>
void walkUtf8<Form::kPortable>(const uint8_t*& p, const uint8_t* limit, uint64_t count,
                               uint64_t& walked, const CharClassTable* t, const Utf8Shape& shape) {
  walkBlocks<ScalarMasks>(p, limit, count, walked, t, shape);
}
#if defined(LXK_X86_FORMS)
template <>
void walkUtf8<Form::kSse2>(const uint8_t*& p, const uint8_t* limit, uint64_t count,
                           uint64_t& walked, const CharClassTable* t, const Utf8Shape& shape) {
  walkBlocks<Sse2Masks>(p, limit, count, walked, t, shape);
}
template <>
__attribute__((target("avx2,popcnt"))) void walkUtf8<Form::kAvx2>(const uint8_t*& p,
                                                                  const uint8_t* limit,
                                                                  uint64_t count, uint64_t& walked,
                                                                  const CharClassTable* t,
                                                                  const Utf8Shape& shape) {
  walkBlocks<Avx2Masks>(p, limit, count, walked, t, shape);
}
#endif
}  // namespace simd

Utf8Shape utf8Shape(const CharClassTable* t) {
  auto utf8Width = [](unsigned b) { return b < 0xE0 ? 2u : b < 0xF0 ? 3u : 4u; };
  Utf8Shape shape{0xC0, 0xF8, false};
  for (unsigned b = 0; b < 0x80; ++b)
    if (classWidth(t, static_cast<uint8_t>(b)) != 1) return shape;
  // The bytes C0-F7 whose width differs must form a run at the start and one at the end.
  unsigned lo = 0xC0;
  while (lo < 0xF8 && classWidth(t, static_cast<uint8_t>(lo)) != utf8Width(lo)) ++lo;
  unsigned hi = 0xF8;
  while (hi > lo && classWidth(t, static_cast<uint8_t>(hi - 1)) != utf8Width(hi - 1)) --hi;
  for (unsigned b = lo; b < hi; ++b)
    if (classWidth(t, static_cast<uint8_t>(b)) != utf8Width(b)) return shape;
  if (lo >= hi) return shape;
  return Utf8Shape{static_cast<uint8_t>(lo), static_cast<uint8_t>(hi), true};
}

Walk walkChars(const uint8_t* p, const uint8_t* limit, uint64_t count, const CharClassTable* t,
               bool utf8, const simd::Kernels& forms) {
  uint64_t walked = 0;
  if (utf8 && count >= kBlock / 4 && static_cast<uint64_t>(limit - p) >= 4 * kBlock) {
    Utf8Shape shape = utf8Shape(t);
    if (shape.usable) forms.walkUtf8(p, limit, count, walked, t, shape);
  }
  while (walked < count && p < limit) {
    uint32_t w = classWidth(t, *p);
    if (w > static_cast<uint64_t>(limit - p)) break;
    p += w;
    ++walked;
  }
  return Walk{p, walked};
}

}  // namespace lxk
