// Short byte copies inline.
#pragma once

#include <stdint.h>
#include <string.h>

namespace lxk {

// Copies n bytes and returns o; short runs (a SUBSTR, the text between close occurrences) by two
// overlapping loads and stores, never touching a byte outside either range, the shortest tested
// first and laid out straight through for 4 to 8 bytes. Long runs end in memcpy's own return, so
// that the caller needs nothing kept across a call.
inline uint8_t* copyBytes(uint8_t* o, const uint8_t* s, uint64_t n) {
  if (n <= 8) [[likely]] {
    if (n >= 4) [[likely]] {
      uint32_t a, b;
      memcpy(&a, s, 4);
      memcpy(&b, s + n - 4, 4);
      memcpy(o, &a, 4);
      memcpy(o + n - 4, &b, 4);
    } else if (n >= 2) {
      uint16_t a, b;
      memcpy(&a, s, 2);
      memcpy(&b, s + n - 2, 2);
      memcpy(o, &a, 2);
      memcpy(o + n - 2, &b, 2);
    } else if (n == 1) {
      *o = *s;
    }
    return o;
  }
  if (n <= 16) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + n - 8, 8);
    memcpy(o, &a, 8);
    memcpy(o + n - 8, &b, 8);
    return o;
  }
  return static_cast<uint8_t*>(memcpy(o, s, n));
}

}  // namespace lxk
