// Byte copies and fills sized for short strings: a row of a few dozen bytes costs a few
// overlapping word moves instead of a call into the C library.
#ifndef LXK_EDIT_BYTES_H
#define LXK_EDIT_BYTES_H

#include <stdint.h>
#include <string.h>

#include "frame/nls.h"
#include "lxk/records.h"

namespace lxk::edit {

template <int N>
inline void moveWord(uint8_t* out, const uint8_t* src) {
  uint8_t w[N];
  memcpy(w, src, N);
  memcpy(out, w, N);
}

// Copies n bytes from src to out; the ranges do not overlap. n may be 0 with null pointers.
// Up to 64 bytes take overlapping word moves (the last word ends at n).
inline void copyBytes(uint8_t* out, const uint8_t* src, uint64_t n) {
  if (n > 64) {
    memcpy(out, src, n);
  } else if (n >= 16) {
    for (uint64_t i = 0; i + 16 < n; i += 16) moveWord<16>(out + i, src + i);
    moveWord<16>(out + n - 16, src + n - 16);
  } else if (n >= 8) {
    moveWord<8>(out, src);
    moveWord<8>(out + n - 8, src + n - 8);
  } else if (n >= 4) {
    moveWord<4>(out, src);
    moveWord<4>(out + n - 4, src + n - 4);
  } else if (n) {
    out[0] = src[0];
    out[n / 2] = src[n / 2];
    out[n - 1] = src[n - 1];
  }
}

// Fills out[0, n) with copies of pat[0, patLen) one after another, the last one cut short.
inline void fillPattern(uint8_t* out, uint64_t n, const uint8_t* pat, uint64_t patLen) {
  if (patLen == 1) {
    memset(out, pat[0], n);
    return;
  }
  uint64_t i = 0;
  for (; n - i >= patLen; i += patLen) copyBytes(out + i, pat, patLen);
  copyBytes(out + i, pat, n - i);
}

// The set's one-byte space: 0x40 in EBCDIC-based sets, else 0x20. A single-byte set tells
// its base by csFlags 0x2000000; the others ask the library.
inline uint8_t spaceByte(const CharsetHandle* h, NlsContext* ctx) {
  if (h->csFlags & LXK_CS_SINGLE_BYTE) return (h->csFlags & LXK_CS_ASCII_BASED) ? 0x20 : 0x40;
  return lxhebc(h, ctx) ? 0x40 : 0x20;
}

}  // namespace lxk::edit

#endif  // LXK_EDIT_BYTES_H
