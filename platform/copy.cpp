// Copying whole characters within a capacity: a string to a buffer (lxsCpStr), and to a
// write cursor from a read cursor (lxoCpStr, lxoCpChar) or from raw bytes (lxoCpToOp).
//
// A write cursor in a shift-sensitive set writes shift bytes only in front of characters:
// a shift-out byte before a double-byte character written in single-byte mode, a shift-in
// byte before a single-byte character written in double-byte mode. The source's own shift
// bytes are not copied, so runs join across copies and a copy leaves the cursor in the mode
// of the last character written; the caller closes the output with the shift-in byte. The
// capacity bounds the bytes written, shift bytes included. A copy that leaves characters
// out for want of room sets status 6; no copy clears the status.
#include <string.h>

#include "cursor_units.h"
#include "frame/nls.h"

using lxnls::cur::charUnit;
using lxnls::cur::cutUnit;
using lxnls::cur::Scan;
using lxnls::cur::SetInfo;
using lxnls::cur::Unit;

namespace {

constexpr uint64_t kAll = ~uint64_t{0};

struct Source {
  const uint8_t* pos;
  const uint8_t* end;
  uint32_t state;
};

uint64_t roomAt(const CharCursor* c, uint64_t cap) {
  const uint8_t* end = c->start + c->length;
  uint64_t rest = c->pos < end ? static_cast<uint64_t>(end - c->pos) : 0;
  return cap < rest ? cap : rest;
}

// Copies whole characters of the given unit from src to the write cursor within room bytes
// while take(first own byte, end of own bytes), asked once for each character in order,
// agrees; advances both. reserveShiftIn keeps
// a byte free after a double-byte character for the shift-in that closes the output. *cut:
// a character was left for want of room.
template <class Take>
uint64_t copyUnits(const SetInfo& info, Unit unit, CharCursor* out, uint64_t room, Source* src,
                   Take take, bool reserveShiftIn, bool* cut) {
  Scan scan(info, unit, src->pos, src->end, src->state);
  if (!out->shiftSensitive || unit != Unit::Shift) {
    const uint8_t* from = src->pos;
    const uint8_t* upto = from;
    while (scan.next() && take(scan.unitStart, scan.unitEnd)) {
      if (static_cast<uint64_t>(scan.pos - from) > room) {
        *cut = true;
        break;
      }
      upto = scan.pos;
      src->state = scan.state;
    }
    uint64_t n = static_cast<uint64_t>(upto - from);
    memcpy(out->pos, from, n);
    out->pos += n;
    src->pos = upto;
    return n;
  }
  uint64_t written = 0;
  while (scan.next() && take(scan.unitStart, scan.unitEnd)) {
    uint64_t w = static_cast<uint64_t>(scan.unitEnd - scan.unitStart);
    bool shift = scan.unitState != (out->shiftState ? 1u : 0u);
    uint64_t closing = reserveShiftIn && scan.unitState ? 1 : 0;
    if (written + w + shift + closing > room) {
      *cut = true;
      break;
    }
    if (shift) *out->pos++ = scan.unitState ? info.shiftOut : info.shiftIn;
    memcpy(out->pos, scan.unitStart, w);
    out->pos += w;
    out->shiftState = scan.unitState;
    written += w + shift;
    src->pos = scan.pos;
    src->state = scan.state;
  }
  return written;
}

// Copies up to maxChars whole characters (see copyUnits).
uint64_t copyChars(const SetInfo& info, CharCursor* out, uint64_t room, Source* src,
                   uint64_t maxChars, bool* cut) {
  *cut = false;
  if (src->pos >= src->end) return 0;
  // One character is the set's character; a run ends only where a cut string may end.
  Unit unit = maxChars == 1 ? charUnit(info) : cutUnit(info);
  if (unit == Unit::Byte) {
    uint64_t n = static_cast<uint64_t>(src->end - src->pos);
    if (maxChars < n) n = maxChars;
    if (n > room) {
      n = room;
      *cut = true;
    }
    memcpy(out->pos, src->pos, n);
    out->pos += n;
    src->pos += n;
    return n;
  }
  uint64_t taken = 0;
  return copyUnits(
      info, unit, out, room, src,
      [&](const uint8_t*, const uint8_t*) { return taken++ < maxChars; }, false, cut);
}

void noteCut(NlsContext* ctx, bool cut) {
  if (cut && ctx) ctx->status = LXK_STATUS_OUTPUT_CUT;
}

// Copies from the source cursor, within length bytes of it and cap bytes of the output, by
// copy(info, room, source, &cut); advances the source cursor with its mode.
template <class Copy>
uint64_t copyFromCursor(CharCursor* out, uint64_t cap, CharCursor* src, uint64_t length,
                        NlsContext* ctx, Copy copy) {
  SetInfo info;
  if (!lxnls::cur::setInfo(src->handle, &info)) return 0;
  const uint8_t* end = src->start + src->length;
  Source from{src->pos < end ? src->pos : end, end, src->shiftState ? 1u : 0u};
  if (length < static_cast<uint64_t>(end - from.pos)) from.end = from.pos + length;
  if (!src->shiftSensitive) from.state = 0;
  bool cut = false;
  uint64_t n = from.pos < from.end ? copy(info, roomAt(out, cap), &from, &cut) : 0;
  src->pos = const_cast<uint8_t*>(from.pos);
  if (src->shiftSensitive) src->shiftState = from.state;
  noteCut(ctx, cut);
  return n;
}

auto charCopy(CharCursor* out, uint64_t maxChars) {
  return [=](const SetInfo& info, uint64_t room, Source* from, bool* cut) {
    return copyChars(info, out, room, from, maxChars, cut);
  };
}

}  // namespace

extern "C" {

// Copies as many whole characters as fit in cap bytes and returns the bytes written. A
// string that fits whole is copied as it stands. A cut in a shift-sensitive string is made
// where the part kept, closed by a shift-in byte when it ends in double-byte mode, fits.
uint64_t lxsCpStr(void* out, uint64_t cap, const void* src, uint64_t length, uint32_t /*flags*/,
                  const CharsetHandle* handle, NlsContext* ctx) {
  SetInfo info;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* o = static_cast<uint8_t*>(out);
  if (!s || !length || !lxnls::cur::setInfo(handle, &info)) return 0;
  if (!o) cap = 0;
  const uint8_t* end = s + length;
  Unit unit = cutUnit(info);
  if (unit != Unit::Shift) {
    uint64_t n = length;
    bool cut = false;
    if (unit != Unit::Byte) {
      Scan scan(info, unit, s, end, 0);
      const uint8_t* upto = s;
      while (scan.next()) {
        if (static_cast<uint64_t>(scan.pos - s) > cap) {
          cut = true;
          break;
        }
        upto = scan.pos;
      }
      n = static_cast<uint64_t>(upto - s);
    } else if (n > cap) {
      n = cap;
      cut = true;
    }
    if (n) memcpy(o, s, n);
    noteCut(ctx, cut);
    return n;
  }
  Scan scan(info, Unit::Shift, s, end, 0);
  const uint8_t* keep = s;  // end of the part kept
  uint32_t keepState = 0;
  bool cut = false;
  while (scan.next()) {
    if (static_cast<uint64_t>(scan.unitEnd - s) + (scan.unitState ? 1 : 0) > cap) {
      cut = true;
      break;
    }
    keep = scan.unitEnd;
    keepState = scan.unitState;
  }
  uint32_t state = scan.state;
  if (!cut && length <= cap && lxnls::cur::passShifts(info, scan.pos, end, &state) == end) {
    memcpy(o, s, length);
    return length;
  }
  uint64_t n = static_cast<uint64_t>(keep - s);
  if (n) memcpy(o, s, n);
  if (keepState) o[n++] = info.shiftIn;
  noteCut(ctx, cut);
  return n;
}

uint64_t lxoCpStr(CharCursor* out, uint64_t cap, CharCursor* src, uint64_t length,
                  uint32_t /*flags*/, NlsContext* ctx) {
  return copyFromCursor(out, cap, src, length, ctx, charCopy(out, kAll));
}

// Copies the source cursor's character, with the shift byte it needs; 0 when there is no
// whole character at the source cursor or it does not fit.
uint64_t lxoCpChar(CharCursor* out, uint64_t cap, CharCursor* src, uint64_t srcCap,
                   uint32_t /*flags*/, NlsContext* ctx) {
  return copyFromCursor(out, cap, src, srcCap, ctx, charCopy(out, 1));
}

// Copies the characters from the source cursor that fit in both the room and the given
// display columns (see codePointColumns). In double-byte mode a byte is kept free for the
// shift-in byte that closes the output.
uint64_t lxoCpDisp(CharCursor* out, uint64_t room, CharCursor* src, uint64_t length,
                   uint64_t columns, uint32_t /*flags*/, NlsContext* ctx) {
  return copyFromCursor(out, room, src, length, ctx,
                        [&](const SetInfo& info, uint64_t left, Source* from, bool* cut) {
                          lxnls::cur::Columns widths(info, from->pos, from->end, from->state);
                          uint64_t used = 0;
                          return copyUnits(
                              info, cutUnit(info), out, left, from,
                              [&](const uint8_t* a, const uint8_t* b) {
                                uint64_t w = widths.of(a, b);
                                if (used + w > columns) return false;
                                used += w;
                                return true;
                              },
                              true, cut);
                        });
}

// Copies a string of the set, which starts in single-byte mode, to the write cursor.
uint64_t lxoCpToOp(CharCursor* out, uint64_t cap, const void* src, uint64_t length,
                   uint32_t /*flags*/, NlsContext* ctx) {
  SetInfo info;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (!s || !lxnls::cur::setInfo(out->handle, &info)) return 0;
  Source from{s, s + length, 0};
  bool cut;
  uint64_t n = copyChars(info, out, roomAt(out, cap), &from, kAll, &cut);
  noteCut(ctx, cut);
  return n;
}

}  // extern "C"
