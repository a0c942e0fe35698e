// TRIM, LTRIM and RTRIM in every class of set and each strategy: the usual cases, the
// default set (a two- or four-byte space in fixed-width and UTF-16 sets), the single-
// character rule of option 4, the zero-copy result, shift-sensitive positions, the
// linguistic strategy, and capacity sweeps.
#include <gtest/gtest.h>

#include "edit_support.h"

using namespace edittest;

namespace {

const Class kClasses[] = {Class::SingleAscii, Class::SingleEbcdic, Class::Utf8,    Class::Utf8Pairs,
                          Class::Utfe,        Class::Utf16,        Class::Utf16LE, Class::Ucs2,
                          Class::Utf32,       Class::Multibyte,    Class::Shift};

struct Result {
  const void* ptr = nullptr;
  int64_t offset = -1;  // where a result that points into the source starts there
  uint64_t len = 0;
  uint32_t err = 0;
  uint32_t status = 0;
  std::string bytes;
};

// TRIM of src (and the set) in exact-size heap blocks; cap 0 asks for no copy.
Result trim(Set& s, const std::string& src, const std::string* set, uint32_t options, uint64_t cap,
            bool useErr = true) {
  Result r;
  Out o(cap);
  const Exact in(src), t(set ? *set : std::string());
  r.err = 77;
  r.ptr =
      lxkTrim(&r.len, cap ? o.data() : nullptr, cap, in.data(), in.size(), set ? t.data() : nullptr,
              t.size(), options, useErr ? &r.err : nullptr, &s.h, &s.ctx);
  r.status = s.ctx.status;
  EXPECT_TRUE(o.intact()) << s.name << " cap " << cap;
  if (cap) {
    EXPECT_LE(r.len, cap);
    if (r.ptr) {
      EXPECT_EQ(r.ptr, o.data());
    }
  } else if (r.ptr) {
    r.offset = static_cast<const uint8_t*>(r.ptr) - in.data();
    EXPECT_GE(r.offset, 0) << s.name;
    EXPECT_LE(r.offset + r.len, src.size()) << s.name;
  }
  if (r.ptr) r.bytes.assign(static_cast<const char*>(r.ptr), r.len);
  return r;
}

struct TrimCase {
  const char* src;
  const char* set;  // null: the default set
  uint32_t options;
  const char* expected;
};

const TrimCase kCases[] = {
    {"xxabc", "x", 1, "abc"},
    {"abcxx", "x", 2, "abc"},
    {"xabcx", "x", 4, "abc"},
    {"xabcx", "x", 1, "abcx"},
    {"xxx", "x", 4, ""},
    {"  abc  ", nullptr, 4, "abc"},
    {"  abc  ", nullptr, 1, "abc  "},
    {"  abc  ", nullptr, 2, "  abc"},
    {"xyxabcyx", "xy", 1, "abcyx"},
    {"xyxabcyx", "xy", 2, "xyxabc"},
    {"xyxabcyx", "xy", 3, "abc"},
    {"xabcx", "x", 8, "xabcx"},  // no side chosen: unchanged
    {"xabcx", "x", 0, "xabcx"},
    {"  abc  ", nullptr, 0x10004, "abc"},  // space equivalents without a side: both ends
    {"  abc  ", nullptr, 0x10000, "  abc  "},
    {"\xE5\xAD\x97\xE5\xAD\x97"
     "abc\xE5\xAD\x97",
     "\xE5\xAD\x97", 4, "abc"},
    {"\xE5\xAD\x97\xE5\xAD\x97"
     "abc\xE5\xAD\x97",
     "\xE5\xAD\x97", 1, "abc\xE5\xAD\x97"},
    {"\xE5\xAD\x97x\xE5\xAD\x97"
     "a\xE5\xAD\x97"
     "bx",
     "x\xE5\xAD\x97", 3,
     "a\xE5\xAD\x97"
     "b"},
    {"a\xE5\xAD\x97\xE5\xAD\x97", "\xE5\xAD\x97", 2, "a"},
    {"\xC3\xA9\xC3\xA9"
     "abc",
     "\xC3\xA9", 4, "abc"},
    {"\xE3\x80\x80\xE3\x80\x80"
     "abc\xE3\x80\x80",
     "\xE3\x80\x80", 4, "abc"},
};

class TrimBySet : public ::testing::TestWithParam<Class> {
 protected:
  void SetUp() override {
    set_ = setOf(GetParam());
    if (set_.name.empty()) GTEST_SKIP() << "no registered set of class " << className(GetParam());
  }
  Set set_;
};

TEST_P(TrimBySet, Cases) {
  int run = 0;
  for (const TrimCase& c : kCases) {
    std::string src, set, want;
    if (!enc(set_, c.src, src) || (c.set && !enc(set_, c.set, set)) || !enc(set_, c.expected, want))
      continue;
    ++run;
    // Zero copy: a pointer into the source (trim checks it lies within).
    Result z = trim(set_, src, c.set ? &set : nullptr, c.options, 0);
    std::string got;
    if (!set_.shift()) {
      EXPECT_EQ(z.bytes, want) << set_.name << " " << c.src << " / " << (c.set ? c.set : "default")
                               << " options " << c.options;
    }
    // Copied into a buffer with room.
    Result r = trim(set_, src, c.set ? &set : nullptr, c.options, src.size() + 4);
    ASSERT_TRUE(dec(set_, r.bytes, got)) << set_.name << " " << hex(r.bytes);
    EXPECT_EQ(got, c.expected) << set_.name << " " << c.src << " / " << (c.set ? c.set : "default")
                               << " options " << c.options;
    EXPECT_EQ(r.err, 0u);
    EXPECT_EQ(r.status, 0u);
  }
  EXPECT_GT(run, 5) << set_.name;
}

// More than one character in the set under option 0x4 fails with 256, status 0.
TEST_P(TrimBySet, TwoCharacterSetUnderOption4) {
  const std::string src = enc(set_, "xabcx"), set = enc(set_, "xy");
  for (uint32_t options : {4u, 5u, 6u}) {
    Result r = trim(set_, src, &set, options, 16);
    EXPECT_EQ(r.ptr, nullptr);
    EXPECT_EQ(r.len, 0u);
    EXPECT_EQ(r.err, 256u);
    EXPECT_EQ(r.status, 0u);
  }
}

TEST_P(TrimBySet, NullOrEmptySource) {
  const std::string set = enc(set_, "x");
  uint64_t len = 9;
  uint32_t err = 9;
  uint8_t out[4];
  EXPECT_EQ(lxkTrim(&len, out, 4, nullptr, 0, set.data(), set.size(), 4, &err, &set_.h, &set_.ctx),
            nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(err, 0u);
  len = 9;
  EXPECT_EQ(lxkTrim(&len, out, 4, "x", 0, nullptr, 0, 4, nullptr, &set_.h, &set_.ctx), nullptr);
  EXPECT_EQ(len, 0u);
}

// Every capacity: nothing past it, a well-formed prefix of the whole result, 6 exactly
// when cut.
TEST_P(TrimBySet, CapacitySweep) {
  const char* texts[] = {
      "  ab\xC3\xA9"
      "c d  ",
      "\xE5\xAD\x97 a\xE5\xAD\x97"
      "b\xE3\x81\x82 ",
      "  \xF0\x90\x90\x80x\xF0\x90\x90\x81  ", "xx"};
  for (const char* t : texts) {
    std::string src;
    if (!enc(set_, t, src)) continue;
    for (uint32_t options : {1u, 2u, 4u, 8u}) {
      Result full = trim(set_, src, nullptr, options, src.size() + 8);
      std::string fullText, got;
      ASSERT_TRUE(dec(set_, full.bytes, fullText)) << set_.name << " " << hex(full.bytes);
      for (uint64_t cap = 1; cap <= full.len + 2; ++cap) {
        for (bool useErr : {true, false}) {
          Result r = trim(set_, src, nullptr, options, cap, useErr);
          ASSERT_TRUE(dec(set_, r.bytes, got))
              << set_.name << " cap " << cap << " " << hex(r.bytes);
          EXPECT_EQ(fullText.compare(0, got.size(), got), 0) << set_.name << " cap " << cap;
          const bool cut = cap < full.len;
          EXPECT_EQ(r.status == 6, cut) << set_.name << " cap " << cap << " options " << options;
          if (useErr) {
            EXPECT_EQ(r.err == 6, cut) << set_.name << " cap " << cap;
          }
          if (!cut) {
            EXPECT_EQ(r.bytes, full.bytes);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, TrimBySet, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(className(info.param)); });

TEST(Trim, DefaultSpaceByteOfTheSet) {
  Set a = setOf(Class::SingleAscii), e = setOf(Class::SingleEbcdic);
  ASSERT_FALSE(a.name.empty());
  ASSERT_FALSE(e.name.empty());
  Result r = trim(a, std::string("\x20\x40\x20", 3), nullptr, 4, 8);
  EXPECT_EQ(r.bytes, "\x40");
  r = trim(e, std::string("\x40\x20\x40", 3), nullptr, 4, 8);
  EXPECT_EQ(r.bytes, "\x20");
}

// Fixed-width sets cut to a multiple of the width: an odd capacity copies one byte less.
TEST(Trim, FixedWidthOddCapacity) {
  for (Class cls : {Class::Ucs2, Class::Utf32}) {
    Set s = setOf(cls);
    if (s.name.empty()) continue;
    const std::string src = enc(s, " abc ");
    const uint64_t w = s.h.maxCharWidth;
    Result r = trim(s, src, nullptr, 4, 2 * w + 1);
    EXPECT_EQ(r.len, 2 * w) << s.name;
    EXPECT_EQ(r.bytes, enc(s, "ab"));
    EXPECT_EQ(r.err, 6u);
    EXPECT_EQ(r.status, 6u);
  }
}

// Shift-sensitive sets: the kept part starts where the last dropped character ended,
// whatever the set's byte length; option 0x10000 lets the one-byte space match the
// double-byte space.
TEST(Trim, ShiftSensitivePositions) {
  Set s = setOf(Class::Shift);
  ASSERT_FALSE(s.name.empty());
  const std::string ideo = "\xE3\x80\x80";  // U+3000, double-byte in the mixed sets
  const std::string src = enc(s, ideo + ideo + ideo + "ab" + ideo + "c" + ideo + ideo);
  const std::string set = enc(s, ideo);
  for (uint32_t options : {4u, 3u}) {
    Result r = trim(s, src, &set, options, src.size() + 4);
    std::string got;
    ASSERT_TRUE(dec(s, r.bytes, got));
    EXPECT_EQ(got, "ab" + ideo + "c") << "options " << options;
  }
  const std::string space = enc(s, " ");
  const std::string mixed = enc(s, ideo + " a " + ideo);
  Result plain = trim(s, mixed, &space, 3, mixed.size() + 4);
  std::string got;
  ASSERT_TRUE(dec(s, plain.bytes, got));
  EXPECT_EQ(got, ideo + " a " + ideo);
  Result equiv = trim(s, mixed, &space, 3 | 0x10000, mixed.size() + 4);
  ASSERT_TRUE(dec(s, equiv.bytes, got));
  EXPECT_EQ(got, "a");
}

// The linguistic strategy: a case-insensitive collation trims either case; a cut is
// reported with 6 and counts the shift bytes against the capacity.
TEST(Trim, Linguistic) {
  for (const char* name : {"AL32UTF8", "ISO-8859-1", "AL16UTF16", "SHIFT_JIS", "IBM939"}) {
    Set s;
    ASSERT_TRUE(open(name, s, "und-u-ks-level2")) << name;
    const std::string src = enc(s, "XxaBcX"), set = enc(s, "x");
    Result r = trim(s, src, &set, 4, 16);
    std::string got;
    ASSERT_TRUE(dec(s, r.bytes, got)) << name;
    EXPECT_EQ(got, "aBc") << name;
    const std::string wide = enc(s,
                                 "x\xE5\xAD\x97\xE5\xAD\x97"
                                 "ab\xE5\xAD\x97X");
    if (wide.empty()) continue;
    Result full = trim(s, wide, &set, 4, wide.size() + 4);
    std::string fullText;
    ASSERT_TRUE(dec(s, full.bytes, fullText)) << name;
    EXPECT_EQ(fullText,
              "\xE5\xAD\x97\xE5\xAD\x97"
              "ab\xE5\xAD\x97")
        << name;
    for (uint64_t cap = 1; cap <= full.len + 1; ++cap) {
      Result c = trim(s, wide, &set, 4, cap);
      ASSERT_TRUE(dec(s, c.bytes, got)) << name << " cap " << cap << " " << hex(c.bytes);
      EXPECT_EQ(fullText.compare(0, got.size(), got), 0) << name << " cap " << cap;
      EXPECT_EQ(c.err == 6 && c.status == 6, cap < full.len) << name << " cap " << cap;
    }
  }
}

// A buffer with capacity 0 asks for the result in the source, also when the linguistic
// strategy trims everything away.
TEST(Trim, LinguisticEmptyWithoutRoom) {
  for (const char* name : {"AL32UTF8", "ISO-8859-1", "UTF32", "SHIFT_JIS", "IBM939"}) {
    Set s;
    ASSERT_TRUE(open(name, s, "und-u-ks-level2")) << name;
    for (const std::string& text : {enc(s, "xXx"), std::string("\x4d\x5d")}) {
      const Exact src(text);
      const std::string x = enc(s, "x");
      const Exact set(x);
      uint8_t out[4];
      for (uint32_t options : {1u, 2u, 3u, 4u}) {
        uint64_t n = ~0ull;
        uint32_t err = 0;
        const auto* r =
            static_cast<const uint8_t*>(lxkTrim(&n, out, 0, src.data(), src.size(), set.data(),
                                                set.size(), options, &err, &s.h, &s.ctx));
        ASSERT_NE(r, nullptr) << name;
        EXPECT_TRUE(r >= src.data() && r + n <= src.data() + src.size())
            << name << " options " << options << " " << hex(text);
      }
    }
  }
}

// Where a supplementary character is one character (AL32UTF8, AL16UTF16 in either byte
// order, UTF32), a trim character never matches half of one: U+1D400 and U+10400 share
// their low half, U+10428 and U+10400 their high half. Binary and linguistic (where the
// case-insensitive collation also makes U+10428 the same letter as U+10400; U+1D400 is a
// variant of A there, hence q and x around it).
struct PairCase {
  const char* src;
  const char* set;
  uint32_t options;
  const char* binary;
  const char* caseless;
};

const PairCase kPairCases[] = {
    {"q\xF0\x9D\x90\x80", "\xF0\x90\x90\x80", 2, "q\xF0\x9D\x90\x80", "q\xF0\x9D\x90\x80"},
    {"\xF0\x90\x90\xA8q", "\xF0\x90\x90\x80", 1, "\xF0\x90\x90\xA8q", "q"},
    {"q\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", 2, "q\xF0\x90\x90\xA8", "q"},
    {"\xF0\x90\x90\x80q\xF0\x90\x90\x80", "\xF0\x90\x90\x80", 3, "q", "q"},
    {"q\xF0\x90\x90\x80\xF0\x9D\x90\x80", "\xF0\x9D\x90\x80\xF0\x90\x90\x80", 2, "q", "q"},
    {"\xF0\x90\x90\x80\xF0\x9D\x90\x80x\xF0\x9D\x90\x80", "\xF0\x9D\x90\x80\xF0\x90\x90\x80", 3,
     "x", "x"},
};

TEST(Trim, SupplementaryCharactersStayWhole) {
  for (const char* name : {"AL32UTF8", "AL16UTF16", "AL16UTF16LE", "UTF32"}) {
    for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level2"}) {
      Set s;
      ASSERT_TRUE(open(name, s, collation)) << name;
      for (const PairCase& c : kPairCases) {
        const std::string src = enc(s, c.src), set = enc(s, c.set);
        ASSERT_FALSE(src.empty()) << name;
        for (uint64_t cap : {uint64_t{0}, src.size() + 4}) {
          Result r = trim(s, src, &set, c.options, cap);
          std::string got;
          ASSERT_TRUE(dec(s, r.bytes, got)) << name << " " << hex(r.bytes);
          EXPECT_EQ(got, collation ? c.caseless : c.binary)
              << name << " " << (collation ? collation : "binary") << " " << hex(src) << " / "
              << hex(set) << " options " << c.options << " cap " << cap;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Shift-sensitive sets, binary and linguistic: a last double-byte character cut short is
// no character. It is dropped from what is copied, never trimmed or kept by half, and a
// result with no whole character is empty, also without a copy.
TEST(Trim, ShiftSensitiveCutCharacter) {
  for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level1"}) {
    const std::vector<Set> sets = setsWhere([](const Set& s) { return s.shift(); }, collation);
    ASSERT_FALSE(sets.empty());
    for (Set s : sets) {
      const std::string w = enc(s, "\xE4\xB8\xAD");  // SO d1 d2 SI
      ASSERT_EQ(w.size(), 4u) << s.name;
      const std::string half = w.substr(0, 2), a = enc(s, "a"), sp = enc(s, " ");
      const std::string ww = w.substr(0, 3) + w.substr(1);  // SO d1 d2 d1 d2 SI
      struct Case {
        std::string src, set;
        uint32_t options;
        std::string want;  // as copied
        bool zeroCopy;     // the result without a copy is want's bytes too
      };
      const Case cases[] = {
          {half, half, 4, "", false},  // a set with no whole character trims nothing
          {half, "", 1, "", true},
          {a + half, "", 2, a, true},
          {a + sp + half, "", 2, a, true},
          {a + half, "", 1, a, false},
          {half + a, "", 4, half + a + w.substr(3), false},  // a's byte ends SO d1
          {ww, w, 4, "", true},
          {ww, w, 1, "", true},
          {ww + a, w, 4, a, false},
          {a + ww, w, 2, a, true},
          {w + half, w, 4, "", true},
      };
      for (const Case& c : cases) {
        const std::string* set = c.set.empty() ? nullptr : &c.set;
        const std::string what = s.name + " " + (collation ? collation : "binary") + " " +
                                 hex(c.src) + " by " + hex(c.set) + " options " +
                                 std::to_string(c.options);
        Result r = trim(s, c.src, set, c.options, c.src.size() + 4);
        EXPECT_EQ(hex(r.bytes), hex(c.want)) << what;
        EXPECT_EQ(r.err, 0u) << what;
        if (!c.zeroCopy) continue;
        Result z = trim(s, c.src, set, c.options, 0);
        EXPECT_EQ(hex(z.bytes), hex(c.want)) << what << " without a copy";
      }
    }
  }
}

}  // namespace

namespace {

// Every multibyte set, binary and linguistic, with and without a copy: a last character
// cut short is not kept when the trailing side is trimmed, and the trim characters before
// it go too (fixed-width sets compare whole units in place, not shifted by the cut bytes).
TEST(Trim, TrailingCutCharacterEverySet) {
  for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level1"}) {
    const std::vector<Set> sets = setsWhere(
        [](const Set& s) { return !(s.h.csFlags & LXK_CS_SINGLE_BYTE) && !s.shift(); }, collation);
    ASSERT_GT(sets.size(), 8u);
    for (Set s : sets) {
      const std::string wide = enc(s, "\xE5\xAD\x97"), a = enc(s, "a");
      ASSERT_GT(wide.size(), 1u) << s.name;
      const std::string cut = wide.substr(0, wide.size() - 1);
      const std::string sp = enc(s, " ");
      for (const std::string& src : {a + sp + sp + cut, sp + a + sp + cut})
        for (uint32_t options : {2u, 4u})
          for (uint64_t cap : {uint64_t{0}, src.size() + 4}) {
            Result r = trim(s, src, nullptr, options, cap);
            const bool spaceFirst = src.compare(0, sp.size(), sp) == 0;
            EXPECT_EQ(hex(r.bytes), hex(spaceFirst && options == 2 ? sp + a : a))
                << s.name << " " << (collation ? collation : "binary") << " " << hex(src)
                << " options " << options << " cap " << cap;
          }
    }
  }
}

}  // namespace

namespace {

// A cut of the kept part never ends on a high surrogate half: in the fixed 16-bit set (by
// units), and in the linguistic strategy where a half is a character of its own (UTF8's
// three-byte halves, AL16UTF16LE, UTFE). UCS2 takes the pair's units as AL16UTF16 writes
// and reads them.
TEST(Trim, CutKeepsNoHighHalf) {
  for (const char* name : {"UCS2", "AL16UTF16", "UTF8", "AL16UTF16LE", "UTFE"})
    for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level1"}) {
      Set s, units;
      ASSERT_TRUE(open(name, s, collation)) << name;
      ASSERT_TRUE(open(std::string(name) == "UCS2" ? "AL16UTF16" : name, units));
      const std::string text =
          "xa\xF0\x9F\x98\x80"
          "bx";
      const std::string src = enc(units, text), x = enc(units, "x");
      Result full = trim(s, src, &x, 4, src.size());
      std::string fullText, got;
      ASSERT_TRUE(dec(units, full.bytes, fullText)) << name;
      EXPECT_EQ(fullText,
                "a\xF0\x9F\x98\x80"
                "b")
          << name;
      for (uint64_t cap = 1; cap < full.len; ++cap) {
        Result r = trim(s, src, &x, 4, cap);
        if (!dec(units, r.bytes, got)) {
          ADD_FAILURE() << name << " " << (collation ? collation : "binary") << " cap " << cap
                        << " " << hex(r.bytes);
          continue;
        }
        EXPECT_EQ(fullText.compare(0, got.size(), got), 0) << name << " cap " << cap;
        EXPECT_EQ(r.status, 6u) << name << " cap " << cap;
      }
    }
}

}  // namespace

namespace {

// Up to most pieces drawn at random, joined.
template <size_t N>
std::string randomPieces(std::mt19937& rng, const std::string (&pieces)[N], int most) {
  std::string s;
  for (int k = rng() % (most + 1); k > 0; --k) s += pieces[rng() % N];
  return s;
}

// The class-table strategy against a walk of the whole string from its start (the
// strategy's definition), on random bytes that hold malformed sequences too: TRIM looks
// only near the end for the trailing side and must find the same characters there. Given
// sets and the default one (the space, whose runs at the ends are found byte-wise where
// no lead byte reaches into them).
TEST(Trim, ClassTableAgainstWholeWalk) {
  std::mt19937 rng(29);
  for (const char* name : {"AL32UTF8", "UTF8", "SHIFT_JIS", "GBK", "BIG5", "EUC-KR", "EUC-JP",
                           "UTFE", "AL16UTF16", "AL16UTF16LE"}) {
    Set s;
    ASSERT_TRUE(open(name, s)) << name;
    const CharClassTable& t = s.data()->classTable;
    const bool le = s.data()->charsetId == LXK_ID_AL16UTF16LE;
    auto width = [&](const std::string& str, size_t p) -> size_t {
      const size_t w = (t.entry[static_cast<uint8_t>(str[p])] & 3u) + 1;
      if (le && str.size() - p >= 4 && (str[p + 1] & 0xFC) == 0xD8 && (str[p + 3] & 0xFC) == 0xDC)
        return w + 2;
      return w;
    };
    const std::string wide = enc(s, "\xE5\xAD\x97"), x = enc(s, "x");
    const std::string sets[] = {x, enc(s, " "), x + wide, wide};
    const std::string pieces[] = {x,      enc(s, " "), enc(s, "a"), wide,   "\xE4", "\xB8",
                                  "\x81", "\x40",      "\x20",      "\xA4", "\x8F", "\xC3",
                                  "\x80", "\xD8",      "\xDC",      "\x00"};
    for (int round = 0; round < 1500; ++round) {
      const std::string src = randomPieces(rng, pieces, 11);
      if (src.empty()) continue;
      // Every third round the default set, the space, with a buffer of room or none.
      const bool byDefault = round % 3 == 0;
      const std::string& set = byDefault ? sets[1] : sets[rng() % std::size(sets)];
      const uint32_t options = 1 + rng() % 4;
      // The reference: characters from the start, a last one cut short not kept.
      auto inSet = [&](size_t p, size_t w) {
        if (set.size() == 1) return w == 1 && src[p] == set[0];
        for (size_t j = 0; j < set.size();) {
          const size_t sw = width(set, j);
          if (sw > set.size() - j) break;
          if (sw == w && src.compare(p, w, set, j, w) == 0) return true;
          j += sw;
        }
        return false;
      };
      size_t b = 0, e = src.size();
      if (options & 5) {
        while (b < e && width(src, b) <= e - b && inSet(b, width(src, b))) b += width(src, b);
      }
      if (options & 6) {
        size_t pos = b, keptEnd = b;
        while (pos < e && width(src, pos) <= e - pos) {
          const size_t w = width(src, pos);
          const bool trim = inSet(pos, w);
          pos += w;
          if (!trim) keptEnd = pos;
        }
        e = keptEnd;
      }
      Result r = trim(s, src, byDefault ? nullptr : &set, options, round % 2 ? src.size() : 0);
      if (options == 4 && set.size() > x.size() && set != wide) continue;  // two characters
      EXPECT_EQ(hex(r.bytes), hex(src.substr(b, e - b)))
          << name << " " << hex(src) << " by " << hex(set) << " options " << options;
    }
  }
}

}  // namespace

namespace {

// Shift-sensitive TRIM against a model of the characters, on random strings with stray,
// doubled and missing shift bytes and double-byte characters cut short (by the end or by a
// shift byte, both dropped): the part kept without a copy and the copy.
struct ShiftToken {
  size_t begin, end;
  bool dbl;
};

std::vector<ShiftToken> shiftTokens(const std::string& s, uint8_t so, uint8_t si, bool* cutAtEnd) {
  std::vector<ShiftToken> v;
  bool dbl = false;
  *cutAtEnd = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c == so || c == si) {
      dbl = c == so;
      ++i;
      continue;
    }
    if (!dbl) {
      v.push_back({i, i + 1, false});
      ++i;
      continue;
    }
    const bool whole = i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) != so &&
                       static_cast<uint8_t>(s[i + 1]) != si;
    if (whole) {
      v.push_back({i, i + 2, true});
      i += 2;
    } else {
      *cutAtEnd = i + 1 >= s.size();
      ++i;
    }
  }
  return v;
}

TEST(Trim, ShiftSensitiveAgainstModel) {
  Set s;
  ASSERT_TRUE(open("IBM930", s));
  const uint8_t so = s.h.shiftOutByte, si = s.h.shiftInByte;
  const std::string wide = enc(s, "\xE4\xB8\xAD"), x = enc(s, "x");
  ASSERT_EQ(wide.size(), 4u);
  const std::string d = wide.substr(1, 2);  // the double-byte character's bytes
  const std::string SO(1, static_cast<char>(so)), SI(1, static_cast<char>(si));
  const std::string pieces[] = {SO, SI, SO, SI, x, "\x40", "\x81", d, d, "\x40\x40", "\x45"};
  const std::string sets[] = {x, "\x40", wide, SO + "\x40\x40" + SI, x + wide};
  std::mt19937 rng(31);
  for (int round = 0; round < 4000; ++round) {
    const std::string src = randomPieces(rng, pieces, 9);
    if (src.empty()) continue;
    const std::string& set = sets[rng() % std::size(sets)];
    const uint32_t options = 1 + rng() % 4;
    bool cut, setCut;
    const std::vector<ShiftToken> t = shiftTokens(src, so, si, &cut),
                                  st = shiftTokens(set, so, si, &setCut);
    if (options == 4 && st.size() > 1) continue;
    auto match = [&](const ShiftToken& c) {
      for (const ShiftToken& m : st)
        if (m.dbl == c.dbl &&
            src.compare(c.begin, c.end - c.begin, set, m.begin, m.end - m.begin) == 0)
          return true;
      return false;
    };
    size_t i = 0, j = t.size();
    if (options & 5)
      while (i < j && match(t[i])) ++i;
    size_t b = i ? t[i - 1].end : 0, e = src.size();
    bool kept = i < t.size();
    if (options & 6) {
      const bool tail = i < t.size() && (match(t.back()) || cut);
      while (j > i && match(t[j - 1])) --j;
      kept = j > i;
      if (tail) e = j > i ? t[j - 1].end : b;
    }
    if (!kept) {
      e = b;
      j = i;
    }
    // The copy: the kept characters with the shift bytes they need, closed in single-byte
    // mode.
    std::string copy;
    bool mode = false;
    for (size_t k = i; k < j; ++k) {
      if (t[k].dbl != mode) copy += t[k].dbl ? SO : SI;
      mode = t[k].dbl;
      copy += src.substr(t[k].begin, t[k].end - t[k].begin);
    }
    if (mode) copy += SI;
    const std::string what = hex(src) + " by " + hex(set) + " options " + std::to_string(options);
    Result z = trim(s, src, &set, options, 0);
    EXPECT_EQ(hex(z.bytes), hex(src.substr(b, e - b))) << what << " without a copy";
    Result r = trim(s, src, &set, options, src.size() + 4);
    EXPECT_EQ(hex(r.bytes), hex(copy)) << what;
  }
}

}  // namespace
