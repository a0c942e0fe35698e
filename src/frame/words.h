// Unaligned word access to byte strings, for the short-string paths: loads and stores
// through memcpy (no alignment or aliasing assumptions), and the bytes of a short string
// gathered into one word, or written from one, without touching bytes past them.
#ifndef LXK_FRAME_WORDS_H
#define LXK_FRAME_WORDS_H

#include <stdint.h>
#include <string.h>

namespace lxk {

template <class T>
inline T load(const uint8_t* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void store(uint8_t* p, T v) {
  memcpy(p, &v, sizeof v);
}

// The n bytes at p (0 <= n <= 8) as a word, byte i in bits 8i..8i+7 on a little-endian
// machine and the bytes past n zero; reads inside [p, p + n) only. From 4 bytes two
// overlapping 32-bit loads, below that three byte loads without a branch on n.
[[gnu::always_inline]] inline uint64_t loadWord(const uint8_t* p, uint64_t n) {
  if (n >= 4)
    return uint64_t{load<uint32_t>(p)} | (uint64_t{load<uint32_t>(p + n - 4)} >> (8 * (8 - n)))
                                             << 32;
  if (n == 0) return 0;
  return uint64_t{p[0]} | uint64_t{p[n >> 1]} << (8 * (n >> 1)) |
         uint64_t{p[n - 1]} << (8 * (n - 1));
}

// Writes the first n bytes of w (n < 8) to p, byte i from bits 8i..8i+7 on a little-endian
// machine, nothing past them.
[[gnu::always_inline]] inline void storeWord(uint8_t* p, uint64_t w, uint64_t n) {
  if (n >= 4) {
    store(p, static_cast<uint32_t>(w));
    store(p + n - 4, static_cast<uint32_t>(w >> (8 * (n - 4))));
  } else if (n >= 2) {
    store(p, static_cast<uint16_t>(w));
    store(p + n - 2, static_cast<uint16_t>(w >> (8 * (n - 2))));
  } else if (n) {
    p[0] = static_cast<uint8_t>(w);
  }
}

// The n bytes at a and b are equal, for sizeof(W) <= n <= 2 * sizeof(W): two overlapping
// word loads each.
template <class W>
inline bool sameEnds(const uint8_t* a, const uint8_t* b, uint32_t n) {
  return ((load<W>(a) ^ load<W>(b)) | (load<W>(a + n - sizeof(W)) ^ load<W>(b + n - sizeof(W)))) ==
         0;
}

// The n <= 16 bytes at a and b are equal: two overlapping loads each (one byte alone for
// n = 1), without a branch on the bytes.
[[gnu::always_inline]] inline bool sameShort(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (n >= 8) return sameEnds<uint64_t>(a, b, n);
  if (n >= 4) return sameEnds<uint32_t>(a, b, n);
  if (n >= 2) return sameEnds<uint16_t>(a, b, n);
  return n == 0 || a[0] == b[0];
}

// n bytes at a and b are equal; short runs as sameShort.
[[gnu::always_inline]] inline bool sameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (n > 16) return memcmp(a, b, n) == 0;
  return sameShort(a, b, n);
}

}  // namespace lxk

#endif  // LXK_FRAME_WORDS_H
