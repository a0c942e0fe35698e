// The search form of lxpLinMatch passes, without ICU, the starts whose character cannot
// begin the pattern (another first primary). Held to the same search asking ICU at every
// start, on text that holds the letters in many forms that collate alike at some strength
// (fullwidth, mathematical, circled, accented, other case) among others that do not, with
// marks, soft hyphens and supplementary characters that the skip leaves to ICU: nothing it
// passes may be a match.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "collation.h"
#include "collation_util.h"

namespace lxtest {
namespace {

struct Config {
  const char* set;
  const char* collation;
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << c.set << " collation " << c.collation;
}

class CandidateSkip : public ::testing::TestWithParam<Config> {};

TEST_P(CandidateSkip, SameAnswersAsAskingIcuEverywhere) {
  Env e(GetParam().set, GetParam().collation);
  ASSERT_TRUE(e.ok);
  // The characters the set holds; patterns begin with one of the first kLetters (letters,
  // among them и, which begins contractions with marks, and CJK characters that share the
  // first half of their primary).
  const std::u16string all[] = {
      u"a",      u"b",      u"x",          u"A",          u"B",          u"\uFF41",
      u"\uFF42", u"\uFF21", u"\u24D0",     u"\u24D1",     u"\u24B6",     u"\u00E1",
      u"\u00C1", u"\u0436", u"\u0416",     u"\u4E2D",     u"\u3042",     u"\u0439",
      u"\u0438", u"\u732B", u"\uAC00",     u" ",          u"\u0301",     u"\u0306",
      u"\u1161", u"\u00AD", u"\U0001D41A", u"\U0001D41B", u"\U0001D400", u"\U0001F600"};
  constexpr size_t kLetters = 21;
  std::vector<std::u16string> alphabet, letters;
  for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
    std::string b;
    if (!e.enc(all[i], &b)) continue;
    alphabet.push_back(all[i]);
    if (i < kLetters) letters.push_back(all[i]);
  }
  ASSERT_GE(letters.size(), 5u);
  std::mt19937 rng(2024);
  auto pick = [&](const std::vector<std::u16string>& v) { return v[rng() % v.size()]; };
  int found = 0, cases = 0;
  for (int i = 0; i < 1500; ++i) {
    std::u16string text, pat = pick(letters);
    const size_t n = rng() % 48;
    for (size_t k = 0; k < n; ++k) text += pick(alphabet);
    for (size_t k = rng() % 3; k > 0; --k) pat += pick(rng() % 4 ? letters : alphabet);
    std::string t, p;
    if (!e.enc(text, &t) || !e.enc(pat, &p)) continue;
    ++cases;
    uint64_t skipped = ~0ull, asked = ~0ull;
    const int a = lxnls::searchForm(&e.h, t.data(), t.size(), p.data(), p.size(), true, &skipped);
    const int b = lxnls::searchForm(&e.h, t.data(), t.size(), p.data(), p.size(), false, &asked);
    ASSERT_EQ(a, b) << GetParam().set << " " << GetParam().collation << " case " << i;
    if (a == 1) {
      ASSERT_EQ(skipped, asked) << GetParam().set << " case " << i;
      ++found;
    }
  }
  // Characters that another joins: a contraction with a mark (и and a breve is й), Hangul
  // jamo that make one syllable, a letter and its accent.
  const std::pair<const char16_t*, const char16_t*> joined[] = {{u"x\u0438\u0306y", u"\u0439"},
                                                                {u"\u0438\u0306", u"\u0439y"},
                                                                {u"ab\u1100\u1161", u"\uAC00"},
                                                                {u"\u0436e\u0301", u"\u00E9"},
                                                                {u"\u0436\u0438\u0306", u"\u0439"}};
  for (const auto& [text, pat] : joined) {
    std::string t, p;
    if (!e.enc(text, &t) || !e.enc(pat, &p)) continue;
    uint64_t skipped = ~0ull, asked = ~0ull;
    EXPECT_EQ(lxnls::searchForm(&e.h, t.data(), t.size(), p.data(), p.size(), true, &skipped),
              lxnls::searchForm(&e.h, t.data(), t.size(), p.data(), p.size(), false, &asked));
    EXPECT_EQ(skipped, asked);
  }
  ASSERT_GT(cases, 1000);
  EXPECT_GT(found, cases / 10);
  EXPECT_LT(found, cases - cases / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CandidateSkip,
    ::testing::Values(Config{"AL32UTF8", "und-u-ks-level1"}, Config{"AL32UTF8", "und-u-ks-level2"},
                      Config{"AL32UTF8", "und"}, Config{"UTF8", "und-u-ks-level2"},
                      Config{"AL16UTF16", "und-u-ks-level1"},
                      Config{"AL16UTF16LE", "und-u-ks-level2"}, Config{"UTF32", "und-u-ks-level2"},
                      Config{"ISO-8859-1", "und-u-ks-level1"}),
    [](const ::testing::TestParamInfo<Config>& i) {
      std::string n = std::string(i.param.set) + "_" + i.param.collation;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

}  // namespace
}  // namespace lxtest
