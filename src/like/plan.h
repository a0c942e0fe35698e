// The three LIKE plans, each written once over a unit policy.
//
//  - binaryPlan: validation, head, tail (matched backward from the end), middle. For
//    classes whose units can be measured at any position and stepped backward.
//  - lingPlan: the same phases with literal runs matched by the collation-aware NLS calls.
//  - forwardPlan: validation, head, middle with an end rule, binary or linguistic, for
//    classes that can only step forward (class-table multibyte sets, shift-sensitive sets
//    walked with a cursor, composed characters).
//
// In the middle every plan matches each segment between two '%' at the leftmost string
// position where it fits after the previous segment, and never returns to an earlier
// segment: leftmost is optimal for LIKE, because whatever follows a segment can only gain
// from more string being left. A segment attempt has three outcomes: Match, NoMatch (try
// one unit further right) and Abort (the string ran out: no later start can fit either,
// since a later start leaves fewer units). So matching costs at most
// O(string units x pattern units), whatever the number of '%'.
//
// Random-access unit policies provide, over byte offsets:
//   len(b, x, e)    length of the unit at x, 1 .. e - x (x < e)
//   back(b, x, lo)  start of the unit that ends at x, lo .. x - 1 (x > lo)
//   kind(u, l)      what the pattern unit [u, u + l) is (escape first, then '%', '_')
//   same(a, la, b, lb)  binary equality of two units
//   hasEscape()     an escape is in force
//   kByteSearch, searchable(lit, n)  a plain literal segment may be found byte-wise
#ifndef LXK_LIKE_PLAN_H
#define LXK_LIKE_PLAN_H

#include <stdint.h>

#include <algorithm>

#include "frame/nls.h"
#include "like/like.h"
#include "lxk/records.h"

namespace lxk::like {

enum class Kind : uint8_t { Literal, Percent, Underscore, Escape };
enum class Seg : uint8_t { Match, NoMatch, Abort };
enum class Prep : uint8_t { Ok, NoMatch, Malformed };

constexpr uint32_t kRunFlags = 0x10800;
constexpr uint32_t kTailFlags = 1;
constexpr uint32_t kSearchFlags = 0x800;

inline int malformed(uint32_t* status) {
  if (status) *status = LXK_LIKE_MALFORMED;
  return 0;
}

// Validation over a random-access pattern: every escape must be followed by '%', '_' or
// the escape.
template <class U>
bool validEscapes(const U& u, const uint8_t* p, uint32_t m) {
  uint32_t x = 0;
  while (x < m) {
    const uint32_t lx = u.len(p, x, m);
    if (u.kind(p + x, lx) == Kind::Escape) {
      x += lx;
      if (x >= m) return false;
      const uint32_t ly = u.len(p, x, m);
      if (u.kind(p + x, ly) == Kind::Literal) return false;
      x += ly;
    } else {
      x += lx;
    }
  }
  return true;
}

// End of the pattern segment that starts at x: the next unescaped '%' or pe. plain is set
// when the segment holds only literals (no '_', no escape).
template <class U>
uint32_t segmentEnd(const U& u, const uint8_t* p, uint32_t x, uint32_t pe, bool& plain) {
  plain = true;
  if constexpr (requires { u.plainEnd(p, x, pe); }) x = u.plainEnd(p, x, pe);
  while (x < pe) {
    const uint32_t lx = u.len(p, x, pe);
    const Kind k = u.kind(p + x, lx);
    if (k == Kind::Percent) break;
    if (k != Kind::Literal) plain = false;
    x += lx;
    if (k == Kind::Escape && x < pe) x += u.len(p, x, pe);
  }
  return x;
}

// Whether the pattern unit at q (P <= q) is escaped: it is the escape itself (the second
// of a pair), or a wildcard preceded by an odd run of escapes not below P.
template <class U>
bool escapedAt(const U& u, const uint8_t* p, uint32_t q, uint32_t lq, uint32_t P) {
  if (!u.hasEscape()) return false;
  const Kind k = u.kind(p + q, lq);
  if (k == Kind::Escape) return true;
  if (k == Kind::Literal) return false;
  uint32_t run = 0;
  for (uint32_t y = q; y > P;) {
    const uint32_t b = u.back(p, y, P);
    if (u.kind(p + b, y - b) != Kind::Escape) break;
    ++run;
    y = b;
  }
  return (run & 1) != 0;
}

// ---------------------------------------------------------------------------------------
// Binary plan.

// Matches the segment [x, z) of the pattern at string offset r (r advanced on Match).
template <class U>
Seg binarySegment(const U& u, const uint8_t* s, uint32_t se, const uint8_t* p, uint32_t x,
                  uint32_t z, uint32_t& r) {
  while (x < z) {
    uint32_t lx = u.len(p, x, z);
    Kind k = u.kind(p + x, lx);
    if (k == Kind::Escape && x + lx < z) {  // the unit after the escape is a literal
      x += lx;
      lx = u.len(p, x, z);
      k = Kind::Literal;
    }
    if (r >= se) return Seg::Abort;
    const uint32_t lr = u.len(s, r, se);
    if (k != Kind::Underscore && !u.same(p + x, lx, s + r, lr)) return Seg::NoMatch;
    r += lr;
    x += lx;
  }
  return Seg::Match;
}

// skip: the caller's Quick Search table for a pattern head % L % tail (single-byte only).
template <class U>
int binaryPlan(const U& u, const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
               const int32_t* skip, uint32_t options, uint32_t* status) {
  if (u.hasEscape() && !(options & LXK_OPT_ESCAPES_VALID) && !validEscapes(u, p, m))
    return malformed(status);

  // The shape '%L%' with L one-byte literal units: no head, no tail, one byte search.
  if constexpr (requires { u.plainEnd(p, 0u, m); }) {
    if (m >= 3 && u.len(p, 0, m) == 1 && u.kind(p, 1) == Kind::Percent &&
        u.plainEnd(p, 1, m - 1) == m - 1 && u.kind(p + m - 1, 1) == Kind::Percent &&
        u.searchable(p + 1, m - 2)) {
      if (skip != nullptr && U::kSkipTable) return quickSearch(s, n, p + 1, m - 2, skip) >= 0;
      return findBytes(s, n, p + 1, m - 2) >= 0;
    }
  }

  // Head: units up to the first unescaped '%'.
  uint32_t ss = 0, se = n, x = 0, pe = m;
  while (x < pe) {
    const uint32_t lx = u.len(p, x, pe);
    const Kind k = u.kind(p + x, lx);
    if (k == Kind::Percent) break;
    if (ss >= se) return 0;
    const uint32_t ls = u.len(s, ss, se);
    if (k == Kind::Escape) {
      const uint32_t y = x + lx;
      if (y >= pe) return 0;  // unvalidated trailing escape
      const uint32_t ly = u.len(p, y, pe);
      if (!u.same(p + y, ly, s + ss, ls)) return 0;
      x = y + ly;
    } else {
      if (k != Kind::Underscore && !u.same(p + x, lx, s + ss, ls)) return 0;
      x += lx;
    }
    ss += ls;
  }
  if (x >= pe) return ss >= se ? 1 : 0;
  const uint32_t P = x;
  const uint32_t firstPercentEnd = P + u.len(p, P, pe);

  // Tail: units from the end back to the last unescaped '%'.
  for (;;) {
    if (pe <= firstPercentEnd) {  // only the first '%' is left
      pe = firstPercentEnd;
      break;
    }
    const uint32_t q = u.back(p, pe, P);
    const uint32_t lq = pe - q;
    const Kind k = u.kind(p + q, lq);
    const bool esc = escapedAt(u, p, q, lq, P);
    if (!esc && k == Kind::Percent) break;
    if (ss >= se) return 0;
    const uint32_t t = u.back(s, se, ss);
    if (esc) {
      if (!u.same(p + q, lq, s + t, se - t)) return 0;
      pe = q > P ? u.back(p, q, P) : q;  // over the escape
      if (pe < firstPercentEnd) pe = firstPercentEnd;
    } else {
      if (k != Kind::Underscore && !u.same(p + q, lq, s + t, se - t)) return 0;
      pe = q;
    }
    se = t;
  }

  // Middle: the pattern [P, pe) begins and ends with an unescaped '%'.
  if (skip != nullptr && U::kSkipTable) {
    // The caller's table fits only the shape % L % with L a plain literal.
    const uint32_t a = firstPercentEnd, z = pe - 1;
    bool plain = false;
    if (z > a && u.kind(p + z, 1) == Kind::Percent && segmentEnd(u, p, a, z, plain) == z && plain)
      return quickSearch(s + ss, se - ss, p + a, z - a, skip) >= 0 ? 1 : 0;
  }
  uint32_t r = ss;
  x = firstPercentEnd;
  for (;;) {
    while (x < pe && u.kind(p + x, u.len(p, x, pe)) == Kind::Percent) x += u.len(p, x, pe);
    if (x >= pe) return 1;
    bool plain = false;
    const uint32_t z = segmentEnd(u, p, x, pe, plain);
    if (U::kByteSearch && plain && u.searchable(p + x, z - x)) {
      const int64_t at = findBytes(s + r, se - r, p + x, z - x);
      if (at < 0) return 0;
      r += static_cast<uint32_t>(at) + (z - x);
      x = z;
      continue;
    }
    // A segment that begins with one-byte literals can start only where they occur.
    uint32_t lead = x;
    if constexpr (U::kByteSearch && requires { u.plainEnd(p, x, z); }) {
      lead = u.plainEnd(p, x, z);
      if (lead > x && !u.searchable(p + x, lead - x)) lead = x;
    }
    for (uint32_t B = r;;) {
      if (lead > x) {
        const int64_t at = B < se ? findBytes(s + B, se - B, p + x, lead - x) : -1;
        if (at < 0) return 0;
        B += static_cast<uint32_t>(at);
      }
      uint32_t rr = B;
      const Seg res = binarySegment(u, s, se, p, x, z, rr);
      if (res == Seg::Match) {
        r = rr;
        break;
      }
      if (res == Seg::Abort) return 0;
      B += u.len(s, B, se);  // NoMatch: one unit further right
    }
    x = z;
  }
}

// ---------------------------------------------------------------------------------------
// Linguistic plan.

// End of the literal run that starts at x (the unit at x belongs to it whatever it is).
template <class U>
uint32_t runEnd(const U& u, const uint8_t* p, uint32_t x, uint32_t pe) {
  x += u.len(p, x, pe);
  while (x < pe) {
    const uint32_t lx = u.len(p, x, pe);
    if (u.kind(p + x, lx) != Kind::Literal) break;
    x += lx;
  }
  return x;
}

inline uint32_t clampTo(uint32_t v, uint32_t room) {
  return v < room ? v : room;
}

template <class U>
Seg lingSegment(const U& u, const uint8_t* s, uint32_t se, const uint8_t* p, uint32_t x, uint32_t z,
                uint32_t& r, const CharsetHandle* h, NlsContext* ctx) {
  while (x < z) {
    const uint32_t lx = u.len(p, x, z);
    const Kind k = u.kind(p + x, lx);
    if (k == Kind::Underscore) {
      if (r >= se) return Seg::Abort;
      r += u.len(s, r, se);
      x += lx;
      continue;
    }
    // A literal run; an escaped unit starts one together with the literals after it.
    const uint32_t a = (k == Kind::Escape && x + lx < z) ? x + lx : x;
    const uint32_t b = runEnd(u, p, a, z);
    if (r >= se) return Seg::Abort;
    uint32_t count = 0, consumed = 0;
    if (!lxpLinMatch(s + r, se - r, p + a, b - a, &count, &consumed, kRunFlags, h, ctx))
      return Seg::NoMatch;
    r += clampTo(consumed, se - r);
    x = b;
  }
  return Seg::Match;
}

template <class U>
int lingPlan(const U& u, const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
             uint32_t options, uint32_t* status, const CharsetHandle* h, NlsContext* ctx) {
  if (u.hasEscape() && !(options & LXK_OPT_ESCAPES_VALID) && !validEscapes(u, p, m))
    return malformed(status);

  // Head: runs go whole to lxpLinMatch, '_' takes one unit, an escape pair is compared
  // with lxsCmpStr.
  uint32_t ss = 0, se = n, x = 0, pe = m;
  while (x < pe) {
    const uint32_t lx = u.len(p, x, pe);
    const Kind k = u.kind(p + x, lx);
    if (k == Kind::Percent) break;
    if (k == Kind::Escape) {
      if (ss >= se) return 0;
      const uint32_t y = x + lx;
      if (y >= pe) return 0;  // unvalidated trailing escape
      const uint32_t ly = u.len(p, y, pe), ls = u.len(s, ss, se);
      if (lxsCmpStr(s + ss, ls, p + y, ly, LXK_NLS_DEFAULT, h, ctx) != 0) return 0;
      ss += ls;
      x = y + ly;
    } else if (k == Kind::Underscore) {
      if (ss >= se) return 0;
      ss += u.len(s, ss, se);
      x += lx;
    } else {
      const uint32_t b = runEnd(u, p, x, pe);
      uint32_t count = 0, consumed = 0;
      if (!lxpLinMatch(s + ss, n - ss, p + x, b - x, &count, &consumed, kRunFlags, h, ctx))
        return 0;
      ss += clampTo(consumed, n - ss);
      x = b;
    }
  }
  if (x >= pe) return ss >= se ? 1 : 0;
  const uint32_t P = x;
  const uint32_t firstPercentEnd = P + u.len(p, P, pe);

  // Tail: segments matched against the end of the unclaimed string with lxpLinDirMatch.
  for (;;) {
    if (pe <= firstPercentEnd) {
      pe = firstPercentEnd;
      break;
    }
    const uint32_t q = u.back(p, pe, P);
    const uint32_t lq = pe - q;
    const Kind k = u.kind(p + q, lq);
    const bool esc = escapedAt(u, p, q, lq, P);
    if (!esc && k == Kind::Percent) break;
    if (!esc && k == Kind::Underscore) {
      if (ss >= se) return 0;
      se = u.back(s, se, ss);
      pe = q;
      continue;
    }
    uint32_t a = q, next = q;
    if (esc) {
      next = q > P ? u.back(p, q, P) : q;  // over the escape as well
      if (next < firstPercentEnd) next = firstPercentEnd;
    } else {
      while (a > P) {  // the run ending at q
        const uint32_t b = u.back(p, a, P);
        if (u.kind(p + b, a - b) != Kind::Literal) break;
        a = b;
      }
      next = a;
    }
    uint32_t count = 0, consumed = 0;
    if (!lxpLinDirMatch(s + ss, se - ss, p + a, pe - a, &count, &consumed, kTailFlags, h, ctx))
      return 0;
    se -= clampTo(consumed, se - ss);
    pe = next;
  }

  // Middle.
  uint32_t r = ss;
  x = firstPercentEnd;
  for (;;) {
    while (x < pe && u.kind(p + x, u.len(p, x, pe)) == Kind::Percent) x += u.len(p, x, pe);
    if (x >= pe) return 1;
    bool plain = false;
    const uint32_t z = segmentEnd(u, p, x, pe, plain);
    for (uint32_t B = r;;) {
      // A segment that is one literal run: the search form finds the first string position
      // where the run matches, instead of a prefix match at every position before it.
      if (plain) {
        if (B >= se) return 0;
        uint32_t offset = 0, second = 0;
        if (!lxpLinMatch(s + B, se - B, p + x, z - x, &offset, &second, kSearchFlags, h, ctx))
          return 0;
        B += clampTo(offset, se - B);
      }
      uint32_t rr = B;
      const Seg res = lingSegment(u, s, se, p, x, z, rr, h, ctx);
      if (res == Seg::Match) {
        r = rr;
        break;
      }
      if (res == Seg::Abort) return 0;
      B += u.len(s, B, se);
    }
    x = z;
  }
}

// ---------------------------------------------------------------------------------------
// Forward-only plan. The policy F walks string and pattern forward with positions of type
// F::Pos and provides:
//   prepare()                    find the ends (Ok, NoMatch or Malformed)
//   sBegin(), pBegin()           first positions
//   sDone(x), pDone(x)           past the last unit (after prepare)
//   pRawEnd(x)                   at the end of the pattern bytes (validation)
//   pLen(x)                      length of the pattern unit at x (0: cannot step)
//   sNext(x), pNext(x)           step over one unit
//   before(a, b)                 a lies before b (pattern positions)
//   kind(x)                      what the pattern unit at x is
//   same(pat, str)               binary equality of two units
//   linRun(str, a, b)            the run [a, b) at str by the collation (str advanced)
//   linEscape(pat, str)          an escaped unit against one string unit by the collation
enum class Cmp : uint8_t { Binary, Linguistic };

template <class F, Cmp C>
Seg forwardSegment(F& f, typename F::Pos x, const typename F::Pos& z, typename F::Pos& r) {
  while (f.before(x, z)) {
    Kind k = f.kind(x);
    if (k == Kind::Escape) {
      typename F::Pos y = x;
      f.pNext(y);
      if (f.before(y, z)) {  // the unit after the escape is a literal
        x = y;
        k = Kind::Literal;
      }
    }
    if (k == Kind::Underscore) {
      if (f.sDone(r)) return Seg::Abort;
      f.sNext(r);
      f.pNext(x);
      continue;
    }
    if (f.sDone(r)) return Seg::Abort;
    if constexpr (C == Cmp::Binary) {
      if (!f.same(x, r)) return Seg::NoMatch;
      f.sNext(r);
      f.pNext(x);
    } else {
      typename F::Pos b = x;
      f.pNext(b);
      while (f.before(b, z) && f.kind(b) == Kind::Literal) f.pNext(b);
      if (!f.linRun(r, x, b)) return Seg::NoMatch;
      x = b;
    }
  }
  return Seg::Match;
}

template <class F, Cmp C>
int forwardPlan(F& f, uint32_t options, uint32_t* status) {
  using Pos = typename F::Pos;
  if (f.hasEscape() && !(options & LXK_OPT_ESCAPES_VALID)) {
    for (Pos x = f.pBegin(); !f.pRawEnd(x);) {
      if (f.pLen(x) == 0) return malformed(status);
      const Kind k = f.kind(x);
      f.pNext(x);
      if (k != Kind::Escape) continue;
      if (f.pRawEnd(x) || f.pLen(x) == 0 || f.kind(x) == Kind::Literal) return malformed(status);
      f.pNext(x);
    }
  }
  switch (f.prepare()) {
    case Prep::Ok:
      break;
    case Prep::NoMatch:
      return 0;
    case Prep::Malformed:
      return malformed(status);
  }

  // Head.
  Pos x = f.pBegin(), r = f.sBegin();
  while (!f.pDone(x)) {
    const Kind k = f.kind(x);
    if (k == Kind::Percent) break;
    if (k == Kind::Escape) {
      if (f.sDone(r)) return 0;
      f.pNext(x);
      if (f.pDone(x)) return 0;  // unvalidated trailing escape
      if constexpr (C == Cmp::Binary) {
        if (!f.same(x, r)) return 0;
      } else {
        if (!f.linEscape(x, r)) return 0;
      }
      f.pNext(x);
      f.sNext(r);
    } else if (k == Kind::Underscore) {
      if (f.sDone(r)) return 0;
      f.pNext(x);
      f.sNext(r);
    } else if constexpr (C == Cmp::Binary) {
      if (f.sDone(r)) return 0;
      if (!f.same(x, r)) return 0;
      f.pNext(x);
      f.sNext(r);
    } else {
      Pos b = x;
      f.pNext(b);
      while (!f.pDone(b) && f.kind(b) == Kind::Literal) f.pNext(b);
      if (!f.linRun(r, x, b)) return 0;
      x = b;
    }
  }
  if (f.pDone(x)) return f.sDone(r) ? 1 : 0;

  // Middle, with the end rule: the last segment must end with the string.
  f.pNext(x);
  for (;;) {
    while (!f.pDone(x) && f.kind(x) == Kind::Percent) f.pNext(x);
    if (f.pDone(x)) return 1;
    Pos z = x;
    while (!f.pDone(z) && f.kind(z) != Kind::Percent) {
      const bool esc = f.kind(z) == Kind::Escape;
      f.pNext(z);
      if (esc && !f.pDone(z)) f.pNext(z);
    }
    const bool last = f.pDone(z);
    for (Pos B = r;;) {
      Pos rr = B;
      const Seg res = forwardSegment<F, C>(f, x, z, rr);
      if (res == Seg::Abort) return 0;
      if (res == Seg::Match && (!last || f.sDone(rr))) {
        if (last) return 1;
        r = rr;
        break;
      }
      if (f.sDone(B)) return 0;  // no further start
      f.sNext(B);
    }
    x = z;
  }
}

}  // namespace lxk::like

#endif  // LXK_LIKE_PLAN_H
