// Case mapping against Unicode's UnicodeData, SpecialCasing and CaseFolding. Without a
// collation UPPER and LOWER take the simple mappings of UnicodeData; under one, the full
// mappings of SpecialCasing (unconditional ones under the root collation, the conditional
// ones under their language and in their context) and UnicodeData's simple ones for every
// other character; INITCAP title-cases with the full mappings. CaseFolding's foldings are
// checked as compositions of those mappings. In AL32UTF8, UTF8 and AL16UTF16.
#include <gtest/gtest.h>

#include <map>

#include "conformance/ucd.h"
#include "frame/nls.h"

namespace {

using Chars = std::vector<char32_t>;

struct Mapping {
  Chars upper, lower, title;  // simple mappings, empty when the character maps to itself
};

struct Special {
  Chars lower, title, upper;
  std::string language;
  std::vector<std::string> contexts;
};

struct Folding {
  char32_t c;
  char status;
  Chars to;
};

struct CaseData {
  std::string unicodeData, specialCasing, caseFolding;
  std::map<char32_t, Mapping> mappings;  // the code points of lines of their own
  // The First..Last ranges (ideographs, syllables, private use), which map to themselves:
  // checked a range at a time.
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::multimap<char32_t, Special> specials;
  std::vector<Folding> foldings;
  size_t unicodeDataLines = 0, specialLines = 0;
};

const CaseData& caseData() {
  static const CaseData d = [] {
    CaseData d;
    d.unicodeData = ucd::readFile("UnicodeData.txt");
    d.specialCasing = ucd::readFile("SpecialCasing.txt");
    d.caseFolding = ucd::readFile("CaseFolding.txt");
    char32_t rangeFirst = 0;
    for (const std::string& line : ucd::dataLines(d.unicodeData)) {
      const std::vector<std::string> f = ucd::fields(line);
      if (f.size() < 15) continue;
      ++d.unicodeDataLines;
      const char32_t c = static_cast<char32_t>(strtoul(f[0].c_str(), nullptr, 16));
      if (f[1].find(", First>") != std::string::npos) {
        rangeFirst = c;
        continue;
      }
      if (f[1].find(", Last>") != std::string::npos) {
        if (!ucd::isSurrogate(c)) d.ranges.emplace_back(rangeFirst, c);
        continue;
      }
      if (ucd::isSurrogate(c)) continue;
      Mapping m{ucd::codePoints(f[12]), ucd::codePoints(f[13]), ucd::codePoints(f[14])};
      // An empty simple title mapping is the simple upper one.
      if (m.title.empty()) m.title = m.upper;
      d.mappings[c] = m;
    }
    for (const std::string& line : ucd::dataLines(d.specialCasing)) {
      const std::vector<std::string> f = ucd::fields(line);
      if (f.size() < 4) continue;
      ++d.specialLines;
      Special s{ucd::codePoints(f[1]), ucd::codePoints(f[2]), ucd::codePoints(f[3]), "", {}};
      if (f.size() > 4) {
        size_t at = 0;
        const std::string& cond = f[4];
        while (at < cond.size()) {
          size_t end = cond.find(' ', at);
          if (end == std::string::npos) end = cond.size();
          const std::string word = cond.substr(at, end - at);
          if (!word.empty()) {
            if (islower(static_cast<unsigned char>(word[0])))
              s.language = word;
            else
              s.contexts.push_back(word);
          }
          at = end + 1;
        }
      }
      d.specials.emplace(static_cast<char32_t>(strtoul(f[0].c_str(), nullptr, 16)), s);
    }
    for (const std::string& line : ucd::dataLines(d.caseFolding)) {
      const std::vector<std::string> f = ucd::fields(line);
      if (f.size() < 3 || f[1].empty()) continue;
      d.foldings.push_back({static_cast<char32_t>(strtoul(f[0].c_str(), nullptr, 16)), f[1][0],
                            ucd::codePoints(f[2])});
    }
    return d;
  }();
  return d;
}

const Special* unconditional(const CaseData& d, char32_t c) {
  auto [a, b] = d.specials.equal_range(c);
  for (auto it = a; it != b; ++it)
    if (it->second.language.empty() && it->second.contexts.empty()) return &it->second;
  return nullptr;
}

enum class Op { Upper, Lower, Title };

// The kernel's result for bytes in the set: UPPER and LOWER through lxkToUL (linguistic
// with a collation), INITCAP through lxkInitcap.
std::string run(ucd::Set& s, Op op, bool linguistic, const std::string& bytes) {
  const ucd::Exact in(bytes);
  const uint64_t cap = 4 * bytes.size() + 16;
  std::unique_ptr<uint8_t[]> out(new uint8_t[cap]);
  s.ctx.status = 0;
  uint64_t n;
  if (op == Op::Title) {
    uint32_t error = 0;
    n = lxkInitcap(out.get(), cap, in.data(), in.size(), &error, &s.h, &s.ctx);
  } else {
    const uint32_t options = (op == Op::Upper ? LXK_CASE_UPPER : LXK_CASE_LOWER) |
                             (linguistic ? LXK_CASE_LINGUISTIC : 0);
    n = lxkToUL(out.get(), cap, in.data(), in.size(), options, nullptr, &s.h, &s.ctx);
  }
  EXPECT_EQ(s.ctx.status, 0u);
  return std::string(reinterpret_cast<const char*>(out.get()), n);
}

std::string enc(const ucd::Set& s, const Chars& cs) {
  std::string b;
  EXPECT_TRUE(ucd::encode(s, cs, b)) << ucd::hexOf(cs);
  return b;
}

// Every range of UnicodeData as one string, which each operation leaves as it is; returns
// the code points checked.
size_t checkRanges(ucd::Set& s, bool linguistic, const ucd::Versions& versions) {
  size_t n = 0;
  for (auto [first, last] : caseData().ranges) {
    Chars cs;
    for (char32_t c = first; c <= last; ++c)
      if (!versions.unknownToIcu(c)) cs.push_back(c);
    const std::string b = enc(s, cs);
    for (Op op : {Op::Upper, Op::Lower, Op::Title}) {
      if (op == Op::Title && !linguistic) continue;
      EXPECT_TRUE(run(s, op, linguistic, b) == b)
          << s.name << ": U+" << ucd::hexOf({first}) << "..U+" << ucd::hexOf({last});
    }
    n += cs.size();
  }
  return n;
}

class CaseMapping : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (caseData().mappings.empty()) GTEST_SKIP() << "no " << ucd::kDir << "UnicodeData.txt";
  }
};

// UnicodeData's simple mappings, one character at a time and all of them in one string.
TEST_P(CaseMapping, SimpleWithoutCollation) {
  const CaseData& d = caseData();
  const ucd::Versions versions(d.caseFolding);  // UnicodeData.txt states no version
  ucd::Set s;
  ASSERT_TRUE(ucd::open(GetParam(), s));
  std::string all, allUpper, allLower;
  size_t checked = 0;
  for (const auto& [c, m] : d.mappings) {
    if (versions.unknownToIcu(c)) continue;
    const std::string b = enc(s, {c});
    const std::string up = enc(s, m.upper.empty() ? Chars{c} : m.upper);
    const std::string lo = enc(s, m.lower.empty() ? Chars{c} : m.lower);
    ASSERT_EQ(run(s, Op::Upper, false, b), up) << s.name << ": upper U+" << ucd::hexOf({c});
    ASSERT_EQ(run(s, Op::Lower, false, b), lo) << s.name << ": lower U+" << ucd::hexOf({c});
    all += b;
    allUpper += up;
    allLower += lo;
    ++checked;
  }
  EXPECT_TRUE(run(s, Op::Upper, false, all) == allUpper) << s.name << ": upper of the whole";
  EXPECT_TRUE(run(s, Op::Lower, false, all) == allLower) << s.name << ": lower of the whole";
  checked += checkRanges(s, false, versions);
  printf("[ %s ] %zu code points of %zu UnicodeData lines checked\n", s.name.c_str(), checked,
         d.unicodeDataLines);
}

// Under the root collation: SpecialCasing's unconditional full mappings, UnicodeData's
// simple ones for the rest; INITCAP of a letter or digit is its full title form, of
// anything else its full lower form.
TEST_P(CaseMapping, FullUnderCollation) {
  const CaseData& d = caseData();
  const ucd::Versions versions(d.caseFolding);
  ucd::Set s;
  ASSERT_TRUE(ucd::open(GetParam(), s, "und"));
  size_t checked = 0, special = 0;
  for (const auto& [c, m] : d.mappings) {
    if (versions.unknownToIcu(c)) continue;
    const Special* sp = unconditional(d, c);
    Chars up = m.upper.empty() ? Chars{c} : m.upper, lo = m.lower.empty() ? Chars{c} : m.lower,
          ti = m.title.empty() ? Chars{c} : m.title;
    if (sp) {
      up = sp->upper;
      lo = sp->lower;
      ti = sp->title;
      ++special;
    }
    const std::string b = enc(s, {c});
    ASSERT_EQ(run(s, Op::Upper, true, b), enc(s, up)) << s.name << ": upper U+" << ucd::hexOf({c});
    ASSERT_EQ(run(s, Op::Lower, true, b), enc(s, lo)) << s.name << ": lower U+" << ucd::hexOf({c});
    ASSERT_EQ(run(s, Op::Title, true, b), enc(s, u_isalnum(static_cast<UChar32>(c)) ? ti : lo))
        << s.name << ": initcap U+" << ucd::hexOf({c});
    ++checked;
  }
  checked += checkRanges(s, true, versions);
  printf("[ %s ] %zu code points checked, %zu of them by SpecialCasing\n", s.name.c_str(), checked,
         special);
}

// The conditional lines of SpecialCasing, each under its language's collation (the root's
// when it names none) and in a context that meets its condition: the mapping of the text
// around the character is given with each context.
struct Context {
  const char* name;
  Chars before, beforeUpper, beforeLower;
  Chars after, afterUpper, afterLower;
};

const Context kContexts[] = {
    {"Final_Sigma", {'A'}, {'A'}, {'a'}, {}, {}, {}},
    {"After_Soft_Dotted", {'i'}, {'I'}, {'i'}, {}, {}, {}},
    {"More_Above", {}, {}, {}, {0x301}, {0x301}, {0x301}},
    // An I before a dot above lower-cases to i in Turkish and Azeri, the dot then removed.
    {"After_I", {'I'}, {'I'}, {'i'}, {}, {}, {}},
    {"Not_Before_Dot", {}, {}, {}, {}, {}, {}},
};

TEST_P(CaseMapping, SpecialCasingConditions) {
  const CaseData& d = caseData();
  if (d.specials.empty()) GTEST_SKIP() << "no SpecialCasing.txt";
  size_t checked = 0;
  for (const auto& [c, sp] : d.specials) {
    if (sp.language.empty() && sp.contexts.empty()) continue;
    ucd::Set s;
    const std::string coll = sp.language.empty() ? "und" : sp.language;
    ASSERT_TRUE(ucd::open(GetParam(), s, coll.c_str())) << coll;
    ASSERT_LE(sp.contexts.size(), 1u) << ucd::hexOf({c});
    const Context none{"", {}, {}, {}, {}, {}, {}};
    const Context* cx = &none;
    for (const Context& k : kContexts)
      if (!sp.contexts.empty() && sp.contexts[0] == k.name) cx = &k;
    ASSERT_TRUE(sp.contexts.empty() || cx != &none) << "condition " << sp.contexts[0];
    auto joined = [&](const Chars& a, const Chars& mid, const Chars& b) {
      Chars out = a;
      out.insert(out.end(), mid.begin(), mid.end());
      out.insert(out.end(), b.begin(), b.end());
      return enc(s, out);
    };
    const std::string b = joined(cx->before, {c}, cx->after);
    EXPECT_EQ(run(s, Op::Upper, true, b), joined(cx->beforeUpper, sp.upper, cx->afterUpper))
        << s.name << " " << coll << ": upper U+" << ucd::hexOf({c}) << " " << cx->name;
    EXPECT_EQ(run(s, Op::Lower, true, b), joined(cx->beforeLower, sp.lower, cx->afterLower))
        << s.name << " " << coll << ": lower U+" << ucd::hexOf({c}) << " " << cx->name;
    ++checked;
  }
  printf("[ %s ] %zu conditional SpecialCasing lines checked (%zu lines in all)\n", GetParam(),
         checked, d.specialLines);
}

// CaseFolding: a common or full folding is the full lower form of the full upper form of
// the full lower form (ẞ folds to ss as ß does), a simple folding the same with the simple
// mappings; Turkic foldings (T) are Turkish lower-casing of the dotted and dotless i.
// Where Unicode folds otherwise the difference is listed, with its reason.
struct FoldDifference {
  char32_t from, to;
  char status;  // the foldings that differ: C, F or S
  const char* why;
};

const FoldDifference kFoldDifferences[] = {
    // Cherokee folds to its capital letters, which Unicode encoded first: the inverse of
    // lower-casing.
    {0x13A0, 0x13FD, 'C', "Cherokee folds to the capital letters"},
    {0xAB70, 0xABBF, 'C', "Cherokee folds to the capital letters"},
};

const FoldDifference* foldDifference(char32_t c, char status) {
  for (const FoldDifference& f : kFoldDifferences)
    if (c >= f.from && c <= f.to && status == f.status) return &f;
  return nullptr;
}

TEST_P(CaseMapping, CaseFolding) {
  const CaseData& d = caseData();
  if (d.foldings.empty()) GTEST_SKIP() << "no CaseFolding.txt";
  const ucd::Versions versions(d.caseFolding);
  ucd::Set plain, root, turkish;
  ASSERT_TRUE(ucd::open(GetParam(), plain));
  ASSERT_TRUE(ucd::open(GetParam(), root, "und"));
  ASSERT_TRUE(ucd::open(GetParam(), turkish, "tr"));
  size_t checked = 0, differing = 0;
  for (const Folding& f : d.foldings) {
    if (versions.unknownToIcu(f.c)) continue;
    const std::string b = enc(plain, {f.c});
    std::string got;
    if (f.status == 'T') {
      got = run(turkish, Op::Lower, true, b);
    } else {
      ucd::Set& s = f.status == 'S' ? plain : root;
      const bool full = f.status != 'S';
      got = run(s, Op::Lower, full, run(s, Op::Upper, full, run(s, Op::Lower, full, b)));
    }
    const std::string want = enc(plain, f.to);
    if (const FoldDifference* diff = foldDifference(f.c, f.status)) {
      // Folds to the upper form.
      EXPECT_EQ(run(plain, Op::Upper, false, b), want)
          << "U+" << ucd::hexOf({f.c}) << ": " << diff->why;
      ++differing;
      continue;
    }
    EXPECT_EQ(got, want) << plain.name << ": folding " << f.status << " of U+" << ucd::hexOf({f.c})
                         << " is " << ucd::hexOf(f.to);
    ++checked;
  }
  printf("[ %s ] %zu of %zu CaseFolding lines checked as mappings, %zu listed as differing\n",
         GetParam(), checked, d.foldings.size(), differing);
}

INSTANTIATE_TEST_SUITE_P(Sets, CaseMapping, ::testing::Values("AL32UTF8", "UTF8", "AL16UTF16"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
