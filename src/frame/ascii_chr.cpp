// ASCII and CHR: the code of a string's first character, and the character of a code. A
// code is the character's encoded bytes read as one big-endian number.
#include "frame/access.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

// Bytes a code needs when written high byte first; UTF-16 codes take whole units.
uint64_t codeWidth(uint32_t code, bool utf16) {
  if (utf16) return code <= 0xFFFF ? 2 : 4;
  return code <= 0xFF ? 1 : code <= 0xFFFF ? 2 : code <= 0xFFFFFF ? 3 : 4;
}

// Writes the low n bytes of code, most significant first; bytes above the code's 32 bits
// are zero.
void writeBigEndian(uint8_t* out, uint64_t n, uint32_t code) {
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t shift = 8 * (n - 1 - i);
    out[i] = shift < 32 ? static_cast<uint8_t>(code >> shift) : 0;
  }
}

}  // namespace

extern "C" {

uint32_t lxkAscii(const void* str, uint64_t len, const CharsetHandle* handle, NlsContext* ctx) {
  if (len == 0) return 0;
  CharCursor c;
  lxmopen(str, len, &c, handle, ctx, 0);
  // A shift-sensitive string may be nothing but its opening shift byte.
  if (lxk::atEnd(&c)) return 0;
  const CharClassTable* table = nullptr;
  uint64_t w;
  if (c.singleByte) {
    w = 1;
  } else if (c.shiftSensitive) {
    w = c.shiftState ? handle->maxCharWidth : 1;
  } else {
    table = lxk::classTable(handle, ctx);
    w = lxk::classWidth(table, *c.pos);
  }
  if (lxk::remaining(&c) < w) return 0;

  if (c.singleByte) return *c.pos;
  if (handle->csFlags & LXK_CS_UTF16) return static_cast<uint32_t>(lxmc2wx(&c, ctx));
  if (c.shiftSensitive) return c.shiftState == 0 ? *c.pos : static_cast<uint32_t>(lxmc2wx(&c, ctx));
  if ((table->entry[*c.pos] & 3u) == 0) return *c.pos;
  return static_cast<uint32_t>(lxmc2wx(&c, ctx));
}

uint64_t lxkChr(void* out, uint64_t cap, uint32_t code, const CharsetHandle* handle,
                NlsContext* ctx) {
  if (!out || cap == 0) return 0;
  uint8_t* o = static_cast<uint8_t*>(out);
  const uint32_t cs = handle->csFlags;

  if (cs & LXK_CS_SINGLE_BYTE) {
    o[0] = static_cast<uint8_t>(code);
    return 1;
  }

  // Fixed width: every character is maxCharWidth bytes, the code written high byte first
  // (two bytes in UCS-2, four in UTF-32), so that CHR undoes ASCII.
  if (cs & LXK_CS_FIXED_WIDTH) {
    uint64_t w = handle->maxCharWidth;
    if (w == 0 || cap < w) return 0;
    writeBigEndian(o, w, code);
    return w;
  }

  const CharsetData* data = lxk::charsetData(handle, ctx);
  const bool utf16 = (cs & LXK_CS_UTF16) != 0;
  uint64_t n = codeWidth(code, utf16);
  if (data->maxEncodedWidth < n) {
    code = data->replacementChar;
    n = codeWidth(code, utf16);
  }
  if (cap < n) return 0;

  if (cs & LXK_CS_SHIFT_SENSITIVE) {
    // The library writes the character with any shift-out byte within the cursor's
    // capacity; the closing shift-in byte must fit after it, or nothing counts as written.
    CharCursor c;
    uint64_t k = lxmopen(out, cap, &c, handle, ctx, 1);
    uint64_t wrote = lxoWriWChar(&c, code, 0x40800000u, ctx);
    if (wrote == 0) return 0;
    k += wrote;
    if (c.shiftSensitive && c.shiftState) {
      if (c.pos < c.start || static_cast<uint64_t>(c.pos - c.start) >= cap) return 0;
      c.shiftState = 0;
      *c.pos = handle->shiftInByte;
      ++c.pos;
      k += 1;
    }
    return k;
  }

  writeBigEndian(o, n, code);
  return n;
}

}  // extern "C"
