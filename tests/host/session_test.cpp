// The extension's session, conversions and core functions, through SQL.
#include "lxk/session.h"

#include <ctype.h>
#include <string.h>

#include <functional>
#include <string>

#include "host/host_test.h"
#include "lxk/records.h"

namespace {

using lxktest::HostTest;
using lxktest::Load;

// The name of the first registered set that satisfies pred, or "" when none does.
std::string findSet(const std::function<bool(const CharsetHandle&, const CharsetData&)>& pred) {
  // Sets are tried in registry order, so the result depends on that order when several qualify. A
  // set that cannot be opened is passed over and does not fail the search.
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
    CharsetHandle h{};
    NlsContext ctx{};
    if (lxnOpen(lxnCharsetName(i), nullptr, &h, &ctx) != LXN_OK) continue;
    // The predicate gets both the handle and the set's table data, because some properties, such
    // as the UTF-32 flag, are read from the data and not from the handle.
    if (pred(h, *ctx.tables->charsetDataTable[h.tableIndex])) return lxnCharsetName(i);
  }
  // Tests such as EbcdicAndShiftSensitiveSets assert that the name is not empty before they build
  // SQL from it, so a missing kind of set fails there and not in a later query.
  return "";
}

// Tells whether the whole text converts into the set. The small buffer is meant for probes of one
// character.
bool encodes(const CharsetHandle& h, const char* text) {
  char buf[64];
  uint64_t n = 0;
  return lxnFromUtf8(&h, text, strlen(text), buf, sizeof buf, &n, nullptr) == LXN_OK;
}

// An ASCII-based single-byte set with é but without €, and an EBCDIC single-byte set.
std::string latinSet() {
  // Requiring that € be absent gives NlsSessionSetsAndDescribes a character that must be refused.
  // The code 233 that the test expects for é is not checked here, so it rests on which set comes
  // first.
  return findSet([](const CharsetHandle& h, const CharsetData&) {
    return (h.csFlags & LXK_CS_SINGLE_BYTE) && (h.csFlags & LXK_CS_ASCII_BASED) &&
           encodes(h, "\xC3\xA9") && !encodes(h, "\xE2\x82\xAC");
  });
}
std::string ebcdicSet() {
  // Not being ASCII-based is what stands for EBCDIC here; the test that uses the set then expects
  // A at 0xC1.
  return findSet([](const CharsetHandle& h, const CharsetData&) {
    return (h.csFlags & LXK_CS_SINGLE_BYTE) && !(h.csFlags & LXK_CS_ASCII_BASED) &&
           encodes(h, "\xC3\xA9");
  });
}
std::string shiftSet() {
  // The probe is the character U+4E2D, so the set found also has the double-byte characters that
  // the shift bytes enclose.
  return findSet([](const CharsetHandle& h, const CharsetData&) {
    return (h.csFlags & LXK_CS_SHIFT_SENSITIVE) && encodes(h, "\xE4\xB8\xAD");
  });
}
std::string utf32Set() {
  return findSet(
      [](const CharsetHandle&, const CharsetData& d) { return (d.dataFlags & LXK_DF_UTF32) != 0; });
}

std::string sel(const std::string& expr) {
  return "SELECT " + expr;
}

// The code of a character is its bytes in the session's set read as one big-endian number: é is C3
// A9, and 195 * 256 + 169 = 50089.
TEST_P(HostTest, DefaultSession) {
  EXPECT_EQ(q("SELECT nls_session()"), "AL32UTF8 (873), collation binary, semantics char");
  EXPECT_EQ(q("SELECT ascii('\xC3\xA9')"), "50089");
  EXPECT_EQ(q("SELECT chr(50089)"), "\xC3\xA9");
  EXPECT_EQ(q("SELECT typeof(chr(50089))"), "text");
}

// ascii looks at the first character only, and chr splits a number back into bytes. The bytes come
// back as TEXT when they form a character and as a BLOB otherwise, as for 195, a lone lead byte.
// The four-byte code 4036991104 is above the signed 32-bit range, so it must not pass through a
// signed int.
TEST_P(HostTest, AsciiAndChrInAl32Utf8) {
  struct Case {
    const char* sql;
    const char* want;
  } cases[] = {
      {"ascii('A')", "65"},
      {"ascii('Abc')", "65"},
      {"ascii('\xE2\x82\xAC')", "14844588"},        // € E2 82 AC
      {"ascii('\xF0\x9F\x98\x80')", "4036991104"},  // F0 9F 98 80
      {"ascii('')", "NULL"},
      {"ascii(NULL)", "NULL"},
      {"ascii(x'00')", "0"},
      {"ascii(x'C3')", "NULL"},  // cut first character
      {"ascii(x'C3A9')", "50089"},
      {"ascii(123)", "49"},  // numbers are text
      {"chr(65)", "A"},
      {"chr('65')", "A"},
      {"chr(65.0)", "A"},
      {"chr(14844588)", "\xE2\x82\xAC"},
      {"chr(NULL)", "NULL"},
      {"chr(195)", "blob:C3"},  // not a character: bytes
      {"chr(4036991104)", "\xF0\x9F\x98\x80"},
      {"chr(0) = x'00'", "0"},  // TEXT, not BLOB
      {"hex(chr(0))", "00"},
      {"ascii(chr(14844588))", "14844588"},
  };
  for (const Case& c : cases) EXPECT_EQ(q(sel(c.sql)), c.want) << c.sql;
}

// Codes are limited to 32 unsigned bits, and a value outside must be reported, not cut down.
TEST_P(HostTest, IntegerArgumentsNeverWrap) {
  EXPECT_EQ(q("SELECT chr(-1)"), "error: chr: code: value -1 is out of range (0 to 4294967295)");
  // This is 2 to the power 32; keeping only the low 32 bits would turn it into code 0.
  EXPECT_EQ(q("SELECT chr(4294967296)"),
            "error: chr: code: value 4294967296 is out of range (0 to 4294967295)");
  EXPECT_EQ(q("SELECT chr(9223372036854775807)"),
            "error: chr: code: value 9223372036854775807 is out of range (0 to 4294967295)");
  // A real number is accepted only when it is whole: 65.0 works in AsciiAndChrInAl32Utf8, 65.5
  // does not.
  EXPECT_EQ(q("SELECT chr(65.5)"), "error: chr: code: must be an integer");
  EXPECT_EQ(q("SELECT chr(1e300)"), "error: chr: code: must be an integer");
  EXPECT_EQ(q("SELECT chr('sixty')"), "error: chr: code: must be an integer");
  // The text does not fit in 64 bits, yet it is still recognised as an integer: the message
  // repeats its digits and reports the range, not the type.
  EXPECT_EQ(q("SELECT chr('99999999999999999999')"),
            "error: chr: code: value 99999999999999999999 is out of range (0 to 4294967295)");
  EXPECT_EQ(q("SELECT chr(x'41')"), "error: chr: code: must be an integer");
}

// The CAST puts raw bytes into a TEXT value unchanged. The same byte C3 as a BLOB gives NULL,
// because a BLOB is taken as bytes of the session's set, whereas TEXT has to be valid UTF-8.
TEST_P(HostTest, InvalidUtf8IsRefused) {
  // The offset counts bytes of the UTF-8 text from 0; the bytes there are shown escaped.
  EXPECT_EQ(q("SELECT ascii(CAST(x'C3' AS TEXT))"),
            "error: ascii: string: not valid UTF-8 at byte 0 of the UTF-8 text (\\xC3)");
  // The byte 41 is a valid A, so the error starts at offset 1, where C3 is followed by 28, which
  // is not a continuation byte.
  EXPECT_EQ(q("SELECT ascii(CAST(x'41C328' AS TEXT))"),
            "error: ascii: string: not valid UTF-8 at byte 1 of the UTF-8 text (\\xC3\\x28)");
  // Overlong forms and encoded surrogates are not UTF-8 either.
  EXPECT_EQ(q("SELECT ascii(CAST(x'C0AF' AS TEXT))"),
            "error: ascii: string: not valid UTF-8 at byte 0 of the UTF-8 text (\\xC0\\xAF)");
  // These three bytes would spell U+D800, a surrogate.
  EXPECT_EQ(q("SELECT ascii(CAST(x'EDA080' AS TEXT))"),
            "error: ascii: string: not valid UTF-8 at byte 0 of the UTF-8 text (\\xED\\xA0\\x80)");
  // This would be U+110000, one past the last Unicode code point.
  EXPECT_EQ(q("SELECT ascii(CAST(x'F4908080' AS TEXT))"),
            "error: ascii: string: not valid UTF-8 at byte 0 of the UTF-8 text "
            "(\\xF4\\x90\\x80\\x80)");
}

TEST_P(HostTest, NlsSessionSetsAndDescribes) {
  std::string latin = latinSet();
  ASSERT_FALSE(latin.empty());
  std::string d = q("SELECT nls_session('" + latin + "')");
  // Only the start is compared, because the number in parentheses depends on which set was found.
  EXPECT_EQ(d.find(latin + " ("), 0u) << d;
  EXPECT_NE(d.find("collation binary, semantics char"), std::string::npos) << d;
  EXPECT_EQ(q("SELECT ascii('\xC3\xA9')"), "233");
  EXPECT_EQ(q("SELECT chr(233)"), "\xC3\xA9");
  EXPECT_EQ(q("SELECT ascii('\xE2\x82\xAC')"),
            "error: ascii: string: U+20AC at byte 0 of the UTF-8 text has no encoding in " + latin);
  // 321 is 0x141, and a single-byte set keeps 0x41, the letter A.
  EXPECT_EQ(q("SELECT hex(chr(321))"), "41");  // the low byte only

  // Names are case-insensitive; the description gives the canonical name.
  std::string lower = latin;
  for (char& ch : lower) ch = static_cast<char>(tolower(ch));
  EXPECT_EQ(q("SELECT nls_session('" + lower + "')").find(latin), 0u);

  // NULL keeps the set; semantics are case-insensitive.
  d = q("SELECT nls_session(NULL, NULL, 'BYTE')");
  EXPECT_EQ(d.find(latin), 0u) << d;
  // When the chosen semantics change nothing in the set, the description says so in parentheses
  // after the name.
  EXPECT_NE(d.find("semantics byte (no effect in " + latin + ": every character is one byte)"),
            std::string::npos)
      << d;
  EXPECT_EQ(q("SELECT nls_session('AL32UTF8', '', 'byte')"),
            "AL32UTF8 (873), collation binary, semantics byte");
}

// The extension links the platform's collations: a tag ICU knows opens a linguistic session.
TEST_P(HostTest, NlsSessionCollation) {
  std::string d = q("SELECT nls_session('AL32UTF8', 'und-u-ks-level2')");
  EXPECT_EQ(d, "AL32UTF8 (873), collation und-u-ks-level2, semantics char");
  // Only the beginning is compared, since codepoint semantics in AL32UTF8 are followed by a note,
  // as SemanticsNotes checks.
  d = q("SELECT nls_session('AL32UTF8', 'de', 'codepoint')");
  EXPECT_EQ(d.find("AL32UTF8 (873), collation de, semantics codepoint"), 0u) << d;
  // Leaving out the later arguments sets them back to binary and char; the collation and semantics
  // of the previous call do not linger.
  EXPECT_EQ(q("SELECT nls_session('AL32UTF8')"),
            "AL32UTF8 (873), collation binary, semantics char");
}

TEST_P(HostTest, NlsSessionRefusesUnknownNamesAndKeepsTheSession) {
  // The session is moved away from the default first, so that a refused call which reset it would
  // be noticed.
  q("SELECT nls_session('AL16UTF16')");
  std::string before = q("SELECT nls_session()");
  // The name field holds a fragment the message must contain: the rejected value, or the limit on
  // arguments.
  struct Case {
    const char* sql;
    const char* name;
  } cases[] = {
      {"SELECT nls_session('NO_SUCH_SET')", "'NO_SUCH_SET'"},
      {"SELECT nls_session('AL32UTF8', 'xx-u-nonsense-zz-zz-zz')", "'xx-u-nonsense-zz-zz-zz'"},
      {"SELECT nls_session('AL32UTF8', NULL, 'bytes')", "unknown semantics 'bytes'"},
      {"SELECT nls_session('AL32UTF8', NULL, 'char', 4)", "at most 3 arguments"},
  };
  for (const Case& c : cases) {
    std::string r = q(c.sql);
    EXPECT_EQ(r.find("error: nls_session: "), 0u) << c.sql << " -> " << r;
    EXPECT_NE(r.find(c.name), std::string::npos) << r;
    // The check follows every refused call, because a call must not apply the valid set name when
    // a later argument is wrong.
    EXPECT_EQ(q("SELECT nls_session()"), before) << c.sql;
  }
  // The text is taken from the library, so the SQL error has to carry the library's own message.
  EXPECT_NE(q("SELECT nls_session('NO_SUCH_SET')").find(lxnErrorMessage(LXN_UNKNOWN_CHARSET)),
            std::string::npos);
}

TEST_P(HostTest, SemanticsNotes) {
  std::string utf32 = utf32Set();
  ASSERT_FALSE(utf32.empty());
  // The noted field tells whether the description should carry a remark after the semantics. The
  // same word can differ by set: codepoint draws a note in AL32UTF8 but none in UTF8 or AL16UTF16.
  struct Case {
    std::string charset, semantics;
    bool noted;
  } cases[] = {
      {"AL32UTF8", "byte", false},       {"AL32UTF8", "composed", false},
      {"AL32UTF8", "codepoint", true},   {"AL32UTF8", "codeunit", true},
      {"UTF8", "codepoint", false},      {"AL16UTF16", "codepoint", false},
      {"AL16UTF16", "codeunit", true},   {"AL16UTF16", "byte", true},
      {"AL16UTF16LE", "composed", true}, {utf32, "codeunit", false},
      {utf32, "codepoint", true},        {latinSet(), "composed", true},
  };
  for (const Case& c : cases) {
    std::string d = q("SELECT nls_session('" + c.charset + "', NULL, '" + c.semantics + "')");
    EXPECT_EQ(d.find("error"), std::string::npos) << d;
    // An opening parenthesis directly after the semantics name is what counts as a note; its
    // wording is left free.
    bool noted = d.find("semantics " + c.semantics + " (") != std::string::npos;
    EXPECT_EQ(noted, c.noted) << c.charset << " " << c.semantics << ": " << d;
  }
}

// What a statement keeps of a constant argument (its conversion into the set, LIKE's skip
// table) is not used once nls_session changed the set inside the statement: '€' is 0x80 in
// WINDOWS-1252 and 0xA4 in ISO-8859-15.
TEST_P(HostTest, ConstantArgumentsFollowTheSessionInsideAStatement) {
  ASSERT_EQ(q("SELECT nls_session('WINDOWS-1252')").find("WINDOWS-1252"), 0u);
  // Column 2 names the set that each row switches to, so the set changes from row to row. The last
  // row returns to WINDOWS-1252, which lets each of the queries below start from the same session.
  const std::string rows =
      " FROM (VALUES ('x\xE2\x82\xAC', 'ISO-8859-15'), ('x\xE2\x82\xAC', 'WINDOWS-1252'),"
      " ('x\xE2\x82\xAC', 'ISO-8859-15'), ('y\xE2\x82\xACy', 'WINDOWS-1252'))";
  // The zero-length substr runs nls_session for its effect and adds nothing to the result. The
  // searched € is a constant, so bytes kept from the previous set would no longer match and the
  // answer would fall to 0.
  EXPECT_EQ(q("SELECT group_concat(instr(column1, '\xE2\x82\xAC') || "
              "substr(nls_session(column2), 1, 0), ',')" +
              rows),
            "2,2,2,2");
  // The same switching for LIKE, whose prepared pattern must be rebuilt when the set changes.
  EXPECT_EQ(q("SELECT group_concat((column1 LIKE '%\xE2\x82\xAC%') || "
              "substr(nls_session(column2), 1, 0), ',')" +
              rows),
            "1,1,1,1");
  // Here both the search string and the text around it have to be converted in the set of the
  // moment.
  EXPECT_EQ(q("SELECT group_concat(replace(column1, '\xE2\x82\xAC', 'E') || "
              "substr(nls_session(column2), 1, 0), ',')" +
              rows),
            "xE,xE,xE,yEy");
}

// A BLOB argument is read as bytes of the session's set, without conversion, while TEXT is first
// converted into it. Both routes must give the same code, as 'A' and 00 41 do.
TEST_P(HostTest, BlobsAreBytesInTheSessionSet) {
  q("SELECT nls_session('AL16UTF16')");
  EXPECT_EQ(q("SELECT ascii('A')"), "65");
  EXPECT_EQ(q("SELECT ascii(x'0041')"), "65");
  // The code of a surrogate pair is its four bytes as one number, not the code point U+1F600.
  EXPECT_EQ(q("SELECT ascii(x'D83DDE00')"), std::to_string(0xD83DDE00u));
  EXPECT_EQ(q("SELECT ascii('\xF0\x9F\x98\x80')"), std::to_string(0xD83DDE00u));
  EXPECT_EQ(q("SELECT ascii(x'D83D')"), "NULL");  // cut surrogate pair
  EXPECT_EQ(q("SELECT ascii(x'00')"), "NULL");    // odd length
  EXPECT_EQ(q("SELECT ascii(x'0000')"), "0");
  EXPECT_EQ(q("SELECT chr(65)"), "A");
  // 55357 is 0xD83D and 56832 is 0xDE00, so the sum places the high surrogate in the upper 16
  // bits.
  EXPECT_EQ(q("SELECT chr(55357 * 65536 + 56832)"), "\xF0\x9F\x98\x80");
  // The result is TEXT, so hex shows the UTF-8 bytes of é and not the 00E9 of the session's set.
  EXPECT_EQ(q("SELECT hex(chr(233))"), "C3A9");
  EXPECT_EQ(q("SELECT chr(56832)"), "blob:DE00");  // a lone low surrogate
}

// CHR of ASCII of each character gives it back, through SQL, in every set.
TEST_P(HostTest, ChrUndoesAsciiInEverySet) {
  // The samples run from ASCII through several scripts to characters beyond U+FFFF, so that sets
  // of different kinds each find some they can encode.
  const int cps[] = {0x20,   0x41,   0x7E,   0xA3,   0xE9,   0xFF,    0x152,   0x3B1,
                     0x416,  0x5D0,  0x627,  0xE01,  0x20AC, 0x2603,  0x3042,  0x30A2,
                     0x4E2D, 0x6F22, 0xAC00, 0xFF21, 0xFF76, 0x10348, 0x1F600, 0x20000};
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
    std::string name = lxnCharsetName(i);
    SCOPED_TRACE(name);
    ASSERT_EQ(q("SELECT nls_session('" + name + "')").find(name), 0u);
    // Counts the samples that were really tested, since the loop skips those the set cannot
    // represent.
    int reached = 0;
    for (int cp : cps) {
      // SQLite's own char function builds the character, so the input does not depend on the chr
      // under test.
      std::string code = q("SELECT ascii(char(" + std::to_string(cp) + "))");
      if (code.find("has no encoding in") != std::string::npos) continue;
      // A character the set encodes as another form (the Japanese sets' £ and ￡) comes back
      // as that form.
      const std::string c = "char(" + std::to_string(cp) + ")";
      if (q("SELECT nls_decode(nls_encode(" + c + ")) = " + c) != "1") continue;
      ASSERT_EQ(code.find("error"), std::string::npos) << code;
      ++reached;
      // A character of its own comes back as TEXT; half of a pair (UTF8, UTF-16LE) as bytes.
      std::string back = q("SELECT chr(" + code + ") = char(" + std::to_string(cp) + ")");
      std::string half = q("SELECT typeof(chr(" + code + "))");
      // A BLOB result is allowed only for characters beyond U+FFFF, where ascii may return the
      // code of one half of the pair.
      if (half == "blob")
        EXPECT_GT(cp, 0xFFFF) << code;
      else
        EXPECT_EQ(back, "1") << "U+" << std::hex << cp << " code " << code;
    }
    // Without this, a set that refused nearly every sample would pass with almost nothing checked.
    EXPECT_GT(reached, 2);
  }
}

TEST_P(HostTest, EbcdicAndShiftSensitiveSets) {
  std::string ebcdic = ebcdicSet(), mixed = shiftSet();
  ASSERT_FALSE(ebcdic.empty());
  ASSERT_FALSE(mixed.empty());
  q("SELECT nls_session('" + ebcdic + "')");
  // 0xC1, decimal 193, is the letter A in EBCDIC; an ASCII-based set would give 65.
  EXPECT_EQ(q("SELECT ascii('A')"), std::to_string(0xC1));
  EXPECT_EQ(q("SELECT chr(193)"), "A");
  EXPECT_EQ(q("SELECT ascii(x'C1')"), std::to_string(0xC1));
  q("SELECT nls_session('" + mixed + "')");
  EXPECT_EQ(q("SELECT ascii('A')"), std::to_string(0xC1));
  EXPECT_EQ(q("SELECT hex(nls_encode('A'))"), "C1");
  // A double-byte character: shift-out, two bytes, shift-in; as TEXT it is one character.
  std::string bytes = q("SELECT hex(nls_encode('\xE4\xB8\xAD'))");
  // Eight hex digits are four bytes: one shift-out, the two bytes of the character and one
  // shift-in.
  ASSERT_EQ(bytes.size(), 8u) << bytes;
  EXPECT_EQ(bytes.substr(0, 2), "0E");
  EXPECT_EQ(bytes.substr(6), "0F");
  std::string code = q("SELECT ascii('\xE4\xB8\xAD')");
  // The code is made of the two middle bytes alone; the shift bytes are not part of it.
  EXPECT_EQ(code, std::to_string(std::stoul(bytes.substr(2, 4), nullptr, 16)));
  EXPECT_EQ(q("SELECT chr(" + code + ")"), "\xE4\xB8\xAD");
  // Encoding the result of chr restores the shift bytes that the code leaves out.
  EXPECT_EQ(q("SELECT hex(nls_encode(chr(" + code + ")))"), bytes);
  EXPECT_EQ(q("SELECT ascii(x'" + bytes + "')"), code);
  // A shift-out with nothing after it holds no character, and the next case supplies only half of
  // one; both give NULL and no error.
  EXPECT_EQ(q("SELECT ascii(x'0E')"), "NULL");
  EXPECT_EQ(q("SELECT ascii(x'0E" + bytes.substr(2, 2) + "')"), "NULL");
}

TEST_P(HostTest, EncodeAndDecode) {
  q("SELECT nls_session('AL16UTF16')");
  EXPECT_EQ(q("SELECT hex(nls_encode('A\xC3\xA9'))"), "004100E9");
  EXPECT_EQ(q("SELECT nls_decode(x'004100E9')"), "A\xC3\xA9");
  // D800 is a high surrogate with no partner, so the bytes cannot be turned into text and the call
  // must fail.
  EXPECT_EQ(q("SELECT nls_decode(x'0041D800')").find("error: nls_decode: "), 0u);
  EXPECT_EQ(q("SELECT nls_encode(NULL)"), "NULL");
  EXPECT_EQ(q("SELECT hex(nls_encode(x'00'))"), "00");  // bytes stay bytes
  EXPECT_EQ(q("SELECT nls_decode('A')"), "A");          // text stays text
}

// The same BLOB tells the sessions apart: 00 41 is one UTF-16 unit with code 65 in the first
// connection, while the second, still in UTF-8, sees the byte 00 as its first character.
TEST(HostConnections, SessionsArePerConnection) {
  sqlite3* a = lxktest::openWithExtension(Load::InProcess);
  sqlite3* b = lxktest::openWithExtension(Load::InProcess);
  ASSERT_TRUE(a && b);
  lxktest::query(a, "SELECT nls_session('AL16UTF16')");
  EXPECT_EQ(lxktest::query(a, "SELECT ascii(x'0041')"), "65");
  EXPECT_EQ(lxktest::query(b, "SELECT ascii(x'0041')"), "0");
  EXPECT_EQ(lxktest::query(b, "SELECT nls_session()").find("AL32UTF8"), 0u);
  sqlite3_close(a);
  sqlite3_close(b);
}

// Loading again replaces every function and its session; the old session goes with them.
TEST(HostConnections, LoadingTwiceStartsAFreshSession) {
  sqlite3* db = lxktest::openWithExtension(Load::Module);
  ASSERT_NE(db, nullptr);
  lxktest::query(db, "SELECT nls_session('AL16UTF16')");
  char* err = nullptr;
  // Loading through the C API runs outside any statement, so the functions can be replaced; the
  // session set just before must be gone afterwards.
  ASSERT_EQ(sqlite3_load_extension(db, LXK_EXTENSION_PATH, nullptr, &err), SQLITE_OK) << err;
  EXPECT_EQ(lxktest::query(db, "SELECT nls_session()").find("AL32UTF8"), 0u);
  EXPECT_EQ(lxktest::query(db, "SELECT ascii('A')"), "65");
  // From SQL, inside a running statement, the extension refuses to load; what was there
  // stays, session included.
  lxktest::query(db, "SELECT nls_session('AL16UTF16')");
  EXPECT_EQ(lxktest::query(db, "SELECT load_extension('" LXK_EXTENSION_PATH "')").find("error"),
            0u);
  EXPECT_EQ(lxktest::query(db, "SELECT nls_session()").find("AL16UTF16"), 0u);
  EXPECT_EQ(lxktest::query(db, "SELECT ascii(x'0041')"), "65");
  sqlite3_close(db);

  // On a fresh connection too: loading from SQL would replace SQLite's own functions (upper,
  // like, ...) inside a running statement, which SQLite refuses. A clear error, nothing of
  // the extension registered, SQLite's functions in force.
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // Turns on loading for this plain connection, for the SQL function as well as the API; without
  // it the refusal would come from SQLite and not from the extension.
  sqlite3_enable_load_extension(db, 1);
  std::string r = lxktest::query(db, "SELECT load_extension('" LXK_EXTENSION_PATH "')");
  EXPECT_EQ(r.find("error: "), 0u) << r;
  EXPECT_NE(r.find("lxk: cannot load while a statement is running"), std::string::npos) << r;
  // SQLite's own upper still answers, and the next check shows that no function of the extension
  // was left behind by the refused load.
  EXPECT_EQ(lxktest::query(db, "SELECT upper('a')"), "A");
  EXPECT_EQ(lxktest::query(db, "SELECT nls_session()").find("error: no such function"), 0u);
  // The API loads it on the same connection.
  ASSERT_EQ(sqlite3_load_extension(db, LXK_EXTENSION_PATH, nullptr, &err), SQLITE_OK) << err;
  // Both functions work, so the refused attempt does not stand in the way of a later load.
  EXPECT_EQ(lxktest::query(db, "SELECT chr(65) || ascii('A')"), "A65");
  sqlite3_close(db);
}

TEST(HostConnections, CharsetListIsJson) {
  sqlite3* db = lxktest::openWithExtension(Load::InProcess);
  ASSERT_NE(db, nullptr);
  // The array must have one entry for each registered set, and parsing it with SQLite's JSON
  // functions also proves that it is well formed.
  EXPECT_EQ(lxktest::query(db, "SELECT json_array_length(nls_charsets())"),
            std::to_string(lxnCharsetCount()));
  // Counting equal values shows that the name appears exactly once, not merely that it is present.
  EXPECT_EQ(
      lxktest::query(db, "SELECT count(*) FROM json_each(nls_charsets()) WHERE value = 'AL32UTF8'"),
      "1");
  sqlite3_close(db);
}

// Each TEST_P above runs once with the extension registered in the process and once loaded as a
// module. The HostConnections tests are outside this, because they open their own connections and
// choose the way of loading themselves.
INSTANTIATE_TEST_SUITE_P(Both, HostTest, ::testing::Values(Load::InProcess, Load::Module),
                         [](const auto& info) { return lxktest::loadName(info.param); });

}  // namespace
