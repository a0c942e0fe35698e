// The extension's string functions against Python (str methods, re, unicodedata, codecs) as
// an independent reference: python_reference.py draws seeded random strings and compares
// instr, substr, replace, translate, upper/lower/initcap, trim, lpad/rpad, concat and LIKE
// in sessions of the UTF-8 family and UTF-16 (each semantics where it changes anything),
// multibyte sets with a lead byte and single-byte sets (ASCII-based and EBCDIC), and prints
// one line "check FUNCTION SESSION CASES FAILURES" per pair, each followed by its first
// failures.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "host/host_test.h"

namespace {

using lxktest::kSanitized;
using lxktest::run;

const char kPython[] = "/usr/bin/python3";

bool pythonLoadsExtensions() {
  if (access(kPython, X_OK) != 0) return false;
  return run(std::string(kPython) +
             " -c \"import sqlite3; sqlite3.Connection.enable_load_extension\" 2>/dev/null")
             .find("exit status") == std::string::npos;
}

// Runs the script with a seed and checks every line it prints.
void expectAgreement(const char* seed) {
  const std::string script = LXK_SOURCE_DIR "/tests/host/python_reference.py";
  const std::string out = run(std::string(kPython) + " '" + script + "' '" + LXK_EXTENSION_PATH +
                              "' " + seed + " 2>&1");
  std::istringstream lines(out);
  std::string line, current;
  int checks = 0;
  long cases = 0;
  bool done = false;
  auto close = [&](const std::string& failures) {
    if (current.empty()) return;
    char fn[64], session[64];
    long n = 0, bad = -1;
    ASSERT_EQ(sscanf(current.c_str(), "check %63s %63s %ld %ld", fn, session, &n, &bad), 4)
        << current;
    EXPECT_GT(n, 50) << current;
    EXPECT_EQ(bad, 0) << current << "\n" << failures;
    ++checks;
    cases += n;
  };
  std::string failures;
  while (std::getline(lines, line)) {
    if (line.rfind("check ", 0) == 0 || line == "done") {
      close(failures);
      current = line == "done" ? "" : line;
      failures.clear();
      if (line == "done") done = true;
    } else if (line.rfind("fail ", 0) == 0 && !current.empty()) {
      failures += line + "\n";
    } else {
      ADD_FAILURE() << "unexpected output: " << line;
    }
  }
  EXPECT_TRUE(done) << out;
  EXPECT_GE(checks, 150) << out;
  EXPECT_GT(cases, 150000) << out;
}

TEST(HostPythonReference, FunctionsAgreeWithPython) {
  if (kSanitized) GTEST_SKIP() << "sanitizer build";
  if (!pythonLoadsExtensions()) GTEST_SKIP() << "no Python that can load extensions";
  expectAgreement("20261230");
}

}  // namespace
