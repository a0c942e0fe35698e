// The built module in the stock sqlite3 shell and in Python's sqlite3, against SQLite's own
// encoders: char() gives each code point in UTF-8, or in UTF-16 in a UTF-16 database, and
// hex(CAST(... AS BLOB)) shows its bytes, which ASCII must read as its code.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/host_test.h"

namespace {

using lxktest::kSanitized;
using lxktest::run;

std::string tempFile(const std::string& contents) {
  char name[] = "/tmp/lxk_host_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  std::ofstream(name) << contents;
  return name;
}

struct Encoding {
  const char* pragma;   // the database's text encoding
  const char* charset;  // the session set whose bytes are those of the encoding
};

// For every code point (below U+0800, then every 13th): ASCII of char() equals its bytes
// read as a number, and CHR of that code is char() again. Prints "count|ascii|chr".
std::string checkQuery() {
  return "WITH RECURSIVE c(cp) AS (VALUES(1) UNION ALL SELECT cp + 1 FROM c WHERE cp < 1114111) "
         "SELECT count(*) || '|' || "
         "sum(printf('%0*X', 2 * length(CAST(char(cp) AS BLOB)), ascii(char(cp))) = "
         "hex(CAST(char(cp) AS BLOB))) || '|' || "
         "sum(chr(ascii(char(cp))) = char(cp)) "
         "FROM c WHERE (cp < 2048 OR cp % 13 = 0) AND (cp < 55296 OR cp > 57343)";
}

const Encoding kEncodings[] = {
    {"UTF-8", "AL32UTF8"},
    {"UTF-16be", "AL16UTF16"},
    {"UTF-16le", "AL16UTF16LE"},
};

void expectAllAgree(const std::string& line, const char* what) {
  size_t a = line.find('|'), b = line.rfind('|');
  ASSERT_NE(a, std::string::npos) << what << ": " << line;
  std::string count = line.substr(0, a);
  EXPECT_GT(std::stol(count), 1000) << what;
  EXPECT_EQ(line.substr(a + 1, b - a - 1), count) << what << ": ASCII differs from the bytes";
  EXPECT_EQ(line.substr(b + 1), count) << what << ": CHR does not undo ASCII";
}

TEST(HostCli, AsciiAndChrAgreeWithSqliteEncoders) {
  if (kSanitized) GTEST_SKIP() << "sanitizer build";
  if (system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.pragma);
    std::string script = std::string("PRAGMA encoding = '") + e.pragma + "';\n.load " +
                         LXK_EXTENSION_PATH + "\nSELECT nls_session('" + e.charset + "');\n" +
                         checkQuery() + ";\n";
    std::string file = tempFile(script);
    ASSERT_FALSE(file.empty());
    std::string out = run("sqlite3 -batch :memory: < " + file + " 2>&1");
    unlink(file.c_str());
    size_t nl = out.find('\n');
    ASSERT_NE(nl, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, nl).find(e.charset), 0u) << out;
    std::string shell = out.substr(nl + 1);
    while (!shell.empty() && shell.back() == '\n') shell.pop_back();
    expectAllAgree(shell, "sqlite3 shell");

    // The same query on a connection of this process gives the same line.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    lxktest::query(db, std::string("PRAGMA encoding = '") + e.pragma + "'");
    sqlite3_enable_load_extension(db, 1);
    char* err = nullptr;
    ASSERT_EQ(sqlite3_load_extension(db, LXK_EXTENSION_PATH, nullptr, &err), SQLITE_OK) << err;
    lxktest::query(db, std::string("SELECT nls_session('") + e.charset + "')");
    EXPECT_EQ(lxktest::query(db, checkQuery()), shell);
    sqlite3_close(db);
  }
}

TEST(HostCli, PythonLoadsTheModule) {
  if (kSanitized) GTEST_SKIP() << "sanitizer build";
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
  std::string file = tempFile(
      "import sqlite3, sys\n"
      "if not hasattr(sqlite3.Connection, 'enable_load_extension'):\n"
      "    print('skip'); sys.exit(0)\n"
      "c = sqlite3.connect(':memory:')\n"
      "c.enable_load_extension(True)\n"
      "c.load_extension(sys.argv[1])\n"
      "print(c.execute(\"SELECT ascii('\\u00e9'), chr(50089) = '\\u00e9'\").fetchone())\n");
  ASSERT_FALSE(file.empty());
  std::string out = run(std::string(python) + " " + file + " " + LXK_EXTENSION_PATH + " 2>&1");
  unlink(file.c_str());
  if (out == "skip\n") GTEST_SKIP() << "this Python cannot load extensions";
  EXPECT_EQ(out, "(50089, 1)\n");
}

}  // namespace

// Python's codecs as an independent reference: for each character a codec encodes as one
// character of the set, ASCII of those bytes (as a BLOB) is their big-endian number, and CHR
// of that number gives the same character back. Prints "set characters failures" per set.
const char kCodecsCheck[] = R"PY(
import sqlite3, sys
ext = sys.argv[1]
db = sqlite3.connect(':memory:')
db.enable_load_extension(True)
db.load_extension(ext)

def cesu8(ch):
    u = ch.encode('utf-16-be')
    units = [int.from_bytes(u[i:i+2], 'big') for i in range(0, len(u), 2)]
    return ''.join(map(chr, units)).encode('utf-8', 'surrogatepass')

sets = {'US7ASCII': 'ascii', 'ISO-8859-1': 'latin-1', 'ISO-8859-2': 'iso8859_2',
        'ISO-8859-5': 'iso8859_5', 'ISO-8859-7': 'iso8859_7', 'ISO-8859-15': 'iso8859_15',
        'WINDOWS-1250': 'cp1250', 'WINDOWS-1251': 'cp1251', 'WINDOWS-1252': 'cp1252',
        'WINDOWS-1253': 'cp1253', 'WINDOWS-1256': 'cp1256', 'IBM037': 'cp037',
        'SHIFT_JIS': 'shift_jis', 'EUC-JP': 'euc_jp', 'GBK': 'gbk', 'BIG5': 'big5',
        'EUC-KR': 'euc_kr', 'AL32UTF8': 'utf-8', 'UTF8': cesu8, 'AL16UTF16': 'utf-16-be',
        'AL16UTF16LE': 'utf-16-le', 'UTF32': 'utf-32-be'}
cps = list(range(1, 0x3000)) + list(range(0x3000, 0x10000, 7)) + list(range(0x10000, 0x110000, 997))
registered = {r[0] for r in db.execute("SELECT value FROM json_each(nls_charsets())")}
for name, codec in sets.items():
    if name not in registered:
        continue
    db.execute("SELECT nls_session(?)", (name,))
    enc = codec if callable(codec) else (lambda ch, c=codec: ch.encode(c))
    rows = []
    for cp in cps:
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            b = enc(chr(cp))
        except UnicodeEncodeError:
            continue
        if len(b) > 4 and name != 'UTF8':
            continue  # a sequence of several characters (EUC-KR's composed Hangul)
        first = b[:3] if name == 'UTF8' and len(b) == 6 else b
        rows.append((cp, b, first))
    bad = 0
    for cp, b, first in rows:
        # ASCII of the bytes is their number; CHR of it gives the same bytes (as a BLOB when
        # they are no text of the set, else the text they decode to).
        code, same = db.execute(
            "SELECT ascii(?1), CASE typeof(chr(ascii(?1))) WHEN 'blob' THEN chr(ascii(?1)) = ?2 "
            "ELSE chr(ascii(?1)) = nls_decode(?2) END", (b, first)).fetchone()
        if code != int.from_bytes(first, 'big') or same != 1:
            bad += 1
            if bad <= 3:
                print(name, hex(cp), b.hex(), code, same)
    print(name, len(rows), bad)
)PY";

TEST(HostCli, AsciiAndChrAgreeWithPythonCodecs) {
  if (kSanitized) GTEST_SKIP() << "sanitizer build";
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
  if (run(std::string(python) + " -c \"import sqlite3; sqlite3.Connection.enable_load_extension\"" +
          " 2>/dev/null")
          .find("exit status") != std::string::npos)
    GTEST_SKIP() << "this Python cannot load extensions";
  std::string file = tempFile(kCodecsCheck);
  ASSERT_FALSE(file.empty());
  std::string out = run(std::string(python) + " " + file + " " + LXK_EXTENSION_PATH + " 2>&1");
  unlink(file.c_str());
  int sets = 0;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(at, nl - at);
    at = nl + 1;
    char name[64];
    int n = 0, bad = -1;
    ASSERT_EQ(sscanf(line.c_str(), "%63s %d %d", name, &n, &bad), 3) << out;
    EXPECT_GT(n, 100) << line;
    EXPECT_EQ(bad, 0) << line;
    ++sets;
  }
  EXPECT_GE(sets, 20) << out;
}

// The shared objects export their entry points and nothing else: liblxk.so every function
// that lxk.h and session.h declare, the module its two init functions.
std::string exported(const std::string& file) {
  return run("nm -D --defined-only '" + file + "' | awk '{print $NF}' | sort");
}

TEST(HostExports, OnlyTheEntryPoints) {
  if (system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no nm";
  EXPECT_EQ(exported(LXK_EXTENSION_PATH), "sqlite3_extension_init\nsqlite3_lxksqlite_init\n");

  std::string declared = run("cat '" LXK_SOURCE_DIR "/include/lxk/lxk.h' '" LXK_SOURCE_DIR
                             "/include/lxk/session.h' | grep -o '^LXK_EXPORT [^(]*(' | "
                             "sed 's/($//; s/.*[ *]//' | sort");
  std::string lib = exported(LXK_LIBRARY_PATH);
  EXPECT_NE(lib.find("lxkAscii\n"), std::string::npos) << lib;
  EXPECT_NE(lib.find("lxnOpen\n"), std::string::npos) << lib;
  EXPECT_EQ(lib, declared);
}
