// Every error path of the extension through Python's sqlite3 (python_errors.py): each must
// arrive as sqlite3.Error, never as UnicodeDecodeError, with the function's name first.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "host/host_test.h"

namespace {

TEST(HostPythonErrors, EveryErrorArrivesAsSqliteError) {
  if (lxktest::kSanitized) GTEST_SKIP() << "sanitizer build";
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "no " << python;
  const std::string out = lxktest::run(
      std::string(python) + " '" LXK_SOURCE_DIR "/tests/host/python_errors.py' '" LXK_EXTENSION_PATH
                            "' 2>&1");
  long cases = 0, failures = -1;
  const size_t at = out.rfind("done ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(sscanf(out.c_str() + at, "done %ld %ld", &cases, &failures), 2) << out;
  EXPECT_GT(cases, 50) << out;
  EXPECT_EQ(failures, 0) << out;
}

}  // namespace
