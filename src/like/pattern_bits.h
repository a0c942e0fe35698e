// A short LIKE pattern read a vector at a time into bit masks (bit i for byte i): its '%',
// its '_', its bytes of 0x80 and above and its escape bytes, by the set's one-byte
// wildcards. The entry's literal and byte plans decide from these what a pattern is.
#ifndef LXK_LIKE_PATTERN_BITS_H
#define LXK_LIKE_PATTERN_BITS_H

#include <stdint.h>

#include "frame/find.h"
#include "frame/simd.h"
#include "like/like.h"
#include "like/literals.h"
#include "like/units.h"
#include "lxk/records.h"

#if defined(LXK_SSE2)
#include <emmintrin.h>

namespace lxk::like {

inline uint64_t lowBits64(uint32_t k) {
  return k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
}

inline uint32_t firstBit(uint64_t v) {
  return static_cast<uint32_t>(__builtin_ctzll(v));
}

// Short patterns are read once, a vector at a time, into bit masks (bit i for byte i).
constexpr uint32_t kShortPattern = 64;

struct PatternBits {
  uint64_t pct = 0, und = 0, high = 0;  // '%', '_', bytes of 0x80 and above
  uint64_t esc = 0;                     // the escape in force
};

// How the set and the option word have the pattern read.
struct FastMode {
  bool sb;         // single-byte matching: every byte a unit
  bool points;     // UTF-8 code points
  uint8_t pc, us;  // the one-byte wildcards
  bool escOn;
  uint8_t e;
};

// The pattern read by the ASCII wildcards with no escape in force.
constexpr FastMode kAsciiWildcards{false, false, 0x25, 0x5F, false, 0};

[[gnu::always_inline]] inline PatternBits bitsOf(__m128i v, uint32_t k, uint8_t pc, uint8_t us,
                                                 bool escOn, uint8_t e) {
  const uint32_t live = lowBits(k);
  PatternBits b;
  b.pct = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(pc)))) & live;
  b.und = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(us)))) & live;
  b.high = maskOf(v);
  if (escOn) b.esc = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(e)))) & live;
  return b;
}

// The pattern's bits a vector at a time; past the first vector the last one ends with the
// pattern, its lanes over bytes already read giving the same bits again.
[[gnu::always_inline]] inline PatternBits patternBits(const uint8_t* p, uint32_t m, FastMode f) {
  if (m < kBlock) return bitsOf(loadShort(p, m), m, f.pc, f.us, f.escOn, f.e);
  PatternBits b;
  for (uint32_t x = 0;; x += kBlock) {
    if (x + kBlock > m) x = m - kBlock;
    const PatternBits c = bitsOf(load(p + x), kBlock, f.pc, f.us, f.escOn, f.e);
    b.pct |= c.pct << x;
    b.und |= c.und << x;
    b.high |= c.high << x;
    b.esc |= c.esc << x;
    if (x + kBlock == m) return b;
  }
}

}  // namespace lxk::like

#endif  // LXK_SSE2

#endif  // LXK_LIKE_PATTERN_BITS_H
