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

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "frame/interrupt.h"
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

// A pattern unit of the tail: where it begins and its length, its kind, whether an escape
// makes it literal, and where the pattern before it ends (before the escape as well, never
// inside the first '%').
struct TailUnit {
  uint32_t at, len;
  Kind kind;
  bool escaped;
  uint32_t before;
};

// The tail phase of both plans: the pattern's units from pe back to the last unescaped '%'
// (or to the first '%', firstPercent .. firstPercentEnd), each handed to step(unit, pe),
// which matches it and moves pe back over what it took; false when a step finds no match.
// pe ends after the last unescaped '%'.
template <class U, class Step>
bool walkTail(const U& u, const uint8_t* p, uint32_t& pe, uint32_t firstPercent,
              uint32_t firstPercentEnd, Step step) {
  for (;;) {
    if (pe <= firstPercentEnd) {  // only the first '%' is left
      pe = firstPercentEnd;
      return true;
    }
    TailUnit t;
    t.at = u.back(p, pe, firstPercent);
    t.len = pe - t.at;
    t.kind = u.kind(p + t.at, t.len);
    t.escaped = escapedAt(u, p, t.at, t.len, firstPercent);
    if (!t.escaped && t.kind == Kind::Percent) return true;
    t.before = t.at;
    if (t.escaped) {
      if (t.at > firstPercent) t.before = u.back(p, t.at, firstPercent);  // over the escape
      if (t.before < firstPercentEnd) t.before = firstPercentEnd;
    }
    if (!step(t, pe)) return false;
  }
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
  uint32_t strFrom = 0, strTo = n, patAt = 0, patEnd = m;
  while (patAt < patEnd) {
    const uint32_t unitLen = u.len(p, patAt, patEnd);
    const Kind kind = u.kind(p + patAt, unitLen);
    if (kind == Kind::Percent) break;
    if (strFrom >= strTo) return 0;
    const uint32_t strUnitLen = u.len(s, strFrom, strTo);
    if (kind == Kind::Escape) {
      const uint32_t escapedUnit = patAt + unitLen;
      if (escapedUnit >= patEnd) return 0;  // unvalidated trailing escape
      const uint32_t escapedUnitLen = u.len(p, escapedUnit, patEnd);
      if (!u.same(p + escapedUnit, escapedUnitLen, s + strFrom, strUnitLen)) return 0;
      patAt = escapedUnit + escapedUnitLen;
    } else {
      if (kind != Kind::Underscore && !u.same(p + patAt, unitLen, s + strFrom, strUnitLen))
        return 0;
      patAt += unitLen;
    }
    strFrom += strUnitLen;
  }
  if (patAt >= patEnd) return strFrom >= strTo ? 1 : 0;
  const uint32_t firstPercent = patAt;
  const uint32_t firstPercentEnd = firstPercent + u.len(p, firstPercent, patEnd);

  // Tail: units from the end back to the last unescaped '%'.
  const bool tailMatches =
      walkTail(u, p, patEnd, firstPercent, firstPercentEnd, [&](const TailUnit& t, uint32_t& pe) {
        if (strFrom >= strTo) return false;
        const uint32_t strUnitAt = u.back(s, strTo, strFrom);
        if ((t.escaped || t.kind != Kind::Underscore) &&
            !u.same(p + t.at, t.len, s + strUnitAt, strTo - strUnitAt))
          return false;
        pe = t.before;
        strTo = strUnitAt;
        return true;
      });
  if (!tailMatches) return 0;

  // Middle: the pattern [firstPercent, patEnd) begins and ends with an unescaped '%'.
  if (skip != nullptr && U::kSkipTable) {
    // The caller's table fits only the shape % L % with L a plain literal.
    const uint32_t litFrom = firstPercentEnd, litTo = patEnd - 1;
    bool plain = false;
    if (litTo > litFrom && u.kind(p + litTo, 1) == Kind::Percent &&
        segmentEnd(u, p, litFrom, litTo, plain) == litTo && plain)
      return quickSearch(s + strFrom, strTo - strFrom, p + litFrom, litTo - litFrom, skip) >= 0;
  }
  uint32_t strAt = strFrom;
  patAt = firstPercentEnd;
  InterruptPoll poll;
  for (;;) {
    while (patAt < patEnd && u.kind(p + patAt, u.len(p, patAt, patEnd)) == Kind::Percent)
      patAt += u.len(p, patAt, patEnd);
    if (patAt >= patEnd) return 1;
    bool plain = false;
    const uint32_t segEnd = segmentEnd(u, p, patAt, patEnd, plain);
    if (U::kByteSearch && plain && u.searchable(p + patAt, segEnd - patAt)) {
      const int64_t at = findBytes(s + strAt, strTo - strAt, p + patAt, segEnd - patAt);
      if (at < 0) return 0;
      strAt += static_cast<uint32_t>(at) + (segEnd - patAt);
      patAt = segEnd;
      continue;
    }
    // A segment that begins with one-byte literals can start only where they occur.
    uint32_t leadEnd = patAt;
    if constexpr (U::kByteSearch && requires { u.plainEnd(p, patAt, segEnd); }) {
      leadEnd = u.plainEnd(p, patAt, segEnd);
      if (leadEnd > patAt && !u.searchable(p + patAt, leadEnd - patAt)) leadEnd = patAt;
    }
    for (uint32_t tryAt = strAt;;) {
      if (leadEnd > patAt) {
        const int64_t at =
            tryAt < strTo ? findBytes(s + tryAt, strTo - tryAt, p + patAt, leadEnd - patAt) : -1;
        if (at < 0 || poll.passed(static_cast<uint64_t>(at))) return 0;
        tryAt += static_cast<uint32_t>(at);
      }
      uint32_t strAfter = tryAt;
      const Seg seg = binarySegment(u, s, strTo, p, patAt, segEnd, strAfter);
      if (seg == Seg::Match) {
        strAt = strAfter;
        break;
      }
      if (seg == Seg::Abort) return 0;
      // NoMatch: one unit further right. The poll counts what an attempt may compare.
      const uint32_t unit = u.len(s, tryAt, strTo);
      if (poll.passed(unit + (segEnd - patAt))) return 0;
      tryAt += unit;
    }
    patAt = segEnd;
  }
}

// ---------------------------------------------------------------------------------------
// Linguistic matching.
//
// A literal run matches every stretch that collates equal to it. Where the text holds
// ignorable characters (a soft hyphen, a control character, an accent at primary strength)
// a run has several such stretches from one start: the NLS calls report the longest, and
// the shorter ones are found by asking again within one unit less, down to the empty
// stretch, which an ignorable run matches. So the positions where a part of the pattern can
// end form a set, and each run is tried from every position in it. The set is one position
// unless ignorable text is about, and the shorter ends are asked for only where the next
// pattern unit needs an exact position ('_', an escaped unit) or the smallest end (before a
// '%' that more pattern follows).

inline uint32_t clampTo(uint32_t v, uint32_t room) {
  return v < room ? v : room;
}

// String positions are offsets or cursors; a set orders them by where they stand.
inline uintptr_t reachKey(uint32_t x) {
  return x;
}
inline uintptr_t reachKey(const CharCursor& c) {
  return reinterpret_cast<uintptr_t>(c.pos);
}

// Ascending, distinct string positions: where the pattern read so far can end. A few are
// held in place, more on the heap.
template <class P>
class Reach {
 public:
  Reach() = default;
  explicit Reach(const P& v) { add(v); }
  Reach(const Reach&) = delete;
  Reach& operator=(const Reach&) = delete;
  size_t size() const { return big_.empty() ? n_ : big_.size(); }
  bool empty() const { return size() == 0; }
  const P* data() const { return big_.empty() ? inl_ : big_.data(); }
  const P& operator[](size_t i) const { return data()[i]; }
  const P& front() const { return data()[0]; }
  const P& back() const { return data()[size() - 1]; }
  void clear() {
    n_ = 0;
    big_.clear();
  }
  void reset(const P& v) {
    clear();
    add(v);
  }
  void add(const P& v) {
    const P* d = data();
    size_t i = size();
    while (i > 0 && reachKey(v) < reachKey(d[i - 1])) --i;
    if (i > 0 && reachKey(d[i - 1]) == reachKey(v)) return;
    if (big_.empty() && n_ == kInline) big_.assign(inl_, inl_ + n_);
    if (!big_.empty()) {
      big_.insert(big_.begin() + static_cast<ptrdiff_t>(i), v);
      return;
    }
    for (size_t j = n_; j > i; --j) inl_[j] = inl_[j - 1];
    inl_[i] = v;
    ++n_;
  }
  void assign(const Reach& o) {
    clear();
    if (!o.big_.empty()) {
      big_ = o.big_;
      return;
    }
    n_ = o.n_;
    for (size_t j = 0; j < n_; ++j) inl_[j] = o.inl_[j];
  }

 private:
  static constexpr size_t kInline = 8;
  P inl_[kInline];
  size_t n_ = 0;
  std::vector<P> big_;
};

// Whether the pattern from x up to z holds nothing but unescaped '%'.
template <class F>
bool onlyPercents(const F& f, typename F::Pos x, const typename F::Pos& z) {
  for (; F::before(x, z); f.pNext(x))
    if (f.kind(x) != Kind::Percent) return false;
  return true;
}

// Every end of a match of the run [a, b) at string position r, longest first, passed to
// add (all), or the longest alone. False when the run matches no stretch there.
template <class F, class Add>
bool runEnds(const F& f, const typename F::Pos& r, const typename F::Pos& a,
             const typename F::Pos& b, bool all, Add add) {
  typename F::Pos lim = f.sEnd();
  for (bool any = false;;) {
    typename F::Pos e = r;
    if (!f.linRun(e, a, b, lim)) return any;
    add(e);
    any = true;
    if (!all || !F::before(r, e)) return true;
    lim = f.unitBefore(r, e);  // within one unit less
  }
}

// Reads the pattern from x up to z, or in the head up to its first unescaped '%', from every
// position in at; at receives where it can end and x where the reading stopped. In the head
// an escape pair is one string unit compared by the collation; elsewhere the escaped unit
// starts a run with the literals after it. lastAll (not in the head): what follows z needs
// the smallest end, not the longest.
template <class F>
Seg lingTokens(const F& f, Reach<typename F::Pos>& at, typename F::Pos& x, const typename F::Pos& z,
               bool head, bool lastAll) {
  using Pos = typename F::Pos;
  Reach<Pos> next;
  while (F::before(x, z)) {
    const Kind k = f.kind(x);
    if (k == Kind::Percent) break;
    next.clear();
    bool ranOut = false, mismatch = false;
    if (k == Kind::Escape && head) {
      Pos y = x;
      f.pNext(y);
      if (!F::before(y, z)) return Seg::NoMatch;  // unvalidated trailing escape
      for (size_t i = 0; i < at.size(); ++i) {
        if (f.sDone(at[i])) {
          ranOut = true;
        } else if (f.linEscape(y, at[i])) {
          Pos e = at[i];
          f.sNext(e);
          next.add(e);
        } else {
          mismatch = true;
        }
      }
      f.pNext(y);
      x = y;
    } else if (k == Kind::Underscore) {
      for (size_t i = 0; i < at.size(); ++i) {
        if (f.sDone(at[i])) {
          ranOut = true;
          continue;
        }
        Pos e = at[i];
        f.sNext(e);
        next.add(e);
      }
      f.pNext(x);
    } else {
      Pos a = x;
      if (k == Kind::Escape) {
        Pos y = x;
        f.pNext(y);
        if (F::before(y, z)) a = y;
      }
      Pos b = a;
      f.pNext(b);
      while (F::before(b, z) && f.kind(b) == Kind::Literal) f.pNext(b);
      // A head that ends with the pattern needs the end of the string, which the longest
      // match reaches if any does; one that ends at a '%' needs its smallest end where more
      // than '%' follows.
      bool all = lastAll;
      if (F::before(b, z) && f.kind(b) != Kind::Percent)
        all = true;
      else if (head)
        all = F::before(b, z) && !onlyPercents(f, b, z);
      for (size_t i = 0; i < at.size(); ++i) {
        if (runEnds(f, at[i], a, b, all, [&](const Pos& e) { next.add(e); })) continue;
        (f.sDone(at[i]) ? ranOut : mismatch) = true;
      }
      x = b;
    }
    if (next.empty()) return ranOut && !mismatch ? Seg::Abort : Seg::NoMatch;
    at.assign(next);
  }
  return Seg::Match;
}

// A random-access unit policy seen as the string and pattern sides of lingTokens: offsets,
// with the string matched up to se and the pattern read up to pe.
template <class U>
struct RandomSides {
  using Pos = uint32_t;
  const U& u;
  const uint8_t *s, *p;
  uint32_t se, pe;
  const CharsetHandle* h;
  NlsContext* ctx;
  static bool before(Pos a, Pos b) { return a < b; }
  Kind kind(Pos x) const { return u.kind(p + x, u.len(p, x, pe)); }
  void pNext(Pos& x) const { x += u.len(p, x, pe); }
  bool sDone(Pos r) const { return r >= se; }
  void sNext(Pos& r) const { r += u.len(s, r, se); }
  Pos sEnd() const { return se; }
  Pos unitBefore(Pos r, Pos e) const { return u.back(s, e, r); }
  bool linRun(Pos& r, Pos a, Pos b, Pos lim) const {
    uint32_t count = 0, consumed = 0;
    if (!lxpLinMatch(s + r, lim - r, p + a, b - a, &count, &consumed, kRunFlags, h, ctx))
      return false;
    r += clampTo(consumed, lim - r);
    return true;
  }
  bool linEscape(Pos y, Pos r) const {
    const uint32_t ly = u.len(p, y, pe), lr = u.len(s, r, se);
    return lxsCmpStr(s + r, lr, p + y, ly, LXK_NLS_DEFAULT, h, ctx) == 0;
  }
};

// Every start k of a match of the segment seg that ends at string offset y and begins at
// or after lo (the longest first, or that alone), added to out. The call reports no match of
// no bytes in a stretch that is not empty: the empty stretch at y, which an ignorable
// segment matches, is asked for on its own, unless a shorter stretch of ignorable text
// already failed to match.
template <class U>
void tailStarts(const U& u, const uint8_t* s, uint32_t lo, uint32_t y, const uint8_t* seg,
                uint32_t segLen, bool all, Reach<uint32_t>& out, const CharsetHandle* h,
                NlsContext* ctx) {
  bool any = false;
  for (uint32_t from = lo; from < y;) {
    uint32_t before = 0, consumed = 0;
    if (!lxpLinDirMatch(s + from, y - from, seg, segLen, &before, &consumed, kTailFlags, h, ctx)) {
      if (any) return;
      break;
    }
    const uint32_t k = y - clampTo(consumed, y - from);
    out.add(k);
    if (!all) return;
    any = true;
    from = k + u.len(s, k, y);
  }
  uint32_t before = 0, consumed = 0;
  if (lxpLinDirMatch(s + y, 0, seg, segLen, &before, &consumed, kTailFlags, h, ctx)) out.add(y);
}

template <class U>
int lingPlan(const U& u, const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
             uint32_t options, uint32_t* status, const CharsetHandle* h, NlsContext* ctx) {
  if (u.hasEscape() && !(options & LXK_OPT_ESCAPES_VALID) && !validEscapes(u, p, m))
    return malformed(status);
  RandomSides<U> f{u, s, p, n, m, h, ctx};

  // Head: runs go whole to lxpLinMatch, '_' takes one unit, an escape pair is compared
  // with lxsCmpStr. Runs here are matched up to the end of the string.
  Reach<uint32_t> at(0u);
  uint32_t x = 0;
  if (lingTokens(f, at, x, m, true, false) != Seg::Match) return 0;
  if (x >= m) return at.back() == n ? 1 : 0;
  const uint32_t ss = at.front();
  uint32_t pe = m;
  const uint32_t P = x;
  const uint32_t firstPercentEnd = P + u.len(p, P, pe);

  // Tail: segments matched against the end of the unclaimed string with lxpLinDirMatch,
  // from every place where the part after them can begin.
  Reach<uint32_t> ends(n), next;
  const bool tailMatches =
      walkTail(u, p, pe, P, firstPercentEnd, [&](const TailUnit& t, uint32_t& tailEnd) {
        next.clear();
        if (!t.escaped && t.kind == Kind::Underscore) {
          for (size_t i = 0; i < ends.size(); ++i)
            if (ends[i] > ss) next.add(u.back(s, ends[i], ss));
          tailEnd = t.at;
        } else {
          uint32_t a = t.at, before = t.before;
          if (!t.escaped) {
            while (a > P) {  // the run ending at t.at
              const uint32_t b = u.back(p, a, P);
              if (u.kind(p + b, a - b) != Kind::Literal) break;
              a = b;
            }
            before = a;
          }
          // Its shorter matches count where the pattern before it is more than '%'.
          const bool all = !onlyPercents(f, P, before);
          for (size_t i = 0; i < ends.size(); ++i)
            tailStarts(u, s, ss, ends[i], p + a, tailEnd - a, all, next, h, ctx);
          tailEnd = before;
        }
        if (next.empty()) return false;
        ends.assign(next);
        return true;
      });
  if (!tailMatches) return 0;
  const uint32_t se = ends.back();

  // Middle: each segment at the leftmost place where it fits, ending as early as it can
  // where another segment follows.
  f.se = se;
  f.pe = pe;
  uint32_t r = ss;
  x = firstPercentEnd;
  InterruptPoll poll;
  for (;;) {
    while (x < pe && u.kind(p + x, u.len(p, x, pe)) == Kind::Percent) x += u.len(p, x, pe);
    if (x >= pe) return 1;
    bool plain = false;
    const uint32_t z = segmentEnd(u, p, x, pe, plain);
    const bool last = onlyPercents(f, z, pe);
    for (uint32_t B = r;;) {
      // A segment that is one literal run: the search form finds the first string position
      // where the run matches, instead of a prefix match at every position before it. It
      // finds no run that is all ignorable: that one matches the empty stretch at B.
      if (plain) {
        uint32_t offset = 0, second = 0;
        if (B < se &&
            lxpLinMatch(s + B, se - B, p + x, z - x, &offset, &second, kSearchFlags, h, ctx)) {
          B += clampTo(offset, se - B);
          if (poll.passed(offset)) return 0;
        } else if (lxpLinMatch(s + B, 0, p + x, z - x, &offset, &second, kRunFlags, h, ctx)) {
          r = B;
          break;
        } else {
          return 0;
        }
      }
      Reach<uint32_t> got(B);
      uint32_t y = x;
      const Seg res = lingTokens(f, got, y, z, false, !last);
      if (res == Seg::Match) {
        r = got.front();
        break;
      }
      if (res == Seg::Abort || B >= se) return 0;
      const uint32_t unit = u.len(s, B, se);
      if (poll.passed(unit + (z - x))) return 0;  // what an attempt may compare
      B += unit;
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
//   pEnd()                       a pattern position before which every unit is undone
//   pRawEnd(x)                   at the end of the pattern bytes (validation)
//   pLen(x)                      length of the pattern unit at x (0: cannot step)
//   sNext(x), pNext(x)           step over one unit
//   before(a, b)                 a lies before b
//   kind(x)                      what the pattern unit at x is
//   same(pat, str)               binary equality of two units
//   sEnd(), unitBefore(r, e)     the end of the string; the unit before e, walking from r
//   linRun(str, a, b, lim)       the run [a, b) at str within the string up to lim by the
//                                collation, the longest match (str advanced)
//   linEscape(pat, str)          an escaped unit against one string unit by the collation

// The start of the string unit before e, walking forward from r (r before e).
template <class F>
typename F::Pos walkToUnitBefore(const F& f, typename F::Pos r, const typename F::Pos& e) {
  for (;;) {
    typename F::Pos y = r;
    f.sNext(y);
    if (!F::before(y, e)) return r;
    r = y;
  }
}

// Validation of the escapes, over the forward walk.
template <class F>
bool forwardValid(F& f) {
  using Pos = typename F::Pos;
  for (Pos x = f.pBegin(); !f.pRawEnd(x);) {
    if (f.pLen(x) == 0) return false;
    const Kind k = f.kind(x);
    f.pNext(x);
    if (k != Kind::Escape) continue;
    if (f.pRawEnd(x) || f.pLen(x) == 0 || f.kind(x) == Kind::Literal) return false;
    f.pNext(x);
  }
  return true;
}

// Validation and the ends; 1 to go on, else the answer (0, or 0 with the status set).
template <class F>
int forwardPrepare(F& f, uint32_t options, uint32_t* status) {
  if (f.hasEscape() && !(options & LXK_OPT_ESCAPES_VALID) && !forwardValid(f))
    return malformed(status);
  switch (f.prepare()) {
    case Prep::Ok:
      return 1;
    case Prep::NoMatch:
      return 0;
    case Prep::Malformed:
      return malformed(status);
  }
  return 0;
}

// The end of the middle segment from x: the next unescaped '%' or the pattern's end.
template <class F>
typename F::Pos forwardSegmentEnd(const F& f, typename F::Pos z) {
  while (!f.pDone(z) && f.kind(z) != Kind::Percent) {
    const bool esc = f.kind(z) == Kind::Escape;
    f.pNext(z);
    if (esc && !f.pDone(z)) f.pNext(z);
  }
  return z;
}

template <class F>
Seg forwardSegment(F& f, typename F::Pos x, const typename F::Pos& z, typename F::Pos& r) {
  while (F::before(x, z)) {
    Kind k = f.kind(x);
    if (k == Kind::Escape) {
      typename F::Pos y = x;
      f.pNext(y);
      if (F::before(y, z)) {  // the unit after the escape is a literal
        x = y;
        k = Kind::Literal;
      }
    }
    if (f.sDone(r)) return Seg::Abort;
    if (k != Kind::Underscore && !f.same(x, r)) return Seg::NoMatch;
    f.sNext(r);
    f.pNext(x);
  }
  return Seg::Match;
}

// The middle, with the end rule: the segments after the head's '%' (x past it), each at
// the leftmost start from r where attempt(B, x, z, last, end) matches it and, for the last
// one, ends with the string. Starts run up to the end of the string, where an ignorable
// segment matches the empty stretch.
template <class F, class Attempt>
int forwardMiddle(F& f, typename F::Pos x, typename F::Pos r, Attempt attempt) {
  using Pos = typename F::Pos;
  InterruptPoll poll;  // counts starts, a byte or more each
  for (;;) {
    while (!f.pDone(x) && f.kind(x) == Kind::Percent) f.pNext(x);
    if (f.pDone(x)) return 1;
    const Pos z = forwardSegmentEnd(f, x);
    const bool last = f.pDone(z);
    for (Pos B = r;;) {
      Pos end = B;
      const Seg res = attempt(B, x, z, last, end);
      if (res == Seg::Abort) return 0;
      if (res == Seg::Match && (!last || f.sDone(end))) {
        if (last) return 1;
        r = end;
        break;
      }
      if (f.sDone(B) || poll.passed(1)) return 0;  // no further start
      f.sNext(B);
    }
    x = z;
  }
}

// Binary comparison.
template <class F>
int forwardPlan(F& f, uint32_t options, uint32_t* status) {
  using Pos = typename F::Pos;
  if (forwardPrepare(f, options, status) == 0) return 0;

  // Head.
  Pos x = f.pBegin(), r = f.sBegin();
  while (!f.pDone(x)) {
    const Kind k = f.kind(x);
    if (k == Kind::Percent) break;
    if (f.sDone(r)) return 0;
    if (k == Kind::Escape) {
      f.pNext(x);
      if (f.pDone(x)) return 0;  // unvalidated trailing escape
      if (!f.same(x, r)) return 0;
    } else if (k != Kind::Underscore && !f.same(x, r)) {
      return 0;
    }
    f.pNext(x);
    f.sNext(r);
  }
  if (f.pDone(x)) return f.sDone(r) ? 1 : 0;
  f.pNext(x);
  return forwardMiddle(f, x, r, [&](const Pos& B, const Pos& a, const Pos& z, bool, Pos& end) {
    end = B;
    return forwardSegment(f, a, z, end);
  });
}

// Linguistic comparison: the head and each segment read by lingTokens.
template <class F>
int forwardLingPlan(F& f, uint32_t options, uint32_t* status) {
  using Pos = typename F::Pos;
  if (forwardPrepare(f, options, status) == 0) return 0;

  Reach<Pos> at(f.sBegin());
  Pos x = f.pBegin();
  if (lingTokens(f, at, x, f.pEnd(), true, false) != Seg::Match) return 0;
  if (f.pDone(x)) return f.sDone(at.back()) ? 1 : 0;
  f.pNext(x);
  // The last segment must end with the string, which its longest match reaches if any
  // does; an earlier one goes on from its smallest end.
  return forwardMiddle(f, x, at.front(),
                       [&](const Pos& B, const Pos& a, const Pos& z, bool last, Pos& end) {
                         at.reset(B);
                         Pos y = a;
                         const Seg res = lingTokens(f, at, y, z, false, !last);
                         if (res == Seg::Match) end = last ? at.back() : at.front();
                         return res;
                       });
}

}  // namespace lxk::like

#endif  // LXK_LIKE_PLAN_H
