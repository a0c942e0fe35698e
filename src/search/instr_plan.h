// The INSTR search plan, written once. A search walks candidate starts (unit starts) in
// one direction, counts every candidate at which the needle is found (occurrences may
// overlap) and stops at the occurrence wanted. What differs between the variants is only
// the unit: how far one step goes forward or back, what one step adds to the position
// counter, and how a candidate is tested. Those are the unit policies below (structs of
// static inline steps); the plans are templates over them.
//
// Offsets, never pointers, walk the haystack: a step may go past the end (a character cut
// short by it), and every byte read is at an offset below the length.
#ifndef LXK_SEARCH_INSTR_PLAN_H
#define LXK_SEARCH_INSTR_PLAN_H

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "frame/access.h"
#include "frame/find.h"
#include "frame/interrupt.h"
#include "frame/nls.h"
#include "lxk/lxk.h"
#include "lxk/records.h"
#include "search/instr.h"
#include "search/substr.h"

namespace lxk::instr {

using lxk::kNone;

// Everything a search reads: the two strings, the occurrence wanted, the set.
struct Env {
  const uint8_t* h;
  uint64_t hl;
  const uint8_t* n;
  uint64_t nl;
  uint64_t occurrence;
  const CharsetHandle* handle;
  NlsContext* ctx;
  const CharsetData* data;
  const CharClassTable* classes;       // through classTableOffset
  CharCursor* hc;                      // composed steps: a cursor over the haystack
  CharCursor* nc;                      // composed tests: a cursor over the needle
  uint64_t needleLastStart = 0;        // composed tests: where the needle's last unit begins
  bool needleCut = false;              // binary tests: the needle's last unit is cut short
  mutable bool composeFailed = false;  // composed tests: a composition could not be made
};

inline Env makeEnv(const Args& a, CharCursor* hc = nullptr, CharCursor* nc = nullptr) {
  return Env{a.haystack,
             a.haystackLength,
             a.needle,
             a.needleLength,
             a.occurrence,
             a.handle,
             a.ctx,
             charsetData(a.handle, a.ctx),
             classTable(a.handle, a.ctx),
             hc,
             nc,
             0};
}

// |position| without overflow (the position is a signed 32-bit value).
inline uint64_t magnitude(int32_t p) {
  return p < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{p}) : static_cast<uint64_t>(p);
}

// The last byte offset at which the needle still fits (negative when it never does).
inline int64_t lastFit(const Env& e) {
  return static_cast<int64_t>(e.hl) - static_cast<int64_t>(e.nl);
}

// The outcome of a plan: the occurrence's byte offset and its position counter when
// found; count is the number of occurrences counted either way.
struct Hit {
  bool found = false;
  uint64_t off = 0;
  int64_t pos = 0;
  uint64_t count = 0;

  // The occurrence found at offset o (and unit position p, where the search keeps one).
  Hit& at(uint64_t o, int64_t p = 0) {
    found = true;
    off = o;
    pos = p;
    return *this;
  }
};

// Linguistic flag words.
constexpr uint32_t kLingSearch = 0x800;
constexpr uint32_t kLingUnitsSearch = 0;

inline bool isUtf8Start(uint8_t b) {
  return b < 0x80 || (b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0;
}

inline uint64_t be16(const uint8_t* p) {
  return (uint64_t{p[0]} << 8) | p[1];
}

// ---- Forward unit policies: next(e, o) is the start of the unit after the one at o
// (o < hl; the result may pass hl), units(e, o, next) what that unit adds to the position
// counter. seek walks from c to the first unit start at or after target (target <= hl).

template <class U>
struct Forward {
  static int64_t units(const Env&, uint64_t, uint64_t) { return 1; }
  // From c to the last unit start at or before target (a unit that ends past target is
  // not passed).
  static void walkTo(const Env& e, uint64_t& c, int64_t& counter, uint64_t target) {
    while (c < target) {
      const uint64_t next = U::next(e, c);
      if (next > target) return;
      counter += U::units(e, c, next);
      c = next;
    }
  }
  // From c past count units; a walk that reaches the end stops past it.
  static uint64_t skip(const Env& e, uint64_t c, int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
      if (c >= e.hl) return e.hl + 1;
      c = U::next(e, c);
    }
    return c;
  }
  static void seek(const Env& e, uint64_t& c, int64_t& counter, uint64_t target) {
    U::walkTo(e, c, counter, target);
    if (c < target) {
      const uint64_t next = U::next(e, c);
      counter += U::units(e, c, next);
      c = next;
    }
  }
  // Whether a needle ends with the first half of a unit the step takes whole (a high
  // surrogate): it then holds half a unit, as one cut short does.
  static bool opensPair(const Env&) { return false; }
  // Where a linguistic match found at target begins, in this unit.
  static void seekMatch(const Env& e, uint64_t& c, int64_t& counter, uint64_t target) {
    U::seek(e, c, counter, target);
  }
};

// Every byte is a unit.
struct ByteFwd : Forward<ByteFwd> {
  static uint64_t next(const Env&, uint64_t o) { return o + 1; }
  static void seek(const Env&, uint64_t& c, int64_t& counter, uint64_t target) {
    if (c < target) {
      counter += static_cast<int64_t>(target - c);
      c = target;
    }
  }
};

// UTF-8 byte positions: the next unit is one byte on, then over continuation bytes; a
// linguistic match begins exactly where it was found.
struct Utf8LeadFwd : Forward<Utf8LeadFwd> {
  static uint64_t next(const Env& e, uint64_t o) {
    ++o;
    while (o < e.hl && !isUtf8Start(e.h[o])) ++o;
    return o;
  }
  static void seekMatch(const Env&, uint64_t& c, int64_t&, uint64_t target) {
    if (c < target) c = target;
  }
};

// Class step: the lead byte's class width. Long walks go by SUBSTR's character walk,
// which counts the lead bytes of well-formed 64-byte blocks of UTF-8 text at once.
struct ClassFwd : Forward<ClassFwd> {
  static uint64_t next(const Env& e, uint64_t o) { return o + classWidth(e.classes, e.h[o]); }
  static bool utf8(const Env& e) { return (e.data->dataFlags & LXK_DF_UTF8_FAMILY) != 0; }
  static void walkTo(const Env& e, uint64_t& c, int64_t& counter, uint64_t target) {
    if (c >= target) return;
    const Walk w = walkChars(e.h + c, e.h + target, UINT64_MAX, e.classes, utf8(e));
    counter += static_cast<int64_t>(w.count);
    c = static_cast<uint64_t>(w.end - e.h);
  }
  static uint64_t skip(const Env& e, uint64_t c, int64_t count) {
    if (c >= e.hl || count <= 0) return Forward::skip(e, c, count);
    const Walk w = walkChars(e.h + c, e.h + e.hl, static_cast<uint64_t>(count), e.classes, utf8(e));
    return Forward::skip(e, static_cast<uint64_t>(w.end - e.h),
                         count - static_cast<int64_t>(w.count));
  }
};

// Class step on the table at the data's fixed place, each character worth the units
// lxsCntChar reports for it with 0x8000.
struct UnitsFwd : Forward<UnitsFwd> {
  static uint64_t next(const Env& e, uint64_t o) {
    return o + classWidth(&e.data->classTable, e.h[o]);
  }
  static int64_t units(const Env& e, uint64_t o, uint64_t next) {
    const uint64_t w = std::min(next, e.hl) - o;
    return static_cast<int64_t>(lxsCntChar(e.h + o, w, 0x8000, e.handle, e.ctx));
  }
};

// UTF-8 pair-aware step: a supplementary character in four bytes, or as two three-byte
// surrogate halves (ED A0-AF xx ED B0-BF xx), is one unit; else the class step.
struct Utf8PairFwd : Forward<Utf8PairFwd> {
  static uint64_t next(const Env& e, uint64_t o) {
    const uint8_t* p = e.h + o;
    const uint64_t r = e.hl - o;
    if (r >= 4 && be16(p) >= 0xF090 && be16(p) <= 0xF48F) return o + 4;
    if (r >= 6 && p[0] == 0xED && (p[1] & 0xF0) == 0xA0 && p[3] == 0xED && (p[4] & 0xF0) == 0xB0)
      return o + 6;
    return o + classWidth(e.classes, p[0]);
  }
  static bool opensPair(const Env& e) {
    const uint8_t* q = e.n + e.nl;
    return e.nl >= 3 && q[-3] == 0xED && (q[-2] & 0xF0) == 0xA0;
  }
};

// UTF-16 code units: two bytes.
struct Utf16Fwd : Forward<Utf16Fwd> {
  static uint64_t next(const Env&, uint64_t o) { return o + 2; }
  static void seek(const Env&, uint64_t& c, int64_t& counter, uint64_t target) {
    if (c < target) {
      const uint64_t units = (target - c + 1) / 2;
      counter += static_cast<int64_t>(units);
      c += 2 * units;
    }
  }
};

// UTF-16 pair-aware step: a surrogate pair is one unit.
struct Utf16PairFwd : Forward<Utf16PairFwd> {
  static uint64_t next(const Env& e, uint64_t o) {
    return o + ((e.hl - o >= 4 && (e.h[o] & 0xFC) == 0xD8) ? 4 : 2);
  }
  static bool opensPair(const Env& e) { return e.nl >= 2 && (e.n[e.nl - 2] & 0xFC) == 0xD8; }
};

// Composed step: one composed character through lxoSkip; nothing left passes the end.
struct ComposedFwd : Forward<ComposedFwd> {
  static uint64_t next(const Env& e, uint64_t o) {
    e.hc->pos = const_cast<uint8_t*>(e.h) + o;
    const uint64_t w = lxoSkip(e.hc, 1, 0x20004000, e.ctx);
    return w == 0 || w > e.hl - o ? e.hl + 1 : o + w;
  }
};

// Walks count units from the start; a walk that reaches the end stops past it.
template <class U>
uint64_t walk(const Env& e, int64_t count) {
  return U::skip(e, 0, count);
}

// The units of U in the haystack, by the forward walk to its end (a last unit cut short
// by the end counts, as a forward search counts it).
template <class U>
uint64_t unitCount(const Env& e) {
  uint64_t c = 0;
  int64_t counter = 0;
  U::walkTo(e, c, counter, e.hl);
  return static_cast<uint64_t>(counter) + (c < e.hl ? 1 : 0);
}

// Position (1-based, in U) of the unit that holds offset off.
template <class U>
int64_t positionOf(const Env& e, uint64_t off) {
  uint64_t c = 0;
  int64_t counter = 1;
  U::walkTo(e, c, counter, off);
  return counter;
}

// ---- Backward unit policies: prev(e, o) is the candidate one step before o, kNone when
// the step would pass the start; seek moves c back to the nearest candidate at or before
// target (kNone when there is none).

template <class U>
struct Backward {
  static void seek(const Env& e, uint64_t& c, uint64_t target) {
    while (c != kNone && c > target) c = U::prev(e, c);
  }
};

struct ByteBack : Backward<ByteBack> {
  static uint64_t prev(const Env&, uint64_t o) { return o == 0 ? kNone : o - 1; }
  static void seek(const Env&, uint64_t& c, uint64_t target) { c = std::min(c, target); }
};

// UTF-8 back step: one byte back, then back over continuation bytes, never before the
// start. Below a candidate, every character start (and the start itself) is one.
struct Utf8Back : Backward<Utf8Back> {
  static uint64_t prev(const Env& e, uint64_t o) {
    if (o == 0) return kNone;
    --o;
    while (o > 0 && !isUtf8Start(e.h[o])) --o;
    return o;
  }
  static void seek(const Env& e, uint64_t& c, uint64_t target) {
    if (c <= target) return;
    c = target;
    while (c > 0 && !isUtf8Start(e.h[c])) --c;
  }
  // Whether the back step finds the forward step's units from offset from (a unit start of
  // the forward walk) on: where that text is well-formed UTF-8.
  static bool sound(const Env& e, uint64_t from) {
    return lxkUtf8Check(e.h + from, e.hl - from) == e.hl - from;
  }
};

// UTF-8 pair-aware back step.
struct Utf8PairBack : Backward<Utf8PairBack> {
  static uint64_t prev(const Env& e, uint64_t o) {
    const uint8_t* p = e.h + o;
    if (o >= 6 && p[-6] == 0xED && (p[-5] & 0xF0) == 0xA0 && p[-3] == 0xED &&
        (p[-2] & 0xF0) == 0xB0)
      return o - 6;
    if (o >= 4 && be16(p - 4) >= 0xF090 && be16(p - 4) <= 0xF48F) return o - 4;
    return Utf8Back::prev(e, o);
  }
  static bool sound(const Env& e, uint64_t from) { return Utf8Back::sound(e, from); }
};

// UTF-16 code units, two bytes back: the candidates below c have c's parity.
struct Utf16Back : Backward<Utf16Back> {
  static uint64_t prev(const Env&, uint64_t o) { return o < 2 ? kNone : o - 2; }
  static void seek(const Env&, uint64_t& c, uint64_t target) {
    if (c <= target) return;
    if ((c - target) % 2 == 0)
      c = target;
    else
      c = target == 0 ? kNone : target - 1;
  }
};

// UTF-16 pair-aware back step: a surrogate pair before o is one unit.
struct Utf16PairBack : Backward<Utf16PairBack> {
  static uint64_t prev(const Env& e, uint64_t o) {
    if (o == 0) return kNone;
    if (o >= 4 && (e.h[o - 2] & 0xFC) == 0xDC && (e.h[o - 4] & 0xFC) == 0xD8) return o - 4;
    return o >= 2 ? o - 2 : 0;
  }
  // Whether the back step finds the forward step's units from offset from (a unit start of
  // the forward walk) on: whole code units, every high surrogate followed by a low one and
  // every low one preceded by a high one.
  static bool sound(const Env& e, uint64_t from) {
    if (e.hl % 2 != 0) return false;
    for (uint64_t o = from; o < e.hl; o += 2) {
      const uint8_t b = e.h[o] & 0xFC;
      if (b == 0xDC) return false;
      if (b == 0xD8) {
        if (o + 2 >= e.hl || (e.h[o + 2] & 0xFC) != 0xDC) return false;
        o += 2;
      }
    }
    return true;
  }
};

// ---- Candidate tests. next(e, c, last) is the first start at or after c (and at most
// last) where the test may pass; match(e, c) is 1 for a match, 0 for none, -1 when the
// haystack ends before the test could finish (no later candidate can match either).

// Binary test: the needle's bytes at the candidate, found by the vector filter.
// A needle whose last unit is cut short matches only the haystack's own cut tail: at any
// other unit start the same bytes begin a longer unit.
struct BytesTest {
  static uint64_t next(const Env& e, uint64_t c, uint64_t last) {
    if (e.needleCut) return tailIn(e, c, last);
    return findForward(e.h, c, last, e.n, e.nl);
  }
  static uint64_t prev(const Env& e, uint64_t c) {
    if (e.needleCut) return tailIn(e, 0, c);
    return findBackward(e.h, 0, c, e.n, e.nl);
  }
  static int match(const Env&, uint64_t) { return 1; }
  // The needle at the haystack's end, when that start lies in [from, to).
  static uint64_t tailIn(const Env& e, uint64_t from, uint64_t to) {
    if (e.nl > e.hl) return kNone;
    const uint64_t at = e.hl - e.nl;
    return at >= from && at <= to && memcmp(e.h + at, e.n, e.nl) == 0 ? at : kNone;
  }
};

// True when the needle's units of U end exactly at its end (its last one is not cut).
template <class U>
bool needleWhole(const Env& e) {
  Env ne = e;
  ne.h = e.n;
  ne.hl = e.nl;
  uint64_t c = 0;
  while (c < ne.hl) c = U::next(ne, c);
  return c == ne.hl;
}

// Composed test: the composed characters from the candidate equal the needle's, one by
// one, until the needle's last composed character has been compared. Same decides
// equality of two composed characters before lxkCmpComposed is asked.
template <class Same>
struct ComposedTest {
  static uint64_t next(const Env&, uint64_t c, uint64_t) { return c; }
  static int match(const Env& e, uint64_t c);
};

// ---- Plans.

// Forward: candidates from c (a unit start whose position counter is counter) one unit
// apart up to last; the want-th occurrence counted is the answer.
template <class U, class T>
Hit searchForward(const Env& e, uint64_t c, int64_t counter, int64_t last, uint64_t want) {
  Hit r;
  if (last < 0) return r;
  const uint64_t end = static_cast<uint64_t>(last);
  InterruptPoll poll;  // counts what each candidate's test may compare
  while (c <= end) {
    const uint64_t hit = T::next(e, c, end);
    if (hit == kNone || poll.passed(e.nl + 1)) break;
    U::seek(e, c, counter, hit);
    if (c != hit) continue;  // the filter's hit lies inside a unit: look on from c
    const int m = T::match(e, c);
    if (m < 0) break;
    if (m > 0 && ++r.count == want) {
      return r.at(c, counter);
    }
    const uint64_t next = U::next(e, c);
    counter += U::units(e, c, next);
    c = next;
  }
  return r;
}

// The binary byte search forward from offset from: the 1-based offset of the occurrence-th
// occurrence, or 0. It reads nothing of the set, so the head calls it before looking at one.
// Requires nl >= 1 and occurrence >= 1.
int64_t byteForward(const uint8_t* h, uint64_t hl, const uint8_t* n, uint64_t nl, uint64_t from,
                    uint64_t occurrence);

// Backward, binary: candidates from c toward the start by B's steps; only those at or
// before last can hold the needle.
template <class B>
Hit searchBackward(const Env& e, uint64_t c, int64_t last, uint64_t want) {
  Hit r;
  if (last < 0) return r;
  const uint64_t end = static_cast<uint64_t>(last);
  InterruptPoll poll;
  while (c != kNone) {
    const uint64_t hit = BytesTest::prev(e, std::min(c, end));
    if (hit == kNone || poll.passed(e.nl + 1)) break;
    B::seek(e, c, hit);
    if (c == kNone) break;
    if (c != hit) continue;
    if (++r.count == want) {
      return r.at(c);
    }
    c = B::prev(e, c);
  }
  return r;
}

// Forward, linguistic: from each candidate the library finds where the needle next
// occurs; the counter follows in U's steps. The next search starts one unit after the
// occurrence, so at most want searches are made. A match may take fewer bytes than the
// needle, so candidates run to the haystack's end; an occurrence beginning after limit
// ends the search uncounted (the count of a backward search).
template <class U>
Hit searchForwardLing(const Env& e, uint64_t c, int64_t counter, uint32_t flags, uint64_t want = 0,
                      uint64_t limit = kNone) {
  Hit r;
  if (want == 0) want = e.occurrence;
  InterruptPoll poll;
  for (;;) {
    if (c >= e.hl) return r;
    uint32_t o = 0, second = 0;
    if (!lxpLinMatch(e.h + c, e.hl - c, e.n, e.nl, &o, &second, flags, e.handle, e.ctx) ||
        poll.passed(uint64_t{o} + e.nl))
      return r;
    U::seekMatch(e, c, counter, c + std::min<uint64_t>(o, e.hl - c));
    if (c >= e.hl || c > limit) return r;
    if (++r.count == want) {
      return r.at(c, counter);
    }
    const uint64_t next = U::next(e, c);
    counter += U::units(e, c, next);
    c = next;
  }
}

// The linguistic backward test: the needle's first match in [c, end) begins at c. Asked
// as an anchored match at c (the cursor form with search semantics: the match begins with
// a cluster that is not ignorable), so that a test costs what the match needs rather than
// a search to the next occurrence. A cursor that takes bytes at opening is left to the
// search form, which reads the stretch from its first byte.
inline bool lingMatchesAt(const Env& e, uint64_t c, uint64_t end) {
  if (c >= end) return false;
  uint32_t o = 0, second = 0;
  CharCursor hc, nc;
  if (lxmopen(e.h + c, end - c, &hc, e.handle, e.ctx, 0) == 0 &&
      lxmopen(e.n, e.nl, &nc, e.handle, e.ctx, 0) == 0)
    return lxpoLinDirMatch(&hc, end - c, &nc, e.nl, &o, &second, kLingSearch, e.handle, e.ctx) == 1;
  return lxpLinMatch(e.h + c, end - c, e.n, e.nl, &o, &second, kLingSearch, e.handle, e.ctx) == 1 &&
         o == 0;
}

// Backward, linguistic: every candidate from c toward the start is tested.
template <class B>
Hit searchBackwardLing(const Env& e, uint64_t c, uint64_t end) {
  Hit r;
  InterruptPoll poll;
  for (; c != kNone && !poll.passed(e.nl + 1); c = B::prev(e, c)) {
    if (lingMatchesAt(e, c, end) && ++r.count == e.occurrence) {
      return r.at(c);
    }
  }
  return r;
}

// Counting and rescanning: the occurrence-th one going backward among the occurrences
// that Scan(want) finds going forward, as the (count - occurrence + 1)-th forward one.
template <class Scan>
Hit countAndRescan(const Env& e, Scan scan) {
  const Hit all = scan(kNone);
  if (all.count < e.occurrence) return Hit{};
  return scan(all.count - e.occurrence + 1);
}

// Backward by walking forward, for text on which a backward step cannot tell where U's
// units begin (bytes that are not well formed, a last unit cut short): the occurrences
// that begin at or before the unit |p| from the end, moved back so that the needle's
// units fit, counted and rescanned going forward. The hit's pos is its position in U.
template <class U>
Hit backwardByForward(const Env& e, uint64_t ap) {
  const int64_t last = lastFit(e);
  if (last < 0) return Hit{};
  Env ne = e;
  ne.h = e.n;
  ne.hl = e.nl;
  const uint64_t total = unitCount<U>(e);
  ap = std::max(ap, unitCount<U>(ne));
  if (total < ap) return Hit{};
  const uint64_t first =
      std::min(U::skip(e, 0, static_cast<int64_t>(total - ap)), static_cast<uint64_t>(last));
  return countAndRescan(e, [&](uint64_t want) {
    return searchForward<U, BytesTest>(e, 0, 1, static_cast<int64_t>(first), want);
  });
}

}  // namespace lxk::instr

#endif  // LXK_SEARCH_INSTR_PLAN_H
