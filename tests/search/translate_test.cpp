// TRANSLATE against a slow reference over the characters of generated strings in every
// registered class, with capacity sweeps, then the hand cases and the output-full rules.
#include <climits>
#include <memory>
#include <random>

#include "search/substr_fixture.h"

namespace lxktest {
namespace {

// Characters as TRANSLATE's walks see them: class-table characters (UCS-2 code units,
// UTF8's surrogate halves), a UTF-16 or shift-sensitive character whole.
Chars walkChars(const Set& s, const Chars& cs) {
  const CharClassTable& t = s.data()->classTable;
  Chars out;
  for (const Ch& c : cs) {
    uint32_t f = s.h.csFlags;
    if (s.shifts() || (f & LXK_CS_SINGLE_BYTE) ||
        ((f & LXK_CS_UTF16) && !(f & LXK_CS_FIXED_WIDTH))) {
      out.push_back(c);
      continue;
    }
    for (size_t i = 0; i < c.bytes.size();) {
      size_t w = (t.entry[static_cast<uint8_t>(c.bytes[i])] & 3u) + 1u;
      out.push_back(Ch{c.bytes.substr(i, w), false});
      i += w;
    }
  }
  return out;
}

Chars refTranslate(const Chars& src, const Chars& from, const Chars& to) {
  Chars out;
  for (const Ch& c : src) {
    size_t k = 0;
    while (k < from.size() && !(from[k] == c)) ++k;
    if (k == from.size())
      out.push_back(c);
    else if (k < to.size())
      out.push_back(to[k]);
  }
  return out;
}

struct Got {
  std::string bytes;
  uint32_t status;
};

// A copy in a heap block of exactly the string's size, so that the sanitizer build sees a
// read one byte past it.
std::unique_ptr<uint8_t[]> exact(const std::string& s) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[s.size()]);
  memcpy(b.get(), s.data(), s.size());
  return b;
}

Got run(Set& s, const std::string& src, const std::string& from, const std::string& to,
        uint64_t cap) {
  std::vector<uint8_t> buf(cap ? cap : 1, 0xEE);
  s.ctx.status = 99;
  const auto a = exact(src), b = exact(from), c = exact(to);
  int64_t n = lxkTranslate(buf.data(), cap, a.get(), src.size(), b.get(), from.size(), c.get(),
                           to.size(), &s.h, &s.ctx);
  EXPECT_GE(n, 0);
  EXPECT_LE(static_cast<uint64_t>(n), cap);
  if (cap == 0) {
    EXPECT_EQ(buf[0], 0xEE);
  }
  return Got{std::string(reinterpret_cast<char*>(buf.data()), std::min<uint64_t>(n, cap)),
             s.ctx.status};
}

void expectSame(const Set& s, const std::string& got, const std::string& want) {
  if (s.shifts()) {
    Chars a, b;
    ASSERT_TRUE(splitShift(s, got, a)) << hex(got);
    ASSERT_TRUE(splitShift(s, want, b));
    EXPECT_EQ(a, b) << hex(got) << " want " << hex(want);
  } else {
    EXPECT_EQ(hex(got), hex(want));
  }
}

class TranslateAllSets : public ::testing::TestWithParam<const char*> {};

TEST_P(TranslateAllSets, MatchesReferenceWithEveryCapacity) {
  Set s = openSet(GetParam());
  Chars rep = repertoire(s);
  Gen g;
  for (size_t count = 1; count <= 12; ++count) {
    for (int k = 0; k < 4; ++k) {
      Chars src = g.pick(rep, count), from = g.pick(rep, g.range(1, 5)),
            to = g.pick(rep, g.range(0, 5));
      std::string srcBytes = join(s, src), fromBytes = join(s, from), toBytes = join(s, to);
      Chars want = refTranslate(walkChars(s, src), walkChars(s, from), walkChars(s, to));
      std::string full = join(s, want);
      SCOPED_TRACE(::testing::Message() << s.name << " src " << hex(srcBytes) << " from "
                                        << hex(fromBytes) << " to " << hex(toBytes));
      Got got = run(s, srcBytes, fromBytes, toBytes, full.size() + 8);
      expectSame(s, got.bytes, full);
      EXPECT_EQ(got.status, 0u);
      for (uint64_t cap = 0; cap < full.size(); ++cap) {
        SCOPED_TRACE(::testing::Message() << "cap " << cap);
        Got cut = run(s, srcBytes, fromBytes, toBytes, cap);
        std::string prefix = fitPrefix(s, want, cap);
        expectSame(s, cut.bytes, prefix);
        EXPECT_EQ(cut.status, prefix.size() < full.size() ? 6u : 0u);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, TranslateAllSets, ::testing::ValuesIn(allSets()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(Translate, BothBytePathsRemoveAndTakeTheFirstOccurrence) {
  Set s = openSet("US7ASCII");
  // Short work: the direct search; long work: the byte map.
  EXPECT_EQ(run(s, "abcab", "ab", "x", 16).bytes, "xcx");
  std::string longSrc, longWant;
  for (int i = 0; i < 60; ++i) {
    longSrc += "abcab";
    longWant += "xcx";
  }
  EXPECT_EQ(run(s, longSrc, "ab", "x", 1000).bytes, longWant);
  EXPECT_EQ(run(s, "banana", "aa", "xy", 16).bytes, "bxnxnx");
  EXPECT_EQ(run(s, longSrc, "aa", "xy", 1000).bytes.substr(0, 5), "xbcxb");
  EXPECT_EQ(run(s, "banana", "an", "", 16).bytes, "b");
  EXPECT_EQ(run(s, longSrc, "abc", "", 1000).bytes, "");
  // Removed bytes need no room: a full output is a cut only when a kept byte is left.
  Got g = run(s, "abcc", "c", "", 2);
  EXPECT_EQ(g.bytes, "ab");
  EXPECT_EQ(g.status, 0u);
  g = run(s, longSrc + "c", "c", "", longSrc.size() - 60);
  EXPECT_EQ(g.status, 0u);
  g = run(s, longSrc, "x", "y", 7);
  EXPECT_EQ(g.bytes, longSrc.substr(0, 7));
  EXPECT_EQ(g.status, 6u);
}

// The byte map over every byte value, with from-lists touching few or all rows of 16
// byte values, with and without removal, at lengths around the vector widths and with
// capacities that cut: a plain loop over the first occurrence is the reference.
TEST(Translate, ByteMapMatchesAPlainLoop) {
  Set s = openSet("ISO-8859-1");
  std::mt19937 rng(77);
  for (int round = 0; round < 60; ++round) {
    std::string src(static_cast<size_t>(rng() % 700), '\0'), from(1 + rng() % 40, '\0'), to;
    for (char& c : src) c = static_cast<char>(rng());
    bool fewRows = round % 2 == 0;
    for (char& c : from) c = static_cast<char>(fewRows ? 0x60 + rng() % 32 : rng());
    to.resize(round % 3 == 0 ? from.size() / 2 : from.size() + rng() % 3);
    for (char& c : to) c = static_cast<char>(rng());
    std::string want;
    for (char c : src) {
      size_t k = from.find(c);
      if (k == std::string::npos)
        want.push_back(c);
      else if (k < to.size())
        want.push_back(to[k]);
    }
    for (uint64_t cap : {want.size(), want.size() / 2, want.size() + 3}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " cap " << cap);
      Got g = run(s, src, from, to, cap);
      EXPECT_EQ(hex(g.bytes), hex(want.substr(0, cap)));
      EXPECT_EQ(g.status, cap < want.size() ? 6u : 0u);
    }
  }
}

TEST(Translate, EmptyInputsAndTheFromListCopy) {
  Set s = openSet("AL32UTF8");
  uint8_t buf[8];
  s.ctx.status = 99;
  EXPECT_EQ(lxkTranslate(buf, 8, nullptr, 5, "a", 1, "b", 1, &s.h, &s.ctx), 0);
  EXPECT_EQ(s.ctx.status, 0u);
  EXPECT_EQ(lxkTranslate(buf, 8, "abc", 0, "a", 1, "b", 1, &s.h, &s.ctx), 0);
  // No from-list: a copy of whole characters, status 6 when cut.
  Got g = run(s, "a\xC3\xA9z", "", "x", 16);
  EXPECT_EQ(g.bytes, "a\xC3\xA9z");
  EXPECT_EQ(g.status, 0u);
  g = run(s, "a\xC3\xA9z", "", "x", 2);
  EXPECT_EQ(g.bytes, "a");
  EXPECT_EQ(g.status, 6u);
  // No output buffer: nothing is written, in every walk, and the cut is reported.
  for (const char* name : {"AL32UTF8", "IBM930", "AL16UTF16", "ISO-8859-1"})
    for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level2"}) {
      Set t = openSet(name, collation);
      t.ctx.status = 99;
      EXPECT_EQ(lxkTranslate(nullptr, 0, "\xC1\xC2", 2, "\xC1", 1, "\xC3", 1, &t.h, &t.ctx), 0)
          << name;
      EXPECT_EQ(t.ctx.status, 6u) << name;
    }
}

// The cursor walk returns its full count: a result of 32 KiB and more is not wrapped.
TEST(Translate, CursorWalkCountsPast32KiB) {
  Set s = openSet("AL32UTF8");
  std::string src(40000, 'a');
  std::vector<uint8_t> buf(80000);
  int64_t n = lxkTranslate(buf.data(), buf.size(), src.data(), src.size(), "a", 1, "\xC3\xA9", 2,
                           &s.h, &s.ctx);
  EXPECT_EQ(n, 80000);
  EXPECT_EQ(s.ctx.status, 0u);
}

// The walk goes to the end of the source: in AL16UTF16LE a surrogate pair before the
// tail leaves nothing untranslated.
TEST(Translate, Utf16LeTailIsTranslated) {
  Set s = openSet("AL16UTF16LE");
  std::string src(
      "\x3D\xD8\x00\xDE"
      "b\0b\0",
      8);
  Got g = run(s, src, std::string("b\0", 2), std::string("x\0", 2), 16);
  EXPECT_EQ(hex(g.bytes), hex(std::string("\x3D\xD8\x00\xDE"
                                          "x\0x\0",
                                          8)));
}

// A shift-sensitive output that fills in double-byte mode still ends in single-byte
// mode, and the cut is reported.
TEST(Translate, ShiftSensitiveOutputClosesItsRun) {
  Set s = openSet("IBM930");
  std::string src = "\xc1\xc1\xc1";                    // three SBCS characters
  std::string from = "\xc1", to = "\x0e\x45\x41\x0f";  // to a DBCS character
  for (uint64_t cap = 0; cap <= 10; ++cap) {
    Got g = run(s, src, from, to, cap);
    Chars split;
    ASSERT_TRUE(splitShift(s, g.bytes, split)) << cap << ": " << hex(g.bytes);
    size_t whole = cap >= 8 ? 3 : cap >= 6 ? 2 : cap >= 4 ? 1 : 0;
    EXPECT_EQ(split.size(), whole) << cap;
    EXPECT_EQ(g.status, whole < 3 ? 6u : 0u) << cap;
  }
}

// Under a case-insensitive collation every class takes the linguistic walk: the first
// from-list character that matches decides, a shorter to-list removes, and an output
// that fills gives a well-formed prefix with status 6 (the single-byte walk included).
TEST(Translate, LinguisticWalkInEveryClass) {
  for (const char* name : {"ISO-8859-1", "AL32UTF8", "SHIFT_JIS", "IBM930", "AL16UTF16"}) {
    Set s = openSet(name, "und-u-ks-level2");
    struct Case {
      std::u32string src, from, to, want;
    } cases[] = {
        {U"AbBa", U"ab", U"xy", U"xyyx"},
        {U"AbcBa", U"ab", U"x", U"xcx"},
        {U"aAa", U"aA", U"xy", U"xxx"},
        {U"\u65e5A\u672c", U"a\u65e5", U"\u672cb", U"b\u672c\u672c"},
    };
    for (const Case& c : cases) {
      if (std::string(name) == "ISO-8859-1" && c.src.find(U'\u65e5') != c.src.npos)
        continue;  // no CJK in a Latin set
      std::string src = join(s, encodeAll(s, c.src)), from = join(s, encodeAll(s, c.from)),
                  to = join(s, encodeAll(s, c.to));
      Chars want = encodeAll(s, c.want);
      std::string full = join(s, want);
      SCOPED_TRACE(::testing::Message() << name << " src " << hex(src));
      Got g = run(s, src, from, to, full.size() + 4);
      expectSame(s, g.bytes, full);
      EXPECT_EQ(g.status, 0u);
      for (uint64_t cap = 0; cap < full.size(); ++cap) {
        Got cut = run(s, src, from, to, cap);
        expectSame(s, cut.bytes, fitPrefix(s, want, cap));
        EXPECT_EQ(cut.status, 6u) << "cap " << cap;
      }
    }
  }
}

// A character cut short by the end of the source stays as its bytes are, as REPLACE keeps
// it: translating 'a' to 'b' gives what replacing 'a' by 'b' gives, in every class where
// a character can be cut, binary and linguistic. A capacity too small for all of it cuts
// before the cut character (never inside it), with status 6.
TEST(Translate, CutLastCharacterStaysAsReplaceKeepsIt) {
  for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level2"})
    for (const char* name : allSets()) {
      Set s = openSet(name, collation);
      if (s.h.csFlags & LXK_CS_SINGLE_BYTE) continue;
      Ch a, b;
      ASSERT_TRUE(encodeChar(s, U'a', a) && encodeChar(s, U'b', b)) << name;
      // Cut tails: every multibyte character of the repertoire (one character of the walk)
      // without its last byte, and in UTF-16 a lone high surrogate.
      std::vector<std::string> tails;
      for (const Ch& c : repertoire(s))
        if (c.bytes.size() > 1 && walkChars(s, {c}).size() == 1)
          tails.push_back(s.shifts() ? std::string(1, static_cast<char>(s.so())) + c.bytes[0]
                                     : c.bytes.substr(0, c.bytes.size() - 1));
      if (s.h.csFlags & LXK_CS_UTF16) tails.push_back(std::string("\xD8\x3D", 2));
      ASSERT_FALSE(tails.empty()) << name;
      const std::string from = join(s, {a}), to = join(s, {b});
      for (const std::string& tail : tails) {
        const std::string src = join(s, {a, b, a}) + tail;
        SCOPED_TRACE(::testing::Message()
                     << name << " " << (collation ? collation : "binary") << " src " << hex(src));
        std::vector<uint8_t> rep(src.size() + 8);
        const auto sa = exact(src), fa = exact(from), ta = exact(to);
        uint32_t err = 0;
        const uint64_t rn = lxkReplace(rep.data(), rep.size(), sa.get(), src.size(), fa.get(),
                                       from.size(), ta.get(), to.size(), 0, &err, &s.h, &s.ctx);
        const std::string full(reinterpret_cast<char*>(rep.data()), rn);
        ASSERT_EQ(s.ctx.status, 0u);
        const Got g = run(s, src, from, to, full.size());
        EXPECT_EQ(hex(g.bytes), hex(full));
        EXPECT_EQ(g.status, 0u);
        for (uint64_t cap = 0; cap < full.size(); ++cap) {
          // Whole characters of the full result (a lone surrogate is one in UTF-16LE's
          // linguistic walk); the cut one never in part.
          const Got cut = run(s, src, from, to, cap);
          const std::string whole = fitPrefix(s, {b, b, b}, cap);
          if (s.shifts())
            EXPECT_EQ(hex(cut.bytes), hex(whole)) << "cap " << cap;
          else
            EXPECT_TRUE(full.compare(0, cut.bytes.size(), cut.bytes) == 0 &&
                        cut.bytes.size() >= whole.size() && cut.bytes.size() < full.size())
                << "cap " << cap << ": " << hex(cut.bytes);
          EXPECT_EQ(cut.status, 6u) << "cap " << cap;
        }
      }
    }
}

}  // namespace
}  // namespace lxktest

namespace lxktest {
namespace {

// Under a collation an ignorable character (the soft hyphen, or a control character where
// the set has no soft hyphen) is a character of its own: a from-list character that it
// does not equal leaves it in place before or after the character replaced, and an
// ignorable from-list character replaces it alone.
TEST(Translate, LinguisticIgnorableCharacterIsItsOwn) {
  checkAroundIgnorable(
      [](const std::u32string& i) {
        return std::vector<TextCase>{
            {U"a" + i + i + U"b", U"xb", U"yc", U"a" + i + i + U"c"},
            {U"a" + i + U"B", U"b", U"c", U"a" + i + U"c"},
            {U"a" + i + U"b" + i, i, U"", U"ab"},
            {U"a" + i + U"b", i + U"b", U"xc", U"axc"},
        };
      },
      [](auto&&... args) { return run(args...); });
}

}  // namespace
}  // namespace lxktest
