// INSTR cases whose answer is fixed by the argument rules, the unit rules of each class,
// and linguistic matching.
#include <limits.h>

#include <algorithm>
#include <random>

#include "search/instr_support.h"

namespace {

using instrtest::bytes;
using instrtest::Session;

TEST(InstrHead, ArgumentsThatRuleTheSearchOut) {
  Session s("AL32UTF8");
  ASSERT_TRUE(s.ok);
  const std::string h = "abcd";
  EXPECT_EQ(s.instr(h, "b", 0, 1, 0), 0);
  EXPECT_EQ(s.instr(h, "b", 1, 0, 0), 0);
  EXPECT_EQ(s.instr(h, "", 1, 1, 0), 0);
  EXPECT_EQ(s.instr("", "b", 1, 1, 0), 0);
  // A start beyond the bytes, in every unit.
  for (uint32_t opt : {0u, 0x10u, 0x40u, 0x2000u, 0x4000u}) {
    EXPECT_EQ(s.instr(h, "a", 5, 1, opt), 0) << opt;
    EXPECT_EQ(s.instr(h, "a", -5, 1, opt), 0) << opt;
    EXPECT_EQ(s.instr(h, "a", INT32_MAX, 1, opt), 0) << opt;
    EXPECT_EQ(s.instr(h, "a", INT32_MIN, 1, opt), 0) << opt;
    EXPECT_EQ(s.instr(h, "d", 4, 1, opt), 4) << opt;
    EXPECT_EQ(s.instr(h, "a", -4, 1, opt), 1) << opt;
    EXPECT_EQ(s.instr(h, "a", 1, UINT64_MAX, opt), 0) << opt;
  }
}

TEST(InstrByte, OverlappingOccurrencesAndTheBackwardClamp) {
  Session s("ISO-8859-1");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.instr("aaaa", "aa", 1, 3, 0), 3);
  EXPECT_EQ(s.instr("aaaa", "aa", 1, 4, 0), 0);
  EXPECT_EQ(s.instr("aaaa", "aa", -1, 1, 0), 3);
  EXPECT_EQ(s.instr("aaaa", "aa", -1, 3, 0), 1);
  EXPECT_EQ(s.instr("aaaa", "aa", -3, 1, 0), 2);
  EXPECT_EQ(s.instr("aaaa", "aaaaa", 1, 1, 0), 0);
  EXPECT_EQ(s.instr("aaaa", "aaaaa", -1, 1, 0), 0);
  EXPECT_EQ(s.instr("abcabc", "abc", 2, 1, 0), 4);
  EXPECT_EQ(s.instr("abcabc", "c", -2, 1, 0), 3);
}

// Long haystacks exercise the vector filter's blocks and tails in both directions.
TEST(InstrByte, VectorBlocksAndTails) {
  Session s("ISO-8859-1");
  ASSERT_TRUE(s.ok);
  for (size_t len : {15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u}) {
    for (size_t nl : {1u, 2u, 3u, 16u, 17u}) {
      if (nl > len) continue;
      for (size_t at : {size_t{0}, len / 2, len - nl}) {
        std::string h(len, 'x');
        std::string n(nl, 'y');
        n.front() = 'a';
        n.back() = 'z';
        if (nl == 1) n.front() = 'a';
        h.replace(at, nl, n);
        // Exactly as much memory as the haystack: a load past it would be caught.
        std::string exact = h;
        EXPECT_EQ(s.instr(exact, n, 1, 1, 0), static_cast<int64_t>(at + 1)) << len << " " << nl;
        EXPECT_EQ(s.instr(exact, n, -1, 1, 0), static_cast<int64_t>(at + 1)) << len << " " << nl;
        EXPECT_EQ(s.instr(exact, n, 1, 2, 0), 0);
        EXPECT_EQ(s.instr(exact, n, -1, 2, 0), 0);
      }
    }
  }
}

TEST(InstrUtf8, BytePositionsStartAtCharacterStarts) {
  Session s("AL32UTF8");
  ASSERT_TRUE(s.ok);
  const std::string h = bytes({0x61, 0xC3, 0xA9});
  const std::string n = bytes({0xC3, 0xA9});
  EXPECT_EQ(s.instr(h, n, 3, 1, 0x10), 0);
  EXPECT_EQ(s.instr(h, n, 2, 1, 0x10), 2);
  EXPECT_EQ(s.instr(h, n, -1, 1, 0x10), 2);
  EXPECT_EQ(s.instr(h, n, 1, 1, 0), 2);
  // Backward from inside a character moves back to its start.
  EXPECT_EQ(s.instr(h + h, n, -2, 1, 0x10), 5);
}

TEST(InstrUtf8, SurrogateHalvesAreOneCodePoint) {
  Session s("UTF8");
  ASSERT_TRUE(s.ok);
  const std::string h = bytes({0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80, 'x'});
  EXPECT_EQ(s.instr(h, "x", 1, 1, 0x2000), 2);
  EXPECT_EQ(s.instr(h, "x", 1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, "x", -1, 1, 0x2000), 2);
  EXPECT_EQ(s.instr(h, "x", -1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, "x", 2, 1, 0x2000), 2);
  EXPECT_EQ(s.instr(h, "x", 3, 1, 0x2000), 0);
}

TEST(InstrUtf8, CutCharactersNeverReadPastTheEnd) {
  Session s("AL32UTF8");
  ASSERT_TRUE(s.ok);
  const std::string h = bytes({'a', 0xE3, 0x81});  // the last character is cut short
  for (uint32_t opt : {0u, 0x10u, 0x2000u, 0x4000u}) {
    for (int32_t p : {1, 2, 3, -1, -2, -3}) {
      EXPECT_EQ(s.instr(h, bytes({0xE3, 0x81, 0x82}), p, 1, opt), 0) << opt << " " << p;
      s.instr(h, bytes({0xE3}), p, 1, opt);
      s.instr(h, bytes({0xF0, 0x9F}), p, 1, opt);
    }
    EXPECT_EQ(s.instr(h, "a", 1, 1, opt), 1);
  }
}

// A needle whose last unit is cut short (or, in code points, is the first half of a pair)
// is no prefix of a whole unit: it matches only the haystack's own cut tail, in every
// class, unit and direction.
TEST(InstrBinary, CutNeedleMatchesOnlyACutTail) {
  struct Case {
    const char* set;
    std::string whole, cut, needle;  // a whole unit, the same cut short, the needle
    std::vector<uint32_t> options;
  };
  const Case cases[] = {
      {"AL32UTF8", bytes({0xC3, 0xA9}), bytes({0xC3}), bytes({0xC3}), {0, 0x10, 0x2000}},
      {"UTF8",
       bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}),
       bytes({0xED, 0xA0, 0xBD}),
       bytes({0xED, 0xA0, 0xBD}),
       {0x2000}},
      {"SHIFT_JIS", bytes({0x83, 0x41}), bytes({0x83}), bytes({0x83}), {0, 0x10}},
      {"EUC-JP", bytes({0x8F, 0xA1, 0xA1}), bytes({0x8F, 0xA1}), bytes({0x8F, 0xA1}), {0, 0x10}},
      {"AL16UTF16", bytes({0, 0x61}), bytes({0}), bytes({0}), {0, 0x10, 0x2000}},
      {"AL16UTF16",
       bytes({0xD8, 0x3D, 0xDE, 0x00}),
       bytes({0xD8, 0x3D}),
       bytes({0xD8, 0x3D}),
       {0x2000}},
      {"UTF32", bytes({0, 0, 0, 0x61}), bytes({0, 0}), bytes({0, 0}), {0, 0x10, 0x1000}},
  };
  for (const Case& c : cases) {
    Session s(c.set);
    ASSERT_TRUE(s.ok) << c.set;
    const std::string a = s.enc("a");
    for (uint32_t opt : c.options)
      for (int32_t p : {1, -1}) {
        EXPECT_EQ(s.instr(a + c.whole + a, c.needle, p, 1, opt), 0)
            << c.set << " " << opt << " " << p;
        EXPECT_EQ(s.instr(a + c.whole, c.needle, p, 1, opt), 0) << c.set << " " << opt << " " << p;
        // Forward, the cut tail itself (backward, a cut last character is no unit to start
        // from in several classes).
        const int64_t unit = opt == 0x10 ? static_cast<int64_t>(a.size()) : 1;
        if (p > 0) {
          EXPECT_EQ(s.instr(a + c.cut, c.needle, p, 1, opt), unit + 1) << c.set << " " << opt;
        }
      }
  }
}

TEST(InstrUtf16, BytePositionsRoundUpToAnEvenOffset) {
  Session s("AL16UTF16");
  ASSERT_TRUE(s.ok);
  const std::string h = bytes({0, 'a', 0, 'b', 0, 'a', 0, 'b'});
  const std::string a = bytes({0, 'a'});
  EXPECT_EQ(s.instr(h, a, 2, 1, 0x10), 5);
  EXPECT_EQ(s.instr(h, a, 3, 1, 0x10), 5);
  EXPECT_EQ(s.instr(h, a, 1, 1, 0x10), 1);
  EXPECT_EQ(s.instr(h, a, 1, 2, 0), 3);
  EXPECT_EQ(s.instr(h, a, -1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, a, -1, 1, 0x10), 5);
  // 'a' followed by 'b' as one byte-wise hit at an odd offset is no candidate.
  EXPECT_EQ(s.instr(h, bytes({'a', 0}), 1, 1, 0), 0);
  EXPECT_EQ(s.instr(h, bytes({'a', 0}), -1, 1, 0), 0);
}

TEST(InstrUtf16, SurrogatePairCountsOnceInCodePoints) {
  Session s("AL16UTF16");
  ASSERT_TRUE(s.ok);
  const std::string h = bytes({0xD8, 0x00, 0xDC, 0x00, 0, 'a'});
  const std::string a = bytes({0, 'a'});
  EXPECT_EQ(s.instr(h, a, 1, 1, 0x2000), 2);
  EXPECT_EQ(s.instr(h, a, 1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, a, -1, 1, 0x2000), 2);
  EXPECT_EQ(s.instr(h, bytes({0xDC, 0x00}), 1, 1, 0x2000), 0);
  EXPECT_EQ(s.instr(h, bytes({0xDC, 0x00}), 1, 1, 0), 2);
  // Odd lengths: the last byte belongs to no unit.
  EXPECT_EQ(s.instr(h + "x", a, -1, 1, 0), 3);
  EXPECT_EQ(s.instr(h + "x", a, 1, 1, 0x2000), 2);
}

TEST(InstrMultibyte, TrailBytesAreNoCandidates) {
  Session s("SHIFT_JIS");
  ASSERT_TRUE(s.ok);
  const std::string h = s.enc("ア") + "A" + s.enc("ア");  // 83 41 41 83 41
  EXPECT_EQ(s.instr(h, "A", 1, 1, 0), 2);
  EXPECT_EQ(s.instr(h, "A", 1, 2, 0), 0);
  EXPECT_EQ(s.instr(h, "A", -1, 1, 0), 2);
  EXPECT_EQ(s.instr(h, "A", 1, 1, 0x10), 3);
  EXPECT_EQ(s.instr(h, "A", -1, 1, 0x10), 3);
  EXPECT_EQ(s.instr(h, s.enc("ア"), -1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, s.enc("ア"), -1, 2, 0), 1);
  // Byte position 2 lies inside the first character: the search starts at the next one.
  EXPECT_EQ(s.instr(h, s.enc("ア"), 2, 1, 0x10), 4);
  EXPECT_EQ(s.instr(h + "\x83", "A", -1, 1, 0), 2);
}

TEST(InstrShift, DoubleByteNeedleInsideALongerRun) {
  Session s("IBM930");
  ASSERT_TRUE(s.ok);
  const std::string h = s.enc("AアイウB");  // A SO アイウ SI B
  const std::string n = s.enc("イ");        // SO イ SI
  ASSERT_EQ(h.size(), 10u);
  EXPECT_EQ(s.instr(h, n, 1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, n, -1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, n, 1, 1, 0x10), 5);
  EXPECT_EQ(s.instr(h, n, -1, 1, 0x10), 5);
  EXPECT_EQ(s.instr(h, s.enc("B"), 1, 1, 0), 5);
  EXPECT_EQ(s.instr(h, s.enc("B"), -1, 1, 0), 5);
  // The single-byte form of a double-byte character's byte is not found inside it.
  const std::string half = h.substr(3, 1);
  EXPECT_EQ(s.instr(h, half, 1, 1, 0), 0);
  // Shift bytes at odd places: a lone shift-out at the end, a shift-in at the start.
  for (const std::string& odd : {h + "\x0E", "\x0F" + h, std::string("\x0E"), h.substr(0, 5)})
    for (int32_t p : {1, 2, -1, -2}) {
      s.instr(odd, n, p, 1, 0);
      s.instr(odd, n, p, 1, 0x10);
    }
}

// A needle is a run of characters, each in its mode: shift bytes that split a double-byte
// run or open an empty one in the haystack (or the needle) change nothing, in every
// direction and unit.
TEST(InstrShift, NeedleAcrossShiftBytesThatChangeNothing) {
  struct Case {
    std::string haystack, needle;
    int64_t chars, bytes;  // the first occurrence, forward and backward
  };
  const Case cases[] = {
      {bytes({0x0E, 0x45, 0x62, 0x0F, 0x0E, 0x45, 0x66, 0x0F}),
       bytes({0x0E, 0x45, 0x62, 0x45, 0x66, 0x0F}), 1, 2},
      {bytes({0xC1, 0x0E, 0x0F, 0xC2}), bytes({0xC1, 0xC2}), 1, 1},
      {bytes({0xC3, 0xC1, 0x0E, 0x0F, 0xC2}), bytes({0xC1, 0xC2}), 2, 2},
      {bytes({0x0E, 0x45, 0x62, 0x45, 0x66, 0x0F}),
       bytes({0x0E, 0x45, 0x62, 0x0F, 0x0E, 0x45, 0x66, 0x0F}), 1, 2},
      {bytes({0xC1, 0xC2}), bytes({0xC1, 0x0E, 0x0F, 0xC2}), 1, 1},
      {bytes({0xC1, 0x0E, 0x45, 0x62, 0x0F, 0x0E, 0x0F, 0xC2}),
       bytes({0x0E, 0x45, 0x62, 0x0F, 0xC2}), 2, 3},
      // The same bytes in the other mode are other characters.
      {bytes({0xC1, 0x0E, 0x45, 0x62, 0x0F}), bytes({0x45, 0x62}), 0, 0},
  };
  for (const char* cs : {"IBM930", "IBM939"}) {
    Session s(cs);
    ASSERT_TRUE(s.ok) << cs;
    for (const Case& c : cases)
      for (int32_t p : {1, -1}) {
        EXPECT_EQ(s.instr(c.haystack, c.needle, p, 1, 0), c.chars)
            << cs << " " << instrtest::hex(c.haystack) << "/ " << instrtest::hex(c.needle) << p;
        EXPECT_EQ(s.instr(c.haystack, c.needle, p, 1, 0x10), c.bytes)
            << cs << " " << instrtest::hex(c.haystack) << "/ " << instrtest::hex(c.needle) << p;
      }
  }
  // Under a collation a match may also begin in another mode than the needle's first
  // character: fullwidth letters (double-byte) against plain ones, both ways.
  Session s("IBM930", "und-u-ks-level2");
  ASSERT_TRUE(s.ok);
  for (const char* h : {"xaab", "xＡＡb", "xａＡb"})
    for (const char* n : {"AA", "ＡＡ", "aＡ"}) {
      EXPECT_EQ(s.instr(s.enc(h), s.enc(n), 1, 1, 0), 2) << h << " / " << n;
      EXPECT_EQ(s.instr(s.enc(h), s.enc(n), -1, 1, 0), 2) << h << " / " << n;
    }
}

TEST(InstrComposed, CombiningSequencesAreOneUnit) {
  Session s("AL32UTF8");
  ASSERT_TRUE(s.ok);
  const std::string h = "xe\xCC\x81y\xC3\xA9z";  // x, e + U+0301, y, é, z
  EXPECT_EQ(s.instr(h, "\xC3\xA9", 1, 1, 0x4000), 2);
  EXPECT_EQ(s.instr(h, "\xC3\xA9", 1, 2, 0x4000), 4);
  EXPECT_EQ(s.instr(h, "e", 1, 1, 0x4000), 0);
  EXPECT_EQ(s.instr(h, "e", 1, 1, 0), 2);
  EXPECT_EQ(s.instr(h, "\xC3\xA9", -1, 1, 0x4000), 4);
  EXPECT_EQ(s.instr(h, "\xC3\xA9", -1, 2, 0x4000), 2);
  EXPECT_EQ(s.instr(h, "yé", -1, 1, 0x4000), 3);
  // The last composed character is searched although it begins after the byte-wise
  // last feasible start.
  EXPECT_EQ(s.instr("ab\xC3\xA9", "e\xCC\x81", 1, 1, 0x4000), 3);
}

TEST(InstrComposed, Utf16) {
  Session s("AL16UTF16");
  ASSERT_TRUE(s.ok);
  const std::string h = s.enc("xe\xCC\x81y\xC3\xA9z");
  EXPECT_EQ(s.instr(h, s.enc("\xC3\xA9"), 1, 1, 0x4000), 2);
  EXPECT_EQ(s.instr(h, s.enc("\xC3\xA9"), -1, 1, 0x4000), 4);
  EXPECT_EQ(s.instr(h, s.enc("e"), 1, 1, 0x4000), 0);
}

TEST(InstrUnits, Utf32SupplementaryCharactersCountTwice) {
  Session s("UTF32");
  ASSERT_TRUE(s.ok);
  const std::string h = s.enc(
      "a\xF0\x9F\x98\x80"
      "B");
  EXPECT_EQ(s.instr(h, s.enc("B"), 1, 1, 0), 3);
  EXPECT_EQ(s.instr(h, s.enc("B"), 1, 1, 0x1000), 4);
  EXPECT_EQ(s.instr(h, s.enc("B"), 3, 1, 0x1000), 4);
  EXPECT_EQ(s.instr(h, s.enc("B"), -1, 1, 0x1000), 4);
  EXPECT_EQ(s.instr(h, s.enc("\xF0\x9F\x98\x80"), -1, 1, 0x1000), 2);
}

// Linguistic comparison follows the session's collation.
TEST(InstrLinguistic, CaseInsensitive) {
  for (const char* cs : {"AL32UTF8", "AL16UTF16", "SHIFT_JIS", "ISO-8859-1", "UTF8"}) {
    Session s(cs, "und-u-ks-level2");
    ASSERT_TRUE(s.ok) << cs;
    const std::string h = s.enc("Hello World, hello WORLD");
    const std::string n = s.enc("world");
    const int64_t unit = std::string(cs) == "AL16UTF16" ? 2 : 1;
    EXPECT_EQ(s.instr(h, n, 1, 1, 0), 7) << cs;
    EXPECT_EQ(s.instr(h, n, 1, 2, 0), 20) << cs;
    EXPECT_EQ(s.instr(h, n, 1, 3, 0), 0) << cs;
    EXPECT_EQ(s.instr(h, n, -1, 1, 0), 20) << cs;
    EXPECT_EQ(s.instr(h, n, -1, 2, 0), 7) << cs;
    EXPECT_EQ(s.instr(h, n, 8, 1, 0), 20) << cs;
    EXPECT_EQ(s.instr(h, n, 1, 1, 0x10), 6 * unit + 1) << cs;
  }
}

TEST(InstrLinguistic, AccentInsensitive) {
  Session s("AL32UTF8", "und-u-ks-level1");
  ASSERT_TRUE(s.ok);
  const std::string h = "un Café, une cafe";
  EXPECT_EQ(s.instr(h, "CAFE", 1, 1, 0), 4);
  EXPECT_EQ(s.instr(h, "CAFE", 1, 2, 0), 14);
  // Backward, "cafe" at 14 is a match one byte shorter than "café": it is the last one.
  EXPECT_EQ(s.instr(h, "café", -1, 1, 0), 14);
  EXPECT_EQ(s.instr(h, "café", -1, 2, 0), 4);
  EXPECT_EQ(s.instr(h, "cafe", -1, 1, 0), 14);
  EXPECT_EQ(s.instr(h, "cafe", -1, 2, 0), 4);
  EXPECT_EQ(s.instr(h, "café", 1, 1, 0x2000), 4);
}

// A match shorter than the needle at the haystack's end is still found going backward,
// whatever the unit: the last candidate is the unit |p| from the end, not the last place
// the needle's bytes fit. The sanitizer build catches a match test reading past the end.
TEST(InstrLinguistic, BackwardFindsAMatchShorterThanTheNeedle) {
  struct Case {
    const char* charset;
    const char* needle;  // UTF-8; longer in the set's bytes than "cafe" (U+00AD is ignorable)
    uint32_t options;
    int32_t position;
    uint64_t occurrence;
    int64_t want;
  };
  const Case cases[] = {
      {"AL32UTF8", "café", 0, -1, 1, 14},
      {"AL32UTF8", "café", 0, -1, 2, 4},
      {"AL32UTF8", "café", 0, -4, 1, 14},
      {"AL32UTF8", "café", 0, -5, 1, 4},
      {"AL32UTF8", "café", 0x10, -1, 1, 15},
      {"AL32UTF8", "café", 0x10, -4, 1, 15},
      {"AL32UTF8", "café", 0x10, -5, 1, 4},
      {"AL32UTF8", "café", 0x2000, -1, 1, 14},
      {"AL32UTF8", "café", 0x4000, -1, 1, 14},
      {"AL32UTF8", "ＣＡＦＥ", 0, -1, 1, 14},
      {"AL32UTF8", "café", 0x40, -1, 1, 15},
      {"AL32UTF8", "café", 0x40, -1, 2, 4},
      {"UTF8", "café", 0, -1, 1, 14},
      {"ISO-8859-1", "caf\u00ADe", 0, -1, 1, 14},
      {"ISO-8859-1", "caf\u00ADe", 0, -4, 1, 14},
      {"ISO-8859-1", "caf\u00ADe", 0, -5, 1, 4},
      {"AL16UTF16", "caf\u00ADe", 0, -1, 1, 14},
      {"AL16UTF16", "caf\u00ADe", 0, -1, 2, 4},
      {"AL16UTF16", "caf\u00ADe", 0x10, -1, 1, 27},
      {"AL16UTF16", "caf\u00ADe", 0x2000, -1, 1, 14},
      {"AL16UTF16", "caf\u00ADe", 0x4000, -1, 1, 14},
      {"SHIFT_JIS", "ＣＡＦＥ", 0, -1, 1, 14},
      {"SHIFT_JIS", "ＣＡＦＥ", 0, -1, 2, 4},
      {"SHIFT_JIS", "ＣＡＦＥ", 0, -5, 1, 4},
      {"SHIFT_JIS", "ＣＡＦＥ", 0x10, -1, 1, 14},
      {"SHIFT_JIS", "ＣＡＦＥ", 0x10, -4, 1, 14},
      {"SHIFT_JIS", "ＣＡＦＥ", 0x10, -5, 1, 4},
      {"UTF32", "caf\u00ADe", 0x1000, -1, 1, 14},
  };
  for (const Case& c : cases) {
    Session s(c.charset, "und-u-ks-level1");
    ASSERT_TRUE(s.ok) << c.charset;
    // Shift_JIS has no "é".
    const bool sjis = std::string(c.charset) == "SHIFT_JIS";
    const std::string h = s.enc(sjis ? "un Cafe, une cafe" : "un Café, une cafe");
    const std::string n = s.enc(c.needle);
    EXPECT_EQ(s.instr(h, n, c.position, c.occurrence, c.options), c.want)
        << c.charset << " " << c.needle << " options " << c.options << " position " << c.position
        << " occurrence " << c.occurrence;
  }
}

// Going forward, a match shorter in bytes than the needle near the haystack's end is found
// too: candidates run to the end, not to the last place the needle's bytes would fit.
// The needle is the first of fullwidth letters, letters with soft hyphens (ignorable)
// and decomposed letters that the set encodes in more bytes than "aaa".
TEST(InstrLinguistic, ForwardFindsAMatchShorterThanTheNeedle) {
  const char* needles[] = {"ＡＡＡ", "a\u00ADa\u00ADa\u00AD", "a\u0301a\u0301a\u0301"};
  struct Case {
    const char* haystack;
    int32_t position;  // in characters
    uint64_t occurrence;
    int64_t want;  // in characters
  };
  const Case cases[] = {{"xxxxaaa", 3, 1, 5}, {"xaaa", 2, 1, 2}, {"xxaaaa", 1, 2, 4},
                        {"aaa", 1, 1, 1},     {"xaaa", 3, 1, 0}, {"xxaaaa", 1, 3, 0}};
  for (const char* cs :
       {"AL32UTF8", "UTF8", "AL16UTF16", "SHIFT_JIS", "EUC-JP", "ISO-8859-1", "UTF32", "UTFE"}) {
    Session s(cs, "und-u-ks-level1");
    ASSERT_TRUE(s.ok) << cs;
    const int64_t unit = static_cast<int64_t>(s.enc("a").size());
    std::string n;
    for (const char* u : needles) {
      std::string out(64, '\0');
      uint64_t len = 0;
      if (lxnFromUtf8(&s.h, u, strlen(u), out.data(), out.size(), &len, nullptr) == LXN_OK &&
          len > 3 * static_cast<uint64_t>(unit)) {
        n = out.substr(0, len);
        break;
      }
    }
    ASSERT_FALSE(n.empty()) << cs;
    for (const Case& c : cases)
      for (uint32_t opt : {0u, 0x10u, 0x40u, 0x1000u, 0x2000u, 0x4000u}) {
        const bool bytes = opt == 0x10 || opt == 0x40;
        if (opt == 0x40 && unit != 1) continue;  // byte search at odd offsets of UTF-16
        auto inUnit = [&](int64_t chars) {
          return bytes && chars ? (chars - 1) * unit + 1 : chars;
        };
        EXPECT_EQ(s.instr(s.enc(c.haystack), n, static_cast<int32_t>(inUnit(c.position)),
                          c.occurrence, opt),
                  inUnit(c.want))
            << cs << " " << c.haystack << " position " << c.position << " occurrence "
            << c.occurrence << " options " << opt;
      }
  }
}

// A needle of more characters than the haystack leaves no backward candidate.
TEST(InstrLinguistic, NeedleLongerThanTheHaystack) {
  for (const char* cs : {"SHIFT_JIS", "IBM930", "AL32UTF8", "AL16UTF16", "ISO-8859-1"}) {
    Session s(cs, "und-u-ks-level2");
    ASSERT_TRUE(s.ok) << cs;
    const std::string h = s.enc("ab"), n = s.enc("ABCD");
    for (uint32_t opt : {0u, 0x10u, 0x2000u, 0x4000u})
      for (int32_t p : {1, 2, -1, -2}) EXPECT_EQ(s.instr(h, n, p, 1, opt), 0) << cs << " " << p;
  }
}

// Each backward candidate is tested where it stands, not by a search to the end, so a
// backward search through 64 KiB with no occurrence runs in time linear in the haystack.
TEST(InstrLinguistic, BackwardThroughALongHaystackWithoutAnOccurrence) {
  Session s("AL32UTF8", "und-u-ks-level2");
  ASSERT_TRUE(s.ok);
  std::string h;
  while (h.size() < (64u << 10))
    h += "the quick brown fox jumps over \xC3\xA9t\xC3\xA9 \xE3\x81\x82 ";
  EXPECT_EQ(s.instr(h, "QXZ", -1, 1, 0), 0);
  const auto chars = std::count_if(h.begin(), h.end(), [](char c) { return (c & 0xC0) != 0x80; });
  EXPECT_EQ(s.instr(h + "qxz", "QXZ", -1, 1, 0), chars + 1);
}

// A backward candidate that begins with ignorable text (U+00AD, U+0301 at level 1) does not
// hold the occurrence that begins after it: each occurrence is counted once.
TEST(InstrLinguistic, BackwardCountsAnOccurrenceAfterIgnorableTextOnce) {
  for (const char* cs : {"AL32UTF8", "AL16UTF16", "ISO-8859-1"}) {
    Session s(cs, "und-u-ks-level1");
    ASSERT_TRUE(s.ok) << cs;
    const std::string h = s.enc("x\u00AD\u00ADcafe x\u00ADcafe"), n = s.enc("CAFE");
    EXPECT_EQ(s.instr(h, n, -1, 1, 0), 11) << cs;
    EXPECT_EQ(s.instr(h, n, -1, 2, 0), 4) << cs;
    EXPECT_EQ(s.instr(h, n, -1, 3, 0), 0) << cs;
    EXPECT_EQ(s.instr(h, n, 1, 2, 0), 11) << cs;
  }
}

TEST(InstrLinguistic, CutNeedleSetsStatus34) {
  Session s("AL32UTF8", "und-u-ks-level2");
  ASSERT_TRUE(s.ok);
  s.ctx.status = 0;
  EXPECT_EQ(s.instr("abc\xC3\xA9", bytes({'c', 0xC3}), 1, 1, 0x2000), 0);
  EXPECT_EQ(s.ctx.status, 34u);
  s.ctx.status = 0;
  EXPECT_EQ(s.instr("abc\xC3\xA9", bytes({'c', 0xC3}), -1, 1, 0x4000), 0);
  EXPECT_EQ(s.ctx.status, 34u);
  s.ctx.status = 0;
  EXPECT_EQ(s.instr("abc", "C", 1, 1, 0x2000), 3);
  EXPECT_EQ(s.ctx.status, 0u);
}

// Random bytes in every class, every unit option, binary and linguistic: cut and invalid
// characters, stray shift bytes, odd lengths. Nothing may be read outside the strings (the
// sanitizer build checks), and a result is 0 or a position inside the haystack.
TEST(InstrBadInput, RandomBytesInEveryClass) {
  std::mt19937 rng(314);
  const char* sets[] = {"ISO-8859-1", "AL32UTF8", "UTF8",   "AL16UTF16", "AL16UTF16LE", "UCS2",
                        "SHIFT_JIS",  "EUC-JP",   "IBM930", "UTF32",     "UTFE",        "US7ASCII"};
  const uint8_t interesting[] = {0x00, 0x0E, 0x0F, 0x41, 0x5C, 0x7F, 0x80, 0x81, 0x8E, 0x9F,
                                 0xA0, 0xBF, 0xC3, 0xD8, 0xDC, 0xE0, 0xED, 0xF0, 0xF4, 0xFF};
  auto text = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
      s += static_cast<char>(rng() % 2 ? interesting[rng() % sizeof interesting] : rng() % 256);
    return s;
  };
  for (const char* cs : sets) {
    for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level1"}) {
      Session s(cs, collation);
      ASSERT_TRUE(s.ok) << cs;
      for (int k = 0; k < (collation ? 15 : 60); ++k) {
        const std::string h = text(rng() % 14), n = text(1 + rng() % 4);
        const int32_t len = static_cast<int32_t>(h.size());
        for (uint32_t opt : {0u, 0x10u, 0x40u, 0x1000u, 0x2000u, 0x4000u}) {
          for (int32_t p : {1, 2, -1, -2, len, -len, len + 1, -len - 1}) {
            const int64_t r = s.instr(h, n, p, 1 + rng() % 3, opt);
            EXPECT_GE(r, 0) << cs << " " << opt << " " << p;
            EXPECT_LE(r, len) << cs << " " << opt << " " << p;
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// In a shift-sensitive set a linguistic match may take fewer or more bytes and characters
// than the needle (U+2162 matches three fullwidth I's under a collation that ignores case
// and width; a control character inside a needle is ignorable). Going backward from
// position -k, the occurrences met are those that repeated forward searches find beginning
// at or before the k-th unit from the end, last first, in characters and in bytes,
// wherever they end. Needle and text are in the same shift state (forward searches only
// count a candidate in the needle's state).
TEST(InstrLinguistic, ShiftSensitiveBackwardAgreesWithForwardOccurrences) {
  struct Family {
    std::vector<const char*> haystacks, needles;
  };
  const Family families[] = {
      {{"ＡＩＩＩ", "ＩＩＩＡ", "ＡＢⅢ", "ⅢＩＩＩＡⅢ", "ＩⅢＩ", "ＸⅡＩＩＸ", "Ⅲ"},
       {"ＩＩＩ", "Ⅲ", "ＩＩ", "Ⅱ", "ⅡＩ", "ＩⅡ"}},
      {{"un cafe, une cafe", "cafe", "xcafe", "cafex"}, {"CA\u0001FE", "CAFE", "cafe", "afe"}},
  };
  auto units = [](const std::string& u, bool bytes, const std::string& enc) {
    if (bytes) return static_cast<int64_t>(enc.size());
    return static_cast<int64_t>(
        std::count_if(u.begin(), u.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  for (const char* collation : {"und-u-ks-level1", "und-u-ks-level2"}) {
    Session s("IBM930", collation);
    ASSERT_TRUE(s.ok);
    for (const Family& f : families)
      for (const char* hu : f.haystacks)
        for (const char* nu : f.needles) {
          const std::string h = s.enc(hu), n = s.enc(nu);
          for (uint32_t opt : {0u, 0x10u}) {
            std::vector<int64_t> starts;  // forward occurrences, in order
            for (uint64_t occ = 1;; ++occ) {
              const int64_t r = s.instr(h, n, 1, occ, opt);
              if (r == 0) break;
              starts.push_back(r);
            }
            const int64_t total = units(hu, opt != 0, h);
            for (int64_t k = 1; k <= total; ++k)
              for (uint64_t occ = 1; occ <= 3; ++occ) {
                std::vector<int64_t> met;
                for (int64_t at : starts)
                  if (at <= total - k + 1) met.insert(met.begin(), at);
                const int64_t want = occ <= met.size() ? met[occ - 1] : 0;
                EXPECT_EQ(s.instr(h, n, static_cast<int32_t>(-k), occ, opt), want)
                    << collation << " " << hu << " / " << nu << " options " << opt << " position "
                    << -k << " occurrence " << occ;
              }
          }
        }
  }
}

}  // namespace

namespace {

// Set data the library does not know (filled by another copy of it) cannot be composed:
// where a composed comparison needs a composition, INSTR answers 0 with status 32, forward
// and backward, rather than the position of an occurrence found by identical bytes alone.
TEST(InstrComposed, UnknownSetDataIsStatus32) {
  for (const char* set : {"AL32UTF8", "UTF8", "AL16UTF16"}) {
    Session s(set);
    ASSERT_TRUE(s.ok) << set;
    const std::string h = s.enc("xe\xCC\x81y\xC3\xA9z"), n = s.enc("\xC3\xA9");
    EXPECT_EQ(s.instr(h, n, 1, 1, 0x4000), 2) << set;
    EXPECT_EQ(s.instr(h, n, -1, 2, 0x4000), 2) << set;
    auto foreign = std::make_unique<CharsetData>(*s.data());
    std::vector<const CharsetData*> table(s.ctx.tables->charsetDataTable,
                                          s.ctx.tables->charsetDataTable + s.h.tableIndex + 1);
    table[s.h.tableIndex] = foreign.get();
    NlsGlobalArea area = *s.ctx.tables;
    area.charsetDataTable = table.data();
    s.ctx.tables = &area;
    for (int pos : {1, -1}) {
      s.ctx.status = 0;
      EXPECT_EQ(s.instr(h, n, pos, 1, 0x4000), 0) << set << " " << pos;
      EXPECT_EQ(s.ctx.status, 32u) << set << " " << pos;
    }
  }
}

}  // namespace
