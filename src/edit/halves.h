// Sets whose characters, as their class tables step them, include surrogate halves: the
// UTF8 set (a supplementary character is two three-byte halves), UTFE (two four-byte
// halves; a high half begins DD 65, I8 F1 B6) and AL16UTF16LE; and the sets of big-endian
// 16-bit units, stepped a unit at a time. A cut must not keep a high half without its low
// half.
#ifndef LXK_EDIT_HALVES_H
#define LXK_EDIT_HALVES_H

#include <stdint.h>

#include "lxk/records.h"

namespace lxk::edit {

// len, less a high surrogate half that ends s[0, len).
inline uint64_t withoutHighHalf(const uint8_t* s, uint64_t len, const CharsetData* d) {
  if (d->charsetId == LXK_ID_UTF8 && len >= 3 && s[len - 3] == 0xED && (s[len - 2] & 0xF0) == 0xA0)
    return len - 3;
  if (d->charsetId == LXK_ID_UTFE && len >= 4 && s[len - 4] == 0xDD && s[len - 3] == 0x65)
    return len - 4;
  if (d->charsetId == LXK_ID_AL16UTF16LE && len >= 2 && (s[len - 1] & 0xFC) == 0xD8) return len - 2;
  return len;
}

// Whether s[0, len) opens with a whole low surrogate half, in the sets whose class tables
// step a pair as one character but a lone half as a character of its own (UTFE, whose low
// half begins DD 66, and AL16UTF16LE).
inline bool opensWithLowHalf(const uint8_t* s, uint64_t len, const CharsetData* d) {
  if (d->charsetId == LXK_ID_UTFE) return len >= 4 && s[0] == 0xDD && s[1] == 0x66;
  if (d->charsetId == LXK_ID_AL16UTF16LE) return len >= 2 && (s[1] & 0xFC) == 0xDC;
  return false;
}

// len (even), less a high surrogate that ends the big-endian 16-bit units s[0, len).
inline uint64_t withoutHighUnit(const uint8_t* s, uint64_t len) {
  return len >= 2 && (s[len - 2] & 0xFC) == 0xD8 ? len - 2 : len;
}

}  // namespace lxk::edit

#endif  // LXK_EDIT_HALVES_H
