// lxsRepStr: replaces every occurrence of a search string, aware of the character set (an
// occurrence starts and ends on character boundaries, and in shift-sensitive sets compares
// characters in their mode) and, with flag 0x800, of the collation (occurrences are found
// by the collation-aware search and measured by the anchored match). The output is cut on
// a character boundary; processedLength receives the source bytes whose result was written
// whole.
//
// The occurrences are found first (a byte search for the search string, or the library's
// collation-aware search). Whether a candidate starts and ends on a character boundary is
// told from the few bytes before each end where they settle it (well-formed text), else by
// stepping from the last known boundary. Everything between occurrences is copied as it
// stands. A character cut short by the end of a string is one character of the bytes that
// are left.
#include <string.h>

#include "cursor_units.h"
#include "frame/copy.h"
#include "frame/interrupt.h"
#include "frame/nls.h"
#include "internal.h"

namespace {

using lxnls::Kind;
using lxnls::cur::SetInfo;
using lxnls::cur::ShiftChars;
using ShiftChar = lxnls::cur::ShiftChars::Char;
using lxnls::cur::Unit;

constexpr uint32_t kCollationAware = 0x800;
// The anchored match with the search form's semantics: the shortest equal stretch, which
// begins with a character that is not ignorable, so that ignorable characters after an
// occurrence (a soft hyphen) are not replaced with it.
constexpr uint32_t kSearchForm = 0x800;

// Character boundaries of a string of a set that is not shift-sensitive.
struct Steps {
  const SetInfo& info;
  Unit unit;
  bool asciiSingle;  // every byte below 0x80 is a character of its own
  uint32_t fixed;    // the width of every character, in the fixed-width sets; else 0

  // The boundary after the character at p (p < end).
  const uint8_t* next(const uint8_t* p, const uint8_t* end) const {
    if (unit == Unit::Class) {
      const uint32_t w = (info.table->entry[*p] & 3u) + 1u;
      return w < static_cast<uint64_t>(end - p) ? p + w : end;
    }
    const uint32_t w = lxnls::cur::stepWidth(info, unit, p, end, 0);
    return w ? p + w : end;
  }
  // Whether a walk from the boundary b (b < o < end) is sure to land on o, told from the
  // bytes just before o: no class-table character that begins there reaches past o (and
  // none from further back can, a character being four bytes at most). In well-formed
  // text that holds at every character start, so the bytes between occurrences are not
  // walked.
  bool surelyAt(const uint8_t* b, const uint8_t* o) const {
    const uint64_t gap = static_cast<uint64_t>(o - b);
    if (fixed) return gap % fixed == 0;
    if (unit != Unit::Class) return false;
    for (uint64_t k = 1; k <= 3 && k <= gap; ++k)
      if ((info.table->entry[o[-static_cast<int64_t>(k)]] & 3u) + 1u > k) return false;
    return true;
  }
  // From the boundary p, the first boundary at or after target (target <= end).
  const uint8_t* reach(const uint8_t* p, const uint8_t* target, const uint8_t* end) const {
    if (p >= target) return p;
    if (target == end || surelyAt(p, target)) return target;
    while (p < target) {
      if (asciiSingle) {
        // Runs of ASCII, eight bytes a step.
        uint64_t word;
        while (target - p >= 8 && (memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) p += 8;
        if (p >= target) break;
      }
      p = next(p, end);
    }
    return p;
  }
  // The last boundary at or before limit, walking from the boundary p (p <= limit).
  const uint8_t* within(const uint8_t* p, const uint8_t* limit, const uint8_t* end) const {
    while (p < limit) {
      const uint8_t* q = next(p, end);
      if (q > limit) break;
      p = q;
    }
    return p;
  }
};

// The output of a set that is not shift-sensitive: runs of whole characters.
struct Output {
  uint8_t* out;
  uint64_t cap;
  uint64_t n = 0;

  // Copies the whole characters [p, q) that fit; returns where the copy ended (q when all
  // of it fitted).
  const uint8_t* put(const Steps& st, const uint8_t* p, const uint8_t* q) {
    const uint64_t len = static_cast<uint64_t>(q - p);
    const uint8_t* upto = len <= cap - n ? q : st.within(p, p + (cap - n), q);
    const uint64_t part = static_cast<uint64_t>(upto - p);
    lxk::copyBytes(out + n, p, part);
    n += part;
    return upto;
  }
};

// Finds the occurrences in a set that is not shift-sensitive and writes the result.
struct Replacer {
  const Steps& st;
  const uint8_t* s;
  const uint8_t* end;
  const uint8_t* needle;
  uint64_t nl;
  const uint8_t* rep;
  uint64_t rl;
  Output& o;
  const uint8_t* copied;     // the source before it is written
  const uint8_t* processed;  // when the output is full: the source whose result is whole
  bool full = false;

  // Writes the source up to the occurrence [c, after), then the replacement; false once
  // the output is full.
  bool replaceAt(const uint8_t* c, const uint8_t* after) {
    processed = o.put(st, copied, c);
    if (processed != c) return !(full = true);
    if (o.put(st, rep, rep + rl) != rep + rl) return !(full = true);
    copied = after;
    return true;
  }
  // Writes the rest of the source.
  void finish() {
    if (full) return;
    processed = o.put(st, copied, end);
    full = processed != end;
  }

  void binary() {
    const uint8_t* b = s;  // a character boundary: every candidate lies at or after it
    const uint8_t* from = s;
    lxk::InterruptPoll poll;  // counts the bytes of each occurrence and its replacement
    while (static_cast<uint64_t>(end - from) >= nl && !poll.passed(nl + rl + 1)) {
      const size_t left = static_cast<size_t>(end - from);
      const void* hit = nl == 1 ? memchr(from, *needle, left) : memmem(from, left, needle, nl);
      if (!hit) return;
      const uint8_t* c = static_cast<const uint8_t*>(hit);
      b = st.reach(b, c, end);
      if (b != c) {  // inside a character
        from = b;
        continue;
      }
      const uint8_t* e = st.reach(c, c + nl, end);
      if (e != c + nl) {  // ends inside a character
        from = b = st.next(c, end);
        continue;
      }
      if (!replaceAt(c, e)) return;
      from = b = e;
    }
  }

  void linguistic(const CharsetHandle* handle, NlsContext* ctx) {
    const uint8_t* t = s;  // a character boundary
    lxk::InterruptPoll poll;
    while (t < end && !poll.passed(nl + rl + 1)) {
      uint32_t offset = 0, second = 0;
      const uint64_t left = static_cast<uint64_t>(end - t);
      if (lxpLinMatch(t, left, needle, nl, &offset, &second, 0x800, handle, ctx) == 0) return;
      const uint8_t* c = st.reach(t, t + (offset < left ? offset : left), end);
      if (c >= end) return;
      if (c != t + offset) {  // the search's start lies inside a character: search on from c
        t = c;
        continue;
      }
      uint32_t before = 0, matched = 0;
      const uint64_t rest = static_cast<uint64_t>(end - c);
      CharCursor sc, nc;
      lxmopen(c, rest, &sc, handle, ctx, 0);
      lxmopen(needle, nl, &nc, handle, ctx, 0);
      if (lxpoLinDirMatch(&sc, rest, &nc, nl, &before, &matched, kSearchForm, handle, ctx) == 0 ||
          matched == 0 || matched > rest || st.reach(c, c + matched, end) != c + matched) {
        t = st.next(c, end);
        continue;
      }
      if (!replaceAt(c, c + matched)) return;
      t = c + matched;
    }
  }
};

// ---- Shift-sensitive sets: characters with their modes.

// Shift-sensitive output: switches modes where needed and keeps room for the closing
// shift-in byte.
struct ShiftOutput {
  uint8_t* out;
  uint64_t cap;
  const SetInfo& info;
  uint64_t n = 0;
  bool dbl = false;

  bool put(const ShiftChar& c) {
    if (c.len == 0) return true;
    const bool want = c.mode != 0;
    const uint64_t need = c.len + (want != dbl ? 1 : 0) + (want ? 1 : 0);
    if (need > cap - n) return false;
    if (want != dbl) out[n++] = want ? info.shiftOut : info.shiftIn;
    memcpy(out + n, c.p, c.len);
    n += c.len;
    dbl = want;
    return true;
  }
  void close() {
    if (dbl) out[n++] = info.shiftIn;
    dbl = false;
  }
};

// Whether the collation-aware anchored match at the character c (the next one h reads) covers whole
// characters; the reader is left after them.
bool shiftMatchLinguistic(const SetInfo& info, ShiftChars& h, const ShiftChar& c,
                          const uint8_t* needle, uint64_t nl, const CharsetHandle* handle,
                          NlsContext* ctx) {
  // The cursors carry the mode the character starts in; the bytes an opening steps over (a
  // leading shift byte) are no longer under the cursor.
  CharCursor sc, nc;
  const uint64_t left = static_cast<uint64_t>(h.end - c.p);
  const uint64_t sourceOpened = lxmvopen(c.p, left, &sc, handle, ctx, c.mode);
  const uint64_t needleOpened = lxmopen(needle, nl, &nc, handle, ctx, 0);
  uint32_t before = 0, matched = 0;
  if (sourceOpened >= left || needleOpened >= nl ||
      lxpoLinDirMatch(&sc, left - sourceOpened, &nc, nl - needleOpened, &before, &matched,
                      kSearchForm, handle, ctx) == 0 ||
      matched == 0 || matched > left - sourceOpened)
    return false;
  // It ends where a character's own bytes end, or in the shift bytes after them.
  const uint8_t* target = c.p + sourceOpened + matched;
  const uint8_t* ownEnd = h.p;
  while (ownEnd < target) {
    const ShiftChar x = h.next();
    if (x.len == 0) break;
    ownEnd = x.p + x.len;
  }
  if (ownEnd > target) return false;
  for (const uint8_t* q = ownEnd; q < target; ++q)
    if (!lxnls::cur::isShift(info, *q)) return false;
  return true;
}

// Replaces in a shift-sensitive string; returns where the source's whole result ends (the
// end when all of it was written).
const uint8_t* replaceShift(const SetInfo& info, ShiftOutput& o, const uint8_t* s,
                            const uint8_t* end, const uint8_t* needle, uint64_t nl,
                            const uint8_t* rep, uint64_t rl, bool linguistic,
                            const CharsetHandle* handle, NlsContext* ctx) {
  ShiftChars src{&info, s, end};
  const ShiftChars search{&info, needle, needle + nl};
  lxk::InterruptPoll poll;  // counts the characters tried
  while (!poll.passed(nl + 1)) {
    ShiftChars h = src;
    const ShiftChar c = h.next();
    if (c.len == 0) return end;  // nothing but shift bytes left
    ShiftChars after = src;
    const bool hit = linguistic ? shiftMatchLinguistic(info, after, c, needle, nl, handle, ctx)
                                : nl != 0 && lxnls::cur::matchShiftChars(after, search) > 0;
    if (!hit) {
      if (!o.put(c)) return src.p;
      src = h;
      continue;
    }
    ShiftChars r{&info, rep, rep + rl};
    for (ShiftChar x = r.next(); x.len; x = r.next())
      if (!o.put(x)) return src.p;
    src = after;
  }
  return src.p;
}

}  // namespace

extern "C" uint64_t lxsRepStr(void* out, uint64_t outCap, const void* src, uint64_t srcLength,
                              const void* search, uint64_t searchLength, const void* replacement,
                              uint64_t replacementLength, uint32_t flags,
                              const CharsetHandle* handle, NlsContext* ctx) {
  ctx->status = LXK_STATUS_OK;
  ctx->processedLength = 0;
  SetInfo info;
  if (!lxnls::cur::setInfo(handle, &info)) {
    ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  if (!out) outCap = 0;
  if (!src) srcLength = 0;
  if (!search) searchLength = 0;
  if (!replacement) replacementLength = 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const uint8_t* end = s + srcLength;
  const uint8_t* needle = static_cast<const uint8_t*>(search);
  const uint8_t* rep = static_cast<const uint8_t*>(replacement);
  const bool linguistic = (flags & kCollationAware) != 0 && searchLength != 0;

  uint64_t written, processed;
  if (info.kind == Kind::ShiftEbcdic) {
    ShiftOutput o{static_cast<uint8_t*>(out), outCap, info};
    const uint8_t* upto = replaceShift(info, o, s, end, needle, searchLength, rep,
                                       replacementLength, linguistic, handle, ctx);
    o.close();
    written = o.n;
    processed = static_cast<uint64_t>(upto - s);
  } else {
    const bool ascii = info.kind == Kind::Utf8 || info.kind == Kind::Utf8Pairs ||
                       (info.kind == Kind::Multibyte && (handle->csFlags & LXK_CS_ASCII_BASED));
    const uint32_t fixed = info.kind == Kind::Utf32 ? 4 : info.kind == Kind::Ucs2 ? 2 : 0;
    const Steps st{info, lxnls::cur::cutUnit(info), ascii, fixed};
    Output o{static_cast<uint8_t*>(out), outCap};
    Replacer r{st, s, end, needle, searchLength, rep, replacementLength, o, s, s};
    if (linguistic)
      r.linguistic(handle, ctx);
    else if (searchLength != 0)
      r.binary();
    r.finish();
    written = o.n;
    processed = r.full ? static_cast<uint64_t>(r.processed - s) : srcLength;
  }
  ctx->status = LXK_STATUS_OK;
  ctx->processedLength = processed;
  return written;
}
