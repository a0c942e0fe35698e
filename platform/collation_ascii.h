// Plain printable ASCII under the root collation's default rules, compared without ICU.
//
// Under those rules (AsciiMode in collation.h) every printable ASCII character is one
// collation element with a primary weight of its own (a case pair shares one), none is
// ignorable, no contraction starts with one, and no contraction or prefix rule is made of
// them alone (some end in one: U+FDD1 and a digit). So while both sides are printable
// ASCII, with printable ASCII or the stretch's edge around the characters that decide,
// they agree character by character or not at all:
//  - two stretches are equal exactly when their characters are equal after folding
//    (lowercasing under Fold, nothing under Exact);
//  - where the i-th characters differ, no stretch of the text anchored at that end can
//    equal the pattern, whatever follows: its i-th element already differs;
//  - once the pattern is used up, the match ends there when the next text character is
//    printable ASCII too, since that one is not ignorable and cannot join the last
//    character's cluster or element.
// Whatever is not printable ASCII (controls, which are ignorable; non-ASCII characters,
// which may be combining marks) leaves the answer to ICU, except a character of U+0080 to
// U+FFFF that is a starter of its own (no mark, control or format character, in no
// contraction or prefix rule but as the last character of a contraction whose character
// before it is left to ICU) with a first primary weight that is not 0: such a character
// neither joins its neighbours nor is skipped, so where it faces a pattern character of
// another primary no stretch through it can match, and after a used-up pattern it ends
// the match. At secondary strength and above, such a character whose elements carry a
// secondary weight other than the common one (é, ü, ñ, ç, ß: an accent or a letter's own
// variant) matches no stretch of plain ASCII at all: every printable ASCII element has the
// common secondary, and a stretch through the character keeps that weight among its
// secondaries whatever surrounds it. The tests check these premises on ICU's data and the
// answers against ICU on generated text.
#ifndef LXKNLS_COLLATION_ASCII_H
#define LXKNLS_COLLATION_ASCII_H

#include <stdint.h>

#include "collation.h"
#include "internal.h"

namespace lxnls::ascii {

enum class Fast { Match, NoMatch, Undecided };

// What the fast path knows of each code point below U+10000 under the root rules. Made
// once, on first use.
struct Starters {
  // The high half of the first primary weight, or 0 where a non-ASCII character is left to
  // ICU (see above). Distinct high halves mean distinct primaries; equal ones decide nothing.
  uint16_t lead[0x10000];
  // One bit per code point: a starter of its own (a lead above) whose elements carry a
  // secondary weight that no printable ASCII character has.
  uint8_t marked[0x10000 / 8];
  // One bit per code point that may join the character before it in one collation element:
  // one that a contraction holds after its first code point, or that a prefix rule holds.
  uint8_t joinsBefore[0x10000 / 8];
};
const Starters& starters();

// Whether the non-ASCII character u (0 when not decodable here) certainly cannot begin
// with the collation elements of the ASCII key k: a different first primary.
inline bool differs(uint32_t u, uint8_t k) {
  if (u < 0x80 || u >= 0x10000) return false;
  const Starters& s = starters();
  return s.lead[u] != 0 && s.lead[u] != s.lead[k];
}

// Whether the non-ASCII character u has a secondary weight that no plain ASCII stretch has
// (deciding only where secondary weights count and the pattern is plain ASCII).
inline bool marked(uint32_t u) {
  return u >= 0x80 && u < 0x10000 && (starters().marked[u >> 3] >> (u & 7) & 1);
}

// Whether u is a non-ASCII character that ends a match before it (a starter with a primary).
inline bool separates(uint32_t u) {
  return u >= 0x80 && u < 0x10000 && starters().lead[u] != 0;
}

// Per set read byte-wise: the key of each byte that is a whole one-byte character holding
// printable ASCII (its code, lowercased when fold), else 0. Null for the sets read in
// two- or four-byte units.
const uint8_t* byteKeys(const Charset& cs, bool fold);

inline uint8_t foldKey(uint32_t u, bool fold) {
  if (u < 0x20 || u > 0x7E) return 0;
  return static_cast<uint8_t>(fold && u >= 'A' && u <= 'Z' ? u + 0x20 : u);
}

// One byte per character (single-byte sets, the UTF-8 family, the one-byte characters of
// multibyte sets and of shift-sensitive strings in single-byte mode).
struct Bytewise {
  static constexpr uint64_t width = 1;
  const uint8_t* key;
  bool secondary;          // secondary weights count (strength secondary or above)
  bool backward;           // an ASCII byte is always a character of its own (no trail bytes alike)
  bool utf8;               // UTF-8 characters below U+10000 are decoded by other()
  const uint16_t* single;  // a single-byte set's code points, else null
  uint8_t at(const uint8_t* s) const { return key[*s]; }
  // The code point of a character at s that at() does not key, and its bytes in *n; 0
  // when not known here.
  uint32_t other(const uint8_t* s, uint64_t avail, uint64_t* n) const {
    *n = 1;
    if (single) return single[*s];
    if (!utf8 || avail < 2 || s[0] < 0xC2 || s[0] > 0xEF || (s[1] & 0xC0) != 0x80) return 0;
    if (s[0] < 0xE0) {
      *n = 2;
      return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
    }
    if (avail < 3 || (s[2] & 0xC0) != 0x80 || (s[0] == 0xE0 && s[1] < 0xA0)) return 0;
    *n = 3;  // surrogate halves (ED A0 to ED BF) decode to code points left to ICU
    return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
  }
};

// UTF-16 and UCS-2 (W = 2) or UTF-32 (W = 4) code units, big- or little-endian.
template <int W, bool LittleEndian>
struct Units {
  static constexpr uint64_t width = W;
  bool fold;
  bool secondary;
  bool backward = true;
  static uint32_t unit(const uint8_t* s) {
    uint32_t u = 0;
    for (int i = 0; i < W; ++i) u = u << 8 | s[LittleEndian ? W - 1 - i : i];
    return u;
  }
  uint8_t at(const uint8_t* s) const { return foldKey(unit(s), fold); }
  uint32_t other(const uint8_t* s, uint64_t avail, uint64_t* n) const {
    *n = W;
    return avail >= W ? unit(s) : 0;
  }
};

// Calls f with the reader for the set, or returns false when its strings are not read
// here (a shift-sensitive string in double-byte mode, or a collation ICU must decide).
template <typename F>
bool withReader(const Collation& c, const Charset& cs, uint32_t shiftA, uint32_t shiftB, F&& f) {
  if (c.ascii == AsciiMode::None) return false;
  bool fold = c.ascii == AsciiMode::Fold, secondary = c.levels >= 2;
  switch (cs.kind) {
    case Kind::Utf16BE:
    case Kind::Ucs2:
      f(Units<2, false>{fold, secondary});
      return true;
    case Kind::Utf16LE:
      f(Units<2, true>{fold, secondary});
      return true;
    case Kind::Utf32:
      f(Units<4, false>{fold, secondary});
      return true;
    case Kind::ShiftEbcdic:
      if (shiftA || shiftB) return false;
      break;
    default:
      break;
  }
  const uint8_t* key = byteKeys(cs, fold);
  if (!key) return false;
  bool selfSync =
      cs.kind == Kind::SingleByte || cs.kind == Kind::Utf8 || cs.kind == Kind::Utf8Pairs;
  bool utf8 = cs.kind == Kind::Utf8 || cs.kind == Kind::Utf8Pairs;
  const uint16_t* single =
      cs.kind == Kind::SingleByte && cs.data ? cs.data->byteToUnicode : nullptr;
  f(Bytewise{key, secondary, selfSync, utf8, single});
  return true;
}

// Whether every character of s is printable ASCII (and s a whole number of units).
template <typename R>
bool plain(const R& r, const uint8_t* s, uint64_t len) {
  if (len % R::width) return false;
  for (uint64_t i = 0; i < len; i += R::width)
    if (!r.at(s + i)) return false;
  return true;
}

// The longest stretch at the start of t equal to p; consumed receives its bytes.
template <typename R>
Fast prefix(const R& r, const uint8_t* t, uint64_t tLen, const uint8_t* p, uint64_t pLen,
            uint64_t* consumed) {
  constexpr uint64_t w = R::width;
  if (pLen % w) return Fast::Undecided;
  uint64_t pChars = pLen / w, tChars = tLen / w;
  bool tCut = tLen % w != 0;
  for (uint64_t i = 0; i < pChars; ++i) {
    uint8_t pc = r.at(p + i * w);
    if (!pc) return Fast::Undecided;
    if (i == tChars) return tCut ? Fast::Undecided : Fast::NoMatch;
    uint8_t tc = r.at(t + i * w);
    if (!tc) {
      uint64_t n;
      uint32_t u = r.other(t + i * w, tLen - i * w, &n);
      // The pattern's first i characters were plain; a marked character decides when the
      // rest are too.
      bool no = differs(u, pc) || (r.secondary && marked(u) && plain(r, p + i * w, pLen - i * w));
      return no ? Fast::NoMatch : Fast::Undecided;
    }
    if (tc != pc) return Fast::NoMatch;
  }
  if (pChars == tChars ? tCut : !r.at(t + pChars * w)) {
    uint64_t n;
    if (pChars == tChars || !separates(r.other(t + pLen, tLen - pLen, &n))) return Fast::Undecided;
  }
  *consumed = pLen;
  return Fast::Match;
}

// The longest stretch at the end of t equal to p; consumed receives its bytes.
template <typename R>
Fast suffix(const R& r, const uint8_t* t, uint64_t tLen, const uint8_t* p, uint64_t pLen,
            uint64_t* consumed) {
  constexpr uint64_t w = R::width;
  if (!r.backward || tLen % w || pLen % w) return Fast::Undecided;
  uint64_t pChars = pLen / w, tChars = tLen / w;
  for (uint64_t i = 1; i <= pChars; ++i) {
    uint8_t pc = r.at(p + pLen - i * w);
    if (!pc) return Fast::Undecided;
    if (i > tChars) return Fast::NoMatch;
    uint8_t tc = r.at(t + tLen - i * w);
    if (!tc) return Fast::Undecided;
    // A character that differs decides only when what precedes it is plain too: a
    // contraction may end in an ASCII character (U+FDD1 and a digit).
    if (tc != pc)
      return i < tChars && !r.at(t + tLen - (i + 1) * w) ? Fast::Undecided : Fast::NoMatch;
  }
  if (pChars < tChars && !r.at(t + tLen - (pChars + 1) * w)) return Fast::Undecided;
  *consumed = pLen;
  return Fast::Match;
}

// The first start at or after 0 where p matches; *from receives the first start left
// undecided. A match starts with a character that is not ignorable, so an empty p is
// found nowhere.
template <typename R>
Fast search(const R& r, const uint8_t* t, uint64_t tLen, const uint8_t* p, uint64_t pLen,
            uint64_t* offset, uint64_t* from) {
  constexpr uint64_t w = R::width;
  if (pLen == 0) return Fast::NoMatch;
  uint64_t used, step;
  const uint8_t p0 = pLen >= w ? r.at(p) : 0;
  int plainPattern = -1;  // known once a marked character asks
  const Starters& st = starters();
  for (uint64_t a = 0; a < tLen; a += step) {
    step = w;
    if (p0 && tLen - a >= w) {
      // A plain character other than the pattern's first cannot begin a match (prefix()
      // would say so), and a character that cannot begin the pattern is passed whole.
      uint8_t k = r.at(t + a);
      if (k && k != p0) continue;
      if (!k) {
        uint32_t u = r.other(t + a, tLen - a, &step);
        const bool bmp = u >= 0x80 && u < 0x10000;
        if (bmp && st.lead[u] != 0 && st.lead[u] != st.lead[p0]) continue;  // differs()
        if (r.secondary && bmp && (st.marked[u >> 3] >> (u & 7) & 1)) {     // marked()
          if (plainPattern < 0) plainPattern = plain(r, p, pLen);
          if (plainPattern) continue;
        }
        step = w;
      }
    }
    Fast f = prefix(r, t + a, tLen - a, p, pLen, &used);
    if (f == Fast::NoMatch) continue;
    if (f == Fast::Match) *offset = a;
    *from = a;
    return f;
  }
  return Fast::NoMatch;
}

// Order of two plain strings: primary ranks first, then (tertiary strength) lowercase
// before uppercase, position by position. Undecided unless both are plain.
template <typename R>
Fast compare(const Collation& c, const R& r, const uint8_t* a, uint64_t aLen, const uint8_t* b,
             uint64_t bLen, int* order) {
  constexpr uint64_t w = R::width;
  if (!plain(r, a, aLen) || !plain(r, b, bLen)) return Fast::Undecided;
  uint64_t n = (aLen < bLen ? aLen : bLen) / w;
  *order = 0;
  for (uint64_t i = 0; i < n && *order == 0; ++i) {
    int x = c.primaryRank[r.at(a + i * w)], y = c.primaryRank[r.at(b + i * w)];
    if (x != y) *order = x < y ? -1 : 1;
  }
  if (*order == 0 && aLen != bLen) *order = aLen < bLen ? -1 : 1;
  if (*order == 0 && c.ascii == AsciiMode::Exact) {
    for (uint64_t i = 0; i < n && *order == 0; ++i) {
      uint8_t x = r.at(a + i * w), y = r.at(b + i * w);
      bool ux = x >= 'A' && x <= 'Z', uy = y >= 'A' && y <= 'Z';
      if (ux != uy) *order = ux ? 1 : -1;
    }
  }
  return *order == 0 ? Fast::Match : Fast::NoMatch;
}

}  // namespace lxnls::ascii

#endif  // LXKNLS_COLLATION_ASCII_H
