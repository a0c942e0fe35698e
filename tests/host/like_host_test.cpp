// The LIKE operator, like() and like_prefix() through SQLite with the extension loaded:
// session set, collation and semantics, escapes, '' LIKE p, SQL errors, and two
// differential checks against SQLite's own matchers on a second, plain connection (GLOB
// for binary matching, its ASCII case-insensitive LIKE for a case-insensitive collation).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "common/names.h"

namespace {

class Db {
 public:
  explicit Db(bool withExtension) {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    if (!withExtension) return;
    sqlite3_enable_load_extension(db_, 1);
    char* err = nullptr;
    const int rc = sqlite3_load_extension(db_, LXK_EXTENSION_PATH, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // The first column of the first row as text ("NULL" for NULL); "error: message" when the
  // statement fails.
  std::string one(const std::string& sql, const std::vector<std::string>& args = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return "error: " + std::string(sqlite3_errmsg(db_));
    for (size_t i = 0; i < args.size(); ++i)
      sqlite3_bind_text(st, int(i + 1), args[i].data(), int(args[i].size()), SQLITE_TRANSIENT);
    std::string out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "NULL";
    } else if (rc != SQLITE_DONE) {
      out = "error: " + std::string(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(st);
    return out;
  }
  // Every row's first column, joined with ','.
  std::string all(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return "error: " + std::string(sqlite3_errmsg(db_));
    std::string out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (!out.empty()) out += ',';
      const unsigned char* t = sqlite3_column_text(st, 0);
      out += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    if (rc != SQLITE_DONE) out = "error: " + std::string(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return out;
  }
  void session(const std::string& args) {
    const std::string r = one("SELECT nls_session(" + args + ")");
    ASSERT_EQ(r.find("error"), std::string::npos) << r;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Case {
  const char* session;  // nls_session arguments
  const char* sql;      // a SELECT of one value
  const char* want;     // its text, or the start of the error message
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.session << ": " << c.sql;
}

class LikeSql : public ::testing::TestWithParam<Case> {};

TEST_P(LikeSql, Gives) {
  const Case& c = GetParam();
  Db db(true);
  db.session(c.session);
  const std::string got = db.one(c.sql);
  if (std::string(c.want).rfind("error:", 0) == 0)
    EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.sql << " gave " << got;
  else
    EXPECT_EQ(got, c.want) << c.sql;
}

const Case kCases[] = {
    // Binary matching in the default set, the operator and the function.
    {"'AL32UTF8'", "SELECT 'abc' LIKE 'a%'", "1"},
    {"'AL32UTF8'", "SELECT 'ABC' LIKE 'a%'", "0"},
    {"'AL32UTF8'", "SELECT like('a_c', 'abc')", "1"},
    {"'AL32UTF8'", "SELECT like('a_c', 'a€c')", "1"},
    {"'AL32UTF8'", "SELECT 'x' NOT LIKE 'y'", "1"},
    {"'AL32UTF8'", "SELECT NULL LIKE 'a'", "NULL"},
    {"'AL32UTF8'", "SELECT 'a' LIKE NULL", "NULL"},
    {"'AL32UTF8'", "SELECT 'a' LIKE 'a' ESCAPE NULL", "NULL"},
    {"'AL32UTF8'", "SELECT 'a' LIKE '％'", "1"},  // the fullwidth percent sign
    // The empty string follows SQL.
    {"'AL32UTF8'", "SELECT '' LIKE '%'", "1"},
    {"'AL32UTF8'", "SELECT '' LIKE '%%'", "1"},
    {"'AL32UTF8'", "SELECT '' LIKE ''", "1"},
    {"'AL32UTF8'", "SELECT '' LIKE '_'", "0"},
    {"'AL32UTF8'", "SELECT '' LIKE '%_'", "0"},
    {"'AL32UTF8'", "SELECT 'a' LIKE ''", "0"},
    {"'AL32UTF8'", "SELECT '' LIKE '\\%' ESCAPE '\\'", "0"},
    // An escaped '%' is a literal, which '' does not hold, whatever the escape and the set.
    {"'AL32UTF8'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'AL32UTF8'", "SELECT '' LIKE '%\\%' ESCAPE '\\'", "0"},
    {"'AL32UTF8'", "SELECT '' LIKE '%%%%' ESCAPE '%'", "0"},
    {"'AL32UTF8'", "SELECT '%' LIKE '%%' ESCAPE '%'", "1"},
    {"'AL32UTF8', NULL, 'composed'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'AL32UTF8', NULL, 'byte'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'ISO-8859-1'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'IBM037'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'SHIFT_JIS'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'IBM930'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'AL16UTF16'", "SELECT '' LIKE '%%' ESCAPE '%'", "0"},
    {"'AL16UTF16'", "SELECT '' LIKE '%%' ESCAPE '\\'", "1"},
    {"'UTF8'", "SELECT '' LIKE '％%%' ESCAPE '%'", "0"},
    {"'AL32UTF8'", "SELECT '' LIKE '％'", "1"},
    {"'UTF32'", "SELECT '' LIKE '％'", "0"},  // a literal in a set without one-byte characters
    {"'UTF32'", "SELECT 'a' LIKE '％'", "0"},
    {"'AL32UTF8'", "SELECT '' LIKE 'a\\' ESCAPE '\\'", "error: like: pattern: malformed"},
    // Escapes: exactly one character, of a width the set's matcher takes.
    {"'AL32UTF8'", "SELECT '100%' LIKE '100\\%' ESCAPE '\\'", "1"},
    {"'AL32UTF8'", "SELECT '1000' LIKE '100\\%' ESCAPE '\\'", "0"},
    {"'AL32UTF8'", "SELECT 'a\\b' LIKE 'a\\\\b' ESCAPE '\\'", "1"},
    {"'AL32UTF8'", "SELECT 'a' LIKE 'a' ESCAPE ''",
     "error: like: escape: must be a single character"},
    {"'AL32UTF8'", "SELECT 'a' LIKE 'a' ESCAPE 'ab'",
     "error: like: escape: must be a single character"},
    {"'AL32UTF8'", "SELECT 'a' LIKE 'a' ESCAPE 'é'",
     "error: like: escape: must be a one-byte character in AL32UTF8"},
    {"'AL32UTF8', NULL, 'composed'", "SELECT 'a%' LIKE 'aé%' ESCAPE 'é'", "1"},
    {"'AL32UTF8'", "SELECT 'ab' LIKE 'a\\b' ESCAPE '\\'", "error: like: pattern: malformed"},
    {"'AL32UTF8'", "SELECT 'a' LIKE 'a\\' ESCAPE '\\'", "error: like: pattern: malformed"},
    {"'AL16UTF16'", "SELECT 'a%' LIKE 'a\\%' ESCAPE '\\'", "1"},
    {"'AL16UTF16'", "SELECT 'a' LIKE 'a' ESCAPE '😀'",
     "error: like: escape: must be one UTF-16 code unit in AL16UTF16"},
    {"'AL16UTF16', NULL, 'codepoint'", "SELECT 'a%' LIKE 'a😀%' ESCAPE '😀'", "1"},
    {"'UTF32'", "SELECT 'a' LIKE 'a' ESCAPE '\\'", "error: like: escape: not available in UTF32"},
    // Semantics: what '_' takes.
    {"'AL32UTF8', NULL, 'byte'", "SELECT 'é' LIKE '__'", "1"},
    {"'AL32UTF8', NULL, 'char'", "SELECT 'é' LIKE '_'", "1"},
    {"'AL32UTF8', NULL, 'char'", "SELECT 'e' || char(769) LIKE '_'", "0"},
    {"'AL32UTF8', NULL, 'composed'", "SELECT 'e' || char(769) LIKE '_'", "1"},
    {"'AL32UTF8', NULL, 'composed'", "SELECT 'e' || char(769) LIKE 'é'", "1"},
    {"'AL16UTF16'", "SELECT '😀' LIKE '_'", "0"},
    {"'AL16UTF16', NULL, 'codepoint'", "SELECT '😀' LIKE '_'", "1"},
    {"'AL16UTF16', NULL, 'byte'", "SELECT 'a' LIKE 'a'",
     "error: like: 'byte' semantics is not available in AL16UTF16"},
    {"'UTF32', NULL, 'byte'", "SELECT 'a' LIKE 'a'",
     "error: like: 'byte' semantics is not available in UTF32"},
    // Collations: case- and accent-insensitive, a match of another byte length.
    {"'AL32UTF8', 'und-u-ks-level2'", "SELECT 'ABC' LIKE 'a%'", "1"},
    {"'AL32UTF8', 'und-u-ks-level2'", "SELECT 'é' LIKE 'e'", "0"},
    {"'AL32UTF8', 'und-u-ks-level1'", "SELECT 'é' LIKE 'e'", "1"},
    {"'AL32UTF8', 'und-u-ks-level1'", "SELECT 'Éx' LIKE 'e_'", "1"},
    {"'AL32UTF8', 'und-u-ks-level1'", "SELECT 'xyzÉ' LIKE '%e'", "1"},
    {"'AL16UTF16', 'und-u-ks-level1'", "SELECT 'ÉCOLE' LIKE 'ecole'", "1"},
    {"'SHIFT_JIS', 'und-u-ks-level2'", "SELECT 'ＡＢ' LIKE 'ａ%'", "1"},
    {"'ISO-8859-1', 'und-u-ks-level1'", "SELECT 'Ève' LIKE 'e%'", "1"},
    // EBCDIC sets: the '%' and '_' a user types are the wildcards.
    {"'IBM037'", "SELECT 'abc' LIKE 'a%'", "1"},
    {"'IBM037'", "SELECT 'abc' LIKE 'a_c'", "1"},
    {"'IBM037'", "SELECT 'a%' LIKE 'a\\%' ESCAPE '\\'", "1"},
    {"'IBM037'", "SELECT 'ab' LIKE 'a\\%' ESCAPE '\\'", "0"},
    {"'IBM930'", "SELECT 'abc' LIKE 'a%'", "1"},
    {"'IBM930'", "SELECT 'aカc' LIKE 'a_c'", "1"},
    {"'IBM930', NULL, 'byte'", "SELECT 'abc' LIKE 'a%'", "1"},
    {"'UTFE'", "SELECT 'abc' LIKE 'a%'", "1"},
    // Multibyte sets: a trail byte 0x5C is no escape.
    {"'SHIFT_JIS'", "SELECT '表x' LIKE '表%' ESCAPE '\\'", "1"},
    {"'SHIFT_JIS'", "SELECT 'ソ' LIKE '_'", "1"},
    // BLOB arguments are bytes in the session's set.
    {"'ISO-8859-1'", "SELECT x'61E9' LIKE x'255F'", "1"},
    {"'ISO-8859-1'", "SELECT x'61E9' LIKE 'a_'", "1"},
    // like_prefix.
    {"'AL32UTF8'", "SELECT like_prefix('abc%')",
     "{\"head\":\"abc\",\"head_hex\":\"616263\",\"head_bytes\":3,\"head_chars\":3,"
     "\"shape\":\"0x06\",\"shape_name\":\"prefix\",\"decides\":true}"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('a\\%b%', '\\'), '$.head')", "a%b"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('é€x'), '$.head_chars')", "3"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('é€x'), '$.head_bytes')", "6"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('abc_'), '$.shape')", "0x0A"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('abc%d'), '$.shape_name')", "prefix_more"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('%abc'), '$.decides')", "0"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('%_'), '$.shape_name')", "wildcards_only"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix(''), '$.shape_name')", "exact"},
    {"'AL16UTF16'", "SELECT json_extract(like_prefix('ab%'), '$.head_bytes')", "4"},
    {"'IBM037'", "SELECT json_extract(like_prefix('ab%'), '$.head_hex')", "8182"},
    {"'AL32UTF8'", "SELECT like_prefix('a\\b', '\\')", "error: like_prefix: pattern: malformed"},
    {"'AL32UTF8'", "SELECT like_prefix('a', 'xy')",
     "error: like_prefix: escape: must be a single character"},
    {"'AL32UTF8'", "SELECT like_prefix(NULL)", "NULL"},
    // Under a collation the head is no byte range: it decides nothing, and says why.
    {"'AL32UTF8', 'und-u-ks-level2'", "SELECT json_extract(like_prefix('abc%'), '$.decides')", "0"},
    {"'AL32UTF8', 'und-u-ks-level2'", "SELECT json_extract(like_prefix('abc'), '$.reason')",
     "under the collation und-u-ks-level2 strings equal to the head need not begin with its "
     "bytes, so the head is no byte range"},
    {"'IBM930', 'und-u-ks-level1'", "SELECT json_extract(like_prefix('ab%'), '$.decides')", "0"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('abc_'), '$.reason')",
     "a '_' follows the head"},
    // Under 'composed' the head counts composed characters.
    {"'AL32UTF8', NULL, 'composed'",
     "SELECT json_extract(like_prefix('e' || char(769) || 'x%'), '$.head_chars')", "2"},
    {"'AL16UTF16', NULL, 'composed'",
     "SELECT json_extract(like_prefix('e' || char(769) || '%'), '$.head_chars')", "1"},
    {"'AL32UTF8'", "SELECT json_extract(like_prefix('e' || char(769) || '%'), '$.head_chars')",
     "2"},
    // A character cut short in double-byte mode cannot be copied into the head; it is no
    // escape fault, with or without an escape.
    {"'IBM930'", "SELECT like_prefix(x'0E455C6C')",
     "error: like_prefix: pattern: holds a character that cannot be copied"},
    {"'IBM930'", "SELECT like_prefix(x'0E455C6C', '\\')",
     "error: like_prefix: pattern: holds a character that cannot be copied"},
    {"'IBM930'", "SELECT like_prefix('a%\\b', '\\')", "error: like_prefix: pattern: malformed"},
};
// The session and the SQL.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return fixture::unique(
      fixture::caseName({info.param.session, fixture::withoutSelect(info.param.sql)}), info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, LikeSql, ::testing::ValuesIn(kCases), caseName);

// A constant pattern head % literal % tail in a single-byte set goes through the skip
// table built once per statement; the answers must be those of the same rows matched in
// AL32UTF8, where no table is used, and of rows whose pattern is not constant.
TEST(LikeSkipTable, SameAnswersAsWithout) {
  Db db(true);
  ASSERT_EQ(db.one("CREATE TABLE t(x, p)"), "");
  std::mt19937 rng(7);
  const std::string alphabet = "abcx";
  for (int i = 0; i < 400; ++i) {
    std::string x;
    const size_t n = rng() % 40;
    for (size_t k = 0; k < n; ++k) x += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(db.one("INSERT INTO t VALUES(?1, 'a%abc%c')", {x}), "");
  }
  for (const char* pattern : {"%abc%", "a%abc%c", "%cab%", "%a%", "_%bca%_", "%abcabc%"}) {
    db.session("'AL32UTF8'");
    const std::string want = db.all(std::string("SELECT x LIKE '") + pattern + "' FROM t");
    for (const char* set : {"'ISO-8859-1'", "'IBM037'", "'US7ASCII'"}) {
      db.session(set);
      EXPECT_EQ(db.all(std::string("SELECT x LIKE '") + pattern + "' FROM t"), want)
          << set << " " << pattern;
    }
  }
  db.session("'ISO-8859-1'");
  EXPECT_EQ(db.all("SELECT x LIKE p FROM t"), db.all("SELECT x LIKE 'a%abc%c' FROM t"));
}

// Random strings and patterns: our LIKE (binary, AL32UTF8) against SQLite's GLOB with the
// pattern translated, and our LIKE under a case-insensitive collation against SQLite's
// LIKE (ASCII case-insensitive), each on a connection without the extension.
TEST(LikeDifferential, AgainstSqlite) {
  Db ours(true), plain(false);
  std::mt19937 rng(11);
  const std::vector<std::string> chars = {"a", "b", "A", "é", "€", "😀", "*", "?", "["};
  const std::vector<std::string> asciiChars = {"a", "b", "A", "B", "c"};
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  for (int round = 0; round < 2; ++round) {
    const bool ci = round == 1;
    ours.session(ci ? "'AL32UTF8', 'und-u-ks-level2'" : "'AL32UTF8'");
    const auto& alpha = ci ? asciiChars : chars;
    int matches = 0;
    for (int i = 0; i < 1500; ++i) {
      std::string x, p, g;
      const size_t n = 1 + rng() % 7;
      for (size_t k = 0; k < n; ++k) x += pick(alpha);
      const size_t m = 1 + rng() % 6;
      const bool esc = rng() % 2 == 0;
      for (size_t k = 0; k < m; ++k) {
        const unsigned r = rng() % 100;
        if (r < 25) {
          p += "%";
          g += "*";
        } else if (r < 40) {
          p += "_";
          g += "?";
        } else if (esc && r < 50) {
          const char* lit = r < 45 ? "%" : "_";
          p += std::string("\\") + lit;
          g += lit;
        } else {
          const std::string c = pick(alpha);
          p += c;
          g += (c == "*" || c == "?" || c == "[") ? "[" + c + "]" : c;
        }
      }
      const std::string got = esc ? ours.one("SELECT ?1 LIKE ?2 ESCAPE '\\'", {x, p})
                                  : ours.one("SELECT ?1 LIKE ?2", {x, p});
      const std::string want = ci ? (esc ? plain.one("SELECT ?1 LIKE ?2 ESCAPE '\\'", {x, p})
                                         : plain.one("SELECT ?1 LIKE ?2", {x, p}))
                                  : plain.one("SELECT ?1 GLOB ?2", {x, g});
      ASSERT_EQ(got, want) << x << " LIKE " << p << (esc ? " ESCAPE '\\'" : "") << " (glob " << g
                           << ")" << (ci ? " case-insensitive" : "");
      matches += want == "1";
    }
    EXPECT_GT(matches, 100);
  }
}

}  // namespace
