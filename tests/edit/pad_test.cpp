// LPAD and RPAD: single-byte byte counts, display columns elsewhere (double-width
// characters, zero-width pads, the last column filled with the space), the closing
// shift-in byte, huge sources, and capacity sweeps against a reference on code points.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "edit_support.h"

using namespace edittest;

namespace {

const Class kClasses[] = {Class::SingleAscii, Class::SingleEbcdic, Class::Utf8,    Class::Utf8Pairs,
                          Class::Utfe,        Class::Utf16,        Class::Utf16LE, Class::Ucs2,
                          Class::Utf32,       Class::Multibyte,    Class::Shift};

// The source and the pad in exact-size heap blocks; a null pad is the default.
uint64_t pad(Set& s, Out& o, const std::string& src, const std::string* p, uint64_t target,
             bool left, uint32_t* err) {
  const Exact in(src), with(p ? *p : std::string());
  return lxkPad(o.data(), o.cap(), in.data(), in.size(), p ? with.data() : nullptr,
                p ? with.size() : 0, target, left ? 1 : 0, err, &s.h, &s.ctx);
}

// Columns of a character: combining marks and format characters 0, wide and fullwidth 2.
int columns(char32_t c) {
  const uint32_t gc = U_GET_GC_MASK(c);
  if (gc & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) return 0;
  const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

std::u32string cps(const std::string& utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::u32string out;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out += u.char32At(i);
  return out;
}

int width(const std::u32string& s) {
  int w = 0;
  for (char32_t c : s) w += columns(c);
  return w;
}

// The characters of s that fit in cols columns, from the start.
std::u32string fitting(const std::u32string& s, int cols) {
  std::u32string out;
  int w = 0;
  for (char32_t c : s) {
    if (w + columns(c) > cols) break;
    w += columns(c);
    out += c;
  }
  return out;
}

// What padding to target columns gives, on code points.
std::string reference(const std::string& srcU, const std::string& padU, int target, bool left) {
  const std::u32string src = cps(srcU), p = cps(padU.empty() ? " " : padU);
  const int pw = width(p);
  std::u32string out;
  if (width(src) >= target) {
    out = fitting(src, target);
    if (width(out) < target && pw) out = left ? U" " + out : out + U" ";
  } else {
    int cols = target - width(src);
    std::u32string fill;
    const int step = pw ? pw : 1;
    while (step <= cols) {
      fill += p;
      cols -= step;
    }
    if (cols > 0) fill += fitting(p, cols);
    out = left ? fill + src : src + fill;
    if (width(out) < target && pw) out = left ? U" " + out : out + U" ";
  }
  std::string r;
  for (char32_t c : out) r += utf8Of(c);
  return r;
}

class PadBySet : public ::testing::TestWithParam<Class> {
 protected:
  void SetUp() override {
    set_ = setOf(GetParam());
    if (set_.name.empty()) GTEST_SKIP() << "no registered set of class " << className(GetParam());
  }
  Set set_;
};

struct PadCase {
  const char* src;
  const char* pad;  // null: default
  int target;
  bool left;
  const char* expected;
};

TEST_P(PadBySet, Cases) {
  const PadCase cases[] = {
      {"abc", "xy", 6, false, "abcxyx"},
      {"abc", "xy", 6, true, "xyxabc"},
      {"abcdef", "xy", 3, false, "abc"},
      {"abcdef", "xy", 3, true, "abc"},
      {"ab", nullptr, 5, false, "ab   "},
      {"ab", nullptr, 5, true, "   ab"},
      {"", "ab", 3, false, "aba"},
      {"ab", "\xE5\xAD\x97", 5, false, "ab\xE5\xAD\x97 "},
      {"ab", "\xE5\xAD\x97", 5, true,
       " \xE5\xAD\x97"
       "ab"},
      {"a", "\xE5\xAD\x97x", 5, false, "a\xE5\xAD\x97x "},
      {"\xE5\xAD\x97\xE5\xAD\x97", nullptr, 3, false, "\xE5\xAD\x97 "},
      {"\xE5\xAD\x97", "ab", 5, true, "aba\xE5\xAD\x97"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA0", 5, false, "\xC3\xA9t\xC3\xA9\xC3\xA0\xC3\xA0"},
  };
  const bool sb = set_.h.csFlags & LXK_CS_SINGLE_BYTE;
  for (const PadCase& c : cases) {
    std::string src, p;
    if (!enc(set_, c.src, src) || (c.pad && !enc(set_, c.pad, p))) continue;
    std::string want = c.expected;
    if (sb && std::string(c.src).find('\xE5') != std::string::npos) continue;
    Out o(64);
    uint32_t err = 0;
    const uint64_t n = pad(set_, o, src, c.pad ? &p : nullptr, c.target, c.left, &err);
    std::string got;
    ASSERT_TRUE(dec(set_, o.str(n), got)) << set_.name << " " << hex(o.str(n));
    EXPECT_EQ(got, want) << set_.name << " " << c.src << " " << (c.left ? "LPAD " : "RPAD ")
                         << c.target;
    EXPECT_TRUE(o.intact());
  }
}

// Every target and capacity: nothing written past the capacity, a well-formed result, and
// with room the reference result.
TEST_P(PadBySet, Sweep) {
  const bool sb = set_.h.csFlags & LXK_CS_SINGLE_BYTE;
  const char* srcs[] = {"", "ab",
                        "\xE5\xAD\x97"
                        "a",
                        "a\xCC\x81"
                        "b"};
  const char* pads[] = {"", "xy", "\xE5\xAD\x97", "\xCC\x81", "-\xE3\x81\x82"};
  for (const char* su : srcs)
    for (const char* pu : pads) {
      std::string src, p;
      if (!enc(set_, su, src) || !enc(set_, pu, p)) continue;
      for (int target = 0; target <= 7; ++target)
        for (bool left : {false, true}) {
          const std::string want = sb ? std::string() : reference(su, pu, target, left);
          std::string whole;  // the result with room
          {
            Out o(40);
            uint32_t err = 0;
            whole = o.str(pad(set_, o, src, *pu ? &p : nullptr, target, left, &err));
          }
          for (uint64_t cap = 1; cap <= 40; ++cap) {
            Out o(cap);
            uint32_t err = 0;
            set_.ctx.status = 0;
            const uint64_t n = pad(set_, o, src, *pu ? &p : nullptr, target, left, &err);
            ASSERT_TRUE(o.intact())
                << set_.name << " " << su << "/" << pu << " t" << target << " cap " << cap;
            ASSERT_LE(n, cap);
            std::string got;
            ASSERT_TRUE(dec(set_, o.str(n), got))
                << set_.name << " " << su << "/" << pu << " t" << target << " cap " << cap << " "
                << hex(o.str(n));
            if (target == 0) {
              EXPECT_EQ(n, 0u);
            }
            if (sb) {
              EXPECT_EQ(n, std::min<uint64_t>(target, cap));
            } else if (cap == 40) {
              EXPECT_EQ(got, want) << set_.name << " " << su << "/" << pu << " t" << target
                                   << (left ? " LPAD" : " RPAD");
            }
            std::string wholeText;
            ASSERT_TRUE(dec(set_, whole, wholeText));
            // What a smaller capacity holds of RPAD is the start of its result; of LPAD
            // that pads, fewer pad characters before the whole source, or the source's start
            // alone.
            const std::string su8 = su;
            const bool ok = !left ? wholeText.compare(0, got.size(), got) == 0
                            : width(cps(su8)) >= target
                                ? true
                                : (got.size() >= su8.size() &&
                                   got.compare(got.size() - su8.size(), su8.size(), su8) == 0) ||
                                      su8.compare(0, got.size(), got) == 0;
            EXPECT_TRUE(ok) << set_.name << " " << su << "/" << pu << " t" << target
                            << (left ? " LPAD" : " RPAD") << " cap " << cap << ": "
                            << hex(o.str(n));
            if (cap >= whole.size()) {  // a capacity that holds the result gives all of it
              EXPECT_EQ(hex(o.str(n)), hex(whole))
                  << set_.name << " " << su << "/" << pu << " t" << target
                  << (left ? " LPAD" : " RPAD") << " cap " << cap;
            }
            if (err) {
              EXPECT_EQ(err, 2u);
              EXPECT_EQ(n, 0u);
              EXPECT_EQ(set_.ctx.status, 6u);
            }
          }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, PadBySet, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(className(info.param)); });

TEST(Pad, SingleByteTargetBeyondCapacity) {
  Set s = setOf(Class::SingleAscii);
  ASSERT_FALSE(s.name.empty());
  Out o(4);
  const std::string p = "xy";
  EXPECT_EQ(pad(s, o, "ab", &p, 1000, false, nullptr), 4u);
  EXPECT_EQ(o.str(4), "abxy");
  EXPECT_TRUE(o.intact());
  Out e(4);
  Set eb = setOf(Class::SingleEbcdic);
  ASSERT_FALSE(eb.name.empty());
  EXPECT_EQ(pad(eb, e, "\xC1", nullptr, 3, true, nullptr), 3u);
  EXPECT_EQ(e.str(3), "\x40\x40\xC1");
}

// A source longer than 4 GiB: the difference is computed in 64 bits, so only the first
// target bytes are read and nothing is padded.
TEST(Pad, HugeSourceLength) {
  Set s = setOf(Class::SingleAscii);
  ASSERT_FALSE(s.name.empty());
  const char src[16] = "abcdefghijklmno";
  Out o(10);
  const uint64_t n =
      lxkPad(o.data(), 10, src, (uint64_t{1} << 32) + 2, "x", 1, 10, 0, nullptr, &s.h, &s.ctx);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(o.str(10), "abcdefghij");
  EXPECT_TRUE(o.intact());
}

// Shift-sensitive sets: the source's shift bytes merge with the pad's, so LPAD reserves
// what the source writes after the pad, not its length; the result that fits exactly is
// whole.
TEST(Pad, ShiftSensitiveExactCapacity) {
  const std::vector<Set> sets = setsWhere([](const Set& s) { return s.shift(); });
  ASSERT_FALSE(sets.empty());
  for (Set s : sets) {
    const std::string src = enc(s, "\xE4\xB8\xAD\xE6\x96\x87"), p = enc(s, "\xE4\xB8\xAD");
    ASSERT_EQ(src.size(), 6u) << s.name;  // SO d d d d SI
    for (bool left : {true, false}) {
      const std::string want = enc(s, left ? "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE6\x96\x87"
                                           : "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE4\xB8\xAD");
      ASSERT_EQ(want.size(), 10u);
      Out o(10);
      uint32_t err = 0;
      s.ctx.status = 0;
      const uint64_t n = pad(s, o, src, &p, 8, left, &err);
      EXPECT_EQ(hex(o.str(n)), hex(want)) << s.name << (left ? " LPAD" : " RPAD");
      EXPECT_EQ(err, 0u);
      EXPECT_EQ(s.ctx.status, 0u) << s.name;
      EXPECT_TRUE(o.intact());
    }
    // LPAD of a source that opens in double-byte mode after a last pad part that ends in
    // single-byte mode: the part gives way to the shift-out byte the source then needs,
    // rather than the source's closing shift-in failing (error 2, nothing written).
    const std::string w = enc(s, "\xE4\xB8\xAD"), xy = enc(s, "xy") + w;
    for (uint64_t cap = 4; cap <= 7; ++cap) {
      Out o(cap);
      uint32_t err = 0;
      const uint64_t n = pad(s, o, w, &xy, 5, true, &err);
      const char* want[] = {"", "x", "xy", " xy"};
      EXPECT_EQ(hex(o.str(n)), hex(enc(s, want[cap - 4]) + w)) << s.name << " cap " << cap;
      EXPECT_EQ(err, 0u) << s.name << " cap " << cap;
    }
  }
}

// A target beyond any capacity (UINT64_MAX columns) pads up to the capacity: columns are
// counted without a sign.
TEST(Pad, HugeTarget) {
  for (Class c : {Class::SingleAscii, Class::Utf8, Class::Utf16, Class::Ucs2, Class::Utf32,
                  Class::Multibyte, Class::Shift}) {
    Set s = setOf(c);
    ASSERT_FALSE(s.name.empty()) << className(c);
    const std::string src = enc(s, "ab"), x = enc(s, "x");
    for (uint64_t target : {UINT64_MAX, UINT64_MAX - 1, uint64_t{1} << 63, uint64_t{1} << 32})
      for (bool left : {false, true}) {
        Out o(20);
        uint32_t err = 0;
        const uint64_t n = pad(s, o, src, &x, target, left, &err);
        std::string got;
        ASSERT_TRUE(dec(s, o.str(n), got)) << s.name;
        EXPECT_EQ(got, left ? std::string(20 / x.size() - 2, 'x') + "ab"
                            : "ab" + std::string(20 / x.size() - 2, 'x'))
            << s.name << " target " << target << (left ? " LPAD" : " RPAD");
        EXPECT_TRUE(o.intact());
      }
  }
}

TEST(Pad, ZeroTargetOrCapacity) {
  Set s = setOf(Class::Utf8);
  ASSERT_FALSE(s.name.empty());
  Out o(4);
  EXPECT_EQ(lxkPad(o.data(), 4, "ab", 2, "x", 1, 0, 0, nullptr, &s.h, &s.ctx), 0u);
  EXPECT_EQ(lxkPad(o.data(), 0, "ab", 2, "x", 1, 5, 0, nullptr, &s.h, &s.ctx), 0u);
  EXPECT_TRUE(o.intact());
}

}  // namespace

namespace {

// A supplementary character in the source or the pad: at every target and capacity the
// result is well-formed, so a column cut never keeps a high surrogate half without its low
// half. UCS2 takes the pair's units as AL16UTF16 writes and reads them.
TEST(Pad, SurrogatePairAtACut) {
  for (const char* name : {"AL16UTF16", "UCS2", "AL16UTF16LE", "UTF8", "UTFE", "AL32UTF8"}) {
    Set s, text;
    ASSERT_TRUE(open(name, s)) << name;
    ASSERT_TRUE(open(std::string(name) == "UCS2" ? "AL16UTF16" : name, text));
    const std::string pair = enc(text, "\xF0\x9F\x98\x80"), a = enc(s, "a"), x = enc(s, "x");
    ASSERT_FALSE(pair.empty()) << name;
    const std::string inputs[][2] = {{a, pair}, {a, pair + x}, {pair + a, x}, {pair, x}};
    for (const auto& [src, p] : inputs)
      for (uint64_t target = 1; target <= 6; ++target)
        for (bool left : {false, true})
          for (uint64_t cap = 1; cap <= 24; ++cap) {
            Out o(cap);
            uint32_t err = 0;
            s.ctx.status = 0;
            const uint64_t n = pad(s, o, src, &p, target, left, &err);
            ASSERT_TRUE(o.intact()) << name;
            std::string got;
            std::string back;
            EXPECT_TRUE(dec(text, o.str(n), got) && enc(text, got, back) && back == o.str(n))
                << name << " " << hex(src) << " / " << hex(p) << " t" << target
                << (left ? " LPAD" : " RPAD") << " cap " << cap << ": " << hex(o.str(n));
          }
    // The column the pair cannot fill takes the space.
    const std::string space = enc(s, " ");
    const struct {
      std::string src, pad;
      uint64_t target;
      bool left;
      std::string want;
    } ends[] = {{a, pair, 2, false, a + space},
                {a, pair, 2, true, space + a},
                {pair + a, x, 1, false, space},
                {a, pair + x, 5, false, a + pair + x + space}};
    for (const auto& e : ends) {
      Out o(24);
      uint32_t err = 0;
      EXPECT_EQ(hex(o.str(pad(s, o, e.src, &e.pad, e.target, e.left, &err))), hex(e.want))
          << name << " " << hex(e.src) << " / " << hex(e.pad) << " t" << e.target;
    }
  }
}

}  // namespace

namespace {

// A character cut short at the end of the source is dropped and takes no column: the
// columns it would have had are padded. A pad of such a character alone adds nothing,
// whatever the target.
TEST(Pad, CutLastCharacterTakesNoColumn) {
  for (Class cls : kClasses) {
    Set s = setOf(cls);
    if (s.name.empty() || (s.h.csFlags & LXK_CS_SINGLE_BYTE)) continue;
    const std::string w = enc(s, "\xE4\xB8\xAD");
    ASSERT_GE(w.size(), 2u) << s.name;
    const std::string cut = s.shift() ? w.substr(0, 2) : w.substr(0, w.size() - 1);
    const std::string a = enc(s, "a"), ab = enc(s, "ab"), x = enc(s, "x");
    const struct {
      std::string src;
      bool left;
      std::string want;
    } cases[] = {{a + cut, false, a + x + x},
                 {a + cut, true, x + x + a},
                 {ab + cut, false, ab + x},
                 {ab + cut, true, x + ab}};
    for (const auto& c : cases) {
      Out o(32);
      uint32_t err = 0;
      const uint64_t n = pad(s, o, c.src, &x, 3, c.left, &err);
      EXPECT_EQ(hex(o.str(n)), hex(c.want))
          << s.name << " " << hex(c.src) << (c.left ? " LPAD" : " RPAD");
    }
    for (bool left : {false, true}) {
      Out o(32);
      uint32_t err = 0;
      const uint64_t n = pad(s, o, a, &cut, UINT64_MAX, left, &err);
      EXPECT_EQ(hex(o.str(n)), hex(a)) << s.name << (left ? " LPAD" : " RPAD");
    }
  }
}

}  // namespace
