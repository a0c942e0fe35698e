// A connection with the extension on it, for the host tests: registered in-process (the
// test links the host objects) or loaded from the built module, and a one-value query.
#ifndef LXK_TESTS_HOST_TEST_H
#define LXK_TESTS_HOST_TEST_H

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>

#include <string>

extern "C" int sqlite3_lxksqlite_init(sqlite3* db, char** errorMessage,
                                      const sqlite3_api_routines* api);

namespace lxktest {

enum class Load { InProcess, Module };

inline const char* loadName(Load l) {
  return l == Load::InProcess ? "InProcess" : "Module";
}
// How a parameter shows in the test list and in failures.
inline void PrintTo(Load l, std::ostream* os) {
  *os << loadName(l);
}

// Opens an in-memory database with the extension, or fails the test.
inline sqlite3* openWithExtension(Load how, std::string* failure = nullptr) {
  sqlite3* db = nullptr;
  std::string why;
  if (how == Load::InProcess) {
    // The entry point needs SQLite's routine table, which SQLite hands to auto-extensions.
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_lxksqlite_init));
    int rc = sqlite3_open(":memory:", &db);
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_lxksqlite_init));
    if (rc != SQLITE_OK) why = db ? sqlite3_errmsg(db) : "cannot open";
  } else {
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
      sqlite3_enable_load_extension(db, 1);
      char* err = nullptr;
      if (sqlite3_load_extension(db, LXK_EXTENSION_PATH, nullptr, &err) != SQLITE_OK)
        why = err ? err : "load failed";
      sqlite3_free(err);
    } else {
      why = "cannot open";
    }
  }
  if (!why.empty()) {
    if (failure) *failure = why;
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// The first column of the first row: its text, "NULL", "blob:<HEX>" for a BLOB, or
// "error: <message>".
inline std::string query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    return std::string("error: ") + sqlite3_errmsg(db);
  std::string out;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    switch (sqlite3_column_type(st, 0)) {
      case SQLITE_NULL:
        out = "NULL";
        break;
      case SQLITE_BLOB: {
        const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
        int n = sqlite3_column_bytes(st, 0);
        static const char* d = "0123456789ABCDEF";
        out = "blob:";
        for (int i = 0; i < n; ++i) {
          out += d[p[i] >> 4];
          out += d[p[i] & 15];
        }
        break;
      }
      default: {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 0));
      }
    }
  } else if (rc != SQLITE_DONE) {
    out = std::string("error: ") + sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return out;
}

// A fixture over both ways of putting the extension on a connection.
class HostTest : public ::testing::TestWithParam<Load> {
 protected:
  void SetUp() override {
    std::string why;
    db = openWithExtension(GetParam(), &why);
    ASSERT_NE(db, nullptr) << why;
  }
  void TearDown() override { sqlite3_close(db); }
  std::string q(const std::string& sql) { return query(db, sql); }
  sqlite3* db = nullptr;
};

// The stock programs (the sqlite3 shell, Python) cannot load a sanitized module.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);  // clang
#else
inline constexpr bool kSanitized = false;
#endif

// The standard output of a shell command, with its exit status appended when it is not 0.
inline std::string run(const std::string& command) {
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

}  // namespace lxktest

#endif  // LXK_TESTS_HOST_TEST_H
