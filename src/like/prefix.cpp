// lxkLikPatPref: the literal head of a LIKE pattern, its lengths and the pattern's shape.
// One walk (prefixPlan) over a class policy: single-byte, UTF-16, UTF-8 family and
// class-table multibyte sets walk byte offsets; shift-sensitive sets walk a CharCursor and
// copy the head with lxoCpChar, closing it with a shift-in byte.
#include <string.h>

#include "frame/access.h"
#include "frame/nls.h"
#include "like/like.h"
#include "like/plan.h"
#include "like/units.h"
#include "lxk/lxk.h"

namespace lxk::like {
namespace {

enum Shape : uint8_t {
  kNoWildcard = 0x01,
  kTrailingPercent = 0x06,
  kTrailingUnderscore = 0x0A,
  kHeadAndMore = 0x10,
  kLeadingWildcard = 0x20,
  kWildcardsOnly = 0x40
};

// Offsets over the pattern; the class decides the units and the wildcard forms.
struct OffsetWalk {
  enum class Class : uint8_t { SingleByte, Utf16, Utf8, Table };
  Class cls;
  const uint8_t* p;
  uint32_t n;
  uint32_t x = 0;
  int64_t lastStart = -1;  // Utf8 and Table: units start at or before it
  uint32_t w = 1;          // Utf16: unit width
  const CharClassTable* table = nullptr;
  uint8_t p1 = 0x25, u1 = 0x5F;  // one-byte forms
  uint8_t p2[4] = {0, 0, 0, 0}, u2[4] = {0, 0, 0, 0};
  uint32_t p2len = 0, u2len = 0;
  Escape e;
  uint8_t* head;
  uint64_t headBytes = 0;

  static constexpr uint32_t malformedCode(Class c) {
    return c == Class::SingleByte ? LXK_LIKE_BAD_ESCAPE : LXK_LIKE_MALFORMED;
  }
  uint32_t phase1Malformed() const { return malformedCode(cls); }
  uint32_t phase2Malformed() const { return malformedCode(cls); }

  bool more() const {
    switch (cls) {
      case Class::SingleByte:
        return x < n;
      case Class::Utf16:
        return uint64_t(x) + w <= n;
      case Class::Utf8:
      case Class::Table:
        return int64_t(x) <= lastStart;
    }
    return false;
  }
  uint32_t len() const {
    switch (cls) {
      case Class::SingleByte:
        return 1;
      case Class::Utf16:
        return w;
      case Class::Utf8:
      case Class::Table:
        return minu(classWidth(table, p[x]), n - x);
    }
    return 1;
  }
  Kind kind() const {
    const uint8_t* u = p + x;
    const uint32_t l = len();
    switch (cls) {
      case Class::SingleByte:
        if (e.len != 0 && u[0] == e.b[0]) return Kind::Escape;
        break;
      case Class::Utf16:
        if (e.len != 0 && u[0] == e.b[0] && u[1] == e.b[1]) return Kind::Escape;
        if ((u[0] == 0x00 && u[1] == 0x25) || (u[0] == 0xFF && u[1] == 0x05)) return Kind::Percent;
        if ((u[0] == 0x00 && u[1] == 0x5F) || (u[0] == 0xFF && u[1] == 0x3F))
          return Kind::Underscore;
        return Kind::Literal;
      case Class::Utf8:
      case Class::Table:
        if (e.len != 0 && e.at(u, l)) return Kind::Escape;
        break;
    }
    if (l == 1 && u[0] == p1) return Kind::Percent;
    if (l != 1 && l == p2len && memcmp(u, p2, l) == 0) return Kind::Percent;
    if (l == 1 && u[0] == u1) return Kind::Underscore;
    if (l != 1 && l == u2len && memcmp(u, u2, l) == 0) return Kind::Underscore;
    return Kind::Literal;
  }
  uint32_t skip() {
    const uint32_t l = len();
    x += l;
    return l;
  }
  // Appends the unit to the head; returns false when nothing could be copied.
  bool copy() {
    const uint32_t l = len();
    memcpy(head + headBytes, p + x, l);
    headBytes += l;
    x += l;
    return true;
  }
  uint64_t offset() const { return x; }
  uint64_t openCount() const { return 0; }
  // Character count of a head of the given bytes and copied units.
  uint64_t chars(uint64_t units) const { return cls == Class::Utf16 ? headBytes / w : units; }
  // Nothing to close: the head ends in the set's initial state.
  void closeHead(bool) {}
};

// Shift-sensitive sets: the pattern and the head are walked with cursors.
struct CursorWalk {
  CharCursor pc{}, hc{};
  uint64_t opened = 0;
  uint32_t n;
  const CharsetHandle* h;
  NlsContext* ctx;
  const CharClassTable* table;
  uint8_t p1, u1;
  Escape e;
  uint8_t* head;
  uint64_t headBytes = 0;

  static uint32_t phase1Malformed() { return LXK_LIKE_BAD_ESCAPE; }
  static uint32_t phase2Malformed() { return LXK_LIKE_MALFORMED; }
  uint64_t offset() const { return static_cast<uint64_t>(pc.pos - pc.start); }
  bool more() const { return offset() < n; }
  bool singleByte() const {
    if (pc.singleByte) return true;
    if (h->csFlags & LXK_CS_UTF16) return false;
    if (pc.shiftSensitive) return pc.shiftState == 0;
    return (table->entry[*pc.pos] & 3) == 0;
  }
  Kind kind() const {
    if (singleByte()) {
      const uint8_t b = *pc.pos;
      if (e.len != 0 && b == e.b[0]) return Kind::Escape;
      if (b == p1) return Kind::Percent;
      if (b == u1) return Kind::Underscore;
      return Kind::Literal;
    }
    if (lxmctex(&pc, 0x25, ctx)) return Kind::Percent;
    if (lxmctex(&pc, 0x5F, ctx)) return Kind::Underscore;
    return Kind::Literal;
  }
  // The inline step, with one more rule: at the end, one byte and width 0.
  uint32_t skip() {
    if (atEnd(&pc)) {
      ++pc.pos;
      return 0;
    }
    uint8_t* before = pc.pos;
    const uint32_t w = step(&pc, table);
    if (pc.pos <= before) pc.pos = before + 1;
    return w;
  }
  bool copy() {
    uint8_t* before = pc.pos;
    const uint64_t wrote = lxoCpChar(&hc, 0xFFFFFFFF, &pc, 0xFFFFFFFF, 0x40800000, ctx);
    if (wrote == 0) return false;
    if (pc.pos <= before) skip();
    headBytes = static_cast<uint64_t>(hc.pos - hc.start);
    return true;
  }
  uint64_t openCount() const { return opened; }
  uint64_t chars(uint64_t units) const { return units; }
  // A head left in double-byte mode gets the closing shift-in byte (the buffer holds the
  // pattern's length plus one). It counts in the head's length only without a wildcard.
  void closeHead(bool metWildcard) {
    if (!hc.shiftSensitive || hc.shiftState == 0) return;
    if (static_cast<uint64_t>(hc.pos - hc.start) > n) return;
    hc.shiftState = 0;
    *hc.pos++ = h->shiftInByte;
    if (!metWildcard) headBytes = static_cast<uint64_t>(hc.pos - hc.start);
  }
};

inline int fail(uint32_t* error, uint32_t code) {
  if (error) *error = code;
  return 0;
}

template <class W>
int prefixPlan(W& w, uint64_t n, uint64_t* headBytes, uint64_t* headChars, uint8_t* shape,
               uint32_t* error) {
  // Phase 1: the head, up to the first unescaped wildcard.
  uint64_t units = 0, wildcardBytes = 0;
  bool wildcard = false, percentFirst = false;
  while (w.more()) {
    const Kind k = w.kind();
    if (k == Kind::Escape) {
      w.skip();
      if (!w.more() || w.kind() == Kind::Literal) return fail(error, w.phase1Malformed());
      if (!w.copy()) return fail(error, LXK_LIKE_MALFORMED);
      ++units;
    } else if (k == Kind::Percent || k == Kind::Underscore) {
      wildcard = true;
      percentFirst = k == Kind::Percent;
      wildcardBytes = w.openCount() + w.skip();
      break;
    } else {
      if (!w.copy()) return fail(error, LXK_LIKE_MALFORMED);
      ++units;
    }
  }
  w.closeHead(wildcard);
  const uint64_t consumed = w.offset();
  *headBytes = w.headBytes;
  *headChars = w.chars(units);
  if (!wildcard) wildcardBytes = 0;

  // Phase 2: the rest is validated and its wildcards counted.
  if (consumed < n) {
    while (w.more()) {
      const Kind k = w.kind();
      if (k == Kind::Escape) {
        w.skip();
        if (!w.more() || w.kind() == Kind::Literal) return fail(error, w.phase2Malformed());
        w.skip();
      } else if (k == Kind::Percent || k == Kind::Underscore) {
        wildcardBytes += w.skip();
      } else {
        w.skip();
      }
    }
  }

  uint8_t sh;
  if (wildcardBytes == 0)
    sh = kNoWildcard;
  else if (wildcardBytes == n)
    sh = kWildcardsOnly;
  else if (*headBytes == 0)
    sh = kLeadingWildcard;
  else if (consumed < n)
    sh = kHeadAndMore;
  else
    sh = percentFirst ? kTrailingPercent : kTrailingUnderscore;
  *shape |= sh;
  return (*shape & 0x05) != 0 ? 1 : 0;
}

// Under a collation that the handle requires, strings equal to the head need not begin with
// its bytes ('ABCd' matches 'abc%' case-insensitively): the head is no byte range, and
// decides nothing however the pattern is shaped.
bool linguistic(const CharsetHandle* h) {
  return (h->collationId != 0 || (h->csFlags2 & LXK_CS2_COMPARISON_MODE) != 0) &&
         (h->csFlags2 & LXK_CS2_LINGUISTIC_MATCH) != 0;
}

// The escape of the UTF-8 family, cursor and class-table classes: exactly one character.
bool oneCharacter(const uint8_t* esc, uint64_t escLen, const CharsetHandle* h, NlsContext* ctx) {
  return escLen >= 1 && lxsCntChar(esc, escLen, LXK_NLS_DEFAULT, h, ctx) == 1;
}

}  // namespace
}  // namespace lxk::like

using namespace lxk;
using namespace lxk::like;

int32_t lxkLikPatPref(const void* pat, uint64_t patLen, const void* escArg, uint64_t escLen,
                      void* headArg, uint64_t, uint64_t* headBytes, uint64_t* headChars,
                      uint8_t* shape, uint32_t* error, const CharsetHandle* h, NlsContext* ctx) {
  if (headArg == nullptr) return fail(error, LXK_LIKE_BAD_ESCAPE);
  *shape = 0;
  *headChars = 0;
  *headBytes = 0;
  const uint8_t* p = static_cast<const uint8_t*>(pat);
  const uint8_t* esc = static_cast<const uint8_t*>(escArg);
  uint8_t* head = static_cast<uint8_t*>(headArg);
  if (p == nullptr) patLen = 0;
  if (patLen > UINT32_MAX) return fail(error, LXK_LIKE_MALFORMED);
  const uint32_t n = static_cast<uint32_t>(patLen);
  const uint32_t el = static_cast<uint32_t>(escLen > UINT32_MAX ? 0 : escLen);
  const Escape e(esc, esc ? el : 0);

  using Class = OffsetWalk::Class;
  OffsetWalk w{};
  w.p = p;
  w.n = n;
  w.head = head;
  w.e = e;
  if (h->csFlags & LXK_CS_SINGLE_BYTE) {
    w.cls = Class::SingleByte;
    if (esc && escLen != 1) return fail(error, LXK_LIKE_BAD_ESCAPE);
    if (ebcdicWildcards(h)) {
      w.p1 = 0x6C;
      w.u1 = 0x6D;
    }
  } else if (h->csFlags & LXK_CS_UTF16_BE) {
    w.cls = Class::Utf16;
    w.w = h->maxCharWidth >= 2 ? h->maxCharWidth : 2;
    if (esc && escLen != w.w) return fail(error, LXK_LIKE_BAD_ESCAPE);
  } else if (charsetData(h, ctx)->dataFlags & LXK_DF_UTF8_FAMILY) {
    w.cls = Class::Utf8;
    w.table = classTable(h, ctx);
    static const uint8_t fullPercent[3] = {0xEF, 0xBC, 0x85}, fullLow[3] = {0xEF, 0xBC, 0xBF};
    memcpy(w.p2, fullPercent, 3);
    memcpy(w.u2, fullLow, 3);
    w.p2len = w.u2len = 3;
    if (esc && !oneCharacter(esc, escLen, h, ctx)) return fail(error, LXK_LIKE_BAD_ESCAPE);
    for (uint32_t k = 0; k < n; ++k) {  // the last start byte, looking back at most n bytes
      if (startByte(p[n - 1 - k])) {
        w.lastStart = n - 1 - k;
        break;
      }
    }
  } else if (h->csFlags & LXK_CS_SHIFT_SENSITIVE) {
    if (esc && !oneCharacter(esc, escLen, h, ctx)) return fail(error, LXK_LIKE_BAD_ESCAPE);
    CursorWalk c{};
    c.n = n;
    c.h = h;
    c.ctx = ctx;
    c.table = classTable(h, ctx);
    const bool eb = ebcdicWildcards(h);
    c.p1 = eb ? 0x6C : 0x25;
    c.u1 = eb ? 0x6D : 0x5F;
    c.e = e;
    c.head = head;
    c.opened = lxmopen(p, n, &c.pc, h, ctx, 0);
    lxmopen(head, n, &c.hc, h, ctx, 1);
    return prefixPlan(c, n, headBytes, headChars, shape, error) && !linguistic(h) ? 1 : 0;
  } else {
    w.cls = Class::Table;
    w.table = classTable(h, ctx);
    const CharsetData* cs = charsetData(h, ctx);
    if (cs->charsetId == LXK_ID_UTFE) {
      w.p1 = 0x6C;
      w.u1 = 0x6D;
      static const uint8_t p2[4] = {0xDD, 0x73, 0x67, 0x46}, u2[4] = {0xDD, 0x73, 0x68, 0x73};
      memcpy(w.p2, p2, 4);
      memcpy(w.u2, u2, 4);
      w.p2len = w.u2len = 4;
    } else {
      uint8_t buf[16];
      w.p2len = minu(lxcss2m(cs, buf, 0x25, ctx) & 0xFFFF, 4);
      memcpy(w.p2, buf, w.p2len);
      w.u2len = minu(lxcss2m(cs, buf, 0x5F, ctx) & 0xFFFF, 4);
      memcpy(w.u2, buf, w.u2len);
    }
    if (esc && !oneCharacter(esc, escLen, h, ctx)) return fail(error, LXK_LIKE_BAD_ESCAPE);
    for (uint32_t x = 0; x < n;) {  // the start of the last character, walking forward
      w.lastStart = x;
      x += classWidth(w.table, p[x]);
    }
  }
  return prefixPlan(w, n, headBytes, headChars, shape, error) && !linguistic(h) ? 1 : 0;
}
