// Display columns on East Asian Width: wide and fullwidth characters take two columns,
// combining marks, format characters and conjoining Hangul vowels and finals none (decided
// before the width, since EAW calls many marks Ambiguous), every other character one,
// Ambiguous ones included. A byte that does not decode takes one column.
#include <string.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "frame/nls.h"
#include "internal.h"

namespace {

using lxnls::Charset;

int columnsOf(UChar32 c) {
  const uint32_t gc = U_GET_GC_MASK(c);
  if (gc & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) return 0;
  if (c >= 0x1160 && c <= 0x11FF) return 0;
  const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

// Walks the characters of decoded text: f(code point, first unit, next unit).
template <class F>
void eachChar(const lxnls::Utf16Text& t, F f) {
  const int32_t n = static_cast<int32_t>(t.units.size());
  for (int32_t i = 0; i < n;) {
    const int32_t at = i;
    UChar32 c;
    U16_NEXT(t.units.data(), i, n, c);
    if (!f(c, at, i)) return;
  }
}

}  // namespace

extern "C" {

uint64_t lxsCntDisp(const void* s, uint64_t length, uint32_t /*flags*/, const CharsetHandle* handle,
                    NlsContext* /*ctx*/) {
  const Charset* cs = lxnls::charsetOf(handle);
  if (cs == nullptr || length == 0) return length;
  lxnls::Utf16Text t;
  lxnls::decode(*cs, static_cast<const uint8_t*>(s), length, t);
  uint64_t cols = 0;
  eachChar(t, [&](UChar32 c, int32_t, int32_t) {
    cols += columnsOf(c);
    return true;
  });
  return cols;
}

uint64_t lxoCpDisp(CharCursor* out, uint64_t room, CharCursor* src, uint64_t length,
                   uint64_t columns, uint32_t /*flags*/, NlsContext* /*ctx*/) {
  const CharsetHandle* h = src->handle;
  const Charset* cs = lxnls::charsetOf(h);
  if (cs == nullptr) return 0;
  const uint64_t avail = static_cast<uint64_t>(src->start + src->length - src->pos);
  if (length > avail) length = avail;
  const uint64_t outUsed = static_cast<uint64_t>(out->pos - out->start);
  const uint64_t outLeft = out->length > outUsed ? out->length - outUsed : 0;
  if (room > outLeft) room = outLeft;
  const bool shift = src->shiftSensitive != 0;
  lxnls::Utf16Text t;
  const uint8_t* p = src->pos;
  lxnls::decode(*cs, p, length, t, shift ? src->shiftState : 0);
  uint64_t written = 0, cols = 0;
  uint32_t inState = src->shiftState;  // shift-sensitive: the mode of the source
  eachChar(t, [&](UChar32 c, int32_t a, int32_t b) {
    const int w = (!t.valid && c == 0xFFFD && t.offsets[b] - t.offsets[a] == 1) ? 1 : columnsOf(c);
    if (cols + w > columns) return false;
    uint64_t cb = t.offsets[a];
    const uint64_t ce = t.offsets[b];
    uint32_t mode = inState;
    if (shift) {
      while (cb < ce && (p[cb] == h->shiftOutByte || p[cb] == h->shiftInByte))
        mode = p[cb++] == h->shiftOutByte;
    }
    const uint64_t bytes = ce - cb;
    const bool switchMode = shift && out->shiftSensitive && (mode != 0) != (out->shiftState != 0);
    // In double-byte mode one byte stays free for the closing shift-in.
    const uint64_t need = bytes + switchMode + (shift && mode ? 1 : 0);
    if (need > room - written) return false;
    if (switchMode) {
      *out->pos++ = mode ? h->shiftOutByte : h->shiftInByte;
      out->shiftState = mode;
      ++written;
    }
    memcpy(out->pos, p + cb, bytes);
    out->pos += bytes;
    written += bytes;
    cols += w;
    inState = mode;
    src->pos = const_cast<uint8_t*>(p) + ce;
    if (shift) src->shiftState = mode;
    return true;
  });
  return written;
}

}  // extern "C"
