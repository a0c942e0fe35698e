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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the stock programs cannot load a sanitized module
#else
constexpr bool kSanitized = false;
#endif

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "cannot run " + command;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (rc != 0) out += "\nexit status " + std::to_string(rc);
  return out;
}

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

// The shared objects export their entry points and nothing else: liblxk.so every lxk*
// function that lxk.h declares, the module its two init functions.
std::string exported(const std::string& file) {
  return run("nm -D --defined-only '" + file + "' | awk '{print $NF}' | sort");
}

TEST(HostExports, OnlyTheEntryPoints) {
  if (system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no nm";
  EXPECT_EQ(exported(LXK_EXTENSION_PATH), "sqlite3_extension_init\nsqlite3_lxksqlite_init\n");

  std::string declared = run("grep -o '^LXK_EXPORT [^(]*(' '" LXK_SOURCE_DIR
                             "/include/lxk/lxk.h' | "
                             "sed 's/($//; s/.*[ *]//' | sort");
  std::string lib = exported(LXK_LIBRARY_PATH);
  EXPECT_NE(lib.find("lxkAscii\n"), std::string::npos) << lib;
  EXPECT_EQ(lib, declared);
}
