// The class-table character walk behind SUBSTR's character semantics. On UTF-8 text it
// counts the lead bytes of 64-byte blocks instead of stepping character by character. A
// block is taken whole only when its bytes have exactly the structure the plain step
// would walk: each non-continuation byte followed by the continuation bytes its width
// asks for, and no continuation byte anywhere else. Then the plain step visits exactly
// the lead bytes, and the count of lead bytes is the count of characters.
#include <string.h>

#include <algorithm>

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

// The bit operations of the block look: the k-th (from 0) set bit of x alone, or 0 where
// x has no more than k; the set bits of x. With BMI2 beside AVX2 the first is one deposit.
template <class Masks>
struct BitOps {
  static uint64_t kthBit(uint64_t x, uint64_t k) {
    for (; k && x; --k) x &= x - 1;
    return x & (~x + 1);
  }
  static uint64_t count(uint64_t x) { return static_cast<uint64_t>(__builtin_popcountll(x)); }
};
#if defined(LXK_X86_FORMS)
template <>
struct BitOps<Avx2Masks> {
  __attribute__((target("bmi2"))) static uint64_t kthBit(uint64_t x, uint64_t k) {
    return k < kBlock ? _pdep_u64(uint64_t{1} << k, x) : 0;
  }
  __attribute__((target("popcnt"))) static uint64_t count(uint64_t x) {
    return static_cast<uint64_t>(__builtin_popcountll(x));
  }
};
#endif

// The characters of one block, at most 64 bytes from p (a character start) up to limit;
// the bytes past limit read as zero, so that a character cut by limit shows as missing
// continuation bytes.
struct BlockView {
  uint64_t leads;  // bytes before limit that are no continuation byte
  uint64_t err;    // bytes out of the plain step's structure: continuation bytes where
                   // none is asked for, others where one is, bytes of other widths
  bool whole;      // the block reaches limit, and no character of it reaches past
};

template <class Masks>
__attribute__((always_inline)) inline BlockView viewBlock(const uint8_t* p, const uint8_t* limit,
                                                          const Utf8Shape& shape) {
  const uint64_t r = static_cast<uint64_t>(limit - p);
  BlockMasks m;
  if (r >= kBlock) {
    m = Masks::get(p, shape);
  } else {
    uint8_t block[kBlock] = {};
    memcpy(block, p, r);
    m = Masks::get(block, shape);
  }
  // Continuation bytes the block's characters ask for past its 64 bytes.
  const uint64_t carry = (m.ge2 >> 63) | (m.ge3 >> 62) | (m.ge4 >> 61);
  const uint64_t inside = r >= kBlock ? ~uint64_t{0} : (uint64_t{1} << r) - 1;
  return BlockView{~m.cont & inside,
                   m.bad | (((m.ge2 << 1) | (m.ge3 << 2) | (m.ge4 << 3)) ^ m.cont),
                   r < kBlock || (r == kBlock && carry == 0)};
}

// Where a walk of k characters from the block's start p ends (at, with the characters
// walked), when the block tells: the bytes before the k-th lead byte inside, and that
// byte itself, are in the plain step's structure; or the block is whole and all of it is.
// False otherwise, for the plain step.
template <class Masks>
__attribute__((always_inline)) inline bool endIn(const BlockView& v, uint64_t k, const uint8_t* p,
                                                 const uint8_t* limit, const uint8_t*& at,
                                                 uint64_t& walked) {
  if (const uint64_t bit = BitOps<Masks>::kthBit(v.leads, k)) {
    if (v.err & ((bit << 1) - 1)) return false;
    at = p + __builtin_ctzll(bit);
    walked = k;
    return true;
  }
  if (!v.whole || v.err) return false;
  at = limit;
  walked = BitOps<Masks>::count(v.leads);
  return true;
}

// How many of the walks of k0 and then k1 characters from p (k0 <= k1; none past k0
// where k1 == k0) the first block tells the ends of: 0, 1 or 2.
template <class Masks>
__attribute__((always_inline)) inline int blockEnds(const uint8_t* p, const uint8_t* limit,
                                                    uint64_t k0, uint64_t k1,
                                                    const Utf8Shape& shape, BlockEnds& e) {
  const BlockView v = viewBlock<Masks>(p, limit, shape);
  if (!endIn<Masks>(v, k0, p, limit, e.at[0], e.walked[0])) return 0;
  if (k1 <= k0 || e.walked[0] < k0) return 1;
  return endIn<Masks>(v, k1, p, limit, e.at[1], e.walked[1]) ? 2 : 1;
}

// The last block of a walk: p and walked move to where the count ends, when the block
// tells; otherwise they are left for the plain step.
template <class Masks>
__attribute__((always_inline)) inline void walkLastBlock(const uint8_t*& p, const uint8_t* limit,
                                                         uint64_t count, uint64_t& walked,
                                                         const Utf8Shape& shape) {
  BlockEnds e;
  if (blockEnds<Masks>(p, limit, count - walked, 0, shape, e)) {
    p = e.at[0];
    walked += e.walked[0];
  }
}

// The block-wise walk: while a whole block and its look-ahead lie before limit and at
// least a block's worth of characters is still wanted, a well-formed block is counted by
// its lead bytes; any other block is stepped plainly. Blocks follow each other at fixed
// offsets, so that no block waits for the one before: a character that starts in a block
// and ends in the next is carried over as the continuation bytes the next block must
// begin with. The last block (see walkLastBlock) ends the walk where it can. Leaves p (at
// a character start) and walked where it stops.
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
  if (p < limit && walked < count) walkLastBlock<Masks>(p, limit, count, walked, shape);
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
__attribute__((target("avx2,bmi2,popcnt"))) void walkUtf8<Form::kAvx2>(
    const uint8_t*& p, const uint8_t* limit, uint64_t count, uint64_t& walked,
    const CharClassTable* t, const Utf8Shape& shape) {
  walkBlocks<Avx2Masks>(p, limit, count, walked, t, shape);
}
#endif

template <>
int blockEndsUtf8<Form::kPortable>(const uint8_t* p, const uint8_t* limit, uint64_t k0, uint64_t k1,
                                   const Utf8Shape& shape, BlockEnds& ends) {
  return blockEnds<ScalarMasks>(p, limit, k0, k1, shape, ends);
}
#if defined(LXK_X86_FORMS)
template <>
int blockEndsUtf8<Form::kSse2>(const uint8_t* p, const uint8_t* limit, uint64_t k0, uint64_t k1,
                               const Utf8Shape& shape, BlockEnds& ends) {
  return blockEnds<Sse2Masks>(p, limit, k0, k1, shape, ends);
}
template <>
__attribute__((target("avx2,bmi2,popcnt"))) int blockEndsUtf8<Form::kAvx2>(const uint8_t* p,
                                                                           const uint8_t* limit,
                                                                           uint64_t k0, uint64_t k1,
                                                                           const Utf8Shape& shape,
                                                                           BlockEnds& ends) {
  return blockEnds<Avx2Masks>(p, limit, k0, k1, shape, ends);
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

ShapeSlot gShapes[kShapeSlots];

Utf8Shape measureShape(const CharClassTable* t) {
  const Utf8Shape shape = utf8Shape(t);
  for (ShapeSlot& s : gShapes) {
    const CharClassTable* known = __atomic_load_n(&s.table, __ATOMIC_ACQUIRE);
    if (known == t) break;
    if (known) continue;
    if (!__atomic_exchange_n(&s.claimed, true, __ATOMIC_ACQ_REL)) {
      s.shape = shape;
      __atomic_store_n(&s.table, t, __ATOMIC_RELEASE);
    }
    break;
  }
  return shape;
}

namespace {

// Whether a walk of count characters from p is short: the block loop would not start.
inline bool shortWalk(const uint8_t* p, const uint8_t* limit, uint64_t count) {
  return static_cast<uint64_t>(limit - p) < kBlock + 3 || count < kBlock / 4;
}

// The plain step from p while fewer than count characters are walked.
inline Walk plainStep(const uint8_t* p, const uint8_t* limit, uint64_t count, uint64_t walked,
                      const CharClassTable* t) {
  while (walked < count && p < limit) {
    uint32_t w = classWidth(t, *p);
    if (w > static_cast<uint64_t>(limit - p)) break;
    p += w;
    ++walked;
  }
  return Walk{p, walked};
}

}  // namespace

Walk walkChars(const uint8_t* p, const uint8_t* limit, uint64_t count, const CharClassTable* t,
               bool utf8, const simd::Kernels& forms) {
  uint64_t walked = 0;
  if (utf8 && count && p < limit) {
    const Utf8Shape shape = shapeOf(t);
    if (shape.usable) {
      // ASCII bytes are characters of one byte: a short walk over them is their count.
      const uint64_t n = std::min(count, static_cast<uint64_t>(limit - p));
      if (n <= kBlock && asciiRun(p, n)) return Walk{p + n, n};
      BlockEnds e;
      if (!shortWalk(p, limit, count))
        forms.walkUtf8(p, limit, count, walked, t, shape);
      else if (forms.blockEndsUtf8(p, limit, count, count, shape, e))
        return Walk{e.at[0], e.walked[0]};
    }
  }
  return plainStep(p, limit, count, walked, t);
}

Span walkSpanBlocks(const uint8_t* p, const uint8_t* limit, uint64_t skip, uint64_t take,
                    const CharClassTable* t, bool utf8, const simd::Kernels& forms) {
  if (utf8 && skip < kBlock && p < limit) {
    const Utf8Shape shape = shapeOf(t);
    BlockEnds e;
    // Both ends from one look at the first block, where it tells them.
    if (shape.usable) switch (forms.blockEndsUtf8(p, limit, skip, skip + take, shape, e)) {
        case 2:
          return Span{Walk{e.at[0], skip}, Walk{e.at[1], e.walked[1] - skip}};
        case 1:
          if (e.walked[0] < skip || take == 0)
            return Span{Walk{e.at[0], e.walked[0]}, Walk{e.at[0], 0}};
          return Span{Walk{e.at[0], skip}, walkChars(e.at[0], limit, take, t, utf8, forms)};
        default:
          break;
      }
  }
  const Walk head = walkChars(p, limit, skip, t, utf8, forms);
  if (head.count < skip) return Span{head, Walk{head.end, 0}};
  return Span{head, walkChars(head.end, limit, take, t, utf8, forms)};
}

}  // namespace lxk
