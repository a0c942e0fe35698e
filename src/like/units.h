// Unit policies of the LIKE plans (plan.h): how each class measures a unit forward and
// backward, recognises the wildcards and the escape, and compares two units.
#ifndef LXK_LIKE_UNITS_H
#define LXK_LIKE_UNITS_H

#include <stdint.h>
#include <string.h>

#include "frame/access.h"
#include "frame/nls.h"
#include "like/plan.h"
#include "lxk/records.h"

namespace lxk::like {

inline uint32_t minu(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

// The escape argument; len 0: no escape in force.
struct Escape {
  const uint8_t* b = nullptr;
  uint32_t len = 0;
  Escape() = default;
  Escape(const uint8_t* e, uint32_t n) : b(e), len(e ? n : 0) {}
  bool at(const uint8_t* u, uint32_t l) const { return l == len && memcmp(u, b, l) == 0; }
};

// Shared by the random-access policies: two units are equal when they have the same
// length and the same bytes.
struct SameBytes {
  static bool same(const uint8_t* a, uint32_t la, const uint8_t* b, uint32_t lb) {
    return la == lb && memcmp(a, b, la) == 0;
  }
};

// ---- Single byte: every byte a unit. ----
struct ByteUnits {
  static constexpr bool kByteSearch = true;
  static constexpr bool kSkipTable = true;
  uint8_t percent, underscore;
  bool esc;
  uint8_t e;
  static uint32_t len(const uint8_t*, uint32_t, uint32_t) { return 1; }
  static uint32_t back(const uint8_t*, uint32_t x, uint32_t) { return x - 1; }
  bool hasEscape() const { return esc; }
  Kind kind(const uint8_t* u, uint32_t) const {
    if (esc && *u == e) return Kind::Escape;
    if (*u == percent) return Kind::Percent;
    if (*u == underscore) return Kind::Underscore;
    return Kind::Literal;
  }
  static bool same(const uint8_t* a, uint32_t, const uint8_t* b, uint32_t) { return *a == *b; }
  static bool searchable(const uint8_t*, uint32_t) { return true; }
  // The end of the literal bytes from x.
  uint32_t plainEnd(const uint8_t* p, uint32_t x, uint32_t pe) const {
    return like::plainEnd(p, x, pe, percent, underscore, esc ? e : percent, false);
  }
};

// ---- UTF-16 big-endian. ----
inline bool highSurrogate(uint8_t b) {
  return (b & 0xFC) == 0xD8;
}
inline bool lowSurrogate(uint8_t b) {
  return (b & 0xFC) == 0xDC;
}

// Wildcards: 00 25 / FF 05 and 00 5F / FF 3F; the escape: its first two (or four) bytes.
struct U16Kinds {
  Escape e;
  bool hasEscape() const { return e.len != 0; }
  Kind kind(const uint8_t* u, uint32_t l) const {
    if (l == 2) {
      if (e.at(u, l)) return Kind::Escape;
      if ((u[0] == 0x00 && u[1] == 0x25) || (u[0] == 0xFF && u[1] == 0x05)) return Kind::Percent;
      if ((u[0] == 0x00 && u[1] == 0x5F) || (u[0] == 0xFF && u[1] == 0x3F)) return Kind::Underscore;
    } else if (l == 4 && e.at(u, l)) {
      return Kind::Escape;
    }
    return Kind::Literal;
  }
};

// Code units: two bytes each, surrogates without meaning.
struct U16Units : U16Kinds, SameBytes {
  static constexpr bool kByteSearch = false;
  static constexpr bool kSkipTable = false;
  static uint32_t len(const uint8_t*, uint32_t x, uint32_t e) { return minu(2, e - x); }
  static uint32_t back(const uint8_t*, uint32_t x, uint32_t lo) { return x - lo >= 2 ? x - 2 : lo; }
  static bool searchable(const uint8_t*, uint32_t) { return false; }
};

// Code points: a high surrogate with at least four bytes left makes a four-byte unit.
struct U16Points : U16Kinds, SameBytes {
  static constexpr bool kByteSearch = false;
  static constexpr bool kSkipTable = false;
  static uint32_t len(const uint8_t* b, uint32_t x, uint32_t e) {
    if (e - x >= 4 && highSurrogate(b[x])) return 4;
    return minu(2, e - x);
  }
  static uint32_t back(const uint8_t* b, uint32_t x, uint32_t lo) {
    if (x - lo >= 4 && lowSurrogate(b[x - 2]) && highSurrogate(b[x - 4])) return x - 4;
    return x - lo >= 2 ? x - 2 : lo;
  }
  static bool searchable(const uint8_t*, uint32_t) { return false; }
};

// ---- UTF-8 family. ----
inline bool startByte(uint8_t b) {
  return b < 0x80 || b >= 0xC0;
}
inline bool fourByteLead(const uint8_t* b, uint32_t x, uint32_t e) {
  if (e - x < 4) return false;
  const uint32_t v = (uint32_t(b[x]) << 8) | b[x + 1];
  return v >= 0xF090 && v <= 0xF48F;
}
inline bool surrogatePair(const uint8_t* b, uint32_t x, uint32_t e) {
  return e - x >= 6 && b[x] == 0xED && (b[x + 1] >> 4) == 0xA && b[x + 3] == 0xED &&
         (b[x + 4] >> 4) == 0xB;
}

// Wildcards 0x25 / EF BC 85 and 0x5F / EF BC BF (UTFE: 0x6C / DD 73 67 46, 0x6D /
// DD 73 68 73); the escape is one byte.
struct U8Kinds {
  const CharClassTable* table;
  bool utfe;
  bool esc;
  uint8_t e;
  bool hasEscape() const { return esc; }
  Kind kind(const uint8_t* u, uint32_t l) const {
    if (l == 1) {
      if (esc && u[0] == e) return Kind::Escape;
      if (u[0] == (utfe ? 0x6C : 0x25)) return Kind::Percent;
      if (u[0] == (utfe ? 0x6D : 0x5F)) return Kind::Underscore;
    } else if (l == 3 && !utfe && u[0] == 0xEF && u[1] == 0xBC) {
      if (u[2] == 0x85) return Kind::Percent;
      if (u[2] == 0xBF) return Kind::Underscore;
    } else if (l == 4 && utfe && u[0] == 0xDD && u[1] == 0x73) {
      if (u[2] == 0x67 && u[3] == 0x46) return Kind::Percent;
      if (u[2] == 0x68 && u[3] == 0x73) return Kind::Underscore;
    }
    return Kind::Literal;
  }
  // The end of the one-byte literal units from x: ASCII bytes other than the wildcards
  // and the escape (UTFE: units of width 1 by the class table).
  uint32_t plainEnd(const uint8_t* p, uint32_t x, uint32_t pe) const {
    if (!utfe) return like::plainEnd(p, x, pe, 0x25, 0x5F, esc ? e : 0x25, true);
    while (x < pe && classWidth(table, p[x]) == 1 && kind(p + x, 1) == Kind::Literal) ++x;
    return x;
  }
  static uint32_t backToStart(const uint8_t* b, uint32_t x, uint32_t lo) {
    uint32_t y = x - 1;
    while (y > lo && !startByte(b[y])) --y;
    return y;
  }
};

// Class-table characters: "_" takes one three-byte half of a six-byte pair.
struct U8Chars : U8Kinds, SameBytes {
  static constexpr bool kByteSearch = true;
  static constexpr bool kSkipTable = false;
  uint32_t len(const uint8_t* b, uint32_t x, uint32_t e) const {
    return minu(classWidth(table, b[x]), e - x);
  }
  static uint32_t back(const uint8_t* b, uint32_t x, uint32_t lo) { return backToStart(b, x, lo); }
  // UTF-8 synchronises itself: a literal that begins with a start byte occurs byte-wise
  // exactly where it occurs character-wise (in well-formed text).
  static bool searchable(const uint8_t* lit, uint32_t) { return startByte(lit[0]); }
};

// Code points: four-byte characters and six-byte surrogate pairs are one unit.
struct U8Points : U8Kinds, SameBytes {
  static constexpr bool kByteSearch = true;
  static constexpr bool kSkipTable = false;
  uint32_t len(const uint8_t* b, uint32_t x, uint32_t e) const {
    if (fourByteLead(b, x, e)) return 4;
    if (surrogatePair(b, x, e)) return 6;
    return minu(classWidth(table, b[x]), e - x);
  }
  static uint32_t back(const uint8_t* b, uint32_t x, uint32_t lo) {
    if (x - lo >= 6 && surrogatePair(b, x - 6, x)) return x - 6;
    if (x - lo >= 4 && fourByteLead(b, x - 4, x)) return x - 4;
    return backToStart(b, x, lo);
  }
  // A literal with a surrogate half could meet half of a pair in the string.
  static bool searchable(const uint8_t* lit, uint32_t n) {
    return startByte(lit[0]) && memchr(lit, 0xED, n) == nullptr;
  }
};

// ---------------------------------------------------------------------------------------
// Forward-only policies. Positions are byte offsets, except for the cursor class.

// The wildcard forms of a class-table multibyte set: one-byte form and second form.
struct MbForms {
  uint8_t p1 = 0x25, u1 = 0x5F;
  uint8_t p2[4] = {0, 0, 0, 0}, u2[4] = {0, 0, 0, 0};
  uint32_t p2len = 0, u2len = 0;
};

// Offsets over one string with units measured by the class table.
struct TableSide {
  const uint8_t* b;
  uint32_t n;
  const CharClassTable* table;
  uint32_t len(uint32_t x) const { return x < n ? minu(classWidth(table, b[x]), n - x) : 0; }
};

// Class-table multibyte sets (and UTFE, UTF-16LE, UTF-32, whose class tables give their
// fixed or lead-byte widths).
struct MbPolicy {
  using Pos = uint32_t;
  TableSide s, p;
  MbForms w;
  Escape e;
  const CharsetHandle* h;
  NlsContext* ctx;

  Prep prepare() const { return Prep::Ok; }
  Pos sBegin() const { return 0; }
  Pos pBegin() const { return 0; }
  bool sDone(Pos x) const { return x >= s.n; }
  bool pDone(Pos x) const { return x >= p.n; }
  bool pRawEnd(Pos x) const { return x >= p.n; }
  uint32_t pLen(Pos x) const { return p.len(x); }
  void sNext(Pos& x) const { x += s.len(x); }
  void pNext(Pos& x) const { x += p.len(x); }
  static bool before(Pos a, Pos b) { return a < b; }
  bool hasEscape() const { return e.len != 0; }
  Kind kind(Pos x) const {
    const uint32_t l = p.len(x);
    const uint8_t* u = p.b + x;
    if (l == 1) {
      if (e.len != 0 && u[0] == e.b[0]) return Kind::Escape;
      if (u[0] == w.p1) return Kind::Percent;
      if (u[0] == w.u1) return Kind::Underscore;
      return Kind::Literal;
    }
    if (l == w.p2len && memcmp(u, w.p2, l) == 0) return Kind::Percent;
    if (l == w.u2len && memcmp(u, w.u2, l) == 0) return Kind::Underscore;
    return Kind::Literal;
  }
  bool same(Pos x, Pos r) const {
    const uint32_t lx = p.len(x), lr = s.len(r);
    if (lx == 1 && lr == 1) return p.b[x] == s.b[r];
    return lx == lr && memcmp(p.b + x, s.b + r, lx) == 0;
  }
  Pos pEnd() const { return p.n; }
  Pos sEnd() const { return s.n; }
  Pos unitBefore(Pos r, Pos e) const { return walkToUnitBefore(*this, r, e); }
  bool linRun(Pos& r, Pos a, Pos z, Pos lim) const {
    uint32_t count = 0, consumed = 0;
    if (!lxpLinMatch(s.b + r, lim - r, p.b + a, z - a, &count, &consumed, kRunFlags, h, ctx))
      return false;
    r += clampTo(consumed, lim - r);
    return true;
  }
  bool linEscape(Pos x, Pos r) const {
    return lxsCmpStr(p.b + x, p.len(x), s.b + r, s.len(r), LXK_NLS_DEFAULT, h, ctx) == 0;
  }
};

// Shift-sensitive sets: positions are cursors, which carry the shift state.
struct CursorPolicy {
  using Pos = CharCursor;
  CharCursor s0, p0;
  int64_t sLast = -1, pLast = -1;  // offset of the last character; -1: none
  const uint8_t *sb, *pb;
  uint32_t sn, pn;
  const CharClassTable* table;
  uint8_t pc, us;  // one-byte wildcards
  Escape e;
  const CharsetHandle* h;
  NlsContext* ctx;

  static int64_t off(const CharCursor& c) { return c.pos - c.start; }
  static bool rawEnd(const CharCursor& c) { return atEnd(&c); }
  // One step, never past the end and always forward.
  void next(CharCursor& c) const {
    if (rawEnd(c)) {
      ++c.pos;
      return;
    }
    uint8_t* before = c.pos;
    step(&c, table);
    if (c.pos <= before) c.pos = before + 1;
    if (c.pos > c.start + c.length) c.pos = c.start + c.length;
  }
  uint32_t lenAt(const CharCursor& c) const {
    if (rawEnd(c)) return 0;
    CharCursor d = c;
    next(d);
    return static_cast<uint32_t>(d.pos - c.pos);
  }
  // The last character's offset: count the characters, step one fewer.
  int64_t lastOf(const uint8_t* b, uint32_t n, const CharCursor& c0) const {
    const uint64_t count = lxsCntChar(b, n, 0x20001000, h, ctx);
    if (count == 0) return -1;
    CharCursor c = c0;
    for (uint64_t i = 1; i < count && !rawEnd(c); ++i) next(c);
    return rawEnd(c) ? -1 : off(c);
  }
  Prep prepare() {
    sLast = lastOf(sb, sn, s0);
    pLast = lastOf(pb, pn, p0);
    return Prep::Ok;
  }
  Pos sBegin() const { return s0; }
  Pos pBegin() const { return p0; }
  bool sDone(const Pos& c) const { return off(c) > sLast || rawEnd(c); }
  bool pDone(const Pos& c) const { return off(c) > pLast || rawEnd(c); }
  bool pRawEnd(const Pos& c) const { return rawEnd(c); }
  uint32_t pLen(const Pos& c) const { return lenAt(c); }
  void sNext(Pos& c) const { next(c); }
  void pNext(Pos& c) const { next(c); }
  static bool before(const Pos& a, const Pos& b) { return a.pos < b.pos; }
  bool hasEscape() const { return e.len != 0; }
  bool oneByte(const CharCursor& c) const {
    if (c.singleByte) return true;
    if (h->csFlags & LXK_CS_UTF16) return false;
    if (c.shiftSensitive) return c.shiftState == 0;
    return (table->entry[*c.pos] & 3) == 0;
  }
  Kind kind(const Pos& c) const {
    if (oneByte(c)) {
      const uint8_t b = *c.pos;
      if (e.len != 0 && b == e.b[0]) return Kind::Escape;
      if (b == pc) return Kind::Percent;
      if (b == us) return Kind::Underscore;
      return Kind::Literal;
    }
    if (lxmctex(&c, 0x25, ctx)) return Kind::Percent;
    if (lxmctex(&c, 0x5F, ctx)) return Kind::Underscore;
    return Kind::Literal;
  }
  bool same(const Pos& x, const Pos& r) const {
    if (oneByte(x)) return oneByte(r) && *x.pos == *r.pos;
    return lxmbteqx(&x, &r, table, charsetDataTable(ctx)) != 0;
  }
  // Moves a string cursor forward by at least the given number of bytes.
  void advanceBytes(Pos& c, uint32_t bytes) const {
    const int64_t target = off(c) + bytes;
    while (off(c) < target && !rawEnd(c)) next(c);
  }
  // The pattern position past its last unit, and the string's end (read for its offset).
  Pos pEnd() const {
    CharCursor c = p0;
    c.pos = c.start + (pLast + 1);
    return c;
  }
  Pos sEnd() const {
    CharCursor c = s0;
    c.pos = c.start + sn;
    return c;
  }
  Pos unitBefore(const Pos& r, const Pos& e) const { return walkToUnitBefore(*this, r, e); }
  bool linRun(Pos& r, const Pos& a, const Pos& z, const Pos& lim) const {
    CharCursor sc = r, pc2 = a;
    uint32_t count = 0, consumed = 0;
    const uint64_t rest = static_cast<uint64_t>(lim.pos - r.pos);
    const uint64_t runLen = static_cast<uint64_t>(z.pos - a.pos);
    if (!lxpoLinMatch(&sc, rest, &pc2, runLen, &count, &consumed, kRunFlags, h, ctx)) return false;
    advanceBytes(r, clampTo(consumed, static_cast<uint32_t>(rest)));
    return true;
  }
  bool linEscape(const Pos& x, const Pos& r) const {
    CharCursor pc2 = x, sc = r;
    return lxoCmpStr(&pc2, lenAt(x), &sc, lenAt(r), LXK_NLS_DEFAULT, ctx) == 0;
  }
};

// Composed characters: units measured with lxoSkip(0x4000); ends found by a forward walk.
struct ComposedSide {
  const uint8_t* b;
  uint32_t n;
  uint32_t end = 0;  // bytes covered by the units the walk found
  mutable CharCursor c;
  NlsContext* ctx;
  uint32_t len(uint32_t x) const {
    if (x >= n) return 0;
    c.pos = const_cast<uint8_t*>(b) + x;
    return minu(static_cast<uint32_t>(lxoSkip(&c, 1, 0x4000, ctx)), n - x);
  }
};

struct ComposedPolicy {
  using Pos = uint32_t;
  ComposedSide s, p;
  bool utf16;  // wildcards and escape of UTF-16; else of the UTF-8 family
  bool utfe;
  bool readStatus;  // UTF-16: status 14 after the first step stops the match
  Escape e;
  const CharsetHandle* h;
  NlsContext* ctx;
  mutable bool failed = false;  // a composition could not be made: the answer is unknown

  // Whether the helper that answered 0 failed rather than found no match.
  bool check(int r) const {
    if (r == 0 && ctx->status == LXK_STATUS_INVALID_DATA) failed = true;
    return r != 0;
  }

  // Walks a side to its end; the first step's status 14 gives NoMatch, and in the
  // pattern a walk that stops short with status 14 makes it malformed.
  Prep walk(ComposedSide& side, bool pattern) const {
    uint32_t x = 0;
    bool first = true;
    while (x < side.n) {
      const uint32_t l = side.len(x);
      if (first && readStatus && ctx->status == LXK_STATUS_BEYOND_STRING) return Prep::NoMatch;
      first = false;
      if (l == 0) {
        if (pattern && readStatus && ctx->status == LXK_STATUS_BEYOND_STRING)
          return Prep::Malformed;
        break;
      }
      x += l;
    }
    side.end = x;
    return Prep::Ok;
  }
  Prep prepare() {
    const Prep ps = walk(s, false);
    if (ps != Prep::Ok) return ps;
    return walk(p, true);
  }
  Pos sBegin() const { return 0; }
  Pos pBegin() const { return 0; }
  bool sDone(Pos x) const { return x >= s.end; }
  bool pDone(Pos x) const { return x >= p.end; }
  bool pRawEnd(Pos x) const { return x >= p.n; }
  uint32_t pLen(Pos x) const { return p.len(x); }
  void sNext(Pos& x) const {
    const uint32_t l = s.len(x);
    x += l ? l : 1;
  }
  void pNext(Pos& x) const {
    const uint32_t l = p.len(x);
    x += l ? l : 1;
  }
  static bool before(Pos a, Pos b) { return a < b; }
  bool hasEscape() const { return e.len != 0; }
  Kind kind(Pos x) const {
    const uint32_t l = p.len(x);
    const uint8_t* u = p.b + x;
    if (utf16) {
      if ((e.len == 2 || e.len == 4) && e.at(u, l)) return Kind::Escape;
      if (l != 2) return Kind::Literal;
      if ((u[0] == 0x00 && u[1] == 0x25) || (u[0] == 0xFF && u[1] == 0x05)) return Kind::Percent;
      if ((u[0] == 0x00 && u[1] == 0x5F) || (u[0] == 0xFF && u[1] == 0x3F)) return Kind::Underscore;
      return Kind::Literal;
    }
    if (e.len != 0 && e.at(u, l)) return Kind::Escape;
    const U8Kinds k{nullptr, utfe, false, 0};
    return k.kind(u, l);
  }
  bool same(Pos x, Pos r) const {
    const uint32_t lx = p.len(x), lr = s.len(r);
    if (lx == lr && memcmp(p.b + x, s.b + r, lx) == 0) return true;
    return check(lxkCmpComposed(s.b + r, lr, p.b + x, lx, h, ctx));
  }
  // String bytes from r whose composed form is `composed` bytes long (whole units), or 0.
  uint32_t originalBytes(Pos r, uint32_t composed) const;
  // A window of whole string units from r, long enough for a run of the given length.
  uint32_t window(Pos r, uint32_t runLen) const {
    const uint32_t want = 3 * runLen + 32;
    uint32_t x = r;
    while (x < s.end && x - r < want) sNext(x);
    return minu(x, s.n) - r;
  }
  Pos pEnd() const { return p.end; }
  Pos sEnd() const { return s.n; }
  Pos unitBefore(Pos r, Pos e) const { return walkToUnitBefore(*this, r, e); }
  bool linRun(Pos& r, Pos a, Pos z, Pos lim) const {
    uint32_t count = 0, consumed = 0;
    const uint32_t rest = lim - r;
    if (lxpLinMatch(s.b + r, rest, p.b + a, z - a, &count, &consumed, kRunFlags, h, ctx)) {
      r += clampTo(consumed, rest);
      return true;
    }
    const uint32_t win = minu(window(r, z - a), rest);
    if (!check(lxkLinMatchComposed(p.b + a, z - a, s.b + r, win, &count, &consumed, h, ctx)))
      return false;
    // The count is in composed bytes: take the string units that compose to that length.
    const uint32_t orig = originalBytes(r, consumed);
    if ((orig == 0 && consumed != 0) || orig > rest) return false;
    r += orig;
    return true;
  }
  bool linEscape(Pos x, Pos r) const {
    const uint32_t lx = p.len(x), lr = s.len(r);
    if (lxsCmpStr(s.b + r, lr, p.b + x, lx, LXK_NLS_DEFAULT, h, ctx) == 0) return true;
    uint32_t count = 0, consumed = 0;
    return check(lxkLinMatchComposed(s.b + r, lr, p.b + x, lx, &count, &consumed, h, ctx));
  }
};

}  // namespace lxk::like

#endif  // LXK_LIKE_UNITS_H
