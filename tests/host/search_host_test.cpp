// substr, replace and translate as SQL functions: against SQLite's own substr and replace
// on generated UTF-8 strings (where both define the same result), then the NULL rules,
// the errors, and the session's character set, semantics and collation.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

extern "C" int sqlite3_lxksqlite_init(sqlite3* db, char** errorMessage,
                                      const sqlite3_api_routines* api);

namespace {

// A connection with the extension registered in-process, and one without it whose
// built-in functions serve as the reference.
class SearchHost : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_lxksqlite_init));
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_lxksqlite_init));
    ASSERT_EQ(sqlite3_open(":memory:", &ref), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(db);
    sqlite3_close(ref);
  }

  // The first column of the first row: its text, "NULL", "blob:<HEX>", or "error: ...".
  static std::string query(sqlite3* on, const std::string& sql,
                           const std::vector<std::string>& texts = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(on, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return std::string("error: ") + sqlite3_errmsg(on);
    for (size_t i = 0; i < texts.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), texts[i].data(),
                        static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
    std::string out;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* p = nullptr;
      int n = 0;
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL:
          out = "NULL";
          break;
        case SQLITE_BLOB: {
          p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
          n = sqlite3_column_bytes(st, 0);
          static const char* d = "0123456789ABCDEF";
          out = "blob:";
          for (int i = 0; i < n; ++i) {
            out += d[p[i] >> 4];
            out += d[p[i] & 15];
          }
          break;
        }
        default:
          p = sqlite3_column_text(st, 0);
          out.assign(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st, 0));
      }
    } else if (rc != SQLITE_DONE) {
      out = std::string("error: ") + sqlite3_errmsg(on);
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string q(const std::string& sql, const std::vector<std::string>& texts = {}) {
    return query(db, sql, texts);
  }
  void session(const std::string& args) {
    ASSERT_EQ(q("SELECT nls_session(" + args + ")").rfind("error", 0), std::string::npos) << args;
  }

  sqlite3* db = nullptr;
  sqlite3* ref = nullptr;
};

std::string randomText(std::mt19937& rng, size_t chars) {
  static const char* pieces[] = {
      "a", "b", "z", " ", "\xC3\xA9", "\xD0\x96", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  std::string s;
  for (size_t i = 0; i < chars; ++i) s += pieces[rng() % 8];
  return s;
}

// SQLite's substr counts characters of UTF-8 text as ours does in AL32UTF8 for positions
// inside the string (positive, or negative down to minus the length) and lengths >= 0.
TEST_F(SearchHost, SubstrAgreesWithSqlite) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    size_t len = rng() % 9;
    std::string s = randomText(rng, len);
    int n = static_cast<int>(len);
    for (int p = -n; p <= n + 1; ++p) {
      if (p == 0) continue;
      std::string two = "SELECT substr(?1, " + std::to_string(p) + ")";
      EXPECT_EQ(q(two, {s}), query(ref, two, {s})) << s << " " << p;
      for (int l = 0; l <= n + 1; ++l) {
        std::string three =
            "SELECT substr(?1, " + std::to_string(p) + ", " + std::to_string(l) + ")";
        EXPECT_EQ(q(three, {s}), query(ref, three, {s})) << s << " " << p << " " << l;
      }
    }
  }
}

// Binary replace agrees with SQLite's (a non-empty search string; no NULL).
TEST_F(SearchHost, ReplaceAgreesWithSqlite) {
  std::mt19937 rng(9);
  for (int round = 0; round < 300; ++round) {
    std::string s = randomText(rng, rng() % 10), search = randomText(rng, 1 + rng() % 2),
                with = randomText(rng, rng() % 3);
    const char* sql = "SELECT replace(?1, ?2, ?3)";
    EXPECT_EQ(q(sql, {s, search, with}), query(ref, sql, {s, search, with}))
        << s << " / " << search << " / " << with;
  }
}

// Long results, in memory SQLite takes over: growing by less than the room first given for
// them and by more (a second run into room for the bound), against SQLite's replace.
TEST_F(SearchHost, LongReplacementsAgreeWithSqlite) {
  for (const char* with : {"bb", "b", "", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}) {
    for (const char* s : {"hex(zeroblob(20000))", "replace(hex(zeroblob(20000)), '00', 'a0')",
                          "replace(hex(zeroblob(20000)), '0000', 'a00é')"}) {
      const std::string sql = std::string("SELECT hex(replace(") + s + ", 'a', '" + with + "'))";
      const std::string got = q(sql), want = query(ref, sql, {});
      EXPECT_EQ(got, want) << s << " / " << with;
      EXPECT_EQ(got.rfind("error", 0), std::string::npos) << got.substr(0, 80);
    }
  }
}

TEST_F(SearchHost, NullArgumentsAndErrors) {
  for (const char* sql :
       {"SELECT substr(NULL, 1)", "SELECT substr('abc', NULL)", "SELECT substr('abc', 1, NULL)",
        "SELECT replace(NULL, 'a')", "SELECT replace('abc', NULL)",
        "SELECT replace('a', 'a', NULL)", "SELECT translate(NULL, 'a', 'b')",
        "SELECT translate('a', NULL, 'b')", "SELECT translate('a', 'a', NULL)"})
    EXPECT_EQ(q(sql), "NULL") << sql;
  EXPECT_EQ(q("SELECT substr('abc', 1, -1)"), "error: substr: length: must not be negative");
  EXPECT_EQ(q("SELECT substr('abc', 'x')"), "error: substr: position: must be an integer");
}

TEST_F(SearchHost, PositionsOutsideAndTheAbsentReplacement) {
  EXPECT_EQ(q("SELECT substr('abcdef', 0, 2)"), "ab");  // position 0 counts as 1
  EXPECT_EQ(q("SELECT substr('abc', -5, 2)"), "");      // before the string: empty
  EXPECT_EQ(q("SELECT substr('abc', 9)"), "");
  EXPECT_EQ(q("SELECT typeof(substr('abc', 9))"), "text");
  EXPECT_EQ(q("SELECT replace('banana', 'an')"), "ba");
  EXPECT_EQ(q("SELECT replace('banana', '', 'x')"), "banana");
  EXPECT_EQ(q("SELECT translate('abcab', 'ab', 'x')"), "xcx");
  EXPECT_EQ(q("SELECT translate('h\xC3\xA9llo w\xC3\xB6rld', '\xC3\xA9\xC3\xB6l', 'eo')"),
            "heo word");
  EXPECT_EQ(q("SELECT hex(substr(x'41C3A942', 2, 1))"), "C3A9");  // a BLOB stays a BLOB
}

// Positions and lengths beyond 32 bits: no string has 2^31 units, so a later start gives
// '', a longer length takes the rest and a start further back than that gives '', as
// SQLite's own substr does; in every class of set and semantics.
TEST_F(SearchHost, SubstrPositionsAndLengthsBeyond32Bits) {
  struct Case {
    const char* sql;
    const char* want;
  };
  const Case cases[] = {
      {"SELECT substr('abc', 1, 2147483648)", "abc"},
      {"SELECT substr('abc', 2, 9223372036854775807)", "bc"},
      {"SELECT substr('abc', 1, 3e9)", "abc"},
      {"SELECT substr('abc', 1, '4294967296')", "abc"},
      {"SELECT substr('abc', 2147483648)", ""},
      {"SELECT substr('abc', 2147483648, 5)", ""},
      {"SELECT substr('abc', -2147483649)", ""},
      {"SELECT substr('abc', -9223372036854775808, 2)", ""},
      {"SELECT substr('abc', 2147483647)", ""},
      {"SELECT substr('abc', -2147483648, 2147483648)", ""},
  };
  for (const char* set : {"'AL32UTF8'", "'AL32UTF8', NULL, 'byte'", "'ISO-8859-1'", "'SHIFT_JIS'",
                          "'IBM930'", "'AL16UTF16'", "'UTF32', NULL, 'codeunit'", "'UTF8'"}) {
    session(set);
    for (const Case& c : cases) EXPECT_EQ(q(c.sql), c.want) << set << ": " << c.sql;
  }
  EXPECT_EQ(q("SELECT substr('abc', 1, -2147483649)"),
            "error: substr: length: must not be negative");
}

// The session's set and semantics decide the units; shift-sensitive results come back
// whole, with their shift bytes.
TEST_F(SearchHost, SetsAndSemantics) {
  session("'AL32UTF8', NULL, 'byte'");
  EXPECT_EQ(q("SELECT hex(substr('a\xC3\xA9"
              "b', 3, 2))"),
            "2062");  // the cut A9 is a space
  EXPECT_EQ(q("SELECT substr('a\xC3\xA9"
              "b', 2, 2)"),
            "\xC3\xA9");
  session("'IBM930'");
  EXPECT_EQ(q("SELECT substr('\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E', 2, 1)"), "\xE6\x9C\xAC");
  EXPECT_EQ(q("SELECT hex(nls_encode(substr('a\xE6\x97\xA5\xE6\x9C\xAC', 2)))"),
            q("SELECT hex(nls_encode('\xE6\x97\xA5\xE6\x9C\xAC'))"));
  EXPECT_EQ(q("SELECT translate('a\xE6\x97\xA5"
              "b', '\xE6\x97\xA5"
              "b', 'x\xE6\x9C\xAC')"),
            "ax\xE6\x9C\xAC");
  EXPECT_EQ(q("SELECT replace('\xE6\x97\xA5\xE6\x9C\xAC', '\xE6\x9C\xAC', 'ab')"),
            "\xE6\x97\xA5"
            "ab");
  session("'AL16UTF16', NULL, 'codepoint'");
  EXPECT_EQ(q("SELECT substr('\xF0\x9F\x98\x80"
              "ab', 2, 1)"),
            "a");
  session("'AL16UTF16', NULL, 'char'");
  EXPECT_EQ(q("SELECT hex(substr(nls_encode('\xF0\x9F\x98\x80"
              "ab'), 3, 1))"),
            "0061");
  session("'UTF32', NULL, 'codeunit'");
  EXPECT_EQ(q("SELECT substr('\xF0\x9F\x98\x80"
              "ab', 3, 2)"),
            "ab");
  session("'SHIFT_JIS'");
  EXPECT_EQ(q("SELECT substr('\xE3\x81\x82"
              "b\xE4\xB8\xAD', -1)"),
            "\xE4\xB8\xAD");
}

// With a collation, replace and translate compare linguistically.
TEST_F(SearchHost, CollationAware) {
  session("'AL32UTF8', 'und-u-ks-level2'");
  EXPECT_EQ(q("SELECT replace('Hello HELLO hello', 'hello', 'x')"), "x x x");
  EXPECT_EQ(q("SELECT translate('AbBa', 'ab', 'xy')"), "xyyx");
  session("'ISO-8859-1', 'und-u-ks-level2'");
  EXPECT_EQ(q("SELECT replace('aXa', 'x', '-')"), "a-a");
  session("'AL32UTF8'");
  EXPECT_EQ(q("SELECT replace('Hello HELLO', 'hello', 'x')"), "Hello HELLO");
}

}  // namespace
