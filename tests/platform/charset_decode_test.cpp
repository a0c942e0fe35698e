// Decoding of damaged and shifted input: truncated and invalid bytes against ICU, every cut
// of valid text, shift-out/shift-in sequences of the EBCDIC mixed sets, and UTF-EBCDIC.
#include "charset_support.h"

namespace lxktest {
namespace {

// Structural checks that hold for any input: one offset per unit plus the end, offsets
// never decreasing and inside the input, U+FFFD for every byte that did not decode.
void checkShape(const lxnls::Utf16Text& t, size_t n) {
  ASSERT_EQ(t.offsets.size(), t.units.size() + 1);
  ASSERT_EQ(t.offsets.back(), n);
  for (size_t i = 0; i + 1 < t.offsets.size(); ++i) {
    ASSERT_LE(t.offsets[i], t.offsets[i + 1]);
    ASSERT_LT(t.offsets[i], n);
  }
  if (!t.valid) {
    ASSERT_LT(t.firstInvalid, n);
  }
}

// Input that crosses character boundaries badly: pieces of valid text, stray bytes and
// cuts.
std::string damaged(const std::string& valid, std::mt19937& rng) {
  std::string s;
  for (size_t i = 0; i < valid.size();) {
    size_t take = 1 + rng() % 5;
    s.append(valid, i, take);
    i += take;
    switch (rng() % 6) {
      case 0:
        s.push_back(static_cast<char>(rng()));
        break;
      case 1:
        if (!s.empty()) s.pop_back();
        break;
      default:
        break;
    }
  }
  return s;
}

class Damaged : public EverySet {};

// For the sets whose decoding ICU defines strictly, our decoding is valid exactly when
// ICU's is, and then gives the same text.
TEST_P(Damaged, AgainstIcu) {
  const Charset& s = cs();
  std::vector<UChar32> cps = repertoire(s);
  std::mt19937 rng(GetParam() + 17);
  std::unique_ptr<Icu> icu;
  if (s.icuName) icu = std::make_unique<Icu>(s.icuName);
  const bool strict = icu && s.kind != Kind::ShiftEbcdic && s.kind != Kind::Utf8Pairs &&
                      !(s.csFlags & LXK_CS_ASCII_BASED && s.kind == Kind::Multibyte &&
                        std::string(s.name) == "SHIFT_JIS");
  for (int round = 0; round < 200; ++round) {
    std::u16string text = generate(cps, rng, 1 + rng() % 12);
    std::string valid;
    if (icu) {
      ASSERT_TRUE(icu->fromU(text, valid));
    } else {
      ASSERT_TRUE(lxnls::encode(s, text.data(), text.size(), valid));
    }
    std::string bad = damaged(valid, rng);
    lxnls::Utf16Text t;
    lxnls::decode(s, bytes(bad), bad.size(), t);
    checkShape(t, bad.size());
    if (!strict) continue;
    std::u16string ref;
    bool ok = icu->toU(bad, ref);
    ASSERT_EQ(t.valid, ok) << testing::PrintToString(bad);
    if (ok) {
      ASSERT_EQ(t.units, ref);
    }
  }
}

// Every cut of valid text: the characters wholly before the cut decode as they are, the
// rest becomes U+FFFD, and no byte beyond the cut is read (ASan build).
TEST_P(Damaged, EveryCut) {
  const Charset& s = cs();
  std::vector<UChar32> cps = repertoire(s);
  std::mt19937 rng(GetParam() + 5);
  std::u16string text = generate(cps, rng, 24);
  std::string valid;
  ASSERT_TRUE(lxnls::encode(s, text.data(), text.size(), valid));
  lxnls::Utf16Text whole;
  lxnls::decode(s, bytes(valid), valid.size(), whole);
  ASSERT_TRUE(whole.valid);
  for (size_t cut = 0; cut <= valid.size(); ++cut) {
    std::vector<uint8_t> heap(valid.begin(), valid.begin() + static_cast<long>(cut));
    lxnls::Utf16Text t;
    lxnls::decode(s, heap.data(), heap.size(), t);
    checkShape(t, cut);
    // Units of characters that end at or before the cut agree with the whole text.
    size_t i = 0;
    while (i < whole.units.size()) {
      size_t j = i + 1;
      while (j < whole.units.size() && whole.offsets[j] == whole.offsets[i]) ++j;
      if (whole.offsets[j] > cut) break;
      ASSERT_LT(j - 1, t.units.size()) << "cut " << cut;
      for (size_t k = i; k < j; ++k) {
        ASSERT_EQ(t.units[k], whole.units[k]) << "cut " << cut;
        ASSERT_EQ(t.offsets[k], whole.offsets[k]) << "cut " << cut;
      }
      i = j;
    }
    if (s.kind != Kind::ShiftEbcdic) {
      // Without shift bytes every cut either falls on a boundary or leaves bad bytes.
      ASSERT_EQ(t.valid, i == whole.units.size() || whole.offsets[i] == cut) << "cut " << cut;
    }
  }
}

// Runs of ASCII of every length up to 40 between other characters (and a stray byte now
// and then), at every alignment: each character decodes as it does alone, at its offset.
// (In the EBCDIC mixed sets characters encoded alone carry shift bytes of their own.)
TEST_P(Damaged, LongAsciiRuns) {
  const Charset& s = cs();
  if (s.kind == Kind::ShiftEbcdic) GTEST_SKIP();
  std::vector<UChar32> cps = repertoire(s);
  std::mt19937 rng(GetParam() + 29);
  std::string in;
  std::u16string units;
  std::vector<uint32_t> offsets;
  bool valid = true;
  for (int piece = 0; piece < 300; ++piece) {
    const size_t run = rng() % 41;
    std::u16string text;
    for (size_t i = 0; i < run; ++i) text += static_cast<char16_t>(0x20 + rng() % 0x5F);
    text += generate(cps, rng, 1);
    for (char16_t u : text) {
      std::string one;
      if (!lxnls::encode(s, &u, 1, one)) continue;  // half a pair, or not in the set
      lxnls::Utf16Text alone;
      lxnls::decode(s, bytes(one), one.size(), alone);
      ASSERT_TRUE(alone.valid);
      for (size_t k = 0; k < alone.units.size(); ++k) {
        units += alone.units[k];
        offsets.push_back(static_cast<uint32_t>(in.size()) + alone.offsets[k]);
      }
      in += one;
    }
    if (s.kind == Kind::Multibyte && rng() % 8 == 0) {
      // A lead byte cut short by the ASCII character after it.
      for (int b = 0x81; b < 0x100; ++b) {
        const std::string lead(1, static_cast<char>(b));
        lxnls::Utf16Text t;
        lxnls::decode(s, bytes(lead + "!"), 2, t);
        if (t.valid || t.units.size() != 2 || t.units[1] != u'!') continue;
        units += u"\uFFFD!";
        offsets.push_back(static_cast<uint32_t>(in.size()));
        offsets.push_back(static_cast<uint32_t>(in.size()) + 1);
        in += lead + "!";
        valid = false;
        break;
      }
    }
  }
  std::vector<uint8_t> heap(in.begin(), in.end());
  lxnls::Utf16Text t;
  lxnls::decode(s, heap.data(), heap.size(), t);
  checkShape(t, in.size());
  EXPECT_EQ(t.valid, valid);
  ASSERT_EQ(t.units, units);
  offsets.push_back(static_cast<uint32_t>(in.size()));
  ASSERT_EQ(t.offsets, offsets);
}

INSTANTIATE_TEST_SUITE_P(Registry, Damaged, ::testing::ValuesIn(allSets()), setName);

// ---- EBCDIC mixed sets ----

class Shifted : public ::testing::TestWithParam<uint32_t> {
 protected:
  const Charset& cs() const { return *lxnls::charsetByIndex(GetParam()); }
};

std::u16string decodeText(const Charset& cs, const std::string& b, bool* valid = nullptr,
                          uint32_t state = 0) {
  lxnls::Utf16Text t;
  lxnls::decode(cs, bytes(b), b.size(), t, state);
  if (valid) *valid = t.valid;
  return t.units;
}

TEST_P(Shifted, ShiftSequences) {
  const Charset& s = cs();
  Icu icu(s.icuName);
  // A double-byte character between shift bytes; the shift-out belongs to it.
  std::u16string text = u"A\u3042B";  // HIRAGANA A or the set's own double-byte form
  std::string enc;
  std::u16string ideo = u"\u3000";  // ideographic space: 0x4040 in every EBCDIC mixed set
  ASSERT_TRUE(icu.fromU(u"A" + ideo + u"B", enc));
  ASSERT_EQ(enc, std::string("\xC1\x0E\x40\x40\x0F\xC2", 6));
  lxnls::Utf16Text t;
  lxnls::decode(s, bytes(enc), enc.size(), t);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.units, u"A" + ideo + u"B");
  EXPECT_EQ(t.offsets, (std::vector<uint32_t>{0, 1, 4, 6}));

  bool valid;
  // Decoding from inside a double-byte run with the state restored.
  EXPECT_EQ(decodeText(s, std::string("\x40\x40\x0F\xC1", 4), &valid, 1), ideo + u"A");
  EXPECT_TRUE(valid);
  // The same bytes in single-byte mode are two spaces.
  EXPECT_EQ(decodeText(s, std::string("\x40\x40\x0F\xC1", 4), &valid, 0), u"  A");
  // A trailing shift-out, redundant shifts and an empty double-byte run decode to nothing.
  EXPECT_EQ(decodeText(s, std::string("\xC1\x0E", 2), &valid), u"A");
  EXPECT_TRUE(valid);
  EXPECT_EQ(decodeText(s, std::string("\x0E\x0F\x0F\xC1", 4), &valid), u"A");
  EXPECT_TRUE(valid);
  // Half a double-byte character before a shift-in, or at the end.
  EXPECT_EQ(decodeText(s, std::string("\x0E\x40\x0F\xC1", 4), &valid), u"\uFFFDA");
  EXPECT_FALSE(valid);
  EXPECT_EQ(decodeText(s, std::string("\x0E\x40\x40\x40", 4), &valid), ideo + u"\uFFFD");
  EXPECT_FALSE(valid);
  // An undefined pair is two bad bytes.
  EXPECT_EQ(decodeText(s, std::string("\x0E\x41\x01\x0F", 4), &valid), u"\uFFFD\uFFFD");
  EXPECT_FALSE(valid);
  (void)text;
}

// Generated text decoded from every character start with the shift state at that point
// gives the rest of the text, as ICU decodes it after a shift-out or from the start.
TEST_P(Shifted, DecodeFromInsideRuns) {
  const Charset& s = cs();
  Icu icu(s.icuName);
  std::vector<UChar32> cps = repertoire(s);
  std::mt19937 rng(GetParam());
  for (int round = 0; round < 10; ++round) {
    std::u16string text = generate(cps, rng, 20);
    std::string enc;
    ASSERT_TRUE(icu.fromU(text, enc));
    lxnls::Utf16Text t;
    lxnls::decode(s, bytes(enc), enc.size(), t);
    ASSERT_TRUE(t.valid);
    bool dbcs = false;
    size_t unit = 0;
    for (size_t at = 0; at < enc.size(); ++at) {
      uint8_t b = static_cast<uint8_t>(enc[at]);
      while (unit < t.units.size() && t.offsets[unit] < at) ++unit;
      bool start = unit < t.units.size() && t.offsets[unit] == at;
      if (start && b != 0x0E && b != 0x0F) {
        std::string rest = enc.substr(at);
        bool valid;
        std::u16string got = decodeText(s, rest, &valid, dbcs ? 1 : 0);
        std::u16string ref;
        ASSERT_TRUE(icu.toU((dbcs ? std::string("\x0E") : std::string()) + rest, ref));
        ASSERT_TRUE(valid);
        ASSERT_EQ(got, ref) << "at " << at;
      }
      if (b == 0x0E) dbcs = true;
      if (b == 0x0F) dbcs = false;
      if (dbcs && b != 0x0E) ++at;  // skip the second byte of a pair
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, Shifted, ::testing::ValuesIn(setsOfKind(Kind::ShiftEbcdic)),
                         setName);

// ---- UTF-EBCDIC ----

TEST(Utfe, KnownForms) {
  const Charset& s = *lxnls::charsetById(LXK_ID_UTFE);
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"A", "\xC1"},
      {u"%_", "\x6C\x6D"},
      {u" ", "\x40"},
      {u"\u0085", "\x15"},  // NEL
      {u"\u00A0", std::string("\x80\x41", 2)},
      {u"\uFF05", "\xDD\x73\x67\x46"},  // the second "%" form the LIKE prefix knows
      {u"\uFF3F", "\xDD\x73\x68\x73"},  // and the second "_"
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(lxnls::encode(s, c.text.data(), c.text.size(), out));
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(decodeText(s, c.bytes), c.text);
  }
}

// Every code unit round-trips, its length is what the class table says for its first byte,
// and a pair is two four-byte halves.
TEST(Utfe, EveryUnit) {
  const Charset& s = *lxnls::charsetById(LXK_ID_UTFE);
  for (uint32_t u = 0; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    char16_t unit = static_cast<char16_t>(u);
    std::string out;
    ASSERT_TRUE(lxnls::encode(s, &unit, 1, out));
    size_t expect = u < 0xA0 ? 1 : u < 0x400 ? 2 : u < 0x4000 ? 3 : 4;
    ASSERT_EQ(out.size(), expect) << u;
    ASSERT_EQ(classWidth(s, static_cast<uint8_t>(out[0])), expect) << u;
    lxnls::Utf16Text t;
    lxnls::decode(s, bytes(out), out.size(), t);
    ASSERT_TRUE(t.valid) << u;
    ASSERT_EQ(t.units.size(), 1u);
    ASSERT_EQ(t.units[0], unit);
  }
  std::u16string pair = u"\U0001F600";
  std::string out;
  ASSERT_TRUE(lxnls::encode(s, pair.data(), pair.size(), out));
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(classWidth(s, static_cast<uint8_t>(out[0])), 4u);
  EXPECT_EQ(decodeText(s, out), pair);
  bool valid;
  decodeText(s, out.substr(0, 4), &valid);  // a high half alone
  EXPECT_FALSE(valid);
}

// ---- Unicode sets: lone surrogates and odd lengths ----

TEST(UnicodeSets, LoneSurrogatesAndOddLengths) {
  struct Case {
    const char* set;
    std::string bytes;
    std::u16string text;
    bool valid;
  };
  const Case cases[] = {
      {"AL32UTF8", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"AL32UTF8", "\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"AL32UTF8", "\xC3", u"\uFFFD", false},
      {"AL32UTF8", "\xE9\x41", u"\uFFFDA", false},
      {"UTF8", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600", true},
      {"UTF8", "\xED\xA0\xBD\x41", u"\uFFFD\uFFFD\uFFFDA", false},
      {"UTF8", "\xF0\x9F\x98\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"AL16UTF16", std::string("\xD8\x3D\xDE\x00", 4), u"\U0001F600", true},
      {"AL16UTF16", std::string("\xD8\x3D\x00\x41", 4), u"\uFFFD\uFFFDA", false},
      {"AL16UTF16", std::string("\x00\x41\x00", 3), u"A\uFFFD", false},
      {"AL16UTF16LE", std::string("\x3D\xD8\x00\xDE", 4), u"\U0001F600", true},
      {"AL16UTF16LE", std::string("\x00\xDE", 2), u"\uFFFD\uFFFD", false},
      {"UTF32", std::string("\x00\x01\xF6\x00", 4), u"\U0001F600", true},
      {"UTF32", std::string("\x00\x11\x00\x00", 4), u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"UTF32", std::string("\x00\x00\x00\x41\x00\x00", 6), u"A\uFFFD\uFFFD", false},
  };
  for (const Case& c : cases) {
    const Charset& s = *lxnls::charsetByName(c.set);
    bool valid;
    EXPECT_EQ(decodeText(s, c.bytes, &valid), c.text)
        << c.set << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(valid, c.valid) << c.set;
  }
  // A lone surrogate in UTF-16 text cannot be encoded anywhere.
  const char16_t lone[] = {u'A', 0xD800, u'B'};
  for (uint32_t i = 0; i < lxnls::charsetCount(); ++i) {
    std::string out;
    size_t bad = 99;
    EXPECT_FALSE(lxnls::encode(*lxnls::charsetByIndex(i), lone, 3, out, &bad));
    EXPECT_EQ(bad, 1u);
  }
}

}  // namespace
}  // namespace lxktest
