// Internal pieces of TRANSLATE: the linguistic walk, and the small helpers both walks use
// to read a character at a shift-sensitive cursor and to write shift-sensitive output.
#ifndef LXK_SEARCH_TRANSLATE_H
#define LXK_SEARCH_TRANSLATE_H

#include <stdint.h>
#include <string.h>

#include "frame/access.h"

// The linguistic walk: TRANSLATE when the handle requires linguistic comparison.
int64_t lxkTranslateLing(void* out, uint64_t outCapacity, const void* source, uint64_t sourceLength,
                         const void* from, uint64_t fromLength, const void* to, uint64_t toLength,
                         const CharsetHandle* handle, NlsContext* ctx);

namespace lxk {

// The character at a shift-sensitive cursor: its data bytes (shift bytes at the cursor
// are stepped over, switching the mode) and whether it is a double-byte character.
struct ShiftChar {
  const uint8_t* p;
  uint32_t width;  // 0: no whole character left
  bool doubleByte;
};

inline ShiftChar shiftCharAt(const CharCursor* c, const CharsetHandle* h) {
  const uint8_t* p = c->pos;
  const uint8_t* end = c->start + c->length;
  bool dbl = c->shiftState != 0;
  for (; p < end && (*p == h->shiftOutByte || *p == h->shiftInByte); ++p)
    dbl = *p == h->shiftOutByte;
  uint32_t w = dbl ? (h->maxCharWidth ? h->maxCharWidth : 2) : 1;
  if (w > static_cast<uint64_t>(end - p)) w = 0;
  return ShiftChar{p, w, dbl};
}

// Writes characters of a shift-sensitive set into a buffer, switching modes only where
// needed and always keeping room for the closing shift-in byte.
struct ShiftWriter {
  uint8_t* out;
  uint64_t cap;
  const CharsetHandle* h;
  uint64_t n = 0;
  bool doubleByte = false;

  // False when the character (with its shift bytes) does not fit.
  bool put(const uint8_t* c, uint32_t w, bool dbl) {
    uint64_t need = w + (dbl != doubleByte ? 1 : 0) + (dbl ? 1 : 0);
    if (need > cap - n) return false;
    if (dbl != doubleByte) out[n++] = dbl ? h->shiftOutByte : h->shiftInByte;
    memcpy(out + n, c, w);
    n += w;
    doubleByte = dbl;
    return true;
  }
  // Returns to single-byte mode; the room was kept by put.
  void close() {
    if (doubleByte) out[n++] = h->shiftInByte;
    doubleByte = false;
  }
};

}  // namespace lxk

#endif  // LXK_SEARCH_TRANSLATE_H
