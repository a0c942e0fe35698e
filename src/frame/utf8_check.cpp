// The UTF-8 check (lxkUtf8Check): the offset of the first byte that does not begin a
// well-formed UTF-8 sequence (no overlong form, no surrogate, nothing above U+10FFFF,
// nothing cut short), or the length when every byte is well formed; in the vector form the
// dispatch chose (frame/simd.h). Three forms over one rule: the sequence walk below
// defines the answer; the forms differ only in how much they pass over without it.
#include "frame/simd.h"
#include "frame/words.h"
#include "lxk/lxk.h"

#if defined(LXK_X86_FORMS)
#include <immintrin.h>
#endif

namespace lxk::frame {
namespace {

// The length of the well-formed sequence at s (left > 0 bytes remain), 0 when there is none.
inline uint32_t sequenceLength(const uint8_t* s, uint64_t left) {
  const uint8_t b = s[0];
  if (b < 0x80) return 1;
  uint32_t len;
  uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (left < len || s[1] < lo || s[1] > hi) return 0;
  for (uint32_t k = 2; k < len; ++k)
    if ((s[k] & 0xC0) != 0x80) return 0;
  return len;
}

// Walks the sequences from i, a sequence start, until one reaches end: returns the offset
// reached (at or past end, at most n), or with bad set the offset of the first byte that
// begins no well-formed sequence.
inline uint64_t walk(const uint8_t* p, uint64_t i, uint64_t end, uint64_t n, bool& bad) {
  while (i < end) {
    const uint32_t k = sequenceLength(p + i, n - i);
    if (k == 0) {
      bad = true;
      return i;
    }
    i += k;
  }
  return i;
}

// The plan of the portable and SSE2 forms: a block of Block::kWidth ASCII bytes is passed
// over at once, any other block walked sequence by sequence.
template <class Block>
uint64_t checkByBlocks(const uint8_t* p, uint64_t n) {
  uint64_t i = 0;
  while (i < n) {
    if (n - i >= Block::kWidth && Block::ascii(p + i)) {
      i += Block::kWidth;
      continue;
    }
    bool bad = false;
    i = walk(p, i, n - i < Block::kWidth ? n : i + Block::kWidth, n, bad);
    if (bad) return i;
  }
  return n;
}

// Whether the n <= 16 bytes at p are all ASCII, read by overlapping word loads of p's own
// bytes.
inline bool tinyAscii(const uint8_t* p, uint64_t n) {
  const uint64_t w = n >= 8 ? load<uint64_t>(p) | load<uint64_t>(p + n - 8) : loadWord(p, n);
  return (w & 0x8080808080808080u) == 0;
}

struct WordBlock {
  static constexpr uint64_t kWidth = 8;
  static bool ascii(const uint8_t* p) { return (load<uint64_t>(p) & 0x8080808080808080u) == 0; }
};

}  // namespace

uint64_t utf8CheckPortable(const uint8_t* p, uint64_t n) {
  return checkByBlocks<WordBlock>(p, n);
}

#if defined(LXK_X86_FORMS)
namespace {

struct Sse2Block {
  static constexpr uint64_t kWidth = 16;
  static bool ascii(const uint8_t* p) {
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
  }
};

// The start of the sequence that may run across offset i, when every sequence before it
// is known to be well formed: at most three bytes back.
uint64_t sequenceStartBefore(const uint8_t* p, uint64_t i) {
  for (uint64_t k = 1; k <= 3 && k <= i; ++k) {
    const uint8_t b = p[i - k];
    if (b < 0x80) return i - k + 1;
    if (b >= 0xC0) return i - k;
  }
  return i;
}

// Error classes of a byte and the one before it: the three lookups below each give, for one
// nibble, the classes it allows; a pair is wrong where all three agree.
constexpr uint8_t kTooShort = 1 << 0;      // a lead byte, then a lead byte or ASCII
constexpr uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation byte
constexpr uint8_t kOverlong3 = 1 << 2;     // E0, then 80-9F
constexpr uint8_t kTooLarge = 1 << 3;      // F4 then 90-BF, or F5-FF
constexpr uint8_t kSurrogate = 1 << 4;     // ED, then A0-BF
constexpr uint8_t kOverlong2 = 1 << 5;     // C0 or C1
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5-FF, then 80-8F
constexpr uint8_t kOverlong4 = 1 << 6;     // F0, then 80-8F
constexpr uint8_t kTwoConts = 1 << 7;      // a continuation byte after a continuation byte
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(const uint8_t (&t)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

constexpr uint8_t kPrevHigh[16] = {kTooLong,
                                   kTooLong,
                                   kTooLong,
                                   kTooLong,
                                   kTooLong,
                                   kTooLong,
                                   kTooLong,
                                   kTooLong,
                                   kTwoConts,
                                   kTwoConts,
                                   kTwoConts,
                                   kTwoConts,
                                   kTooShort | kOverlong2,
                                   kTooShort,
                                   kTooShort | kOverlong3 | kSurrogate,
                                   kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr uint8_t kPrevLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                  kCarry | kOverlong2,
                                  kCarry,
                                  kCarry,
                                  kCarry | kTooLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge,
                                  kLarge | kSurrogate,
                                  kLarge,
                                  kLarge};
constexpr uint8_t kContinuations = kTooLong | kOverlong2 | kTwoConts;
constexpr uint8_t kThisHigh[16] = {kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,
                                   kContinuations | kOverlong3 | kTooLarge,
                                   kContinuations | kSurrogate | kTooLarge,
                                   kContinuations | kSurrogate | kTooLarge,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort};

}  // namespace

uint64_t utf8CheckSse2(const uint8_t* p, uint64_t n) {
  return checkByBlocks<Sse2Block>(p, n);
}

namespace {

// The error bits of a block of 32 bytes after the block prev: zero when every sequence in
// it, and every one that runs into it from prev, is well formed so far.
__attribute__((target("avx2"), always_inline)) inline __m256i blockErrors(__m256i in,
                                                                          __m256i prev) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i joined = _mm256_permute2x128_si256(prev, in, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(in, joined, 15);
  const __m256i byHigh1 =
      _mm256_shuffle_epi8(table(kPrevHigh), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
  const __m256i byLow1 = _mm256_shuffle_epi8(table(kPrevLow), _mm256_and_si256(prev1, nibble));
  const __m256i byHigh =
      _mm256_shuffle_epi8(table(kThisHigh), _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(byHigh1, byLow1), byHigh);
  // The third and fourth bytes of three- and four-byte sequences are the continuation
  // bytes that may follow a continuation byte: kTwoConts must be set exactly there.
  const __m256i prev2 = _mm256_alignr_epi8(in, joined, 14);
  const __m256i prev3 = _mm256_alignr_epi8(in, joined, 13);
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must, special);
}

}  // namespace

// Whether the n < 32 bytes at p are all ASCII, read by overlapping loads of p's own bytes.
inline bool shortAscii(const uint8_t* p, uint64_t n) {
  if (n >= 16)
    return _mm_movemask_epi8(
               _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)))) == 0;
  return tinyAscii(p, n);
}

__attribute__((target("avx2"))) uint64_t utf8CheckAvx2(const uint8_t* p, uint64_t n) {
  bool bad = false;
  if (n < 32) {
    if (shortAscii(p, n)) return n;
    const uint64_t at = walk(p, 0, n, n, bad);
    return bad ? at : n;
  }
  __m256i prev = _mm256_setzero_si256();
  uint64_t i = 0;
  for (; n - i >= 32; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    // ASCII after a block that ends in ASCII cannot be wrong.
    if (_mm256_movemask_epi8(in) == 0 && (i == 0 || p[i - 1] < 0x80)) {
      prev = in;
      continue;
    }
    const __m256i error = blockErrors(in, prev);
    if (!_mm256_testz_si256(error, error)) {
      bad = true;
      break;
    }
    prev = in;
  }
  if (!bad && i < n) {
    // The last bytes: the 32 that end the string, after the three before them (only those
    // three of a preceding block take part).
    const uint64_t w = n - 32;
    __m256i last3;
    if (w >= 32) {
      last3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w - 32));
    } else {
      uint32_t before = 0;
      for (uint64_t k = 1; k <= 3 && k <= w; ++k) before |= uint32_t{p[w - k]} << (32 - 8 * k);
      last3 = _mm256_insert_epi32(_mm256_setzero_si256(), static_cast<int>(before), 7);
    }
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w));
    const __m256i error = blockErrors(in, last3);
    bad = !_mm256_testz_si256(error, error);
  }
  // A block with an error is walked from the sequence that runs into it, to place the
  // error; otherwise only the last sequence is, which the end may cut short.
  const uint64_t at = walk(p, sequenceStartBefore(p, bad ? i : n), n, n, bad);
  return bad ? at : n;
}

#endif

}  // namespace lxk::frame

namespace lxk::simd {
template <>
uint64_t utf8Check<Form::kPortable>(const uint8_t* p, uint64_t n) {
  return frame::utf8CheckPortable(p, n);
}
#if defined(LXK_X86_FORMS)
template <>
uint64_t utf8Check<Form::kSse2>(const uint8_t* p, uint64_t n) {
  return frame::utf8CheckSse2(p, n);
}
template <>
uint64_t utf8Check<Form::kAvx2>(const uint8_t* p, uint64_t n) {
  return frame::utf8CheckAvx2(p, n);
}
#endif
}  // namespace lxk::simd

extern "C" LXK_EXPORT uint64_t lxkUtf8Check(const void* p, uint64_t n) {
  const auto* s = static_cast<const uint8_t*>(p);
  // Short ASCII, the most common argument, without the call into a form.
  if (n <= 16 && lxk::frame::tinyAscii(s, n)) return n;
  return lxk::simd::active().utf8Check(s, n);
}
