// Composed characters against Unicode's GraphemeBreakTest: every line's extended grapheme
// clusters, stepped with lxoSkip (0x4000) and taken one by one with SUBSTR under composed
// semantics, in the UTF-8 family and AL16UTF16.
#include <gtest/gtest.h>

#include "conformance/ucd.h"
#include "frame/nls.h"

namespace {

struct BreakLine {
  std::vector<char32_t> chars;
  std::vector<size_t> clusterSizes;  // in characters
  std::string text;                  // the line as written, for messages
};

const std::vector<BreakLine>& breakLines(ucd::Versions** versions) {
  static std::string text = ucd::readFile("auxiliary/GraphemeBreakTest.txt");
  static ucd::Versions v(text);
  static const std::vector<BreakLine> lines = [] {
    std::vector<BreakLine> out;
    for (const std::string& line : ucd::dataLines(text)) {
      BreakLine b;
      b.text = line;
      size_t inCluster = 0;
      size_t at = 0;
      while (at < line.size()) {
        if (line.compare(at, 2, "\xC3\xB7") == 0) {  // ÷: a break
          if (inCluster) b.clusterSizes.push_back(inCluster);
          inCluster = 0;
          at += 2;
        } else if (line.compare(at, 2, "\xC3\x97") == 0) {  // ×: no break
          at += 2;
        } else if (isxdigit(static_cast<unsigned char>(line[at]))) {
          size_t end = at;
          while (end < line.size() && isxdigit(static_cast<unsigned char>(line[end]))) ++end;
          b.chars.push_back(
              static_cast<char32_t>(strtoul(line.substr(at, end - at).c_str(), nullptr, 16)));
          ++inCluster;
          at = end;
        } else {
          ++at;
        }
      }
      out.push_back(b);
    }
    return out;
  }();
  *versions = &v;
  return lines;
}

class GraphemeBreak : public ::testing::TestWithParam<const char*> {};

TEST_P(GraphemeBreak, EveryLine) {
  ucd::Versions* versions;
  const std::vector<BreakLine>& lines = breakLines(&versions);
  if (lines.empty()) GTEST_SKIP() << "no " << ucd::kDir << "auxiliary/GraphemeBreakTest.txt";
  ucd::Set s;
  ASSERT_TRUE(ucd::open(GetParam(), s));
  size_t checked = 0, unencodable = 0, unknown = 0;
  for (const BreakLine& line : lines) {
    if (versions->anyUnknown(line.chars)) {
      ++unknown;
      continue;
    }
    std::string bytes;
    // Lines with a lone surrogate have no form in the UTF-8 family.
    if (!ucd::encode(s, line.chars, bytes)) {
      ++unencodable;
      continue;
    }
    // The expected clusters as byte lengths in the set.
    std::vector<uint64_t> expected;
    size_t at = 0;
    for (size_t k : line.clusterSizes) {
      std::string part;
      ASSERT_TRUE(ucd::encode(s, {line.chars.begin() + at, line.chars.begin() + at + k}, part));
      expected.push_back(part.size());
      at += k;
    }
    const ucd::Exact in(bytes);
    CharCursor c{};
    lxmopen(in.data(), in.size(), &c, &s.h, &s.ctx, 0);
    std::vector<uint64_t> got;
    for (uint64_t w; got.size() <= expected.size() && (w = lxoSkip(&c, 1, 0x4000, &s.ctx)) != 0;)
      got.push_back(w);
    EXPECT_EQ(got, expected) << s.name << ": " << line.text;
    EXPECT_EQ(lxsCntChar(in.data(), in.size(), 0x20004000, &s.h, &s.ctx), expected.size())
        << s.name << ": " << line.text;
    // SUBSTR of each composed character alone, as a pointer into the source.
    uint64_t offset = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      uint64_t outLength = ~uint64_t{0};
      const uint8_t* p =
          lxkSubstr(&outLength, nullptr, 0, in.data(), in.size(), static_cast<int32_t>(i + 1), 1,
                    LXK_OPT_COMPOSED, nullptr, &s.h, &s.ctx);
      EXPECT_EQ(p, in.data() + offset) << s.name << ": cluster " << i + 1 << " of " << line.text;
      EXPECT_EQ(outLength, expected[i]) << s.name << ": cluster " << i + 1 << " of " << line.text;
      offset += expected[i];
    }
    ++checked;
  }
  // The UTF-8 sets leave out only the lines with a lone surrogate.
  EXPECT_EQ(checked + unencodable + unknown, lines.size());
  EXPECT_GT(checked, lines.size() * 9 / 10);
  if (versions->fileNewer)
    printf("[ %s ] %s: %zu lines skipped, unassigned in ICU\n", s.name.c_str(),
           versions->describe().c_str(), unknown);
  printf("[ %s ] %zu of %zu lines checked, %zu with a lone surrogate left out\n", s.name.c_str(),
         checked, lines.size(), unencodable);
}

INSTANTIATE_TEST_SUITE_P(Sets, GraphemeBreak, ::testing::Values("AL32UTF8", "UTF8", "AL16UTF16"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
