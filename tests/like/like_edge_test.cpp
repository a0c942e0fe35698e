// Edge cases of lxkLike by class: empty input, escapes and their failures (256, 512),
// wildcard forms, units that '_' takes, EBCDIC wildcards, trail bytes equal to '\' or '_',
// the skip table, and patterns whose naive matching would be exponential.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/names.h"
#include "like/like.h"
#include "like_support.h"

namespace {

using namespace liketest;

constexpr int kAny = -1;  // result not specified (option 0x100000 with a bad pattern)

struct Case {
  const char* set;
  const char* str;
  const char* pat;
  const char* esc;  // null: no escape
  uint32_t options;
  int result;
  uint32_t status;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.set << ": '" << (c.str ? c.str : "NULL") << "' LIKE '" << (c.pat ? c.pat : "NULL")
      << "'";
  if (c.esc) *os << " ESCAPE '" << c.esc << "'";
  if (c.options) *os << " options " << c.options;
}

class Edge : public ::testing::TestWithParam<Case> {};

// The set, the string and the pattern, the escape and the options when there are any.
std::string edgeName(const ::testing::TestParamInfo<Case>& i) {
  const Case& c = i.param;
  return fixture::caseName({c.set, c.str ? c.str : "null", c.pat ? c.pat : "null",
                            c.esc ? std::string("esc ") + c.esc : "",
                            c.options ? "o" + std::to_string(c.options) : ""});
}

TEST_P(Edge, Matches) {
  const Case& c = GetParam();
  const Set s(c.set);
  ASSERT_TRUE(s.ok) << c.set;
  const std::string str = bytesOf(s, c.str), pat = bytesOf(s, c.pat), esc = bytesOf(s, c.esc);
  const Call r = like(s, str, pat, c.esc ? esc.data() : nullptr, esc.size(), c.options);
  if (c.result != kAny) {
    EXPECT_EQ(r.result, c.result) << hex(str) << "| " << hex(pat);
  }
  EXPECT_EQ(r.status, c.status) << hex(str) << "| " << hex(pat);
}

const Case kSingleByte[] = {
    {"US7ASCII", "", "%", nullptr, 0, 0, 0},
    {"US7ASCII", "a", "", nullptr, 0, 0, 0},
    {"US7ASCII", "abc", "%", nullptr, 0, 1, 0},
    {"US7ASCII", "abc", "%%", nullptr, 0, 1, 0},
    {"US7ASCII", "ab", "__", nullptr, 0, 1, 0},
    {"US7ASCII", "abc", "__", nullptr, 0, 0, 0},
    {"US7ASCII", "a", "a%", nullptr, 0, 1, 0},
    {"US7ASCII", "ba", "%a", nullptr, 0, 1, 0},
    {"US7ASCII", "ab", "%a", nullptr, 0, 0, 0},
    {"US7ASCII", "xxabcx", "%abc%", nullptr, 0, 1, 0},
    {"US7ASCII", "abab", "%ab%b", nullptr, 0, 1, 0},
    {"US7ASCII", "100%", "100\\%", "\\", 0, 1, 0},
    {"US7ASCII", "1000", "100\\%", "\\", 0, 0, 0},
    {"US7ASCII", "a", "a\\", "\\", 0, 0, 256},
    {"US7ASCII", "ab", "a\\b", "\\", 0, 0, 256},
    {"US7ASCII", "b", "\\b", "\\", 0, 0, 256},
    {"US7ASCII", "xab", "%a\\b", "\\", 0, 0, 256},
    {"US7ASCII", "ab", "a\\b", "\\", LXK_OPT_ESCAPES_VALID, kAny, 0},
    {"US7ASCII", "a\\", "a\\", "\\", LXK_OPT_ESCAPES_VALID, kAny, 0},
    {"US7ASCII", "\\", "\\\\", "\\", 0, 1, 0},
    {"US7ASCII", "x\\y", "%\\\\%", "\\", 0, 1, 0},
    {"US7ASCII", "x\\", "%\\\\", "\\", 0, 1, 0},
    {"US7ASCII", "x_", "%\\_", "\\", 0, 1, 0},
    {"US7ASCII", "xy", "%\\_", "\\", 0, 0, 0},
    {"US7ASCII", "x\\y", "%\\\\_", "\\", 0, 1, 0},
    {"US7ASCII", "a%", "a\\%", "\\x", 0, 1, 0},  // first byte of a longer escape
    {"US7ASCII", "x:61 00 62", "x:61 00 62", nullptr, 0, 1, 0},
    {"US7ASCII", "x:61 00 62", "x:61 5F 62", nullptr, 0, 1, 0},
    {"US7ASCII", "x:61 58 62", "x:61 00 62", nullptr, 0, 0, 0},
    {"US7ASCII", "x:61 FF 62", "x:25 FF 25", nullptr, 0, 1, 0},
    // Escape equal to a wildcard: '%' escaped by itself.
    {"US7ASCII", "a%", "a%%", "%", 0, 1, 0},
    {"US7ASCII", "ab", "a%%", "%", 0, 0, 0},
    // Byte semantics in a multibyte set: '_' takes one byte.
    {"AL32UTF8", "\xC3\xA9", "__", nullptr, LXK_OPT_BYTEWISE, 1, 0},
    {"AL32UTF8", "\xC3\xA9", "_", nullptr, LXK_OPT_BYTEWISE, 0, 0},
    // EBCDIC: 0x6C and 0x6D are the wildcards, 0x25 and 0x5F literals.
    {"IBM037", "x:81 25", "x:81 25", nullptr, 0, 1, 0},
    {"IBM037", "x:81 82", "x:81 25", nullptr, 0, 0, 0},
    {"IBM037", "x:81 82 83", "x:81 6C", nullptr, 0, 1, 0},
    {"IBM037", "x:81 82", "x:81 6D", nullptr, 0, 1, 0},
    {"IBM037", "x:81 82", "x:81 5F", nullptr, 0, 0, 0},
    {"IBM037", "abc%", "abc\\%", "\\", 0, 1, 0},
    {"IBM037", "abcd", "abc\\%", "\\", 0, 0, 0},
    {"IBM1047", "x:81 82 83", "x:6C 83", nullptr, 0, 1, 0},
    // Byte semantics in a shift-sensitive EBCDIC set keeps the EBCDIC wildcards.
    {"IBM930", "x:C1 C2 C3", "x:C1 6C", nullptr, LXK_OPT_BYTEWISE, 1, 0},
    {"IBM930", "x:C1 25", "x:C1 25", nullptr, LXK_OPT_BYTEWISE, 1, 0},
    {"IBM930", "x:C1 C2", "x:C1 25", nullptr, LXK_OPT_BYTEWISE, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(SingleByte, Edge, ::testing::ValuesIn(kSingleByte), edgeName);

const Case kUtf16[] = {
    // The fullwidth forms are wildcards in every UTF-16 matcher.
    {"AL16UTF16", "x:00 78 00 61", "x:FF 05 00 61", nullptr, 0, 1, 0},
    {"AL16UTF16", "x:00 78 00 61", "x:FF 05 00 61", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    {"AL16UTF16", "x:00 78 00 62", "x:FF 05 00 61", nullptr, 0, 0, 0},
    {"AL16UTF16", "x:00 78", "x:FF 3F", nullptr, 0, 1, 0},
    // Code units: odd pattern, short string.
    {"AL16UTF16", "x:00 61", "x:00 25 00", nullptr, 0, 0, 256},
    {"AL16UTF16", "x:00", "x:00 25", nullptr, 0, 0, 0},
    // '_' against a supplementary character: one code unit, or one code point.
    {"AL16UTF16", "\U0001F600", "_", nullptr, 0, 0, 0},
    {"AL16UTF16", "\U0001F600", "__", nullptr, 0, 1, 0},
    {"AL16UTF16", "\U0001F600", "_", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    {"AL16UTF16", "\U0001F600", "__", nullptr, LXK_OPT_CODEPOINTS, 0, 0},
    {"AL16UTF16", "x:D8 00 00 61", "_", nullptr, LXK_OPT_CODEPOINTS, 1, 0},  // lone high
    // Code-point escapes: one byte, or a lone low surrogate, are refused.
    {"AL16UTF16", "a%", "a\\%", "x:00", LXK_OPT_CODEPOINTS, 0, 512},
    {"AL16UTF16", "a%", "a\\%", "x:DC 00", LXK_OPT_CODEPOINTS, 0, 512},
    {"AL16UTF16", "a%", "a\\%", "x:DC 00", LXK_OPT_CODEPOINTS | LXK_OPT_ESCAPES_VALID, kAny, 0},
    {"AL16UTF16", "a%", "a\\%", "\\", LXK_OPT_CODEPOINTS, 1, 0},
    {"AL16UTF16", "a\U0001F600", "a\U0001F600\U0001F600", "\U0001F600", LXK_OPT_CODEPOINTS, 1, 0},
    {"AL16UTF16", "a%", "a\\%", "\\", 0, 1, 0},
    {"AL16UTF16", "ab", "a\\b", "\\", 0, 0, 256},
    {"AL16UTF16", "ab", "a\\", "\\", LXK_OPT_CODEPOINTS, 0, 256},
    // Tail and middle: a segment never reaches into the part the tail took.
    {"AL16UTF16", "a1bb", "%a_bb%b", nullptr, 0, 0, 0},
    {"AL16UTF16", "a1bbb", "%a_bb%b", nullptr, 0, 1, 0},
    {"AL16UTF16", "xa", "%_", nullptr, 0, 1, 0},
    // Odd string length: the stray byte is no unit.
    {"AL16UTF16", "x:00 61 00", "x:00 61", nullptr, 0, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(Utf16, Edge, ::testing::ValuesIn(kUtf16), edgeName);

const Case kUtf8[] = {
    {"AL32UTF8", "xya",
     "\xEF\xBC\x85"
     "a",
     nullptr, 0, 1, 0},
    {"AL32UTF8", "xyb",
     "\xEF\xBC\x85"
     "a",
     nullptr, 0, 0, 0},
    {"AL32UTF8", "a\xC3\xA9", "a\xEF\xBC\xBF", nullptr, 0, 1, 0},
    {"AL32UTF8", "a\xC3\xA9", "a\xEF\xBC\xBF", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    {"AL32UTF8", "a%", "a\\%", "\\", 0, 1, 0},
    {"AL32UTF8", "ab", "a\\%", "\\", 0, 0, 0},
    {"AL32UTF8", "ab", "a\\", "\\", 0, 0, 256},
    {"AL32UTF8", "ab", "a\\b", "\\", LXK_OPT_CODEPOINTS, 0, 256},
    {"AL32UTF8",
     "\xE2\x82\xAC"
     "ab",
     "\xE2\x82\xAC"
     "a\\b",
     "\\", 0, 0, 256},
    // A two-byte escape is no escape in the class-table and code-point matchers.
    {"AL32UTF8", "abc", "a\xC3\xA9%", "\xC3\xA9", 0, 0, 0},
    {"AL32UTF8", "a\xC3\xA9z", "a\xC3\xA9%", "\xC3\xA9", 0, 1, 0},
    // Four-byte characters are one unit.
    {"AL32UTF8", "\xF0\x9F\x98\x80", "_", nullptr, 0, 1, 0},
    {"AL32UTF8", "\xF0\x9F\x98\x80", "_", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    // Six-byte pairs: two units in the class-table matcher, one code point.
    {"UTF8", "x:ED A0 BD ED B8 80", "_", nullptr, 0, 0, 0},
    {"UTF8", "x:ED A0 BD ED B8 80", "__", nullptr, 0, 1, 0},
    {"UTF8", "x:ED A0 BD ED B8 80", "_", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    {"UTF8", "x:61 ED A0 BD ED B8 80", "%_", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    {"UTF8", "x:61 ED A0 BD ED B8 80", "a_", nullptr, LXK_OPT_CODEPOINTS, 1, 0},
    {"UTF8", "x:61 ED A0 BD ED B8 80", "x:25 ED B8 80", nullptr, 0, 1, 0},
    // Cut and invalid bytes: no read outside, no crash.
    {"AL32UTF8", "x:61 E2 82", "a%", nullptr, 0, 1, 0},
    {"AL32UTF8", "x:61 E2", "%\xE2\x82\xAC", nullptr, 0, 0, 0},
    {"AL32UTF8", "x:80 80 80", "%", nullptr, 0, 1, 0},
    {"AL32UTF8", "x:61 62", "x:25 F0 9F", nullptr, LXK_OPT_CODEPOINTS, 0, 0},
    {"UTF8", "x:ED A0 BD", "x:5F 5F", nullptr, LXK_OPT_CODEPOINTS, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Utf8, Edge, ::testing::ValuesIn(kUtf8), edgeName);

const Case kMultibyte[] = {
    // Shift_JIS 0x955C and GBK/Big5 trail bytes 0x5C, 0x5F are never escape or wildcard.
    {"SHIFT_JIS", "\xE8\xA1\xA8x", "\xE8\xA1\xA8%", "\\", 0, 1, 0},
    {"SHIFT_JIS", "x:95 5C", "x:95 5C", "\\", 0, 1, 0},
    {"SHIFT_JIS", "x:95 41", "x:95 5C", "\\", 0, 0, 0},
    {"SHIFT_JIS", "x:95 5C", "_", nullptr, 0, 1, 0},
    {"SHIFT_JIS", "x:95 5C", "__", nullptr, 0, 0, 0},
    {"SHIFT_JIS", "ab", "_", nullptr, 0, 0, 0},
    {"SHIFT_JIS", "%", "\\%", "\\", 0, 1, 0},
    {"SHIFT_JIS", "a", "\\%", "\\", 0, 0, 0},
    {"SHIFT_JIS", "a", "\\a", "\\", 0, 0, 256},
    {"SHIFT_JIS", "xab", "%ab", nullptr, 0, 1, 0},
    {"SHIFT_JIS", "xabx", "%ab", nullptr, 0, 0, 0},
    {"SHIFT_JIS", "x:83 5C 61", "x:25 61", nullptr, 0, 1, 0},
    {"SHIFT_JIS", "x:83 5C 83", "x:25 83", nullptr, 0, 1, 0},  // cut last character
    {"GBK", "x:81 5F", "x:81 5F", nullptr, 0, 1, 0},
    {"GBK", "x:81 41", "x:81 5F", nullptr, 0, 0, 0},
    {"GBK", "x:81 5C 61", "x:81 5C 25", "\\", 0, 1, 0},
    {"BIG5", "x:A4 5C", "x:A4 5C", "\\", 0, 1, 0},
    {"BIG5", "x:A4 5C 61", "x:25 61", nullptr, 0, 1, 0},
    // UTFE: 0x6C and 0x6D are the one-byte wildcards, 0x25 a literal.
    {"UTFE", "x:81 82", "x:81 6C", nullptr, 0, 1, 0},
    {"UTFE", "x:81 82", "x:81 6D", nullptr, 0, 1, 0},
    {"UTFE", "x:81 82", "x:81 25", nullptr, 0, 0, 0},
    {"UTFE", "x:81 25", "x:81 25", nullptr, 0, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(Multibyte, Edge, ::testing::ValuesIn(kMultibyte), edgeName);

// '%a%a%a%a%a%a%b%' against a long run of a's: each segment is placed once, so this
// finishes at once instead of trying every split.
TEST(LikeCost, ManyPercentsAgainstLongRun) {
  for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level2"}) {
    for (const char* set : {"US7ASCII", "AL32UTF8", "AL16UTF16", "SHIFT_JIS", "UTF32", "IBM930"}) {
      const Set s(set, collation);
      ASSERT_TRUE(s.ok) << set;
      const std::string str = enc(s, std::string(20000, 'a'));
      for (uint32_t opt : {0u, uint32_t(LXK_OPT_CODEPOINTS), uint32_t(LXK_OPT_COMPOSED)}) {
        EXPECT_EQ(like(s, str, enc(s, "%a%a%a%a%a%a%b%"), nullptr, 0, opt).result, 0) << set;
        EXPECT_EQ(like(s, str, enc(s, "%a%a%a%a%a%a%b"), nullptr, 0, opt).result, 0) << set;
        EXPECT_EQ(like(s, str, enc(s, "%a%a%a%a%a%a%a"), nullptr, 0, opt).result, 1) << set;
        EXPECT_EQ(like(s, str, enc(s, "a%a_a%a%a%a%a%"), nullptr, 0, opt).result, 1) << set;
      }
    }
  }
}

// The skip table: used for head % L % tail, checked and ignored for other shapes, its
// entries clamped; never a read past the string.
TEST(LikeSkipTable, QuickSearch) {
  const Set s("US7ASCII");
  auto table = [](const std::string& lit) {
    std::vector<int32_t> t(256, int32_t(lit.size()) + 1);
    for (size_t k = 0; k < lit.size(); ++k) t[(unsigned char)lit[k]] = int32_t(lit.size() - k);
    return t;
  };
  const auto abc = table("abc");
  EXPECT_EQ(like(s, "xxabcx", "%abc%", nullptr, 0, 0, abc.data()).result, 1);
  EXPECT_EQ(like(s, "xxabx", "%abc%", nullptr, 0, 0, abc.data()).result, 0);
  EXPECT_EQ(like(s, "qxxabcx", "q%abc%x", nullptr, 0, 0, abc.data()).result, 1);
  EXPECT_EQ(like(s, "qabcx", "q%abc%bcx", nullptr, 0, 0, abc.data()).result, 0);
  // The string ends inside a window: the string is exactly its bytes on the heap.
  const std::string str = "xxxxab";
  std::vector<char> heap(str.begin(), str.end());
  EXPECT_EQ(
      like(s, std::string(heap.begin(), heap.end()), "%abc%", nullptr, 0, 0, abc.data()).result, 0);
  // A table for another shape is ignored.
  EXPECT_EQ(like(s, "xa1cx", "%a_c%", nullptr, 0, 0, abc.data()).result, 1);
  EXPECT_EQ(like(s, "xab", "%ab", nullptr, 0, 0, abc.data()).result, 1);
  EXPECT_EQ(like(s, "xaxbx", "%a%b%", nullptr, 0, 0, abc.data()).result, 1);
  // Entries outside 1 .. n + 1 are clamped: zero or negative shifts still advance, huge
  // ones stop at the string's end.
  std::vector<int32_t> bad(256, 0);
  EXPECT_EQ(like(s, "xxxxxxabc", "%abc%", nullptr, 0, 0, bad.data()).result, 1);
  std::fill(bad.begin(), bad.end(), -7);
  EXPECT_EQ(like(s, "xxxxxxabd", "%abc%", nullptr, 0, 0, bad.data()).result, 0);
  std::fill(bad.begin(), bad.end(), 1 << 30);
  EXPECT_EQ(like(s, "xxxxxxxxxxxxxxx", "%abc%", nullptr, 0, 0, bad.data()).result, 0);
  // Long haystacks go through the same search.
  std::string longStr(5000, 'x');
  longStr += "abc";
  EXPECT_EQ(like(s, longStr, "%abc%", nullptr, 0, 0, abc.data()).result, 1);
  longStr.back() = 'd';
  EXPECT_EQ(like(s, longStr, "%abc%", nullptr, 0, 0, abc.data()).result, 0);
}

// The byte search behind '%literal%' against a plain scan, at every length and offset
// near the vector block edges, each haystack exactly its bytes on the heap.
TEST(LikeSearch, FindBytesAgreesWithScan) {
  std::string alphabet = "ab";
  for (uint32_t hl = 0; hl < 150; ++hl) {
    for (uint32_t nl = 1; nl <= 20 && nl <= hl + 1; ++nl) {
      for (uint32_t at : {0u, 1u, 15u, 16u, 17u, 31u, 63u, 64u, 65u, 100u, 140u}) {
        std::vector<uint8_t> hay(hl, 'a');
        std::vector<uint8_t> nd(nl, 'a');
        nd.back() = 'b';
        if (at + nl <= hl)
          for (uint32_t k = 0; k < nl; ++k) hay[at + k] = nd[k];
        int64_t want = -1;
        for (uint32_t k = 0; k + nl <= hl && want < 0; ++k)
          if (memcmp(hay.data() + k, nd.data(), nl) == 0) want = k;
        ASSERT_EQ(lxk::like::findBytes(hay.data(), hl, nd.data(), nl), want) << hl << " " << nl;
      }
    }
  }
}

}  // namespace

// The entry: the handle asks for linguistic comparison when it has a collation (or a
// comparison mode) and its linguistic-match bit; option 0x2 asks for it in any case.
TEST(LikeEntry, LinguisticRequiredTest) {
  const Set ci("AL32UTF8", "und-u-ks-level2");
  ASSERT_TRUE(ci.ok);
  ASSERT_NE(ci.h.csFlags2 & LXK_CS2_LINGUISTIC_MATCH, 0u);
  EXPECT_EQ(like(ci, "ABC", "a%", nullptr, 0, 0).result, 1);
  Set off = ci;  // the same collation without the linguistic-match bit: binary
  off.h.csFlags2 &= ~uint32_t(LXK_CS2_LINGUISTIC_MATCH);
  EXPECT_EQ(like(off, "ABC", "a%", nullptr, 0, 0).result, 0);
  EXPECT_EQ(like(off, "ABC", "a%", nullptr, 0, LXK_OPT_LINGUISTIC).result, 1);
  // Every class goes the same way.
  for (const char* set : {"ISO-8859-1", "AL16UTF16", "SHIFT_JIS", "IBM930", "UTF32"}) {
    const Set s(set, "und-u-ks-level2");
    ASSERT_TRUE(s.ok) << set;
    EXPECT_EQ(like(s, enc(s, "ABC"), enc(s, "a%"), nullptr, 0, 0).result, 1) << set;
    Set b = s;
    b.h.csFlags2 &= ~uint32_t(LXK_CS2_LINGUISTIC_MATCH);
    EXPECT_EQ(like(b, enc(b, "ABC"), enc(b, "a%"), nullptr, 0, 0).result, 0) << set;
  }
}

// Null or empty string or pattern: 0 at once, status 0, flag bytes cleared, nothing read.
TEST(LikeEntry, EmptyInput) {
  const Set s("AL32UTF8");
  uint32_t status = 77;
  uint8_t f1 = 1, f2 = 2;
  NlsContext ctx = s.ctx;
  EXPECT_EQ(
      lxkLike(nullptr, 5, "%", 1, nullptr, 0, &f1, 0, &f2, 0, nullptr, 0, &status, &s.h, &ctx), 0);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(f1, 0);
  EXPECT_EQ(f2, 0);
  EXPECT_EQ(lxkLike("a", 1, nullptr, 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                    &s.h, &ctx),
            0);
  EXPECT_EQ(like(s, "a", "", nullptr, 0, 0).status, 0u);
  EXPECT_EQ(like(s, "", "a\\", "\\", 1, 0).status, 0u);  // nothing is validated
}

// Patterns of ASCII literals and '%' only (L, L%, %L, %L%) take a byte compare or a byte
// search without walking units. Over strings of any bytes, including cut-short and
// four-byte forms next to ASCII, their answers must equal the unit walk's, reached here by
// an escape that the pattern does not contain.
namespace {

TEST(LikeEdge, ExactShapesAgreeWithTheUnitWalk) {
  struct Cfg {
    const char* set;
    uint32_t options;
  };
  const Cfg cfgs[] = {{"US7ASCII", 0},
                      {"ISO-8859-1", 0},
                      {"AL32UTF8", 0},
                      {"AL32UTF8", LXK_OPT_CODEPOINTS},
                      {"AL32UTF8", LXK_OPT_BYTEWISE},
                      {"UTF8", 0},
                      {"UTF8", LXK_OPT_CODEPOINTS}};
  // Single bytes, and leads of four-byte forms and of surrogate pairs.
  const std::string pieces[] = {
      "a",    "b", "c", std::string(1, '\0'), "\x7F",     "\x80",    "\xBF", "\xC3", "\xA9",
      "\xE2", "%", "_", "\xF0\x90",           "\xED\xA0", "\xED\xB0"};
  const char* shapes[] = {"", "%", "%%"};
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t k) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % k;
  };
  for (const Cfg& c : cfgs) {
    Set set(c.set);
    ASSERT_TRUE(set.ok) << c.set;
    int matches = 0;
    for (int i = 0; i < 4000; ++i) {
      std::string lit;
      for (uint32_t k = 1 + rnd(4); k > 0; --k) lit += "abc\x7F"[rnd(4)];
      const std::string p = std::string(shapes[rnd(3)]) + lit + shapes[rnd(3)];
      std::string s;
      for (uint32_t k = 1 + rnd(10); k > 0; --k) {
        if (rnd(3) == 0) s += lit;
        s += pieces[rnd(std::size(pieces))];
      }
      if (rnd(2) == 0) s += lit;
      const Call fast = like(set, s, p, nullptr, 0, c.options);
      const Call walk = like(set, s, p, "#", 1, c.options);
      ASSERT_EQ(fast.result, walk.result)
          << c.set << " options " << c.options << "\nstring  " << hex(s) << "\npattern " << p;
      ASSERT_EQ(fast.status, walk.status) << hex(p);
      matches += fast.result;
    }
    EXPECT_GT(matches, 400) << c.set;
    EXPECT_LT(matches, 3600) << c.set;
  }
}

}  // namespace
