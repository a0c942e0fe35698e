// The entry's fast paths (literal shapes, and the byte plan for short patterns without an
// escape byte) against the binary plan they stand for, called directly: lxkLikeSB for
// single-byte matching, lxkLikeU8 and lxkLikeU8Cp for the UTF-8 family. Patterns come from
// small alphabets with '%', '_' and an escape; strings are drawn at random or made from
// the pattern (so that many match), with multibyte, cut and surrogate-half characters in
// the UTF-8 rows; with and without a skip table, including tables of another literal and
// tables of out-of-range shifts. Every string and pattern ends where its heap block ends,
// at every alignment, so that a read past either shows under ASan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "like/like.h"
#include "like_support.h"

namespace {

using namespace liketest;

// Bytes at the end of their own heap block, `offset` bytes into it.
class Block {
 public:
  Block(const std::string& b, size_t offset) : mem_(offset + b.size()), off_(offset) {
    std::copy(b.begin(), b.end(), mem_.begin() + static_cast<ptrdiff_t>(off_));
  }
  const uint8_t* data() const { return mem_.empty() ? nullptr : mem_.data() + off_; }
  uint32_t size() const { return static_cast<uint32_t>(mem_.size() - off_); }

 private:
  std::vector<uint8_t> mem_;
  size_t off_;
};

struct Config {
  const char* set;
  uint32_t options;
  bool sb;    // matched by lxkLikeSB
  bool utf8;  // rows may hold multibyte characters
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << c.set << " options " << c.options;
}

const Config kConfigs[] = {
    {"US7ASCII", 0, true, false},
    {"ISO-8859-1", 0, true, false},
    {"IBM037", 0, true, false},
    {"AL32UTF8", LXK_OPT_BYTEWISE, true, true},
    {"AL32UTF8", 0, false, true},
    {"AL32UTF8", LXK_OPT_CODEPOINTS, false, true},
    {"UTF8", 0, false, true},
    {"UTF8", LXK_OPT_CODEPOINTS, false, true},
    // Byte semantics win over the unit options, and over a set that is not ASCII-based.
    {"AL32UTF8", LXK_OPT_BYTEWISE | LXK_OPT_COMPOSED | LXK_OPT_CODEPOINTS, true, true},
    {"AL16UTF16", LXK_OPT_BYTEWISE, true, false},
};

// The Quick Search shifts of lit, or of another literal, or out-of-range values.
std::vector<int32_t> table(std::mt19937& rng, const std::string& lit, int kind) {
  std::vector<int32_t> t(256, static_cast<int32_t>(lit.size() + 1));
  if (kind == 0) {
    for (size_t i = 0; i < lit.size(); ++i)
      t[static_cast<uint8_t>(lit[i])] = static_cast<int32_t>(lit.size() - i);
  } else if (kind == 1) {
    for (int32_t& v : t) v = static_cast<int32_t>(1 + rng() % (lit.size() + 1));
  } else {
    const int32_t odd[] = {0, -3, 1, 2, 1000, INT32_MAX, INT32_MIN};
    for (int32_t& v : t) v = odd[rng() % std::size(odd)];
  }
  return t;
}

struct Gen {
  std::mt19937 rng;
  uint8_t pc, us;
  bool utf8;
  uint32_t pick(uint32_t k) { return static_cast<uint32_t>(rng() % k); }

  // A literal piece: mostly ASCII letters, some punctuation and NUL; in single-byte sets
  // also high bytes and the other set's wildcard bytes; in UTF-8 rows (only, never in the
  // pattern's ASCII part when ascii is set) multibyte, cut and surrogate-half characters.
  std::string piece(bool ascii) {
    static const char* const wide[] = {"\xC3\xA9",     "\xE2\x82\xAC", "\xF0\x90\x80\x80",
                                       "\xED\xA0\x80", "\xC3",         "\x80",
                                       "\xEF\xBC\x85"};
    const uint32_t r = pick(20);
    if (r < 12) return std::string(1, "abc"[pick(3)]);
    if (r < 14) {  // NUL too: it equals the zero lanes past a row that the masks read
      const char punct[] = {'#', '\\', '\0'};
      return std::string(1, punct[pick(3)]);
    }
    if (ascii) return std::string(1, "xy"[pick(2)]);
    if (utf8) return wide[pick(std::size(wide))];
    const char high[] = {'\xE9', '\x80', '\xFF', '\x25', '\x5F', '\x6C', '\x6D'};
    return std::string(1, high[pick(std::size(high))]);
  }
  std::string pattern(uint32_t maxLen, bool asciiOnly) {
    std::string p;
    const uint32_t len = pick(maxLen + 1);
    while (p.size() < len) {
      const uint32_t r = pick(10);
      if (r < 2)
        p += static_cast<char>(pc);
      else if (r < 3)
        p += static_cast<char>(us);
      else
        p += piece(asciiOnly);
    }
    return p;
  }
  // A literal shape: L, L%, %L or %L% with runs of '%' and a literal of up to maxLen bytes
  // (a high byte in one of eight), so that short, vector-sized and long literals are read.
  std::string shaped(uint32_t maxLen) {
    std::string p(pick(3), static_cast<char>(pc));
    for (uint32_t len = pick(maxLen + 1); len > 0; --len)
      p += pick(8) ? std::string(1, "abc#\\"[pick(5)]) : piece(false);
    p += std::string(pick(3), static_cast<char>(pc));
    return p;
  }
  // A string the pattern often matches: '%' becomes a short random run, '_' one piece.
  std::string from(const std::string& p) {
    std::string s;
    for (char c : p) {
      if (static_cast<uint8_t>(c) == pc) {
        for (uint32_t k = pick(4); k > 0; --k) s += piece(false);
        if (utf8 && pick(6) == 0) s += "\xF0\x90\x80";  // takes the next byte as its last
      } else if (static_cast<uint8_t>(c) == us) {
        s += piece(false);
      } else if (pick(30) == 0) {
        s += piece(false);
      } else {
        s += c;
      }
    }
    return s;
  }
  std::string random(uint32_t maxLen) {
    std::string s;
    const uint32_t len = pick(maxLen + 1);
    while (s.size() < len) s += piece(false);
    return s;
  }
};

// The literal between the first and the second '%', for a table that fits it.
std::string middleLiteral(const std::string& p, uint8_t pc) {
  const size_t a = p.find(static_cast<char>(pc));
  if (a == std::string::npos) return "x";
  const size_t b = p.find(static_cast<char>(pc), a + 1);
  const std::string lit = p.substr(a + 1, b == std::string::npos ? 0 : b - a - 1);
  return lit.empty() ? "x" : lit;
}

TEST(LikeFast, EntryAgreesWithTheBinaryPlan) {
  {
    for (const Config& c : kConfigs) {
      Set set(c.set);
      ASSERT_TRUE(set.ok) << c.set;
      const bool eb = c.sb && lxk::like::ebcdicWildcards(&set.h);
      Gen g{std::mt19937(2024), static_cast<uint8_t>(eb ? 0x6C : 0x25),
            static_cast<uint8_t>(eb ? 0x6D : 0x5F), c.utf8};
      // Among the escapes the set's own wildcards, and a byte that is one only elsewhere.
      const std::string escapes[] = {
          "",  "#", "\\", std::string(1, char(g.pc)), std::string(1, char(g.us)), eb ? "%" : "\x6C",
          "##"};
      int matches = 0, runs = 0;
      for (int i = 0; i < 30000; ++i) {
        const bool asciiPattern = c.sb ? g.pick(2) == 0 : g.pick(4) != 0;
        const std::string pat = i % 4 == 3 ? g.shaped(i % 3 == 0   ? 90
                                                      : i % 3 == 1 ? 40
                                                                   : 16)
                                           : g.pattern(i % 10 == 0 ? 80 : 20, asciiPattern);
        const std::string str = g.pick(2) ? g.from(pat) : g.random(i % 10 == 0 ? 80 : 24);
        // Half without an escape: the case the entry answers in place.
        const std::string& escText = g.pick(2) ? escapes[0] : escapes[g.pick(std::size(escapes))];
        const bool noEscArg = g.pick(4) == 0 && escText.empty();
        const Block s(str, g.pick(16)), p(pat, g.pick(16));
        const Block e(escText, g.pick(4));
        const char* esc = noEscArg ? nullptr : reinterpret_cast<const char*>(e.data());
        std::vector<int32_t> skip;
        const int tableKind = static_cast<int>(g.pick(4));  // 3: no table
        if (tableKind < 3) skip = table(g.rng, middleLiteral(pat, g.pc), tableKind);
        const int32_t* sk = skip.empty() ? nullptr : skip.data();
        const uint32_t el = esc ? e.size() : 0;

        uint32_t st1 = 0xDEAD;
        uint8_t f1 = 7, f2 = 7;
        NlsContext ctx = set.ctx;
        const int got = lxkLike(s.data(), s.size(), p.data(), p.size(), esc, el, &f1, 0, &f2, 0, sk,
                                c.options, &st1, &set.h, &ctx);
        if (s.size() == 0 || p.size() == 0) {  // the entry's rule, before any matcher
          ASSERT_EQ(got, 0);
          ASSERT_EQ(st1, 0u);
          continue;
        }
        uint32_t st2 = 0;
        const uint8_t* eb8 = reinterpret_cast<const uint8_t*>(esc);
        int want;
        if (c.sb)
          want = lxkLikeSB(s.data(), s.size(), p.data(), p.size(), eb8, el, sk, c.options, &st2,
                           g.pc, g.us);
        else if (c.options & LXK_OPT_CODEPOINTS)
          want = lxkLikeU8Cp(s.data(), s.size(), p.data(), p.size(), eb8, el, c.options, &st2,
                             &set.h, &ctx);
        else
          want = lxkLikeU8(s.data(), s.size(), p.data(), p.size(), eb8, el, c.options, &st2, &set.h,
                           &ctx);
        ASSERT_EQ(got, want) << c.set << " options " << c.options << " table " << tableKind
                             << "\nstring  " << hex(str) << "\npattern " << hex(pat) << "\nescape  "
                             << (esc ? hex(escText) : "none");
        ASSERT_EQ(st1, st2) << hex(pat);
        matches += got;
        ++runs;
      }
      // Both answers are common, so that either kind of fault shows.
      EXPECT_GT(matches, runs / 10) << c.set;
      EXPECT_LT(matches, runs * 9 / 10) << c.set;
    }
  }
}

// Rows of UTF-8 characters read as unit-start masks: ASCII patterns with '_' over rows of
// the lengths around the vector and word sizes, made of characters of one to four bytes
// and surrogate pairs, with characters across the 16-byte block edges, cut characters at
// the end, continuation bytes at the start and stray bytes inside; the patterns made from
// the row (so that many match) with heads, tails and runs of '%'.
struct UnitRowGen {
  std::mt19937 rng{77};
  uint32_t pick(uint32_t k) { return static_cast<uint32_t>(rng() % k); }

  std::string unit() {
    static const char* const wide[] = {
        "\xC3\xA9",     "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80",
        "\xEF\xBF\xBF", "\xDF\xBF",     "\xF4\x8F\xBF\xBF"};
    static const char* const bad[] = {"\x80",     "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98",
                                      "\xC0\x80", "\xF8", "\xFF", "\xF5\x80"};
    const uint32_t r = pick(100);
    if (r < 60) return std::string(1, "abcab "[pick(6)]);
    if (r < 97) return wide[pick(std::size(wide))];
    return bad[pick(std::size(bad))];
  }
  // Exactly len bytes: characters, then either ASCII filling what the last one would
  // overrun or that character cut at the end of the row.
  std::string row(uint32_t len, bool clean) {
    std::string s;
    if (!clean && pick(8) == 0) s += "\x80";  // a continuation byte first
    while (s.size() < len) {
      std::string u = unit();
      if (clean && (u[0] & 0xC0) == 0x80) u = "a";
      if (s.size() + u.size() > len) u = clean || pick(2) ? std::string(len - s.size(), 'b') : u;
      s += u;
    }
    s.resize(len);
    return s;
  }
  // A pattern that walks the row: a unit as itself (ASCII) or '_', runs of units as '%'.
  std::string pattern(const std::string& s) {
    std::string p;
    for (size_t i = 0; i < s.size() && p.size() < 60;) {
      size_t w = 1;
      const uint8_t c = static_cast<uint8_t>(s[i]);
      if (c >= 0xC0) w = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      w = std::min(w, s.size() - i);
      const uint32_t r = pick(20);
      if (r < 3) {
        p += std::string(1 + pick(2), '%');
        i += w * pick(4);  // a few units left to the '%'
        continue;
      }
      if (r < 4)
        p += "abc_"[pick(4)];  // a unit that may not match
      else
        p += c < 0x80 && r > 6 ? static_cast<char>(c) : '_';
      i += w;
    }
    if (pick(3) == 0) p += '%';
    if (pick(4) == 0) p.insert(0, "%");
    if (pick(6) == 0 && !p.empty()) p.pop_back();  // one unit short
    return p.empty() ? "_" : p;
  }
};

TEST(LikeFast, UnitStartRowsAgreeWithTheBinaryPlan) {
  {
    const uint32_t lengths[] = {1,  2,  3,  4,  7,  8,  15, 16,  17,  31, 32,
                                33, 47, 48, 49, 63, 64, 65, 127, 128, 129};
    for (const char* name : {"AL32UTF8", "UTF8"}) {
      Set set(name);
      ASSERT_TRUE(set.ok) << name;
      UnitRowGen g;
      int matches = 0, runs = 0;
      for (int i = 0; i < 40000; ++i) {
        const uint32_t len = lengths[g.pick(std::size(lengths))];
        const std::string str = g.row(len, g.pick(4) != 0);
        const std::string pat = g.pick(8) ? g.pattern(str) : g.pattern(g.row(len, true));
        const Block s(str, g.pick(16)), p(pat, g.pick(16));
        for (uint32_t options : {0u, uint32_t(LXK_OPT_CODEPOINTS)}) {
          NlsContext ctx = set.ctx;
          uint32_t st1 = 0, st2 = 0;
          uint8_t f1, f2;
          const int got = lxkLike(s.data(), s.size(), p.data(), p.size(), nullptr, 0, &f1, 0, &f2,
                                  0, nullptr, options, &st1, &set.h, &ctx);
          const int want = options ? lxkLikeU8Cp(s.data(), s.size(), p.data(), p.size(), nullptr, 0,
                                                 options, &st2, &set.h, &ctx)
                                   : lxkLikeU8(s.data(), s.size(), p.data(), p.size(), nullptr, 0,
                                               options, &st2, &set.h, &ctx);
          ASSERT_EQ(got, want) << name << " options " << options << "\nstring  " << hex(str)
                               << "\npattern " << pat;
          ASSERT_EQ(st1, st2);
          matches += got;
          ++runs;
        }
      }
      EXPECT_GT(matches, runs / 5) << name;
      EXPECT_LT(matches, runs * 4 / 5) << name;
    }
  }
}

// The entry's literal shapes (L, L%, %L, %L% and their neighbours with '%' runs, a '_'
// inside or an escape given) at the lengths where its vector reads change: rows of 1 to 129
// bytes around 16, 32 and 64, literals as long as the row, one byte shorter and one longer,
// and patterns of 15-18, 31-34 and 63-66 bytes. Rows hold the literal at their start, middle
// or end, or a copy with one byte changed, so that compares that stop short or run long
// show; the EBCDIC set reads the ASCII wildcard bytes as literal bytes.
const Config kEdgeConfigs[] = {
    {"US7ASCII", 0, true, false},
    {"IBM037", 0, true, false},  // wildcards 0x6C and 0x6D; 0x25 and 0x5F are literal bytes
    {"AL32UTF8", 0, false, true},
    {"AL32UTF8", LXK_OPT_CODEPOINTS, false, true},
    {"AL32UTF8", LXK_OPT_BYTEWISE, true, true},
};

class LiteralEdges : public ::testing::TestWithParam<Config> {
 protected:
  void SetUp() override {
    set_ = Set(GetParam().set);
    ASSERT_TRUE(set_.ok) << GetParam().set;
    const bool eb = GetParam().sb && lxk::like::ebcdicWildcards(&set_.h);
    pc_ = static_cast<char>(eb ? 0x6C : 0x25);
    us_ = static_cast<char>(eb ? 0x6D : 0x5F);
  }

  // The entry against the binary plan on one string and pattern.
  void check(const std::string& str, const std::string& pat, const std::string& esc,
             const int32_t* skip, size_t offset) {
    const Config& c = GetParam();
    const Block s(str, offset), p(pat, offset % 3), e(esc, 0);
    const uint8_t* eb = esc.empty() ? nullptr : e.data();
    const uint32_t el = esc.empty() ? 0 : e.size();
    NlsContext ctx = set_.ctx;
    uint32_t st1 = 0xDEAD, st2 = 0;
    uint8_t f1 = 7, f2 = 7;
    const int got = lxkLike(s.data(), s.size(), p.data(), p.size(), eb, el, &f1, 0, &f2, 0, skip,
                            c.options, &st1, &set_.h, &ctx);
    int want;
    if (c.sb)
      want = lxkLikeSB(s.data(), s.size(), p.data(), p.size(), eb, el, skip, c.options, &st2,
                       static_cast<uint8_t>(pc_), static_cast<uint8_t>(us_));
    else if (c.options & LXK_OPT_CODEPOINTS)
      want = lxkLikeU8Cp(s.data(), s.size(), p.data(), p.size(), eb, el, c.options, &st2, &set_.h,
                         &ctx);
    else
      want =
          lxkLikeU8(s.data(), s.size(), p.data(), p.size(), eb, el, c.options, &st2, &set_.h, &ctx);
    ASSERT_EQ(got, want) << c.set << " options " << c.options << (skip ? " table" : "")
                         << "\nstring  " << hex(str) << "\npattern " << hex(pat) << "\nescape  "
                         << hex(esc);
    ASSERT_EQ(st1, st2);
    ASSERT_EQ(f1 | f2, 0);
    ++runs_;
    matches_ += got;
  }

  Set set_;
  char pc_ = '%', us_ = '_';
  int runs_ = 0, matches_ = 0;
};

TEST_P(LiteralEdges, AgreeWithTheBinaryPlan) {
  std::mt19937 rng(515);
  auto pick = [&](uint32_t k) { return static_cast<uint32_t>(rng() % k); };
  const bool utf8 = GetParam().utf8;
  // Row bytes: two letters (so that first- and last-byte filters see many candidates), the
  // ASCII wildcard bytes (literal bytes in EBCDIC) and, in UTF-8 text, a two-byte character.
  auto text = [&](uint32_t n) {
    std::string s;
    while (s.size() < n) {
      const uint32_t r = pick(24);
      if (r == 0) {
        s += "\x25\x5F"[pick(2)];
      } else if (r == 1 && utf8 && s.size() + 2 <= n) {
        s += "\xC3\xA9";
      } else {
        s += "ab"[pick(2)];
      }
    }
    return s;
  };
  const uint32_t rowLens[] = {1,  2,  3,  4,  7,  8,  9,  15, 16,  17,  31, 32,
                              33, 47, 48, 49, 63, 64, 65, 66, 127, 128, 129};
  const uint32_t litLens[] = {1,  2,  3,  4,  5,  7,  8,  13, 14, 15, 16, 17,
                              29, 30, 31, 32, 33, 34, 61, 62, 63, 64, 65, 66};
  for (uint32_t n : rowLens) {
    // Besides the lengths above: as long as the row, one byte shorter and one longer.
    std::vector<uint32_t> lens(std::begin(litLens), std::end(litLens));
    for (uint32_t l : {n > 1 ? n - 1 : 1, n, n + 1}) lens.push_back(l);
    for (uint32_t l : lens) {
      if (l > n + 1) continue;
      std::string lit;
      for (uint32_t i = 0; i < l; ++i) lit += "ab"[pick(2)];
      const std::string pc(1, pc_), us(1, us_);
      std::vector<std::string> pats = {lit,
                                       lit + pc,
                                       pc + lit,
                                       pc + lit + pc,
                                       pc + pc + lit,
                                       lit + pc + pc,
                                       pc + pc + lit + pc + pc};
      if (l >= 3) pats.push_back(pc + lit.substr(0, l / 2) + us + lit.substr(l / 2 + 1) + pc);
      // A '_' or a byte of 0x80 and above as the literal's first or last byte.
      for (const std::string& x : {us, std::string("\xE9")})
        if (l >= 2) {
          pats.push_back(pc + x + lit.substr(1) + pc);
          pats.push_back(pc + lit.substr(0, l - 1) + x + pc);
        }
      if (l >= 2) pats.push_back(pc + lit.substr(0, l / 2) + pc + lit.substr(l / 2) + pc);
      // Rows: the literal planted at the start, the middle and the end, the same with one
      // byte changed (its first, middle or last), the literal cut by one byte, and text.
      std::vector<std::string> rows;
      for (int r = 0; r < 8; ++r) {
        std::string row = text(n);
        if (l <= n && r < 6) {
          const uint32_t at = r % 3 == 0 ? 0 : r % 3 == 1 ? (n - l) / 2 : n - l;
          row.replace(at, l, lit);
          if (r >= 3) {
            const uint32_t k = at + (r == 3 ? 0 : r == 4 ? l / 2 : l - 1);
            row[k] = row[k] == 'a' ? 'b' : 'a';
          }
        } else if (r == 6 && l >= 2) {
          row = lit.substr(0, l - 1);
        }
        rows.push_back(row);
      }
      // The literal's own shifts, random ones in range, out-of-range values.
      std::vector<int32_t> own = table(rng, lit, 0), other = table(rng, lit, 1),
                           odd = table(rng, lit, 2);
      for (const std::string& pat : pats)
        for (const std::string& row : rows) {
          const size_t off = pick(16);
          check(row, pat, "", nullptr, off);
          if (GetParam().sb) {
            for (const int32_t* t : {own.data(), other.data(), odd.data()})
              check(row, pat, "", t, off);
          }
          check(row, pat, "#", nullptr, off);  // an escape given, none in the pattern
          if (HasFatalFailure()) return;
        }
    }
  }
  EXPECT_GT(matches_, runs_ / 10);
  EXPECT_LT(matches_, runs_ * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Sets, LiteralEdges, ::testing::ValuesIn(kEdgeConfigs),
                         [](const ::testing::TestParamInfo<Config>& i) {
                           std::string n =
                               std::string(i.param.set) + "_" + std::to_string(i.param.options);
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
