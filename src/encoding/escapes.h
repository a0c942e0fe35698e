// The characters of the escape form \XXXX in the set a string is in: the backslash and the
// sixteen upper-case hexadecimal digits. ASCII-compatible sets write them as ASCII bytes;
// every other set (EBCDIC-based, or without one-byte characters) in its own encoding, all
// seventeen of one width.
#ifndef LXK_ENCODING_ESCAPES_H
#define LXK_ENCODING_ESCAPES_H

#include <stdint.h>
#include <string.h>

#include "frame/nls.h"
#include "lxk/records.h"

namespace lxk::encoding {

struct EscapeChars {
  uint32_t width = 1;    // bytes of each character
  uint8_t bytes[17][4];  // [0] the backslash, [1 + d] the digit d

  const uint8_t* backslash() const { return bytes[0]; }
  const uint8_t* digit(uint32_t d) const { return bytes[1 + d]; }
};

inline constexpr char kEscapeAscii[] = "\\0123456789ABCDEF";

inline void asciiEscapes(EscapeChars* e) {
  e->width = 1;
  for (uint32_t i = 0; i < 17; ++i) e->bytes[i][0] = static_cast<uint8_t>(kEscapeAscii[i]);
}

// Fills the characters for a set; false when the set cannot write all of them alike. The
// context's status and charCount are left as they were.
inline bool escapeChars(const CharsetData* set, EscapeChars* e, NlsContext* ctx) {
  if (set->dataFlags & LXK_DF_ASCII_COMPATIBLE) {
    asciiEscapes(e);
    return true;
  }
  const CharsetData* utf8 = lxhci2h(LXK_ID_AL32UTF8, ctx);
  if (!utf8) return false;
  const uint32_t status = ctx->status;
  const uint64_t count = ctx->charCount;
  uint8_t buf[17 * 4 + 8];
  const uint64_t n =
      lxgcnv(buf, set, sizeof buf, reinterpret_cast<const uint8_t*>(kEscapeAscii), utf8, 17, ctx);
  const bool ok = ctx->status == 0 && ctx->charCount == 17 && n % 17 == 0 && n / 17 <= 4 && n;
  ctx->status = status;
  ctx->charCount = count;
  if (!ok) return false;
  e->width = static_cast<uint32_t>(n / 17);
  for (uint32_t i = 0; i < 17; ++i) memcpy(e->bytes[i], buf + i * e->width, e->width);
  return true;
}

}  // namespace lxk::encoding

#endif  // LXK_ENCODING_ESCAPES_H
