// Collation-aware comparison and matching: lxsCmpStr, lxoCmpStr, lxpLinMatch,
// lxpLinDirMatch, lxpoLinMatch, lxpoLinDirMatch and lxpLinTrimPunc.
//
// What a match is. Text and pattern are decoded to UTF-16; a match is a stretch of the
// text that begins and ends at a valid boundary and collates equal to the pattern. A valid
// boundary is an extended grapheme cluster boundary that does not fall inside a collation
// element (a contraction such as Czech "ch", or a normalization segment). So a match never
// splits a base letter from its combining marks, and 'e' under a case- and
// accent-insensitive collation matches the whole of a decomposed "e" + U+0301.
//
// Ignorable text (grapheme clusters that collate equal to the empty string: control and
// format characters, and accents where only base letters count) is what makes several
// stretches equal to one pattern. The forms choose among them:
//  - anchored at the start (the prefix form of lxpLinMatch, lxpoLinMatch, lxpLinDirMatch
//    direction 0, lxpoLinDirMatch flags 0): the longest prefix, so ignorable text on both
//    sides of the run belongs to the match and a literal pattern agrees with equality;
//  - anchored at the end (lxpLinDirMatch direction 1): the longest suffix, likewise;
//  - the search form (lxpLinMatch 0x800 or 0, lxpoLinDirMatch 0x800 and 0x801): a match
//    starts at a cluster that is not ignorable (and, backward, ends at one), so that every
//    occurrence is found at exactly one start and counted once.
// The anchored forms that callers repeat to consume text (TRIM, TRANSLATE) never report a
// match of zero bytes in a stretch that is not empty.
//
// Finding a match. Equality is ICU's: ucol_strcoll of the candidate stretch against the
// pattern. Candidates come from the collation elements: a stretch equal to the pattern has
// the same sequence of nonzero primary weights, so the text's elements are compared with
// the pattern's primaries and only the few boundaries where that sequence can end are
// confirmed with ucol_strcoll. Long texts are decoded in growing windows, so a prefix match
// near the start of a long stretch costs what the match needs, not the stretch's length.
//
// Plain printable ASCII under the root collation's default rules is compared without ICU
// (AsciiMode in collation.h); the tests compare that path with ICU on generated text.
#include <string.h>
#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "collation.h"
#include "collation_ascii.h"
#include "frame/nls.h"
#include "internal.h"

namespace lxnls {
namespace {

// ---------------------------------------------------------------------------------------
// Text indexed for matching: its collation elements (made lazily), grapheme boundaries
// and ignorable clusters.

enum class Outcome { Match, NoMatch, NeedMore };

// The primary part of a 32-bit collation element (the second half of a 64-bit element
// carries the primary's low bits). With alternate handling "shifted", variable elements
// and the halves that continue them count as ignorable; taking every element whose upper
// half does not exceed the variable top's drops the same few non-variable ones from text
// and pattern alike, so equal stretches keep equal keys. variable carries the state from
// one element to the next.
inline uint32_t primaryKey(const Collation& c, int32_t ce, bool* variable) {
  uint32_t v = static_cast<uint32_t>(ce);
  uint32_t p = v >> 16;
  if (c.shifted) {
    if ((v & 0xC0) != 0xC0) *variable = p != 0 && p <= c.variableTopHigh;
    if (*variable) return 0;
  }
  return p;
}

class TextIndex {
 public:
  TextIndex(const Collation& c, ThreadState& ts, const char16_t* u, int32_t n, bool complete,
            int32_t safeEnd)
      : u(u), n(n), complete(complete), safeEnd(safeEnd), c_(c), ces_(ts.ces) {
    ces_.clear();
    UErrorCode st = U_ZERO_ERROR;
    it_ = ts.elementIterator(c, 0);
    bi_ = ts.graphemeIterator();
    if (it_) ucol_setText(it_, u, n, &st);
    if (bi_) ubrk_setText(bi_, u, n, &st);
    ok_ = it_ && bi_ && U_SUCCESS(st);
    if (ok_ && !complete) {
      // The last cluster before the window's unsafe tail may still grow.
      this->safeEnd = safeEnd > 0 ? std::max(0, ubrk_preceding(bi_, safeEnd)) : 0;
    }
  }

  bool ok() const { return ok_; }

  // Element j, made on demand; false past the end of the text.
  bool ce(size_t j, Ce* out) {
    while (j >= ces_.size())
      if (!extend()) return false;
    *out = ces_[j];
    return true;
  }

  // Index of the first element made from text at or after unit a.
  size_t firstAtOrAfter(int32_t a) {
    while (!done_ && (ces_.empty() || ces_.back().low < a)) extend();
    return static_cast<size_t>(std::lower_bound(ces_.begin(), ces_.end(), a,
                                                [](const Ce& e, int32_t v) { return e.low < v; }) -
                               ces_.begin());
  }

  // A grapheme cluster boundary that no collation element straddles.
  bool boundary(int32_t k) {
    if (k <= 0 || k >= n) return true;
    if (!ubrk_isBoundary(bi_, k)) return false;
    size_t j = firstAtOrAfter(k);  // elements before j start before k
    return j == 0 || ces_[j - 1].high <= k;
  }

  int32_t nextCluster(int32_t a) {
    int32_t b = ubrk_following(bi_, a);
    return b == UBRK_DONE ? n : b;
  }
  int32_t previousCluster(int32_t k) {
    int32_t b = ubrk_preceding(bi_, k);
    return b == UBRK_DONE ? 0 : b;
  }

  bool ignorable(int32_t from, int32_t to) {
    return ucol_strcoll(c_.collator, u + from, to - from, u, 0) == UCOL_EQUAL;
  }

  // Makes every element (for matching from the end).
  void fill() {
    while (extend()) {
    }
  }
  size_t count() const { return ces_.size(); }
  const Ce& at(size_t j) const { return ces_[j]; }

  const char16_t* u;
  int32_t n;
  bool complete;
  int32_t safeEnd;

 private:
  bool extend() {
    if (done_) return false;
    UErrorCode st = U_ZERO_ERROR;
    int32_t low = ucol_getOffset(it_);
    int32_t ce = ucol_next(it_, &st);
    if (ce == UCOL_NULLORDER || U_FAILURE(st)) {
      done_ = true;
      return false;
    }
    int32_t high = ucol_getOffset(it_);
    // The later elements of an expansion (ß, ½, a Thai prevowel pair) consume no text:
    // ICU reports them at the end of their character. They belong to that character.
    if (low == high && !ces_.empty()) low = ces_.back().low;
    ces_.push_back({primaryKey(c_, ce, &variable_), low, std::max(high, low)});
    return true;
  }

  const Collation& c_;
  std::vector<Ce>& ces_;
  UCollationElements* it_ = nullptr;
  UBreakIterator* bi_ = nullptr;
  bool ok_ = false;
  bool done_ = false;
  bool variable_ = false;
};

// The pattern: its units and the primary keys of its collation elements.
struct Pattern {
  const char16_t* u;
  int32_t n;
  const std::vector<uint32_t>& keys;
};

bool patternKeys(const Collation& c, ThreadState& ts, const Utf16Text& p) {
  ts.keys.clear();
  UCollationElements* it = ts.elementIterator(c, 1);
  if (!it) return false;
  UErrorCode st = U_ZERO_ERROR;
  ucol_setText(it, p.units.data(), static_cast<int32_t>(p.units.size()), &st);
  if (U_FAILURE(st)) return false;
  bool variable = false;
  for (;;) {
    int32_t ce = ucol_next(it, &st);
    if (ce == UCOL_NULLORDER || U_FAILURE(st)) break;
    uint32_t key = primaryKey(c, ce, &variable);
    if (key) ts.keys.push_back(key);
  }
  return U_SUCCESS(st);
}

bool equalAt(const Collation& c, const char16_t* t, int32_t from, int32_t to, const Pattern& p) {
  return ucol_strcoll(c.collator, t + from, to - from, p.u, p.n) == UCOL_EQUAL;
}

struct Anchor {
  bool tightStart;  // the cluster at the start must not be ignorable
  bool longest;     // the longest equal stretch, else the shortest
};

// A stretch [a, end) equal to the pattern.
Outcome prefixAt(const Collation& c, TextIndex& t, const Pattern& p, int32_t a, Anchor o,
                 int32_t* end) {
  size_t j = t.firstAtOrAfter(a);
  size_t i = 0;
  int32_t lastHigh = a, nextLow;
  for (;;) {
    Ce e;
    if (!t.ce(j, &e)) {
      if (!t.complete) return Outcome::NeedMore;
      if (i < p.keys.size()) return Outcome::NoMatch;
      nextLow = t.n;
      break;
    }
    if (!t.complete && e.high > t.safeEnd) return Outcome::NeedMore;
    ++j;
    if (e.key == 0) continue;
    if (i == p.keys.size()) {
      nextLow = e.low;
      break;
    }
    if (e.key != p.keys[i]) return Outcome::NoMatch;
    ++i;
    lastHigh = e.high;
  }
  int32_t lo = std::max(lastHigh, a);
  if (o.tightStart) {
    // The match holds its first cluster, which is not ignorable.
    if (a >= t.n) return Outcome::NoMatch;
    int32_t first = t.nextCluster(a);
    if (t.ignorable(a, first)) return Outcome::NoMatch;
    lo = std::max(lo, first);
  }
  int32_t hi = std::max(nextLow, lo);
  for (int32_t step = 0; step <= hi - lo; ++step) {
    int32_t k = o.longest ? hi - step : lo + step;
    if (t.boundary(k) && equalAt(c, t.u, a, k, p)) {
      *end = k;
      return Outcome::Match;
    }
  }
  return Outcome::NoMatch;
}

// A stretch [start, n) equal to the pattern. tight: the stretch begins and ends with
// clusters that are not ignorable, and is the shortest; else the longest. The text before
// unit safeStart (0: none) is a window's unsettled head: an answer that depends on it is
// NeedMore.
Outcome suffixAt(const Collation& c, TextIndex& t, const Pattern& p, bool tight, int32_t safeStart,
                 int32_t* start) {
  t.fill();
  size_t i = p.keys.size();
  int32_t firstLow = t.n, prevHigh = 0;
  bool bounded = false;  // an element before the match was found
  for (size_t j = t.count(); j-- > 0;) {
    const Ce& e = t.at(j);
    if (e.low < safeStart) return Outcome::NeedMore;
    if (e.key == 0) continue;
    if (i == 0) {
      prevHigh = e.high;
      bounded = true;
      break;
    }
    if (e.key != p.keys[i - 1]) return Outcome::NoMatch;
    --i;
    firstLow = e.low;
  }
  if (!bounded && safeStart > 0) return Outcome::NeedMore;
  if (i != 0) return Outcome::NoMatch;
  if (tight && (t.n == 0 || t.ignorable(t.previousCluster(t.n), t.n))) return Outcome::NoMatch;
  int32_t lo = std::min(prevHigh, firstLow), hi = firstLow;
  for (int32_t step = 0; step <= hi - lo; ++step) {
    int32_t k = tight ? hi - step : lo + step;
    if (k < safeStart) return Outcome::NeedMore;
    if (!t.boundary(k)) continue;
    if (tight && (k >= t.n || t.ignorable(k, t.nextCluster(k)))) continue;
    if (equalAt(c, t.u, k, t.n, p)) {
      *start = k;
      return Outcome::Match;
    }
  }
  return Outcome::NoMatch;
}

// The first match whose first cluster is not ignorable, starting at or after unit *from.
// On NeedMore, *from is where to resume in a longer window.
Outcome searchFrom(const Collation& c, TextIndex& t, const Pattern& p, int32_t* from,
                   int32_t* start) {
  Anchor o{true, false};
  for (int32_t a = *from; a < t.n; a = t.nextCluster(a)) {
    *from = a;
    if (!t.complete && a >= t.safeEnd) return Outcome::NeedMore;
    if (!t.boundary(a)) continue;
    int32_t end;
    Outcome r = prefixAt(c, t, p, a, o, &end);
    if (r == Outcome::NoMatch) continue;
    if (r == Outcome::Match) *start = a;
    return r;
  }
  return Outcome::NoMatch;
}

// ---------------------------------------------------------------------------------------
// Decoding windows of a stretch.

struct Bytes {
  const uint8_t* s;
  uint64_t len;
  uint32_t shift;  // starting shift state of a shift-sensitive string
};

// Units decoded from a window of the stretch's first `want` bytes, with the unit index
// before which nothing depends on the bytes after the window.
struct Window {
  Utf16Text& text;
  bool complete = false;
  int32_t safeEnd = 0;
};

// Bytes that do not decode arrive as U+FFFD, one per byte (with any shift bytes around
// it). So that two different such bytes do not collate equal, nor one of them and a real
// U+FFFD, each becomes a code point of its own: U+40000 plus the byte, unassigned, with an
// implicit primary weight of its own; the same byte still matches itself. Both units of
// the pair keep the byte's offset.
void decodeDistinct(const Charset& cs, const uint8_t* s, uint64_t len, Utf16Text& t,
                    uint32_t shift) {
  decode(cs, s, len, t, shift);
  if (t.valid) return;
  const bool shifts = cs.kind == Kind::ShiftEbcdic;
  auto undecoded = [&](size_t i, uint8_t* byte) {
    if (t.units[i] != 0xFFFD) return false;
    uint32_t a = t.offsets[i], e = t.offsets[i + 1];
    auto shiftByte = [&](uint32_t k) { return s[k] == cs.shiftOutByte || s[k] == cs.shiftInByte; };
    while (shifts && e > a + 1 && shiftByte(a)) ++a;
    while (shifts && e > a + 1 && shiftByte(e - 1)) --e;  // the string's closing shift
    if (e != a + 1) return false;
    *byte = s[a];
    return true;
  };
  const size_t n = t.units.size();
  size_t extra = 0;
  uint8_t b = 0;
  for (size_t i = 0; i < n; ++i) extra += undecoded(i, &b) ? 1 : 0;
  if (extra == 0) return;
  t.units.resize(n + extra);
  t.offsets.resize(n + extra + 1);
  t.offsets[n + extra] = t.offsets[n];
  for (size_t i = n, o = n + extra; i-- > 0;) {
    const uint32_t off = t.offsets[i];
    if (undecoded(i, &b)) {
      const uint32_t c = 0x40000u + b;
      t.units[--o] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      t.offsets[o] = off;
      t.units[--o] = static_cast<char16_t>(0xD7C0 + (c >> 10));
      t.offsets[o] = off;
    } else {
      t.units[--o] = t.units[i];
      t.offsets[o] = off;
    }
  }
}

// A window may hold at most this many bytes (ICU offsets are 32-bit).
constexpr uint64_t kMaxWindow = uint64_t{1} << 30;

bool decodeWindow(const Charset& cs, const Bytes& b, uint64_t want, Window& w) {
  uint64_t len = std::min(b.len, std::min(want, kMaxWindow));
  w.text.units.clear();
  w.text.offsets.clear();
  w.text.valid = true;
  decodeDistinct(cs, b.s, len, w.text, b.shift);
  if (w.text.offsets.size() != w.text.units.size() + 1) return false;
  w.complete = len == b.len;
  int32_t n = static_cast<int32_t>(w.text.units.size());
  if (w.complete) {
    w.safeEnd = n;
  } else {
    // A character cut by the window's end (a six-byte pair at most, with shift bytes)
    // decodes differently; units made from bytes before the margin are final.
    constexpr uint64_t kMargin = 8;
    uint64_t limit = len > kMargin ? len - kMargin : 0;
    w.safeEnd = static_cast<int32_t>(
        std::lower_bound(w.text.offsets.begin(), w.text.offsets.end() - 1, limit) -
        w.text.offsets.begin());
  }
  return true;
}

uint32_t byteOffset(const Utf16Text& t, int32_t unit) {
  return t.offsets[static_cast<size_t>(unit)];
}

uint64_t firstWindow(uint64_t patternBytes) {
  return 4 * patternBytes + 64;
}

// The unit at which a window over the end of a stretch may start, in the sets that decode
// the same from any unit boundary once a few characters have passed; 0 in the others
// (multibyte, shift-sensitive and UTF-EBCDIC strings are decoded from their start).
uint64_t tailUnit(const Charset& cs) {
  switch (cs.kind) {
    case Kind::SingleByte:
    case Kind::Utf8:
    case Kind::Utf8Pairs:
      return 1;
    case Kind::Utf16BE:
    case Kind::Utf16LE:
    case Kind::Ucs2:
      return 2;
    case Kind::Utf32:
      return 4;
    default:
      return 0;
  }
}

// Whether a tail window's cluster boundaries past its head are those of the whole text:
// not when it holds regional indicators or a zero-width joiner, whose boundaries depend on
// what came arbitrarily far before.
bool tailWindowSettles(const Utf16Text& t) {
  const std::u16string& u = t.units;
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i] == 0x200D) return false;
    if (u[i] == 0xD83C && i + 1 < u.size() && u[i + 1] >= 0xDDE6 && u[i + 1] <= 0xDDFF)
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Binary comparison (a handle without a collation).

// Character starts of a stretch, from its decoding (every byte in a single-byte set).
bool isCharStart(const Charset& cs, const Bytes& b, uint64_t off) {
  if (off == 0 || off >= b.len || cs.kind == Kind::SingleByte) return true;
  Utf16Text& t = threadState().text[0];
  t.units.clear();
  t.offsets.clear();
  decode(cs, b.s, b.len, t, b.shift);
  return std::binary_search(t.offsets.begin(), t.offsets.end(), static_cast<uint32_t>(off));
}

int binaryCompare(const Bytes& a, const Bytes& b) {
  uint64_t n = std::min(a.len, b.len);
  int r = n ? memcmp(a.s, b.s, n) : 0;
  if (r) return r < 0 ? -1 : 1;
  return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
}

bool binaryPrefix(const Bytes& t, const Bytes& p) {
  return t.len >= p.len && (p.len == 0 || memcmp(t.s, p.s, p.len) == 0);
}

bool binarySuffix(const Charset& cs, const Bytes& t, const Bytes& p) {
  return t.len >= p.len && (p.len == 0 || memcmp(t.s + t.len - p.len, p.s, p.len) == 0) &&
         isCharStart(cs, t, t.len - p.len);
}

bool binarySearch(const Charset& cs, const Bytes& t, const Bytes& p, uint64_t* offset) {
  if (p.len > t.len) return false;
  if (cs.kind == Kind::SingleByte) {
    for (uint64_t a = 0; a + p.len <= t.len; ++a)
      if (p.len == 0 || memcmp(t.s + a, p.s, p.len) == 0) {
        *offset = a;
        return true;
      }
    return false;
  }
  Utf16Text& d = threadState().text[0];
  d.units.clear();
  d.offsets.clear();
  decode(cs, t.s, t.len, d, t.shift);
  for (size_t i = 0; i < d.offsets.size(); ++i) {
    uint64_t a = d.offsets[i];
    if (i > 0 && a == d.offsets[i - 1]) continue;  // second unit of a pair
    if (a + p.len > t.len) break;
    if (p.len && memcmp(t.s + a, p.s, p.len)) continue;
    uint64_t end = a + p.len;
    if (end == t.len ||
        std::binary_search(d.offsets.begin(), d.offsets.end(), static_cast<uint32_t>(end))) {
      *offset = a;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// The operations on a decoded pattern.

struct Call {
  const Charset* cs;
  const Collation* c;  // null: binary
  bool ok;
};

Call callOf(const CharsetHandle* handle) {
  Call call{handle ? charsetOf(handle) : nullptr, handle ? collationOf(handle) : nullptr, false};
  call.ok = call.cs != nullptr;
  return call;
}

void setStatus(NlsContext* ctx, uint32_t status) {
  if (ctx) ctx->status = status;
}

// Decodes the pattern into text[1] and its primary keys into keys. The kernels ask for one
// pattern at many positions, so the last one prepared is kept, known by its bytes.
bool preparePattern(const Call& call, ThreadState& ts, const Bytes& p) {
  PreparedPattern& last = ts.pattern;
  if (last.ready && last.charset == call.cs && last.collation == call.c && last.shift == p.shift &&
      last.bytes.size() == p.len && (p.len == 0 || memcmp(last.bytes.data(), p.s, p.len) == 0))
    return true;
  last.ready = false;
  Utf16Text& pt = ts.text[1];
  pt.units.clear();
  pt.offsets.clear();
  pt.valid = true;
  if (p.len > kMaxWindow) return false;
  decodeDistinct(*call.cs, p.s, p.len, pt, p.shift);
  if (!patternKeys(*call.c, ts, pt)) return false;
  last.bytes.assign(reinterpret_cast<const char*>(p.s), p.len);
  last.charset = call.cs;
  last.collation = call.c;
  last.shift = p.shift;
  last.ready = true;
  return true;
}

Pattern patternOf(ThreadState& ts) {
  return Pattern{ts.text[1].units.data(), static_cast<int32_t>(ts.text[1].units.size()), ts.keys};
}

// Anchored at the start; consumed receives the bytes matched. Returns 1, 0, or -1 when the
// call could not be made (status 32).
int matchStartIcu(const Call& call, const Bytes& t, const Bytes& p, Anchor o, uint64_t* consumed);

int matchStart(const Call& call, const Bytes& t, const Bytes& p, Anchor o, uint64_t* consumed) {
  if (!call.c) {
    *consumed = p.len;
    return binaryPrefix(t, p) ? 1 : 0;
  }
  const Collation& c = *call.c;
  ascii::Fast f = ascii::Fast::Undecided;
  if (!o.tightStart || p.len > 0) {
    ascii::withReader(c, *call.cs, t.shift, p.shift, [&](const auto& r) {
      f = ascii::prefix(r, t.s, t.len, p.s, p.len, consumed);
    });
  }
  if (f != ascii::Fast::Undecided) return f == ascii::Fast::Match ? 1 : 0;
  return matchStartIcu(call, t, p, o, consumed);
}

// matchStart past the fast path (kept out of line, so that the fast path stays small).
[[gnu::noinline]] int matchStartIcu(const Call& call, const Bytes& t, const Bytes& p, Anchor o,
                                    uint64_t* consumed) {
  const Collation& c = *call.c;
  ThreadState& ts = threadState();
  if (!preparePattern(call, ts, p)) return -1;
  Pattern pat = patternOf(ts);
  // No text: a pattern with a primary weight equals no empty stretch at any strength (the
  // kernels ask this of every run that a search did not find, to tell an ignorable one).
  if (t.len == 0 && !pat.keys.empty()) return 0;
  Window w{ts.text[0]};
  for (uint64_t want = firstWindow(p.len);; want *= 4) {
    if (!decodeWindow(*call.cs, t, want, w)) return -1;
    TextIndex idx(c, ts, w.text.units.data(), static_cast<int32_t>(w.text.units.size()), w.complete,
                  w.safeEnd);
    if (!idx.ok()) return -1;
    int32_t end = 0;
    Outcome r = prefixAt(c, idx, pat, 0, o, &end);
    if (r == Outcome::NeedMore && !w.complete) {
      if (want >= kMaxWindow) return -1;  // undecided within the largest window
      continue;
    }
    if (r != Outcome::Match) return 0;
    *consumed = byteOffset(w.text, end);
    return 1;
  }
}

// Anchored at the end; consumed receives the bytes matched.
int matchEnd(const Call& call, const Bytes& t, const Bytes& p, bool tight, uint64_t* consumed) {
  if (!call.c) {
    *consumed = p.len;
    return binarySuffix(*call.cs, t, p) ? 1 : 0;
  }
  const Collation& c = *call.c;
  ascii::Fast f = ascii::Fast::Undecided;
  if (!tight || p.len > 0) {
    ascii::withReader(c, *call.cs, t.shift, p.shift, [&](const auto& r) {
      f = ascii::suffix(r, t.s, t.len, p.s, p.len, consumed);
    });
  }
  if (f != ascii::Fast::Undecided) return f == ascii::Fast::Match ? 1 : 0;
  ThreadState& ts = threadState();
  if (!preparePattern(call, ts, p)) return -1;
  Pattern pat = patternOf(ts);
  if (t.len == 0 && !pat.keys.empty()) return 0;  // a primary weight equals no empty stretch
  Window w{ts.text[0]};
  // Windows over the end of the stretch, growing until the answer does not depend on
  // their head; the whole stretch at last.
  uint64_t unit = tailUnit(*call.cs);
  for (uint64_t want = firstWindow(p.len);; want *= 4) {
    uint64_t from = 0;
    if (unit && want < t.len) from = (t.len - want) / unit * unit;
    if (t.len - from > kMaxWindow) return -1;
    Bytes tail{t.s + from, t.len - from, from ? 0u : t.shift};
    if (!decodeWindow(*call.cs, tail, tail.len, w)) return -1;
    int32_t n = static_cast<int32_t>(w.text.units.size());
    if (from > 0 && !tailWindowSettles(w.text)) continue;
    TextIndex idx(c, ts, w.text.units.data(), n, true, n);
    if (!idx.ok()) return -1;
    int32_t safeStart = 0;
    if (from > 0) {
      // Past the first cluster boundary a few characters in, the window's elements and
      // boundaries are those of the whole stretch.
      constexpr uint32_t kHeadMargin = 32;
      auto at = std::lower_bound(w.text.offsets.begin(), w.text.offsets.end() - 1, kHeadMargin);
      safeStart = static_cast<int32_t>(at - w.text.offsets.begin());
      if (safeStart < n && !idx.boundary(safeStart)) safeStart = idx.nextCluster(safeStart);
      if (safeStart >= n) continue;
    }
    int32_t start = 0;
    Outcome r = suffixAt(c, idx, pat, tight, safeStart, &start);
    if (r == Outcome::NeedMore) continue;
    if (r != Outcome::Match) return 0;
    *consumed = tail.len - byteOffset(w.text, start);
    return 1;
  }
}

// ---------------------------------------------------------------------------------------
// Candidate starts passed without ICU.
//
// Under the root rules (AsciiMode) a character that is a starter of its own has a known first
// primary weight (ascii::Starters::lead): where it begins a stretch, the stretch's first
// collation element is that character's. So when the pattern begins with such a character, a
// start whose character is another such one with a different first primary cannot begin a
// match, and is passed by looking at its bytes alone. ICU is asked only at the starts left
// (the pattern's first primary, or characters the table leaves to ICU: marks, controls,
// supplementary characters), on a window that begins at the last safe point before the start
// (a known starter after another), so that the start's boundary and its contractions are
// those of the whole text.

// What the search needs of each BMP character under the root rules, in one 16-bit word so
// that a character costs one look-up: a 14-bit digest of the first primary weight of the
// character standing alone (its first collation element's, with the continuation's half
// where the weight takes two; 0 where that element has none), whether the character is a
// starter of its own (ascii::Starters::lead), and whether it may join the character before
// it (ascii::Starters::joinsBefore). Distinct digests mean distinct weights; equal ones
// decide nothing. Made once, on first use.
constexpr uint16_t kOwn = 0x8000, kJoins = 0x4000, kDigest = 0x3FFF;

inline uint16_t digest(uint32_t prim) {
  return prim == 0 ? 0
                   : static_cast<uint16_t>(1 + ((prim >> 16) * 40503u + (prim & 0xFFFF)) % kDigest);
}

struct StartInfo {
  uint16_t w[0x10000] = {};
  StartInfo() {
    const ascii::Starters& st = ascii::starters();
    UErrorCode e0 = U_ZERO_ERROR;
    UCollator* root = ucol_open("", &e0);
    if (U_FAILURE(e0)) return;
    for (uint32_t u = 0x20; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const UChar ch = static_cast<UChar>(u);
      UErrorCode e = U_ZERO_ERROR;
      UCollationElements* it = ucol_openElements(root, &ch, 1, &e);
      if (U_FAILURE(e)) continue;
      const int32_t first = ucol_next(it, &e), second = ucol_next(it, &e);
      const uint32_t high = U_SUCCESS(e) && first != UCOL_NULLORDER ? ucol_primaryOrder(first) : 0;
      const bool cont = second != UCOL_NULLORDER && (second & 0xC0) == 0xC0;
      ucol_closeElements(it);
      uint16_t v = high != 0 ? digest(high << 16 | (cont ? ucol_primaryOrder(second) : 0u)) : 0;
      if (u < 0x7F || st.lead[u] != 0) v |= kOwn;
      if (u >= 0x80 && (st.joinsBefore[u >> 3] >> (u & 7) & 1)) v |= kJoins;
      w[u] = v;
    }
    ucol_close(root);
  }
};

const uint16_t* startInfo() {
  static const StartInfo table;
  return table.w;
}

// The character at s as startInfo() gives it (a continuation byte or the second half of a
// pair: inside), and its bytes in *n. Characters not looked up (above U+FFFF, or not
// decoded here) are 0: no digest, no starter of their own.
struct Lead {
  uint16_t info;
  bool inside;
};

template <typename R>
inline Lead leadAt(const R& r, const uint16_t* info, const uint8_t* s, uint64_t avail,
                   uint64_t* n) {
  *n = R::width;
  if (avail < R::width) return {0, true};
  if (uint8_t k = r.at(s)) return {info[k], false};
  uint32_t u = r.other(s, avail, n);
  if (u >= 0xDC00 && u <= 0xDFFF) return {0, true};
  if constexpr (std::is_same_v<R, ascii::Bytewise>) {
    if (r.utf8 && (*s & 0xC0) == 0x80) return {0, true};
  }
  return {u != 0 && u < 0x10000 ? info[u] : uint16_t{0}, false};
}

// Whether the pattern matches a stretch that begins at byte a of t with a cluster that is not
// ignorable, asked of ICU on windows of t from byte safe. 1, 0, or -1 (not decidable).
int icuStartAt(const Call& call, ThreadState& ts, const Pattern& pat, uint64_t patternBytes,
               const Bytes& t, uint64_t safe, uint64_t a) {
  Window w{ts.text[0]};
  const Bytes from{t.s + safe, t.len - safe, 0};
  for (uint64_t want = firstWindow(patternBytes) + (a - safe);; want *= 4) {
    if (!decodeWindow(*call.cs, from, want, w)) return -1;
    const auto at = std::lower_bound(w.text.offsets.begin(), w.text.offsets.end() - 1,
                                     static_cast<uint32_t>(a - safe));
    if (at == w.text.offsets.end() - 1 || *at != a - safe) return 0;  // no character begins here
    const int32_t ua = static_cast<int32_t>(at - w.text.offsets.begin());
    TextIndex idx(*call.c, ts, w.text.units.data(), static_cast<int32_t>(w.text.units.size()),
                  w.complete, w.safeEnd);
    if (!idx.ok()) return -1;
    Outcome r = Outcome::NeedMore;
    if (w.complete || ua < idx.safeEnd) {
      if (!idx.boundary(ua)) return 0;
      int32_t end = 0;
      r = prefixAt(*call.c, idx, pat, ua, Anchor{true, false}, &end);
    }
    if (r == Outcome::Match) return 1;
    if (r == Outcome::NoMatch || w.complete) return 0;
    if (want >= kMaxWindow) return -1;
  }
}

// The first match at or after byte *from, skipping the starts that cannot begin one. 1 (at
// *offset), 0, -1, or kHandOver with *from where the full search is to go on: when the
// pattern's first character is left to ICU, when the text gives no safe point near a start,
// or when starts left to ICU come so densely that one window over them costs less.
constexpr int kHandOver = -2;

template <typename R>
int candidateSearch(const Call& call, ThreadState& ts, const R& r, const Bytes& t, const Bytes& p,
                    const Pattern& pat, uint64_t* from, uint64_t* offset) {
  uint64_t n = 0, m = 0;
  const uint16_t* info = startInfo();
  const Lead first = leadAt(r, info, p.s, p.len, &n);
  const uint16_t want = first.info & kDigest;
  if (want == 0 || !(first.info & kOwn) || first.inside) return kHandOver;
  constexpr uint64_t kMaxBack = 256;
  uint64_t safe = *from, asked = 0;
  bool prevOwn = false;
  for (uint64_t a = *from; a < t.len; a += n) {
    const Lead l = leadAt(r, info, t.s + a, t.len - a, &n);
    if (l.inside) {
      prevOwn = false;
      continue;
    }
    const bool own = l.info & kOwn;
    if (own && prevOwn) safe = a;
    prevOwn = own;
    // A character with another first primary cannot begin a match where its own first
    // collation element begins the stretch: a starter of its own always; another one that
    // joins no character before it (where one before takes it in, no match begins at it
    // anyway) when a starter of its own follows, which no contraction or cluster reaches.
    const uint16_t got = l.info & kDigest;
    if (got != 0 && got != want) {
      if (own) continue;
      if (!(l.info & kJoins) &&
          (a + n >= t.len || (leadAt(r, info, t.s + a + n, t.len - a - n, &m).info & kOwn)))
        continue;
    }
    // A start left: ICU decides, unless the starts it is asked about come densely.
    if (a - safe > kMaxBack || ++asked > 8 + (a - *from) / 32) {
      *from = safe;
      return kHandOver;
    }
    const int found = icuStartAt(call, ts, pat, p.len, t, safe, a);
    if (found != 0) {
      if (found == 1) *offset = a;
      return found;
    }
  }
  return 0;
}

// The first occurrence; offset receives where it begins. skipStarts: pass the starts that
// cannot begin a match without ICU (the tests compare the two ways).
int search(const Call& call, const Bytes& t, const Bytes& p, uint64_t* offset,
           bool skipStarts = true) {
  if (!call.c) return binarySearch(*call.cs, t, p, offset) ? 1 : 0;
  const Collation& c = *call.c;
  uint64_t skipped = 0;  // bytes before the first start the fast scan left undecided
  ascii::Fast f = ascii::Fast::Undecided;
  ascii::withReader(c, *call.cs, t.shift, p.shift, [&](const auto& r) {
    f = ascii::search(r, t.s, t.len, p.s, p.len, offset, &skipped);
  });
  if (f != ascii::Fast::Undecided) return f == ascii::Fast::Match ? 1 : 0;
  ThreadState& ts = threadState();
  if (!preparePattern(call, ts, p)) return -1;
  Pattern pat = patternOf(ts);
  if (skipStarts && tailUnit(*call.cs) != 0 && t.shift == 0 && p.shift == 0) {
    int r = kHandOver;
    ascii::withReader(c, *call.cs, 0, 0, [&](const auto& rd) {
      r = candidateSearch(call, ts, rd, t, p, pat, &skipped, offset);
    });
    if (r != kHandOver) return r;
  }
  Bytes rest{t.s + skipped, t.len - skipped, t.shift};
  Window w{ts.text[0]};
  int32_t from = 0;
  for (uint64_t want = firstWindow(p.len) * 4;; want *= 4) {
    if (!decodeWindow(*call.cs, rest, want, w)) return -1;
    TextIndex idx(c, ts, w.text.units.data(), static_cast<int32_t>(w.text.units.size()), w.complete,
                  w.safeEnd);
    if (!idx.ok()) return -1;
    int32_t start = 0;
    Outcome r = searchFrom(c, idx, pat, &from, &start);
    if (r == Outcome::NeedMore && !w.complete) {
      if (want >= kMaxWindow) return -1;  // undecided within the largest window
      continue;
    }
    if (r != Outcome::Match) return 0;
    *offset = skipped + byteOffset(w.text, start);
    return 1;
  }
}

int compare(const Call& call, const Bytes& a, const Bytes& b, bool* ok) {
  *ok = true;
  if (!call.c) return binaryCompare(a, b);
  const Collation& c = *call.c;
  ascii::Fast f = ascii::Fast::Undecided;
  int order = 0;
  ascii::withReader(c, *call.cs, a.shift, b.shift, [&](const auto& r) {
    f = ascii::compare(c, r, a.s, a.len, b.s, b.len, &order);
  });
  if (f != ascii::Fast::Undecided) return order;
  ThreadState& ts = threadState();
  if (a.len > kMaxWindow || b.len > kMaxWindow) {
    *ok = false;
    return binaryCompare(a, b);
  }
  Utf16Text& x = ts.text[0];
  Utf16Text& y = ts.text[1];
  ts.pattern.ready = false;  // text[1] is reused here
  for (auto* t : {&x, &y}) {
    t->units.clear();
    t->offsets.clear();
  }
  decodeDistinct(*call.cs, a.s, a.len, x, a.shift);
  decodeDistinct(*call.cs, b.s, b.len, y, b.shift);
  UCollationResult r =
      ucol_strcoll(c.collator, x.units.data(), static_cast<int32_t>(x.units.size()), y.units.data(),
                   static_cast<int32_t>(y.units.size()));
  return r == UCOL_EQUAL ? 0 : (r == UCOL_LESS ? -1 : 1);
}

// Byte offsets of the first and last byte of the part that is not ignorable at either
// end; false when all of it is ignorable.
bool significantPart(const Call& call, const Bytes& s, uint64_t* first, uint64_t* last, bool* ok) {
  *ok = true;
  if (s.len == 0) return false;
  if (!call.c) {
    *first = 0;
    *last = s.len - 1;
    return true;
  }
  const Collation& c = *call.c;
  // Plain ASCII at both ends: nothing to trim.
  bool whole = false;
  ascii::withReader(c, *call.cs, s.shift, s.shift, [&](const auto& r) {
    constexpr uint64_t w = std::remove_cvref_t<decltype(r)>::width;
    whole = r.backward && s.len % w == 0 && r.at(s.s) && r.at(s.s + s.len - w);
  });
  if (whole) {
    *first = 0;
    *last = s.len - 1;
    return true;
  }
  ThreadState& ts = threadState();
  Window w{ts.text[0]};
  if (s.len > kMaxWindow || !decodeWindow(*call.cs, s, s.len, w)) {
    *ok = false;
    return false;
  }
  TextIndex idx(c, ts, w.text.units.data(), static_cast<int32_t>(w.text.units.size()), true,
                w.safeEnd);
  if (!idx.ok()) {
    *ok = false;
    return false;
  }
  int32_t a = 0;
  while (a < idx.n && idx.ignorable(a, idx.nextCluster(a))) a = idx.nextCluster(a);
  if (a >= idx.n) return false;
  int32_t e = idx.n;
  while (e > a && idx.ignorable(idx.previousCluster(e), e)) e = idx.previousCluster(e);
  *first = byteOffset(w.text, a);
  *last = byteOffset(w.text, e) - 1;
  return true;
}

inline uint32_t clamp32(uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

inline void put(uint32_t* p, uint64_t v) {
  if (p) *p = clamp32(v);
}

Bytes bytesOf(const void* s, uint64_t len) {
  return Bytes{static_cast<const uint8_t*>(s), s ? len : 0, 0};
}

Bytes bytesAt(const CharCursor* c, uint64_t len) {
  if (!c || !c->pos) return Bytes{nullptr, 0, 0};
  return Bytes{c->pos, len, c->shiftSensitive ? c->shiftState : 0u};
}

// Runs one operation: status 0 after it, 32 when it could not be made.
template <typename F>
int run(const CharsetHandle* handle, NlsContext* ctx, F f) {
  Call call = callOf(handle);
  if (!call.ok) {
    setStatus(ctx, LXK_STATUS_INVALID_DATA);
    return 0;
  }
  int r = f(call);
  setStatus(ctx, r < 0 ? LXK_STATUS_INVALID_DATA : LXK_STATUS_OK);
  return r < 0 ? 0 : r;
}

constexpr uint32_t kPrefixForm = 0x10000;
constexpr uint32_t kSearchSemantics = 0x800;

// Anchored at the start, the longest match; a match of no bytes only in an empty stretch.
int dirStart(const Call& call, const Bytes& t, const Bytes& p, uint32_t* before,
             uint32_t* matched) {
  uint64_t consumed = 0;
  int r = matchStart(call, t, p, Anchor{false, true}, &consumed);
  if (r == 1 && consumed == 0 && t.len > 0) r = 0;
  if (r == 1) {
    put(before, 0);
    put(matched, consumed);
  }
  return r;
}

// Anchored at the end, the longest match; before receives the bytes ahead of it.
int dirEnd(const Call& call, const Bytes& t, const Bytes& p, uint32_t* before, uint32_t* matched) {
  uint64_t consumed = 0;
  int r = matchEnd(call, t, p, false, &consumed);
  if (r == 1 && consumed == 0 && t.len > 0) r = 0;
  if (r == 1) {
    put(before, t.len - consumed);
    put(matched, consumed);
  }
  return r;
}

}  // namespace

int searchForm(const CharsetHandle* handle, const void* text, uint64_t length, const void* pattern,
               uint64_t patternLength, bool skipStarts, uint64_t* offset) {
  Call call = callOf(handle);
  if (!call.ok) return -1;
  return search(call, bytesOf(text, length), bytesOf(pattern, patternLength), offset, skipStarts);
}

}  // namespace lxnls

using namespace lxnls;

extern "C" {

int lxsCmpStr(const void* a, uint64_t aLength, const void* b, uint64_t bLength, uint32_t,
              const CharsetHandle* handle, NlsContext* ctx) {
  int result = 0;
  run(handle, ctx, [&](const Call& call) {
    bool ok;
    result = compare(call, bytesOf(a, aLength), bytesOf(b, bLength), &ok);
    return ok ? 0 : -1;
  });
  return result;
}

int lxoCmpStr(CharCursor* a, uint64_t aLength, CharCursor* b, uint64_t bLength, uint32_t,
              NlsContext* ctx) {
  int result = 0;
  const CharsetHandle* handle = a ? a->handle : nullptr;
  run(handle, ctx, [&](const Call& call) {
    bool ok;
    result = compare(call, bytesAt(a, aLength), bytesAt(b, bLength), &ok);
    return ok ? 0 : -1;
  });
  return result;
}

int lxpLinMatch(const void* s, uint64_t length, const void* run_, uint64_t runLength,
                uint32_t* countOrOffset, uint32_t* consumedOrSecond, uint32_t flags,
                const CharsetHandle* handle, NlsContext* ctx) {
  return run(handle, ctx, [&](const Call& call) {
    Bytes t = bytesOf(s, length), p = bytesOf(run_, runLength);
    if (flags & kPrefixForm) {
      uint64_t consumed = 0;
      int r = matchStart(call, t, p, Anchor{false, true}, &consumed);
      if (r == 1) put(consumedOrSecond, consumed);
      return r;
    }
    uint64_t offset = 0;
    int r = search(call, t, p, &offset);
    if (r == 1) put(countOrOffset, offset);
    return r;
  });
}

int lxpLinDirMatch(const void* s, uint64_t length, const void* segment, uint64_t segmentLength,
                   uint32_t* before, uint32_t* matched, uint32_t direction,
                   const CharsetHandle* handle, NlsContext* ctx) {
  return run(handle, ctx, [&](const Call& call) {
    Bytes t = bytesOf(s, length), p = bytesOf(segment, segmentLength);
    return (direction & 1) ? dirEnd(call, t, p, before, matched)
                           : dirStart(call, t, p, before, matched);
  });
}

int lxpoLinMatch(CharCursor* s, uint64_t length, CharCursor* run_, uint64_t runLength,
                 uint32_t* count, uint32_t* consumed, uint32_t flags, const CharsetHandle* handle,
                 NlsContext* ctx) {
  (void)count;
  (void)flags;
  return run(handle, ctx, [&](const Call& call) {
    uint64_t used = 0;
    int r =
        matchStart(call, bytesAt(s, length), bytesAt(run_, runLength), Anchor{false, true}, &used);
    if (r == 1) put(consumed, used);
    return r;
  });
}

int lxpoLinDirMatch(CharCursor* s, uint64_t length, CharCursor* needle, uint64_t needleLength,
                    uint32_t* offset, uint32_t* second, uint32_t flags, const CharsetHandle* handle,
                    NlsContext* ctx) {
  return run(handle, ctx, [&](const Call& call) {
    Bytes t = bytesAt(s, length), p = bytesAt(needle, needleLength);
    if (!(flags & kSearchSemantics))
      return (flags & 1) ? dirEnd(call, t, p, offset, second)
                         : dirStart(call, t, p, offset, second);
    uint64_t consumed = 0;
    if (flags & 1) {
      // An occurrence ending where the stretch ends, beginning and ending with clusters
      // that are not ignorable.
      int r = matchEnd(call, t, p, true, &consumed);
      if (r == 1 && (consumed > 0 || t.len == 0)) {
        put(offset, t.len - consumed);
        put(second, consumed);
        return 1;
      }
      return r < 0 ? r : 0;
    }
    // An occurrence beginning at the cursor with a cluster that is not ignorable.
    int r = matchStart(call, t, p, Anchor{true, false}, &consumed);
    if (r == 1) {
      put(offset, 0);
      put(second, consumed);
    }
    return r;
  });
}

int lxpLinTrimPunc(const void* needle, uint64_t length, uint32_t, uint32_t* first, uint32_t* last,
                   const CharsetHandle* handle, NlsContext* ctx) {
  put(first, 0);
  put(last, 0xFFFFFFFFu);
  return run(handle, ctx, [&](const Call& call) {
    uint64_t f = 0, l = 0;
    bool ok;
    if (significantPart(call, bytesOf(needle, length), &f, &l, &ok)) {
      put(first, f);
      put(last, l);
    }
    return ok ? 1 : -1;
  });
}

}  // extern "C"
