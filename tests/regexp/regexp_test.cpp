// The REGEXP kernels over strings: compile and reuse, the error map, LIKE, COUNT, INSTR,
// SUBSTR and REPLACE in AL32UTF8 and in the sets that go through the chunked text
// (SHIFT_JIS, IBM930, AL16UTF16, UTF8), and the bad input that must end in an error.
#include <chrono>
#include <string>
#include <vector>

#include "regex_text.h"
#include "regexp/regexp_support.h"

namespace {

using lxktest::engineCode;
using lxktest::Heap;
using lxktest::Pattern;
using lxktest::Session;

uint64_t count(Session& s, const Pattern& p, const std::string& text, uint32_t position = 1) {
  Heap t(s.enc(text));
  return lxkRegexpCount(&p.rec, t.data(), t.n, position, &s.h, &s.ctx);
}

uint64_t instr(Session& s, const Pattern& p, const std::string& text, uint32_t position,
               uint32_t occurrence, uint16_t sub, uint16_t ret) {
  Heap t(s.enc(text));
  return lxkRegexpInstrNSub(&p.rec, t.data(), t.n, position, occurrence, sub, ret, &s.h, &s.ctx);
}

// SUBSTR copied into a buffer of the given capacity; the text in UTF-8.
std::string substr(Session& s, const Pattern& p, const std::string& text, uint32_t position,
                   uint32_t occurrence, uint16_t sub, uint64_t capacity = 1000) {
  Heap t(s.enc(text));
  std::unique_ptr<uint8_t[]> buf(new uint8_t[capacity]);
  uint8_t* out = buf.get();
  uint64_t n = lxkRegexpSubstrNSub(&p.rec, &out, capacity, t.data(), t.n, position, occurrence, sub,
                                   &s.h, &s.ctx);
  return s.dec(out, n);
}

std::string replace(Session& s, const Pattern& p, const std::string& text, const std::string& rep,
                    uint32_t position = 1, uint32_t occurrence = 0) {
  Heap t(s.enc(text)), r(s.enc(rep));
  uint8_t* out = nullptr;
  uint64_t n = lxkRegexpReplace(&p.rec, &out, 0, t.data(), t.n, r.data(), r.n, position, occurrence,
                                nullptr, nullptr, &s.h, &s.ctx);
  std::string res = out ? s.dec(out, n) : "<null>";
  lxldfre(nullptr, out);
  return res;
}

TEST(RegexpComp, LettersAndReuse) {
  Session s("AL32UTF8");
  Pattern ic(s, "a", "ic"), ci(s, "a", "ci"), none(s, "a");
  EXPECT_EQ(ic.rc, 0);
  EXPECT_EQ(ic.rec.compiledFlags, 0x3u);
  EXPECT_EQ(ci.rec.compiledFlags, 0x5u);
  EXPECT_EQ(none.rec.compiledFlags, 0x1u);
  EXPECT_EQ(lxkRegexpReusable(&ic.rec, nullptr, 0, 0, "c", 1, 0, nullptr, &s.h), 1);
  EXPECT_EQ(lxkRegexpReusable(&ic.rec, nullptr, 0, 0, "i", 1, 0, nullptr, &s.h), 0);
  EXPECT_EQ(lxkRegexpReusable(&ic.rec, nullptr, 0, 1, "c", 1, 0, nullptr, &s.h), 0);
  Pattern ix(s, "a b", "ix");
  EXPECT_EQ(ix.rc, 0);
  EXPECT_EQ(lxkRegexpReusable(&ix.rec, nullptr, 0, 0, "ix", 2, 0, nullptr, &s.h), 0);
  EXPECT_EQ(count(s, ix, "AB ab"), 2u);  // x drops the pattern's space

  RegexpPattern rec;
  memset(&rec, 0xAB, sizeof rec);
  EXPECT_EQ(lxkRegexpComp(&rec, "a", 1, 0, "ik", 2, 0, nullptr, &s.h, &s.ctx), -14);
  const RegexpPattern zero{};
  EXPECT_EQ(memcmp(&rec, &zero, sizeof rec), 0);

  // 70000 letters: the loop runs past any 16-bit count.
  std::string many(70000, 'i');
  many.back() = 'c';
  Pattern big(s, "A", many);
  EXPECT_EQ(big.rc, 0);
  EXPECT_EQ(count(s, big, "aA"), 1u);
  many.back() = 'k';
  Pattern bad(s, "A", many);
  EXPECT_EQ(bad.rc, -14);
}

TEST(RegexpComp, ErrorsMapToTheirNumbers) {
  Session s("AL32UTF8");
  const struct {
    const char* pattern;
    int32_t code;
  } cases[] = {{"(ab", LXK_RE_ERR_PAREN},      {"ab)", LXK_RE_ERR_PAREN},
               {"[ab", LXK_RE_ERR_BRACKET},    {"a{2,1}", LXK_RE_ERR_INTERVAL},
               {"(a)\\2", LXK_RE_ERR_BACKREF}, {"[[:nosuch:]]", LXK_RE_ERR_CLASS},
               {"*a", LXK_RE_ERR_SYNTAX},      {"a\\", LXK_RE_ERR_SYNTAX}};
  for (const auto& c : cases) {
    Pattern p(s, c.pattern);
    EXPECT_EQ(p.rc, c.code) << c.pattern;
    EXPECT_EQ(engineCode(s.ctx.status), c.code) << c.pattern;
  }
  const int32_t map[][2] = {{0, 0},      {1, 0},       {-1, 12722},  {-2, 12723},  {-3, 12724},
                            {-4, 12725}, {-5, 12726},  {-6, 12725},  {-7, 12726},  {-8, 12727},
                            {-9, 12728}, {-10, 12729}, {-11, 12730}, {-12, 12731}, {-13, 12732},
                            {-14, 1760}, {-15, 12733}, {-16, 12722}, {5, 12722}};
  for (const auto& m : map) EXPECT_EQ(lxkRegexpErr(m[0]), m[1]) << m[0];
  // A pattern cut inside a character is not text of the set.
  RegexpPattern rec;
  EXPECT_EQ(lxkRegexpComp(&rec, "a\xC3", 2, 0, nullptr, 0, 0, nullptr, &s.h, &s.ctx),
            LXK_RE_ERR_DATA);
}

TEST(Regexp, LikeCountInstr) {
  Session s("AL32UTF8");
  Pattern an(s, "an"), empty(s, "x*"), astar(s, "a*"), caret(s, "^b"), groups(s, "(a)(n)?");
  Heap t(s.enc("banana"));
  EXPECT_EQ(lxkRegexpLike(&an.rec, t.data(), t.n, &s.h, &s.ctx), 1);
  EXPECT_EQ(lxkRegexpLike(&caret.rec, t.data(), t.n, &s.h, &s.ctx), 1);
  EXPECT_EQ(count(s, an, "banana"), 2u);
  EXPECT_EQ(count(s, an, "banana", 3), 1u);
  EXPECT_EQ(count(s, an, "banana", 6), 0u);
  EXPECT_EQ(count(s, an, "banana", 0), 0u);
  EXPECT_EQ(count(s, an, "banana", 7), 0u);
  EXPECT_EQ(count(s, empty, "ab"), 3u);
  EXPECT_EQ(count(s, empty, "日本"), 3u);
  EXPECT_EQ(count(s, astar, "aaba"), 4u);    // "aa", "", "a", ""
  EXPECT_EQ(count(s, caret, "bab", 2), 0u);  // '^' does not match at the start offset
  EXPECT_EQ(instr(s, an, "banana", 1, 2, 0, 0), 4u);
  EXPECT_EQ(instr(s, an, "banana", 1, 2, 0, 1), 6u);
  EXPECT_EQ(instr(s, an, "banana", 1, 3, 0, 0), 0u);
  EXPECT_EQ(instr(s, an, "é banana", 1, 1, 0, 0), 4u);  // positions are characters
  EXPECT_EQ(instr(s, groups, "banana", 1, 1, 2, 0), 3u);
  EXPECT_EQ(instr(s, groups, "banana", 1, 3, 2, 0), 0u);  // group 2 took no part
  EXPECT_EQ(instr(s, groups, "banana", 1, 3, 1, 1), 7u);
  EXPECT_EQ(instr(s, groups, "banana", 1, 1, 3, 0), 0u);  // beyond the pattern's groups
  EXPECT_EQ(instr(s, groups, "banana", 1, 0, 0, 0), 0u);
}

TEST(Regexp, Substr) {
  Session s("AL32UTF8");
  Pattern p(s, "(é+)(x)?");
  Heap t(s.enc("aéébé"));
  uint8_t* out = nullptr;
  uint64_t n = lxkRegexpSubstrNSub(&p.rec, &out, 0, t.data(), t.n, 1, 1, 0, &s.h, &s.ctx);
  EXPECT_EQ(out, t.data() + 1);  // zero-copy
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(substr(s, p, "aéébé", 1, 2, 1), "é");
  EXPECT_EQ(substr(s, p, "aéébé", 1, 3, 1), "");
  // Group 2 took no part: 0, as for no match.
  EXPECT_EQ(substr(s, p, "aéébé", 1, 1, 2), "");
  // A buffer one byte short: whole characters, status 6, a zero byte after.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[4]);
  memset(buf.get(), 0x55, 4);
  out = buf.get();
  n = lxkRegexpSubstrNSub(&p.rec, &out, 3, t.data(), t.n, 1, 1, 0, &s.h, &s.ctx);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(s.ctx.status, 6u);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0x55);
  // An empty match is told from no match by the pointer.
  Pattern e(s, "x*");
  out = nullptr;
  n = lxkRegexpSubstrNSub(&e.rec, &out, 0, t.data(), t.n, 1, 1, 0, &s.h, &s.ctx);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out, t.data());
}

TEST(Regexp, Replace) {
  Session s("AL32UTF8");
  Pattern a(s, "a"), g(s, "(a)(n)"), e(s, "x*");
  EXPECT_EQ(replace(s, a, "banana", "o"), "bonono");
  EXPECT_EQ(replace(s, a, "banana", "o", 1, 2), "banona");
  EXPECT_EQ(replace(s, a, "banana", "o", 3), "banono");
  EXPECT_EQ(replace(s, a, "banana", "o", 0), "banana");
  EXPECT_EQ(replace(s, a, "banana", "o", 7), "banana");
  EXPECT_EQ(replace(s, a, "banana", ""), "bnn");
  EXPECT_EQ(replace(s, g, "banana", "\\2\\1"), "bnanaa");
  EXPECT_EQ(replace(s, g, "banana", "$1\\\\\\x"), "b$1\\\\x$1\\\\xa");
  EXPECT_EQ(replace(s, e, "ab", "-"), "-a-b-");
  Pattern bad(s, "(a)");
  EXPECT_EQ(replace(s, bad, "a", "\\2"), "<null>");
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_BACKREF);
  // Larger than the 32767-byte working buffer: never cut.
  std::string big(40000, 'a');
  EXPECT_EQ(replace(s, a, big, "bc"), std::string(80000, 'b').replace(0, 80000, [] {
    std::string r;
    for (int i = 0; i < 40000; ++i) r += "bc";
    return r;
  }()));
  // The caller's buffer: cut at a character boundary with status 6.
  Heap t(s.enc("aaa"));
  Heap r(s.enc("é"));
  std::unique_ptr<uint8_t[]> buf(new uint8_t[5]);
  uint8_t* out = buf.get();
  uint64_t n = lxkRegexpReplace(&a.rec, &out, 5, t.data(), t.n, r.data(), r.n, 1, 0, nullptr,
                                nullptr, &s.h, &s.ctx);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(s.ctx.status, 6u);
  EXPECT_EQ(out, buf.get());
  // Position 0 with the caller's buffer too small: the copy is cut the same way.
  Heap u(s.enc("éé"));
  out = buf.get();
  n = lxkRegexpReplace(&a.rec, &out, 3, u.data(), u.n, r.data(), r.n, 0, 0, nullptr, nullptr, &s.h,
                       &s.ctx);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(s.ctx.status, 6u);
}

// In the EBCDIC mixed sets a text with bytes that do not decode (a double-byte character
// cut short) keeps them: the result is assembled from the source's bytes, each piece in
// the shift state it needs, and ends in single-byte mode; a cut in the caller's buffer
// never reads past the result.
TEST(Regexp, ShiftSensitiveReplaceKeepsBytesThatDoNotDecode) {
  Session s("IBM930");
  const std::string so = "\x0E", si = "\x0F", cut = so + "\x45";
  const std::string ri = s.enc("日").substr(1, 2), hon = s.enc("本").substr(1, 2);
  const std::string z = s.enc("z"), y = s.enc("y"), x = s.enc("x"), lt = s.enc("<"),
                    gt = s.enc(">");
  struct Case {
    std::string pattern, text, replacement, want;
  };
  const Case cases[] = {
      {"z", z + so + ri + si + cut, "y", y + so + ri + si + cut + si},
      {"z", so + ri + si + z + cut, "本", so + ri + hon + si + cut + si},
      {"z", so + ri + si + z + cut + si, "", so + ri + "\x45" + si},
      {"(z)x", z + x + so + "\x45" + si + z + x, "<\\1>",
       lt + z + gt + so + "\x45" + si + lt + z + gt},
      {"(日)z", so + ri + si + z + cut, "\\1\\1", so + ri + ri + "\x45" + si},
      {"q", z + cut, "y", z + cut + si},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Pattern p(s, c.pattern);
    ASSERT_EQ(p.rc, 0);
    Heap t(c.text), r(s.enc(c.replacement));
    uint8_t* out = nullptr;
    const uint64_t n = lxkRegexpReplace(&p.rec, &out, 0, t.data(), t.n, r.data(), r.n, 1, 0,
                                        nullptr, nullptr, &s.h, &s.ctx);
    EXPECT_EQ(s.ctx.status, 0u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.want);
    lxldfre(nullptr, out);
    for (uint64_t capacity = 1; capacity < c.want.size(); ++capacity) {
      std::unique_ptr<uint8_t[]> buf(new uint8_t[capacity]);
      out = buf.get();
      const uint64_t m = lxkRegexpReplace(&p.rec, &out, capacity, t.data(), t.n, r.data(), r.n, 1,
                                          0, nullptr, nullptr, &s.h, &s.ctx);
      EXPECT_LE(m, capacity);
      EXPECT_EQ(s.ctx.status, 6u);
    }
  }
}

TEST(Regexp, MemoryFunctionResultIsChecked) {
  Session s("AL32UTF8");
  Pattern a(s, "a");
  Heap t(s.enc("banana")), r(s.enc("o"));
  uint8_t* out = nullptr;
  auto none = [](void*, uint64_t) -> void* { return nullptr; };
  EXPECT_EQ(lxkRegexpReplace(&a.rec, &out, 0, t.data(), t.n, r.data(), r.n, 1, 0, none, nullptr,
                             &s.h, &s.ctx),
            0u);
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_NO_MEMORY);
  EXPECT_EQ(out, nullptr);
  // The memory function gets max(length, 1) bytes.
  Pattern all(s, ".*");
  uint64_t asked = 0;
  struct Ctx {
    uint64_t* asked;
  } c{&asked};
  auto record = [](void* x, uint64_t n) -> void* {
    *static_cast<Ctx*>(x)->asked = n;
    return lxldalc(nullptr, n);
  };
  EXPECT_EQ(lxkRegexpReplace(&all.rec, &out, 0, t.data(), t.n, nullptr, 0, 1, 0, record, &c, &s.h,
                             &s.ctx),
            0u);
  EXPECT_EQ(asked, 1u);
  lxldfre(nullptr, out);
}

TEST(Regexp, Syntax) {
  Session s("AL32UTF8");
  const struct {
    const char* pattern;
    const char* params;
    const char* text;
    uint64_t count;
  } cases[] = {
      {"[[:digit:]]{3}-[[:digit:]]{4}", "", "555-1234 and 666-9999", 2},
      {"[]a]", "", "a]b", 2},
      {"[^]a]", "", "a]b", 1},
      {"[a[]", "", "[a", 2},
      {"[a&&b]", "", "a&b", 3},
      {"\\d+", "", "a12b345", 2},
      {"[\\d]", "", "a1", 1},
      {"a.b", "", "a\nb", 0},
      {"a.b", "n", "a\nb", 1},
      {"^b", "", "a\nb", 0},
      {"^b", "m", "a\nb", 1},
      {"A", "", "aA", 1},
      {"A", "i", "aA", 2},
      {"(\\w+) \\1", "", "the the cat cat dog", 2},
      {"a+?", "", "aaa", 3},
      {"[[=e=]]", "", "eé", 1},
      {"a b # c", "x", "ab#c", 1},
      {"\\$", "", "$5", 1},
  };
  for (const auto& c : cases) {
    Pattern p(s, c.pattern, c.params);
    ASSERT_EQ(p.rc, 0) << c.pattern;
    EXPECT_EQ(count(s, p, c.text), c.count) << c.pattern << " on " << c.text;
  }
}

// A plain literal is searched for as bytes in AL32UTF8 and single-byte sets: the same
// answers as the engine's, positions and occurrences included.
TEST(Regexp, Literal) {
  for (const char* set : {"AL32UTF8", "ISO-8859-1", "SHIFT_JIS"}) {
    SCOPED_TRACE(set);
    Session s(set);
    const std::string c = std::string(set) == "ISO-8859-1" ? "é" : "本";
    Pattern lit(s, "n" + c), viaEngine(s, "n(" + c + ")");
    const std::string text = "an" + c + " n" + c + "n" + c + " x n" + c;
    EXPECT_EQ(count(s, lit, text), count(s, viaEngine, text));
    EXPECT_EQ(count(s, lit, text, 5), 3u);
    for (uint32_t occurrence : {1u, 2u, 4u, 5u})
      for (uint16_t ret : {0, 1})
        EXPECT_EQ(instr(s, lit, text, 2, occurrence, 0, ret),
                  instr(s, viaEngine, text, 2, occurrence, 0, ret));
    EXPECT_EQ(substr(s, lit, text, 1, 3, 0), "n" + c);
    EXPECT_EQ(replace(s, lit, text, "[\\\\]", 3, 2), "an" + c + " n" + c + "[\\] x n" + c);
    EXPECT_EQ(instr(s, lit, text, 1, 1, 1, 0), 0u);  // a literal has no groups
  }
  Session s("AL32UTF8");
  Pattern lit(s, "a");
  Heap bad(
      std::string("\xE6"
                  "a"
                  "\x80"
                  "a"));
  EXPECT_EQ(lxkRegexpCount(&lit.rec, bad.data(), bad.n, 1, &s.h, &s.ctx), 2u);
}

// A text without bytes that every match holds is answered without the engine. Each case
// runs every function on the pattern and on the same pattern in a non-capturing group
// (which the prefilter leaves alone), over texts given as bytes in the set, and says
// whether the prefilter answers.
TEST(Regexp, RequiredLiteralPrefilter) {
  using namespace std::string_literals;
  struct Case {
    const char* set;
    const char* pattern;
    const char* flags;
    std::string text;  // UTF-8, or the set's bytes with raw
    bool filtered;     // COUNT is answered without the engine
    bool raw = false;
    uint32_t position = 1;
  };
  const std::string so = "\x0E", si = "\x0F";
  Session ibm("IBM930");
  const Case cases[] = {
      {"AL32UTF8", "ka[a-z]+ro", "", "kabxyz kaxro", false},
      {"AL32UTF8", "ka[a-z]+ro", "", "kabxyz kaxr", true},  // every required run is searched
      {"AL32UTF8", "ka[a-z]+ro", "", "xkab", true},
      {"AL32UTF8", "ka[a-z]+ro", "", "rokab", false},       // both there: the engine says no
      {"AL32UTF8", "ro[a-z]", "", "rox", false},            // at the start
      {"AL32UTF8", "[a-z]ro", "", "xro", false},            // at the end
      {"AL32UTF8", "ro[a-z]", "", "roxr", true, false, 2},  // before the position only
      {"AL32UTF8", "ro[a-z]", "", "xroxr", false, false, 2},
      {"AL32UTF8", "^ORD-[0-9]+", "", "ORD-12", false},
      {"AL32UTF8", "^ORD-[0-9]+", "", "ORD 12", true},
      // Anchored: the prefix at the start, or (under m) anywhere.
      {"AL32UTF8", "^ORD-[0-9]+", "", "xORD-12", true},
      {"AL32UTF8", "^ORD-[0-9]+", "m", "x\nORD-12", false},
      {"AL32UTF8", "^ab", "", "abab", false, false, 3},
      {"SHIFT_JIS", "^ab[0-9]", "", "本ab1", true},
      {"IBM930", "^ab[0-9]", "", so + si + ibm.enc("ab1"), false, true},
      {"AL32UTF8", "ne(ta|mi)", "", "nemi", false},
      {"AL32UTF8", "ne(ta|mi)", "", "tami", true},
      // Characters in brackets, alternations, optional and repeated parts are not required.
      {"AL32UTF8", "[rx]o", "", "xo", false},
      {"AL32UTF8", "ab|cd", "", "cd", false},
      {"AL32UTF8", "ab?c", "", "ac", false},
      {"AL32UTF8", "ab*c", "", "ac", false},
      {"AL32UTF8", "ab{0,2}c", "", "ac", false},
      {"AL32UTF8", "ab*?c", "", "ac", false},
      {"AL32UTF8", "xa{1,2}y", "", "xay", false},
      {"AL32UTF8", "(ab)?cd", "", "cd", false},
      {"AL32UTF8", "a(bc)*d", "", "ad", false},
      {"AL32UTF8", "abc+d", "", "abccd", false},
      {"AL32UTF8", "abc+d", "", "abd", true},
      {"AL32UTF8", "a\\.b", "", "a.b", false},
      {"AL32UTF8", "\\d+x", "", "12y", true},
      {"AL32UTF8", "(a)\\1b", "", "aab", false},
      {"AL32UTF8", "日本[0-9]", "", "日本1", false},
      {"AL32UTF8", "日本[0-9]", "", "日x本1", true},
      // Case folded, x: no prefilter.
      {"AL32UTF8", "abc[0-9]", "i", "ABC1", false},
      {"AL32UTF8", "a b c", "x", "abc", false},
      {"AL32UTF8", "ab c[0-9]", "x", "abc1", false},
      {"SHIFT_JIS", "ab[0-9]", "", "xab1", false},
      // A match starts with "ab": tried only where its bytes are, which may be a trail
      // byte and the next character.
      {"SHIFT_JIS", "ab[0-9]", "",
       "\x88\x61"
       "b1",
       false, true},
      {"SHIFT_JIS", "ab[0-9]", "",
       "\x88\x61"
       "ab1 \x88\x61"
       "b2ab3",
       false, true},
      {"AL32UTF8", "ab[0-9]", "", "abx abab ab1 ab ab2", false},
      {"AL32UTF8", "ne(ta|mi)", "", "neta nemi nex neta", false},
      // U+0100 U+6100 U+6201 "ab1": "ab" bytes at an odd offset first.
      {"AL16UTF16", "ab[0-9]", "", "\x01\x00\x61\x00\x62\x01\x00\x61\x00\x62\x00\x31"s, false,
       true},
      {"SHIFT_JIS", "ab[0-9]", "", "x本1", true},
      {"SHIFT_JIS", "本x[0-9]", "", "本x1", false},
      {"SHIFT_JIS", "本x[0-9]", "", "本y1", true},  // the ASCII part is searched for
      {"AL16UTF16", "ka[a-z]+ro", "", "kaxro", false},
      {"AL16UTF16", "ka[a-z]+ro", "", "kaxr", true},
      {"AL16UTF16", "日本[0-9]", "", "日本1", false},
      {"ISO-8859-1", "é[0-9]", "", "é1", false},
      {"ISO-8859-1", "é[0-9]", "", "e1", true},
      {"IBM930", "ab[0-9]", "", "xab1", false},
      {"IBM930", "ab[0-9]", "", "xa1b1", true},
      // Shift bytes between single-byte characters: the text may hold them.
      {"IBM930", "ab[0-9]", "", ibm.enc("a") + so + si + ibm.enc("b1"), false, true},
      {"IBM930", "ab[0-9]", "", ibm.enc("a") + so + ibm.enc("本").substr(1, 2) + si + ibm.enc("b1"),
       false, true},
      // A literal of single- and double-byte characters: its single-byte part alone.
      {"IBM930", "本x[0-9]", "", "本x1", false},
      {"IBM930", "x本[0-9]", "", "x本1", false},
      {"IBM930", "本本[0-9]", "", "本本1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " /" + c.pattern + "/" + c.flags + " on " +
                 (c.raw ? "raw bytes" : c.text));
    Session s(c.set);
    Pattern p(s, c.pattern, c.flags), plain(s, std::string("(?:") + c.pattern + ")", c.flags);
    ASSERT_EQ(p.rc, 0);
    ASSERT_EQ(plain.rc, 0);
    Heap t(c.raw ? c.text : s.enc(c.text)), r(s.enc("<\\0>"));
    NlsContext& x = s.ctx;
    const uint64_t before = lxnls::regexPrefiltered();
    const uint64_t n = lxkRegexpCount(&p.rec, t.data(), t.n, c.position, &s.h, &x);
    EXPECT_EQ(lxnls::regexPrefiltered() - before > 0, c.filtered);
    EXPECT_EQ(n, lxkRegexpCount(&plain.rec, t.data(), t.n, c.position, &s.h, &x));
    if (c.filtered) {
      EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(lxkRegexpLike(&p.rec, t.data(), t.n, &s.h, &x),
              lxkRegexpLike(&plain.rec, t.data(), t.n, &s.h, &x));
    for (uint32_t occurrence : {1u, 2u})
      for (uint16_t ret : {0, 1})
        EXPECT_EQ(
            lxkRegexpInstrNSub(&p.rec, t.data(), t.n, c.position, occurrence, 0, ret, &s.h, &x),
            lxkRegexpInstrNSub(&plain.rec, t.data(), t.n, c.position, occurrence, 0, ret, &s.h,
                               &x));
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    const uint64_t na =
        lxkRegexpSubstrNSub(&p.rec, &a, 0, t.data(), t.n, c.position, 1, 0, &s.h, &x);
    const uint64_t nb =
        lxkRegexpSubstrNSub(&plain.rec, &b, 0, t.data(), t.n, c.position, 1, 0, &s.h, &x);
    EXPECT_EQ(a == nullptr, b == nullptr);
    EXPECT_EQ(a - t.data(), b - t.data());
    EXPECT_EQ(na, nb);
    a = b = nullptr;
    const uint64_t ra = lxkRegexpReplace(&p.rec, &a, 0, t.data(), t.n, r.data(), r.n, c.position, 0,
                                         nullptr, nullptr, &s.h, &x);
    const uint32_t statusA = x.status;
    const uint64_t rb = lxkRegexpReplace(&plain.rec, &b, 0, t.data(), t.n, r.data(), r.n,
                                         c.position, 0, nullptr, nullptr, &s.h, &x);
    EXPECT_EQ(statusA, x.status);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), ra),
              std::string(reinterpret_cast<char*>(b), rb));
    if (c.filtered) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(a), ra),
                std::string(reinterpret_cast<const char*>(t.data()), t.n));
    }
    lxldfre(nullptr, a);
    lxldfre(nullptr, b);
  }
}

// The prefilter searches a multibyte set's text for the bytes of ASCII characters: that
// holds only while no sequence of two or three bytes decodes to an ASCII character.
TEST(Regexp, NoMultibyteSequenceDecodesToAscii) {
  for (const char* name : {"SHIFT_JIS", "EUC-JP", "GBK", "BIG5", "EUC-KR"}) {
    SCOPED_TRACE(name);
    const lxnls::Charset* cs = lxnls::charsetByName(name);
    ASSERT_NE(cs, nullptr);
    ASSERT_EQ(cs->kind, lxnls::Kind::Multibyte);
    lxnls::Utf16Text t;
    size_t ascii = 0;  // ASCII characters after a byte that leads none
    auto check = [&](const uint8_t* b, size_t n) {
      lxnls::decode(*cs, b, n, t);
      for (size_t k = 0; k < t.units.size(); ++k) {
        if (t.units[k] >= 0x80) continue;
        ASSERT_TRUE(t.offsets[k + 1] - t.offsets[k] == 1 && b[t.offsets[k]] == t.units[k])
            << std::hex << int(b[0]) << " " << int(b[1]);
        ++ascii;
      }
    };
    for (int lead = 0x80; lead < 0x100; ++lead)
      for (int trail = 0; trail < 0x100; ++trail) {
        const uint8_t b[3] = {uint8_t(lead), uint8_t(trail), 0x8F};
        check(b, 2);
        if (lead == 0x8F)
          for (int third = 0xA1; third < 0xFF; ++third) {
            const uint8_t c[3] = {uint8_t(lead), uint8_t(trail), uint8_t(third)};
            check(c, 3);
          }
      }
    EXPECT_GT(ascii, 0u);
  }
}

TEST(Regexp, CaseInsensitiveCollation) {
  Session ci("AL32UTF8", "und-u-ks-level2"), ai("AL32UTF8", "und-u-ks-level1");
  Pattern p2(ci, "straße"), c2(ci, "straße", "c"), p1(ai, "cafe");
  EXPECT_EQ(count(ci, p2, "STRASSE Straße"), 2u);
  EXPECT_EQ(count(ci, c2, "STRAßE straße"), 1u);
  // Accents still count under level 1: ICU regex cannot fold them.
  EXPECT_EQ(count(ai, p1, "CAFE café"), 1u);
}

// Other sets go through the chunked text; offsets and positions are the set's own.
TEST(Regexp, OtherSets) {
  for (const char* set : {"SHIFT_JIS", "IBM930", "AL16UTF16", "UTF8", "ISO-8859-1"}) {
    SCOPED_TRACE(set);
    Session s(set);
    const bool latin1 = std::string(set) == "ISO-8859-1";
    const std::string text = latin1 ? "aéxbéxé" : "a日本x語b本xc";
    Pattern p(s, latin1 ? "é(x)" : "本(x)"), dot(s, "."), e(s, "x*");
    EXPECT_EQ(count(s, p, text), 2u);
    EXPECT_EQ(count(s, dot, text), 9u - (latin1 ? 2u : 0u));
    EXPECT_EQ(count(s, e, text), latin1 ? 8u : 10u);
    EXPECT_EQ(instr(s, p, text, 1, 1, 0, 0), latin1 ? 2u : 3u);
    EXPECT_EQ(instr(s, p, text, 1, 2, 0, 1), latin1 ? 7u : 9u);
    EXPECT_EQ(instr(s, p, text, 1, 2, 1, 0), latin1 ? 6u : 8u);
    EXPECT_EQ(instr(s, p, text, 4, 1, 0, 0), latin1 ? 5u : 7u);
    EXPECT_EQ(substr(s, p, text, 1, 2, 0), latin1 ? "éx" : "本x");
    EXPECT_EQ(substr(s, p, text, 1, 1, 1), "x");
    EXPECT_EQ(replace(s, p, text, "<\\1>"), latin1 ? "a<x>b<x>é" : "a日<x>語b<x>c");
    EXPECT_EQ(replace(s, p, text, "[\\1]", 1, 2), latin1 ? "aéxb[x]é" : "a日本x語b[x]c");
  }
}

TEST(Regexp, ShiftSensitiveSubstr) {
  Session s("IBM930");
  Pattern dbl(s, "本語"), dot(s, ".");
  const std::string text = s.enc("ab日本語cd");  // 81 82 0E 日 本 語 0F 83 84
  Heap t(text);
  // A match that starts inside a double-byte run cannot be pointed at: status 6, no pointer.
  uint8_t* out = nullptr;
  EXPECT_EQ(lxkRegexpSubstrNSub(&dbl.rec, &out, 0, t.data(), t.n, 1, 1, 0, &s.h, &s.ctx), 0u);
  EXPECT_EQ(s.ctx.status, 6u);
  EXPECT_EQ(out, nullptr);
  // Copied: its own shift-out and shift-in.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[6]);
  out = buf.get();
  uint64_t n = lxkRegexpSubstrNSub(&dbl.rec, &out, 6, t.data(), t.n, 1, 1, 0, &s.h, &s.ctx);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(s.ctx.status, 0u);
  EXPECT_EQ(s.dec(out, n), "本語");
  // One byte less: the shift-in still fits, one character goes.
  out = buf.get();
  n = lxkRegexpSubstrNSub(&dbl.rec, &out, 5, t.data(), t.n, 1, 1, 0, &s.h, &s.ctx);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(s.ctx.status, 6u);
  EXPECT_EQ(s.dec(out, n), "本");
  EXPECT_EQ(out[3], 0x0F);
  // A text that ends in double-byte mode: its closing shift-in is no character.
  Pattern opt(s, "本?"), e(s, "x*");
  EXPECT_EQ(count(s, opt, "本"), 2u);
  EXPECT_EQ(count(s, e, "Bア語1本"), 6u);
  EXPECT_EQ(count(s, dbl, "本語本語"), 2u);
  EXPECT_EQ(count(s, dot, "語"), 1u);
  EXPECT_EQ(count(s, dot, " 語"), 2u);
  // REPLACE rebuilds the shift bytes.
  EXPECT_EQ(replace(s, dbl, "ab日本語cd本語", "x"), "ab日xcdx");
  EXPECT_EQ(s.enc(replace(s, dbl, "日本語", "ab")), s.enc("日ab"));
}

// The texts end in the pattern's last character, so that the engine has to run (a text
// without it has no match, found without the engine).
TEST(RegexpBadInput, LimitsEndRunawayPatterns) {
  Session s("AL32UTF8");
  RegexpSettings quick{nullptr, nullptr, 20, 0};
  Pattern p(s, "(a+)+b", "", &quick);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(count(s, p, std::string(40, 'a') + "xb"), 0u);
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_TIME_LIMIT);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  Heap t(s.enc(std::string(40, 'a') + "xb"));
  EXPECT_EQ(lxkRegexpLike(&p.rec, t.data(), t.n, &s.h, &s.ctx), 0);
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_TIME_LIMIT);

  RegexpSettings small{nullptr, nullptr, 0, 1 << 20};
  Pattern deep(s, "(a|b)*c", "", &small);
  EXPECT_EQ(count(s, deep, std::string(1 << 20, 'a') + "xc"), 0u);
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_STACK_LIMIT);

  Pattern alt(s, "(a|aa)*c", "", &quick);
  const uint64_t c = count(s, alt, std::string(100000, 'a') + "xc");
  EXPECT_TRUE(c == 0 && engineCode(s.ctx.status) < 0) << c << " " << s.ctx.status;

  Pattern huge(s, "a{1000000}");
  EXPECT_EQ(huge.rc, 0);
  EXPECT_EQ(count(s, huge, "aaaa"), 0u);
  EXPECT_EQ(s.ctx.status, 0u);
}

// COUNT's searches go on from the last match without resetting the matcher; each still
// has the whole time limit from where it starts: many quick matches that together take
// longer than the limit count, and a runaway search after them still ends in the error.
TEST(RegexpBadInput, TimeLimitCountsPerSearch) {
  RegexpSettings quick{nullptr, nullptr, 3, 0};
  for (const char* set : {"AL32UTF8", "SHIFT_JIS"}) {
    SCOPED_TRACE(set);
    Session s(set);
    Pattern p(s, "[a-z]+", "", &quick), runaway(s, "(a+)+b", "", &quick);
    std::string many;
    for (int i = 0; i < 200000; ++i) many += "ab ";
    EXPECT_EQ(count(s, p, many), 200000u);
    EXPECT_EQ(s.ctx.status, 0u);
    EXPECT_EQ(count(s, runaway, many + std::string(40, 'a') + "xb"), 0u);
    EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_TIME_LIMIT);
    // Tried only where its first character is: the tries run into the limit too.
    Pattern led(s, "x(a+)+b", "", &quick);
    EXPECT_EQ(count(s, led, many + "x" + std::string(40, 'a') + "xb"), 0u);
    EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_TIME_LIMIT);
  }
}

TEST(RegexpBadInput, CutCharactersAndPositions) {
  Session s("AL32UTF8");
  Pattern dot(s, "."), e(s, "x*");
  // A string cut inside a character: the cut character is one U+FFFD to the engine, and
  // the empty-match walk stops at it.
  Heap cut(std::string("a\xE6\x97"));
  EXPECT_EQ(lxkRegexpCount(&dot.rec, cut.data(), cut.n, 1, &s.h, &s.ctx), 2u);
  EXPECT_EQ(lxkRegexpCount(&e.rec, cut.data(), cut.n, 1, &s.h, &s.ctx), 2u);
  Heap none(std::string(""));
  EXPECT_EQ(lxkRegexpCount(&dot.rec, none.data(), 0, 1, &s.h, &s.ctx), 0u);
  uint8_t* out = nullptr;
  EXPECT_EQ(lxkRegexpSubstrNSub(&dot.rec, &out, 0, none.data(), 0, 1, 1, 0, &s.h, &s.ctx), 0u);
  // A pattern record that holds no compiled pattern is an error, not "no match".
  RegexpPattern empty{};
  Heap t(s.enc("abc"));
  EXPECT_EQ(lxkRegexpLike(&empty, t.data(), t.n, &s.h, &s.ctx), 0);
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_DATA);
}

// Each search starts at its offset on the whole text and decodes only what it reads:
// COUNT, one search per match, decodes a small multiple of the text (a search that finds
// its match at once decodes a few dozen bytes), not the text once per match.
TEST(Regexp, CountDecodesTheTextAFewTimesAtMost) {
  for (const char* set : {"SHIFT_JIS", "IBM930", "AL16UTF16", "UTF8"}) {
    Session s(set);
    Pattern p(s, "[a-z]+");
    std::string text;
    for (int i = 0; i < 20000; ++i) text += i % 3 ? "ab 日本 " : "cd ";
    Heap t(s.enc(text));
    const uint64_t before = lxnls::regexBytesDecoded();
    EXPECT_EQ(lxkRegexpCount(&p.rec, t.data(), t.n, 1, &s.h, &s.ctx), 20000u);
    EXPECT_LT(lxnls::regexBytesDecoded() - before, 8 * t.n) << set;
  }
}

// A matcher backtracking across a chunk's start sets its index just before the chunk, one
// character at a time. Each such jump must not decode a whole chunk again: the bytes decoded
// grow with the matcher's steps (n * n / 2 here), not with the steps times a chunk.
TEST(Regexp, BacktrackingAcrossChunksDecodesInProportionToTheSteps) {
  for (const char* set : {"SHIFT_JIS", "AL16UTF16"}) {
    Session s(set);
    Pattern p(s, "(?:x+)-");  // "(?" keeps the literal prefilter off
    const uint64_t n = 4500;
    Heap t(s.enc("needle " + std::string(n, 'x')));
    const uint64_t before = lxnls::regexBytesDecoded();
    EXPECT_EQ(lxkRegexpLike(&p.rec, t.data(), t.n, &s.h, &s.ctx), 0);
    EXPECT_EQ(s.ctx.status, 0u);
    EXPECT_LT(lxnls::regexBytesDecoded() - before, 4 * n * n) << set;
  }
}

// COUNT's first search reads a long text in chunks (byte offsets), the next ones the text
// decoded whole (UTF-16 units): where the first match ended is not taken as a unit index.
TEST(Regexp, CountMovesFromChunksToTheWholeText) {
  for (const char* set : {"SHIFT_JIS", "IBM930", "AL16UTF16"}) {
    SCOPED_TRACE(set);
    Session s(set);
    Pattern p(s, "ab");
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "日";
    text += "ab本ab";
    EXPECT_EQ(count(s, p, text), 2u);
    EXPECT_EQ(count(s, p, text + "ab"), 3u);
  }
}

// COUNT keeps one run over a long text (decoded whole from its second search on) while
// INSTR's occurrence-th match comes from one search of the text read in chunks: the count
// is the last occurrence INSTR finds, empty matches and shift bytes included.
TEST(Regexp, CountOverALongTextAgreesWithInstr) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += i % 4 ? "ab 日本x " : "Cd  語";
  for (const char* set : {"AL32UTF8", "SHIFT_JIS", "IBM930", "AL16UTF16", "UTF8"}) {
    Session s(set);
    for (const char* pat : {"[a-z]*", "日*", "b|", "\\w+", " "}) {
      Pattern p(s, pat);
      ASSERT_EQ(p.rc, 0) << pat;
      for (uint32_t position : {1u, 2u, 1000u}) {
        const uint64_t n = count(s, p, text, position);
        ASSERT_GT(n, 0u) << set << " " << pat;
        EXPECT_GT(instr(s, p, text, position, static_cast<uint32_t>(n), 0, 0), 0u)
            << set << " " << pat << " position " << position;
        EXPECT_EQ(instr(s, p, text, position, static_cast<uint32_t>(n + 1), 0, 0), 0u)
            << set << " " << pat << " position " << position;
      }
    }
  }
}

}  // namespace
