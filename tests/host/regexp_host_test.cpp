// The REGEXP SQL functions: arguments and their errors, NULLs, the session's set and
// collation, the REGEXP operator, the per-statement pattern with flags that vary by row,
// nls_regexp_limits, and the BLOB forms read through sqlite3_blob_read.
#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "host/host_test.h"

namespace {

using lxktest::HostTest;
using lxktest::Load;

// The empty subclass gives these tests a suite name of their own, so the instantiation below can
// run them without touching the HostTest suite itself.
class HostRegexp : public HostTest {};

// These cases run in the session a new connection starts with. For regexp_count('ab', 'x*') the
// empty pattern match is found before a, before b and at the end, hence 3. For regexp_instr with
// occurrence 2, the second 'an' covers characters 4 and 5: return option 0 gives its start, 4, and
// option 1 gives the position after it, 6.
TEST_P(HostRegexp, Functions) {
  const struct {
    const char* sql;
    const char* want;
  } cases[] = {
      {"SELECT regexp_like('banana', 'an')", "1"},
      {"SELECT regexp_like('banana', '^an')", "0"},
      {"SELECT regexp_like('BANANA', 'an', 'i')", "1"},
      {"SELECT regexp_count('banana', 'an')", "2"},
      {"SELECT regexp_count('banana', 'an', 3)", "1"},
      {"SELECT regexp_count('banana', 'an', 99)", "0"},
      {"SELECT regexp_count('ab', 'x*')", "3"},
      {"SELECT regexp_instr('banana', 'an', 1, 2)", "4"},
      {"SELECT regexp_instr('banana', 'an', 1, 2, 1)", "6"},
      {"SELECT regexp_instr('banana', '(a)(n)', 1, 2, 0, '', 2)", "5"},
      {"SELECT regexp_instr('banana', '(a)(n)', 1, 1, 0, '', 3)", "0"},
      {"SELECT regexp_instr('ünï', 'ï')", "3"},
      {"SELECT regexp_substr('banana', 'n.')", "na"},
      {"SELECT regexp_substr('banana', 'n.', 1, 2)", "na"},
      {"SELECT regexp_substr('banana', '(b)(a)', 1, 1, '', 2)", "a"},
      {"SELECT regexp_substr('banana', 'x') IS NULL", "1"},
      {"SELECT regexp_substr('banana', 'x*')", ""},
      {"SELECT regexp_replace('banana', 'a', 'o')", "bonono"},
      {"SELECT regexp_replace('banana', 'a')", "bnn"},
      {"SELECT regexp_replace('banana', 'a', NULL)", "bnn"},
      {"SELECT regexp_replace('banana', 'a', 'o', 1, 2)", "banona"},
      {"SELECT regexp_replace('banana', '(a)(n)', '\\2\\1')", "bnanaa"},
      {"SELECT regexp_replace('a.b', '\\.', '$1\\\\')", "a$1\\b"},
      {"SELECT 'banana' REGEXP 'n+a$'", "1"},
      {"SELECT regexp('n+a$', 'banana')", "1"},
      {"SELECT regexp_like(NULL, 'a')", "NULL"},
      {"SELECT regexp_count('a', NULL)", "NULL"},
      {"SELECT regexp_instr('a', 'a', NULL)", "NULL"},
      {"SELECT regexp_replace(NULL, 'a', 'b')", "NULL"},
      {"SELECT regexp_like('a', 'a', NULL)", "NULL"},
      {"SELECT hex(regexp_substr(x'616263', 'b'))", "62"},
      {"SELECT typeof(regexp_replace(x'616263', 'b', 'x'))", "blob"},
  };
  // In the replacement rows a backslash with a digit inserts a group, so (a)(n) with \2\1 turns
  // b-an-an-a into b-na-na-a. A dollar sign has no special meaning, and a doubled backslash yields
  // one.
  for (const auto& c : cases) EXPECT_EQ(q(c.sql), c.want) << c.sql;
}

// Each message names the function, then the argument, then the reason. Occurrence starts at 1
// except in regexp_replace, whose lower bound is 0, and a subexpression goes no higher than 9. For
// 'ik' the message names k, the letter that is not accepted, and not the valid i before it.
TEST_P(HostRegexp, Errors) {
  const struct {
    const char* sql;
    const char* want;
  } cases[] = {
      {"SELECT regexp_like('a', '(')", "error: regexp_like: pattern: unmatched parenthesis"},
      {"SELECT regexp_like('a', '[a')", "error: regexp_like: pattern: unmatched bracket"},
      {"SELECT regexp_count('a', 'a{2,1}')",
       "error: regexp_count: pattern: invalid repetition count"},
      {"SELECT regexp_like('a', 'a', 'ik')",
       "error: regexp_like: match parameter: invalid letter 'k' (expected c, i, n, m or x)"},
      {"SELECT regexp_count('a', 'a', 0)",
       "error: regexp_count: position: must be at least 1 (got 0)"},
      {"SELECT regexp_instr('a', 'a', 1, 0)",
       "error: regexp_instr: occurrence: must be at least 1 (got 0)"},
      {"SELECT regexp_substr('a', 'a', 1, -1)",
       "error: regexp_substr: occurrence: must be at least 1 (got -1)"},
      {"SELECT regexp_replace('a', 'a', 'b', 1, -1)",
       "error: regexp_replace: occurrence: must be at least 0 (got -1)"},
      {"SELECT regexp_instr('a', 'a', 1, 1, 0, '', 10)",
       "error: regexp_instr: subexpression: must be at most 9 (got 10)"},
      {"SELECT regexp_replace('a', '(a)', '\\2')",
       "error: regexp_replace: string: back reference to a group that does not exist"},
  };
  // The whole text is compared, so rewording a message in the extension means changing it here
  // too.
  for (const auto& c : cases) EXPECT_EQ(q(c.sql), c.want) << c.sql;
}

// The steps depend on their order, because each nls_session call changes what the expectations
// after it see. The first check pins down the case-sensitive starting point.
TEST_P(HostRegexp, SessionSetAndCollation) {
  EXPECT_EQ(q("SELECT regexp_like('ABC', 'abc')"), "0");
  // Strength level 2 ignores case differences but still compares accents.
  q("SELECT nls_session('AL32UTF8', 'und-u-ks-level2')");
  // The collation makes the match case-insensitive; 'c' asks for case again. The sqlite3
  // shell's own regexp would answer 0 here: the answer is lxk's.
  EXPECT_EQ(q("SELECT 'ABC' REGEXP 'abc'"), "1");
  EXPECT_EQ(q("SELECT regexp_like('ABC', 'abc', 'c')"), "0");
  // Passing the set alone also drops the collation of the previous step, so matching is binary
  // again.
  q("SELECT nls_session('IBM930')");
  // In this shift-sensitive set the dot takes one double-byte character, not one byte.
  EXPECT_EQ(q("SELECT regexp_substr('ab日本語cd', '本.')"), "本語");
  EXPECT_EQ(q("SELECT regexp_replace('ab日本語cd', '本', 'x')"), "ab日x語cd");
  // Positions count characters and leave out the shift bytes: a, b, three double-byte characters,
  // then c at 6.
  EXPECT_EQ(q("SELECT regexp_instr('ab日本語cd', 'c')"), "6");
  // A match that ends inside a double-byte run comes back closed by its shift-in.
  EXPECT_EQ(q("SELECT hex(nls_encode(regexp_substr('ab日本語cd', 'b日')))"),
            q("SELECT hex(nls_encode('b日'))"));
  q("SELECT nls_session('SHIFT_JIS')");
  EXPECT_EQ(q("SELECT regexp_count('日本語の本', '本')"), "2");
}

// The pattern is constant while the flags come from a column, so a pattern kept for the statement
// may be reused only for rows with the same flags. Results are joined in the order the rows were
// inserted.
TEST_P(HostRegexp, FlagsThatVaryByRow) {
  q("CREATE TABLE t(s, f)");
  q("INSERT INTO t VALUES ('ABC', 'i'), ('ABC', 'c'), ('ABC', 'ic'), ('abc', 'ci'), ('A B', 'x'), "
    "('A B', '')");
  // When i and c are both given the last one wins: 'ic' is case-sensitive and fails on ABC, while
  // 'ci' ignores case.
  EXPECT_EQ(q("SELECT group_concat(regexp_like(s, 'abc', f), ',') FROM t"), "1,0,0,1,0,0");
  // Flag x drops the blank from the pattern, leaving AB, which does not occur in 'A B'. Only the
  // last row, with no flags, matches.
  EXPECT_EQ(q("SELECT group_concat(regexp_like(s, 'A B', f), ',') FROM t"), "0,0,0,0,0,1");
  EXPECT_EQ(q("SELECT group_concat(regexp_like(s, 'a B', f), ',') FROM t"), "0,0,0,0,0,0");
  // An escaped blank survives flag x, so both of the last two rows match.
  EXPECT_EQ(q("SELECT group_concat(regexp_like(s, 'A\\ B', f), ',') FROM t"), "0,0,0,0,1,1");
}

// Limits set by one call stay in force for the statements after it, so each expected JSON value
// builds on the calls before it.
TEST_P(HostRegexp, Limits) {
  EXPECT_EQ(q("SELECT nls_regexp_limits()"), "{\"time\":2000,\"stack\":8388608}");
  // NULL leaves a limit as it is; here only the time changes.
  EXPECT_EQ(q("SELECT nls_regexp_limits(10, NULL)"), "{\"time\":10,\"stack\":8388608}");
  // The texts hold the pattern's last character, so that the engine has to run.
  EXPECT_EQ(q("SELECT regexp_count(printf('%.40c', 'a') || 'xb', '(a+)+b')"),
            "error: regexp_count: string: time limit exceeded (see nls_regexp_limits)");
  // The time of 10 set earlier is still there, which shows that the two limits are changed
  // independently.
  EXPECT_EQ(q("SELECT nls_regexp_limits(NULL, 65536)"), "{\"time\":10,\"stack\":65536}");
  // Each of the 100000 repetitions of the group leaves an alternative to come back to, and
  // together they outgrow 65536 bytes.
  EXPECT_EQ(q("SELECT regexp_like(printf('%.100000c', 'a') || 'xc', '(a|b)*c')"),
            "error: regexp_like: string: stack limit exceeded (see nls_regexp_limits)");
  EXPECT_EQ(q("SELECT nls_regexp_limits(0)"),
            "error: nls_regexp_limits: time: must be at least 1 (got 0)");
}

// The BLOB forms take table, column and rowid in place of the string, and an optional database
// name as the last argument. They read the column as UTF-16 whatever the session's set is.
TEST_P(HostRegexp, BlobForms) {
  q("CREATE TABLE d(id INTEGER PRIMARY KEY, doc BLOB, t TEXT)");
  // The session is UTF-16 only while the row is written, so that nls_encode yields UTF-16 bytes.
  q("SELECT nls_session('AL16UTF16')");
  q("INSERT INTO d VALUES (1, nls_encode('hello world, hello there'), 'text')");
  // Going back to UTF-8 makes the cases prove that the session's set does not decide how the BLOB
  // is read.
  q("SELECT nls_session('AL32UTF8')");
  // Positions count characters, not bytes: in 'hello world, hello there' the second h(e) covers 14
  // and 15, group 1 is the e at 15, and return option 1 gives 16. No match gives NULL, whereas an
  // empty match or an empty group gives a BLOB of length zero.
  const struct {
    const char* sql;
    const char* want;
  } cases[] = {
      {"SELECT regexp_like_blob('d', 'doc', 1, 'WORLD', 'i')", "1"},
      {"SELECT regexp_count_blob('d', 'doc', 1, 'hello')", "2"},
      {"SELECT regexp_count_blob('d', 'doc', 1, 'hello', 2)", "1"},
      {"SELECT hex(regexp_replace_blob('d', 'doc', 1, 'o', NULL, 1, 2))",
       "00680065006C006C006F002000770072006C0064002C002000680065006C006C006F00200074006800650072006"
       "5"},
      {"SELECT regexp_instr_blob('d', 'doc', 1, 'wor')", "7"},
      {"SELECT regexp_instr_blob('d', 'doc', 1, 'h(e)', 1, 2, 1, '', 1, 'main')", "16"},
      {"SELECT hex(regexp_substr_blob('d', 'doc', 1, 'w[a-z]+'))", "0077006F0072006C0064"},
      {"SELECT regexp_substr_blob('d', 'doc', 1, 'xyz') IS NULL", "1"},
      {"SELECT quote(regexp_substr_blob('d', 'doc', 1, 'x*'))", "X''"},
      {"SELECT quote(regexp_substr_blob('d', 'doc', 1, 'o(x*)', 1, 1, '', 1))", "X''"},
      {"SELECT hex(regexp_replace_blob('d', 'doc', 1, 'l+', 'L', 1, 0))",
       "00680065004C006F00200077006F0072004C0064002C002000680065004C006F002000740068006500720065"},
      {"SELECT regexp_like_blob('d', 't', 1, 'x')",
       "error: regexp_like_blob: column: d.t holds text, not a BLOB of UTF-16 text"},
      {"SELECT regexp_like_blob('d', 'doc', 2, 'x')",
       "error: regexp_like_blob: rowid: no row 2 in d.doc"},
  };
  for (const auto& c : cases) EXPECT_EQ(q(c.sql), c.want) << c.sql;
  // A name is quoted, never part of the statement.
  EXPECT_NE(
      q("SELECT regexp_like_blob('d\"; DROP TABLE d; --', 'doc', 1, 'x')").find("no such table"),
      std::string::npos);
  // The table still exists and still has its one row after the call with the hostile-looking name.
  EXPECT_EQ(q("SELECT count(*) FROM d"), "1");
  // Five bytes cannot be divided into two-byte units, so the value is refused even though its
  // first four bytes are readable.
  q("INSERT INTO d VALUES (2, x'00610062ff', NULL)");
  EXPECT_EQ(q("SELECT regexp_count_blob('d', 'doc', 2, 'b')"),
            "error: regexp_count_blob: column: d.doc holds an odd number of bytes, not UTF-16 "
            "text");
  // Such a table has no rowid by which a BLOB could be opened, so an error is required; only its
  // prefix is checked.
  q("CREATE TABLE w(k PRIMARY KEY, doc BLOB) WITHOUT ROWID");
  q("INSERT INTO w VALUES (1, x'00610062')");
  EXPECT_NE(q("SELECT regexp_like_blob('w', 'doc', 1, 'a')").find("error: "), std::string::npos);
}

// Every HostRegexp test runs twice, once with the extension registered in the process and once
// loaded as a module, and the suffix of the test name tells which.
INSTANTIATE_TEST_SUITE_P(Both, HostRegexp, ::testing::Values(Load::InProcess, Load::Module),
                         [](const auto& info) { return lxktest::loadName(info.param); });

}  // namespace

// The functions against Python's re (tests/regexp/regexp_reference.py): every check line
// must report no failure.
TEST(HostRegexpPython, AgreesWithPythonsRe) {
  const char* python = "/usr/bin/python3";
  if (lxktest::kSanitized) GTEST_SKIP() << "Python cannot load a sanitized module";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
  for (const char* seed : {"1", "2"}) {
    // Standard error is merged into the output so that a Python traceback shows up in the failure
    // message.
    const std::string out = lxktest::run(
        std::string(python) + " '" LXK_SOURCE_DIR "/tests/regexp/regexp_reference.py' '" +
        LXK_EXTENSION_PATH + "' " + seed + " 200 2>&1");
    std::istringstream lines(out);
    std::string line;
    int checks = 0;
    bool done = false;
    while (std::getline(lines, line)) {
      char fn[64], session[64];
      // The failure count starts at -1, so a value that was never read cannot pass as zero
      // failures.
      long n = 0, bad = -1;
      // Only lines with all four fields count as checks; others are skipped here, and the full
      // output is attached when a check fails. The width 63 leaves room for the terminator in each
      // 64-byte buffer.
      if (sscanf(line.c_str(), "check %63s %63s %ld %ld", fn, session, &n, &bad) == 4) {
        ++checks;
        EXPECT_GT(n, 100) << line;
        EXPECT_EQ(bad, 0) << line << "\n" << out;
      }
      done |= line == "done";
    }
    // A script that stops early may have printed only good check lines, so the final done line is
    // required as well.
    EXPECT_TRUE(done) << out;
    // The count is exact: adding or removing a check in the script means changing this number.
    EXPECT_EQ(checks, 20) << out;
  }
}
