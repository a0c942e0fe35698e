// UPPER, LOWER and INITCAP: ICU used directly as the reference on generated text in every
// class of set, the choice between the simple and the full conversion, byte semantics,
// INITCAP's word rule, and capacity sweeps.
#include <gtest/gtest.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "edit_support.h"
#include "frame/nls.h"

using namespace edittest;

namespace {

const Class kClasses[] = {Class::SingleAscii, Class::SingleEbcdic, Class::Utf8,    Class::Utf8Pairs,
                          Class::Utfe,        Class::Utf16,        Class::Utf16LE, Class::Ucs2,
                          Class::Utf32,       Class::Multibyte,    Class::Shift};

std::u32string codePoints(const std::string& utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::u32string out;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out += u.char32At(i);
  return out;
}
using fixture::utf8;

// Simple one-to-one mappings by ICU, a character kept when its mapping has no encoding in
// the set or a different UTF-16 length.
std::string simpleReference(const Set& s, const std::string& text, bool upper) {
  std::u32string out;
  for (char32_t c : codePoints(text)) {
    char32_t m = upper ? u_toupper(c) : u_tolower(c);
    std::string b;
    if (U16_LENGTH(m) != U16_LENGTH(c) || !enc(s, utf8Of(m), b)) m = c;
    out += m;
  }
  return utf8(out);
}

// Full mappings by ICU on the whole string.
std::string fullReference(const std::string& text, bool upper, const char* locale = "") {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (upper)
    u.toUpper(icu::Locale(locale));
  else
    u.toLower(icu::Locale(locale));
  std::string r;
  u.toUTF8String(r);
  return r;
}

std::string randomText(std::mt19937& rng, const std::vector<char32_t>& rep, size_t maxLen) {
  std::string t;
  const size_t n = rng() % (maxLen + 1);
  for (size_t i = 0; i < n; ++i) t += utf8Of(rep[rng() % rep.size()]);
  return t;
}

uint64_t toUL(Set& s, const std::string& src, uint32_t options, std::string& out,
              uint64_t cap = 0) {
  if (cap == 0) cap = src.size() * 4 + 16;
  Out o(cap);
  const Exact in(src);
  const uint64_t n = lxkToUL(o.data(), cap, in.data(), in.size(), options, nullptr, &s.h, &s.ctx);
  EXPECT_TRUE(o.intact()) << s.name;
  EXPECT_LE(n, cap);
  out = o.str(n);
  return n;
}

class CaseBySet : public ::testing::TestWithParam<Class> {
 protected:
  void SetUp() override {
    set_ = setOf(GetParam());
    if (set_.name.empty()) GTEST_SKIP() << "no registered set of class " << className(GetParam());
  }
  Set set_;
};

// Plain UPPER and LOWER (simple one-to-one mappings) against ICU.
TEST_P(CaseBySet, SimpleMappingsMatchIcu) {
  const std::vector<char32_t> rep = repertoire(set_);
  ASSERT_FALSE(rep.empty());
  std::mt19937 rng(7);
  for (int i = 0; i < 150; ++i) {
    const std::string text = randomText(rng, rep, 20);
    const std::string src = enc(set_, text);
    for (bool upper : {true, false}) {
      std::string out, got;
      toUL(set_, src, upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, out);
      ASSERT_TRUE(dec(set_, out, got)) << set_.name << " " << hex(out);
      EXPECT_EQ(got, simpleReference(set_, text, upper))
          << set_.name << (upper ? " UPPER " : " LOWER ") << text;
      EXPECT_EQ(set_.ctx.status, 0u);
    }
  }
}

// Linguistic UPPER and LOWER (full mappings) against ICU, on characters whose full
// mappings the set can encode.
TEST_P(CaseBySet, FullMappingsMatchIcu) {
  // Single-byte sets where a byte is a character keep the one-to-one conversion; without
  // that flag they take the full one.
  set_.h.csFlags &= ~uint32_t{LXK_CS_BYTE_IS_CHAR};
  std::vector<char32_t> rep;
  for (char32_t c : repertoire(set_)) {
    std::string b;
    if (enc(set_, fullReference(utf8Of(c), true), b) &&
        enc(set_, fullReference(utf8Of(c), false), b))
      rep.push_back(c);
  }
  // The final sigma appears from context: keep capital sigma only where it is encodable.
  std::string b;
  if (!enc(set_, "\xCF\x82", b)) std::erase(rep, U'\u03A3');
  ASSERT_FALSE(rep.empty());
  std::mt19937 rng(11);
  for (int i = 0; i < 150; ++i) {
    const std::string text = randomText(rng, rep, 20);
    const std::string src = enc(set_, text);
    for (bool upper : {true, false}) {
      std::string out, got;
      toUL(set_, src, (upper ? LXK_CASE_UPPER : LXK_CASE_LOWER) | LXK_CASE_LINGUISTIC, out);
      ASSERT_TRUE(dec(set_, out, got)) << set_.name << " " << hex(out);
      EXPECT_EQ(got, fullReference(text, upper)) << set_.name << " " << text;
    }
  }
}

// Every capacity from 0 to beyond the result: nothing written past it, a well-formed
// prefix of the whole result, status 6 exactly when cut.
TEST_P(CaseBySet, CapacitySweep) {
  const std::vector<char32_t> rep = repertoire(set_);
  std::mt19937 rng(3);
  for (int i = 0; i < 6; ++i) {
    const std::string text = randomText(rng, rep, 12);
    const std::string src = enc(set_, text);
    for (uint32_t opt :
         {uint32_t{LXK_CASE_UPPER}, uint32_t{LXK_CASE_LOWER | LXK_CASE_LINGUISTIC}}) {
      std::string full, fullText;
      toUL(set_, src, opt, full);
      ASSERT_TRUE(dec(set_, full, fullText));
      for (uint64_t cap = 0; cap <= full.size() + 2; ++cap) {
        Out o(cap);
        const uint64_t n = lxkToUL(cap ? o.data() : nullptr, cap, src.data(), src.size(), opt,
                                   nullptr, &set_.h, &set_.ctx);
        ASSERT_TRUE(o.intact()) << set_.name << " cap " << cap;
        ASSERT_LE(n, cap);
        std::string got;
        ASSERT_TRUE(dec(set_, o.str(n), got))
            << set_.name << " cap " << cap << ": " << hex(o.str(n));
        EXPECT_EQ(fullText.compare(0, got.size(), got), 0) << set_.name << " cap " << cap;
        EXPECT_EQ(set_.ctx.status == LXK_STATUS_OUTPUT_CUT, cap < full.size())
            << set_.name << " cap " << cap;
        if (cap >= full.size()) {
          EXPECT_EQ(o.str(n), full);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, CaseBySet, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(className(info.param)); });

// Every registered single-byte set: the table conversion against ICU on all its bytes.
TEST(Case, EverySingleByteSetMatchesIcu) {
  int tested = 0;
  for (const std::string& name : allSets()) {
    Set s;
    if (!open(name, s) || !(s.h.csFlags & LXK_CS_SINGLE_BYTE)) continue;
    ++tested;
    std::string text;
    for (char32_t c : repertoire(s)) text += utf8Of(c);
    const std::string src = enc(s, text);
    for (bool upper : {true, false}) {
      std::string out, got;
      toUL(s, src, upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, out);
      ASSERT_EQ(out.size(), src.size());
      ASSERT_TRUE(dec(s, out, got));
      EXPECT_EQ(got, simpleReference(s, text, upper)) << name;
    }
  }
  EXPECT_GT(tested, 0);
}

struct ChoiceCase {
  Class cls;
  const char* text;
  uint32_t options;
  const char* expected;
  bool clearByteIsChar = false;  // a single-byte set without flag 0x200
};

// Which conversion applies: plain UPPER keeps 'ß' and linguistic UPPER expands it, except
// in single-byte sets where a byte is a character (flag 0x200); byte semantics in
// multibyte sets changes one-byte characters only.
TEST(Case, ChoiceOfConversion) {
  const std::string strasse =
                        "stra\xC3\x9F"
                        "e",
                    upperSharp =
                        "STRA\xC3\x9F"
                        "E";
  const uint32_t up = LXK_CASE_UPPER, ling = LXK_CASE_UPPER | LXK_CASE_LINGUISTIC;
  const ChoiceCase cases[] = {
      {Class::SingleAscii, strasse.c_str(), up, upperSharp.c_str()},
      {Class::SingleAscii, strasse.c_str(), ling, upperSharp.c_str()},
      {Class::SingleAscii, strasse.c_str(), ling, "STRASSE", true},
      {Class::SingleAscii, strasse.c_str(), up, upperSharp.c_str(), true},
      {Class::Utf8, strasse.c_str(), up, upperSharp.c_str()},
      {Class::Utf8, strasse.c_str(), ling, "STRASSE"},
      {Class::Utf8, "a\xC3\xA9z", up | LXK_OPT_BYTEWISE, "A\xC3\xA9Z"},
      {Class::Utf8, "a\xC3\xA9z", up, "A\xC3\x89Z"},
      {Class::Utf8, "\xC4\xB0I", LXK_CASE_LOWER | LXK_CASE_LINGUISTIC, "i\xCC\x87i"},
      {Class::Utf16, strasse.c_str(), ling, "STRASSE"},
      {Class::Utf8, "abc", 0, "abc"},  // no choice bit: unchanged
  };
  for (const ChoiceCase& c : cases) {
    Set s = setOf(c.cls);
    if (s.name.empty()) continue;
    if (c.clearByteIsChar) s.h.csFlags &= ~uint32_t{LXK_CS_BYTE_IS_CHAR};
    std::string out, got;
    toUL(s, enc(s, c.text), c.options, out);
    ASSERT_TRUE(dec(s, out, got));
    EXPECT_EQ(got, c.expected) << s.name << " " << c.text << " options " << std::hex << c.options;
  }
}

// Byte semantics never touches a byte inside a multibyte character, even one that looks
// like an ASCII letter (Shift_JIS trail bytes), nor anything in double-byte mode.
TEST(Case, ByteSemanticsLeavesMultibyteCharacters) {
  for (Class cls : {Class::Multibyte, Class::Shift, Class::Utf8}) {
    Set s = setOf(cls);
    if (s.name.empty()) continue;
    // U+30E3 is 83 83 and U+5B57 is 8E 9A in Shift_JIS; ｱ and the ideographs cover
    // trail bytes in 0x40-0x7E elsewhere.
    for (const char* wide : {"\xE3\x83\xA3", "\xE5\xAD\x97", "\xE8\xA1\xA8", "\xE3\x81\x82"}) {
      std::string w;
      if (!enc(s, wide, w)) continue;
      const std::string text = std::string("ab") + wide + "yz" + wide;
      std::string out, got;
      toUL(s, enc(s, text), uint32_t{LXK_CASE_UPPER} | LXK_OPT_BYTEWISE, out);
      ASSERT_TRUE(dec(s, out, got)) << s.name;
      EXPECT_EQ(got, std::string("AB") + wide + "YZ" + wide) << s.name;
    }
  }
}

// Bytes that are not characters of the set pass through unchanged.
TEST(Case, InvalidBytesPassThrough) {
  Set s = setOf(Class::Utf8);
  ASSERT_FALSE(s.name.empty());
  const std::string src =
      "a\xFF"
      "b\xED\xA0\x80"
      "c\xC3";
  for (uint32_t opt : {uint32_t{LXK_CASE_UPPER}, uint32_t{LXK_CASE_UPPER | LXK_CASE_LINGUISTIC}}) {
    std::string out;
    toUL(s, src, opt, out);
    EXPECT_EQ(hex(out), hex("A\xFF"
                            "B\xED\xA0\x80"
                            "C\xC3"));
  }
}

TEST(Case, SimplePathCutReturnsCapacity) {
  Set s = setOf(Class::SingleAscii);
  ASSERT_FALSE(s.name.empty());
  Out o(3);
  EXPECT_EQ(lxkToUL(o.data(), 3, "abcdef", 6, LXK_CASE_UPPER, nullptr, &s.h, &s.ctx), 3u);
  EXPECT_EQ(o.str(3), "ABC");
  EXPECT_EQ(s.ctx.status, 6u);
  EXPECT_TRUE(o.intact());
}

// Turkish dotted and dotless i under a Turkish collation.
TEST(Case, TurkishUnderTurkishCollation) {
  Set s;
  ASSERT_TRUE(open("AL32UTF8", s, "tr"));
  std::string out;
  toUL(s, "istanbul \xC4\xB1rmak", LXK_CASE_UPPER | LXK_CASE_LINGUISTIC, out);
  EXPECT_EQ(out, "\xC4\xB0STANBUL IRMAK");
  toUL(s, "\xC4\xB0I", LXK_CASE_LOWER | LXK_CASE_LINGUISTIC, out);
  EXPECT_EQ(out, "i\xC4\xB1");
  // Plain UPPER keeps the simple mappings.
  toUL(s, "istanbul", LXK_CASE_UPPER, out);
  EXPECT_EQ(out, "ISTANBUL");
  uint32_t err = 0;
  Out o(32);
  const uint64_t n = lxkInitcap(o.data(), 32, "istanbul", 8, &err, &s.h, &s.ctx);
  EXPECT_EQ(o.str(n), "\xC4\xB0stanbul");
}

struct InitcapCase {
  Class cls;
  const char* text;
  const char* expected;
};

TEST(Initcap, WordRule) {
  const InitcapCase cases[] = {
      {Class::SingleAscii, "o'neil 3rd", "O'Neil 3rd"},
      {Class::SingleAscii, "hello WORLD-wide", "Hello World-Wide"},
      {Class::SingleAscii, "\xC3\x89LAN vital", "\xC3\x89lan Vital"},
      {Class::SingleEbcdic, "o'neil 3rd", "O'Neil 3rd"},
      {Class::Utf8, "o'neil 3rd", "O'Neil 3rd"},
      {Class::Utf8, "\xC3\x89LAN vital", "\xC3\x89lan Vital"},
      {Class::Utf8, "e\xCC\x81LAN", "E\xCC\x81lan"},  // a mark stays in its word
      {Class::Utf8, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 x",
       "\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82 X"},  // ΟΔΟΣ -> Οδος, final sigma
      {Class::Utf8,
       "\xC3\x9F"
       "a",
       "Ssa"},
      {Class::Utf16, "o'neil 3rd", "O'Neil 3rd"},
      {Class::Multibyte, "o'neil 3rd", "O'Neil 3rd"},
      {Class::Shift, "o'neil 3rd", "O'Neil 3rd"},
      {Class::Utf32, "o'neil 3rd", "O'Neil 3rd"},
  };
  for (const InitcapCase& c : cases) {
    Set s = setOf(c.cls);
    if (s.name.empty()) continue;
    const std::string src = enc(s, c.text);
    Out o(src.size() * 4 + 8);
    uint32_t err = 99;
    const uint64_t n = lxkInitcap(o.data(), o.cap(), src.data(), src.size(), &err, &s.h, &s.ctx);
    std::string got;
    ASSERT_TRUE(dec(s, o.str(n), got));
    EXPECT_EQ(got, c.expected) << s.name << " " << c.text;
  }
}

TEST(Initcap, NoBufferIsError2) {
  Set s = setOf(Class::Utf8);
  ASSERT_FALSE(s.name.empty());
  uint8_t buf[4];
  for (uint64_t cap : {0, 4}) {
    uint32_t err = 0;
    s.ctx.status = 0;
    EXPECT_EQ(lxkInitcap(cap ? nullptr : buf, cap, "abc", 3, &err, &s.h, &s.ctx), 0u);
    EXPECT_EQ(err, 2u);
    EXPECT_EQ(s.ctx.status, 6u);
  }
  s.ctx.status = 0;
  EXPECT_EQ(lxkInitcap(nullptr, 0, "abc", 3, nullptr, &s.h, &s.ctx), 0u);
  EXPECT_EQ(s.ctx.status, 6u);
}

// A capacity sweep of INITCAP in a single-byte and a multibyte set.
TEST(Initcap, CapacitySweep) {
  for (Class cls : {Class::SingleAscii, Class::Utf8, Class::Shift}) {
    Set s = setOf(cls);
    if (s.name.empty()) continue;
    const std::string src =
        enc(s, cls == Class::SingleAscii ? "h\xC3\xA9llo w\xC3\xB6rld"
                                         : "h\xC3\xA9llo \xE5\xAD\x97 w\xC3\xB6rld");
    Out big(src.size() * 4);
    uint32_t err = 0;
    const uint64_t fullN =
        lxkInitcap(big.data(), big.cap(), src.data(), src.size(), &err, &s.h, &s.ctx);
    std::string fullText;
    ASSERT_TRUE(dec(s, big.str(fullN), fullText));
    for (uint64_t cap = 1; cap <= fullN + 1; ++cap) {
      Out o(cap);
      s.ctx.status = 0;
      const uint64_t n = lxkInitcap(o.data(), cap, src.data(), src.size(), &err, &s.h, &s.ctx);
      ASSERT_TRUE(o.intact());
      ASSERT_LE(n, cap);
      std::string got;
      ASSERT_TRUE(dec(s, o.str(n), got)) << s.name << " cap " << cap;
      EXPECT_EQ(fullText.compare(0, got.size(), got), 0);
      EXPECT_EQ(s.ctx.status == 6, cap < fullN) << s.name << " cap " << cap;
    }
  }
}

}  // namespace

namespace {

// Linguistic UPPER and LOWER in every single-byte set under the languages whose mappings
// differ (Turkish and Azeri i, Greek final sigma and accents, Lithuanian) and the root:
// ICU's full mappings on the whole text, on text whose characters each map to one
// character of the set.
TEST(Case, SingleByteLinguisticMatchesIcu) {
  std::mt19937 rng(17);
  int compared = 0;
  for (const char* collation : {"tr", "az", "el", "lt", "und-u-ks-level1"}) {
    const char* locale = std::string(collation) == "und-u-ks-level1" ? "" : collation;
    const std::vector<Set> sets =
        setsWhere([](const Set& s) { return s.h.csFlags & LXK_CS_SINGLE_BYTE; }, collation);
    ASSERT_GT(sets.size(), 20u);
    for (Set s : sets) {
      std::vector<char32_t> rep;
      for (char32_t c : repertoire(s)) {
        bool fits = true;
        for (bool upper : {true, false}) {
          std::string b;
          const std::string one = fullReference(utf8Of(c), upper, locale);
          fits = fits && codePoints(one).size() == 1 && enc(s, one, b);
        }
        if (fits) rep.push_back(c);
      }
      for (int i = 0; i < 8; ++i) rep.push_back(' ');
      for (int i = 0; i < 20; ++i) {
        const std::string text = randomText(rng, rep, 24);
        for (bool upper : {true, false}) {
          const std::string want = fullReference(text, upper, locale);
          std::string wantBytes;
          if (!enc(s, want, wantBytes)) continue;  // context made a form the set lacks
          std::string out, got;
          toUL(s, enc(s, text),
               (upper ? LXK_CASE_UPPER : LXK_CASE_LOWER) | uint32_t{LXK_CASE_LINGUISTIC}, out);
          ASSERT_TRUE(dec(s, out, got)) << s.name;
          EXPECT_EQ(got, want) << s.name << " " << collation << " " << text
                               << (upper ? " UPPER" : " LOWER");
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 4000);
}

struct LanguageCase {
  const char* set;
  const char* collation;
  uint32_t op;  // LXK_CASE_UPPER, LXK_CASE_LOWER or 0 for INITCAP
  const char* text;
  const char* expected;
};

// Single-byte sets: the language's result where it stays byte for byte, the set's own
// one-byte mapping where the language's changes the length or leaves the set; INITCAP
// under the language as well; without the linguistic bit, the simple mappings.
TEST(Case, SingleByteLanguageCases) {
  const LanguageCase cases[] = {
      {"ISO-8859-9", "tr", LXK_CASE_UPPER, "istanbul \xC4\xB1rmak", "\xC4\xB0STANBUL IRMAK"},
      {"ISO-8859-9", "tr", LXK_CASE_LOWER, "\xC4\xB0I", "i\xC4\xB1"},
      {"WINDOWS-1254", "az", LXK_CASE_LOWER, "\xC4\xB0I", "i\xC4\xB1"},
      {"ISO-8859-9", "tr", 0, "istanbul \xC4\xB1rmak", "\xC4\xB0stanbul Irmak"},
      {"ISO-8859-9", "und-u-ks-level1", LXK_CASE_LOWER, "\xC4\xB0I", "ii"},  // i̇ does not fit
      {"ISO-8859-1", "tr", LXK_CASE_UPPER, "i", "I"},                        // no İ in the set
      {"ISO-8859-7", "und-u-ks-level1", LXK_CASE_LOWER, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"WINDOWS-1253", "el", 0, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 x",
       "\xCE\x9F\xCE\xB4\xCE\xBF\xCF\x82 X"},
      {"ISO-8859-1", "de", LXK_CASE_UPPER,
       "stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E"},
      {"ISO-8859-1", "lt", LXK_CASE_LOWER, "\xC3\x8CI", "\xC3\xACi"},  // i̇̀ does not fit
      {"ISO-8859-1", "nl", 0, "ijsland ijs", "IJsland IJs"},
      {"WINDOWS-1258", "und-u-ks-level1", 0,
       "a\xCC\x81"
       "b c",
       "A\xCC\x81"
       "b C"},  // a mark stays in its word
      {"AL32UTF8", "nl", 0, "ijsland ijs", "IJsland IJs"},
  };
  for (const LanguageCase& c : cases) {
    Set s;
    ASSERT_TRUE(open(c.set, s, c.collation)) << c.set;
    const std::string src = enc(s, c.text);
    std::string out, got;
    if (c.op) {
      toUL(s, src, c.op | uint32_t{LXK_CASE_LINGUISTIC}, out);
    } else {
      Out o(src.size());
      uint32_t err = 0;
      out = o.str(lxkInitcap(o.data(), o.cap(), src.data(), src.size(), &err, &s.h, &s.ctx));
    }
    ASSERT_TRUE(dec(s, out, got)) << c.set;
    EXPECT_EQ(got, c.expected) << c.set << " " << c.collation << " " << c.text;
  }
  // Without the linguistic bit UPPER keeps the simple mappings under any collation.
  Set s;
  ASSERT_TRUE(open("ISO-8859-9", s, "tr"));
  std::string out;
  toUL(s, "i", LXK_CASE_UPPER, out);
  EXPECT_EQ(out, "I");
}

}  // namespace

namespace {

// AL32UTF8 linguistic UPPER and LOWER against ICU's UTF-8 case mapping of the whole text,
// under languages with casing contexts (final sigma across case-ignorable characters,
// Turkish, Azeri and Lithuanian dots, Greek accents): text of ASCII words and spaces mixed
// with such characters and with bytes that are not UTF-8, whole and at every capacity.
TEST(Case, Utf8LinguisticMatchesIcuOnWholeText) {
  static const char* const kPool[] = {"i",
                                      "I",
                                      "abc",
                                      "xyz.",
                                      " ",
                                      "  ",
                                      "'",
                                      ".",
                                      "a'",
                                      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
                                      "\xCE\xA3",
                                      "\xCF\x83",
                                      "\xCF\x82",
                                      "\xC4\xB0",
                                      "\xC4\xB1",
                                      "i\xCC\x87",
                                      "I\xCC\x87",
                                      "J\xCC\x81",
                                      "\xC3\x8C",
                                      "\xCE\xAC",
                                      "\xCE\x90",
                                      "\xC3\x9F",
                                      "\xC5\x89",
                                      "\xC7\x85",
                                      "\xEF\xAC\x81",
                                      "\xD0\x96\xD0\xB6",
                                      "\xE5\xAD\x97",
                                      "\xF0\x9F\x98\x80",
                                      "\xFF",
                                      "\xC3",
                                      "\xED\xA0\x80",
                                      "'abcdefghijklmnopqrstu",
                                      "'abcdefg hijklmnopqrs tu"};
  std::mt19937 rng(23);
  for (const char* collation :
       {static_cast<const char*>(nullptr), "und-u-ks-level1", "tr", "az", "lt", "el", "nl"}) {
    Set s;
    ASSERT_TRUE(open("AL32UTF8", s, collation));
    const char* locale = collation && collation[0] != 'u' ? collation : "";
    for (int round = 0; round < 300; ++round) {
      std::string src;
      for (int k = rng() % 14; k > 0; --k) src += kPool[rng() % std::size(kPool)];
      const bool upper = rng() % 2;
      std::string want(src.size() * 3 + 8, '\0');
      UErrorCode e = U_ZERO_ERROR;
      const int32_t wn = upper ? icu::CaseMap::utf8ToUpper(locale, 0, src.data(), src.size(),
                                                           want.data(), want.size(), nullptr, e)
                               : icu::CaseMap::utf8ToLower(locale, 0, src.data(), src.size(),
                                                           want.data(), want.size(), nullptr, e);
      ASSERT_TRUE(U_SUCCESS(e));
      want.resize(wn);
      const uint32_t options =
          (upper ? LXK_CASE_UPPER : LXK_CASE_LOWER) | uint32_t{LXK_CASE_LINGUISTIC};
      const Exact in(src);
      for (uint64_t cap = 0; cap <= want.size() + 1; ++cap) {
        Out o(cap);
        s.ctx.status = 0;
        const uint64_t n = lxkToUL(cap ? o.data() : nullptr, cap, in.data(), in.size(), options,
                                   nullptr, &s.h, &s.ctx);
        ASSERT_TRUE(o.intact());
        ASSERT_LE(n, cap);
        const std::string what = std::string(collation ? collation : "binary") + " " + hex(src) +
                                 (upper ? " UPPER" : " LOWER") + " cap " + std::to_string(cap);
        if (cap >= want.size()) {
          EXPECT_EQ(hex(o.str(n)), hex(want)) << what;
          EXPECT_EQ(s.ctx.status, 0u) << what;
        } else {
          EXPECT_EQ(want.compare(0, n, o.str(n)), 0) << what << " " << hex(o.str(n));
          EXPECT_GT(n + 4, cap) << what;  // cut only at the last whole character
          EXPECT_EQ(s.ctx.status, 6u) << what;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Bytes that do not decode, or that end the string as a unit cut short, are copied
// unchanged; a cut of them keeps whole code units of the UTF-16 and UTF-32 sets and no
// high surrogate without its low one.
TEST(Case, CutOfBytesCopiedUnchanged) {
  struct Odd {
    const char* set;
    std::string bytes;  // "a", units that do not decode, "b"
    uint64_t unit;
  };
  const Odd cases[] = {
      {"UCS2", std::string("\x00\x61\xD8\x01\xDC\x28\x00\x62", 8), 2},
      {"AL16UTF16", std::string("\x00\x61\xD8\x01\xD8\x01\xDC\x00\x00\x62", 10), 2},
      {"AL16UTF16LE", std::string("\x61\x00\x01\xD8\x01\xD8\x00\xDC\x62\x00", 10), 2},
      {"UTF32", std::string("\x00\x00\x00\x61\x00\x11\x00\x00\x00\x00\x00\x62", 12), 4},
      {"UTF32", std::string("\x00\x00\x00\x61\x00\x00\x00\x62\x00\x00\x00", 11),
       4},  // a unit cut short
  };
  for (const Odd& c : cases) {
    Set s;
    ASSERT_TRUE(open(c.set, s)) << c.set;
    const bool le = std::string(c.set) == "AL16UTF16LE";
    for (uint32_t options :
         {uint32_t{LXK_CASE_UPPER}, uint32_t{LXK_CASE_UPPER | LXK_CASE_LINGUISTIC}}) {
      std::string full;
      toUL(s, c.bytes, options, full);
      ASSERT_EQ(full.size(), c.bytes.size()) << c.set;
      for (uint64_t cap = 1; cap < full.size(); ++cap) {
        std::string got;
        s.ctx.status = 0;
        toUL(s, c.bytes, options, got, cap);
        EXPECT_EQ(full.compare(0, got.size(), got), 0) << c.set << " cap " << cap;
        EXPECT_EQ(got.size() % c.unit, 0u) << c.set << " cap " << cap << " " << hex(got);
        if (c.unit == 2 && got.size() >= 2) {  // no pair split (the lengths stay 1:1 here)
          const size_t hi = le ? 1 : 0;
          const bool high = (static_cast<uint8_t>(got[got.size() - 2 + hi]) & 0xFC) == 0xD8;
          const bool lowNext = (static_cast<uint8_t>(c.bytes[got.size() + hi]) & 0xFC) == 0xDC;
          EXPECT_FALSE(high && lowNext) << c.set << " cap " << cap << " " << hex(got);
        }
        EXPECT_EQ(s.ctx.status, 6u) << c.set << " cap " << cap;
      }
    }
  }
}

}  // namespace

namespace {

// Shift-sensitive sets: half a double-byte character (at the end, before the shift-in byte,
// inside a double-byte run) stays as it is in the mode it was read in, the letters around
// it are mapped, and the result ends in single-byte mode; a cut keeps a prefix of that
// result, closed with the shift-in byte.
TEST(Case, ShiftSensitiveHalfCharacter) {
  const std::vector<Set> sets = setsWhere([](const Set& s) { return s.shift(); });
  ASSERT_FALSE(sets.empty());
  for (Set s : sets) {
    const std::string w = enc(s, "\xE4\xB8\xAD");  // SO d1 d2 SI
    ASSERT_EQ(w.size(), 4u) << s.name;
    const std::string so = w.substr(0, 1), d1 = w.substr(1, 1), dd = w.substr(1, 2),
                      si = w.substr(3, 1);
    const std::string a = enc(s, "a"), A = enc(s, "A"), b = enc(s, "bb"), B = enc(s, "BB"),
                      Bb = enc(s, "Bb");
    // Source, UPPER, INITCAP (a word ends at the half character).
    const std::string cases[][3] = {
        {a + so + d1, A + so + d1 + si, A + so + d1 + si},
        {a + so + d1 + si + b, A + so + d1 + si + B, A + so + d1 + si + Bb},
        {so + dd + d1 + si + b, so + dd + d1 + si + B, so + dd + d1 + si + Bb},
        {b + so + d1 + dd + si, B + so + d1 + dd + si, Bb + so + d1 + dd + si},
    };
    for (const auto& [src, want, title] : cases) {
      for (uint32_t options :
           {uint32_t{LXK_CASE_UPPER}, uint32_t{LXK_CASE_UPPER | LXK_CASE_LINGUISTIC}}) {
        std::string full;
        s.ctx.status = 0;
        toUL(s, src, options, full);
        EXPECT_EQ(hex(full), hex(want)) << s.name << " " << hex(src);
        for (uint64_t cap = 1; cap < full.size(); ++cap) {
          std::string got;
          s.ctx.status = 0;
          toUL(s, src, options, got, cap);
          bool dbcs = false;
          for (char c : got)
            if (c == so[0] || c == si[0]) dbcs = c == so[0];
          EXPECT_FALSE(dbcs) << s.name << " " << hex(src) << " cap " << cap << " " << hex(got);
          const std::string open =
              !got.empty() && got.back() == si[0] ? got.substr(0, got.size() - 1) : got;
          EXPECT_EQ(full.compare(0, open.size(), open), 0)
              << s.name << " " << hex(src) << " cap " << cap << " " << hex(got);
          EXPECT_EQ(s.ctx.status, 6u) << s.name << " cap " << cap;
        }
      }
      uint32_t err = 0;
      Out o(title.size());
      const Exact in(src);
      const uint64_t n = lxkInitcap(o.data(), o.cap(), in.data(), in.size(), &err, &s.h, &s.ctx);
      EXPECT_EQ(hex(o.str(n)), hex(title)) << s.name << " INITCAP " << hex(src);
      EXPECT_TRUE(o.intact());
    }
  }
}

}  // namespace
