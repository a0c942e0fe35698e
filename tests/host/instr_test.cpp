// instr() in SQL: defaults, NULL and occurrence rules, the session's semantics and
// collation, and, for the two-argument form on UTF-8 text, SQLite's own instr() as the
// reference on generated strings.
#include <sqlite3.h>

#include <random>
#include <string>

#include "host/host_test.h"

namespace {

// Both ways of putting the extension on a connection; q runs one SELECT.
class HostInstr : public lxktest::HostTest {
 protected:
  // Hides HostTest::q, so the tests pass bare expressions without the SELECT.
  std::string q(const std::string& sql) { return lxktest::query(db, "SELECT " + sql); }
  // The assertion returns from this helper only; the calling test carries on after a failure.
  // Searching from position 0 finds the word error just at the start of the result.
  void session(const std::string& args) {
    ASSERT_EQ(q("nls_session(" + args + ")").rfind("error", 0), std::string::npos) << args;
  }
};

TEST_P(HostInstr, PositionAndOccurrence) {
  struct Case {
    const char* call;
    const char* want;
  };
  // A negative position counts from the end and searches backwards: -2 in 'banana' starts at the
  // fifth character, n, and finds the a at 4. Position 0 or one past either end gives 0 rather
  // than an error, also for values too large for 32 bits. Numeric text and whole reals pass as
  // integers.
  const Case cases[] = {
      {"instr('banana', 'an')", "2"},
      {"instr('banana', 'an', 3)", "4"},
      {"instr('banana', 'ana', 1, 2)", "4"},  // occurrences overlap
      {"instr('banana', 'an', 1, 3)", "0"},
      {"instr('banana', 'an', -1)", "4"},
      {"instr('banana', 'an', -1, 2)", "2"},
      {"instr('banana', 'a', -2)", "4"},
      {"instr('banana', 'x')", "0"},
      {"instr('banana', 'an', 0)", "0"},
      {"instr('banana', 'an', 7)", "0"},
      {"instr('banana', 'an', -7)", "0"},
      {"instr('banana', 'an', 5000000000)", "0"},
      {"instr('banana', 'an', -5000000000)", "0"},
      {"instr('banana', 'an', 1, 5000000000)", "0"},
      {"instr('banana', 'an', '2', 1.0)", "2"},
      {"instr('banana', '')", "0"},
      {"instr('', 'a')", "0"},
      {"instr(NULL, 'a')", "NULL"},
      {"instr('banana', NULL)", "NULL"},
      {"instr('banana', 'a', NULL)", "NULL"},
      {"instr('banana', 'a', 1, NULL)", "NULL"},
      {"instr('naïve café', 'é')", "10"},
      {"instr(x'616263', x'63')", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(q(c.call), c.want) << c.call;
}

TEST_P(HostInstr, ArgumentErrors) {
  // Unlike position 0, which just finds nothing, an occurrence below 1 is an error.
  EXPECT_EQ(q("instr('banana', 'a', 1, 0)"),
            "error: instr: occurrence: must be at least 1 (got 0)");
  EXPECT_EQ(q("instr('banana', 'a', 1, -3)"),
            "error: instr: occurrence: must be at least 1 (got -3)");
  // Comparing the start alone checks which argument is blamed and leaves the rest of the message
  // open.
  EXPECT_EQ(q("instr('banana', 'a', 'x')").rfind("error: instr: position", 0), 0u);
  EXPECT_EQ(q("instr('banana', 'a', 1.5)").rfind("error: instr: position", 0), 0u);
  EXPECT_EQ(q("instr('banana', 'a', 1, 'two')").rfind("error: instr: occurrence", 0), 0u);
  EXPECT_EQ(q("instr('a')").rfind("error", 0), 0u);
  EXPECT_EQ(q("instr('a', 'a', 1, 1, 1)").rfind("error", 0), 0u);
}

TEST_P(HostInstr, SessionSemanticsAndCollation) {
  // 😀 is four bytes, one character, two UTF-16 code units; é + U+0301 is one composed
  // character.
  const std::string s =
      "'a😀be\xCC\x81"
      "c'";
  // Each session call replaces the settings before it, so the order of these pairs matters.
  session("'AL32UTF8'");
  EXPECT_EQ(q("instr(" + s + ", 'b')"), "3");
  // Bytes before b: one for a and four for the emoji, so b is at 6.
  session("'AL32UTF8', NULL, 'byte'");
  EXPECT_EQ(q("instr(" + s + ", 'b')"), "6");
  // The composed é counts once, which puts c at 5 instead of 6.
  session("'AL32UTF8', NULL, 'composed'");
  EXPECT_EQ(q("instr(" + s + ", 'c')"), "5");
  session("'AL16UTF16'");
  EXPECT_EQ(q("instr(" + s + ", 'b')"), "4");
  session("'AL16UTF16', NULL, 'codepoint'");
  EXPECT_EQ(q("instr(" + s + ", 'b')"), "3");
  // Code unit semantics counts the emoji as two even in UTF32, hence 4 as in AL16UTF16.
  session("'UTF32', NULL, 'codeunit'");
  EXPECT_EQ(q("instr(" + s + ", 'b')"), "4");
  // 日 takes bytes 1 and 2 in SHIFT_JIS, so 本 starts at 3.
  session("'SHIFT_JIS', NULL, 'byte'");
  EXPECT_EQ(q("instr('日本語の本', '本')"), "3");
  session("'SHIFT_JIS'");
  EXPECT_EQ(q("instr('日本語の本', '本', -1)"), "5");
  // IBM930 puts shift bytes around double-byte text; they do not count as characters, so 本 stays
  // third.
  session("'IBM930'");
  EXPECT_EQ(q("instr('A日本語B', '本')"), "3");
  // Level 2 ignores case but not accents; level 1, further down, ignores both.
  session("'AL32UTF8', 'und-u-ks-level2'");
  EXPECT_EQ(q("instr('Hello World, hello WORLD', 'world', 1, 2)"), "20");
  EXPECT_EQ(q("instr('Hello World', 'WORLD', -1)"), "7");
  session("'AL32UTF8', 'und-u-ks-level1'");
  EXPECT_EQ(q("instr('un Café', 'cafe')"), "4");
  EXPECT_EQ(q("instr('un Café, une cafe', 'café', -1)"), "14");
}

// Two arguments on valid UTF-8 text in AL32UTF8 with binary comparison: the first
// occurrence's character position, which is what SQLite's built-in instr() gives.
TEST_P(HostInstr, AgreesWithTheBuiltInInstr) {
  // This connection must not get the extension, or instr would be compared with itself.
  // openWithExtension cancels its auto-extension registration, so a plain open stays plain.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
  // The pieces span one to four bytes per character, and the last is two characters, e and a
  // combining mark. None holds a single quote, so they can go straight into SQL literals.
  const char* abc[] = {"a", "b", "é", "漢", "😀", "e\xCC\x81"};
  // The fixed seed repeats the same strings on every run, so a failure can be reproduced.
  std::mt19937 rng(4);
  auto text = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += abc[rng() % 6];
    return s;
  };
  for (int k = 0; k < 300; ++k) {
    const std::string h = text(int(rng() % 12)), n = text(1 + int(rng() % 3));
    const std::string call = "instr('" + h + "', '" + n + "')";
    // An empty haystack has its answer fixed at 0 instead of asking SQLite. The needle has at
    // least one piece, so it is never empty.
    const std::string want = h.empty() ? "0" : lxktest::query(plain, "SELECT " + call);
    EXPECT_EQ(q(call), want) << call;
  }
  sqlite3_close(plain);
}

// The name generator labels each run InProcess or Module instead of by index.
INSTANTIATE_TEST_SUITE_P(Both, HostInstr,
                         ::testing::Values(lxktest::Load::InProcess, lxktest::Load::Module),
                         [](const auto& info) { return lxktest::loadName(info.param); });

}  // namespace
