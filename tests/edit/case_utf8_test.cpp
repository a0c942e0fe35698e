// Simple UPPER and LOWER in AL32UTF8 against ICU's u_toupper and u_tolower: every code
// point, in runs long enough for the sixteen-byte steps and beside the characters they
// cover; random text of the scripts the steps and tables cover, with bytes that do not
// decode, in exact-size buffers, cut at every capacity, and converted in place.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>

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
