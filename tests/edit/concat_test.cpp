// CONCAT on its five paths: the usual cases, cuts at every capacity (always a well-formed
// prefix of the concatenation, 2 and 6 exactly on a cut), the shift-in byte at the end, a
// first string cut in a shift-sensitive set, and surrogates in UTF-16.
#include <gtest/gtest.h>

#include "edit_support.h"

using namespace edittest;

namespace {

const Class kClasses[] = {Class::SingleAscii, Class::SingleEbcdic, Class::Utf8,    Class::Utf8Pairs,
                          Class::Utfe,        Class::Utf16,        Class::Utf16LE, Class::Ucs2,
                          Class::Utf32,       Class::Multibyte,    Class::Shift};

struct R {
  uint64_t n;
  uint32_t err;
  uint32_t status;
  std::string bytes;
};

// CONCAT of a and b in exact-size heap blocks.
R concat(Set& s, const std::string& a, const std::string& b, uint64_t cap) {
  Out o(cap);
  const Exact x(a), y(b);
  R r{0, 77, 0, {}};
  s.ctx.status = 0;
  r.n = lxkConcat(o.data(), cap, x.data(), x.size(), y.data(), y.size(), &r.err, &s.h, &s.ctx);
  r.status = s.ctx.status;
  EXPECT_TRUE(o.intact()) << s.name << " cap " << cap;
  EXPECT_LE(r.n, cap);
  r.bytes = o.str(r.n);
  return r;
}

class ConcatBySet : public ::testing::TestWithParam<Class> {
 protected:
  void SetUp() override {
    set_ = setOf(GetParam());
    if (set_.name.empty()) GTEST_SKIP() << "no registered set of class " << className(GetParam());
  }
  Set set_;
};

// Every capacity for pairs of strings mixing one-byte, two-byte, wide and supplementary
// characters: the result decodes, is a prefix of the concatenation, and reports a cut
// exactly when it is shorter than the whole.
TEST_P(ConcatBySet, CapacitySweep) {
  const char* parts[] = {"",
                         "ab",
                         "\xC3\xA9",
                         "x\xE5\xAD\x97y",
                         "\xE5\xAD\x97\xE5\xAD\x97",
                         ("\xF0\x90\x90\x80"
                          "a"),
                         "a\xE3\x81\x82"};
  int pairs = 0;
  for (const char* pa : parts)
    for (const char* pb : parts) {
      std::string a, b;
      if (!enc(set_, pa, a) || !enc(set_, pb, b)) continue;
      ++pairs;
      const std::string whole = std::string(pa) + pb;
      R full = concat(set_, a, b, a.size() + b.size() + 2);
      std::string got;
      ASSERT_TRUE(dec(set_, full.bytes, got)) << set_.name << " " << hex(full.bytes);
      EXPECT_EQ(got, whole) << set_.name;
      if (a.empty() && b.empty()) {
        EXPECT_EQ(full.err, 77u);  // nothing written
        continue;
      }
      EXPECT_EQ(full.err, 0u);
      for (uint64_t cap = 0; cap <= full.n + 1; ++cap) {
        R r = concat(set_, a, b, cap);
        ASSERT_TRUE(dec(set_, r.bytes, got)) << set_.name << " cap " << cap << " " << hex(r.bytes);
        EXPECT_EQ(whole.compare(0, got.size(), got), 0)
            << set_.name << " " << pa << "+" << pb << " cap " << cap << " " << hex(r.bytes);
        const bool cut = cap < full.n;
        EXPECT_EQ(r.err == 2 && r.status == 6, cut) << set_.name << " cap " << cap;
        if (!cut) {
          EXPECT_EQ(r.bytes, full.bytes);
        }
      }
    }
  EXPECT_GT(pairs, 4);
}

TEST_P(ConcatBySet, BothEmptyWritesNothing) {
  uint32_t err = 77;
  set_.ctx.status = 99;
  uint8_t out[4];
  EXPECT_EQ(lxkConcat(out, 4, "", 0, "", 0, &err, &set_.h, &set_.ctx), 0u);
  EXPECT_EQ(err, 77u);
  EXPECT_EQ(set_.ctx.status, 99u);
}

INSTANTIATE_TEST_SUITE_P(Sets, ConcatBySet, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(className(info.param)); });

TEST(Concat, PartCases) {
  Set sb = setOf(Class::SingleAscii), u8 = setOf(Class::Utf8), u16 = setOf(Class::Utf16);
  ASSERT_FALSE(sb.name.empty());
  R r = concat(sb, "abc", "def", 5);
  EXPECT_EQ(r.bytes, "abcde");
  EXPECT_EQ(r.err, 2u);
  EXPECT_EQ(r.status, 6u);
  r = concat(sb, "", "def", 2);
  EXPECT_EQ(r.bytes, "de");
  r = concat(sb, "abc", "", 0);
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err, 2u);
  ASSERT_FALSE(u8.name.empty());
  r = concat(u8, "ab", "c\xC3\xA9", 4);
  EXPECT_EQ(r.bytes, "abc");
  EXPECT_EQ(r.err, 2u);
  r = concat(u8, "ab\xC3\xA9", "zz", 3);  // the first string cut: the second not looked at
  EXPECT_EQ(r.bytes, "ab");
  // A trailing partial character is dropped without a cut.
  r = concat(u8, "ab\xC3", "", 8);
  EXPECT_EQ(r.bytes, "ab");
  EXPECT_EQ(r.err, 0u);
  ASSERT_FALSE(u16.name.empty());
  r = concat(u16,
             std::string("\x00"
                         "a\x00",
                         3),
             "", 8);
  EXPECT_EQ(r.bytes, std::string("\x00"
                                 "a",
                                 2));
  EXPECT_EQ(r.err, 0u);
}

// UTF-16: a cut never ends on a high surrogate without its low half, and after a cut of
// the first string the second is dropped.
TEST(Concat, Utf16SurrogatePairs) {
  Set s = setOf(Class::Utf16);
  ASSERT_FALSE(s.name.empty());
  const std::string pair = enc(s, "\xF0\x90\x90\x80");  // D8 01 DC 00
  ASSERT_EQ(pair.size(), 4u);
  const std::string a = enc(s, "a") + pair;
  R r = concat(s, a, enc(s, "b"), 4);
  EXPECT_EQ(r.bytes, enc(s, "a"));
  EXPECT_EQ(r.err, 2u);
  r = concat(s, enc(s, "a"), pair, 5);
  EXPECT_EQ(r.bytes, enc(s, "a"));
  EXPECT_EQ(r.status, 6u);
}

// Shift-sensitive: the result is closed with the shift-in byte; with no byte to spare the
// last double-byte character gives way; a first string cut drops the second.
TEST(Concat, ShiftSensitiveEnds) {
  Set s = setOf(Class::Shift);
  ASSERT_FALSE(s.name.empty());
  const std::string w = enc(s, "\xE5\xAD\x97\xE5\xAD\x97");  // SO d1 d1 d2 d2 SI
  ASSERT_EQ(w.size(), 6u);
  const std::string open = w.substr(0, 5);  // without its shift-in
  R r = concat(s, "", open, 6);
  EXPECT_EQ(hex(r.bytes), hex(w));
  r = concat(s, "", open, 5);  // no byte to spare
  EXPECT_EQ(r.n, 4u);
  EXPECT_EQ(hex(r.bytes), hex(enc(s, "\xE5\xAD\x97")));
  EXPECT_EQ(r.err, 2u);
  for (uint64_t cap = 0; cap <= 3; ++cap) {  // giving back never runs below the start
    r = concat(s, w, "", cap);
    std::string got;
    ASSERT_TRUE(dec(s, r.bytes, got)) << cap << " " << hex(r.bytes);
    EXPECT_EQ(got, "") << cap;
  }
  r = concat(s, w + enc(s, "a"), enc(s, "b"), 6);
  std::string got;
  ASSERT_TRUE(dec(s, r.bytes, got));
  EXPECT_EQ(got, "\xE5\xAD\x97\xE5\xAD\x97") << hex(r.bytes);
  EXPECT_EQ(r.err, 2u);
}

}  // namespace

namespace {

// Shift-sensitive sets: a last double-byte character cut short in either string is
// dropped (not reported as a cut), whatever comes after it; nothing copies half of one.
TEST(Concat, ShiftSensitiveCutCharacter) {
  const std::vector<Set> sets = setsWhere([](const Set& s) { return s.shift(); });
  ASSERT_FALSE(sets.empty());
  for (Set s : sets) {
    const std::string w = enc(s, "\xE4\xB8\xAD");  // SO d1 d2 SI
    ASSERT_EQ(w.size(), 4u) << s.name;
    const std::string half = w.substr(0, 2), open = w.substr(0, 3), a = enc(s, "a"),
                      b = enc(s, "b");
    const std::string cases[][3] = {
        {half, w, w}, {a + half, b, a + b}, {open + w.substr(1, 1), b, w + b},
        {a, half, a}, {half, half, ""},     {w + half, open, w.substr(0, 3) + w.substr(1)},
    };
    for (const auto& c : cases)
      for (uint64_t cap : {c[2].size(), c[2].size() + 3}) {
        R r = concat(s, c[0], c[1], cap);
        EXPECT_EQ(hex(r.bytes), hex(c[2])) << s.name << " " << hex(c[0]) << " + " << hex(c[1]);
        EXPECT_EQ(r.err, 0u) << s.name << " " << hex(c[0]) << " + " << hex(c[1]);
      }
  }
}

}  // namespace

namespace {

// A supplementary character whose high half ends the first string and whose low half
// opens the second (two code units in the UTF-16 sets, two three-byte halves in UTF8,
// two four-byte halves in UTFE; AL16UTF16LE and UTFE step a lone half apart from a pair):
// joined whole when both fit, and at every smaller capacity a well-formed prefix, so a
// cut that keeps nothing of the second string gives up the high half as well. UCS2 takes
// the pair's units as AL16UTF16 writes and reads them.
TEST(Concat, SurrogatePairAcrossTheStrings) {
  for (const char* name : {"AL16UTF16", "UCS2", "UTF8", "AL16UTF16LE", "UTFE"}) {
    Set s, text;
    ASSERT_TRUE(open(name, s)) << name;
    ASSERT_TRUE(open(std::string(name) == "UCS2" ? "AL16UTF16" : name, text));
    const std::string pair = enc(text, "\xF0\x9F\x98\x80");
    ASSERT_TRUE(pair.size() == 4 || pair.size() == 6 || pair.size() == 8) << name;
    const std::string a = enc(s, "a") + pair.substr(0, pair.size() / 2),
                      b = pair.substr(pair.size() / 2) + enc(s, "b");
    const std::string whole =
        "a\xF0\x9F\x98\x80"
        "b";
    R full = concat(s, a, b, a.size() + b.size());
    EXPECT_EQ(hex(full.bytes), hex(enc(text, whole))) << name;
    for (uint64_t cap = 0; cap < full.n; ++cap) {
      R r = concat(s, a, b, cap);
      std::string got;
      if (!dec(text, r.bytes, got)) {
        ADD_FAILURE() << name << " cap " << cap << " " << hex(r.bytes);
        continue;
      }
      EXPECT_EQ(whole.compare(0, got.size(), got), 0) << name << " cap " << cap;
      EXPECT_EQ(r.err, 2u);
    }
  }
}

}  // namespace
