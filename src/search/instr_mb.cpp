// INSTR variants of the generic multibyte class (inline class steps forward; counting and
// rescanning with lxoSchPat backward) and of the shift-sensitive class (cursors all the
// way, because a character's width depends on the shift state).
#include "frame/access.h"
#include "frame/nls.h"
#include "search/instr.h"
#include "search/instr_plan.h"

using namespace lxk::instr;

namespace {

constexpr uint32_t kCntChars = 0x20001000;
constexpr uint32_t kCntDefault = LXK_NLS_DEFAULT;
constexpr uint32_t kCntUnits = 0x8000;

inline int64_t offsetResult(const Hit& r) {
  return r.found ? static_cast<int64_t>(r.off) + 1 : 0;
}
inline int64_t positionResult(const Hit& r) {
  return r.found ? r.pos : 0;
}

// One cursor step over the character at the cursor: a byte in single-byte strings and in
// single-byte mode, maxCharWidth bytes in double-byte mode, else the class width; never
// past the end.
void cursorStep(const Env& e, CharCursor* c) {
  const uint64_t left = lxk::remaining(c);
  if (left == 0) return;
  uint64_t w;
  if (c->singleByte)
    w = 1;
  else if (c->shiftSensitive)
    w = c->shiftState ? e.handle->maxCharWidth : 1;
  else
    w = lxk::classWidth(e.classes, *c->pos);
  c->pos += std::min(std::max<uint64_t>(w, 1), left);
}

inline uint64_t offsetOf(const Env& e, const CharCursor& c) {
  return static_cast<uint64_t>(c.pos - e.h);
}

// The binary hits of the needle (under nc, nbytes long) that lxoSchPat finds going forward
// from the cursor hc, up to regionEnd; hits beginning after limit do not count. The
// want-th hit gives off (its byte offset) and pos (the offset one cursor step past it).
Hit schPatScan(const Env& e, const CharCursor& from, const CharCursor& nc, uint64_t nbytes,
               uint64_t regionEnd, uint64_t limit, uint64_t want) {
  CharCursor hc = from;
  Hit r;
  lxk::InterruptPoll poll;  // counts what each occurrence's test compares
  for (;;) {
    const uint64_t at = offsetOf(e, hc);
    if (at >= regionEnd || poll.passed(nbytes + 1)) return r;
    CharCursor needle = nc;
    if (lxoSchPat(&hc, regionEnd - at, &needle, nbytes, kCntDefault, e.ctx) < 0) return r;
    const uint64_t off = offsetOf(e, hc);
    if (off < at || off >= regionEnd || off > limit) return r;
    cursorStep(e, &hc);
    if (++r.count == want) {
      return r.at(off, static_cast<int64_t>(offsetOf(e, hc)));
    }
  }
}

// The bytes after the opening of a cursor over the needle, without a final shift byte
// (binary comparisons leave it out).
struct NeedleCursor {
  CharCursor c;
  uint64_t bytes;
};

NeedleCursor openNeedle(const Env& e, bool dropShift) {
  uint64_t nl = e.nl;
  if (dropShift && nl > 0 &&
      (e.n[nl - 1] == e.handle->shiftInByte || e.n[nl - 1] == e.handle->shiftOutByte))
    --nl;
  NeedleCursor r;
  const uint64_t opened = lxmopen(e.n, nl, &r.c, e.handle, e.ctx, 0);
  r.bytes = nl > opened ? nl - opened : 0;
  return r;
}

// The backward search region in characters: candidates start at most at the character
// |p| from the end (moved back so that the needle fits); regionChars is its length.
struct Region {
  uint64_t bytes = 0;
  uint64_t chars = 0;
  uint64_t needleChars = 0;
  uint64_t total = 0;
};

bool characterRegion(const Env& e, uint64_t ap, Region& r) {
  r.needleChars = lxsCntChar(e.n, e.nl, kCntChars, e.handle, e.ctx);
  r.total = lxsCntChar(e.h, e.hl, kCntChars, e.handle, e.ctx);
  if (ap > r.needleChars) {
    const int64_t count = static_cast<int64_t>(r.total) - static_cast<int64_t>(ap) +
                          static_cast<int64_t>(r.needleChars);
    if (count <= 0) return false;
    r.chars = static_cast<uint64_t>(count);
    r.bytes = lxsCntByte(e.h, e.hl, r.chars, kCntDefault, e.handle, e.ctx);
  } else {
    r.chars = r.total;
    r.bytes = e.hl;
  }
  return true;
}

// Linguistic backward over character indexes k-1 .. 0, their offsets from lxsCntByte; a
// candidate beginning after limit is passed over. A match may run to the haystack's end
// (it may be shorter than the needle).
Hit lingBackwardByIndex(const Env& e, uint64_t k, uint64_t limit) {
  Hit r;
  lxk::InterruptPoll poll;  // counts the bytes each count walks
  for (uint64_t idx = k; idx-- > 0;) {
    const uint64_t off = lxsCntByte(e.h, e.hl, idx, kCntDefault, e.handle, e.ctx);
    if (poll.passed(off + e.nl)) break;
    if (off > limit) continue;
    if (lingMatchesAt(e, off, e.hl) && ++r.count == e.occurrence) {
      return r.at(off);
    }
  }
  return r;
}

// Binary backward by counting and rescanning over the first regionBytes bytes.
Hit binaryBackward(const Env& e, uint64_t regionBytes, uint64_t limit) {
  CharCursor hc;
  lxmopen(e.h, regionBytes, &hc, e.handle, e.ctx, 0);
  const NeedleCursor nc = openNeedle(e, e.handle->csFlags & LXK_CS_SHIFT_SENSITIVE);
  if (nc.bytes == 0) return Hit{};
  return countAndRescan(e, [&](uint64_t want) {
    return schPatScan(e, hc, nc.c, nc.bytes, regionBytes, limit, want);
  });
}

// Walks from the start, subtracting from p what each character is worth, until p <= 1;
// false when the haystack ends first. p is left at what remains (0: the start fell inside
// a character worth two).
template <class Worth>
bool walkTo(const Env& e, int64_t& p, uint64_t& c, Worth worth) {
  c = 0;
  while (p > 1) {
    if (c >= e.hl) return false;
    const uint64_t w = lxk::classWidth(e.classes, e.h[c]);
    p -= worth(c, w);
    c += w;
  }
  return true;
}

int64_t genericUnits(const Args& a, const Env& e) {
  Env ue = e;
  ue.classes = &e.data->classTable;
  ue.needleCut = !needleWhole<UnitsFwd>(ue);
  const int64_t last = lastFit(ue);
  if (a.position > 0) {
    int64_t p = a.position;
    uint64_t c = 0;
    if (!walkTo(ue, p, c, [&](uint64_t o, uint64_t) {
          return UnitsFwd::units(ue, o, UnitsFwd::next(ue, o));
        }))
      return 0;
    const int64_t counter = a.position + (p == 0 ? 1 : 0);
    if (a.linguistic)
      return positionResult(searchForwardLing<UnitsFwd>(ue, c, counter, kLingUnitsSearch));
    return positionResult(searchForward<UnitsFwd, BytesTest>(ue, c, counter, last, ue.occurrence));
  }
  // Backward in units: the last candidate is the character holding unit U - |p| + 1,
  // moved back so that the needle (nu units) fits. A binary search counts a last character
  // cut short as a unit, as the forward search does.
  uint64_t total = 0;
  bool cut = ue.needleCut;
  for (uint64_t c = 0; c < ue.hl;) {
    const uint64_t next = UnitsFwd::next(ue, c);
    const uint64_t u = static_cast<uint64_t>(UnitsFwd::units(ue, c, next));
    cut = cut || next > ue.hl;
    total += next > ue.hl && !a.linguistic ? std::max<uint64_t>(u, 1) : u;
    c = next;
  }
  // A linguistic match may be shorter than the needle: only the position bounds it.
  const uint64_t nu = a.linguistic ? 0 : lxsCntChar(ue.n, ue.nl, kCntUnits, ue.handle, ue.ctx);
  const uint64_t ap = std::max(magnitude(a.position), nu);
  if (total < ap) return 0;
  const int64_t want = static_cast<int64_t>(total - ap + 1);
  uint64_t limit = 0, chars = 0;
  for (int64_t pos = 1, c = 0; c < static_cast<int64_t>(ue.hl);) {
    const uint64_t next = UnitsFwd::next(ue, static_cast<uint64_t>(c));
    const int64_t u = UnitsFwd::units(ue, static_cast<uint64_t>(c), next);
    if (pos > want) break;
    limit = static_cast<uint64_t>(c);
    ++chars;
    pos += u;
    c = static_cast<int64_t>(next);
  }
  // lxoSchPat sees a character cut short otherwise than the forward search: the occurrences
  // are then those the forward search finds, counted and rescanned.
  if (cut && !a.linguistic) {
    if (last < 0) return 0;
    const int64_t first = std::min(static_cast<int64_t>(limit), last);
    return positionResult(countAndRescan(
        ue, [&](uint64_t n) { return searchForward<UnitsFwd, BytesTest>(ue, 0, 1, first, n); }));
  }
  const Hit r =
      a.linguistic ? lingBackwardByIndex(ue, chars, kNone) : binaryBackward(ue, ue.hl, limit);
  return r.found ? positionOf<UnitsFwd>(ue, r.off) : 0;
}

}  // namespace

int64_t lxkInstrMB(const Args& a) {
  Env e = makeEnv(a);
  e.needleCut = !needleWhole<ClassFwd>(e);
  const bool bytes = (a.options & LXK_OPT_BYTES) != 0;
  const int64_t last = lastFit(e);
  if (!bytes && (a.options & LXK_OPT_UNITS) && (e.data->dataFlags & LXK_DF_UTF32))
    return genericUnits(a, e);

  if (a.position > 0) {
    if (bytes) {
      // Byte position: a start inside a character moves on to the next character.
      int64_t p = a.position;
      uint64_t c = 0;
      if (!walkTo(e, p, c, [](uint64_t, uint64_t w) { return static_cast<int64_t>(w); })) return 0;
      if (a.linguistic) return offsetResult(searchForwardLing<ClassFwd>(e, c, 0, kLingSearch));
      return offsetResult(searchForward<ClassFwd, BytesTest>(e, c, 0, last, e.occurrence));
    }
    const uint64_t c = walk<ClassFwd>(e, a.position - 1);
    if (a.linguistic)
      return positionResult(searchForwardLing<ClassFwd>(e, c, a.position, kLingSearch));
    return positionResult(searchForward<ClassFwd, BytesTest>(e, c, a.position, last, e.occurrence));
  }

  const uint64_t ap = magnitude(a.position);
  // A character cut short, in the needle or at the haystack's end, is not where a forward
  // search sees it for lxoSchPat and the region's counts: the occurrences are then those the
  // forward search finds, counted and rescanned.
  const bool cut =
      !a.linguistic &&
      (e.needleCut ||
       lxk::walkChars(e.h, e.h + e.hl, UINT64_MAX, e.classes, ClassFwd::utf8(e)).end != e.h + e.hl);
  if (cut && !bytes) return positionResult(backwardByForward<ClassFwd>(e, ap));
  if (bytes) {
    if (cut) {
      if (last < 0) return 0;
      const int64_t first = ap > e.nl ? static_cast<int64_t>(e.hl - ap) : last;
      return offsetResult(countAndRescan(e, [&](uint64_t want) {
        return searchForward<ClassFwd, BytesTest>(e, 0, 0, first, want);
      }));
    }
    // Linguistic: a match may be shorter than the needle, so candidates run up to the byte
    // or character |p| from the end (the head keeps ap <= hl).
    if (a.linguistic)
      return offsetResult(
          lingBackwardByIndex(e, lxsCntChar(e.h, e.hl, kCntDefault, e.handle, e.ctx), e.hl - ap));
    uint64_t region = e.hl;
    if (ap > e.nl) region = e.hl - ap + e.nl;
    return offsetResult(binaryBackward(e, region, kNone));
  }
  if (a.linguistic) {
    const uint64_t total = lxsCntChar(e.h, e.hl, kCntChars, e.handle, e.ctx);
    if (total < ap) return 0;
    const Hit h = lingBackwardByIndex(e, total - ap + 1, kNone);
    return h.found ? positionOf<ClassFwd>(e, h.off) : 0;
  }
  Region r;
  if (!characterRegion(e, ap, r)) return 0;
  const Hit h = binaryBackward(e, r.bytes, kNone);
  if (!h.found) return 0;
  return static_cast<int64_t>(
      lxsCntChar(e.h, static_cast<uint64_t>(h.pos), kCntChars, e.handle, e.ctx));
}

// The position of the character a binary match begins at: one more than the characters
// before it (counted up to the match, not past it: a match of a needle cut short is the
// haystack's own last character cut short, which no count includes).
int64_t matchPosition(const Env& e, uint64_t off) {
  return static_cast<int64_t>(lxsCntChar(e.h, off, kCntChars, e.handle, e.ctx)) + 1;
}

int64_t lxkInstrMBCursor(const Args& a) {
  const Env e = makeEnv(a);
  const bool bytes = (a.options & LXK_OPT_BYTES) != 0;
  const uint8_t* end = e.h + e.hl;
  const uint8_t si = e.handle->shiftInByte, so = e.handle->shiftOutByte;

  if (a.position > 0) {
    CharCursor hc;
    const uint64_t opened = lxmopen(e.h, e.hl, &hc, e.handle, e.ctx, 0);
    if (bytes) {
      // Walk p - 1 bytes' worth of characters; a character cut off counts one byte.
      const uint64_t target = static_cast<uint64_t>(a.position - 1);
      while (offsetOf(e, hc) < target && hc.pos < end) {
        const uint8_t* before = hc.pos;
        lxk::step(&hc, e.classes);
        if (hc.pos <= before) hc.pos = const_cast<uint8_t*>(before) + 1;
      }
      if (hc.pos > end) hc.pos = const_cast<uint8_t*>(end);
    } else if (a.position != 1) {
      const uint64_t skipped =
          lxoSkip(&hc, static_cast<uint64_t>(a.position - 1), kCntChars, e.ctx);
      if (skipped < 1) return 0;
      (void)opened;
    }
    if (hc.pos >= end) return 0;
    if (!a.linguistic) {
      const NeedleCursor nc = openNeedle(e, true);
      if (nc.bytes == 0) return 0;
      const Hit r = schPatScan(e, hc, nc.c, nc.bytes, e.hl, kNone, e.occurrence);
      if (!r.found) return 0;
      if (bytes) return static_cast<int64_t>(r.off) + 1;
      return matchPosition(e, r.off);
    }
    CharCursor nc;
    const uint64_t nopened = lxmopen(e.n, e.nl, &nc, e.handle, e.ctx, 0);
    const uint64_t nbytes = e.nl > nopened ? e.nl - nopened : 0;
    uint64_t found = 0;
    // Every character is a candidate, whatever its mode: a match may begin in another mode
    // than the needle (fullwidth letters against plain ones).
    lxk::InterruptPoll poll;
    for (int64_t tried = 1; hc.pos < end && !poll.passed(nbytes + 1); ++tried) {
      CharCursor h2 = hc, n2 = nc;
      uint32_t o = 0, second = 0;
      if (lxpoLinDirMatch(&h2, lxk::remaining(&hc), &n2, nbytes, &o, &second, kLingSearch, e.handle,
                          e.ctx) &&
          ++found == e.occurrence)
        return bytes ? static_cast<int64_t>(offsetOf(e, hc)) + 1 : a.position - 1 + tried;
      const uint8_t* before = hc.pos;
      if (e.handle->csFlags & LXK_CS_SINGLE_BYTE)
        ++hc.pos;
      else
        lxmfwdx(&hc, e.ctx);
      if (hc.pos <= before) break;
    }
    return 0;
  }

  const uint64_t ap = magnitude(a.position);
  if (!a.linguistic) {
    if (bytes) return offsetResult(binaryBackward(e, e.hl, e.hl - ap));
    Region r;
    if (a.position != -1 && !characterRegion(e, ap, r)) return 0;
    const uint64_t region = a.position == -1 ? e.hl : r.bytes;
    const Hit h = binaryBackward(e, region, kNone);
    if (!h.found) return 0;
    return matchPosition(e, h.off);
  }

  // Linguistic: does an occurrence end where the first idx characters end? Every end is
  // asked, since a match may have fewer or more characters than the needle; an occurrence
  // counts when it begins at or before the unit |p| from the end.
  CharCursor hc;
  const uint64_t opened = lxmopen(e.h, e.hl, &hc, e.handle, e.ctx, 0);
  const uint64_t length = e.hl > opened ? e.hl - opened : 0;
  CharCursor nc;
  const uint64_t nopened = lxmopen(e.n, e.nl, &nc, e.handle, e.ctx, 0);
  const uint64_t nbytes = e.nl > nopened ? e.nl - nopened : 0;
  CharCursor counter = hc;
  const uint64_t k = lxoCntChar(&counter, length, bytes ? kCntDefault : kCntChars, e.ctx);
  // The last start: a byte offset, or a 1-based character position.
  const uint64_t limit = bytes ? e.hl - ap : k + 1 - std::min(ap, k + 1);
  if (!bytes && limit == 0) return 0;
  uint64_t found = 0;
  lxk::InterruptPoll poll;  // counts the bytes each count walks
  for (uint64_t idx = k; idx >= 1; --idx) {
    CharCursor c2 = hc;
    const uint64_t stretch = lxoCntByte(&c2, length, idx, kCntDefault, e.ctx);
    if (poll.passed(stretch + nbytes)) break;
    CharCursor h2 = hc, n2 = nc;
    uint32_t o = 0, second = 0;
    const int m = lxpoLinDirMatch(&h2, stretch, &n2, nbytes, &o, &second, 0x801, e.handle, e.ctx);
    if (bytes ? m != 1 : m == 0) continue;
    uint64_t start = o + offsetOf(e, hc);
    if (start >= e.hl || (bytes && start > limit)) continue;
    if (bytes && ++found < e.occurrence) continue;
    if (e.h[start] == so || e.h[start] == si) ++start;
    if (bytes) return static_cast<int64_t>(start) + 1;
    // 1 + the characters from the start (after any leading shift byte) up to the match.
    CharCursor w;
    lxmopen(e.h, e.hl, &w, e.handle, e.ctx, 0);
    uint64_t steps = 0;
    while (offsetOf(e, w) < start && w.pos < end) {
      const uint8_t* before = w.pos;
      lxk::step(&w, e.classes);
      if (w.pos <= before) break;
      ++steps;
    }
    if (1 + steps > limit || ++found < e.occurrence) continue;
    return static_cast<int64_t>(1 + steps);
  }
  return 0;
}
