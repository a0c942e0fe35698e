// The case map of an ASCII run: the run of bytes below 0x80 at the start of a string, its
// letters of one case changed to the other by bit 0x20, for the simple case mappings of the
// sets whose one-byte characters below 0x80 are ASCII. Each vector form maps whole vectors
// and stops at the first vector that holds a byte from 0x80, past whose run it writes the
// source's bytes as they are or mapped the same way (mapping a byte twice changes nothing).
#include <string.h>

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

#endif

}  // namespace

}  // namespace lxk::frame

namespace lxk::simd {
template <>
uint64_t caseAscii<Form::kPortable>(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo) {
  return frame::caseAsciiWords(out, src, n, lo);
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
#endif
}  // namespace lxk::simd
