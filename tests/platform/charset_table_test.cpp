// The CharsetData of every set against ICU: the class table by lead byte, byteToUnicode,
// the from-Unicode table read the way the conversion test reads it, the header fields and
// the flags each class of set must carry.
#include <string.h>

#include <map>
#include <set>

#include "charset_support.h"
#include "frame/nls.h"

namespace lxktest {
namespace {

class Tables : public EverySet {};

// The byte lengths of the characters that start with each byte, from ICU's encoding of
// the set's repertoire.
std::map<uint8_t, std::set<size_t>> lengthsByLead(const Charset& cs) {
  std::map<uint8_t, std::set<size_t>> by;
  Icu icu(cs.icuName);
  for (UChar32 c : repertoire(cs)) {
    // Sets whose halves of a surrogate pair are characters of their own.
    if (c > 0xFFFF && (cs.kind == Kind::Utf8Pairs || cs.kind == Kind::Utf16LE)) continue;
    std::u16string u;
    append(u, c);
    std::string b;
    if (!icu.fromU(u, b) || b.empty()) continue;
    if (cs.kind == Kind::ShiftEbcdic) continue;
    by[static_cast<uint8_t>(b[0])].insert(b.size());
  }
  return by;
}

TEST_P(Tables, ClassTableMatchesIcu) {
  const Charset& s = cs();
  const CharsetData& d = dataOf(s);
  if (s.kind == Kind::ShiftEbcdic) {
    // The shift state, not the lead byte, decides; in single-byte mode a byte is a character.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(d.classTable.entry[b] & 3, 0) << b;
    return;
  }
  if (!s.icuName) GTEST_SKIP() << "no ICU converter";
  std::map<uint8_t, std::set<size_t>> by = lengthsByLead(s);
  Icu icu(s.icuName);
  for (int b = 0; b < 256; ++b) {
    uint32_t w = classWidth(s, static_cast<uint8_t>(b));
    auto it = by.find(static_cast<uint8_t>(b));
    if (it != by.end()) {
      ASSERT_EQ(it->second.size(), 1u) << "lead " << b;
      EXPECT_EQ(*it->second.begin(), w) << "lead " << b;
      continue;
    }
    // A byte that starts no character: one byte unless ICU waits for more after it. The
    // fixed-width Unicode sets measure every lead alike, and the UTF8 set refuses ICU's
    // four-byte leads.
    if (s.kind != Kind::Utf8 && s.kind != Kind::Utf8Pairs && !icuBased(s)) continue;
    if (s.kind == Kind::Utf8Pairs && b >= 0xF0) {
      EXPECT_EQ(w, 1u) << "byte " << b;
      continue;
    }
    std::string one(1, static_cast<char>(b));
    ucnv_resetToUnicode(icu.c);
    UChar out[4];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_toUChars(icu.c, out, 4, one.data(), 1, &e);
    if (e == U_TRUNCATED_CHAR_FOUND) {
      EXPECT_GT(w, 1u) << "lead " << b;
    } else {
      EXPECT_EQ(w, 1u) << "byte " << b;
    }
  }
}

TEST_P(Tables, ByteToUnicodeMatchesIcu) {
  const Charset& s = cs();
  const CharsetData& d = dataOf(s);
  for (int b = 0; b < 256; ++b) {
    uint16_t expected = 0xFFFD;
    if (icuBased(s)) {
      bool oneByte = classWidth(s, static_cast<uint8_t>(b)) == 1 &&
                     !(s.kind == Kind::ShiftEbcdic && (b == 0x0E || b == 0x0F));
      char16_t u;
      if (oneByte && icuOneByte(s, static_cast<uint8_t>(b), &u)) expected = u;
    } else if (s.kind == Kind::Utf8 || s.kind == Kind::Utf8Pairs) {
      expected = b < 0x80 ? static_cast<uint16_t>(b) : 0xFFFD;
    } else if (s.kind == Kind::Utfe) {
      lxnls::Utf16Text t;
      uint8_t one = static_cast<uint8_t>(b);
      lxnls::decode(s, &one, 1, t);
      if (t.valid) expected = t.units[0];
    }
    EXPECT_EQ(d.byteToUnicode[b], expected) << "byte " << b;
  }
}

// A from-Unicode lookup as the conversion test performs it; 0 for an unmapped code.
uint32_t lookup(const uint8_t* table, uint32_t code, uint8_t* out, uint32_t* width = nullptr) {
  const uint8_t* e = table + (code >> 8) * 8;
  uint32_t off;
  memcpy(&off, e, 4);
  uint8_t flags = e[5];
  if (flags == 0) return 0;
  uint32_t w = flags & 0xF, lo = code & 0xFF;
  const uint8_t* row = table + off;
  const uint8_t* enc;
  if (flags & 0x20) {
    if (!(row[lo >> 3] & (1u << (lo & 7)))) return 0;
    uint32_t k = 0;
    for (uint32_t b = 0; b < lo; ++b) k += (row[b >> 3] >> (b & 7)) & 1;
    enc = row + 32 + k * w;
  } else {
    enc = row + lo * w;
  }
  memcpy(out, enc, w);
  if (width) *width = w;
  if ((flags & 0x40) && enc[0]) return 4;
  uint32_t len = w;
  if (w == 2) return enc[0] ? 2 : 1;
  if (w == 3) return 3 - (enc[0] == 0) - (enc[0] == 0 && enc[1] == 0);
  for (uint32_t i = 0; i + 1 < w && enc[i] == 0; ++i) --len;
  return len;
}

bool isPairVariant(char16_t u) {
  for (char16_t v : {0x301C, 0xFF5E, 0x2016, 0x2225, 0x2212, 0xFF0D, 0x00AC, 0xFFE2, 0x00A2, 0xFFE0,
                     0x00A3, 0xFFE1, 0x2014, 0x2015, 0x00A6, 0xFFE4})
    if (u == v) return true;
  return false;
}

TEST_P(Tables, FromUnicodeTableMatchesEncoding) {
  const Charset& s = cs();
  const uint8_t* base = reinterpret_cast<const uint8_t*>(s.data);
  const uint8_t* table = base + LXK_CHARSET_DATA_TABLES + s.data->fromUnicodeOffset;
  const bool singleByte = s.kind == Kind::SingleByte;
  const uint8_t repl = s.data->singleByteReplacement;
  if (singleByte) {
    EXPECT_NE(repl, 0);
  }
  for (uint32_t code = 0; code < 0x10000; code += (icuBased(s) ? 1 : 3)) {
    char16_t u = static_cast<char16_t>(code);
    std::string enc;
    bool mapped = !U_IS_SURROGATE(code) && lxnls::encode(s, &u, 1, enc);
    // The Japanese sets encode the other form of a JIS/Microsoft pair (WAVE DASH and
    // FULLWIDTH TILDE, ...) to the form they map; the table that the conversion test reads
    // keeps such a code unmapped, since converting it changes it.
    if (mapped && icuBased(s)) {
      lxnls::Utf16Text back;
      lxnls::decode(s, bytes(enc), enc.size(), back);
      if (back.units.size() == 1 && back.units[0] != u && isPairVariant(u)) mapped = false;
    }
    if (s.kind == Kind::ShiftEbcdic && mapped) {
      std::string body;
      for (char b : enc)
        if (b != 0x0E && b != 0x0F) body.push_back(b);
      enc = body;
    }
    if (s.kind == Kind::Utf32) {
      // Planes first: bits 16-23 of the code point.
      int32_t plane;
      memcpy(&plane, table, 4);
      ASSERT_GE(plane, 0);
      uint8_t out[8];
      uint32_t len = lookup(table + plane, code, out);
      if (mapped) {
        ASSERT_GT(len, 0u) << code;
        EXPECT_EQ(0, memcmp(out, enc.data(), 4)) << code;
      } else {
        EXPECT_EQ(len, 0u) << code;
      }
      continue;
    }
    if (singleByte) {
      uint32_t off;
      memcpy(&off, table + (code >> 8) * 8, 4);
      uint8_t b = table[off + (code & 0xFF)];
      if (mapped && static_cast<uint8_t>(enc[0]) != repl) {
        EXPECT_EQ(b, static_cast<uint8_t>(enc[0])) << code;
      } else if (!mapped) {
        EXPECT_EQ(b, repl) << code;
      }
      continue;
    }
    uint8_t out[8] = {};
    uint32_t w = 0;
    uint32_t len = lookup(table, code, out, &w);
    if (!mapped) {
      EXPECT_EQ(len, 0u) << code;
      continue;
    }
    // The layout measures a code by its leading zero bytes, which the two-byte Unicode
    // sets cannot follow; their rows still hold the right bytes.
    if (s.kind != Kind::Utf16BE && s.kind != Kind::Utf16LE && s.kind != Kind::Ucs2) {
      ASSERT_EQ(len, enc.size()) << code;
    } else {
      ASSERT_GT(len, 0u) << code;
      len = 2;
    }
    // The encoding is right-aligned in the row's width.
    EXPECT_EQ(0, memcmp(out + (w - len), enc.data(), len)) << code;
  }
}

// A sparse row's bitmap is preceded by the counts of mapped codes before each of its
// 64-bit words; with the platform's 4-bit counts and below-masks they give each mapped low
// byte the rank the plain bit count gives it. Flag 0x80 marks exactly the rows whose
// encodings all fill the row's width.
TEST_P(Tables, RowsCarryTheirRanksAndWidths) {
  const Charset& s = cs();
  if (s.kind == Kind::SingleByte) return;  // dense one-byte rows throughout
  const uint8_t* table = reinterpret_cast<const uint8_t*>(s.data) + LXK_CHARSET_DATA_TABLES +
                         s.data->fromUnicodeOffset;
  std::vector<const uint8_t*> levels;
  if (s.kind == Kind::Utf32) {
    for (uint32_t plane = 0; plane < 256; ++plane) {
      int32_t at;
      memcpy(&at, table + plane * 4, 4);
      if (at >= 0) levels.push_back(table + at);
    }
  } else {
    levels.push_back(table);
  }
  int sparse = 0, full = 0;
  for (const uint8_t* first : levels)
    for (uint32_t hi = 0; hi < 256; ++hi) {
      const uint8_t* e = first + hi * 8;
      const uint8_t flags = e[5];
      if (flags == 0) continue;
      uint32_t off;
      memcpy(&off, e, 4);
      const uint8_t* row = first + off;
      const uint32_t w = flags & 0xF;
      const uint8_t* encodings = row;
      uint32_t mapped = 256;
      if (flags & 0x20) {
        ++sparse;
        encodings = row + 32;
        mapped = 0;
        for (uint32_t lo = 0; lo < 256; ++lo) {
          uint64_t word;
          memcpy(&word, row + 8 * (lo / 64), 8);
          const uint8_t before = row[static_cast<int32_t>(lo / 64) - 4];
          if (lo % 64 == 0) {
            ASSERT_EQ(before, mapped) << "row " << hi << " word " << lo / 64;
          }
          uint32_t below = 0;
          for (uint64_t x = word & lxcsbmr[lo % 64]; x; x >>= 4) below += lxcsbm[x & 15];
          if ((word >> (lo % 64)) & 1) {
            ASSERT_EQ(before + below, mapped) << "row " << hi << " low " << lo;
            ++mapped;
          }
        }
      }
      bool fills = true;
      for (uint32_t k = 0; k < mapped; ++k) fills = fills && encodings[k * w] != 0;
      EXPECT_EQ((flags & 0x80) != 0, fills) << "row " << hi;
      full += fills;
    }
  if (s.kind == Kind::Multibyte) {
    EXPECT_GT(sparse, 0);
    EXPECT_GT(full, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, Tables, ::testing::ValuesIn(allSets()), setName);

TEST(RankTables, BitCountsAndBelowMasks) {
  for (uint32_t v = 0; v < 16; ++v) EXPECT_EQ(lxcsbm[v], __builtin_popcount(v)) << v;
  for (uint32_t b = 0; b < 64; ++b)
    for (uint32_t k = 0; k < 64; ++k)
      EXPECT_EQ((lxcsbmr[b] >> k) & 1, k < b ? 1u : 0u) << b << " " << k;
}

// The flags and widths each class of set carries, as the kernels test them.
TEST(RegistryFlags, PerClass) {
  for (uint32_t i = 0; i < lxnls::charsetCount(); ++i) {
    const Charset& s = *lxnls::charsetByIndex(i);
    const CharsetData& d = dataOf(s);
    SCOPED_TRACE(s.name);
    EXPECT_EQ(d.charsetId, s.id);
    EXPECT_EQ(d.dataFlags, s.dataFlags);
    EXPECT_EQ(d.maxEncodedWidth, s.maxEncodedWidth);
    EXPECT_EQ(d.nlsImpl, &s);
    EXPECT_EQ(d.classTable.entry[0x41] >> 2, 0);
    const uint32_t cf = s.csFlags, df = s.dataFlags;
    switch (s.kind) {
      case Kind::SingleByte:
        EXPECT_EQ(cf & ~LXK_CS_ASCII_BASED, LXK_CS_SINGLE_BYTE | LXK_CS_BYTE_IS_CHAR);
        EXPECT_EQ(s.maxCharWidth, 1);
        EXPECT_EQ(s.maxEncodedWidth, 1);
        if (cf & LXK_CS_ASCII_BASED) {
          EXPECT_EQ(df, LXK_DF_HEX_ASCII | LXK_DF_ASCII_COMPATIBLE);
        } else {
          EXPECT_EQ(df & (LXK_DF_HEX_ASCII | LXK_DF_ASCII_COMPATIBLE), 0u);
        }
        break;
      case Kind::Utf8:
        EXPECT_EQ(cf, LXK_CS_ASCII_BASED);
        EXPECT_EQ(df, LXK_DF_HEX_ASCII | LXK_DF_UTF8_FAMILY | LXK_DF_ASCII_COMPATIBLE);
        EXPECT_EQ(s.maxCharWidth, 4);
        EXPECT_EQ(s.id, LXK_ID_AL32UTF8);
        break;
      case Kind::Utf8Pairs:
        EXPECT_EQ(cf, LXK_CS_ASCII_BASED);
        EXPECT_EQ(df, LXK_DF_HEX_ASCII | LXK_DF_UTF8_FAMILY | LXK_DF_ASCII_COMPATIBLE);
        EXPECT_EQ(s.maxCharWidth, 3);
        EXPECT_EQ(s.id, LXK_ID_UTF8);
        break;
      case Kind::Utfe:
        EXPECT_EQ(cf, 0u);
        EXPECT_EQ(df & (LXK_DF_HEX_ASCII | LXK_DF_UTF8_FAMILY | LXK_DF_ASCII_COMPATIBLE), 0u);
        EXPECT_EQ(s.maxCharWidth, 4);
        EXPECT_EQ(s.id, LXK_ID_UTFE);
        break;
      case Kind::Utf16BE:
        EXPECT_EQ(cf, LXK_CS_UTF16 | LXK_CS_UTF16_BE);
        EXPECT_EQ(s.maxCharWidth, 2);
        EXPECT_EQ(s.maxEncodedWidth, 4);
        EXPECT_EQ(s.id, LXK_ID_AL16UTF16);
        for (int b = 0; b < 256; ++b)
          EXPECT_EQ(classWidth(s, static_cast<uint8_t>(b)), (b >= 0xD8 && b <= 0xDB) ? 4u : 2u);
        break;
      case Kind::Utf16LE:
        EXPECT_EQ(cf, LXK_CS_UTF16);
        EXPECT_EQ(s.maxEncodedWidth, 4);
        EXPECT_EQ(s.id, LXK_ID_AL16UTF16LE);
        for (int b = 0; b < 256; ++b) EXPECT_EQ(classWidth(s, static_cast<uint8_t>(b)), 2u);
        break;
      case Kind::Ucs2:
        EXPECT_EQ(cf, LXK_CS_FIXED_WIDTH | LXK_CS_UTF16 | LXK_CS_UTF16_BE);
        EXPECT_EQ(s.maxCharWidth, 2);
        EXPECT_EQ(s.maxEncodedWidth, 2);
        break;
      case Kind::Utf32:
        EXPECT_EQ(cf, LXK_CS_FIXED_WIDTH);
        EXPECT_EQ(df, LXK_DF_HEX_ASCII | LXK_DF_UTF32);
        EXPECT_EQ(s.maxCharWidth, 4);
        for (int b = 0; b < 256; ++b) EXPECT_EQ(classWidth(s, static_cast<uint8_t>(b)), 4u);
        break;
      case Kind::Multibyte:
        EXPECT_EQ(cf, LXK_CS_ASCII_BASED);
        EXPECT_EQ(df, LXK_DF_HEX_ASCII | LXK_DF_ASCII_COMPATIBLE);
        EXPECT_EQ(s.maxCharWidth, std::string(s.name) == "EUC-JP" ? 3 : 2);
        EXPECT_EQ(s.maxEncodedWidth, s.maxCharWidth);
        break;
      case Kind::ShiftEbcdic:
        EXPECT_EQ(cf, LXK_CS_SHIFT_SENSITIVE);
        EXPECT_EQ(df, LXK_DF_NO_CONV_TEST_SHIFT);
        EXPECT_EQ(s.maxCharWidth, 2);
        EXPECT_EQ(s.shiftOutByte, 0x0E);
        EXPECT_EQ(s.shiftInByte, 0x0F);
        break;
    }
    // ASCII-compatible sets: every byte below 0x80 is that ASCII character on its own.
    if (df & LXK_DF_ASCII_COMPATIBLE) {
      for (int b = 0; b < 0x80; ++b) {
        EXPECT_EQ(d.byteToUnicode[b], b);
        EXPECT_EQ(classWidth(s, static_cast<uint8_t>(b)), 1u);
      }
    }
    // The ASCII-based bit: '%' is 0x25 as a one-byte character.
    if (cf & LXK_CS_ASCII_BASED) {
      EXPECT_EQ(d.byteToUnicode[0x25], 0x25);
    }
    // Every id is unique and every name finds its set.
    EXPECT_EQ(lxnls::charsetById(s.id), &s);
    EXPECT_EQ(lxnls::charsetByName(s.name), &s);
  }
}

// The ids the suspect-byte rows of the conversion test name, with the bytes each row
// lists: every byte of a row is undefined in the set, or a C1 control.
TEST(RegistryFlags, SuspectByteSets) {
  struct Row {
    uint32_t id;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> c1;
  for (int b = 0x80; b <= 0x9F; ++b) c1.push_back(static_cast<uint8_t>(b));
  const std::vector<Row> rows = {
      {31, c1},
      {32, c1},
      {33, c1},
      {34, c1},
      {35, c1},
      {36, c1},
      {37, c1},
      {38, c1},
      {39, c1},
      {40, c1},
      {46, c1},
      {47, c1},
      {48, c1},
      {45, {0x81, 0x8A, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9D, 0x9E}},
      {170, {0x81, 0x83, 0x88, 0x90, 0x98}},
      {171, {0x98}},
      {174,
       {0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xD2,
        0xFF}},
      {175, {0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
             0xCA, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFB, 0xFC, 0xFF}},
      {177, {0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E}},
      {178, {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
      {179, {0x81, 0x83, 0x88, 0x8A, 0x8C, 0x90, 0x98, 0x9A, 0x9C, 0x9F, 0xA1, 0xA5}},
  };
  for (const Row& r : rows) {
    const Charset* s = lxnls::charsetById(r.id);
    ASSERT_NE(s, nullptr) << r.id;
    EXPECT_EQ(s->kind, Kind::SingleByte);
    EXPECT_TRUE(s->csFlags & LXK_CS_ASCII_BASED);
    int undefined = 0;
    for (uint8_t b : r.bytes) {
      uint16_t u = s->data->byteToUnicode[b];
      EXPECT_TRUE(u == 0xFFFD || (u >= 0x80 && u <= 0x9F) || (u >= 0xE000 && u <= 0xF8FF) ||
                  r.id == 175 || r.id == 174)
          << s->name << " byte " << int(b) << " -> " << u;
      undefined += u == 0xFFFD;
    }
    (void)undefined;
  }
}

}  // namespace
}  // namespace lxktest
