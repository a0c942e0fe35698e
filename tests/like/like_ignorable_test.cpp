// Linguistic LIKE on text and patterns that hold ignorable characters (a soft hyphen, a
// control character): a literal run matches every stretch that collates equal to it, the
// empty one included, so an ignorable pattern character matches no text at all, and an
// ignorable string character may belong to a run or be taken by '_'. Every linguistic
// matcher is held to a reference that asks ICU directly: a dynamic program over the
// string's characters in which a run reaches each end whose stretch ICU finds equal to it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "like_support.h"

namespace {

using namespace liketest;

constexpr const char* kCi = "und-u-ks-level2";
constexpr const char* kAi = "und-u-ks-level1";

struct Tok {
  enum T { Run, Percent, Underscore } t;
  std::u32string run;
};

// Whether the string of characters c matches the tokens: reach[j] says the pattern read so
// far can end after the first j characters.
bool reference(const Collator& coll, const std::vector<std::u32string>& c,
               const std::vector<Tok>& toks) {
  const size_t n = c.size();
  std::vector<char> reach(n + 1, 0), next(n + 1);
  reach[0] = 1;
  for (const Tok& t : toks) {
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j <= n; ++j) {
      if (!reach[j]) continue;
      if (t.t == Tok::Percent) {
        for (size_t k = j; k <= n; ++k) next[k] = 1;
      } else if (t.t == Tok::Underscore) {
        if (j < n) next[j + 1] = 1;
      } else {
        std::u32string stretch;
        for (size_t k = j;; ++k) {
          if (coll.equal(stretch, t.run)) next[k] = 1;
          if (k == n) break;
          stretch += c[k];
        }
      }
    }
    reach.swap(next);
  }
  return reach[n] != 0;
}

struct Config {
  const char* set;
  uint32_t options;
  const char* collation;
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << c.set << " options " << c.options << " collation " << c.collation;
}

std::string configName(const ::testing::TestParamInfo<Config>& i) {
  std::string n = i.param.set;
  for (char& ch : n)
    if (!isalnum((unsigned char)ch)) ch = '_';
  if (i.param.options & LXK_OPT_COMPOSED) n += "_Composed";
  if (i.param.options & LXK_OPT_CODEPOINTS) n += "_Points";
  return n + (i.param.collation == kAi ? "_Level1" : "_Level2");
}

class Ignorable : public ::testing::TestWithParam<Config> {};

TEST_P(Ignorable, AgreesWithIcu) {
  const Config& cfg = GetParam();
  const Set set(cfg.set, cfg.collation);
  ASSERT_TRUE(set.ok) << cfg.set;
  const Collator coll(cfg.collation);
  ASSERT_TRUE(coll.ok());
  // Characters that are clusters and units of their own in every semantics: letters, a
  // letter that equals another at level 1, and two ignorable ones (U+00AD where the set
  // has it, U+0007 everywhere).
  std::vector<std::u32string> alphabet;
  bool ignorable = false;
  for (const std::u32string c : {U"a", U"b", U"A", U"e", U"\u00E9", U"\u00AD", U"\u0007"}) {
    std::string b;
    if (!encode(set, utf8(c), b)) continue;
    alphabet.push_back(c);
    ignorable = ignorable || c == U"\u00AD" || c == U"\u0007";
  }
  ASSERT_TRUE(ignorable);
  std::mt19937 rng(777u + cfg.options);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int matches = 0;
  const int cases = 1500;
  for (int i = 0; i < cases; ++i) {
    std::vector<std::u32string> chars;
    const size_t len = 1 + pick(6);
    for (size_t k = 0; k < len; ++k) chars.push_back(alphabet[pick(alphabet.size())]);
    // The pattern: the string's characters, some replaced or joined by wildcards, or random.
    std::vector<Tok> toks;
    std::u32string ptext;
    auto lit = [&](const std::u32string& c) {
      ptext += c;
      if (!toks.empty() && toks.back().t == Tok::Run)
        toks.back().run += c;
      else
        toks.push_back({Tok::Run, c});
    };
    auto wild = [&](Tok::T t) {
      ptext += t == Tok::Percent ? U"%" : U"_";
      toks.push_back({t, U""});
    };
    const bool derived = pick(100) < 65;
    const size_t plen = derived ? chars.size() : 1 + pick(6);
    for (size_t k = 0; k < plen; ++k) {
      const size_t r = pick(100);
      if (r < 50)
        lit(derived ? chars[k] : alphabet[pick(alphabet.size())]);
      else if (r < 70)
        wild(Tok::Underscore);
      else if (r < 85)
        wild(Tok::Percent);
      else {
        wild(Tok::Percent);
        lit(alphabet[pick(alphabet.size())]);
      }
    }
    if (pick(100) < 20) wild(Tok::Percent);
    std::u32string stext;
    for (const auto& c : chars) stext += c;
    const std::string s = enc(set, utf8(stext)), p = enc(set, utf8(ptext));
    const bool expect = reference(coll, chars, toks);
    const Call c = like(set, s, p, nullptr, 0, cfg.options);
    ASSERT_EQ(c.result, expect ? 1 : 0)
        << cfg.set << "\nstring  " << hex(s) << "\npattern " << hex(p);
    ASSERT_EQ(c.status, 0u);
    matches += expect;
  }
  EXPECT_GT(matches, cases / 10);
  EXPECT_LT(matches, cases - cases / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Linguistic, Ignorable,
    ::testing::Values(Config{"AL32UTF8", 0, kCi}, Config{"AL32UTF8", 0, kAi},
                      Config{"AL32UTF8", LXK_OPT_CODEPOINTS, kAi},
                      Config{"AL32UTF8", LXK_OPT_COMPOSED, kCi},
                      Config{"AL32UTF8", LXK_OPT_COMPOSED, kAi}, Config{"UTF8", 0, kAi},
                      Config{"AL16UTF16", 0, kCi}, Config{"AL16UTF16", LXK_OPT_CODEPOINTS, kAi},
                      Config{"AL16UTF16", LXK_OPT_COMPOSED, kAi}, Config{"ISO-8859-1", 0, kCi},
                      Config{"ISO-8859-1", 0, kAi}, Config{"IBM037", 0, kAi},
                      Config{"SHIFT_JIS", 0, kAi}, Config{"EUC-JP", 0, kCi}, Config{"UTFE", 0, kAi},
                      Config{"AL16UTF16LE", 0, kAi}, Config{"UTF32", 0, kCi},
                      Config{"IBM930", 0, kAi}, Config{"IBM930", 0, kCi}),
    configName);

// The cases that were reported, in the three sets of the UTF-8 family and UTF-16 where the
// soft hyphen is one character.
TEST(Ignorable, ReportedCases) {
  const std::string shy = utf8(U"\u00AD");
  struct Case {
    std::string str, pat;
    int want;
  } cases[] = {
      {"ab", "%" + shy, 1},         {"ab", "%" + shy + "%", 1},   {"ab", shy + "%", 1},
      {"a" + shy + "b", "a_b", 1},  {"a" + shy + "b", "a_", 1},   {"a" + shy, "a%_", 1},
      {shy + "b", "%_%b", 1},       {"x" + shy + "b", "%x_b", 1}, {shy, shy + "_", 1},
      {"ab", "a" + shy + "b", 1},   {"ab", "%a" + shy + "_", 1},  {"a" + shy + "b", "a__", 1},
      {"a" + shy + "b", "a___", 0}, {"ab", "_" + shy + "_", 1},   {"ab", "%b" + shy, 1},
  };
  for (const char* set : {"AL32UTF8", "AL16UTF16", "ISO-8859-1"})
    for (const char* coll : {kCi, kAi})
      for (uint32_t opt : {0u, uint32_t(LXK_OPT_COMPOSED)}) {
        const Set s(set, coll);
        ASSERT_TRUE(s.ok);
        for (const Case& k : cases) {
          const Call c = like(s, enc(s, k.str), enc(s, k.pat), nullptr, 0, opt);
          EXPECT_EQ(c.result, k.want) << set << " " << coll << " " << opt << "\nstring  "
                                      << hex(k.str) << "\npattern " << hex(k.pat);
        }
      }
}

}  // namespace
