// The conversion test's passes over UTF-8 text, in the vector form the dispatch chose
// (frame/simd.h): the run of characters a single-byte target holds at once (ASCII and the
// two-byte characters of a window of four lead bytes, looked up in a 256-bit map), and the
// counts of a stretch of well-formed UTF-8 (its characters, its four-byte characters, and
// whether U+FFFD is among them). The byte loops below define the answers; the vector forms
// pass over whole blocks that they can decide at once and leave the rest to those loops.
#include "frame/simd.h"
#include "frame/words.h"

#if defined(LXK_X86_FORMS)
#include <immintrin.h>
#endif

namespace lxk::encoding {
namespace {

inline bool mapped(const uint8_t* map, uint32_t k) {
  return (map[k >> 3] >> (k & 7)) & 1;
}

uint64_t passTwoBytePlain(const uint8_t* s, uint64_t n, const uint8_t* map, uint8_t base,
                          uint64_t& twoByte) {
  uint64_t i = 0, pairs = 0;
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const uint32_t d = static_cast<uint8_t>(b - base);
    if (d >= 4 || n - i < 2) break;
    const uint8_t t = s[i + 1];
    if ((t & 0xC0) != 0x80 || !mapped(map, d * 64 + (t & 0x3F))) break;
    ++pairs;
    i += 2;
  }
  twoByte += pairs;
  return i;
}

void countUtf8Plain(const uint8_t* s, uint64_t n, simd::Utf8Counts& c) {
  uint64_t chars = 0, four = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t b = s[i];
    chars += (b & 0xC0) != 0x80;
    four += b >= 0xF0;
    // In well-formed text EF always leads a character, and the two bytes after it are there.
    if (b == 0xEF && s[i + 1] == 0xBF && s[i + 2] == 0xBD) c.fffd = true;
  }
  c.chars += chars;
  c.four += four;
}

#if defined(LXK_X86_FORMS)

[[gnu::target("avx2,popcnt")]] inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2,popcnt")]] uint64_t passTwoByteAvx2(const uint8_t* s, uint64_t n,
                                                        const uint8_t* map, uint8_t base,
                                                        uint64_t& twoByte) {
  // The map's 32 bytes in two 16-byte halves, each in both lanes: the first half for the
  // leads base and base + 1, the second for the other two.
  const __m256i lowHalf =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map)));
  const __m256i highHalf =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + 16)));
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i baseV = _mm256_set1_epi8(static_cast<char>(base));
  const __m256i three = _mm256_set1_epi8(3), seven = _mm256_set1_epi8(7);
  const __m256i belowC0 = _mm256_set1_epi8(-64);
  uint64_t i = 0, pairs = 0;
  uint32_t carry = 0;  // 1: the block starts with the trail of a lead before it
  // Each block also reads the byte after it: the trail of a lead in its last lane. The step
  // is always 32, so that the loads do not wait for the block before.
  for (; n - i >= 33; i += 32) {
    const __m256i v = load32(s + i);
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    if (high == 0) continue;
    const __m256i next = load32(s + i + 1);
    const __m256i d = _mm256_sub_epi8(v, baseV);
    const __m256i inWindow = _mm256_cmpeq_epi8(_mm256_min_epu8(d, three), d);
    const __m256i trail = _mm256_cmpgt_epi8(belowC0, next);  // 80-BF
    // The map byte of the code: (lead - base) * 8 + (trail bits 3-5); its bit 4 picks the
    // half, which bit 7 of the index shifted by 3 tells the blend.
    const __m256i index = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(d, three), 3),
                                          _mm256_and_si256(_mm256_srli_epi16(next, 3), seven));
    const __m256i byte =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(lowHalf, index),
                           _mm256_shuffle_epi8(highHalf, index), _mm256_slli_epi16(index, 3));
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(next, seven));
    const __m256i held = _mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), bit);
    const uint32_t leads = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(inWindow, trail), held)));
    // Every byte from 0x80 must be a held lead or the trail just after one.
    const uint32_t stray = high & ~(leads | leads << 1 | carry);
    if (stray != 0) {
      const uint32_t at = static_cast<uint32_t>(__builtin_ctz(stray));
      pairs += static_cast<uint64_t>(_mm_popcnt_u32(leads & ((1u << at) - 1)));
      twoByte += pairs;
      return i + at;
    }
    pairs += static_cast<uint64_t>(_mm_popcnt_u32(leads));
    carry = leads >> 31;
  }
  i += carry;
  twoByte += pairs;
  return i + passTwoBytePlain(s + i, n - i, map, base, twoByte);
}

[[gnu::target("avx2,popcnt")]] void countUtf8Avx2(const uint8_t* s, uint64_t n,
                                                  simd::Utf8Counts& c) {
  const __m256i aboveBF = _mm256_set1_epi8(-65), fromF0 = _mm256_set1_epi8(-17);
  const __m256i ef = _mm256_set1_epi8(static_cast<char>(0xEF));
  uint64_t i = 0, chars = 0, four = 0;
  for (; n - i >= 32; i += 32) {
    const __m256i v = load32(s + i);
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    if (high == 0) {
      chars += 32;
      continue;
    }
    const uint32_t starts =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, aboveBF)));
    const uint32_t fours =
        high & static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, fromF0)));
    chars += static_cast<uint64_t>(_mm_popcnt_u32(starts));
    four += static_cast<uint64_t>(_mm_popcnt_u32(fours));
    if (!c.fffd && _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ef)) != 0) {
      simd::Utf8Counts block;
      countUtf8Plain(s + i, 32, block);  // the character at a last EF ends in the text
      c.fffd = block.fffd;
    }
  }
  c.chars += chars;
  c.four += four;
  countUtf8Plain(s + i, n - i, c);
}

#endif

}  // namespace
}  // namespace lxk::encoding

namespace lxk::simd {

// The byte loops are the portable form, and the SSE2 one too: SSE2 has no byte shuffle
// for the map.
template <Form F>
uint64_t passTwoByte(const uint8_t* s, uint64_t n, const uint8_t* map, uint8_t base,
                     uint64_t& twoByte) {
  return encoding::passTwoBytePlain(s, n, map, base, twoByte);
}
template <Form F>
void countUtf8(const uint8_t* s, uint64_t n, Utf8Counts& c) {
  encoding::countUtf8Plain(s, n, c);
}

#if defined(LXK_X86_FORMS)
template <>
uint64_t passTwoByte<Form::kAvx2>(const uint8_t* s, uint64_t n, const uint8_t* map, uint8_t base,
                                  uint64_t& twoByte) {
  return encoding::passTwoByteAvx2(s, n, map, base, twoByte);
}
template <>
void countUtf8<Form::kAvx2>(const uint8_t* s, uint64_t n, Utf8Counts& c) {
  encoding::countUtf8Avx2(s, n, c);
}
template uint64_t passTwoByte<Form::kSse2>(const uint8_t*, uint64_t, const uint8_t*, uint8_t,
                                           uint64_t&);
template void countUtf8<Form::kSse2>(const uint8_t*, uint64_t, Utf8Counts&);
#endif
template uint64_t passTwoByte<Form::kPortable>(const uint8_t*, uint64_t, const uint8_t*, uint8_t,
                                               uint64_t&);
template void countUtf8<Form::kPortable>(const uint8_t*, uint64_t, Utf8Counts&);

}  // namespace lxk::simd
