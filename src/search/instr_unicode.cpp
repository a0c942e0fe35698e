// INSTR variants that step inline: the byte search, UTF-8 byte positions, the UTF-8
// family and UTF-16 in their units. Each is the search plan instantiated over its unit
// policies; the composed-character variants step through lxoSkip.
#include <string.h>

#include <type_traits>

#include "frame/access.h"
#include "frame/nls.h"
#include "like/like.h"  // lxkCmpComposed, shared with LIKE
#include "search/instr.h"
#include "search/instr_plan.h"

using namespace lxk::instr;

namespace {

inline int64_t offsetResult(const Hit& r) {
  return r.found ? static_cast<int64_t>(r.off) + 1 : 0;
}
inline int64_t positionResult(const Hit& r) {
  return r.found ? r.pos : 0;
}

// Walks back `steps` units of B from the end; kNone when the start is reached first.
template <class B>
uint64_t backFromEnd(const Env& e, uint64_t steps, uint64_t unitBytes) {
  uint64_t c = e.hl - e.hl % unitBytes;  // a trailing odd byte belongs to no UTF-16 unit
  for (uint64_t k = 0; k < steps; ++k) {
    if (c == 0) return kNone;
    c = B::prev(e, c);
  }
  return c;
}

// ---- Unit families of the Unicode classes: Fwd steps forward (the walk to the first
// candidate, binary and linguistic searches alike), Back backward.

// One family: its forward and backward steps; the needle's unit count for the backward
// clamp (lxsCntChar flags); whether a linguistic needle must end on a step (else status
// 34), whether a linguistic start must be a UTF-8 character start, whether the first
// backward candidate is clamped to the last feasible start, and the bytes of the smallest
// unit. Linguistic positions count the same units as binary ones (and as SUBSTR): in UTF8
// the two halves of a six-byte pair are two characters.
template <class FwdU, class BackU, uint32_t NeedleUnits, bool CheckNeedle, bool CharStart,
          bool ClampBack, uint64_t UnitBytes>
struct Family {
  using Fwd = FwdU;
  using Back = BackU;
  static uint64_t start(const Env& e, int64_t units) { return walk<FwdU>(e, units); }
  static constexpr uint32_t kNeedleUnits = NeedleUnits;
  static constexpr bool kCheckNeedle = CheckNeedle;
  static constexpr bool kCharStart = CharStart;
  static constexpr bool kClampBack = ClampBack;
  static constexpr uint64_t kUnitBytes = UnitBytes;
};

using Utf8Chars = Family<ClassFwd, Utf8Back, 0, false, true, true, 1>;
using Utf8CodePoints = Family<Utf8PairFwd, Utf8PairBack, 0x20002000, true, true, true, 1>;
using Utf16CodePoints = Family<Utf16PairFwd, Utf16PairBack, 0, false, false, false, 2>;

// The binary backward search by F's back step (last >= 0): the occurrence and its offset.
template <class F>
Hit backwardUnits(const Env& e, uint64_t ap, int64_t last) {
  const uint64_t units = lxsCntChar(e.n, e.nl, F::kNeedleUnits, e.handle, e.ctx);
  if (ap < units) ap = units;
  uint64_t c = backFromEnd<typename F::Back>(e, ap, F::kUnitBytes);
  if (c == kNone) return Hit{};
  if (F::kClampBack) c = std::min(c, static_cast<uint64_t>(last));
  return searchBackward<typename F::Back>(e, c, last, e.occurrence);
}

template <class F>
int64_t unitSearch(const Args& a, Env e) {
  const int64_t p = a.position;
  const int64_t last = lastFit(e);
  const bool whole = needleWhole<typename F::Fwd>(e);
  if (a.linguistic && F::kCheckNeedle && !whole) {
    a.ctx->status = LXK_STATUS_CHAR_CUT;
    return 0;
  }
  e.needleCut = !whole || F::Fwd::opensPair(e);
  if (p > 0) {
    const uint64_t c = F::start(e, p - 1);
    if (a.linguistic) {
      if (F::kCharStart && (c >= e.hl || !isUtf8Start(e.h[c]))) return 0;
      return positionResult(searchForwardLing<typename F::Fwd>(e, c, p, kLingSearch));
    }
    if (last < 0 || c > static_cast<uint64_t>(last)) return 0;
    return positionResult(searchForward<typename F::Fwd, BytesTest>(e, c, p, last, e.occurrence));
  }
  // A linguistic match may be shorter than the needle, so its last candidate is the unit
  // |p| from the end; a binary one must also leave room for the needle.
  const uint64_t ap = magnitude(a.position);
  if (a.linguistic) {
    const uint64_t c = backFromEnd<typename F::Back>(e, ap, F::kUnitBytes);
    if (c == kNone) return 0;
    const Hit r = searchBackwardLing<typename F::Back>(e, c, e.hl);
    return r.found ? positionOf<typename F::Fwd>(e, r.off) : 0;
  }
  // The back step finds the forward step's units where the text is well formed: that is
  // asked of the text from the occurrence found on (when the forward walk reaches it), or
  // of all of it when there is none. Else the forward search decides.
  if (last < 0) return 0;
  const Hit r = backwardUnits<F>(e, ap, last);
  if (r.found) {
    uint64_t w = 0;
    int64_t counter = 1;
    F::Fwd::walkTo(e, w, counter, r.off);
    if (w == r.off && F::Back::sound(e, r.off)) return counter;
  } else if (F::Back::sound(e, 0)) {
    return 0;
  }
  const Hit f = backwardByForward<typename F::Fwd>(e, ap);
  return f.found ? f.pos : 0;
}

// ---- Composed characters, binary.

// Two composed characters of UTF-8 are the same without composing when their bytes are.
struct Utf8Same {
  static bool same(const uint8_t* a, uint64_t al, const uint8_t* b, uint64_t bl) {
    return al == bl && memcmp(a, b, al) == 0;
  }
};

// In UTF-16 only a lone non-surrogate unit or a surrogate pair is taken as itself.
struct Utf16Same {
  static bool same(const uint8_t* a, uint64_t al, const uint8_t* b, uint64_t bl) {
    if (al != bl) return false;
    if (al == 2) return (a[0] & 0xFC) != 0xD8 && memcmp(a, b, 2) == 0;
    if (al == 4) return (a[0] & 0xFC) == 0xD8 && (b[0] & 0xFC) == 0xD8 && memcmp(a, b, 4) == 0;
    return false;
  }
};

}  // namespace

namespace lxk::instr {

template <class Same>
int ComposedTest<Same>::match(const Env& e, uint64_t c) {
  uint64_t ho = c, no = 0;
  for (;;) {
    e.hc->pos = const_cast<uint8_t*>(e.h) + ho;
    const uint64_t hs = lxoSkip(e.hc, 1, 0x20004000, e.ctx);
    if (hs == 0 || hs > e.hl - ho) return -1;
    e.nc->pos = const_cast<uint8_t*>(e.n) + no;
    const uint64_t ns = lxoSkip(e.nc, 1, 0x20004000, e.ctx);
    if (ns == 0 || ns > e.nl - no) return 0;
    if (!Same::same(e.h + ho, hs, e.n + no, ns) &&
        lxkCmpComposed(e.h + ho, hs, e.n + no, ns, e.handle, e.ctx) != 1) {
      // A composition that could not be made (set data the library does not know) leaves
      // the answer unknown: the search ends.
      if (e.ctx->status != LXK_STATUS_INVALID_DATA) return 0;
      e.composeFailed = true;
      return -1;
    }
    const bool lastOne = no >= e.needleLastStart;
    ho += hs;
    no += ns;
    if (lastOne) return 1;
  }
}

}  // namespace lxk::instr

namespace {

// Start of the last composed character of the string under cursor c.
uint64_t lastComposedStart(const Env& e) {
  uint64_t c = 0, lastStart = 0;
  while (c < e.hl) {
    lastStart = c;
    c = ComposedFwd::next(e, c);
  }
  return lastStart;
}

template <class Same>
int64_t composedSearch(const Args& a) {
  CharCursor hc, nc;
  lxmopen(a.haystack, a.haystackLength, &hc, a.handle, a.ctx, 0);
  lxmopen(a.needle, a.needleLength, &nc, a.handle, a.ctx, 0);
  Env e = makeEnv(a, &hc, &nc);
  Env ne = e;
  ne.h = e.n;
  ne.hl = e.nl;
  ne.hc = &nc;
  e.needleLastStart = lastComposedStart(ne);
  const uint64_t hLast = lastComposedStart(e);
  using Plan = ComposedTest<Same>;
  // The result, or 0 with status 32 when a composition failed.
  auto answer = [&](const Hit& r) -> int64_t {
    if (!e.composeFailed) return positionResult(r);
    a.ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  };

  const int64_t p = a.position;
  if (p > 0) {
    const uint64_t c = walk<ComposedFwd>(e, p - 1);
    if (c > hLast) return 0;
    return answer(
        searchForward<ComposedFwd, Plan>(e, c, p, static_cast<int64_t>(hLast), e.occurrence));
  }
  uint64_t ap = magnitude(a.position);
  const uint64_t n = lxsCntChar(e.n, e.nl, 0x20004000, e.handle, e.ctx);
  const uint64_t total = lxsCntChar(e.h, e.hl, 0x20004000, e.handle, e.ctx);
  if (ap < n) ap = n;
  if (total < ap) return 0;
  const uint64_t k = total - ap + 1;  // candidates: the first k composed characters
  const uint64_t limit = std::min(walk<ComposedFwd>(e, static_cast<int64_t>(k - 1)), hLast);
  return answer(countAndRescan(e, [&](uint64_t want) {
    return searchForward<ComposedFwd, Plan>(e, 0, 1, static_cast<int64_t>(limit), want);
  }));
}

// Composed characters under a collation: the library finds each occurrence, and
// positions count composed characters, the unit SUBSTR takes in the same session.
// Backward, by counting and rescanning: the occurrences found going forward that begin at
// or before the composed character |p| from the end (a match may be shorter than the
// needle, so the needle's length does not move that start back). NeedleStep, when not
// void, is the step on which a UTF-8 needle must end (else status 34).
template <class NeedleStep>
int64_t composedLing(const Args& a) {
  CharCursor hc;
  lxmopen(a.haystack, a.haystackLength, &hc, a.handle, a.ctx, 0);
  const Env e = makeEnv(a, &hc);
  if constexpr (!std::is_void_v<NeedleStep>) {
    if (!needleWhole<NeedleStep>(e)) {
      a.ctx->status = LXK_STATUS_CHAR_CUT;
      return 0;
    }
  }
  if (a.position > 0) {
    const uint64_t c = walk<ComposedFwd>(e, a.position - 1);
    return positionResult(searchForwardLing<ComposedFwd>(e, c, a.position, kLingSearch));
  }
  const uint64_t ap = magnitude(a.position);
  const uint64_t total = lxsCntChar(e.h, e.hl, 0x20004000, e.handle, e.ctx);
  if (total < ap) return 0;
  const uint64_t limit = walk<ComposedFwd>(e, static_cast<int64_t>(total - ap));
  return positionResult(countAndRescan(e, [&](uint64_t want) {
    return searchForwardLing<ComposedFwd>(e, 0, 1, kLingSearch, want, limit);
  }));
}

}  // namespace

int64_t lxkInstrSB(const Args& a) {
  const Env e = makeEnv(a);
  const int64_t p = a.position;
  if (p > 0) {
    const uint64_t c = static_cast<uint64_t>(p - 1);
    if (a.linguistic) return offsetResult(searchForwardLing<ByteFwd>(e, c, 0, kLingSearch));
    return byteForward(e.h, e.hl, e.n, e.nl, c, e.occurrence);
  }
  // Linguistic: from the byte |p| from the end (a match may be shorter than the needle);
  // binary: no later than where the needle still fits.
  const uint64_t ap = a.linguistic ? magnitude(a.position) : std::max(magnitude(a.position), e.nl);
  if (e.hl < ap) return 0;
  const uint64_t c = e.hl - ap;
  if (a.linguistic) return offsetResult(searchBackwardLing<ByteBack>(e, c, e.hl));
  return offsetResult(searchBackward<ByteBack>(e, c, lastFit(e), e.occurrence));
}

int64_t lxkInstrU8Byte(const Args& a) {
  Env e = makeEnv(a);
  e.needleCut = !needleWhole<ClassFwd>(e);
  const int64_t p = a.position;
  const int64_t last = lastFit(e);
  if (p > 0) {
    // On to a character start, never beyond the last start a match may take (a linguistic
    // one may be shorter than the needle).
    const int64_t bound = a.linguistic ? static_cast<int64_t>(e.hl) - 1 : last;
    uint64_t c = static_cast<uint64_t>(p - 1);
    while (static_cast<int64_t>(c) < bound && !isUtf8Start(e.h[c])) ++c;
    if (a.linguistic) return offsetResult(searchForwardLing<Utf8LeadFwd>(e, c, 0, kLingSearch));
    return offsetResult(searchForward<ByteFwd, BytesTest>(e, c, 0, last, e.occurrence));
  }
  const uint64_t ap = a.linguistic ? magnitude(a.position) : std::max(magnitude(a.position), e.nl);
  if (e.hl < ap) return 0;
  uint64_t c = e.hl - ap;
  if (!a.linguistic && !isUtf8Start(e.n[0])) {
    // A needle that begins with a byte that starts no character: the forward search tries
    // every byte from the first character start on, and so does this one.
    uint64_t first = 0;
    while (static_cast<int64_t>(first) < last && !isUtf8Start(e.h[first])) ++first;
    const Hit r = searchBackward<ByteBack>(e, c, last, e.occurrence);
    return r.found && r.off >= first ? offsetResult(r) : 0;
  }
  while (c > 0 && !isUtf8Start(e.h[c])) --c;
  if (a.linguistic) return offsetResult(searchBackwardLing<Utf8Back>(e, c, e.hl));
  return offsetResult(searchBackward<Utf8Back>(e, c, last, e.occurrence));
}

int64_t lxkInstrU8(const Args& a) {
  return unitSearch<Utf8Chars>(a, makeEnv(a));
}

int64_t lxkInstrU8Cp(const Args& a) {
  return unitSearch<Utf8CodePoints>(a, makeEnv(a));
}

int64_t lxkInstrU8Cc(const Args& a) {
  return a.linguistic ? composedLing<Utf8PairFwd>(a) : composedSearch<Utf8Same>(a);
}

int64_t lxkInstrU16(const Args& a) {
  Env e = makeEnv(a);
  e.needleCut = (e.nl & 1) != 0;
  const bool bytes = (a.options & LXK_OPT_BYTES) != 0;
  const int64_t p = a.position;
  const int64_t last = lastFit(e);
  Hit r;
  if (p > 0) {
    // In bytes, the start rounds up to an even offset.
    const uint64_t c =
        bytes ? static_cast<uint64_t>(p - 1 + ((p - 1) & 1)) : 2 * static_cast<uint64_t>(p - 1);
    r = a.linguistic ? searchForwardLing<Utf16Fwd>(e, c, 0, kLingSearch)
                     : searchForward<Utf16Fwd, BytesTest>(e, c, 0, last, e.occurrence);
  } else {
    const int64_t ap = static_cast<int64_t>(magnitude(a.position));
    const int64_t hl = static_cast<int64_t>(e.hl), nl = static_cast<int64_t>(e.nl);
    // A linguistic match may be shorter than the needle: only the position bounds it.
    int64_t first;
    if (bytes)
      first = ap <= nl && !a.linguistic ? last : hl - ap;
    else
      first = nl / 2 < ap || a.linguistic ? hl - 2 * ap : last;
    // A binary search counts an odd last byte as a unit, as the forward search does.
    if (!bytes && !a.linguistic && (hl & 1) && nl / 2 < ap) first = hl + 1 - 2 * ap;
    // Candidates are unit starts: an odd offset (odd lengths) moves back to one.
    if (first > 0 && (first & 1)) --first;
    if (first < 0) return 0;
    const uint64_t c = static_cast<uint64_t>(first);
    r = a.linguistic ? searchBackwardLing<Utf16Back>(e, c, e.hl)
                     : searchBackward<Utf16Back>(e, c, last, e.occurrence);
  }
  if (!r.found) return 0;
  return bytes ? static_cast<int64_t>(r.off) + 1 : static_cast<int64_t>(r.off / 2) + 1;
}

int64_t lxkInstrU16Cp(const Args& a) {
  return unitSearch<Utf16CodePoints>(a, makeEnv(a));
}

int64_t lxkInstrU16Cc(const Args& a) {
  return a.linguistic ? composedLing<void>(a) : composedSearch<Utf16Same>(a);
}
