// The character-set registry: every set the platform serves, with its flags, widths and
// ICU converter, and the CharsetData the kernels read, built once from the converter (or
// from the platform's own coding) when the registry is first used. Immutable afterwards.
//
// Registered sets (name, id, ICU converter, class):
//
//   US7ASCII      1     US-ASCII                    single-byte, ASCII-based (7-bit)
//   ISO-8859-1    31    ISO-8859-1                  single-byte, ASCII-based
//   ISO-8859-2    32    ibm-912_P100-1995           single-byte, ASCII-based
//   ISO-8859-3    33    ibm-913_P100-2000           single-byte, ASCII-based
//   ISO-8859-4    34    ibm-914_P100-1995           single-byte, ASCII-based
//   ISO-8859-5    35    ibm-915_P100-1995           single-byte, ASCII-based
//   ISO-8859-6    36    ibm-1089_P100-1995          single-byte, ASCII-based
//   ISO-8859-7    37    ibm-9005_X110-2007          single-byte, ASCII-based
//   ISO-8859-8    38    ibm-5012_P100-1999          single-byte, ASCII-based
//   ISO-8859-9    39    ibm-920_P100-1995           single-byte, ASCII-based
//   ISO-8859-10   40    iso-8859_10-1998            single-byte, ASCII-based
//   WINDOWS-1258  45    ibm-5354_P100-1998          single-byte, ASCII-based
//   ISO-8859-15   46    ibm-923_P100-1998           single-byte, ASCII-based
//   ISO-8859-13   47    ibm-921_P100-1995           single-byte, ASCII-based
//   ISO-8859-14   48    iso-8859_14-1998            single-byte, ASCII-based
//   WINDOWS-1250  170   ibm-5346_P100-1998          single-byte, ASCII-based
//   WINDOWS-1251  171   ibm-5347_P100-1998          single-byte, ASCII-based
//   WINDOWS-1253  174   ibm-5349_P100-1998          single-byte, ASCII-based
//   WINDOWS-1255  175   ibm-9447_P100-2002          single-byte, ASCII-based
//   WINDOWS-1254  177   ibm-5350_P100-1998          single-byte, ASCII-based
//   WINDOWS-1252  178   ibm-5348_P100-1997          single-byte, ASCII-based
//   WINDOWS-1257  179   ibm-9449_P100-2002          single-byte, ASCII-based
//   IBM037        1101  ibm-37_P100-1995            single-byte, EBCDIC-based
//   IBM1047       1102  ibm-1047_P100-1995          single-byte, EBCDIC-based
//   AL32UTF8      873   (UTF-8, coded here)         UTF-8
//   UTF8          871   (CESU-8, coded here)        UTF-8, supplementary as 3+3-byte pairs
//   UTFE          872   (coded here)                UTF-EBCDIC over UTF-16 code units
//   AL16UTF16     2000  (UTF-16BE, coded here)      UTF-16 big-endian
//   AL16UTF16LE   2002  (UTF-16LE, coded here)      UTF-16 little-endian
//   UCS2          2001  (coded here)                fixed two-byte big-endian, BMP only
//   UTF32         2003  (UTF-32BE, coded here)      fixed four-byte big-endian
//   SHIFT_JIS     1001  ibm-943_P15A-2003 (*)       multibyte by lead byte
//   EUC-JP        1002  euc-jp-2007                 multibyte by lead byte (up to 3)
//   GBK           1003  windows-936-2000            multibyte by lead byte
//   BIG5          1004  windows-950-2000            multibyte by lead byte
//   EUC-KR        1005  ibm-970_P110_P110-2006_U2   multibyte by lead byte
//   IBM930        835   ibm-930_P120-1999           EBCDIC mixed, shift-out 0E / shift-in 0F
//   IBM939        1011  ibm-939_P120-1999           EBCDIC mixed
//   IBM933        1012  ibm-933_P110-1995           EBCDIC mixed
//   IBM935        1013  ibm-935_P110-1999           EBCDIC mixed
//   IBM937        1014  ibm-937_P110-1999           EBCDIC mixed
//
// (*) with the ASCII controls 0x1A, 0x1C and 0x7F at their own bytes (see asciiControls).
//
// The Unicode sets name ICU's equivalent converter (used by the tests as the reference);
// their coding here is exact per character, which ICU's converters do not report.
#include <string.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uset.h>

#include <memory>
#include <new>
#include <string>

#include "registry_codec.h"

namespace lxnls {

namespace {

struct SetEntry {
  uint32_t id;
  const char* name;
  const char* icuName;
  Kind kind;
  bool asciiBased;
  const char* aliases;  // space-separated, matched case-insensitively
};

constexpr Kind SB = Kind::SingleByte;
constexpr Kind MB = Kind::Multibyte;
constexpr Kind SE = Kind::ShiftEbcdic;

constexpr SetEntry kSets[] = {
    {1, "US7ASCII", "US-ASCII", SB, true, "US-ASCII ASCII"},
    {31, "ISO-8859-1", "ISO-8859-1", SB, true, "LATIN1"},
    {32, "ISO-8859-2", "ibm-912_P100-1995", SB, true, "LATIN2"},
    {33, "ISO-8859-3", "ibm-913_P100-2000", SB, true, ""},
    {34, "ISO-8859-4", "ibm-914_P100-1995", SB, true, ""},
    {35, "ISO-8859-5", "ibm-915_P100-1995", SB, true, ""},
    {36, "ISO-8859-6", "ibm-1089_P100-1995", SB, true, ""},
    {37, "ISO-8859-7", "ibm-9005_X110-2007", SB, true, ""},
    {38, "ISO-8859-8", "ibm-5012_P100-1999", SB, true, ""},
    {39, "ISO-8859-9", "ibm-920_P100-1995", SB, true, "LATIN5"},
    {40, "ISO-8859-10", "iso-8859_10-1998", SB, true, ""},
    {45, "WINDOWS-1258", "ibm-5354_P100-1998", SB, true, "CP1258"},
    {46, "ISO-8859-15", "ibm-923_P100-1998", SB, true, "LATIN9"},
    {47, "ISO-8859-13", "ibm-921_P100-1995", SB, true, ""},
    {48, "ISO-8859-14", "iso-8859_14-1998", SB, true, ""},
    {170, "WINDOWS-1250", "ibm-5346_P100-1998", SB, true, "CP1250"},
    {171, "WINDOWS-1251", "ibm-5347_P100-1998", SB, true, "CP1251"},
    {174, "WINDOWS-1253", "ibm-5349_P100-1998", SB, true, "CP1253"},
    {175, "WINDOWS-1255", "ibm-9447_P100-2002", SB, true, "CP1255"},
    {177, "WINDOWS-1254", "ibm-5350_P100-1998", SB, true, "CP1254"},
    {178, "WINDOWS-1252", "ibm-5348_P100-1997", SB, true, "CP1252"},
    {179, "WINDOWS-1257", "ibm-9449_P100-2002", SB, true, "CP1257"},
    {1101, "IBM037", "ibm-37_P100-1995", SB, false, "CP037 IBM-037"},
    {1102, "IBM1047", "ibm-1047_P100-1995", SB, false, "CP1047 IBM-1047"},
    {873, "AL32UTF8", "UTF-8", Kind::Utf8, true, "UTF-8"},
    {871, "UTF8", "CESU-8", Kind::Utf8Pairs, true, "CESU-8"},
    {872, "UTFE", nullptr, Kind::Utfe, false, "UTF-EBCDIC"},
    {2000, "AL16UTF16", "UTF-16BE", Kind::Utf16BE, false, "UTF-16 UTF-16BE"},
    {2002, "AL16UTF16LE", "UTF-16LE", Kind::Utf16LE, false, "UTF-16LE"},
    {2001, "UCS2", nullptr, Kind::Ucs2, false, "UCS-2"},
    {2003, "UTF32", "UTF-32BE", Kind::Utf32, false, "UTF-32 UTF-32BE"},
    {1001, "SHIFT_JIS", "ibm-943_P15A-2003", MB, true, "SJIS"},
    {1002, "EUC-JP", "euc-jp-2007", MB, true, "EUCJP"},
    {1003, "GBK", "windows-936-2000", MB, true, "CP936"},
    {1004, "BIG5", "windows-950-2000", MB, true, "CP950"},
    {1005, "EUC-KR", "ibm-970_P110_P110-2006_U2", MB, true, "EUCKR"},
    {835, "IBM930", "ibm-930_P120-1999", SE, false, "IBM-930"},
    {1011, "IBM939", "ibm-939_P120-1999", SE, false, "IBM-939"},
    {1012, "IBM933", "ibm-933_P110-1995", SE, false, "IBM-933"},
    {1013, "IBM935", "ibm-935_P110-1999", SE, false, "IBM-935"},
    {1014, "IBM937", "ibm-937_P110-1999", SE, false, "IBM-937"},
};
constexpr size_t kSetCount = sizeof(kSets) / sizeof(kSets[0]);

constexpr uint32_t kFromUnicodeOffset = 4;  // keeps the table 8-byte aligned
constexpr uint32_t kTableStart = LXK_CHARSET_DATA_TABLES + kFromUnicodeOffset;

// ---- ICU converters ----

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU ran out of memory while the registry is built: the build is abandoned (a set built
// without its converter's data would stay so for the life of the process) and the next
// call builds it again.
void memoryCheck(UErrorCode e) {
  if (e == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
}

Converter openStrict(const char* name) {
  UErrorCode e = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &e));
  memoryCheck(e);
  if (U_FAILURE(e)) return nullptr;
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  return c;
}

enum class Decoded { Char, Partial, Bad };

// Decodes bytes as one whole character from the converter's initial state.
Decoded decodeOne(UConverter* c, const uint8_t* bytes, int32_t n, bool flush, uint32_t* cp) {
  ucnv_resetToUnicode(c);
  UChar buf[8];
  UChar* o = buf;
  const char* s = reinterpret_cast<const char*>(bytes);
  UErrorCode e = U_ZERO_ERROR;
  ucnv_toUnicode(c, &o, buf + 8, &s, s + n, nullptr, flush, &e);
  int32_t units = static_cast<int32_t>(o - buf);
  if (e == U_TRUNCATED_CHAR_FOUND) return Decoded::Partial;
  if (U_FAILURE(e)) return Decoded::Bad;
  if (units == 0) return flush ? Decoded::Bad : Decoded::Partial;
  if (units == 1 && !U16_IS_SURROGATE(buf[0])) {
    *cp = buf[0];
  } else if (units == 2 && U16_IS_LEAD(buf[0]) && U16_IS_TRAIL(buf[1])) {
    *cp = U16_GET_SUPPLEMENTARY(buf[0], buf[1]);
  } else {
    return Decoded::Bad;  // more than one character
  }
  return Decoded::Char;
}

// One-byte characters and the length of a character by its lead byte.
void buildSingles(Codec& k, UConverter* c, bool stateful) {
  for (int b = 0; b < 256; ++b) {
    k.width[b] = 1;
    k.single[b] = kNoChar;
    if (stateful && (b == 0x0E || b == 0x0F)) continue;  // the shift bytes
    uint8_t in[3] = {static_cast<uint8_t>(b), 0, 0};
    uint32_t cp;
    Decoded d = decodeOne(c, in, 1, true, &cp);
    if (d == Decoded::Char) {
      k.single[b] = cp;
      continue;
    }
    if (d != Decoded::Partial || stateful) continue;
    // A lead byte: the length of the first sequence it starts that ICU decodes.
    k.width[b] = 2;
    bool found = false;
    for (int t = 0; t < 256 && !found; ++t) {
      in[1] = static_cast<uint8_t>(t);
      Decoded d2 = decodeOne(c, in, 2, false, &cp);
      if (d2 == Decoded::Char) {
        found = true;
      } else if (d2 == Decoded::Partial) {
        for (int t2 = 0; t2 < 256 && !found; ++t2) {
          in[2] = static_cast<uint8_t>(t2);
          if (decodeOne(c, in, 3, true, &cp) == Decoded::Char) {
            k.width[b] = 3;
            found = true;
          }
        }
      }
    }
  }
}

// The from-Unicode direction as ICU converts each character by default: round-trip
// mappings, and fallbacks only where ICU takes them (private use).
void buildFrom(Codec& k, UConverter* c, bool stateful) {
  k.fromBmp.assign(0x10000, 0);
  UErrorCode e = U_ZERO_ERROR;
  USet* set = uset_openEmpty();
  if (!set) throw std::bad_alloc();
  ucnv_getUnicodeSet(c, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &e);
  if (e == U_MEMORY_ALLOCATION_ERROR) uset_close(set);
  memoryCheck(e);
  std::u16string text;
  std::vector<uint32_t> cpAt;  // code point starting at each unit index
  int32_t ranges = uset_getItemCount(set);
  for (int32_t r = 0; r < ranges; ++r) {
    UChar32 lo, hi;
    e = U_ZERO_ERROR;
    if (uset_getItem(set, r, &lo, &hi, nullptr, 0, &e) != 0) continue;  // a string item
    for (UChar32 cp = lo; cp <= hi; ++cp) {
      if (U_IS_SURROGATE(cp)) continue;
      cpAt.resize(text.size() + 1, kNoChar);
      cpAt[text.size()] = static_cast<uint32_t>(cp);
      if (cp > 0xFFFF) {
        text.push_back(static_cast<char16_t>(U16_LEAD(cp)));
        text.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
      } else {
        text.push_back(static_cast<char16_t>(cp));
      }
    }
  }
  uset_close(set);
  cpAt.resize(text.size() + 1, kNoChar);

  std::vector<char> bytes(text.size() * 4 + 16);
  std::vector<int32_t> offsets(bytes.size());
  e = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &e);
  ucnv_resetFromUnicode(c);
  char* o = bytes.data();
  const UChar* s = reinterpret_cast<const UChar*>(text.data());
  e = U_ZERO_ERROR;
  ucnv_fromUnicode(c, &o, bytes.data() + bytes.size(), &s, s + text.size(), offsets.data(), true,
                   &e);
  memoryCheck(e);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  size_t n = static_cast<size_t>(o - bytes.data());
  for (size_t i = 0; i < n;) {
    int32_t off = offsets[i];
    size_t j = i;
    uint32_t packed = 0, len = 0;
    for (; j < n && offsets[j] == off; ++j) {
      uint8_t b = static_cast<uint8_t>(bytes[j]);
      if (stateful && (b == 0x0E || b == 0x0F)) continue;
      packed = (packed << 8) | b;
      ++len;
    }
    i = j;
    if (off < 0 || len == 0 || len > 3) continue;
    uint32_t cp = cpAt[static_cast<size_t>(off)];
    if (cp == kNoChar) continue;
    uint32_t entry = (len << 24) | packed;
    if (cp <= 0xFFFF) {
      k.fromBmp[cp] = entry;
    } else {
      k.fromSupp[cp] = entry;
    }
  }
}

// ASCII-based sets hold the ASCII characters, controls included, at their own bytes. ICU's
// Shift_JIS tables follow an old IBM convention that rotates 0x1A, 0x1C and 0x7F; the
// registry undoes it so that every byte below 0x80 is its ASCII character.
void asciiControls(Codec& k) {
  for (uint32_t b = 0; b < 0x80; ++b) {
    k.single[b] = b;
    k.fromBmp[b] = (1u << 24) | b;
  }
}

// Japanese text holds both the JIS and the Microsoft form of a few characters: WAVE DASH
// and FULLWIDTH TILDE, DOUBLE VERTICAL LINE and PARALLEL TO, MINUS SIGN and FULLWIDTH
// HYPHEN-MINUS, the Latin-1 not, cent and pound signs and their fullwidth forms, EM DASH and
// HORIZONTAL BAR, BROKEN BAR and FULLWIDTH BROKEN BAR. Each Japanese set maps one form of
// each pair (Shift_JIS and EUC-JP the Microsoft forms, IBM930 and IBM939 the JIS ones); the
// other is encoded to the same bytes, as ICU's fallback tables do where they have an entry,
// and decodes as the set's own form. Only the conversion of text takes these: the
// from-Unicode table that the conversion test reads is made before, so converting the other
// form still counts as a change there.
bool japanese(uint32_t id) {
  return id == 1001 || id == 1002 || id == 835 || id == 1011;
}

void pairFallbacks(Codec& k) {
  static constexpr uint16_t kPairs[][2] = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                           {0x00AC, 0xFFE2}, {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1},
                                           {0x2014, 0x2015}, {0x00A6, 0xFFE4}};
  for (const auto& pr : kPairs) {
    uint32_t &a = k.fromBmp[pr[0]], &b = k.fromBmp[pr[1]];
    if (a == 0) a = b;
    if (b == 0) b = a;
  }
}

uint32_t substitution(UConverter* c) {
  char sub[8];
  int8_t n = 8;
  UErrorCode e = U_ZERO_ERROR;
  ucnv_getSubstChars(c, sub, &n, &e);
  uint32_t v = 0;
  for (int8_t i = 0; i < n && i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(sub[i]);
  return U_SUCCESS(e) ? v : 0x3F;
}

// ---- From-Unicode table ----

struct Enc {
  uint32_t len;    // 0: unmapped
  uint32_t bytes;  // big-endian
};

void put32(std::vector<uint8_t>& t, size_t at, uint32_t v) {
  memcpy(t.data() + at, &v, 4);
}

// Two-level table over the 65536 codes of one plane: 256 first-level entries of 8 bytes
// (u32 offset from the table's start, flag byte at 5), then the rows. A row is dense
// (256 encodings of w bytes) when every code is mapped, else sparse (a 32-byte bitmap of
// the mapped low bytes, then their encodings in code order, the bitmap preceded by the
// counts of mapped codes before each of its four 64-bit words); a row with nothing mapped
// has flag 0, a row whose encodings all fill their w bytes flag 0x80 beside its width. Single-byte
// sets use dense one-byte rows throughout, unmapped codes holding the replacement byte.
template <class Lookup>
std::vector<uint8_t> twoLevel(uint32_t w, bool singleByte, uint8_t replacement, Lookup lookup) {
  std::vector<uint8_t> t(256 * 8, 0);
  size_t emptyRow = 0;
  for (uint32_t hi = 0; hi < 256; ++hi) {
    Enc row[256];
    uint32_t mapped = 0;
    for (uint32_t lo = 0; lo < 256; ++lo) {
      row[lo] = lookup((hi << 8) | lo);
      if (row[lo].len) ++mapped;
    }
    size_t entry = hi * 8;
    if (singleByte) {
      if (mapped == 0) {
        if (!emptyRow) {
          emptyRow = t.size();
          t.resize(t.size() + 256, replacement);
        }
        put32(t, entry, static_cast<uint32_t>(emptyRow));
        continue;
      }
      size_t at = t.size();
      t.resize(at + 256);
      for (uint32_t lo = 0; lo < 256; ++lo)
        t[at + lo] = row[lo].len ? static_cast<uint8_t>(row[lo].bytes) : replacement;
      put32(t, entry, static_cast<uint32_t>(at));
      t[entry + 5] = 1;
      continue;
    }
    if (mapped == 0) continue;
    size_t at = t.size();
    uint8_t flags = static_cast<uint8_t>(w | (w == 4 ? 0x40 : 0));
    // 0x80: every encoding of the row fills its w bytes (no leading zero byte), so that a
    // mapped code's length is w without reading its encoding.
    bool full = true;
    for (uint32_t lo = 0; lo < 256; ++lo)
      if (row[lo].len && (row[lo].bytes >> (8 * (w - 1))) == 0) full = false;
    if (full) flags |= 0x80;
    if (mapped < 256) {
      // The codes mapped before each 64-bit word of the bitmap, then the bitmap.
      flags |= 0x20;
      t.resize(at + 4 + 32, 0);
      for (uint32_t lo = 0, before = 0; lo < 256; ++lo) {
        if (lo % 64 == 0) t[at + lo / 64] = static_cast<uint8_t>(before);
        if (!row[lo].len) continue;
        t[at + 4 + (lo >> 3)] |= static_cast<uint8_t>(1u << (lo & 7));
        ++before;
      }
      at += 4;
    }
    for (uint32_t lo = 0; lo < 256; ++lo) {
      if (!row[lo].len) continue;
      for (uint32_t k = 0; k < w; ++k)
        t.push_back(static_cast<uint8_t>(row[lo].bytes >> (8 * (w - 1 - k))));
    }
    put32(t, entry, static_cast<uint32_t>(at));
    t[entry + 5] = flags;
  }
  return t;
}

// ---- Building the sets ----

uint32_t classEntry(const Charset& cs, const Codec* k, uint32_t b) {
  switch (cs.kind) {
    case Kind::SingleByte:
    case Kind::ShiftEbcdic:
      return 0;
    case Kind::Multibyte:
      return k->width[b] - 1u;
    case Kind::Utf8:
      return b < 0xC2 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF5 ? 3 : 0;
    case Kind::Utf8Pairs:
      return b < 0xC2 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 0;
    case Kind::Utfe: {
      uint32_t n = utfeLength(static_cast<uint8_t>(b));
      return n ? n - 1 : 0;
    }
    case Kind::Utf16BE:
      return (b >= 0xD8 && b <= 0xDB) ? 3 : 1;
    case Kind::Utf16LE:
    case Kind::Ucs2:
      return 1;
    case Kind::Utf32:
      return 3;
  }
  return 0;
}

uint16_t oneByteChar(const Charset& cs, const Codec* k, uint32_t b) {
  switch (cs.kind) {
    case Kind::SingleByte:
    case Kind::Multibyte:
    case Kind::ShiftEbcdic:
      return (k->width[b] == 1 && k->single[b] <= 0xFFFF) ? static_cast<uint16_t>(k->single[b])
                                                          : 0xFFFD;
    case Kind::Utf8:
    case Kind::Utf8Pairs:
      return b < 0x80 ? static_cast<uint16_t>(b) : 0xFFFD;
    case Kind::Utfe: {
      uint8_t i8 = utfeToI8(static_cast<uint8_t>(b));
      return i8 < 0xA0 ? i8 : 0xFFFD;
    }
    default:
      return 0xFFFD;
  }
}

// Encoding of a BMP code for the from-Unicode table (shift bytes not included).
Enc bmpEncoding(const Charset& cs, const Codec* k, uint32_t u) {
  if (k) {
    uint32_t e = k->fromBmp[u];
    return {packedLength(e), packedBytes(e)};
  }
  if (u >= 0xD800 && u <= 0xDFFF) return {0, 0};
  switch (cs.kind) {
    case Kind::Utf8:
    case Kind::Utf8Pairs:
      if (u < 0x80) return {1, u};
      if (u < 0x800) return {2, ((0xC0 | (u >> 6)) << 8) | (0x80 | (u & 0x3F))};
      return {3,
              ((0xE0 | (u >> 12)) << 16) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | (0x80 | (u & 0x3F))};
    case Kind::Utfe: {
      uint8_t b[4];
      uint32_t n = utfeEncodeUnit(u, b), v = 0;
      for (uint32_t i = 0; i < n; ++i) v = (v << 8) | b[i];
      return {n, v};
    }
    case Kind::Utf16BE:
    case Kind::Ucs2:
      return {2, u};
    case Kind::Utf16LE:
      return {2, ((u & 0xFF) << 8) | (u >> 8)};
    case Kind::Utf32:
      return {4, u};
    default:
      return {0, 0};
  }
}

uint32_t tableWidth(const Charset& cs) {
  switch (cs.kind) {
    case Kind::SingleByte:
      return 1;
    case Kind::Multibyte:
      return cs.maxEncodedWidth;
    case Kind::ShiftEbcdic:
    case Kind::Utf16BE:
    case Kind::Utf16LE:
    case Kind::Ucs2:
      return 2;
    case Kind::Utf8:
    case Kind::Utf8Pairs:
      return 3;
    case Kind::Utfe:
    case Kind::Utf32:
      return 4;
  }
  return 2;
}

// UTF-32: a first level of 256 signed 32-bit offsets indexed by bits 16-23 of the code
// point (-1: nothing mapped), each leading to a two-level table of that plane, whose own
// offsets count from its start.
std::vector<uint8_t> utf32Table() {
  std::vector<uint8_t> t(256 * 4);
  for (uint32_t p = 0; p < 256; ++p) put32(t, p * 4, 0xFFFFFFFFu);
  for (uint32_t plane = 0; plane <= 0x10; ++plane) {
    std::vector<uint8_t> sub = twoLevel(4, false, 0, [plane](uint32_t u) -> Enc {
      uint32_t cp = (plane << 16) | u;
      if (cp >= 0xD800 && cp <= 0xDFFF) return {0, 0};
      return {4, cp};
    });
    put32(t, plane * 4, static_cast<uint32_t>(t.size()));
    t.insert(t.end(), sub.begin(), sub.end());
  }
  return t;
}

uint32_t encodedNumber(const Charset& cs, uint32_t u) {
  Enc e = bmpEncoding(cs, nullptr, u);
  return e.bytes;
}

struct Registry {
  std::vector<Charset> sets;
  std::vector<std::unique_ptr<Codec>> codecs;
  std::vector<std::unique_ptr<uint64_t[]>> blocks;
  std::vector<const CharsetData*> table;
  std::vector<const char*> aliases;  // per set
  NlsGlobalArea area{};

  Registry() {
    sets.reserve(kSetCount);
    codecs.resize(kSetCount);
    for (size_t i = 0; i < kSetCount; ++i) build(i);
    table.reserve(kSetCount);
    for (size_t i = 0; i < kSetCount; ++i) {
      sets[i].data = reinterpret_cast<const CharsetData*>(blocks[i].get());
      table.push_back(sets[i].data);
    }
    area.charsetDataTable = table.data();
    area.charsetCount = static_cast<uint32_t>(table.size());
  }

  void build(size_t i) {
    const SetEntry& entry = kSets[i];
    Charset cs{};
    cs.id = entry.id;
    cs.name = entry.name;
    cs.icuName = entry.icuName;
    cs.kind = entry.kind;
    cs.index = static_cast<uint16_t>(i);
    aliases.push_back(entry.aliases);

    Converter cnv;
    Codec* k = nullptr;
    if (entry.kind == SB || entry.kind == MB || entry.kind == SE) {
      cnv = openStrict(entry.icuName);
      codecs[i] = std::make_unique<Codec>();
      k = codecs[i].get();
      if (cnv) {
        buildSingles(*k, cnv.get(), entry.kind == SE);
        buildFrom(*k, cnv.get(), entry.kind == SE);
        if (entry.asciiBased) asciiControls(*k);
        for (int b = 0; b < 256; ++b)
          if (k->single[b] != kNoChar && k->single[b] > 0xFFFF) k->wideSingle = true;
        k->asciiSame = true;
        for (int b = 0; b < 0x80; ++b)
          if (k->width[b] != 1 || k->single[b] != static_cast<uint32_t>(b)) k->asciiSame = false;
      } else {
        for (int b = 0; b < 256; ++b) k->width[b] = 1, k->single[b] = kNoChar;
        k->fromBmp.assign(0x10000, 0);
      }
    }

    uint32_t space = 0x20, replacement = 0;
    uint8_t sbReplacement = 0;
    switch (entry.kind) {
      case Kind::SingleByte:
        cs.csFlags = LXK_CS_SINGLE_BYTE | LXK_CS_BYTE_IS_CHAR;
        if (entry.asciiBased) {
          cs.csFlags |= LXK_CS_ASCII_BASED;
          cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_ASCII_COMPATIBLE;
        } else {
          cs.dataFlags = LXK_DF_OWN_REPLACEMENT;
          space = 0x40;
        }
        cs.maxCharWidth = cs.maxEncodedWidth = 1;
        sbReplacement = static_cast<uint8_t>(cnv ? substitution(cnv.get()) : 0x1A);
        replacement = sbReplacement;
        break;
      case Kind::Multibyte: {
        cs.csFlags = LXK_CS_ASCII_BASED;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_ASCII_COMPATIBLE;
        uint8_t w = 1;
        for (int b = 0; b < 256; ++b) w = k->width[b] > w ? k->width[b] : w;
        cs.maxCharWidth = cs.maxEncodedWidth = w;
        replacement = cnv ? substitution(cnv.get()) : 0x3F;
        break;
      }
      case Kind::ShiftEbcdic:
        cs.csFlags = LXK_CS_SHIFT_SENSITIVE;
        cs.dataFlags = LXK_DF_NO_CONV_TEST_SHIFT;
        cs.maxCharWidth = cs.maxEncodedWidth = 2;
        cs.shiftOutByte = 0x0E;
        cs.shiftInByte = 0x0F;
        space = 0x40;
        replacement = cnv ? substitution(cnv.get()) : 0xFEFE;
        break;
      case Kind::Utf8:
        cs.csFlags = LXK_CS_ASCII_BASED;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_UTF8_FAMILY | LXK_DF_ASCII_COMPATIBLE;
        cs.maxCharWidth = cs.maxEncodedWidth = 4;
        replacement = 0xEFBFBD;
        break;
      case Kind::Utf8Pairs:
        cs.csFlags = LXK_CS_ASCII_BASED;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_UTF8_FAMILY | LXK_DF_ASCII_COMPATIBLE;
        cs.maxCharWidth = cs.maxEncodedWidth = 3;
        replacement = 0xEFBFBD;
        break;
      case Kind::Utfe:
        cs.csFlags = 0;
        cs.dataFlags = LXK_DF_OWN_REPLACEMENT;
        cs.maxCharWidth = cs.maxEncodedWidth = 4;
        space = 0x40;
        replacement = encodedNumber(cs, 0xFFFD);
        break;
      case Kind::Utf16BE:
        cs.csFlags = LXK_CS_UTF16 | LXK_CS_UTF16_BE;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_OWN_REPLACEMENT;
        cs.maxCharWidth = 2;
        cs.maxEncodedWidth = 4;
        replacement = 0xFFFD;
        break;
      case Kind::Utf16LE:
        cs.csFlags = LXK_CS_UTF16;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_OWN_REPLACEMENT;
        cs.maxCharWidth = 2;
        cs.maxEncodedWidth = 4;
        space = 0x2000;
        replacement = 0xFDFF;
        break;
      case Kind::Ucs2:
        // No part in the conversion test: the from-Unicode layout gives a two-byte code
        // with a zero first byte the length 1, which is wrong for this set.
        cs.csFlags = LXK_CS_FIXED_WIDTH | LXK_CS_UTF16 | LXK_CS_UTF16_BE;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_NO_CONV_TEST;
        cs.maxCharWidth = cs.maxEncodedWidth = 2;
        replacement = 0xFFFD;
        break;
      case Kind::Utf32:
        cs.csFlags = LXK_CS_FIXED_WIDTH;
        cs.dataFlags = LXK_DF_HEX_ASCII | LXK_DF_UTF32;
        cs.maxCharWidth = cs.maxEncodedWidth = 4;
        replacement = 0xFFFD;
        break;
    }

    std::vector<uint8_t> from = entry.kind == Kind::Utf32
                                    ? utf32Table()
                                    : twoLevel(tableWidth(cs), entry.kind == SB, sbReplacement,
                                               [&](uint32_t u) { return bmpEncoding(cs, k, u); });

    size_t size = kTableStart + from.size();
    auto block = std::make_unique<uint64_t[]>((size + 7) / 8);
    uint8_t* p = reinterpret_cast<uint8_t*>(block.get());
    memset(p, 0, size);
    CharsetData* d = reinterpret_cast<CharsetData*>(p);
    d->charsetId = static_cast<uint16_t>(cs.id);
    d->dataFlags = cs.dataFlags;
    d->singleByteReplacement = sbReplacement;
    d->maxEncodedWidth = cs.maxEncodedWidth;
    d->replacementChar = replacement;
    d->sourceReplacementCode = space;
    for (uint32_t b = 0; b < 256; ++b) {
      d->classTable.entry[b] = static_cast<uint16_t>(classEntry(cs, k, b));
      d->byteToUnicode[b] = oneByteChar(cs, k, b);
    }
    d->fromUnicodeOffset = kFromUnicodeOffset;
    memcpy(p + kTableStart, from.data(), from.size());
    if (k && japanese(cs.id)) pairFallbacks(*k);
    blocks.push_back(std::move(block));
    sets.push_back(cs);
    // The registry entry and name are set once the entry's address is final.
    Charset& stored = sets.back();
    d->nlsImpl = &stored;
    d->name = stored.name;
  }
};

const Registry& registry() {
  static const Registry r;
  return r;
}

bool sameName(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y || !x) return false;
  }
  return true;
}

}  // namespace

const Codec::Multi& Codec::buildMulti(const Charset& cs) const {
  std::call_once(once_, [&] {
    Converter c = openStrict(cs.icuName);
    multi_.pairs.assign(0x10000, kNoChar);
    if (!c) return;
    bool stateful = cs.kind == Kind::ShiftEbcdic;
    uint8_t in[4];
    uint32_t cp;
    for (uint32_t b = 0; b < 256; ++b) {
      if (stateful) {
        // Double-byte mode: every pair after a shift-out.
        if (b == 0x0E || b == 0x0F) continue;
        in[0] = 0x0E;
        in[1] = static_cast<uint8_t>(b);
        for (uint32_t t = 0; t < 256; ++t) {
          if (t == 0x0E || t == 0x0F) continue;
          in[2] = static_cast<uint8_t>(t);
          if (decodeOne(c.get(), in, 3, true, &cp) == Decoded::Char)
            multi_.pairs[(b << 8) | t] = cp;
        }
        continue;
      }
      if (width[b] == 2) {
        in[0] = static_cast<uint8_t>(b);
        for (uint32_t t = 0; t < 256; ++t) {
          in[1] = static_cast<uint8_t>(t);
          if (decodeOne(c.get(), in, 2, true, &cp) == Decoded::Char)
            multi_.pairs[(b << 8) | t] = cp;
        }
      } else if (width[b] == 3) {
        std::vector<uint32_t>& tri = multi_.triples[b];
        tri.assign(0x10000, kNoChar);
        in[0] = static_cast<uint8_t>(b);
        for (uint32_t t = 0; t < 256; ++t) {
          in[1] = static_cast<uint8_t>(t);
          if (decodeOne(c.get(), in, 2, false, &cp) != Decoded::Partial) continue;
          for (uint32_t t2 = 0; t2 < 256; ++t2) {
            in[2] = static_cast<uint8_t>(t2);
            if (decodeOne(c.get(), in, 3, true, &cp) == Decoded::Char) tri[(t << 8) | t2] = cp;
          }
        }
      }
    }
  });
  ready_.store(&multi_, std::memory_order_release);
  return multi_;
}

const Codec* codecOf(const Charset& cs) {
  return registry().codecs[cs.index].get();
}

const NlsGlobalArea* globalArea() {
  return &registry().area;
}

uint32_t charsetCount() {
  return static_cast<uint32_t>(registry().sets.size());
}

const Charset* charsetByIndex(uint32_t index) {
  const Registry& r = registry();
  return index < r.sets.size() ? &r.sets[index] : nullptr;
}

const Charset* charsetById(uint32_t id) {
  for (const Charset& cs : registry().sets)
    if (cs.id == id) return &cs;
  return nullptr;
}

const Charset* charsetByName(const char* name) {
  if (!name || !*name) return nullptr;
  const Registry& r = registry();
  size_t n = strlen(name);
  for (size_t i = 0; i < r.sets.size(); ++i) {
    if (strlen(r.sets[i].name) == n && sameName(r.sets[i].name, name, n)) return &r.sets[i];
    for (const char* a = r.aliases[i]; *a;) {
      const char* end = strchr(a, ' ');
      size_t len = end ? static_cast<size_t>(end - a) : strlen(a);
      if (len == n && sameName(a, name, n)) return &r.sets[i];
      a += len;
      while (*a == ' ') ++a;
    }
  }
  uint32_t id = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9' || id > 100000) return nullptr;
    id = id * 10 + static_cast<uint32_t>(*p - '0');
  }
  return charsetById(id);
}

namespace {

// The entry when p points at one of this registry's sets, else null: records filled by
// another copy of the platform (a program that links it statically beside liblxk.so) point
// into that copy's registry.
const Charset* ownEntry(const void* p) {
  const Registry& r = registry();
  const Charset* cs = static_cast<const Charset*>(p);
  return cs >= r.sets.data() && cs < r.sets.data() + r.sets.size() ? cs : nullptr;
}

}  // namespace

const Charset* charsetOfData(const CharsetData* data) {
  if (!data) return nullptr;
  const Charset* cs = ownEntry(data->nlsImpl);
  return cs && cs->data == data ? cs : nullptr;
}

const Charset* knownData(const CharsetData* data, NlsContext* ctx) {
  const Charset* cs = charsetOfData(data);
  if (!cs && ctx) ctx->status = LXK_STATUS_INVALID_DATA;
  return cs;
}

const Charset* charsetOf(const CharsetHandle* handle) {
  if (!handle) return nullptr;
  if (handle->nlsCharset) return ownEntry(handle->nlsCharset);
  return charsetByIndex(handle->tableIndex);
}

void fillHandle(const Charset& cs, CharsetHandle* handle) {
  handle->classTableOffset = offsetof(CharsetData, classTable);
  handle->nlsCharset = &cs;
  handle->csFlags = cs.csFlags;
  handle->tableIndex = cs.index;
  handle->secondaryTableIndex = cs.index;
  handle->maxCharWidth = cs.maxCharWidth;
  handle->shiftInByte = cs.shiftInByte;
  handle->shiftOutByte = cs.shiftOutByte;
}

}  // namespace lxnls
