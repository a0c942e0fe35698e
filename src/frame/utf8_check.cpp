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

// Whether the 8 <= n <= 32 bytes at p are all ASCII: four word loads at offsets clamped to
// the last word's, so that the length takes no branch.
inline bool wordsAscii(const uint8_t* p, uint64_t n) {
  const uint64_t last = n - 8;
  const uint64_t w = load<uint64_t>(p) | load<uint64_t>(p + (last < 8 ? last : 8)) |
                     load<uint64_t>(p + (last < 16 ? last : 16)) | load<uint64_t>(p + last);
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

// The error bits of the 32 bytes in, whose bytes 1, 2 and 3 places before are prev1, prev2
// and prev3: zero when every sequence in them, and every one that runs into them, is well
// formed so far.
__attribute__((target("avx2"), always_inline)) inline __m256i errorsOf(__m256i in, __m256i prev1,
                                                                       __m256i prev2,
                                                                       __m256i prev3) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i byHigh1 =
      _mm256_shuffle_epi8(table(kPrevHigh), _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
  const __m256i byLow1 = _mm256_shuffle_epi8(table(kPrevLow), _mm256_and_si256(prev1, nibble));
  const __m256i byHigh =
      _mm256_shuffle_epi8(table(kThisHigh), _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(byHigh1, byLow1), byHigh);
  // The third and fourth bytes of three- and four-byte sequences are the continuation
  // bytes that may follow a continuation byte: kTwoConts must be set exactly there.
  const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must, special);
}

// The same for 32 bytes after the block prev, whose last bytes are shifted in.
__attribute__((target("avx2"), always_inline)) inline __m256i blockErrors(__m256i in,
                                                                          __m256i prev) {
  const __m256i joined = _mm256_permute2x128_si256(prev, in, 0x21);
  return errorsOf(in, _mm256_alignr_epi8(in, joined, 15), _mm256_alignr_epi8(in, joined, 14),
                  _mm256_alignr_epi8(in, joined, 13));
}

__attribute__((target("avx2"), always_inline)) inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same for the 32 bytes at p + i, i >= 3: the bytes before them loaded where they lie
// (loads cost less than the shuffles that shift a block in).
__attribute__((target("avx2"), always_inline)) inline __m256i errorsAt(const uint8_t* p,
                                                                       uint64_t i) {
  return errorsOf(load32(p + i), load32(p + i - 1), load32(p + i - 2), load32(p + i - 3));
}

// Nonzero when the 32 bytes that end the string end inside a sequence: a lead byte of two
// or more bytes last, of three or more next to last, of four third from last.
__attribute__((target("avx2"), always_inline)) inline __m256i cutAtEnd(__m256i last) {
  alignas(32) static constexpr uint8_t kMost[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};
  return _mm256_subs_epu8(last, _mm256_load_si256(reinterpret_cast<const __m256i*>(kMost)));
}

// The n < 32 bytes at p, then zeros to 32 bytes, read by loads inside [p, p + n) only. A
// sequence that the end cuts short is then followed by a zero byte, which makes it wrong
// to blockErrors.
__attribute__((target("avx2"), always_inline)) inline __m256i padded(const uint8_t* p, uint64_t n) {
  // From 16 bytes: the last 16 moved down to follow the first 16, by a shuffle whose
  // indexes come from a window on this run (0x80 gives a zero byte).
  alignas(32) static constexpr uint8_t kDown[32] = {0,    1,    2,    3,    4,    5,    6,    7,
                                                    8,    9,    10,   11,   12,   13,   14,   15,
                                                    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  if (n >= 16) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDown + 32 - n));
    return _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_shuffle_epi8(last, down));
  }
  const uint64_t low = n > 8 ? load<uint64_t>(p) : loadWord(p, n);
  const uint64_t high = n > 8 ? load<uint64_t>(p + n - 8) >> (8 * (16 - n)) : 0;
  return _mm256_zextsi128_si256(
      _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
}

__attribute__((target("avx2"), always_inline)) inline bool clear(__m256i error) {
  return _mm256_testz_si256(error, error);
}

}  // namespace

__attribute__((target("avx2"))) uint64_t utf8CheckAvx2(const uint8_t* p, uint64_t n) {
  // The block at i holds the first error, if there is one: walked from the sequence that
  // runs into it to place the error.
  uint64_t i = 0;
  if (n < 32) {
    if (clear(blockErrors(padded(p, n), _mm256_setzero_si256()))) return n;
  } else if (clear(blockErrors(load32(p), _mm256_setzero_si256()))) {
    for (i = 32; n - i >= 32; i += 32) {
      // A block of ASCII that follows ASCII cannot be wrong.
      const __m256i in = load32(p + i);
      if (_mm256_movemask_epi8(in) == 0 && p[i - 1] < 0x80) continue;
      if (!clear(errorsAt(p, i))) break;
    }
    if (n - i < 32) {
      // The last 32 bytes, which the block before may overlap, and the end.
      const uint64_t last = n - 32;
      const __m256i error =
          last >= 3 ? errorsAt(p, last) : blockErrors(padded(p + i, n - i), load32(p + i - 32));
      if (clear(_mm256_or_si256(error, cutAtEnd(load32(p + last))))) return n;
    }
  }
  bool bad = false;
  const uint64_t at = walk(p, sequenceStartBefore(p, i), n, n, bad);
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
  if (n - 8 <= 24 ? lxk::frame::wordsAscii(s, n) : n < 8 && lxk::frame::tinyAscii(s, n)) return n;
  return lxk::simd::active().utf8Check(s, n);
}
