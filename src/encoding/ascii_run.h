// The end of a run of ASCII bytes, for the walks of this directory that take such runs at
// once.
#ifndef LXK_ENCODING_ASCII_RUN_H
#define LXK_ENCODING_ASCII_RUN_H

#include <stdint.h>

#include "frame/vectors.h"
#include "frame/words.h"

namespace lxk::encoding {

// The first index from i whose byte of s[i, n) has bit 7 set, or n. Sixteen bytes a probe
// where SSE2 is there, eight otherwise; the rest a byte at a time, so that nothing past n
// is read.
inline uint64_t asciiEnd(const uint8_t* s, uint64_t i, uint64_t n) {
#if defined(LXK_SSE2)
  for (; n - i >= 16; i += 16)
    if (const uint32_t m = maskOf(load16(s + i)))
      return i + static_cast<uint32_t>(__builtin_ctz(m));
#endif
  for (; n - i >= 8; i += 8)
    if (const uint64_t m = load<uint64_t>(s + i) & 0x8080808080808080ull)
      return i + static_cast<uint32_t>(__builtin_ctzll(m)) / 8;
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

}  // namespace lxk::encoding

#endif  // LXK_ENCODING_ASCII_RUN_H
