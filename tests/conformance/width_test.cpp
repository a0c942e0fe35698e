// Display widths (what LPAD and RPAD count) against Unicode's EastAsianWidth: every code
// point takes two columns when its East Asian Width is Wide or Fullwidth and one otherwise,
// but for the deliberate differences below; through lxsCntDisp in AL32UTF8, AL16UTF16 and
// UTF32, and through RPAD in AL32UTF8.
#include <gtest/gtest.h>

#include "conformance/ucd.h"
#include "frame/nls.h"

namespace {

// Where the columns deliberately differ from East Asian Width, and why.
struct Difference {
  const char* what;
  bool (*applies)(char32_t c);
  uint32_t columns;
  const char* set = nullptr;  // null: every set
};

bool hasCategory(char32_t c, uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

const Difference kDifferences[] = {
    // A nonspacing or enclosing mark sits on the character before it: it takes no column of
    // its own, whatever its width class (U+302A..U+302D and U+3099 are Wide).
    {"nonspacing and enclosing marks (Mn, Me)",
     [](char32_t c) { return hasCategory(c, U_GC_MN_MASK | U_GC_ME_MASK); }, 0},
    // Format characters (soft hyphen, zero-width joiner, directional marks) are not shown.
    {"format characters (Cf)", [](char32_t c) { return hasCategory(c, U_GC_CF_MASK); }, 0},
    // The medial vowels and final consonants of conjoining Hangul join the leading
    // consonant's syllable block, which takes the two columns.
    {"Hangul medial vowels and final consonants U+1160..U+11FF",
     [](char32_t c) { return c >= 0x1160 && c <= 0x11FF; }, 0},
    // A high surrogate alone in AL16UTF16 is a character cut short at the end of the string,
    // which takes no column as it is dropped where columns are copied.
    {"high surrogates U+D800..U+DBFF, alone in AL16UTF16",
     [](char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }, 0, "AL16UTF16"},
};

struct Widths {
  std::string text;
  std::vector<uint8_t> cls;  // per code point: 2 for W and F, 1 otherwise
  size_t lines = 0;
};

const Widths& widths() {
  static const Widths w = [] {
    Widths w;
    w.text = ucd::readFile("EastAsianWidth.txt");
    if (w.text.empty()) return w;
    w.cls.assign(0x110000, 1);
    // Unlisted code points are N, but the unassigned ones of these ranges default to W.
    for (auto [a, b] : {std::pair<char32_t, char32_t>{0x3400, 0x4DBF},
                        {0x4E00, 0x9FFF},
                        {0xF900, 0xFAFF},
                        {0x20000, 0x2FFFD},
                        {0x30000, 0x3FFFD}})
      for (char32_t c = a; c <= b; ++c) w.cls[c] = 2;
    for (const std::string& line : ucd::dataLines(w.text)) {
      const std::vector<std::string> f = ucd::fields(line);
      if (f.size() < 2) continue;
      unsigned a = 0, b = 0;
      if (sscanf(f[0].c_str(), "%x..%x", &a, &b) < 2) b = a;
      const uint8_t v = f[1] == "W" || f[1] == "F" ? 2 : 1;
      for (unsigned c = a; c <= b && c < 0x110000; ++c) w.cls[c] = v;
      ++w.lines;
    }
    return w;
  }();
  return w;
}

uint32_t expectedColumns(const std::string& set, char32_t c, const Widths& w,
                         const Difference** why) {
  *why = nullptr;
  for (const Difference& d : kDifferences)
    if ((!d.set || set == d.set) && d.applies(c)) {
      *why = &d;
      return d.columns;
    }
  return w.cls[c];
}

class Width : public ::testing::TestWithParam<const char*> {};

TEST_P(Width, EveryCodePoint) {
  const Widths& w = widths();
  if (w.text.empty()) GTEST_SKIP() << "no " << ucd::kDir << "EastAsianWidth.txt";
  const ucd::Versions versions(w.text);
  ucd::Set s;
  ASSERT_TRUE(ucd::open(GetParam(), s));
  const bool pad = s.name == "AL32UTF8";
  size_t checked = 0, unknown = 0, differing[std::size(kDifferences)] = {};
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (versions.unknownToIcu(c)) {
      ++unknown;
      continue;
    }
    std::string b;
    if (!ucd::encode(s, {c}, b)) continue;
    const Difference* why;
    const uint32_t want = expectedColumns(s.name, c, w, &why);
    if (why && want != w.cls[c]) ++differing[why - kDifferences];
    const ucd::Exact in(b);
    ASSERT_EQ(lxsCntDisp(in.data(), in.size(), 0x20000000, &s.h, &s.ctx), want)
        << s.name << ": U+" << ucd::hexOf({c}) << (why ? std::string(", ") + why->what : "");
    if (pad) {
      // RPAD to two columns with '*': two stars after a character of no column, one after a
      // narrow one, none after a wide one.
      std::unique_ptr<uint8_t[]> out(new uint8_t[in.size() + 2]);
      const uint64_t n = lxkPad(out.get(), in.size() + 2, in.data(), in.size(), "*", 1, 2, 0,
                                nullptr, &s.h, &s.ctx);
      ASSERT_EQ(n, in.size() + 2 - want) << "rpad of U+" << ucd::hexOf({c});
      ASSERT_EQ(memcmp(out.get(), in.data(), in.size()), 0) << "rpad of U+" << ucd::hexOf({c});
    }
    ++checked;
  }
  if (versions.fileNewer)
    printf("[ %s ] %s: %zu code points skipped, unassigned in ICU\n", s.name.c_str(),
           versions.describe().c_str(), unknown);
  printf("[ %s ] %zu code points checked (%zu lines)%s; deliberate differences:", s.name.c_str(),
         checked, w.lines, pad ? ", RPAD too" : "");
  for (size_t i = 0; i < std::size(kDifferences); ++i)
    printf(" %zu %s;", differing[i], kDifferences[i].what);
  printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Sets, Width, ::testing::Values("AL32UTF8", "AL16UTF16", "UTF32"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
