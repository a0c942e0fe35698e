// upper, lower, initcap, trim, ltrim, rtrim, lpad, rpad and concat as SQL functions: a
// table of cases per character set and collation (NULL rules, errors, linguistic case,
// display columns, shift bytes), then differential checks on generated ASCII strings
// against SQLite's own upper, lower, trim, ltrim, rtrim and || on a plain connection, in
// several session sets.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "common/names.h"
#include "host_test.h"

namespace {

using lxktest::Load;

struct Case {
  const char* session;  // nls_session arguments
  const char* sql;      // a SELECT of one value
  const char* want;     // its text ("NULL", "blob:HEX"), or the start of the error message
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.session << ": " << c.sql;
}

class EditSql : public ::testing::TestWithParam<std::tuple<Load, Case>> {};

TEST_P(EditSql, Gives) {
  const Case& c = std::get<1>(GetParam());
  std::string why;
  sqlite3* db = lxktest::openWithExtension(std::get<0>(GetParam()), &why);
  ASSERT_NE(db, nullptr) << why;
  const std::string set = lxktest::query(db, std::string("SELECT nls_session(") + c.session + ")");
  ASSERT_EQ(set.rfind("error", 0), std::string::npos) << set;
  const std::string got = lxktest::query(db, c.sql);
  if (std::string(c.want).rfind("error:", 0) == 0)
    EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.session << ": " << c.sql << " gave " << got;
  else
    EXPECT_EQ(got, c.want) << c.session << ": " << c.sql;
  sqlite3_close(db);
}

const Case kCases[] = {
    // Simple mappings without a collation; full mappings under the collation's language.
    {"'AL32UTF8'", "SELECT upper('straße')", "STRAßE"},
    {"'AL32UTF8', 'de'", "SELECT upper('straße')", "STRASSE"},
    {"'AL32UTF8', 'de'", "SELECT lower('STRASSE')", "strasse"},
    {"'AL32UTF8'", "SELECT upper('istanbul ırmak')", "ISTANBUL IRMAK"},
    {"'AL32UTF8', 'tr'", "SELECT upper('istanbul ırmak')", "İSTANBUL IRMAK"},
    {"'AL32UTF8', 'tr'", "SELECT lower('İI')", "iı"},
    {"'AL32UTF8', 'tr-u-ks-level2'", "SELECT upper('i')", "İ"},
    {"'AL32UTF8', 'und'", "SELECT lower('ΟΔΟΣ')", "οδος"},
    {"'AL32UTF8'", "SELECT upper('éàü€中😀ﬀ')", "ÉÀÜ€中😀ﬀ"},
    {"'AL32UTF8', 'und'", "SELECT upper('ﬀ')", "FF"},
    {"'AL32UTF8'", "SELECT lower('ÀÉÎÕÜ ΑΒΓ АБВ')", "àéîõü αβγ абв"},
    {"'AL32UTF8'", "SELECT upper('')", ""},
    // Long results, in memory SQLite takes over: as long as the string, and longer than the
    // room first given for them.
    {"'AL32UTF8'",
     "SELECT upper(replace(hex(zeroblob(30000)), '00', 'aé ж')) = "
     "replace(hex(zeroblob(30000)), '00', 'AÉ Ж')",
     "1"},
    {"'AL32UTF8'",
     "SELECT upper(replace(hex(zeroblob(30000)), '00', 'ɐ')) = "
     "replace(hex(zeroblob(30000)), '00', 'Ɐ')",
     "1"},
    {"'AL32UTF8'",
     "SELECT lower(replace(hex(zeroblob(30000)), '00', 'xȺ')) = "
     "replace(hex(zeroblob(30000)), '00', 'xⱥ')",
     "1"},
    {"'AL32UTF8', 'und'",
     "SELECT upper(replace(hex(zeroblob(30000)), '00', 'ŉ')) = "
     "replace(hex(zeroblob(30000)), '00', 'ʼN')",
     "1"},
    {"'AL32UTF8'",
     "SELECT initcap(replace(hex(zeroblob(30000)), '00', 'ab ')) = "
     "replace(hex(zeroblob(30000)), '00', 'Ab ')",
     "1"},
    {"'AL16UTF16'", "SELECT upper('straße 😀 ǆ')", "STRAßE 😀 Ǆ"},
    {"'AL16UTF16', 'de'", "SELECT upper('straße')", "STRASSE"},
    {"'AL16UTF16', 'tr'", "SELECT upper('i')", "İ"},
    {"'US7ASCII'", "SELECT upper('abc xyz 123')", "ABC XYZ 123"},
    {"'US7ASCII'", "SELECT lower('ABC XYZ [@]')", "abc xyz [@]"},
    {"'ISO-8859-1'", "SELECT upper('àéîõü')", "ÀÉÎÕÜ"},
    {"'ISO-8859-1'", "SELECT upper('ÿ')", "ÿ"},  // Ÿ is not in the set
    // A single-byte set maps byte for byte, under a collation too.
    {"'ISO-8859-1', 'de'", "SELECT upper('straße')", "STRAßE"},
    {"'IBM037'", "SELECT upper('abc é')", "ABC É"},
    {"'IBM037'", "SELECT hex(nls_encode(upper('abc')))", "C1C2C3"},
    {"'IBM037'", "SELECT lower('ABC')", "abc"},
    {"'SHIFT_JIS'", "SELECT upper('ａｂｃ表abc')", "ＡＢＣ表ABC"},
    {"'SHIFT_JIS'", "SELECT lower('ＡＢＣ')", "ａｂｃ"},
    {"'IBM930'", "SELECT hex(nls_encode(upper('abc中')))", "C1C2C30E455C0F"},
    {"'IBM930'", "SELECT upper('abc中ｘ')", "ABC中Ｘ"},
    {"'IBM930', 'und'", "SELECT lower('ＡＢ中C')", "ａｂ中c"},
    // A BLOB argument is bytes in the session's set and gives a BLOB.
    {"'AL32UTF8'", "SELECT upper(x'616263')", "blob:414243"},
    {"'IBM037'", "SELECT lower(x'C1C2C3')", "blob:818283"},
    {"'AL32UTF8'", "SELECT upper(x'61FF')", "blob:41FF"},
    // initcap: a letter or digit after anything else starts a word.
    {"'AL32UTF8'", "SELECT initcap('o''neil 3rd')", "O'Neil 3rd"},
    {"'AL32UTF8'", "SELECT initcap('hELLO wORLD-foo_bar')", "Hello World-Foo_Bar"},
    {"'AL32UTF8'", "SELECT initcap('élan ÉCOLE')", "Élan École"},
    {"'AL32UTF8'", "SELECT initcap('')", ""},
    {"'US7ASCII'", "SELECT initcap('o''neil 3rd')", "O'Neil 3rd"},
    {"'IBM037'", "SELECT initcap('o''neil 3rd')", "O'Neil 3rd"},
    {"'SHIFT_JIS'", "SELECT initcap('ａｂｃ ｄｅｆ')", "Ａｂｃ Ｄｅｆ"},
    {"'IBM930'", "SELECT initcap('abc 中def ｘyz')", "Abc 中def Ｘyz"},
    {"'AL16UTF16'", "SELECT initcap('o''neil 3rd')", "O'Neil 3rd"},
    // trim, ltrim, rtrim: the default space, sets of several characters.
    {"'AL32UTF8'", "SELECT trim('  abc  ')", "abc"},
    {"'AL32UTF8'", "SELECT ltrim('  abc  ')", "abc  "},
    {"'AL32UTF8'", "SELECT rtrim('  abc  ')", "  abc"},
    {"'AL32UTF8'", "SELECT trim('xyabcyx', 'xy')", "abc"},
    {"'AL32UTF8'", "SELECT trim('€é€aé€b€é', '€é')", "aé€b"},
    {"'AL32UTF8'", "SELECT ltrim('😀x😀', '😀')", "x😀"},
    {"'AL32UTF8'", "SELECT trim('xxxx', 'x')", ""},
    {"'AL32UTF8'", "SELECT trim('abc', '')", "abc"},
    {"'AL32UTF8'", "SELECT trim('', 'x')", ""},
    {"'AL32UTF8'", "SELECT trim('   ')", ""},
    {"'AL32UTF8', 'und-u-ks-level2'", "SELECT trim('XxaBcXx', 'x')", "aBc"},
    {"'AL32UTF8', 'und-u-ks-level1'", "SELECT trim('éÉeaÈ', 'e')", "a"},
    {"'US7ASCII'", "SELECT trim('..ab..', '.')", "ab"},
    {"'IBM037'", "SELECT trim('  abc  ')", "abc"},
    {"'IBM037'", "SELECT hex(nls_encode(rtrim('ab  ')))", "8182"},
    {"'IBM037'", "SELECT trim('xyabcyx', 'yx')", "abc"},
    {"'SHIFT_JIS'", "SELECT trim('表ソ表aソ表', '表ソ')", "a"},
    {"'SHIFT_JIS'", "SELECT trim('  表  ')", "表"},
    // A trail byte 0x5C or 0x40 in SHIFT_JIS is not the character of that byte.
    {"'SHIFT_JIS'", "SELECT rtrim('ソ', '\\')", "ソ"},
    {"'IBM930'", "SELECT hex(nls_encode(trim('  中  ')))", "0E455C0F"},
    {"'IBM930'", "SELECT hex(nls_encode(trim('中中a中', '中')))", "62"},
    {"'IBM930'", "SELECT hex(nls_encode(ltrim('中文a', '中')))", "0E45CA0F62"},
    {"'IBM930'", "SELECT hex(nls_encode(rtrim('a中文', '文')))", "620E455C0F"},
    {"'IBM930'", "SELECT trim('a中a', 'a')", "中"},
    {"'IBM930'", "SELECT trim('中a中', '中')", "a"},
    {"'AL16UTF16'", "SELECT trim('😀a😀', '😀')", "a"},
    {"'AL16UTF16'", "SELECT trim('  a b  ')", "a b"},
    {"'AL16UTF16'", "SELECT hex(trim(x'00200061', x'0020'))", "0061"},
    // lpad, rpad: display columns, cuts, pads of several characters.
    {"'AL32UTF8'", "SELECT lpad('abc', 6, 'xy')", "xyxabc"},
    {"'AL32UTF8'", "SELECT rpad('abc', 6, 'xy')", "abcxyx"},
    {"'AL32UTF8'", "SELECT lpad('abc', 5)", "  abc"},
    {"'AL32UTF8'", "SELECT rpad('abcdef', 3)", "abc"},
    {"'AL32UTF8'", "SELECT lpad('abcdef', 3)", "abc"},
    {"'AL32UTF8'", "SELECT lpad('中文', 5, '*')", "*中文"},
    {"'AL32UTF8'", "SELECT lpad('中', 4, '文')", "文中"},
    {"'AL32UTF8'", "SELECT lpad('中', 5, '文')", " 文中"},
    {"'AL32UTF8'", "SELECT rpad('中', 5, '文')", "中文 "},
    {"'AL32UTF8'", "SELECT rpad('中文', 3)", "中 "},
    {"'AL32UTF8'", "SELECT rpad('ａｂ', 4, '-')", "ａｂ"},
    {"'AL32UTF8'", "SELECT rpad('e' || char(769), 2, '.')", "e\u0301."},
    {"'AL32UTF8'", "SELECT rpad('abc', 0)", ""},
    {"'AL32UTF8'", "SELECT lpad('abc', -5, 'x')", ""},
    {"'AL32UTF8'", "SELECT rpad('abc', 5, '')", "abc"},
    {"'AL32UTF8'", "SELECT rpad('abcdef', 3, '')", "abc"},
    {"'AL32UTF8'", "SELECT lpad('abc', '5', 'x')", "xxabc"},
    {"'AL32UTF8'", "SELECT lpad('abc', 5.0, 'x')", "xxabc"},
    {"'AL32UTF8'", "SELECT lpad('', 3, 'x')", "xxx"},
    {"'US7ASCII'", "SELECT lpad('ab', 5, '.-')", ".-.ab"},
    {"'ISO-8859-1'", "SELECT rpad('é', 3, 'ü')", "éüü"},
    // A single-byte set counts a column a byte, a soft hyphen too, with an empty pad as well.
    {"'ISO-8859-1'", "SELECT hex(nls_encode(rpad('a' || char(173) || 'b', 2, '')))", "61AD"},
    {"'ISO-8859-1'", "SELECT hex(nls_encode(lpad('a' || char(173) || 'b', 2, '')))", "61AD"},
    {"'ISO-8859-1'", "SELECT hex(nls_encode(rpad('a' || char(173) || 'b', 2, 'x')))", "61AD"},
    {"'WINDOWS-1252'", "SELECT hex(nls_encode(rpad(char(173, 173, 173), 1, '')))", "AD"},
    {"'AL32UTF8'", "SELECT hex(rpad('a' || char(173) || 'b', 2, ''))", "61C2AD62"},
    {"'IBM037'", "SELECT hex(nls_encode(lpad('a', 3)))", "404081"},
    {"'IBM037'", "SELECT rpad('ab', 5, 'xy')", "abxyx"},
    {"'SHIFT_JIS'", "SELECT lpad('表', 5, 'ｱ')", "ｱｱｱ表"},  // half-width katakana: one column
    {"'SHIFT_JIS'", "SELECT rpad('表', 5, '中')", "表中 "},
    {"'SHIFT_JIS'", "SELECT rpad('表表表', 3)", "表 "},
    {"'IBM930'", "SELECT hex(nls_encode(rpad('中', 5, '文')))", "0E455C45CA0F40"},
    {"'IBM930'", "SELECT hex(nls_encode(lpad('中', 4, '文')))", "0E45CA455C0F"},
    {"'IBM930'", "SELECT hex(nls_encode(rpad('a', 3, '中')))", "620E455C0F"},
    {"'IBM930'", "SELECT rpad('中文字', 3)", "中 "},
    {"'AL16UTF16'", "SELECT lpad('a', 4, '中')", " 中a"},
    {"'AL16UTF16'", "SELECT rpad('😀', 3, 'x')", "😀x"},
    // concat: several arguments, NULLs skipped, shift bytes merged.
    {"'AL32UTF8'", "SELECT concat('ab', NULL, 'cd')", "abcd"},
    {"'AL32UTF8'", "SELECT concat('a', 'b', 'c', 'd', 'e', 'f')", "abcdef"},
    {"'AL32UTF8'", "SELECT concat(NULL, NULL)", ""},
    {"'AL32UTF8'", "SELECT concat('a')", "a"},
    {"'AL32UTF8'", "SELECT concat('', 'x', '')", "x"},
    {"'AL32UTF8'", "SELECT concat('a', 1, 2.5)", "a12.5"},
    {"'AL32UTF8'", "SELECT concat('a', x'62')", "blob:6162"},
    {"'IBM930'", "SELECT hex(nls_encode(concat('中', '文')))", "0E455C45CA0F"},
    {"'IBM930'", "SELECT hex(nls_encode(concat('中', 'a', '文')))", "0E455C0F620E45CA0F"},
    {"'IBM930'", "SELECT hex(nls_encode(concat('中', NULL, '', '文', '字')))", "0E455C45CA48F20F"},
    {"'IBM930'", "SELECT hex(concat(x'0E455C0F', x'0E45CA0F'))", "0E455C45CA0F"},
    {"'SHIFT_JIS'", "SELECT concat('表', 'ソ', 'x')", "表ソx"},
    {"'AL16UTF16'", "SELECT concat('😀', 'a', '中')", "😀a中"},
    {"'IBM037'", "SELECT hex(nls_encode(concat('a', 'b', 'c')))", "818283"},
    // NULL arguments give NULL.
    {"'AL32UTF8'", "SELECT upper(NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT lower(NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT initcap(NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT trim(NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT trim('a', NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT ltrim(NULL, 'x')", "NULL"},
    {"'AL32UTF8'", "SELECT rtrim('a', NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT lpad(NULL, 3)", "NULL"},
    {"'AL32UTF8'", "SELECT lpad('a', NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT rpad('a', 3, NULL)", "NULL"},
    {"'AL32UTF8'", "SELECT rpad('a', -1, NULL)", "NULL"},
    // Errors.
    {"'AL32UTF8'", "SELECT lpad('a', 'x')", "error: lpad: length: must be an integer"},
    {"'AL32UTF8'", "SELECT rpad('a', 2.5)", "error: rpad: length: must be an integer"},
    {"'AL32UTF8'", "SELECT lpad('a', 3000000000)",
     "error: lpad: length: value 3000000000 is out of range"},
    {"'AL32UTF8'", "SELECT rpad('a', 2000000000, 'x')",
     "error: rpad: result: longer than the length limit"},
    {"'US7ASCII'", "SELECT lpad('a', 2000000000)",
     "error: lpad: result: longer than the length limit"},
    {"'IBM930'", "SELECT rpad('a', 2000000000, '中')",
     "error: rpad: result: longer than the length limit"},
    {"'US7ASCII'", "SELECT upper('é')", "error: "},
    {"'US7ASCII'", "SELECT lpad('a', 3, 'é')", "error: lpad: pad: U+00E9 at byte 0"},
    {"'US7ASCII'", "SELECT trim('a', 'é')", "error: trim: set: U+00E9 at byte 0"},
    {"'AL32UTF8'", "SELECT upper(CAST(x'61FF' AS TEXT))", "error: "},
    {"'AL32UTF8'", "SELECT concat()", "error: "},
    {"'AL32UTF8'", "SELECT upper('a', 'b')", "error: "},
    {"'AL32UTF8'", "SELECT lpad('a')", "error: "},
};

// How the extension is loaded, the session and the SQL.
std::string caseName(const ::testing::TestParamInfo<std::tuple<Load, Case>>& info) {
  const Case& c = std::get<1>(info.param);
  return fixture::unique(fixture::caseName({lxktest::loadName(std::get<0>(info.param)), c.session,
                                            fixture::withoutSelect(c.sql)}),
                         info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditSql,
                         ::testing::Combine(::testing::Values(Load::InProcess, Load::Module),
                                            ::testing::ValuesIn(kCases)),
                         caseName);

// ASCII strings with spaces and a few letters at the ends, so that the trims have work.
std::string randomAscii(std::mt19937& rng, size_t n) {
  static const char pieces[] = "  xyXYaAzZ09.-_'~";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // Mostly the pieces above, sometimes any printable ASCII character.
    if (rng() % 4 == 0)
      s += static_cast<char>(0x20 + rng() % 0x5F);
    else
      s += pieces[rng() % (sizeof pieces - 1)];
  }
  return s;
}

// One statement run with text parameters on a connection.
std::string run(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    return std::string("error: ") + sqlite3_errmsg(db);
  for (size_t i = 0; i < texts.size(); ++i)
    sqlite3_bind_text(st, static_cast<int>(i + 1), texts[i].data(),
                      static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
  std::string out;
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out = t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 0)) : "NULL";
  } else if (rc != SQLITE_DONE) {
    out = std::string("error: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return out;
}

// On ASCII text every set here maps letters as SQLite's built-ins do, and trims the same
// characters; SQLite's functions on a connection without the extension are the reference.
class EditDifferential : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string why;
    db = lxktest::openWithExtension(Load::InProcess, &why);
    ASSERT_NE(db, nullptr) << why;
    ASSERT_EQ(sqlite3_open(":memory:", &ref), SQLITE_OK);
    const std::string r = run(db, std::string("SELECT nls_session(") + GetParam() + ")", {});
    ASSERT_EQ(r.rfind("error", 0), std::string::npos) << r;
  }
  void TearDown() override {
    sqlite3_close(db);
    sqlite3_close(ref);
  }
  sqlite3* db = nullptr;
  sqlite3* ref = nullptr;
};

TEST_P(EditDifferential, CaseAndTrimAgreeWithSqlite) {
  std::mt19937 rng(11);
  const char* const oneArg[] = {"SELECT upper(?1)", "SELECT lower(?1)", "SELECT trim(?1)",
                                "SELECT ltrim(?1)", "SELECT rtrim(?1)"};
  const char* const twoArgs[] = {"SELECT trim(?1, ?2)", "SELECT ltrim(?1, ?2)",
                                 "SELECT rtrim(?1, ?2)", "SELECT ?1 || ?2"};
  int mismatches = 0;
  for (int i = 0; i < 400 && mismatches < 10; ++i) {
    const std::string s = randomAscii(rng, rng() % 24);
    const std::string set = randomAscii(rng, rng() % 4);
    for (const char* sql : oneArg) {
      const std::string want = run(ref, sql, {s}), got = run(db, sql, {s});
      if (got != want) ++mismatches;
      EXPECT_EQ(got, want) << sql << " on '" << s << "'";
    }
    for (const char* sql : twoArgs) {
      const std::string want = run(ref, sql, {s, set}), got = run(db, sql, {s, set});
      if (got != want) ++mismatches;
      EXPECT_EQ(got, want) << sql << " on '" << s << "', '" << set << "'";
    }
    // concat of three is || of three.
    const std::string t = randomAscii(rng, rng() % 5);
    EXPECT_EQ(run(db, "SELECT concat(?1, ?2, ?3)", {s, set, t}), s + set + t);
  }
}

// lpad and rpad on ASCII: every character one column, so the result is the pad repeated
// and cut, then s, or s cut to n.
TEST_P(EditDifferential, PadOnAsciiIsRepeatAndCut) {
  std::mt19937 rng(13);
  for (int i = 0; i < 300; ++i) {
    const std::string s = randomAscii(rng, rng() % 10);
    const std::string pad = randomAscii(rng, 1 + rng() % 3);
    const int n = static_cast<int>(rng() % 16);
    std::string fill;
    while (fill.size() + s.size() < static_cast<size_t>(n)) fill += pad;
    const size_t need = s.size() < static_cast<size_t>(n) ? n - s.size() : 0;
    fill.resize(need);
    const std::string cut = s.substr(0, static_cast<size_t>(n));
    const std::string ns = std::to_string(n);
    EXPECT_EQ(run(db, "SELECT lpad(?1, " + ns + ", ?2)", {s, pad}), fill + cut)
        << "'" << s << "' '" << pad << "' " << n;
    EXPECT_EQ(run(db, "SELECT rpad(?1, " + ns + ", ?2)", {s, pad}), cut + fill)
        << "'" << s << "' '" << pad << "' " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, EditDifferential,
                         ::testing::Values("'AL32UTF8'", "'US7ASCII'", "'ISO-8859-1'", "'IBM037'",
                                           "'SHIFT_JIS'", "'IBM930'", "'AL16UTF16'", "'UTF32'",
                                           "'AL32UTF8', 'und'"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return "Set" + std::to_string(info.index);
                         });

}  // namespace
