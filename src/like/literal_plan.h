// The literal plan: patterns of ASCII literal bytes and '%' alone in the shapes L, L%, %L
// and %L%, answered at the entry by one compare or one byte search, without a unit walk.
#ifndef LXK_LIKE_LITERAL_PLAN_H
#define LXK_LIKE_LITERAL_PLAN_H

#include <stdint.h>

#include "frame/find.h"
#include "frame/simd.h"
#include "like/like.h"
#include "like/literals.h"
#include "like/pattern_bits.h"

#if defined(LXK_SSE2)

namespace lxk::like {

// Patterns of ASCII literal bytes and '%' only, in a shape that needs no unit walk:
// L, L%, %L and %L% (any number of '%' at either end), the literal being p[a, z). For
// single-byte ASCII-based matching and for UTF-8 characters these give the answer of the
// binary plan with a byte compare or one byte search: an ASCII pattern byte equals a
// string unit only where the string holds that same byte as a one-byte character. Returns
// -1 where that is not so. suffixOk: the last character of the string is found by its
// start byte alone (not so for code points, whose back step takes whole four-byte forms).
[[gnu::always_inline]] inline int literalShape(const uint8_t* s, uint32_t n, const uint8_t* p,
                                               uint32_t m, uint32_t a, uint32_t z,
                                               const int32_t* skip, bool suffixOk) {
  const bool lead = a != 0, trail = z != m;
  const uint32_t l = z - a;
  if (l == 0) return 1;  // '%' only, and the string is not empty
  if (!lead && !trail) return n == l && sameLiteral(s, p, l);
  if (!lead) return n >= l && sameLiteral(s, p, l);
  if (!trail) {
    if (!suffixOk) return -1;
    return n >= l && sameLiteral(s + n - l, p + a, l);
  }
  if (l >= n) return l == n && sameLiteral(s, p + a, l);  // one window, the table's too
  // The caller's table serves '%L%' alone, as in the binary plan, and is read only where
  // quickSearch takes its shifts (fewWindows). Elsewhere its search is the one below. It
  // reports only windows it has compared, so a short row that holds no occurrence is
  // answered without it.
  if (skip != nullptr && fewWindows(n, l) && a == 1 && z == m - 1) {
    if (n <= kBlock && findShort(s, n, p + a, l) < 0) return 0;
    return quickSearchFew(s, n, p + a, l, skip) >= 0;
  }
  if (n <= kBlock) return findShort(s, n, p + a, l) >= 0;
  return findBytes(s, n, p + a, l) >= 0;
}

// The first byte of p[x, m) that is not '%', or m.
inline uint32_t pastPercents(const uint8_t* p, uint32_t x, uint32_t m) {
  for (; x < m; x += kBlock) {
    const uint32_t k = minu(m - x, kBlock);
    const __m128i v = loadUpTo(p + x, k);
    const uint32_t other = ~maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x25))) & lowBits(k);
    if (other != 0) return x + static_cast<uint32_t>(__builtin_ctz(other));
  }
  return m;
}

// literalShape for a pattern too long for the bit masks, read a vector at a time (out of
// line: the plain literals are read at the entry).
[[gnu::noinline]] inline int longLiteral(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                                         const int32_t* skip, bool suffixOk) {
  const uint32_t a = pastPercents(p, 0, m), z = plainEnd(p, a, m, 0x25, 0x5F, 0x5F, true);
  if (pastPercents(p, z, m) != m) return -1;
  return literalShape(s, n, p, m, a, z, skip, suffixOk);
}

// The 15 or more bytes p[a, z) (z >= 16) hold no '%', '_' or byte of 0x80 and above: a
// vector at a time, the last one ending with them (the first one too where they are fewer).
inline bool plainLiteral(const uint8_t* p, uint32_t a, uint32_t z) {
  const __m128i pc = _mm_set1_epi8(0x25), us = _mm_set1_epi8(0x5F);
  auto stops = [&](const uint8_t* q) { return runStops(load(q), pc, us, us, true); };
  const uint32_t l = z - a;
  if (l < kBlock) return (stops(p + z - kBlock) >> (kBlock - l)) == 0;
  uint32_t st = stops(p + z - kBlock);
  for (uint32_t x = a; x + kBlock < z; x += kBlock) st |= stops(p + x);
  return st == 0;
}

// The literal of a pattern of at most 64 bytes in one of the literal shapes: [a, z) are its
// bytes that are not '%', one run of ASCII bytes other than '_'. False for other patterns.
// b gets the pattern's bits by the ASCII wildcards either way.
[[gnu::always_inline]] inline bool literalRun(const uint8_t* p, uint32_t m, uint32_t& a,
                                              uint32_t& z, PatternBits& b) {
  b = patternBits(p, m, kAsciiWildcards);
  if ((b.und | b.high) != 0) return false;
  const uint64_t pct = b.pct;
  const uint64_t lit = ~pct & lowBits64(m);
  if (lit == 0) {  // '%' only
    a = z = 0;
    return true;
  }
  // One run of literal bytes from a: run + 1 is a power of two (0 for a run of 64). Its
  // end by a trailing-zero count, not a bit scan from the top, which is slow here.
  a = firstBit(lit);
  const uint64_t run = lit >> a, next = run + 1;
  if ((run & next) != 0) return false;
  z = next == 0 ? 64 : a + firstBit(next);
  return true;
}

}  // namespace lxk::like

#endif  // LXK_SSE2

#endif  // LXK_LIKE_LITERAL_PLAN_H
