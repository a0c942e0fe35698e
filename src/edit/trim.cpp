// TRIM, LTRIM and RTRIM: drops the leading and/or trailing characters that belong to a
// trim set. One of five strategies by the set's flags and the collation: byte-wise,
// fixed-width, class-table multibyte, shift-sensitive, linguistic. Without an output
// buffer the result points into the source.
#include <string.h>

#include "edit/copy_fill.h"
#include "edit/halves.h"
#include "edit/shift.h"
#include "frame/access.h"
#include "frame/interrupt.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

using lxk::edit::ShiftChar;
using lxk::edit::ShiftWalk;

enum class Strategy { Linguistic, ByteWise, FixedWidth, ClassTable, Shift };

// A kept part of n bytes cut to fit bytes: reported with 6.
[[gnu::noinline, gnu::cold]] const void* emitCut(uint64_t* outLen, uint8_t* out,
                                                 const uint8_t* kept, uint64_t fit,
                                                 uint32_t* errorCode, NlsContext* ctx) {
  if (errorCode) *errorCode = LXK_ERR_TRIM_CUT;
  ctx->status = LXK_STATUS_OUTPUT_CUT;
  lxk::edit::copyBytes(out, kept, fit);
  *outLen = fit;
  return out;
}

// The kept part src[b, e): into src without a buffer, else copied; a part that does not fit
// is cut to `fit` bytes (a boundary the strategy chose) and reported with 6.
inline const void* emitKept(uint64_t* outLen, uint8_t* out, uint64_t outCap, const uint8_t* src,
                            uint64_t b, uint64_t e, uint64_t fit, uint32_t* errorCode,
                            NlsContext* ctx) {
  const uint64_t n = e - b;
  if (out == nullptr || outCap == 0) {
    *outLen = n;
    return src + b;
  }
  if (n > outCap) return emitCut(outLen, out, src + b, fit, errorCode, ctx);
  lxk::edit::copyBytes(out, src + b, n);
  *outLen = n;
  return out;
}

struct Call {
  uint64_t* outLen;
  uint8_t* out;
  uint64_t outCap;
  const uint8_t* src;
  uint64_t srcLen;
  const uint8_t* set;
  uint64_t setLen;
  bool leading, trailing;
  uint32_t options;
  uint32_t* errorCode;
  const CharsetHandle* h;
  NlsContext* ctx;

  bool copying() const { return out != nullptr && outCap != 0; }
  void reportCut() const {
    if (errorCode) *errorCode = LXK_ERR_TRIM_CUT;
    ctx->status = LXK_STATUS_OUTPUT_CUT;
  }
  const void* emit(uint64_t b, uint64_t e, uint64_t fit) const {
    return emitKept(outLen, out, outCap, src, b, e, fit, errorCode, ctx);
  }
};

// The ends an option word trims: leading with bit 0x1, trailing with 0x2, both with 4
// exactly (space equivalents already dropped from it when they come without a side bit).
inline bool trimsLeading(uint32_t options) {
  return options == LXK_TRIM_BOTH || (options & LXK_TRIM_LEADING);
}
inline bool trimsTrailing(uint32_t options) {
  return options == LXK_TRIM_BOTH || (options & LXK_TRIM_TRAILING);
}

inline bool linguistic(const CharsetHandle* h) {
  return (h->collationId != 0 || (h->csFlags2 & LXK_CS2_COMPARISON_MODE)) &&
         (h->csFlags2 & LXK_CS2_LINGUISTIC_MATCH);
}

Strategy chooseStrategy(const CharsetHandle* h) {
  if (linguistic(h)) return Strategy::Linguistic;
  if (h->csFlags & LXK_CS_BYTE_IS_CHAR) return Strategy::ByteWise;
  if (h->csFlags & LXK_CS_FIXED_WIDTH) return Strategy::FixedWidth;
  if (!(h->csFlags & LXK_CS_SHIFT_SENSITIVE)) return Strategy::ClassTable;
  return Strategy::Shift;
}

// ---- Byte-wise: every byte of the set is a trim character. ----
template <class InSet>
inline void trimBytes(const uint8_t* src, bool leading, bool trailing, InSet inSet, uint64_t& b,
                      uint64_t& e) {
  if (leading)
    while (b < e && inSet(src[b])) ++b;
  if (trailing)
    while (e > b && inSet(src[e - 1])) --e;
}

// A set where a byte is a character: a byte is trimmed when inSet says so. The set's
// length is its count, so nothing calls the library.
template <class InSet>
inline const void* trimByteWise(uint64_t* outLen, uint8_t* out, uint64_t outCap, const uint8_t* src,
                                uint64_t srcLen, bool leading, bool trailing, InSet inSet,
                                uint32_t* errorCode, NlsContext* ctx) {
  uint64_t b = 0, e = srcLen;
  trimBytes(src, leading, trailing, inSet, b, e);
  return emitKept(outLen, out, outCap, src, b, e, outCap, errorCode, ctx);
}

// The byte-wise strategy with a set of several bytes.
const void* trimByteSet(uint64_t* outLen, uint8_t* out, uint64_t outCap, const uint8_t* src,
                        uint64_t srcLen, const uint8_t* set, uint64_t setLen, uint32_t options,
                        bool leading, bool trailing, uint32_t* errorCode, NlsContext* ctx) {
  if (options & LXK_TRIM_BOTH) {
    if (errorCode) *errorCode = LXK_ERR_TRIM_SET_TOO_LONG;
    *outLen = 0;
    return nullptr;
  }
  if (setLen <= 8)
    return trimByteWise(
        outLen, out, outCap, src, srcLen, leading, trailing,
        [set, setLen](uint8_t x) { return memchr(set, x, setLen) != nullptr; }, errorCode, ctx);
  bool in[256] = {};
  for (uint64_t i = 0; i < setLen; ++i) in[set[i]] = true;
  return trimByteWise(
      outLen, out, outCap, src, srcLen, leading, trailing, [&in](uint8_t x) { return in[x]; },
      errorCode, ctx);
}

// ---- Fixed-width: the string and the set in units of maxCharWidth bytes. ----
const void* trimFixedWidth(const Call& k) {
  const uint64_t w = k.h->maxCharWidth ? k.h->maxCharWidth : 1;
  const uint64_t units = k.setLen / w;
  auto inSet = [&](uint64_t at) {
    for (uint64_t u = 0; u < units; ++u)
      if (memcmp(k.src + at, k.set + u * w, w) == 0) return true;
    return false;
  };
  uint64_t b = 0, e = k.srcLen;
  lxk::InterruptPoll poll;  // counts the set's bytes compared
  if (k.trailing) {
    e -= e % w;  // a last unit cut short is not kept, and units are compared in place
    while (e - b >= w && !poll.passed(k.setLen + 1) && inSet(e - w)) e -= w;
  }
  if (k.leading)
    while (e - b >= w && !poll.passed(k.setLen + 1) && inSet(b)) b += w;
  uint64_t fit = k.outCap - k.outCap % w;
  if ((k.h->csFlags & LXK_CS_UTF16) && w == 2 && e - b > k.outCap)
    fit = lxk::edit::withoutHighUnit(k.src + b, fit);
  return k.emit(b, e, fit);
}

// ---- Class-table multibyte: widths from the lead bytes. ----

// The characters of a string of a class-table set (s[0, n)), their widths from their lead
// bytes. LePairs: AL16UTF16LE, whose class table steps two-byte units; a surrogate pair
// (the high half's second byte D8-DB, the low half's DC-DF) is one character, as in
// AL16UTF16.
template <bool LePairs>
struct ClassChars {
  const CharClassTable* t;
  const uint8_t* s;
  uint64_t n;
  uint64_t step;  // 2 in the UTF-16 sets, whose characters start on whole units

  ClassChars(const CharClassTable* table, const uint8_t* str, uint64_t len, const CharsetHandle* h)
      : t(table), s(str), n(len), step((h->csFlags & LXK_CS_UTF16) ? 2 : 1) {}

  // Width of the character at p, with left bytes from p to the end of its string.
  uint64_t width(const uint8_t* p, uint64_t left) const {
    const uint64_t w = lxk::classWidth(t, p[0]);
    if (LePairs && left >= 4 && (p[1] & 0xFC) == 0xD8 && (p[3] & 0xFC) == 0xDC) return w + 2;
    return w;
  }

  // A character boundary at or after the boundary b and before x (x > b), found from the
  // bytes just before it: the nearest position p from which no character that starts in
  // the three bytes before p could reach past p (on whole units in the UTF-16 sets), else
  // b. Where a set's second bytes can be lead bytes, a run of them takes the search back
  // to its start.
  uint64_t backFrom(uint64_t b, uint64_t x) const {
    for (uint64_t p = x - 1 - (x - 1 - b) % step; p > b; p -= step) {
      bool reached = false;
      for (uint64_t back = step; back <= 3 && back <= p - b && !reached; back += step)
        reached = width(s + p - back, n - (p - back)) > back;
      if (!reached) return p;
    }
    return b;
  }

  // The end of the last whole character of s[b, x), b a boundary: a last character cut
  // short is not whole.
  uint64_t wholeEnd(uint64_t b, uint64_t x) const {
    if (x <= b) return b;
    uint64_t pos = backFrom(b, x);
    for (uint64_t w; pos < x && (w = width(s + pos, x - pos)) <= x - pos;) pos += w;
    return pos;
  }
};

template <bool LePairs>
const void* trimClassTable(const Call& k) {
  const ClassChars<LePairs> chars(lxk::classTable(k.h, k.ctx), k.src, k.srcLen, k.h);
  auto width = [&](const uint8_t* p, uint64_t left) { return chars.width(p, left); };
  // Is the w-byte character at src[at] one of the set's characters?
  auto inSet = [&](uint64_t at, uint64_t w) {
    if (k.setLen == 1) return w == 1 && k.src[at] == k.set[0];
    for (uint64_t j = 0; j < k.setLen;) {
      const uint64_t sw = width(k.set + j, k.setLen - j);
      if (sw > k.setLen - j) break;
      if (sw == w && memcmp(k.src + at, k.set + j, w) == 0) return true;
      j += sw;
    }
    return false;
  };
  uint64_t b = 0, e = k.srcLen;
  lxk::InterruptPoll poll;  // counts the set's bytes compared
  if (k.leading) {
    while (b < e && !poll.passed(k.setLen + 1)) {
      const uint64_t w = width(k.src + b, e - b);
      if (w > e - b || !inSet(b, w)) break;
      b += w;
    }
  }
  if (k.trailing) {
    // From a character boundary near the end, walk to the end, remembering the end of the
    // last character that is not trimmed; when none is, go back to a boundary before the
    // stretch just walked.
    uint64_t keptEnd = b;
    for (uint64_t upto = e; upto > b && !poll.passed(0);) {
      const uint64_t from = chars.backFrom(b, upto);
      uint64_t pos = from;
      bool kept = false;
      while (pos < upto && !poll.passed(k.setLen + 1)) {
        const uint64_t w = width(k.src + pos, upto - pos);
        if (w > upto - pos) break;  // a last character cut short is not kept
        const bool trim = inSet(pos, w);
        pos += w;
        if (!trim) {
          keptEnd = pos;
          kept = true;
        }
      }
      if (kept) break;
      upto = from;
    }
    e = keptEnd;
  }
  uint64_t fit = 0;
  if (k.copying() && e - b > k.outCap) {
    for (uint64_t w; b + fit < e; fit += w) {
      w = width(k.src + b + fit, e - b - fit);
      if (w > e - b - fit || fit + w > k.outCap) break;
    }
    fit = lxk::edit::withoutHighHalf(k.src + b, fit, lxk::charsetData(k.h, k.ctx));
  }
  return k.emit(b, e, fit);
}

// ---- Shift-sensitive: characters found by the shift state, compared through cursors. ----
const void* trimShift(const Call& k) {
  const CharClassTable* t = lxk::classTable(k.h, k.ctx);
  const CharsetData* const* table = lxk::charsetDataTable(k.ctx);
  const uint8_t space = lxk::edit::spaceByte(k.h, k.ctx);
  const bool spaceEquivalents =
      (k.options & LXK_TRIM_SPACE_EQUIVALENTS) && k.setLen == 1 && k.set[0] == space;
  CharCursor sc, tc;
  lxmopen(k.src, k.srcLen, &sc, k.h, k.ctx, 0);
  lxmopen(k.set, k.setLen, &tc, k.h, k.ctx, 0);
  auto matches = [&](const ShiftChar& c) {
    if (c.doubleByte) {
      sc.pos = const_cast<uint8_t*>(k.src + c.begin);
      sc.shiftState = 1;
      if (spaceEquivalents && lxmctex(&sc, space, k.ctx)) return true;
    }
    ShiftWalk setWalk(k.set, k.setLen, k.h);
    ShiftChar s;
    while (setWalk.next(s)) {
      if (s.doubleByte != c.doubleByte) continue;
      if (!c.doubleByte) {
        if (k.src[c.begin] == k.set[s.begin]) return true;
        continue;
      }
      tc.pos = const_cast<uint8_t*>(k.set + s.begin);
      tc.shiftState = 1;
      if (c.end - c.begin == s.end - s.begin && lxmbteqx(&sc, &tc, t, table)) return true;
    }
    return false;
  };
  ShiftWalk walk(k.src, k.srcLen, k.h);
  ShiftChar c;
  uint64_t b = 0;
  uint32_t stateB = 0;
  bool kept = true;         // a whole character follows b
  lxk::InterruptPoll poll;  // counts the set's bytes compared
  if (k.leading) {
    // The kept part starts right after the last character dropped, at the cursor.
    while (!poll.passed(k.setLen + 1) && (kept = walk.next(c)) && matches(c)) {
      b = walk.pos();
      stateB = walk.state();
    }
  }
  uint64_t e = k.srcLen;
  if (k.trailing) {
    // The kept part ends with its last character that is not trimmed, when a run of trim
    // characters or a character cut short follows it; else with the string. The
    // characters are taken from the end.
    lxk::edit::ShiftBackWalk back(k.src, b, stateB, k.srcLen, k.h);
    kept = false;
    bool last = true, tail = false;
    uint64_t keptEnd = b;
    while (!poll.passed(k.setLen + 1) && back.prev(c)) {
      const bool trim = matches(c);
      if (last) tail = trim || back.cutShort();
      last = false;
      if (!trim) {
        kept = true;
        keptEnd = c.end;
        break;
      }
    }
    if (tail) e = keptEnd;
  }
  if (!kept) e = b;  // only shift bytes or a character cut short remain
  if (!k.copying()) {
    *k.outLen = e - b;
    return k.src + b;
  }
  bool cut;
  *k.outLen = lxk::edit::writeShifted(k.out, k.outCap, k.src, b, e, stateB, k.h, &cut);
  if (cut) k.reportCut();
  return k.out;
}

// ---- Linguistic: collation-aware matching of each set character at either end. ----

// Byte length of the set character at set[j].
uint64_t setCharLen(const Call& k, uint64_t j) {
  const uint32_t cs = k.h->csFlags;
  const uint64_t left = k.setLen - j;
  uint64_t w;
  if (cs & LXK_CS_SINGLE_BYTE) {
    w = 1;
  } else if (cs & LXK_CS_UTF16) {
    w = k.h->maxCharWidth ? k.h->maxCharWidth : 2;
    // A surrogate pair is one character (in AL16UTF16LE the byte that marks a half comes
    // second).
    const uint64_t hi = (cs & LXK_CS_UTF16_BE) ? 0 : 1;
    if (w == 2 && left >= 4 && (k.set[j + hi] & 0xFC) == 0xD8 && (k.set[j + 2 + hi] & 0xFC) == 0xDC)
      w = 4;
  } else {
    w = lxk::classWidth(&lxk::charsetData(k.h, k.ctx)->classTable, k.set[j]);
  }
  return w < left ? w : left;
}

const void* trimLinguistic(const Call& k) {
  const bool shift = k.h->csFlags & LXK_CS_SHIFT_SENSITIVE;
  uint64_t off = 0, end = k.srcLen;
  // One anchored match of the set character c (bytes [cb, ce) of the set, double-byte
  // when cd) at the start (direction 0) or the end (1) of src[off, end).
  auto match = [&](uint64_t cb, uint64_t ce, bool cd, uint32_t dir, uint32_t& before,
                   uint32_t& matched) {
    before = matched = 0;
    if (!shift)
      return lxpLinDirMatch(k.src + off, end - off, k.set + cb, ce - cb, &before, &matched, dir,
                            k.h, k.ctx) != 0;
    CharCursor sc, tc;
    lxmopen(k.src, end, &sc, k.h, k.ctx, 0);
    sc.pos = const_cast<uint8_t*>(k.src + off);
    sc.shiftState = lxk::edit::shiftStateAt(k.src, off, k.h);
    lxmcpen(k.set + cb, ce - cb, &tc, k.h, k.ctx);
    tc.shiftState = cd;
    return lxpoLinDirMatch(&sc, end - off, &tc, ce - cb, &before, &matched, dir, k.h, k.ctx) != 0;
  };
  // Tries the set's characters in order; true when one matched at the given end.
  auto trimOne = [&](uint32_t dir) {
    uint32_t before, matched;
    auto tryChar = [&](uint64_t cb, uint64_t ce, bool cd) {
      if (!match(cb, ce, cd, dir, before, matched)) return false;
      if (dir == 0) {
        if (matched == 0 || matched > end - off) return false;
        off += matched;
      } else {
        if (static_cast<uint64_t>(before) >= end - off) return false;
        end = off + before;
      }
      return true;
    };
    if (shift) {
      ShiftWalk setWalk(k.set, k.setLen, k.h);
      ShiftChar s;
      while (setWalk.next(s))
        if (tryChar(s.begin, s.end, s.doubleByte)) return true;
      return false;
    }
    for (uint64_t j = 0; j < k.setLen;) {
      const uint64_t w = setCharLen(k, j);
      if (tryChar(j, j + w, false)) return true;
      j += w;
    }
    return false;
  };
  lxk::InterruptPoll poll;  // counts the set's bytes tried
  if (k.leading)
    while (off < end && !poll.passed(k.setLen + 1) && trimOne(0)) {
    }
  if (k.trailing) {
    // A last character cut short is not kept: trailing characters are matched before it.
    const uint32_t cs = k.h->csFlags;
    const CharsetData* d = lxk::charsetData(k.h, k.ctx);
    if (cs & LXK_CS_SINGLE_BYTE) {
    } else if (d->dataFlags & LXK_DF_UTF8_FAMILY) {
      end = static_cast<uint64_t>(lxptmutf8(k.src, k.src + end) - k.src);
    } else if (shift) {
      end = static_cast<uint64_t>(lxptmult(k.src, end, k.h, k.ctx) - k.src);
    } else if (d->charsetId == LXK_ID_AL16UTF16LE) {
      end = ClassChars<true>(&d->classTable, k.src, end, k.h).wholeEnd(off, end);
    } else {
      end = ClassChars<false>(&d->classTable, k.src, end, k.h).wholeEnd(off, end);
    }
    if (end < off) end = off;
    while (off < end && !poll.passed(k.setLen + 1) && trimOne(1)) {
    }
  }
  // In a shift-sensitive set a part without a whole character (shift bytes, a character
  // cut short) is empty.
  uint32_t state = 0;
  if (shift && off < end) {
    state = lxk::edit::shiftStateAt(k.src, off, k.h);
    ShiftWalk walk(k.src, end, k.h, state);
    walk.reset(off, state);
    ShiftChar c;
    if (!walk.next(c)) end = off;
  }
  if (off >= end) {
    *k.outLen = 0;
    return k.copying() ? k.out : k.src + end;  // without a buffer the result is in src
  }
  const uint64_t n = end - off;
  if (!k.copying()) {
    *k.outLen = n;
    return k.src + off;
  }
  if (shift) {
    bool cut;
    *k.outLen = lxk::edit::writeShifted(k.out, k.outCap, k.src, off, end, state, k.h, &cut);
    if (cut) k.reportCut();
    return k.out;
  }
  if (n <= k.outCap) {
    memcpy(k.out, k.src + off, n);
    *k.outLen = n;
    return k.out;
  }
  // Cut on a character boundary of the set's class.
  *k.outLen = 0;
  const uint8_t* p = k.src + off;
  uint64_t fit = k.outCap;
  const uint32_t cs = k.h->csFlags;
  if (cs & LXK_CS_SINGLE_BYTE) {
  } else if (cs & LXK_CS_UTF16_BE) {
    fit &= ~uint64_t{1};
    if (fit >= 2 && (p[fit - 2] & 0xFC) == 0xD8 && (p[fit] & 0xFC) == 0xDC) fit -= 2;
  } else {
    // Sets whose characters are stepped by their bytes; where a surrogate half is a
    // character, a high half gives way with its low half.
    const CharsetData* d = lxk::charsetData(k.h, k.ctx);
    if (d->dataFlags & LXK_DF_UTF8_FAMILY) {
      while (fit > 0 && (p[fit] & 0xC0) == 0x80) --fit;
    } else {
      memcpy(k.out, p, fit);
      fit = static_cast<uint64_t>(lxptmult(k.out, fit, k.h, k.ctx) - k.out);
    }
    fit = lxk::edit::withoutHighHalf(p, fit, d);
  }
  memcpy(k.out, p, fit);
  *k.outLen = fit;
  k.reportCut();
  return k.out;
}

}  // namespace

namespace {

// The strategies other than byte-wise: the trim set found (and counted by the library),
// then one walk.
[[gnu::noinline]] const void* trimOther(uint64_t* outLen, void* out, uint64_t outCap,
                                        const void* src, uint64_t srcLen, const void* set,
                                        uint64_t setLen, uint32_t options, bool leading,
                                        bool trailing, Strategy strategy, uint32_t* errorCode,
                                        const CharsetHandle* h, NlsContext* ctx) {
  Call k{outLen,    static_cast<uint8_t*>(out),
         outCap,    static_cast<const uint8_t*>(src),
         srcLen,    nullptr,
         0,         leading,
         trailing,  options,
         errorCode, h,
         ctx};
  // The trim set; by default the set's space. Fixed-width and UTF-16 sets have no one-byte
  // space: theirs comes from the library, maxCharWidth bytes long.
  uint8_t space[8] = {};
  if (set == nullptr || setLen == 0) {
    if ((h->csFlags & (LXK_CS_FIXED_WIDTH | LXK_CS_UTF16)) && !(h->csFlags & LXK_CS_BYTE_IS_CHAR)) {
      lxhlinfo(h, 110, space, 6, ctx);
      k.setLen = h->maxCharWidth > 6 ? 6 : h->maxCharWidth;
    } else {
      space[0] = lxk::edit::spaceByte(h, ctx);
      k.setLen = 1;
    }
    k.set = space;
  } else {
    // Where a byte is a character the set's length is its count; elsewhere the library
    // counts it and tells the bytes the count took.
    uint64_t count = setLen, bytes = setLen;
    if (!(h->csFlags & LXK_CS_BYTE_IS_CHAR)) {
      count = lxsCntChar(set, setLen, uint32_t{LXK_NLS_DEFAULT} | LXK_OPT_UNITS, h, ctx);
      bytes = ctx->processedLength < setLen ? ctx->processedLength : setLen;
    }
    if ((options & LXK_TRIM_BOTH) && count > 1) {
      if (errorCode) *errorCode = LXK_ERR_TRIM_SET_TOO_LONG;
      *outLen = 0;
      return nullptr;
    }
    k.set = static_cast<const uint8_t*>(set);
    k.setLen = bytes;
  }
  if (k.setLen == 0) k.leading = k.trailing = false;  // nothing can be trimmed
  if (!k.leading && !k.trailing && strategy == Strategy::Shift && k.copying() && srcLen > outCap) {
    *outLen = lxsCpStr(out, outCap, src, srcLen, LXK_NLS_DEFAULT, h, ctx);
    k.reportCut();
    return out;
  }
  switch (strategy) {
    case Strategy::Linguistic:
      return trimLinguistic(k);
    case Strategy::ByteWise:
      break;
    case Strategy::FixedWidth:
      return trimFixedWidth(k);
    case Strategy::ClassTable:
      return lxk::charsetData(h, ctx)->charsetId == LXK_ID_AL16UTF16LE ? trimClassTable<true>(k)
                                                                       : trimClassTable<false>(k);
    case Strategy::Shift:
      break;
  }
  return trimShift(k);
}

// ---- One trim byte in a single-byte set, the common case, decided before anything else. ----

// In a word of eight string bytes (first byte lowest) where the trim byte's positions are
// zero (x not zero): the zero bytes before the first other byte, and after the last one.
// Both count trailing zeros (the second of the byte-reversed word): a leading-zero count
// without the instruction for it is a bit scan that some processors run slowly.
inline uint64_t zerosBefore(uint64_t x) {
  return static_cast<uint32_t>(__builtin_ctzll(x)) / 8;
}
inline uint64_t zerosAfter(uint64_t x) {
  return static_cast<uint32_t>(__builtin_ctzll(__builtin_bswap64(x))) / 8;
}

// The marks of the ends not trimmed: a byte other than the trim byte in the first (last)
// byte of its word.
constexpr uint64_t kKeepLead = 0xFF, kKeepTrail = 0xFFull << 56;

// The runs of c at the ends of src[0, n), n >= 8, when each ends within the first (last)
// eight bytes, measured with one load each: the kept part is [b, e). keepLead (kKeepLead or
// 0) and keepTrail (kKeepTrail or 0) mark the ends not trimmed, so that one test covers
// every choice of ends; a byte other than c in a word also keeps the runs from crossing.
// False when a run may be longer.
[[gnu::always_inline]] inline bool wordRuns(const uint8_t* src, uint64_t n, uint8_t c,
                                            uint64_t keepLead, uint64_t keepTrail, uint64_t& b,
                                            uint64_t& e) {
  const uint64_t pattern = c * 0x0101010101010101ull;
  const uint64_t x = (lxk::edit::load<uint64_t>(src) ^ pattern) | keepLead;
  const uint64_t y = (lxk::edit::load<uint64_t>(src + n - 8) ^ pattern) | keepTrail;
  if (x == 0 || y == 0) return false;
  b = zerosBefore(x);
  e = n - zerosAfter(y);
  return true;
}

// Trims c from src[0, n) at the chosen ends into [b, e): by wordRuns where it can, else
// byte by byte.
inline void trimOneByte(const uint8_t* src, uint64_t n, uint8_t c, bool leading, bool trailing,
                        uint64_t& b, uint64_t& e) {
  if constexpr (lxk::edit::kLittleEndian) {
    if (n >= 8 && wordRuns(src, n, c, leading ? 0 : kKeepLead, trailing ? 0 : kKeepTrail, b, e))
      return;
  }
  b = 0;
  e = n;
  trimBytes(
      src, leading, trailing, [c](uint8_t x) { return x == c; }, b, e);
}

// The default set (the space) in a class-table set, the common case there, as a shape of
// the byte-wise one: the space's runs at the ends found byte by byte, kept when they are
// runs of one-byte characters, that is when the bytes before the trailing run end a whole
// character (no character that starts in the three bytes before it reaches into the run,
// or past the string's end when there is no run). False, with nothing written, where the
// class-table walk must decide, or a copy is cut.
inline bool trimSpaceClassTable(uint64_t* outLen, uint8_t* out, uint64_t outCap, const uint8_t* src,
                                uint64_t srcLen, bool leading, bool trailing,
                                const CharsetHandle* h, NlsContext* ctx, const void*& result) {
  const CharsetData* d = lxk::charsetData(h, ctx);
  const CharClassTable* t = lxk::classTable(h, ctx);
  const uint8_t c = (d->dataFlags & LXK_DF_ASCII_COMPATIBLE) ? 0x20 : lxk::edit::spaceByte(h, ctx);
  if (lxk::classWidth(t, c) != 1) return false;
  uint64_t b, e;
  trimOneByte(src, srcLen, c, leading, trailing, b, e);
  if (trailing)
    for (uint64_t q = e - b > 3 ? e - 3 : b; q < e; ++q)
      if (lxk::classWidth(t, src[q]) > e - q) return false;
  if (out != nullptr && outCap != 0 && e - b > outCap) return false;
  result = emitKept(outLen, out, outCap, src, b, e, outCap, nullptr, ctx);
  return true;
}

// Everything but the one-byte case above.
[[gnu::noinline]] const void* trimGeneral(uint64_t* outLen, void* out, uint64_t outCap,
                                          const void* src, uint64_t srcLen, const void* set,
                                          uint64_t setLen, uint32_t options, uint32_t* errorCode,
                                          const CharsetHandle* h, NlsContext* ctx) {
  const bool leading = trimsLeading(options);
  const bool trailing = trimsTrailing(options);
  const Strategy strategy = chooseStrategy(h);
  if (strategy == Strategy::ByteWise) {
    auto* o = static_cast<uint8_t*>(out);
    const auto* s = static_cast<const uint8_t*>(src);
    const auto* t = static_cast<const uint8_t*>(set);
    if (t != nullptr && setLen > 1)
      return trimByteSet(outLen, o, outCap, s, srcLen, t, setLen, options, leading, trailing,
                         errorCode, ctx);
    // One trim byte: the given one or the set's space.
    const uint8_t c = t != nullptr && setLen == 1 ? t[0] : lxk::edit::spaceByte(h, ctx);
    return trimByteWise(
        outLen, o, outCap, s, srcLen, leading, trailing, [c](uint8_t x) { return x == c; },
        errorCode, ctx);
  }
  // A long source on a handle with an interrupt poll: a stopped walk's result means nothing.
  auto call = [=] {
    return trimOther(outLen, out, outCap, src, srcLen, set, setLen, options, leading, trailing,
                     strategy, errorCode, h, ctx);
  };
  if (lxk::pollable(h, srcLen))
    return lxk::polled(h, srcLen, ctx, static_cast<const void*>(nullptr), call);
  return call();
}

}  // namespace

extern "C" {

// The results reset, an empty source, one trim byte in a single-byte set, then everything
// else.
LXK_EXPORT const void* lxkTrim(uint64_t* outLen, void* out, uint64_t outCap, const void* src,
                               uint64_t srcLen, const void* set, uint64_t setLen, uint32_t options,
                               uint32_t* errorCode, const CharsetHandle* h, NlsContext* ctx) {
  if (errorCode) *errorCode = 0;
  ctx->status = LXK_STATUS_OK;
  if (src == nullptr || srcLen == 0) {
    *outLen = 0;
    return nullptr;
  }
  // Space equivalents go with a side bit only, so that 0x10004 trims both ends as 4 does.
  if ((options & LXK_TRIM_SPACE_EQUIVALENTS) && !(options & (LXK_TRIM_LEADING | LXK_TRIM_TRAILING)))
    options &= ~uint32_t{LXK_TRIM_SPACE_EQUIVALENTS};
  constexpr uint32_t kByteSet = LXK_CS_SINGLE_BYTE | LXK_CS_BYTE_IS_CHAR;
  const uint32_t cs = h->csFlags;
  const auto* s = static_cast<const uint8_t*>(src);
  if ((set != nullptr && setLen > 1) || (cs & kByteSet) != kByteSet || linguistic(h)) {
    constexpr uint32_t kOtherStrategy =
        LXK_CS_BYTE_IS_CHAR | LXK_CS_FIXED_WIDTH | LXK_CS_SHIFT_SENSITIVE | LXK_CS_UTF16;
    const void* r;
    if ((set == nullptr || setLen == 0) && !(cs & kOtherStrategy) && !linguistic(h) &&
        trimSpaceClassTable(outLen, static_cast<uint8_t*>(out), outCap, s, srcLen,
                            trimsLeading(options), trimsTrailing(options), h, ctx, r))
      return r;
    return trimGeneral(outLen, out, outCap, src, srcLen, set, setLen, options, errorCode, h, ctx);
  }
  const uint8_t c = set != nullptr && setLen == 1 ? *static_cast<const uint8_t*>(set)
                                                  : lxk::edit::singleByteSpace(cs);
  uint64_t b, e;
  trimOneByte(s, srcLen, c, trimsLeading(options), trimsTrailing(options), b, e);
  return emitKept(outLen, static_cast<uint8_t*>(out), outCap, s, b, e, outCap, errorCode, ctx);
}

}  // extern "C"
