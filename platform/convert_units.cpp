// Per-set converters of one character (to a Unicode code and back), validators of one
// character in the Unicode sets, hex digit values, and the data objects the conversion test
// and UNISTR read. A code is a BMP value as itself, or a supplementary character as its
// surrogate pair packed high * 0x10000 + low; 0xFFFD when the bytes have no Unicode value.
// The from-Unicode functions write into an area of at least 8 bytes and return the bytes
// written, 0 when the set cannot encode the code.
#include <string.h>

#include "frame/nls.h"
#include "registry_codec.h"

using namespace lxnls;

namespace {

constexpr uint32_t kNoValue = 0xFFFD;

inline uint32_t pack(uint32_t cp) {
  return ((0xD7C0 + (cp >> 10)) << 16) | (0xDC00 | (cp & 0x3FF));
}

inline bool isPair(uint32_t code) {
  return (code & 0xFC00FC00u) == 0xD800DC00u;
}

inline uint32_t unpack(uint32_t code) {
  return 0x10000 + (((code >> 16) - 0xD800) << 10) + ((code & 0xFFFF) - 0xDC00);
}

using lxk::utf8::cont;

inline uint32_t utf8Three(const uint8_t* s) {
  return lxk::utf8::three(s);
}
inline uint32_t utf8Char(const uint8_t* s, uint64_t n) {
  return lxk::utf8::value(s, n);
}

// A UTF-EBCDIC code unit of n bytes; its value or kNoChar.
uint32_t utfeUnit(const uint8_t* s, uint64_t n) {
  if (n == 0 || utfeLength(s[0]) != n) return kNoChar;
  uint8_t lead = utfeToI8(s[0]);
  if (n == 1) return lead;
  uint32_t v = lead & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
  for (uint64_t k = 1; k < n; ++k) {
    uint8_t c = utfeToI8(s[k]);
    if (c < 0xA0 || c > 0xBF) return kNoChar;
    v = (v << 5) | (c & 0x1Fu);
  }
  if ((n == 3 && v < 0x400) || (n == 4 && v < 0x4000)) return kNoChar;
  return v;
}

inline uint32_t be16(const uint8_t* s) {
  return (uint32_t(s[0]) << 8) | s[1];
}
inline uint32_t le16(const uint8_t* s) {
  return (uint32_t(s[1]) << 8) | s[0];
}

// Two UTF-16 units of one character (n = 2: a BMP unit; n = 4: a pair) as a code.
uint32_t utf16Code(const uint8_t* s, uint64_t n, uint32_t (*unit)(const uint8_t*)) {
  if (n == 2) return unit(s);  // a lone surrogate comes back as itself
  if (n != 4) return kNoValue;
  uint32_t hi = unit(s), lo = unit(s + 2);
  return (hi & 0xFC00) == 0xD800 && (lo & 0xFC00) == 0xDC00 ? (hi << 16) | lo : kNoValue;
}

inline uint32_t putUtf8(uint8_t* out, uint32_t c) {
  if (c < 0x10000) return lxk::utf8::putUnit(out, c);
  out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

inline bool loneSurrogate(uint32_t code) {
  return (code & 0xFFFFF800u) == 0xD800;
}

// The code as UTF-16 units in either byte order.
uint32_t putUtf16(uint8_t* out, uint32_t code, bool bigEndian) {
  uint32_t units[2] = {code >> 16, code & 0xFFFF};
  uint32_t n = 2;
  if (code <= 0xFFFF) {
    if (loneSurrogate(code)) return 0;
    units[0] = code;
    n = 1;
  } else if (!isPair(code)) {
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    out[2 * i + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(units[i] >> 8);
    out[2 * i + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(units[i]);
  }
  return 2 * n;
}

constexpr uint8_t N = 255;  // no hexadecimal digit

struct HexTable {
  uint8_t v[256];
  // Digits 0-9 at zero, upper-case A-F at upper, lower-case a-f at lower.
  constexpr HexTable(uint8_t zero, uint8_t upper, uint8_t lower) : v() {
    for (int b = 0; b < 256; ++b) v[b] = N;
    for (int d = 0; d < 10; ++d) v[zero + d] = static_cast<uint8_t>(d);
    for (int d = 0; d < 6; ++d) {
      v[upper + d] = static_cast<uint8_t>(10 + d);
      v[lower + d] = static_cast<uint8_t>(10 + d);
    }
  }
};

constexpr HexTable kHexAscii(0x30, 0x41, 0x61);
constexpr HexTable kHexEbcdic(0xF0, 0xC1, 0x81);
// IBM930 keeps its lower-case Latin letters at 0x62-0x69, away from their EBCDIC places.
constexpr HexTable kHexEbcdicSpec(0xF0, 0xC1, 0x62);

// The digit table UNISTR reads for a source set.
const uint8_t* hexTableOf(const Charset* cs) {
  return cs->id == LXK_ID_EBCDIC_HEX_SPECIAL  ? kHexEbcdicSpec.v
         : (cs->dataFlags & LXK_DF_HEX_ASCII) ? kHexAscii.v
                                              : kHexEbcdic.v;
}

}  // namespace

extern "C" {

const uint8_t* const lxppCodeHexToIntASCIITbl = kHexAscii.v;
const uint8_t* const lxppCodeHexToIntEBCDICTbl = kHexEbcdic.v;
const uint8_t* const lxppCodeHexToIntEBCDICTblSpec = kHexEbcdicSpec.v;

// The data of no registered set: a placeholder the conversion test refuses by address.
const CharsetData lxdlwkb = {};

const uint8_t lxcsbm[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
// clang-format off
#define LXK_BELOW(b) (uint64_t{1} << (b)) - 1
#define LXK_BELOW8(b) LXK_BELOW(b), LXK_BELOW(b + 1), LXK_BELOW(b + 2), LXK_BELOW(b + 3), \
                      LXK_BELOW(b + 4), LXK_BELOW(b + 5), LXK_BELOW(b + 6), LXK_BELOW(b + 7)
const uint64_t lxcsbmr[64] = {LXK_BELOW8(0),  LXK_BELOW8(8),  LXK_BELOW8(16), LXK_BELOW8(24),
                              LXK_BELOW8(32), LXK_BELOW8(40), LXK_BELOW8(48), LXK_BELOW8(56)};
#undef LXK_BELOW8
#undef LXK_BELOW
// clang-format on

// ---- Validators ----

// UTF8 (supplementary characters as two three-byte halves): a character of the class
// table's length, 6 for a high half followed by its low half within the bytes remaining.
uint32_t lxcsVldUTF8(const uint8_t* s, uint64_t length, uint64_t remaining) {
  if (length == 0 || length > 3 || length > remaining) return 0;
  if (length < 3) return utf8Char(s, length) == kNoChar ? 0 : static_cast<uint32_t>(length);
  uint32_t v = utf8Three(s);
  if (v == kNoChar) return 0;
  if ((v & 0xF800) != 0xD800) return 3;
  if (v >= 0xDC00 || remaining < 6) return 0;
  uint32_t lo = utf8Three(s + 3);
  return lo != kNoChar && (lo & 0xFC00) == 0xDC00 ? 6 : 0;
}

uint32_t lxcsVldAL32UTF8(const uint8_t* s, uint64_t length) {
  return utf8Char(s, length) == kNoChar ? 0 : static_cast<uint32_t>(length);
}

uint32_t lxcsVldAL16UTF16(const uint8_t* s, uint64_t length) {
  if (length == 2) return loneSurrogate(be16(s)) ? 0 : 2;
  if (length == 4) return isPair((be16(s) << 16) | be16(s + 2)) ? 4 : 0;
  return 0;
}

// ---- To Unicode ----

uint32_t lxcsm2uAL32UTF8(const CharsetData*, const uint8_t* s, uint64_t length) {
  return lxk::utf8::code(s, length);
}

// A half on its own comes back as the lone surrogate it is; six bytes are a pair.
uint32_t lxcsm2uUTF8(const CharsetData*, const uint8_t* s, uint64_t length) {
  if (length == 6) {
    uint32_t hi = utf8Three(s), lo = utf8Three(s + 3);
    if (hi == kNoChar || lo == kNoChar) return kNoValue;
    uint32_t code = (hi << 16) | lo;
    return isPair(code) ? code : kNoValue;
  }
  if (length == 3) {
    uint32_t v = utf8Three(s);
    return v == kNoChar ? kNoValue : v;
  }
  uint32_t cp = length < 3 ? utf8Char(s, length) : kNoChar;
  return cp == kNoChar ? kNoValue : cp;
}

uint32_t lxcsm2uAL16UTF16(const CharsetData*, const uint8_t* s, uint64_t length) {
  return utf16Code(s, length, be16);
}

uint32_t lxcsm2uAL16UTF16LE(const CharsetData*, const uint8_t* s, uint64_t length) {
  return utf16Code(s, length, le16);
}

// One unit of 1 to 4 bytes, or a pair of two four-byte units (8 bytes).
uint32_t lxcsm2uUTFE(const CharsetData*, const uint8_t* s, uint64_t length) {
  if (length == 8) {
    uint32_t hi = utfeUnit(s, 4), lo = utfeUnit(s + 4, 4);
    if (hi == kNoChar || lo == kNoChar) return kNoValue;
    uint32_t code = (hi << 16) | lo;
    return isPair(code) ? code : kNoValue;
  }
  uint32_t v = utfeUnit(s, length);
  return v == kNoChar ? kNoValue : v;
}

uint32_t lxcsm2uUTF32(const CharsetData*, const uint8_t* s, uint64_t length) {
  if (length != 4) return kNoValue;
  uint32_t cp = (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | s[3];
  if (cp > 0x10FFFF) return kNoValue;
  return cp > 0xFFFF ? pack(cp) : cp;
}

// Any set behind an ICU converter: one-byte characters by byteToUnicode, longer ones by
// the set's tables of two- and three-byte sequences.
uint32_t lxcsm2ux(const CharsetData* data, const uint8_t* s, uint64_t length) {
  const Charset* cs = charsetOfData(data);
  if (!cs || length == 0) return kNoValue;
  if (length == 1) return data->byteToUnicode[s[0]];
  const Codec* k = codecOf(*cs);
  if (!k || cs->kind == Kind::SingleByte || length > 3) return kNoValue;
  const Codec::Multi& m = k->multi(*cs);
  uint32_t cp = kNoChar;
  if (length == 2) {
    cp = m.pairs[(uint32_t(s[0]) << 8) | s[1]];
  } else {
    auto it = m.triples.find(s[0]);
    if (it != m.triples.end()) cp = it->second[(uint32_t(s[1]) << 8) | s[2]];
  }
  if (cp == kNoChar) return kNoValue;
  return cp > 0xFFFF ? pack(cp) : cp;
}

// ---- From Unicode ----

uint32_t lxcsu2mAL32UTF8(const CharsetData*, uint8_t* out, uint32_t code, uint32_t, NlsContext*) {
  if (code > 0xFFFF) return isPair(code) ? putUtf8(out, unpack(code)) : 0;
  return loneSurrogate(code) ? 0 : putUtf8(out, code);
}

uint32_t lxcsu2mUTF8(const CharsetData*, uint8_t* out, uint32_t code, uint32_t, NlsContext*) {
  if (code > 0xFFFF) {
    if (!isPair(code)) return 0;
    putUtf8(out, code >> 16);
    putUtf8(out + 3, code & 0xFFFF);
    return 6;
  }
  return loneSurrogate(code) ? 0 : putUtf8(out, code);
}

uint32_t lxcsu2mAL16UTF16(const CharsetData*, uint8_t* out, uint32_t code, uint32_t, NlsContext*) {
  return putUtf16(out, code, true);
}

uint32_t lxcsu2mAL16UTF16LE(const CharsetData*, uint8_t* out, uint32_t code, uint32_t,
                            NlsContext*) {
  return putUtf16(out, code, false);
}

uint32_t lxcsu2mUTFE(const CharsetData*, uint8_t* out, uint32_t code, uint32_t, NlsContext*) {
  if (code > 0xFFFF) {
    if (!isPair(code)) return 0;
    uint32_t n = utfeEncodeUnit(code >> 16, out);
    return n + utfeEncodeUnit(code & 0xFFFF, out + n);
  }
  return loneSurrogate(code) ? 0 : utfeEncodeUnit(code, out);
}

uint32_t lxcsu2mUTF32(const CharsetData*, uint8_t* out, uint32_t code, uint32_t, NlsContext*) {
  uint32_t cp = code;
  if (code > 0xFFFF) {
    if (!isPair(code)) return 0;
    cp = unpack(code);
  } else if (loneSurrogate(code)) {
    return 0;
  }
  out[0] = 0;
  out[1] = static_cast<uint8_t>(cp >> 16);
  out[2] = static_cast<uint8_t>(cp >> 8);
  out[3] = static_cast<uint8_t>(cp);
  return 4;
}

// Any set behind an ICU converter; shift-sensitive sets give the bytes without shifts.
uint32_t lxcsu2mx(const CharsetData* target, uint8_t* out, uint32_t code, uint32_t,
                  NlsContext* ctx) {
  const Charset* cs = knownData(target, ctx);
  const Codec* k = cs ? codecOf(*cs) : nullptr;
  if (!k) return 0;
  uint32_t e = 0;
  if (code <= 0xFFFF) {
    e = loneSurrogate(code) ? 0 : k->fromBmp[code];
  } else if (isPair(code)) {
    auto it = k->fromSupp.find(unpack(code));
    if (it != k->fromSupp.end()) e = it->second;
  }
  uint32_t len = packedLength(e), v = packedBytes(e);
  for (uint32_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (len - 1 - i)));
  return len;
}

// ---- Hex digits ----

// The value of four hexadecimal digit characters of equal width (length bytes in all) in
// the handle's set: a digit of the set's table whose other bytes are zero. 0xFFFFFFFF when
// one is not.
uint32_t lxsCnvNumStrToInt(const void* digits, uint64_t length, uint32_t,
                           const CharsetHandle* handle, NlsContext* ctx) {
  const uint8_t* s = static_cast<const uint8_t*>(digits);
  const Charset* cs = charsetOf(handle);
  if (ctx) ctx->status = 0;
  if (!s || !cs || length == 0 || length % 4) return 0xFFFFFFFFu;
  const uint8_t* table = hexTableOf(cs);
  const uint64_t w = length / 4;
  // The digit's byte: the last of a big-endian unit, the first of a little-endian one.
  const bool little = cs->kind == Kind::Utf16LE;
  uint32_t v = 0;
  for (uint64_t i = 0; i < 4; ++i) {
    const uint8_t* c = s + i * w;
    uint64_t at = little ? 0 : w - 1;
    for (uint64_t k = 0; k < w; ++k)
      if (k != at && c[k]) return 0xFFFFFFFFu;
    uint8_t d = table[c[at]];
    if (d == N) return 0xFFFFFFFFu;
    v = (v << 4) | d;
  }
  return v;
}

// The value of count one-byte hexadecimal digit characters at a cursor, which moves past
// them; 0xFFFFFFFF (cursor where it stopped) when one is not a digit of the set.
uint32_t lxoCnvNumStrToInt(CharCursor* cursor, uint64_t count, uint32_t, NlsContext* ctx) {
  if (ctx) ctx->status = 0;
  const Charset* cs = cursor ? charsetOf(cursor->handle) : nullptr;
  if (!cs) return 0xFFFFFFFFu;
  const uint8_t* table = hexTableOf(cs);
  uint32_t v = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (cursor->pos >= cursor->start + cursor->length) return 0xFFFFFFFFu;
    uint8_t d = table[*cursor->pos];
    if (d == N) return 0xFFFFFFFFu;
    v = (v << 4) | d;
    ++cursor->pos;
  }
  return v;
}

}  // extern "C"
