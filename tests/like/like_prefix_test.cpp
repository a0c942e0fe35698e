// lxkLikPatPref: the head, its lengths, the shape word and the failures, by class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/names.h"
#include "like_support.h"

namespace {

using namespace liketest;

// Holds lxkLikPatPref to expected outputs: for a LIKE pattern and an optional escape it must give
// the literal head, its length in bytes and in characters, a shape and an error. The Prefix suite
// makes one call for each row of kCases, after bytesOf has turned the row's text or x: hex
// notation into bytes of the row's set. PrefixFailures adds failing calls that need their own
// setup, and PrefixLinguistic repeats patterns with and without a collation, where the result
// drops to 0 but the shape must stay.
struct PrefixCase {
  const char* set;
  const char* pat;
  // nullptr passes no escape at all, while "x:" passes a non-null pointer with length 0, which the
  // table expects to fail with 512.
  const char* esc;
  int result;
  uint8_t shape;
  const char* head;  // expected head bytes (same notation as pat)
  // Counts characters, not bytes: the AL32UTF8 head C3 A9 74 C3 A9 is five bytes long but has 3
  // here.
  uint64_t headChars;
  uint32_t error;  // 0: success
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << c.set << ": '" << (c.pat ? c.pat : "NULL") << "'";
  if (c.esc) *os << " ESCAPE '" << c.esc << "'";
}

class Prefix : public ::testing::TestWithParam<PrefixCase> {};

// The set, the pattern and the escape when there is one.
std::string prefixName(const ::testing::TestParamInfo<PrefixCase>& i) {
  const PrefixCase& c = i.param;
  // The escape has to be part of the name, because gtest wants unique names: US7ASCII "abc" stands
  // in three rows that differ only in having no escape, a doubled one or an empty one.
  return fixture::caseName(
      {c.set, c.pat ? c.pat : "null", c.esc ? std::string("esc ") + c.esc : ""});
}

TEST_P(Prefix, Analyses) {
  const PrefixCase& c = GetParam();
  const Set s(c.set);
  ASSERT_TRUE(s.ok) << c.set;
  const std::string pat = bytesOf(s, c.pat), esc = bytesOf(s, c.esc), head = bytesOf(s, c.head);
  std::vector<char> buf(pat.size() + 1, '\x7E');
  // The outputs start at values that no row expects, so one that the call leaves unwritten fails
  // its check. This covers failing rows too, which still expect a shape of 0 and definite head
  // lengths.
  uint64_t hb = 99, hc = 99;
  uint8_t shape = 0xEE;
  uint32_t err = 0;
  NlsContext ctx = s.ctx;
  // The argument after the buffer is 0 here, yet every row expects its whole head in buf, which
  // has room for the entire pattern and one byte more.
  const int r = lxkLikPatPref(pat.data(), pat.size(), c.esc ? esc.data() : nullptr, esc.size(),
                              buf.data(), 0, &hb, &hc, &shape, &err, &s.h, &ctx);
  EXPECT_EQ(r, c.result) << hex(pat);
  EXPECT_EQ(err, c.error) << hex(pat);
  EXPECT_EQ(shape, c.shape) << hex(pat);
  EXPECT_EQ(hb, head.size()) << hex(pat);
  EXPECT_EQ(hc, c.headChars) << hex(pat);
  // A wrong hb, such as the initial 99, must not make the string below read past the end of buf.
  if (hb <= buf.size()) {
    EXPECT_EQ(hex(std::string(buf.data(), hb)), hex(head)) << hex(pat);
  }
}

// In these rows the result is 1 only with shape 0x01, a pattern without wildcards, or 0x06, a head
// followed by one final percent. For example, a\%b% with the backslash as escape gives the head
// a%b of 3 characters, since the first percent is escaped, and the last percent makes it 0x06. In
// SHIFT_JIS 95 5C 25 the byte 5C is the second half of a character and no escape, so 25 remains a
// wildcard.
const PrefixCase kCases[] = {
    // Single byte.
    {"US7ASCII", "", nullptr, 1, 0x01, "", 0, 0},
    {"US7ASCII", "abc", nullptr, 1, 0x01, "abc", 3, 0},
    {"US7ASCII", "abc%", nullptr, 1, 0x06, "abc", 3, 0},
    {"US7ASCII", "abc_", nullptr, 0, 0x0A, "abc", 3, 0},
    {"US7ASCII", "abc%d", nullptr, 0, 0x10, "abc", 3, 0},
    {"US7ASCII", "abc%%", nullptr, 0, 0x10, "abc", 3, 0},
    {"US7ASCII", "%abc", nullptr, 0, 0x20, "", 0, 0},
    {"US7ASCII", "_b%", nullptr, 0, 0x20, "", 0, 0},
    {"US7ASCII", "%", nullptr, 0, 0x40, "", 0, 0},
    {"US7ASCII", "%%", nullptr, 0, 0x40, "", 0, 0},
    {"US7ASCII", "_%", nullptr, 0, 0x40, "", 0, 0},
    {"US7ASCII", "a\\%b%", "\\", 1, 0x06, "a%b", 3, 0},
    {"US7ASCII", "\\%%", "\\", 1, 0x06, "%", 1, 0},
    {"US7ASCII", "a\\\\%", "\\", 1, 0x06, "a\\", 2, 0},
    {"US7ASCII", "%\\%", "\\", 0, 0x20, "", 0, 0},
    {"US7ASCII", "%\\\\", "\\", 0, 0x20, "", 0, 0},
    {"US7ASCII", "a%\\\\b", "\\", 0, 0x10, "a", 1, 0},
    {"US7ASCII", "a\\", "\\", 0, 0x00, "", 0, 512},
    {"US7ASCII", "a\\b", "\\", 0, 0x00, "", 0, 512},
    {"US7ASCII", "a%\\b", "\\", 0, 0x00, "a", 1, 512},  // phase 2 keeps the head
    {"US7ASCII", "abc", "\\\\", 0, 0x00, "", 0, 512},   // two-byte escape
    {"US7ASCII", "abc", "x:", 0, 0x00, "", 0, 512},     // non-null escape, length 0
    // EBCDIC: 0x6C and 0x6D.
    {"IBM037", "x:81 82 6C", nullptr, 1, 0x06, "x:81 82", 2, 0},
    {"IBM037", "x:81 82 25", nullptr, 1, 0x01, "x:81 82 25", 3, 0},
    {"IBM037", "x:81 6D", nullptr, 0, 0x0A, "x:81", 1, 0},
    // UTF-16 (w = 2).
    {"AL16UTF16", "x:00 61 FF 05", nullptr, 1, 0x06, "x:00 61", 1, 0},
    {"AL16UTF16", "x:00 61 00 62 00", nullptr, 1, 0x01, "x:00 61 00 62", 2, 0},
    {"AL16UTF16", "x:00 61 00 25 00", nullptr, 0, 0x10, "x:00 61", 1, 0},
    {"AL16UTF16", "x:00 61 00 5C 00 25 00 25", "x:00 5C", 1, 0x06, "x:00 61 00 25", 2, 0},
    {"AL16UTF16", "x:00 61 00 5C 00 62", "x:00 5C", 0, 0x00, "", 0, 256},
    {"AL16UTF16", "x:00 61", "x:5C", 0, 0x00, "", 0, 512},
    {"AL16UTF16", "", "x:00 5C", 1, 0x01, "", 0, 0},
    // UTF-8 family.
    {"AL32UTF8", "a\xEF\xBC\xBF", nullptr, 0, 0x0A, "a", 1, 0},
    {"AL32UTF8", "%\xEF\xBC\x85", nullptr, 0, 0x40, "", 0, 0},
    {"AL32UTF8", "\xC3\xA9t\xC3\xA9%", nullptr, 1, 0x06, "\xC3\xA9t\xC3\xA9", 3, 0},
    {"AL32UTF8", "a\\", "\\", 0, 0x00, "", 0, 256},
    {"AL32UTF8", "a\\b", "\\", 0, 0x00, "", 0, 256},
    {"AL32UTF8", "a%\\b", "\\", 0, 0x00, "a", 1, 256},
    {"AL32UTF8", "a\xC3\xA9%%", "\xC3\xA9", 1, 0x06, "a%", 2, 0},  // two-byte escape
    {"AL32UTF8", "abc", "ab", 0, 0x00, "", 0, 512},
    {"AL32UTF8", "x:61 E2 82", nullptr, 1, 0x01, "x:61 E2 82", 2, 0},  // cut last character
    // Class-table multibyte.
    {"SHIFT_JIS", "x:95 5C 25", "\\", 1, 0x06, "x:95 5C", 1, 0},
    {"SHIFT_JIS", "x:95 5C 5F", nullptr, 0, 0x0A, "x:95 5C", 1, 0},
    {"SHIFT_JIS", "a\\b", "\\", 0, 0x00, "", 0, 256},
    {"SHIFT_JIS", "a%\\b", "\\", 0, 0x00, "a", 1, 256},
    {"SHIFT_JIS", "x:61 81 93", nullptr, 1, 0x06, "a", 1, 0},  // fullwidth percent
    {"GBK", "x:81 5F 25", nullptr, 1, 0x06, "x:81 5F", 1, 0},
    {"BIG5", "x:A4 5C 5C 25 25", "\\", 1, 0x06, "x:A4 5C 25", 2, 0},
    {"UTFE", "x:81 6C", nullptr, 1, 0x06, "x:81", 1, 0},
    {"UTFE", "x:81 25", nullptr, 1, 0x01, "x:81 25", 2, 0},
    {"UTF32", "x:00 00 00 61 00 00 00 25", nullptr, 1, 0x06, "x:00 00 00 61", 1, 0},
    // Cursor class (IBM930, EBCDIC-based): 0x6C and 0x6D are the one-byte wildcards; a
    // head that ends in double-byte mode is closed with the shift-in byte, which counts
    // in its length only when no wildcard follows.
    {"IBM930", "x:62 63 6C", nullptr, 1, 0x06, "x:62 63", 2, 0},
    {"IBM930", "x:62 25", nullptr, 1, 0x01, "x:62 25", 2, 0},
    {"IBM930", "x:62 6D", nullptr, 0, 0x0A, "x:62", 1, 0},
    {"IBM930", "x:0E 45 5C 0F", nullptr, 1, 0x01, "x:0E 45 5C 0F", 1, 0},
    {"IBM930", "x:0E 45 5C 0F 6C", nullptr, 1, 0x06, "x:0E 45 5C", 1, 0},
    {"IBM930", "x:62 E0 6C 6C", "x:E0", 1, 0x06, "x:62 6C", 2, 0},
    {"IBM930", "x:62 E0 63", "x:E0", 0, 0x00, "", 0, 512},
    {"IBM930", "x:62 6C E0 63", "x:E0", 0, 0x00, "x:62", 1, 256},
    {"IBM930", "x:62", "x:E0 E0", 0, 0x00, "", 0, 512},
};
INSTANTIATE_TEST_SUITE_P(Classes, Prefix, ::testing::ValuesIn(kCases), prefixName);

TEST(PrefixFailures, NullHeadBufferTouchesNothing) {
  const Set s("US7ASCII");
  uint64_t hb = 5, hc = 6;
  uint8_t shape = 7;
  uint32_t err = 0;
  NlsContext ctx = s.ctx;
  EXPECT_EQ(lxkLikPatPref("a%", 2, nullptr, 0, nullptr, 0, &hb, &hc, &shape, &err, &s.h, &ctx), 0);
  EXPECT_EQ(err, 512u);
  EXPECT_EQ(hb, 5u);
  EXPECT_EQ(hc, 6u);
  EXPECT_EQ(shape, 7);
  // The error pointer may be null as well: the same failure then shows in the return value alone.
  EXPECT_EQ(lxkLikPatPref("a%", 2, nullptr, 0, nullptr, 0, &hb, &hc, &shape, nullptr, &s.h, &ctx),
            0);
}

}  // namespace

// Under a collation the handle requires, strings equal to the head need not begin with its
// bytes: the head decides nothing, in every class, though the shape stays what it is.
TEST(PrefixLinguistic, HeadDecidesNothing) {
  struct {
    const char* set;
    const char* pat;
    uint8_t shape;
  } cases[] = {{"US7ASCII", "abc%", 0x06},        {"IBM037", "abc", 0x01},
               {"AL32UTF8", "abc%", 0x06},        {"AL16UTF16", "abc", 0x01},
               {"SHIFT_JIS", "abc%", 0x06},       {"IBM930", "x:62 63 6C", 0x06},
               {"IBM930", "x:0E 45 5C 0F", 0x01}, {"UTF32", "abc%", 0x06}};
  for (const auto& c : cases)
    for (const char* coll : {static_cast<const char*>(nullptr), "und-u-ks-level2"}) {
      const Set s(c.set, coll);
      ASSERT_TRUE(s.ok) << c.set;
      const std::string pat = bytesOf(s, c.pat);
      std::vector<char> buf(pat.size() + 1);
      uint64_t hb = 0, hc = 0;
      uint8_t shape = 0;
      uint32_t err = 0;
      NlsContext ctx = s.ctx;
      const int r = lxkLikPatPref(pat.data(), pat.size(), nullptr, 0, buf.data(), buf.size(), &hb,
                                  &hc, &shape, &err, &s.h, &ctx);
      // The run without a collation is the control: the same pattern gives 1 there, so the 0 comes
      // from the collation and not from the row.
      EXPECT_EQ(r, coll ? 0 : 1) << c.set << " " << c.pat;
      EXPECT_EQ(shape, c.shape) << c.set << " " << c.pat;
      EXPECT_EQ(err, 0u);
    }
}

// A double-byte character cut short at the end of the pattern cannot be copied into the
// head: 256, with no escape in force.
TEST(PrefixFailures, CutCharacterInTheHead) {
  const Set s("IBM930");
  // 0E opens double-byte mode and 45 5C is a whole character, so the final 6C is the first half of
  // another one and not the wildcard. In the table row 0E 45 5C 0F 6C the 0F ends that mode first,
  // and 6C counts as a percent.
  const std::string pat = unhex("0E 45 5C 6C");
  std::vector<char> buf(pat.size() + 1);
  uint64_t hb = 9, hc = 9;
  uint8_t shape = 9;
  uint32_t err = 0;
  NlsContext ctx = s.ctx;
  EXPECT_EQ(lxkLikPatPref(pat.data(), pat.size(), nullptr, 0, buf.data(), buf.size(), &hb, &hc,
                          &shape, &err, &s.h, &ctx),
            0);
  EXPECT_EQ(err, 256u);
  EXPECT_EQ(shape, 0);
}
