// Simple UPPER and LOWER in AL32UTF8 against ICU's u_toupper and u_tolower: every code
// point, in runs long enough for the sixteen-byte steps and beside the characters they
// cover; random text of the scripts the steps and tables cover, with bytes that do not
// decode, in exact-size buffers, cut at every capacity, and converted in place. INITCAP
// against ICU's UTF-16 title casing word by word.
#include <gtest/gtest.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <random>
#include <vector>

#include "edit_support.h"

using namespace edittest;

namespace {

// One unit of the conversion: a well-formed sequence, or a single byte that begins none.
size_t unitAt(const std::string& s, size_t i, UChar32& c) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t j = static_cast<int32_t>(i);
  U8_NEXT(p, j, n, c);
  const size_t len = static_cast<size_t>(j) - i;
  // ICU takes a maximal subpart of an ill-formed sequence as one error; the conversion
  // passes its bytes one at a time, which gives the same bytes.
  if (c < 0) return 1;
  return len;
}

// The simple mapping of every unit, ill-formed bytes as they are; the output of the longest
// prefix of whole units within cap.
std::string reference(const std::string& s, bool upper, size_t cap = SIZE_MAX) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    const size_t len = unitAt(s, i, c);
    const std::string m = c < 0 ? s.substr(i, 1) : utf8Of(upper ? u_toupper(c) : u_tolower(c));
    if (out.size() + m.size() > cap) break;
    out += m;
    i += len;
  }
  return out;
}

std::string convert(Set& s, const std::string& src, bool upper, uint64_t cap) {
  const Exact in(src);
  Out out(cap);
  s.ctx.status = 0;
  const uint64_t n = lxkToUL(out.data(), cap, in.data(), in.size(),
                             upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, nullptr, &s.h, &s.ctx);
  EXPECT_TRUE(out.intact());
  EXPECT_LE(n, cap);
  return out.str(n);
}

class Utf8Case : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(open("AL32UTF8", s_)); }
  Set s_;
};

// Every code point, in order (whole blocks of a script side by side) and each one between
// ASCII, Latin-1, Cyrillic and CJK neighbours at every offset of a step.
TEST_F(Utf8Case, EveryCodePointMatchesIcu) {
  std::string ordered, mixed;
  int k = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    ordered += utf8Of(c);
    if (c < 0x800 || (c >= 0x1000 && c < 0x3000) || (c >= 0xA000 && c < 0xB000) || c >= 0xF000) {
      static const char* const kNeighbours[] = {"a", "é", "ж", "中", "Z", " ", "ѣ", "ő"};
      mixed += kNeighbours[k++ % 8];
      mixed += utf8Of(c);
      if (k % 5 == 0) mixed += "xy";
    }
  }
  for (bool upper : {true, false})
    for (const std::string* t : {&ordered, &mixed}) {
      const std::string want = reference(*t, upper);
      const std::string got = convert(s_, *t, upper, want.size());
      ASSERT_EQ(got.size(), want.size()) << (upper ? "UPPER" : "LOWER");
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << (upper ? "UPPER" : "LOWER") << " at byte " << i << ": "
                                   << hex(want.substr(i < 8 ? 0 : i - 8, 16));
      EXPECT_EQ(s_.ctx.status, 0u);
    }
}

// Characters the steps and tables cover and those next to them, bytes that do not decode
// (continuation bytes alone, lead bytes cut short, surrogates, overlong forms), at random
// lengths around the step; every capacity for a few.
TEST_F(Utf8Case, RandomTextMatchesIcu) {
  const std::vector<std::string> pieces = {"a",
                                           "Q",
                                           "z",
                                           " ",
                                           "7",
                                           "ß",
                                           "ÿ",
                                           "µ",
                                           "é",
                                           "À",
                                           "×",
                                           "ő",
                                           "Ő",
                                           "œ",
                                           "ł",
                                           "ŀ",
                                           "ſ",
                                           "ı",
                                           "İ",
                                           "ж",
                                           "Ж",
                                           "ё",
                                           "Ё",
                                           "ѣ",
                                           "Ѣ",
                                           "ґ",
                                           "Ґ",
                                           "ω",
                                           "Ω",
                                           "ɐ",
                                           "中",
                                           "語",
                                           "ア",
                                           "한",
                                           "ⴀ",
                                           "Ａ",
                                           "ｚ",
                                           "Ꙁ",
                                           "😀",
                                           "𐐀",
                                           "\x80",
                                           "\xBF",
                                           "\xC3",
                                           "\xD1",
                                           "\xE4\xB8",
                                           "\xE0\x80\x80",
                                           "\xED\xA0\x80",
                                           "\xF0\x90",
                                           "\xC0\xAF",
                                           "\xFF"};
  std::mt19937 rng(18);
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    const size_t want = rng() % 70;
    while (t.size() < want) t += pieces[rng() % (round % 3 == 0 ? pieces.size() : 30)];
    for (bool upper : {true, false}) {
      const std::string full = reference(t, upper);
      ASSERT_EQ(convert(s_, t, upper, full.size() + rng() % 4), full)
          << (upper ? "UPPER " : "LOWER ") << hex(t);
      if (round % 50 != 0) continue;
      for (uint64_t cap = 1; cap < full.size(); ++cap) {
        const std::string got = convert(s_, t, upper, cap);
        ASSERT_EQ(got, reference(t, upper, cap)) << hex(t) << " cap " << cap;
        EXPECT_EQ(s_.ctx.status, uint32_t{LXK_STATUS_OUTPUT_CUT}) << hex(t) << " cap " << cap;
      }
    }
  }
}

// INITCAP's reference: a byte that does not decode is copied and splits the text into
// pieces; in each piece a word runs from a letter or digit after a character that is
// neither (marks do not count) up to the next such start, and each word is title-cased
// by ICU in UTF-16 on its own, the text before a piece's first word lower-cased. The
// output as its characters (a copied byte is one), for cuts.
std::vector<std::string> initcapReference(const std::string& s, const char* locale) {
  std::vector<std::string> chars;
  const auto mapPart = [&](const std::u16string& u, bool title) {
    if (u.empty()) return;
    std::u16string m(u.size() * 3 + 8, u'\0');
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n =
        title
            ? icu::CaseMap::toTitle(locale,
                                    U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT,
                                    nullptr, u.data(), u.size(), m.data(), m.size(), nullptr, e)
            : icu::CaseMap::toLower(locale, 0, u.data(), u.size(), m.data(), m.size(), nullptr, e);
    EXPECT_TRUE(U_SUCCESS(e));
    for (int32_t i = 0; i < n;) {
      UChar32 c;
      U16_NEXT(m.data(), i, n, c);
      chars.push_back(utf8Of(c));
    }
  };
  std::u16string part;
  bool title = false, inWord = false;
  for (size_t i = 0; i < s.size();) {
    UChar32 c;
    const size_t len = unitAt(s, i, c);
    if (c < 0) {
      mapPart(part, title);
      part.clear();
      title = inWord = false;
      chars.push_back(s.substr(i, 1));
      ++i;
      continue;
    }
    const bool mark = U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_MC_MASK);
    if (!mark) {
      if (u_isalnum(c) && !inWord) {
        mapPart(part, title);
        part.clear();
        title = true;
      }
      inWord = u_isalnum(c);
    }
    if (c > 0xFFFF) {
      part += static_cast<char16_t>(U16_LEAD(c));
      part += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      part += static_cast<char16_t>(c);
    }
    i += len;
  }
  mapPart(part, title);
  return chars;
}

// Mixed words and separators in the languages whose mappings differ, each text at its full
// size and, now and then, cut at every capacity.
TEST(Utf8Initcap, RandomTextMatchesIcuWordByWord) {
  const std::vector<std::string> pieces = {"word",      "WORD",
                                           "wORd",      "x",
                                           "I",         "i",
                                           "ij",        "IJ",
                                           "iJ",        "Ijs",
                                           "ijs",       "j",
                                           "42",        "7b",
                                           " ",         " ",
                                           ", ",        "'",
                                           "-",         ".",
                                           "_",         "  ",
                                           "\t",        "é",
                                           "É",         "ß",
                                           "ÿ",         "ǅ",
                                           "ǆ",         "Ǆ",
                                           "ΣΟΦΟΣ",     "Σ",
                                           "ς",         "σ",
                                           "ΑΣ",        "ά",
                                           "Ά",         "Ι",
                                           "ΐ",         "İ",
                                           "ı",         "I\xCC\x87",
                                           "i\xCC\x87", "\xCC\x81",
                                           "\xCC\x88",  "\xCD\x85",
                                           "í",         "Ì",
                                           "Į",         "ﬁ",
                                           "ŉ",         "中文",
                                           "😀",         "𐐨",
                                           "𐐀",         "ж",
                                           "Ж",         "\x80",
                                           "\xC3",      "\xE4\xB8",
                                           "\xF0\x90",  "\xED\xA0\x80",
                                           "\xFF"};
  std::mt19937 rng(41);
  for (const char* locale : {"", "tr", "nl", "el", "lt"}) {
    Set s;
    ASSERT_TRUE(open("AL32UTF8", s, *locale ? locale : nullptr));
    for (int round = 0; round < 600; ++round) {
      std::string t;
      for (int k = rng() % 16; k > 0; --k) t += pieces[rng() % pieces.size()];
      const std::vector<std::string> chars = initcapReference(t, locale);
      std::string full;
      for (const std::string& c : chars) full += c;
      std::vector<uint64_t> caps{std::max<uint64_t>(full.size(), 1)};
      if (round % 20 == 0)
        for (uint64_t cap = 1; cap <= full.size() + 1; ++cap) caps.push_back(cap);
      for (uint64_t cap : caps) {
        std::string want;
        for (const std::string& c : chars) {
          if (want.size() + c.size() > cap) break;
          want += c;
        }
        const Exact in(t);
        Out out(cap);
        uint32_t err = 0;
        s.ctx.status = 0;
        const uint64_t n = lxkInitcap(out.data(), cap, in.data(), in.size(), &err, &s.h, &s.ctx);
        ASSERT_TRUE(out.intact());
        ASSERT_LE(n, cap);
        ASSERT_EQ(hex(out.str(n)), hex(want)) << locale << " " << hex(t) << " cap " << cap;
        EXPECT_EQ(s.ctx.status, cap < full.size() ? uint32_t{LXK_STATUS_OUTPUT_CUT} : 0u)
            << locale << " " << hex(t) << " cap " << cap;
      }
    }
  }
}

// In place (out is src): text whose mappings keep every length.
TEST_F(Utf8Case, InPlace) {
  const std::vector<std::string> pieces = {"a", "Q", " ", "é", "Ő", "ж", "Ё", "ѣ", "中", "ア"};
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    std::string t;
    const size_t want = rng() % 90;
    while (t.size() < want) t += pieces[rng() % pieces.size()];
    for (bool upper : {true, false}) {
      std::string buf = t;
      s_.ctx.status = 0;
      const uint64_t n = lxkToUL(buf.data(), buf.size(), buf.data(), buf.size(),
                                 upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, nullptr, &s_.h, &s_.ctx);
      ASSERT_EQ(buf.substr(0, n), reference(t, upper)) << hex(t);
    }
  }
}

}  // namespace
