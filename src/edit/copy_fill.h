// Byte copies and fills sized for short strings: a row of a few dozen bytes costs a few
// overlapping word moves instead of a call into the C library.
#ifndef LXK_EDIT_COPY_FILL_H
#define LXK_EDIT_COPY_FILL_H

#include <stdint.h>
#include <string.h>

#include <bit>

#include "frame/nls.h"
#include "frame/words.h"
#include "lxk/records.h"

namespace lxk::edit {

template <int N>
inline void moveWord(uint8_t* out, const uint8_t* src) {
  uint8_t w[N];
  memcpy(w, src, N);
  memcpy(out, w, N);
}

using lxk::load;
using lxk::loadWord;
using lxk::store;
using lxk::storeWord;

// Copies n <= 64 bytes from src to out without a call; the ranges do not overlap, n may be
// 0 with null pointers. At most four overlapping 16-byte moves (the last one ends at n); any
// n from 8 to 64 is sorted by two tests.
inline void copyShort(uint8_t* out, const uint8_t* src, uint64_t n) {
  if (n >= 16) {
    if (n > 32) {
      moveWord<16>(out, src);
      moveWord<16>(out + 16, src + 16);
      moveWord<16>(out + n - 32, src + n - 32);
    } else {
      moveWord<16>(out, src);
    }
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

// Copies n bytes from src to out; the ranges do not overlap. n may be 0 with null pointers.
inline void copyBytes(uint8_t* out, const uint8_t* src, uint64_t n) {
  if (n > 64)
    memcpy(out, src, n);
  else
    copyShort(out, src, n);
}

// The words below keep byte i of a string in bits 8i..8i+7, which is the machine's order
// only on little-endian machines; elsewhere the callers take their byte loops.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The first eight bytes of copies of pat[0, patLen) one after another (1 <= patLen <= 8,
// little-endian only): the pattern repeated through a word by one multiply (copies at
// multiples of patLen bytes never overlap, so the sum is their union).
// Pads of one and two bytes, the usual ones, take two byte loads and a multiply with no
// test between them: a one-byte pad is read as its byte twice.
inline uint64_t patternWord(const uint8_t* pat, uint64_t patLen) {
  if (patLen <= 2) [[likely]] {
    // One multiply: GCC would spell the constant's four copies as shifts and adds, which
    // take six instructions.
    uint64_t repeat = 0x0001000100010001ull;
    asm("" : "+r"(repeat));
    return (pat[0] | uint64_t{pat[patLen - 1]} << 8) * repeat;
  }
  static constexpr uint64_t kRepeat[9] = {0,
                                          0x0101010101010101ull,
                                          0x0001000100010001ull,
                                          0x0001000001000001ull,
                                          1ull << 32 | 1,
                                          1ull << 40 | 1,
                                          1ull << 48 | 1,
                                          1ull << 56 | 1,
                                          1};
  return loadWord(pat, patLen) * kRepeat[patLen];
}

// Fills out[0, n) with copies of pat[0, patLen) one after another, the last one cut short.
// A pattern of up to 8 bytes is stamped 8 bytes at a time, each stamp starting on a whole
// copy.
[[gnu::always_inline]] inline void fillPattern(uint8_t* out, uint64_t n, const uint8_t* pat,
                                               uint64_t patLen) {
  if (patLen == 1 && n > 64) {
    memset(out, pat[0], n);
    return;
  }
  if (kLittleEndian && patLen <= 8) {
    // The longest run of whole copies in a word.
    static constexpr uint8_t kStep[9] = {0, 8, 8, 6, 8, 5, 6, 7, 8};
    const uint64_t w = patternWord(pat, patLen);
    const uint64_t step = kStep[patLen];
    uint64_t i = 0;
    for (; n - i >= 8; i += step) store(out + i, w);
    storeWord(out + i, w, n - i);
    return;
  }
  uint64_t i = 0;
  for (; n - i >= patLen; i += patLen) copyBytes(out + i, pat, patLen);
  copyBytes(out + i, pat, n - i);
}

// The set's one-byte space: 0x40 in EBCDIC-based sets, else 0x20. A single-byte set tells
// its base by csFlags 0x2000000; the others ask the library.
inline uint8_t singleByteSpace(uint32_t csFlags) {
  return (csFlags & LXK_CS_ASCII_BASED) ? 0x20 : 0x40;
}
inline uint8_t spaceByte(const CharsetHandle* h, NlsContext* ctx) {
  if (h->csFlags & LXK_CS_SINGLE_BYTE) return singleByteSpace(h->csFlags);
  return lxhebc(h, ctx) ? 0x40 : 0x20;
}

}  // namespace lxk::edit

#endif  // LXK_EDIT_COPY_FILL_H
