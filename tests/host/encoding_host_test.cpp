// The encoding SQL functions: asciistr, unistr, convert_check, convert_check_at and
// nls_convert, as a user calls them.
#include "host_test.h"

namespace {

using lxktest::query;

// Each test works on its own in-memory connection, so expected values are those of the default
// session until the test calls nls_session.
struct EncodingHost : ::testing::Test {
  sqlite3* db = nullptr;
  void SetUp() override {
    db = lxktest::openWithExtension(lxktest::Load::InProcess);
    ASSERT_NE(db, nullptr);
  }
  // Runs even when SetUp's assertion fails; sqlite3_close accepts the null pointer left in that
  // case.
  void TearDown() override { sqlite3_close(db); }
  std::string q(const std::string& sql) { return query(db, sql); }
};

TEST_F(EncodingHost, AsciistrAndUnistr) {
  // C++ halves the backslashes, so SQL sees a single one. It comes out as \005C, and the emoji,
  // U+1F600, as its surrogate pair D83D DE00.
  EXPECT_EQ(q("SELECT asciistr('aé\\😀')"), "a\\00E9\\005C\\D83D\\DE00");
  EXPECT_EQ(q("SELECT unistr('a\\00E9\\\\\\D83D\\DE00')"), "aé\\😀");
  // A BLOB argument gives a BLOB result: 5C 30 30 45 39 is the ASCII text \00E9.
  EXPECT_EQ(q("SELECT asciistr(x'00E9D83DDE00', 'AL16UTF16')"),
            "blob:5C303045395C443833445C44453030");
  EXPECT_EQ(q("SELECT asciistr('é', 'UTF8')"), "\\00E9");
  EXPECT_EQ(q("SELECT asciistr(NULL), unistr(NULL)"), "NULL");
  // The position counts from 1 and names the backslash, not the bad digit G.
  EXPECT_EQ(q("SELECT unistr('ab\\00G1')"),
            "error: unistr: string: malformed escape at character 3 (a backslash takes four "
            "hexadecimal digits or a second backslash)");
  EXPECT_EQ(q("SELECT asciistr('a', 'SHIFT_JIS')"),
            "error: asciistr: source_set: must be AL16UTF16 or UTF8 (got 'SHIFT_JIS')");
  EXPECT_EQ(q("SELECT asciistr('a', 'NOSUCH')"),
            "error: asciistr: source_set: unknown character set 'NOSUCH'");
  // In an EBCDIC session the result is still ASCII text, and unistr reads it back.
  q("SELECT nls_session('IBM037')");
  EXPECT_EQ(q("SELECT asciistr('aé\\')"), "a\\00E9\\005C");
  EXPECT_EQ(q("SELECT unistr(asciistr('aé\\'))"), "aé\\");
}

TEST_F(EncodingHost, ConvertCheck) {
  // The expected values are 0 when the bytes stay the same, the converted byte length when they
  // change, and that length negated when a character is lost. 'aé' shrinks from three bytes to
  // two, giving 2; 'a€' becomes two bytes with a substitute, giving -2.
  EXPECT_EQ(q("SELECT convert_check('abc', 'ISO-8859-1')"), "0");
  EXPECT_EQ(q("SELECT convert_check('aé', 'ISO-8859-1')"), "2");
  EXPECT_EQ(q("SELECT convert_check('a€', 'ISO-8859-1')"), "-2");
  // Without the trailing blanks only é is measured, two bytes in UTF-16.
  EXPECT_EQ(q("SELECT convert_check('é  ', 'AL16UTF16', 'ignore_trailing')"), "2");
  EXPECT_EQ(q("SELECT convert_check('a', 'IBM930')"),
            "error: convert_check: target_set: the conversion from AL32UTF8 to IBM930 is not "
            "tested");
  EXPECT_EQ(q("SELECT convert_check('a', 'AL16UTF16', 'x')"),
            "error: convert_check: option: must be 'ignore_trailing' (got 'x')");
  EXPECT_EQ(q("SELECT convert_check('a', 'NOSUCH')"),
            "error: convert_check: target_set: unknown character set 'NOSUCH'");
  EXPECT_EQ(q("SELECT convert_check(NULL, 'AL16UTF16')"), "NULL");
  // A target that changes from row to row within one statement.
  EXPECT_EQ(q("SELECT group_concat(convert_check('é', t)) FROM (SELECT 'ISO-8859-1' t UNION ALL "
              "SELECT 'AL16UTF16' UNION ALL SELECT 'AL16UTF16' UNION ALL SELECT NULL UNION ALL "
              "SELECT 'ISO-8859-1')"),
            "1,2,2,1");
}

TEST_F(EncodingHost, ConvertCheckAt) {
  EXPECT_EQ(q("SELECT convert_check_at('abc', 'ISO-8859-1')"), "0");
  // é changes its bytes but survives, so the first lost character is the euro sign, third from the
  // left.
  EXPECT_EQ(q("SELECT convert_check_at('aé€x€', 'ISO-8859-1')"), "3");
  EXPECT_EQ(q("SELECT convert_check_at('€', 'ISO-8859-1')"), "1");
  q("SELECT nls_session('AL32UTF8', NULL, 'byte')");
  // Under byte semantics a is byte 1 and é bytes 2 and 3, so the euro sign starts at 4.
  EXPECT_EQ(q("SELECT convert_check_at('aé€x', 'ISO-8859-1')"), "4");
  // Agrees with convert_check on every prefix.
  q("SELECT nls_session('AL32UTF8')");
  EXPECT_EQ(q("SELECT convert_check(substr('aé€x€', 1, 2), 'ISO-8859-1') >= 0 AND "
              "convert_check(substr('aé€x€', 1, 3), 'ISO-8859-1') < 0"),
            "1");
}

TEST_F(EncodingHost, NlsConvert) {
  EXPECT_EQ(q("SELECT nls_convert('aé', 'AL16UTF16')"), "blob:006100E9");
  // A lost character does not fail the conversion; the substitute byte 1A takes its place.
  EXPECT_EQ(q("SELECT nls_convert('a€b', 'ISO-8859-1')"), "blob:611A62");
  EXPECT_EQ(q("SELECT nls_convert('a中', 'SHIFT_JIS')"), "blob:619286");
  // FF cannot occur in UTF-8, so it converts to U+FFFD.
  EXPECT_EQ(q("SELECT nls_convert(x'61FF', 'AL16UTF16')"), "blob:0061FFFD");
  EXPECT_EQ(q("SELECT nls_convert('x', 'NOSUCH')"),
            "error: nls_convert: target_set: unknown character set 'NOSUCH'");
}

}  // namespace
