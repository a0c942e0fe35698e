// Counting units and measuring whole characters: lxsCntChar, lxsCntByte and their cursor
// forms, and the ends of the last whole character in a range (lxptmult, lxptmutf8).
#include "cursor_units.h"
#include "frame/nls.h"

using lxnls::cur::Scan;
using lxnls::cur::SetInfo;
using lxnls::cur::Unit;
using lxnls::cur::unitFor;

namespace {

struct Tally {
  uint64_t units = 0;
  uint64_t bytes = 0;  // bytes consumed
};

// Units in [p, end) starting in the given mode; bytes up to the last whole unit (and the
// shift bytes after it).
Tally countUnits(const SetInfo& info, const uint8_t* p, const uint8_t* end, uint32_t state,
                 uint32_t flags) {
  Tally t;
  Unit unit = unitFor(info, flags);
  if (unit == Unit::Byte) {
    t.units = t.bytes = static_cast<uint64_t>(end - p);
    return t;
  }
  if (unit == Unit::Code16) {
    t.units = static_cast<uint64_t>(end - p) / 2;
    t.bytes = 2 * t.units;
    return t;
  }
  if (unit == Unit::Class) {
    // The class-table step, without a walk object.
    const uint8_t* q = p;
    while (q < end) {
      uint32_t w = (info.table->entry[*q] & 3u) + 1u;
      if (w > static_cast<uint64_t>(end - q)) break;
      q += w;
      ++t.units;
    }
    t.bytes = static_cast<uint64_t>(q - p);
    return t;
  }
  Scan scan(info, unit, p, end, state, 1 << 16);
  while (scan.next()) t.units += scan.weight;
  t.bytes = static_cast<uint64_t>(scan.pos - p);
  return t;
}

// Byte extent of the first n units of [p, end); *all is false when there are fewer.
uint64_t unitBytes(const SetInfo& info, const uint8_t* p, const uint8_t* end, uint32_t state,
                   uint64_t n, uint32_t flags, bool* all) {
  *all = true;
  if (n == 0) return 0;
  Unit unit = unitFor(info, flags);
  uint64_t len = static_cast<uint64_t>(end - p);
  if (unit == Unit::Byte || unit == Unit::Code16) {
    uint64_t w = unit == Unit::Byte ? 1 : 2;
    if (n <= len / w) return n * w;
    *all = false;
    return len / w * w;
  }
  size_t window = n < (uint64_t{1} << 16) ? 64 + 8 * static_cast<size_t>(n) : 1 << 20;
  Scan scan(info, unit, p, end, state, window);
  scan.expect(n);
  uint64_t i = 0;
  while (i < n && scan.next()) ++i;
  *all = i == n;
  return i ? static_cast<uint64_t>(scan.extentEnd() - p) : 0;
}

const uint8_t* rangeEnd(const void* s, uint64_t length) {
  return static_cast<const uint8_t*>(s) + (s ? length : 0);
}

void report(NlsContext* ctx, uint64_t processed, bool all) {
  if (!ctx) return;
  ctx->processedLength = processed;
  ctx->status = all ? LXK_STATUS_OK : LXK_STATUS_BEYOND_STRING;
}

// The cursor's rest, limited to length bytes.
const uint8_t* cursorLimit(const CharCursor* c, uint64_t length, const uint8_t** from) {
  const uint8_t* end = c->start + c->length;
  const uint8_t* p = c->pos < end ? c->pos : end;
  *from = p;
  uint64_t rest = static_cast<uint64_t>(end - p);
  return length < rest ? p + length : end;
}

}  // namespace

extern "C" {

uint64_t lxsCntChar(const void* s, uint64_t length, uint32_t flags, const CharsetHandle* handle,
                    NlsContext* ctx) {
  SetInfo info;
  Tally t;
  const uint8_t* p = static_cast<const uint8_t*>(s);
  if (p && lxnls::cur::setInfo(handle, &info))
    t = countUnits(info, p, rangeEnd(s, length), 0, flags);
  report(ctx, t.bytes, true);
  return t.units;
}

uint64_t lxsCntByte(const void* s, uint64_t length, uint64_t n, uint32_t flags,
                    const CharsetHandle* handle, NlsContext* ctx) {
  SetInfo info;
  bool all = n == 0;
  uint64_t bytes = 0;
  const uint8_t* p = static_cast<const uint8_t*>(s);
  if (p && lxnls::cur::setInfo(handle, &info)) {
    bytes = unitBytes(info, p, rangeEnd(s, length), 0, n, flags, &all);
  }
  report(ctx, bytes, all);
  return bytes;
}

uint64_t lxoCntChar(CharCursor* cursor, uint64_t length, uint32_t flags, NlsContext* ctx) {
  SetInfo info;
  Tally t;
  const uint8_t* p;
  const uint8_t* end = cursorLimit(cursor, length, &p);
  if (lxnls::cur::setInfo(cursor->handle, &info)) {
    t = countUnits(info, p, end, cursor->shiftSensitive && cursor->shiftState ? 1 : 0, flags);
  }
  report(ctx, t.bytes, true);
  return t.units;
}

uint64_t lxoCntByte(CharCursor* cursor, uint64_t length, uint64_t n, uint32_t flags,
                    NlsContext* ctx) {
  SetInfo info;
  bool all = n == 0;
  uint64_t bytes = 0;
  const uint8_t* p;
  const uint8_t* end = cursorLimit(cursor, length, &p);
  if (lxnls::cur::setInfo(cursor->handle, &info)) {
    bytes = unitBytes(info, p, end, cursor->shiftSensitive && cursor->shiftState ? 1 : 0, n, flags,
                      &all);
  }
  report(ctx, bytes, all);
  return bytes;
}

// Display columns of the string (see codePointColumns); shift bytes take none, and neither
// do bytes at the end that make no whole character (a character cut short is dropped
// wherever columns are copied).
uint64_t lxsCntDisp(const void* s, uint64_t length, uint32_t /*flags*/, const CharsetHandle* handle,
                    NlsContext* /*ctx*/) {
  SetInfo info;
  const uint8_t* p = static_cast<const uint8_t*>(s);
  if (!p || !length || !lxnls::cur::setInfo(handle, &info)) return 0;
  const uint8_t* end = p + length;
  lxnls::cur::Columns columns(info, p, end, 0);
  uint64_t cols = 0;
  if (info.kind == lxnls::Kind::Utf8) {
    // ASCII takes a column a byte; other characters by the class-table step.
    const uint8_t* q = p;
    while (q < end) {
      if (*q < 0x80) {
        ++cols;
        ++q;
        continue;
      }
      uint32_t w = (info.table->entry[*q] & 3u) + 1u;
      if (w > static_cast<uint64_t>(end - q)) break;
      cols += columns.of(q, q + w);
      q += w;
    }
    return cols;
  }
  Scan scan(info, lxnls::cur::cutUnit(info), p, end, 0);
  while (scan.next()) cols += columns.of(scan.unitStart, scan.unitEnd);
  return cols;
}

// The end of the last whole character of the set in [s, s + length): a character cut short
// at the end is left out; in a shift-sensitive string shift bytes after the last whole
// character are kept only when they end the string.
const uint8_t* lxptmult(const void* s, uint64_t length, const CharsetHandle* handle,
                        NlsContext* /*ctx*/) {
  const uint8_t* p = static_cast<const uint8_t*>(s);
  SetInfo info;
  if (!p || !lxnls::cur::setInfo(handle, &info)) return p;
  return lxnls::cur::wholeEnd(info, p, p + length);
}

// The end of the last complete UTF-8 character in [start, end). Only a character cut short
// is dropped: a lead byte (110xxxxx, 1110xxxx, 11110xxx, and C0, C1, F5 to F7 as the leads
// they look like) followed by fewer continuation bytes than it announces, at the very end.
// Invalid bytes (stray continuation bytes, F8 to FF) are kept: they are not cut
// characters, and a well-formed range comes back whole. Each three-byte half of a six-byte
// surrogate pair is a character of its own (as in the UTF8 set): a range cut between the
// halves keeps the first half, a range cut inside the second half keeps the first half
// and drops the cut one.
const uint8_t* lxptmutf8(const void* start, const void* end) {
  const uint8_t* s = static_cast<const uint8_t*>(start);
  const uint8_t* e = static_cast<const uint8_t*>(end);
  if (!s || !e || e <= s) return s;
  const uint8_t* q = e;
  int tail = 0;
  while (tail < 3 && q > s && (q[-1] & 0xC0) == 0x80) {
    --q;
    ++tail;
  }
  if (q == s) return e;
  uint8_t lead = q[-1];
  int need = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  return need > tail ? q - 1 : e;
}

}  // extern "C"
