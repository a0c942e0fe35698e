// SUBSTR: the substring given by a position and a length in the unit the set and the
// option word select, copied into the caller's buffer or, without one, left in place.
//
// Byte semantics cut characters at the range's edges: single-byte and shift-sensitive
// sets copy plain bytes; sets whose characters are whole 16- or 32-bit units round the
// range to whole units; other multibyte sets write one space per byte of a cut character
// (or drop those bytes under option 0x20). Character semantics walk characters by the
// class table, by the library's skip (code points, composed characters), by the
// per-character unit count of UTF-32 sets, or by cursor in shift-sensitive sets.
#include "search/substr.h"

#include <string.h>

#include <algorithm>

#include "frame/access.h"
#include "frame/copy.h"
#include "lxk/lxk.h"

namespace {

using lxk::classTable;
using lxk::classWidth;
using lxk::copyBytes;

constexpr uint32_t kOptDropCut = 0x20;
constexpr uint32_t kSkipUnits = LXK_OPT_CODEPOINTS | LXK_OPT_COMPOSED;

inline const uint8_t* result(uint64_t* outLength, uint64_t n, const uint8_t* p) {
  *outLength = n;
  return p;
}

inline uint64_t wanted(int32_t length) {
  return length > 0 ? static_cast<uint64_t>(length) : 0;
}

inline bool utf8Family(const CharsetData* d) {
  return d->charsetId == LXK_ID_AL32UTF8 || (d->dataFlags & LXK_DF_UTF8_FAMILY);
}

inline bool utf8Start(uint8_t b) {
  return b < 0x80 || (b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0;
}

// The byte range of byte semantics: false when the position lies outside the string.
inline bool byteRange(uint64_t len, int32_t position, int32_t length, uint64_t* start,
                      uint64_t* n) {
  if (position < 0) {
    uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(position));
    if (back > len) return false;
    *start = len - back;
  } else {
    if (static_cast<uint64_t>(position) > len) return false;
    *start = static_cast<uint64_t>(position) - 1;
  }
  *n = std::min(len - *start, wanted(length));
  return true;
}

// Plain bytes: a pointer into the source, or a copy of what fits.
inline const uint8_t* plainBytes(uint64_t* outLength, uint8_t* out, uint64_t cap,
                                 const uint8_t* src, uint64_t len, int32_t position,
                                 int32_t length) {
  uint64_t start, n;
  if (!byteRange(len, position, length, &start, &n)) return result(outLength, 0, out);
  if (!out) return result(outLength, n, src + start);
  n = std::min(n, cap);
  memcpy(out, src + start, n);
  return result(outLength, n, out);
}

// Bytes of one unit in sets whose characters are whole 16- or 32-bit units, else 0.
inline uint32_t wholeUnit(const CharsetHandle* h, const CharsetData* d) {
  if (d->charsetId == LXK_ID_AL16UTF16 || (h->csFlags & LXK_CS_UTF16)) return 2;
  if (h->csFlags & LXK_CS_FIXED_WIDTH) return h->maxCharWidth > 1 ? h->maxCharWidth : 1;
  return 0;
}

// Byte semantics on a multibyte set with cut characters: lead is the number of bytes of
// a character cut by the range's start that lie inside the range, q the first character
// start after them, r the range's bytes from q on. Pads lead and trailing cut bytes with
// spaces (or drops them), never more than the range and the capacity hold.
const uint8_t* deliverCut(uint64_t* outLength, uint8_t* out, uint64_t cap, const uint8_t* q,
                          uint64_t lead, uint64_t r, bool utf8, uint32_t options,
                          const CharsetHandle* h, NlsContext* ctx) {
  const CharClassTable* t = classTable(h, ctx);
  if (!out) {
    // In place: the whole characters inside the range, without the cut bytes.
    const uint8_t* e =
        utf8 ? lxptmutf8(q, q + r) : lxk::walkChars(q, q + r, UINT64_MAX, t, false).end;
    uint64_t n = static_cast<uint64_t>(e - q);
    return result(outLength, n, n ? q : nullptr);
  }
  bool pad = !(options & kOptDropCut);
  uint8_t space = 0x20;
  if (pad && (lead || r)) space = lxhebc(h, ctx) ? 0x40 : 0x20;
  uint8_t* o = out;
  uint64_t room = cap;
  if (pad) {
    uint64_t s = std::min(lead, room);
    memset(o, space, s);
    o += s;
    room -= s;
  }
  uint64_t span = std::min(r, room);
  const uint8_t* e =
      utf8 ? lxptmutf8(q, q + span) : lxk::walkChars(q, q + span, UINT64_MAX, t, false).end;
  uint64_t whole = static_cast<uint64_t>(e - q);
  memcpy(o, q, whole);
  o += whole;
  if (pad) {
    memset(o, space, span - whole);
    o += span - whole;
  }
  return result(outLength, static_cast<uint64_t>(o - out), out);
}

const uint8_t* substrBytes(uint64_t* outLength, uint8_t* out, uint64_t cap, const uint8_t* src,
                           uint64_t len, int32_t position, int32_t length, uint32_t options,
                           const CharsetHandle* h, NlsContext* ctx) {
  uint64_t start, n;
  if (!byteRange(len, position, length, &start, &n)) return result(outLength, 0, out);

  const CharsetData* d = lxk::charsetData(h, ctx);
  if (uint32_t unit = wholeUnit(h, d)) {
    // Whole units only: a start inside a unit moves up to the next one, and the length
    // (and the capacity) round down to whole units.
    uint64_t bump = (unit - start % unit) % unit;
    if (bump > n) bump = n;
    start += bump;
    n -= bump;
    n -= n % unit;
    if (!out) return result(outLength, n, src + start);
    n = std::min(n, cap - cap % unit);
    memcpy(out, src + start, n);
    return result(outLength, n, out);
  }

  if (utf8Family(d) && start >= 3) {
    // Resynchronise on the next UTF-8 character start.
    const uint8_t* q = src + start;
    uint64_t lead = 0;
    while (lead < n && !utf8Start(q[lead])) ++lead;
    return deliverCut(outLength, out, cap, q + lead, lead, n - lead, true, options, h, ctx);
  }

  // Walk whole characters from the start of the source up to the range's start.
  const CharClassTable* t = classTable(h, ctx);
  uint64_t off = 0;
  while (off < start) off += classWidth(t, src[off]);
  uint64_t lead = std::min(off - start, n);
  return deliverCut(outLength, out, cap, src + start + lead, lead, n - lead, false, options, h,
                    ctx);
}

// Units stepped by the library (code points, composed characters); n counts all units.
const uint8_t* substrSkip(uint64_t* outLength, uint8_t* out, uint64_t cap, const uint8_t* src,
                          uint64_t len, int64_t p, int32_t length, uint32_t flags,
                          const CharsetHandle* h, NlsContext* ctx) {
  uint64_t total = lxsCntChar(src, len, flags, h, ctx);
  if (p < 0) p += 1 + static_cast<int64_t>(total);
  if (p < 1) return result(outLength, 0, out);
  uint64_t start = static_cast<uint64_t>(p - 1);
  CharCursor c;
  lxmopen(src, len, &c, h, ctx, 0);
  uint64_t passed = lxoSkip(&c, start, flags, ctx);
  if (passed == 0 && ctx->status == LXK_STATUS_BEYOND_STRING)
    return result(outLength, 0, out ? out : c.pos);
  uint64_t n = start < total ? std::min(total - start, wanted(length)) : 0;
  const uint8_t* begin = c.pos;
  uint64_t bytes = lxoSkip(&c, n, flags, ctx);
  if (!out) return result(outLength, bytes, begin);
  return result(outLength, lxsCpStr(out, cap, begin, bytes, LXK_NLS_DEFAULT, h, ctx), out);
}

// Shift-sensitive sets: a cursor walk, the output closed in single-byte mode.
const uint8_t* substrShift(uint64_t* outLength, uint8_t* out, uint64_t cap, const uint8_t* src,
                           uint64_t len, int64_t p, int32_t length, uint32_t options,
                           const CharsetHandle* h, NlsContext* ctx) {
  uint64_t total = lxsCntChar(src, len, 0x20001000, h, ctx);
  if (p < 0) p += 1 + static_cast<int64_t>(total);
  if (p < 1 || static_cast<uint64_t>(p) > total) return result(outLength, 0, out);
  uint64_t n = std::min(total - static_cast<uint64_t>(p) + 1, wanted(length));
  const CharClassTable* t = classTable(h, ctx);
  CharCursor c;
  lxmopen(src, len, &c, h, ctx, 0);
  for (int64_t i = 1; i < p && !lxk::atEnd(&c); ++i) lxk::step(&c, t);
  if (!out) {
    const uint8_t* begin = c.pos;
    return result(outLength, lxoSkip(&c, n, options | LXK_NLS_DEFAULT, ctx), begin);
  }
  CharCursor w;
  lxmopen(out, cap, &w, h, ctx, 1);
  for (uint64_t i = 0; i < n && !lxk::atEnd(&c); ++i)
    if (lxoCpChar(&w, cap, &c, 0xFFFFFFFFu, 0x40000000u, ctx) == 0) break;
  lxk::closeShiftRun(&w, h);
  return result(outLength, static_cast<uint64_t>(w.pos - w.start), out);
}

// UTF-32 sets under option 0x1000: each character counts the units the library reports
// for it (two for a character that takes two UTF-16 code units).
const uint8_t* substrUnits(uint64_t* outLength, uint8_t* out, uint64_t cap, const uint8_t* src,
                           uint64_t len, int64_t p, int32_t length, uint32_t flags,
                           const CharsetHandle* h, NlsContext* ctx) {
  (void)flags;
  const CharClassTable* t = &lxk::charsetData(h, ctx)->classTable;
  const uint8_t* end = src + len;
  if (p < 0) {
    // Counted from the end in the same units the walk adds up (a count of characters
    // would place the start wrongly once a character counts twice).
    uint64_t total = 0;
    for (const uint8_t* q = src; q < end;) {
      uint32_t w = classWidth(t, *q);
      if (w > static_cast<uint64_t>(end - q)) break;
      total += lxsCntChar(q, w, 0x8000, h, ctx);
      q += w;
    }
    p += 1 + static_cast<int64_t>(total);
  }
  if (p < 1) return result(outLength, 0, out);
  const uint64_t target = p > 1 ? static_cast<uint64_t>(p) : 0;
  const uint64_t limit = wanted(length);
  uint64_t units = 0, taken = 0, bytes = 0;
  const uint8_t* first = nullptr;
  uint64_t room = cap;
  for (const uint8_t* q = src; q < end;) {
    uint32_t w = classWidth(t, *q);
    if (w > static_cast<uint64_t>(end - q)) break;
    uint64_t c = lxsCntChar(q, w, 0x8000, h, ctx);
    units += c;
    if (units > target || (units == target && c != 2)) {
      // The substring is contiguous: the first character that does not fit ends it.
      if (taken + c > limit || (out && w > room)) break;
      if (out) {
        memcpy(out + bytes, q, w);
        room -= w;
      }
      if (!first) first = q;
      taken += c;
      bytes += w;
    }
    q += w;
  }
  if (out) return result(outLength, bytes, out);
  return result(outLength, bytes, first);
}

// Characters of the class table.
const uint8_t* substrChars(uint64_t* outLength, uint8_t* out, uint64_t cap, const uint8_t* src,
                           uint64_t len, int64_t p, int32_t length, uint32_t flags,
                           const CharsetHandle* h, NlsContext* ctx) {
  if (p < 0) p += 1 + static_cast<int64_t>(lxsCntChar(src, len, flags, h, ctx));
  if (p < 1) return result(outLength, 0, out);
  const CharsetData* d = lxk::charsetData(h, ctx);
  const CharClassTable* t = classTable(h, ctx);
  const bool utf8 = utf8Family(d);
  const uint8_t* end = src + len;
  const uint64_t start = static_cast<uint64_t>(p - 1);
  // In the UTF-8 family a length that covers the source takes the rest up to its last
  // whole character; otherwise length characters, each wholly in the source.
  const bool rest = utf8 && len <= wanted(length);
  const lxk::Span span = lxk::walkSpan(src, end, start, rest ? 0 : wanted(length), t, utf8);
  if (span.head.count < start) return result(outLength, 0, out);
  const uint8_t* q = span.head.end;
  const uint8_t* e = span.body.end;
  if (rest)
    e = lxptmutf8(q, out ? q + std::min(static_cast<uint64_t>(end - q), cap) : end);
  else if (out && static_cast<uint64_t>(e - q) > cap)
    e = lxk::walkChars(q, q + cap, wanted(length), t, utf8).end;  // whole characters within cap
  uint64_t n = static_cast<uint64_t>(e - q);
  if (!out) return result(outLength, n, q);
  memcpy(out, q, n);
  return result(outLength, n, out);
}

// Whether the call is a plain byte copy: single-byte sets, option 0x40, byte semantics in
// shift-sensitive sets.
inline bool plainForm(uint32_t csFlags, uint32_t options) {
  return (csFlags & LXK_CS_SINGLE_BYTE) || (options & LXK_OPT_BYTEWISE) ||
         ((options & LXK_OPT_BYTES) && (csFlags & LXK_CS_SHIFT_SENSITIVE));
}

// Every form after reserved is cleared. Kept out of the entry so that the short per-row
// calls of the plain form pay for nothing else.
__attribute__((noinline)) const uint8_t* substrRest(uint64_t* outLength, uint8_t* out,
                                                    uint64_t outCapacity, const uint8_t* src,
                                                    uint64_t sourceLength, int32_t position,
                                                    int32_t length, uint32_t options,
                                                    const CharsetHandle* h, NlsContext* ctx) {
  if (!src || sourceLength == 0 || (out && outCapacity == 0)) return result(outLength, 0, out);
  if (position == 0) position = 1;
  if (plainForm(h->csFlags, options))
    return plainBytes(outLength, out, outCapacity, src, sourceLength, position, length);
  if (options & LXK_OPT_BYTES)
    return substrBytes(outLength, out, outCapacity, src, sourceLength, position, length, options, h,
                       ctx);

  const CharsetData* d = lxk::charsetData(h, ctx);
  const uint32_t flags = options | LXK_NLS_DEFAULT;
  if (d->charsetId == LXK_ID_AL16UTF16) {
    if (options & kSkipUnits)
      return substrSkip(outLength, out, outCapacity, src, sourceLength, position, length, flags, h,
                        ctx);
    // Code units: counted from the byte length, so that a negative position counts
    // units from the end even across surrogate pairs.
    uint64_t units = sourceLength / 2;
    int64_t p = position < 0 ? position + 1 + static_cast<int64_t>(units) : position;
    if (p < 1 || static_cast<uint64_t>(p - 1) > units) return result(outLength, 0, out);
    uint64_t start = static_cast<uint64_t>(p - 1);
    uint64_t n = std::min(units - start, wanted(length));
    if (!out) return result(outLength, 2 * n, src + 2 * start);
    n = std::min(n, outCapacity / 2);
    memcpy(out, src + 2 * start, 2 * n);
    return result(outLength, 2 * n, out);
  }
  if (h->csFlags & LXK_CS_SHIFT_SENSITIVE)
    return substrShift(outLength, out, outCapacity, src, sourceLength, position, length, options, h,
                       ctx);
  if ((options & kSkipUnits) && ((d->dataFlags & LXK_DF_SKIP_UNITS) ||
                                 d->charsetId == LXK_ID_AL32UTF8 || d->charsetId == LXK_ID_UTFE))
    return substrSkip(outLength, out, outCapacity, src, sourceLength, position, length, flags, h,
                      ctx);
  if ((options & LXK_OPT_UNITS) && (d->dataFlags & LXK_DF_UTF32))
    return substrUnits(outLength, out, outCapacity, src, sourceLength, position, length, flags, h,
                       ctx);
  // Characters of the set: code points and composed characters do not apply here
  // (AL16UTF16LE), so they must not count the characters before a negative position either.
  return substrChars(outLength, out, outCapacity, src, sourceLength, position, length,
                     flags & ~kSkipUnits, h, ctx);
}

}  // namespace

namespace lxk {

const uint8_t* substrGeneral(uint64_t* outLength, void* outBuffer, uint64_t outCapacity,
                             const void* source, uint64_t sourceLength, int32_t position,
                             int32_t length, uint32_t options, uint32_t* reserved,
                             const CharsetHandle* h, NlsContext* ctx) {
  if (reserved) *reserved = 0;
  return substrRest(outLength, static_cast<uint8_t*>(outBuffer), outCapacity,
                    static_cast<const uint8_t*>(source), sourceLength, position, length, options, h,
                    ctx);
}

}  // namespace lxk

// The plain form is decided first and done here, everything else in substrRest; the
// single-byte form runs straight through, and a length of zero or below leaves before
// the copy. An empty source or a zero capacity needs no test of its own here: the range
// check refuses the first, and the second copies nothing.
extern "C" LXK_EXPORT const uint8_t* lxkSubstr(uint64_t* outLength, void* outBuffer,
                                               uint64_t outCapacity, const void* source,
                                               uint64_t sourceLength, int32_t position,
                                               int32_t length, uint32_t options, uint32_t* reserved,
                                               const CharsetHandle* h, NlsContext* ctx) {
  // The options and the context stay in their argument slots until the other forms need
  // them: loaded up front they would cost every plain call a register save and restore.
  asm("" : "+m"(ctx), "+m"(options));
  uint8_t* out = static_cast<uint8_t*>(outBuffer);
  const uint8_t* src = static_cast<const uint8_t*>(source);
  if (reserved) *reserved = 0;
  const uint32_t cs = h->csFlags;
  if (!(cs & LXK_CS_SINGLE_BYTE)) [[unlikely]] {
    if (!plainForm(cs, options))
      return substrRest(outLength, out, outCapacity, src, sourceLength, position, length, options,
                        h, ctx);
  }
  if (!src) [[unlikely]]
    return result(outLength, 0, out);
  // The byte range; a start before the source (counted from the end) wraps past its
  // length.
  uint64_t start;
  if (position > 0) [[likely]]
    start = static_cast<uint64_t>(position) - 1;
  else
    start = position < 0 ? sourceLength + static_cast<int64_t>(position) : 0;
  if (start >= sourceLength) [[unlikely]]
    return result(outLength, 0, out);
  if (length <= 0) [[unlikely]]
    return result(outLength, 0, out ? out : src + start);
  uint64_t n = std::min(sourceLength - start, static_cast<uint64_t>(length));
  if (!out) return result(outLength, n, src + start);
  n = std::min(n, outCapacity);
  *outLength = n;
  return copyBytes(out, src + start, n);
}
