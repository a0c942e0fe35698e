// Character cursors: opening, stepping, skipping by units, reading and writing one
// character, and comparing characters at cursors. How units and shift bytes are walked is
// in cursor_units.h.
#include <string.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "cursor_units.h"
#include "frame/nls.h"

using lxnls::cur::charUnit;
using lxnls::cur::passShifts;
using lxnls::cur::Scan;
using lxnls::cur::SetInfo;
using lxnls::cur::shiftCharWidth;
using lxnls::cur::stepWidth;
using lxnls::cur::Unit;
using lxnls::cur::unitFor;

namespace {

const uint8_t* cursorEnd(const CharCursor* c) {
  return c->start + c->length;
}

// The cursor's position, never beyond its end (kernels may step past a cut character).
const uint8_t* cursorPos(const CharCursor* c) {
  const uint8_t* end = cursorEnd(c);
  return c->pos < end ? c->pos : end;
}

uint64_t openCursor(const void* bytes, uint64_t length, CharCursor* cursor,
                    const CharsetHandle* handle, uint32_t state, bool read) {
  memset(cursor, 0, sizeof *cursor);
  uint8_t* p = static_cast<uint8_t*>(const_cast<void*>(bytes));
  cursor->singleByte = (handle->csFlags & LXK_CS_SINGLE_BYTE) ? 1 : 0;
  cursor->shiftSensitive = (handle->csFlags & LXK_CS_SHIFT_SENSITIVE) ? 1 : 0;
  cursor->pos = p;
  cursor->start = p;
  cursor->handle = handle;
  cursor->length = p ? length : 0;
  cursor->nlsCharset = handle->nlsCharset;
  SetInfo info;
  if (!read || !cursor->shiftSensitive || !lxnls::cur::setInfo(handle, &info)) return 0;
  cursor->shiftState = state ? 1 : 0;
  const uint8_t* at = passShifts(info, p, p + cursor->length, &cursor->shiftState);
  cursor->pos = const_cast<uint8_t*>(at);
  return static_cast<uint64_t>(at - p);
}

// The character at the cursor: its first own byte, width (0: none, or cut short) and mode.
// A class table given by the caller measures class-table characters.
struct AtCursor {
  const uint8_t* p;
  uint32_t width;
  uint32_t state;
};

AtCursor charAt(const SetInfo& info, const CharCursor* c, const CharClassTable* table) {
  const uint8_t* end = cursorEnd(c);
  AtCursor at{cursorPos(c), 0, 0};
  if (c->shiftSensitive) {
    at.state = c->shiftState ? 1 : 0;
    at.p = passShifts(info, at.p, end, &at.state);
    at.width = at.p < end ? shiftCharWidth(info, at.p, end, at.state) : 0;
    return at;
  }
  Unit unit = c->singleByte ? Unit::Byte : charUnit(info);
  if (unit == Unit::Class && table && at.p < end) {
    uint32_t w = (table->entry[*at.p] & 3u) + 1u;
    at.width = w <= static_cast<uint64_t>(end - at.p) ? w : 0;
    return at;
  }
  at.width = stepWidth(info, unit, at.p, end, 0);
  return at;
}

uint64_t bigEndian(const uint8_t* p, uint32_t n) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

void setStatus(NlsContext* ctx, uint32_t status) {
  if (ctx) ctx->status = status;
}

// The Unicode code point of one whole character, or -1 when it is not exactly one.
int32_t codePointOf(const SetInfo& info, const uint8_t* p, uint32_t w, uint32_t state) {
  switch (info.kind) {
    case lxnls::Kind::SingleByte:
      return w == 1 ? info.cs->data->byteToUnicode[*p] : -1;
    case lxnls::Kind::Utf8:
    case lxnls::Kind::Utf8Pairs: {
      int32_t i = 0;
      UChar32 c;
      U8_NEXT(p, i, static_cast<int32_t>(w), c);
      return (c >= 0 && static_cast<uint32_t>(i) == w) ? c : -1;
    }
    case lxnls::Kind::Utf16BE:
    case lxnls::Kind::Utf16LE: {
      bool be = info.kind == lxnls::Kind::Utf16BE;
      auto unit = [&](uint32_t k) -> uint32_t {
        return be ? (uint32_t{p[k]} << 8 | p[k + 1]) : (uint32_t{p[k + 1]} << 8 | p[k]);
      };
      if (w == 2) return static_cast<int32_t>(unit(0));
      if (w == 4 && U16_IS_TRAIL(unit(2))) {
        return static_cast<int32_t>(U16_GET_SUPPLEMENTARY(unit(0), unit(2)));
      }
      return -1;
    }
    case lxnls::Kind::Ucs2:
      return w == 2 ? static_cast<int32_t>(bigEndian(p, 2)) : -1;
    case lxnls::Kind::Utf32:
      return w == 4 ? static_cast<int32_t>(bigEndian(p, 4) & 0x7FFFFFFF) : -1;
    default: {
      lxnls::Utf16Text text;
      try {
        lxnls::decode(*info.cs, p, w, text, state);
      } catch (...) {
        return -1;
      }
      if (!text.valid || text.units.empty()) return -1;
      int32_t i = 0, n = static_cast<int32_t>(text.units.size());
      UChar32 c;
      U16_NEXT(text.units.data(), i, n, c);
      return i == n ? c : -1;
    }
  }
}

}  // namespace

extern "C" {

uint64_t lxmopen(const void* bytes, uint64_t length, CharCursor* cursor,
                 const CharsetHandle* handle, NlsContext* /*ctx*/, uint32_t mode) {
  return openCursor(bytes, length, cursor, handle, 0, mode == 0);
}

uint64_t lxmvopen(const void* bytes, uint64_t length, CharCursor* cursor,
                  const CharsetHandle* handle, NlsContext* /*ctx*/, uint32_t shiftState) {
  return openCursor(bytes, length, cursor, handle, shiftState, true);
}

uint64_t lxmcpen(const void* bytes, uint64_t length, CharCursor* cursor,
                 const CharsetHandle* handle, NlsContext* /*ctx*/) {
  return openCursor(bytes, length, cursor, handle, 0, true);
}

// The out-of-line form of the inline step: a shift-sensitive cursor passes the character
// and the shift bytes around it; any other cursor steps by the class table, leaving the
// width in shiftState. A character cut short advances one byte and gives 0; at the end
// nothing moves and the result is 0.
uint64_t lxmfwtx(CharCursor* cursor, const CharClassTable* table) {
  const uint8_t* p = cursorPos(cursor);
  const uint8_t* end = cursorEnd(cursor);
  if (p >= end) return 0;
  if (cursor->singleByte) {
    ++cursor->pos;
    return 1;
  }
  SetInfo info;
  bool known = lxnls::cur::setInfo(cursor->handle, &info);
  if (cursor->shiftSensitive && known) {
    uint32_t state = cursor->shiftState ? 1 : 0;
    const uint8_t* at = passShifts(info, p, end, &state);
    uint32_t w = at < end ? shiftCharWidth(info, at, end, state) : 0;
    cursor->shiftState = state;
    if (!w) {
      cursor->pos = const_cast<uint8_t*>(at < end ? at + 1 : end);
      return 0;
    }
    const uint8_t* next = passShifts(info, at + w, end, &cursor->shiftState);
    cursor->pos = const_cast<uint8_t*>(next);
    return static_cast<uint64_t>(next - p);
  }
  if (!table && known) table = info.table;
  uint32_t w = table ? (table->entry[*p] & 3u) + 1u : 1u;
  cursor->shiftState = w;
  if (w > static_cast<uint64_t>(end - p)) {
    ++cursor->pos;
    return 0;
  }
  cursor->pos += w;
  return w;
}

// Steps over one whole character of the set (a surrogate pair at once in UTF-16); status
// 14 and result 0 when none is left (a cut character is passed by one byte).
uint64_t lxmfwdx(CharCursor* cursor, NlsContext* ctx) {
  const uint8_t* p = cursorPos(cursor);
  const uint8_t* end = cursorEnd(cursor);
  SetInfo info;
  if (p < end && cursor->singleByte) {
    ++cursor->pos;
    setStatus(ctx, LXK_STATUS_OK);
    return 1;
  }
  if (p >= end || !lxnls::cur::setInfo(cursor->handle, &info)) {
    setStatus(ctx, LXK_STATUS_BEYOND_STRING);
    return 0;
  }
  Scan scan(info, charUnit(info), p, end, cursor->shiftState ? 1 : 0);
  if (scan.next()) {
    cursor->pos = const_cast<uint8_t*>(scan.pos);
    if (cursor->shiftSensitive) cursor->shiftState = scan.state;
    setStatus(ctx, LXK_STATUS_OK);
    return static_cast<uint64_t>(scan.pos - p);
  }
  uint32_t state = cursor->shiftState ? 1 : 0;
  const uint8_t* at = cursor->shiftSensitive ? passShifts(info, p, end, &state) : p;
  if (cursor->shiftSensitive) cursor->shiftState = state;
  cursor->pos = const_cast<uint8_t*>(at < end ? at + 1 : end);
  setStatus(ctx, LXK_STATUS_BEYOND_STRING);
  return 0;
}

// Passes exactly count units, or nothing: when the string holds fewer whole units the
// cursor stays, the result is 0 and status is 14.
uint64_t lxoSkip(CharCursor* cursor, uint64_t count, uint32_t flags, NlsContext* ctx) {
  const uint8_t* p = cursorPos(cursor);
  const uint8_t* end = cursorEnd(cursor);
  setStatus(ctx, LXK_STATUS_OK);
  if (count == 0) return 0;
  SetInfo info;
  if (!lxnls::cur::setInfo(cursor->handle, &info)) {
    setStatus(ctx, LXK_STATUS_BEYOND_STRING);
    return 0;
  }
  Unit unit = unitFor(info, flags);
  if (unit == Unit::Byte) {
    if (count > static_cast<uint64_t>(end - p)) {
      setStatus(ctx, LXK_STATUS_BEYOND_STRING);
      return 0;
    }
    cursor->pos = const_cast<uint8_t*>(p + count);
    return count;
  }
  if (unit == Unit::Composed && count == 1 && p < end && *p >= 0x20 && *p < 0x7F &&
      (info.kind == lxnls::Kind::Utf8 || info.kind == lxnls::Kind::Utf8Pairs) &&
      (p + 1 == end || p[1] < 0x80)) {
    // A printable ASCII character before ASCII or the end is a cluster of its own.
    cursor->pos = const_cast<uint8_t*>(p + 1);
    return 1;
  }
  size_t window = count < (size_t{1} << 16) ? 64 + 8 * static_cast<size_t>(count) : 1 << 20;
  Scan scan(info, unit, p, end, cursor->shiftSensitive && cursor->shiftState ? 1 : 0, window);
  scan.expect(count);
  for (uint64_t i = 0; i < count; ++i) {
    if (!scan.next()) {
      setStatus(ctx, LXK_STATUS_BEYOND_STRING);
      return 0;
    }
  }
  cursor->pos = const_cast<uint8_t*>(scan.pos);
  if (cursor->shiftSensitive) cursor->shiftState = scan.state;
  return static_cast<uint64_t>(scan.pos - p);
}

// The character's own bytes (no shift byte) as one big-endian number; a character cut
// short gives the bytes there are, the end gives 0.
uint64_t lxmc2wx(const CharCursor* cursor, NlsContext* /*ctx*/) {
  SetInfo info;
  const uint8_t* end = cursorEnd(cursor);
  if (!lxnls::cur::setInfo(cursor->handle, &info)) {
    const uint8_t* p = cursorPos(cursor);
    return p < end ? *p : 0;
  }
  AtCursor at = charAt(info, cursor, nullptr);
  if (at.p >= end) return 0;
  uint32_t n = at.width;
  if (!n) {
    uint32_t want = cursor->shiftSensitive ? info.dbWidth : (info.table->entry[*at.p] & 3u) + 1u;
    uint64_t have = static_cast<uint64_t>(end - at.p);
    n = static_cast<uint32_t>(want < have ? want : have);
    if (cursor->shiftSensitive) {
      uint32_t i = 1;
      while (i < n && !lxnls::cur::isShift(info, at.p[i])) ++i;
      n = i;
    }
  }
  return bigEndian(at.p, n > 8 ? 8 : n);
}

// Writes a code as the set encodes codes (its bytes high byte first; 2 or 4 bytes in the
// UTF-16 sets, maxCharWidth bytes in fixed-width sets). In a shift-sensitive set a code
// above 0xFF is a double-byte character, preceded by the shift-out byte when the cursor is
// in single-byte mode, and a one-byte code in double-byte mode is preceded by the shift-in
// byte. Nothing is written when the bytes do not fit before the cursor's end or the code is
// no character of the set (wider than it allows, or containing a shift byte).
uint64_t lxoWriWChar(CharCursor* cursor, uint32_t code, uint32_t /*flags*/, NlsContext* ctx) {
  SetInfo info;
  if (!lxnls::cur::setInfo(cursor->handle, &info)) return 0;
  const uint8_t* p = cursorPos(cursor);
  uint64_t room = static_cast<uint64_t>(cursorEnd(cursor) - p);
  uint32_t n = code <= 0xFF ? 1 : code <= 0xFFFF ? 2 : code <= 0xFFFFFF ? 3 : 4;
  uint32_t csFlags = cursor->handle->csFlags;
  uint8_t bytes[5];
  uint32_t k = 0;
  uint32_t newState = cursor->shiftState;
  if (cursor->shiftSensitive) {
    if (n > 2 || (n == 2 && info.dbWidth != 2)) return 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (lxnls::cur::isShift(info, static_cast<uint8_t>(code >> (8 * i)))) return 0;
    }
    uint32_t mode = n == 2 ? 1 : 0;
    if (mode != (cursor->shiftState ? 1u : 0u)) bytes[k++] = mode ? info.shiftOut : info.shiftIn;
    newState = mode;
  } else if (csFlags & LXK_CS_UTF16) {
    n = code <= 0xFFFF ? 2 : 4;
  } else if (csFlags & LXK_CS_FIXED_WIDTH) {
    uint32_t w = cursor->handle->maxCharWidth;
    if (w < n || w > 4) return 0;
    n = w;
  } else if (n > info.cs->maxEncodedWidth) {
    return 0;
  }
  for (uint32_t i = n; i-- > 0;) bytes[k++] = static_cast<uint8_t>(code >> (8 * i));
  if (k > room) {
    setStatus(ctx, LXK_STATUS_OUTPUT_CUT);
    return 0;
  }
  memcpy(cursor->pos, bytes, k);
  cursor->pos += k;
  if (cursor->shiftSensitive) cursor->shiftState = newState;
  return k;
}

// Is the character at the cursor the given code, or its wide form? 0x25 and 0x5F are the
// LIKE wildcards whatever the set (their fullwidth forms U+FF05 and U+FF3F count too); any
// other code is a one-byte code of the set, standing for its Unicode character, whose
// fullwidth form counts too (the space: the ideographic space U+3000). In the sets without
// one-byte characters (UTF-16, UCS-2, UTF-32) the set's own form of the code is its only
// multibyte form, as lxcss2m gives it.
int lxmctex(const CharCursor* cursor, uint32_t code, NlsContext* /*ctx*/) {
  SetInfo info;
  if (!lxnls::cur::setInfo(cursor->handle, &info)) return 0;
  AtCursor at = charAt(info, cursor, nullptr);
  if (!at.width) return 0;
  int32_t c = codePointOf(info, at.p, at.width, at.state);
  if (c < 0) return 0;
  uint32_t u = code;
  bool unicodeSet = info.kind != lxnls::Kind::SingleByte && info.kind != lxnls::Kind::Multibyte &&
                    info.kind != lxnls::Kind::ShiftEbcdic && info.kind != lxnls::Kind::Utfe;
  if (code != 0x25 && code != 0x5F && code <= 0xFF && !unicodeSet &&
      info.cs->data->byteToUnicode[code] != 0xFFFD) {
    u = info.cs->data->byteToUnicode[code];
  }
  bool noOneByte = info.kind == lxnls::Kind::Utf16BE || info.kind == lxnls::Kind::Utf16LE ||
                   info.kind == lxnls::Kind::Ucs2 || info.kind == lxnls::Kind::Utf32;
  uint32_t wide = noOneByte ? u : u == 0x20 ? 0x3000 : (u > 0x20 && u < 0x7F) ? u + 0xFEE0 : u;
  return static_cast<uint32_t>(c) == u || static_cast<uint32_t>(c) == wide;
}

// Are the characters at the two cursors the same bytes in the same mode? The cursors do not
// move; a cut character equals nothing.
int lxmbteqx(const CharCursor* a, const CharCursor* b, const CharClassTable* table,
             const CharsetData* const* /*charsetDataTable*/) {
  SetInfo info;
  if (!lxnls::cur::setInfo(a->handle, &info)) return 0;
  AtCursor x = charAt(info, a, table);
  AtCursor y = charAt(info, b, table);
  if (!x.width || x.width != y.width || x.state != y.state) return 0;
  return memcmp(x.p, y.p, x.width) == 0;
}

}  // extern "C"
