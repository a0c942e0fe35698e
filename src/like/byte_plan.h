// The byte plan: short patterns (up to 64 bytes) whose units are all one byte (single-byte
// matching, or ASCII patterns on ASCII UTF-8 rows), matched by byte compares and byte
// searches at the entry. It stays because SQL shows it: in bench/sql (one core, alternated
// runs, medians), against leaving such patterns to the binary plan, s LIKE '%ab%cd%' takes
// 0.83 of the time on the text table and 0.82 on the names table, and '%a_c%' on the names
// table 0.52; on text rows that are not ASCII it costs one pass that finds a high byte.
#ifndef LXK_LIKE_BYTE_PLAN_H
#define LXK_LIKE_BYTE_PLAN_H

#include <stdint.h>

#include "frame/find.h"
#include "frame/simd.h"
#include "like/like.h"
#include "like/literals.h"
#include "like/pattern_bits.h"

#if defined(LXK_SSE2)

namespace lxk::like {

// No byte of the string is 0x80 or above.
inline bool asciiOnly(const uint8_t* s, uint32_t n) {
  __m128i acc = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + kBlock <= n; x += kBlock) acc = _mm_or_si128(acc, load(s + x));
  if (x < n) acc = _mm_or_si128(acc, n >= kBlock ? load(s + n - kBlock) : loadShort(s, n));
  return maskOf(acc) == 0;
}

// Bit i set when byte i of a and of q are equal, for i < k <= 16.
inline uint32_t equalLanes(const uint8_t* a, const uint8_t* q, uint32_t k) {
  const __m128i x = loadUpTo(a, k);
  const __m128i y = loadUpTo(q, k);
  return maskOf(_mm_cmpeq_epi8(x, y));
}

// The k <= 64 bytes at a are those at q, except where bit i of wild stands for a '_'. No
// branch on the bytes: a row's mismatch at a varying place costs no misprediction.
inline bool sameMasked(const uint8_t* a, const uint8_t* q, uint32_t k, uint64_t wild) {
  if (k <= kBlock) {
    const uint32_t live = lowBits(k);
    return ((equalLanes(a, q, k) | static_cast<uint32_t>(wild)) & live) == live;
  }
  uint32_t miss = 0;
  uint32_t i = 0;
  for (; i + kBlock <= k; i += kBlock)
    miss |= ~(equalLanes(a + i, q + i, kBlock) | static_cast<uint32_t>(wild >> i)) & 0xFFFF;
  if (i < k) {
    const uint32_t b = k - kBlock;
    miss |= ~(equalLanes(a + b, q + b, kBlock) | static_cast<uint32_t>(wild >> b)) & 0xFFFF;
  }
  return miss == 0;
}

// The leftmost start in hay of the k pattern bytes q with '_' at the bits of wild (none
// above k), or -1: its first literal run is searched, the rest compared in place.
inline int64_t findMasked(const uint8_t* hay, uint32_t hl, const uint8_t* q, uint32_t k,
                          uint64_t wild) {
  if (wild == 0) return findBytes(hay, hl, q, k);
  if (k > hl) return -1;
  const uint32_t o = firstBit(~wild);
  if (o >= k) return 0;  // '_' only
  const uint64_t after = wild >> o;
  const uint32_t run = after ? firstBit(after) : k - o;
  for (uint32_t B = 0; B + k <= hl;) {
    // Starts B .. hl - k: the run starts o bytes later.
    const int64_t at = findBytes(hay + B + o, hl - k - B + run, q + o, run);
    if (at < 0) return -1;
    const uint32_t c = B + static_cast<uint32_t>(at);
    if (sameMasked(hay + c, q, k, wild)) return c;
    B = c + 1;
  }
  return -1;
}

// Bit j set when hay[j] is c, for j < hl <= 64.
inline uint64_t equalMask(const uint8_t* hay, uint32_t hl, uint8_t c) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(c));
  uint64_t mask = 0;
  for (uint32_t x = 0; x < hl; x += kBlock)
    mask |= uint64_t(maskOf(_mm_cmpeq_epi8(loadUpTo(hay + x, hl - x), v))) << x;
  return mask & lowBits64(hl);
}

// findMasked for a string end se <= 64: the leftmost start j in r .. se - k, or -1. The
// starts whose first and last literal bytes fit are found at once as bits of a word.
inline int64_t findMaskedShort(const uint8_t* s, uint32_t r, uint32_t se, const uint8_t* q,
                               uint32_t k, uint64_t wild) {
  if (r + k > se) return -1;
  const uint64_t lit = ~wild & lowBits64(k);
  if (lit == 0) return r;  // '_' only
  const uint32_t f = firstBit(lit), l = 63 - static_cast<uint32_t>(__builtin_clzll(lit));
  uint64_t cand = lowBits64(se - k + 1) & ~lowBits64(r);
  cand &= equalMask(s, se, q[f]) >> f;
  if (l != f) cand &= equalMask(s, se, q[l]) >> l;
  if ((lit & ~(uint64_t(1) << f) & ~(uint64_t(1) << l)) == 0)  // no other literal
    return cand ? static_cast<int64_t>(firstBit(cand)) : -1;
  for (; cand != 0; cand &= cand - 1) {
    const uint32_t j = firstBit(cand);
    if (sameMasked(s + j, q, k, wild)) return j;
  }
  return -1;
}

// The binary plan where every unit the pattern meets is one byte: the head and the tail
// compared in place, each segment between two '%' found at its leftmost place after the
// one before. The caller's table serves a plain L between single '%', where the binary
// plan takes it.
inline int bytePlan(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m, const int32_t* skip,
                    uint64_t pct, uint64_t und) {
  if (pct == 0) return n == m && sameMasked(s, p, m, und) ? 1 : 0;
  const uint32_t h = firstBit(pct), last = 63 - static_cast<uint32_t>(__builtin_clzll(pct));
  const uint32_t t = last + 1, tl = m - t;
  if (n < h + tl) return 0;
  if (!sameMasked(s, p, h, und)) return 0;
  if (tl != 0 && !sameMasked(s + n - tl, p + t, tl, und >> t)) return 0;
  const uint32_t se = n - tl;
  uint32_t x = h + 1;
  while (x < last && ((pct >> x) & 1)) ++x;
  if (x >= last) return 1;
  if (skip != nullptr) {
    const uint32_t z = x + firstBit(pct >> x), k = z - x;
    if (x == h + 1 && z == last && ((und >> x) & lowBits64(k)) == 0)
      return quickSearch(s + h, se - h, p + x, k, skip) >= 0 ? 1 : 0;
  }
  for (uint32_t r = h;;) {
    const uint32_t z = x + firstBit(pct >> x), k = z - x;
    const uint64_t wild = (und >> x) & lowBits64(k);
    if (se <= 64) {
      const int64_t at = findMaskedShort(s, r, se, p + x, k, wild);
      if (at < 0) return 0;
      r = static_cast<uint32_t>(at) + k;
    } else {
      const int64_t at = findMasked(s + r, se - r, p + x, k, wild);
      if (at < 0) return 0;
      r += static_cast<uint32_t>(at) + k;
    }
    x = z + 1;
    while (x < last && ((pct >> x) & 1)) ++x;
    if (x >= last) return 1;
  }
}

// The set's and the option word's reading of the pattern (the class was settled by the
// caller: single-byte matching or the UTF-8 family without UTFE).
inline FastMode fastMode(bool sb, const uint8_t* e, uint32_t el, uint32_t options,
                         const CharsetHandle* h) {
  FastMode f{};
  f.sb = sb;
  f.points = !f.sb && (options & LXK_OPT_CODEPOINTS);
  const bool eb = f.sb && ebcdicWildcards(h);
  f.pc = eb ? 0x6C : 0x25;
  f.us = eb ? 0x6D : 0x5F;
  f.escOn = f.sb ? !(e == nullptr || el == 0) : (e != nullptr && el == 1);
  f.e = f.escOn ? e[0] : 0;
  return f;
}

// Rows of UTF-8 characters are walked by their units where the pattern has '_' or, under
// code points, a tail (their back step takes whole four-byte forms); pct and und as for
// bytePlan.
inline bool unitsWanted(bool sb, bool points, uint64_t pct, uint64_t und, uint32_t m) {
  const bool tail = pct != 0 && !((pct >> (m - 1)) & 1);
  return !sb && (und != 0 || (points && tail));
}

// The byte plan where it gives the binary plan's answer, else -1, for a short pattern read
// into its '%' and '_' bits, without an escape byte and, in UTF-8 text, ASCII (an ASCII
// pattern byte equals a string unit only where the string holds that same byte as a
// one-byte character); skip only for single-byte matching. The row is taken byte for byte
// where it is ASCII, or where unitsWanted says no; other rows go to the plans.
[[gnu::always_inline]] inline int bitsPlan(const uint8_t* s, uint32_t n, const uint8_t* p,
                                           uint32_t m, const int32_t* skip, bool sb, bool points,
                                           uint64_t pct, uint64_t und) {
  if (unitsWanted(sb, points, pct, und, m) && !asciiOnly(s, n)) return -1;
  return bytePlan(s, n, p, m, skip, pct, und);
}

// shapedPlan for a pattern read by the set's wildcards and the escape in force.
[[gnu::noinline]] inline int shapedPlan(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                                        bool sb, const uint8_t* e, uint32_t el, const int32_t* skip,
                                        uint32_t options, const CharsetHandle* h) {
  if (m > kShortPattern) return -1;
  const FastMode f = fastMode(sb, e, el, options, h);
  const PatternBits b = patternBits(p, m, f);
  if (b.esc != 0 || (!f.sb && b.high != 0)) return -1;
  return bitsPlan(s, n, p, m, f.sb ? skip : nullptr, f.sb, f.points, b.pct, b.und);
}

}  // namespace lxk::like

#endif  // LXK_SSE2

#endif  // LXK_LIKE_BYTE_PLAN_H
