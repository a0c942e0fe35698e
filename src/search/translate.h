// Internal pieces of TRANSLATE: the linguistic walk, and the reading of a character at a
// shift-sensitive cursor that both walks use.
#ifndef LXK_SEARCH_TRANSLATE_H
#define LXK_SEARCH_TRANSLATE_H

#include <stdint.h>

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

}  // namespace lxk

#endif  // LXK_SEARCH_TRANSLATE_H
