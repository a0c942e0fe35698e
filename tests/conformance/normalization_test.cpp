// Composition against Unicode's NormalizationTest: lxcsCompose is NFC, so for every line
// c2 = NFC(c1) = NFC(c2) = NFC(c3) and c4 = NFC(c4) = NFC(c5), and every code point that
// Part 1 of the file does not list composes to itself; in AL32UTF8, UTF8 and AL16UTF16.
#include <gtest/gtest.h>

#include <set>

#include "conformance/ucd.h"
#include "frame/nls.h"

namespace {

struct NormLine {
  std::vector<char32_t> c[5];
  bool part1 = false;
};

struct NormFile {
  std::string text;
  std::vector<NormLine> lines;
  std::set<char32_t> part1;  // the single code points Part 1 lists
};

const NormFile& normFile() {
  static const NormFile f = [] {
    NormFile f;
    f.text = ucd::readFile("NormalizationTest.txt");
    bool inPart1 = false;
    size_t at = 0;
    while (at < f.text.size()) {
      size_t end = f.text.find('\n', at);
      if (end == std::string::npos) end = f.text.size();
      const std::string raw = f.text.substr(at, end - at);
      at = end + 1;
      if (raw.rfind("@Part", 0) == 0) {
        inPart1 = raw.rfind("@Part1", 0) == 0;
        continue;
      }
      const std::vector<std::string> lines = ucd::dataLines(raw);
      if (lines.empty()) continue;
      const std::vector<std::string> fs = ucd::fields(lines[0]);
      if (fs.size() < 5) continue;
      NormLine n;
      for (int k = 0; k < 5; ++k) n.c[k] = ucd::codePoints(fs[k]);
      n.part1 = inPart1;
      if (inPart1 && n.c[0].size() == 1) f.part1.insert(n.c[0][0]);
      f.lines.push_back(std::move(n));
    }
    return f;
  }();
  return f;
}

// lxcsCompose of code points in the set, decoded back to code points by encoding the
// expectation alike and comparing bytes.
std::string compose(ucd::Set& s, const std::string& bytes) {
  const ucd::Exact in(bytes);
  const uint64_t cap = 3 * bytes.size() + 16;
  std::unique_ptr<uint8_t[]> out(new uint8_t[cap]);
  const uint64_t n = lxcsCompose(s.data(), out.get(), in.data(), in.size(), &s.ctx, cap);
  return std::string(reinterpret_cast<const char*>(out.get()), n);
}

class Normalization : public ::testing::TestWithParam<const char*> {};

TEST_P(Normalization, EveryLine) {
  const NormFile& f = normFile();
  if (f.lines.empty()) GTEST_SKIP() << "no " << ucd::kDir << "NormalizationTest.txt(.bz2)";
  const ucd::Versions versions(f.text);
  ucd::Set s;
  ASSERT_TRUE(ucd::open(GetParam(), s));
  size_t checked = 0, unknown = 0;
  for (const NormLine& n : f.lines) {
    bool skip = false;
    for (const auto& c : n.c) skip = skip || versions.anyUnknown(c);
    if (skip) {
      ++unknown;
      continue;
    }
    std::string b[5];
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(ucd::encode(s, n.c[k], b[k])) << ucd::hexOf(n.c[k]);
    for (int k : {0, 1, 2})
      EXPECT_EQ(compose(s, b[k]), b[1])
          << s.name << ": NFC(" << ucd::hexOf(n.c[k]) << ") is " << ucd::hexOf(n.c[1]);
    for (int k : {3, 4})
      EXPECT_EQ(compose(s, b[k]), b[3])
          << s.name << ": NFC(" << ucd::hexOf(n.c[k]) << ") is " << ucd::hexOf(n.c[3]);
    ++checked;
  }
  // Every code point that Part 1 does not list is its own NFC (surrogates have no form in
  // the UTF-8 sets and are left to AL16UTF16). They are composed 4096 at a time, each
  // followed by a space, which composes with nothing and keeps marks from being reordered;
  // a block that changes is looked at one code point at a time.
  size_t itself = 0;
  std::vector<char32_t> block;
  auto flush = [&] {
    std::vector<char32_t> spaced;
    for (char32_t c : block) spaced.insert(spaced.end(), {c, U' '});
    std::string b;
    ASSERT_TRUE(ucd::encode(s, spaced, b));
    if (compose(s, b) != b)
      for (char32_t c : block) {
        std::string one;
        ASSERT_TRUE(ucd::encode(s, {c}, one));
        EXPECT_EQ(compose(s, one), one) << s.name << ": NFC(" << ucd::hexOf({c}) << ")";
      }
    itself += block.size();
    block.clear();
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (f.part1.count(c) || versions.unknownToIcu(c)) continue;
    if (ucd::isSurrogate(c) && s.name != "AL16UTF16") continue;
    block.push_back(c);
    if (block.size() == 4096) flush();
  }
  flush();
  if (versions.fileNewer)
    printf("[ %s ] %s: %zu lines skipped, unassigned in ICU\n", s.name.c_str(),
           versions.describe().c_str(), unknown);
  printf("[ %s ] %zu of %zu lines checked, and %zu code points that compose to themselves\n",
         s.name.c_str(), checked, f.lines.size(), itself);
  EXPECT_EQ(checked + unknown, f.lines.size());
}

INSTANTIATE_TEST_SUITE_P(Sets, Normalization, ::testing::Values("AL32UTF8", "UTF8", "AL16UTF16"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
