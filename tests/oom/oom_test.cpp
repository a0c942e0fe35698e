// Out of memory, through the SQLite host: representative queries run with one allocation
// failed at a time, the n-th of a clean run for every n, at each of three places: SQLite's
// allocator (replaced with sqlite3_config before SQLite starts), operator new (the
// platform's and the host's containers), and the C allocator as lxk's own code calls it
// (the session's buffers, lxldalc; wrapped at link time with --wrap, so that nothing in a
// release path pays for the hook). Every failure must be SQLITE_NOMEM or a right answer,
// and the next run of the query on the same connection must answer right. No block of
// lxk's (operator new, the C allocator) may stay after a failed run, and no block of any
// kind once the connection is closed (SQLite may keep memory with the connection).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

extern "C" int sqlite3_lxksqlite_init(sqlite3* db, char** errorMessage,
                                      const sqlite3_api_routines* api);

namespace {

enum Site { kSqlite, kNew, kC, kSites };
const char* const kSiteNames[] = {"sqlite", "new", "c"};

// Per site: allocations counted while armed, the one to fail (0: none), and live blocks.
struct Fault {
  bool armed = false;
  uint64_t count = 0, failAt = 0;
  int64_t live = 0;
  bool fail() { return armed && ++count == failAt; }
};
Fault faults[kSites];

}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_realloc(void*, size_t);
void* __real_calloc(size_t, size_t);
void __real_free(void*);
void* __wrap_malloc(size_t n) {
  if (faults[kC].fail()) return nullptr;
  void* p = __real_malloc(n);
  if (p) ++faults[kC].live;
  return p;
}
void* __wrap_calloc(size_t n, size_t k) {
  if (faults[kC].fail()) return nullptr;
  void* p = __real_calloc(n, k);
  if (p) ++faults[kC].live;
  return p;
}
void* __wrap_realloc(void* old, size_t n) {
  if (faults[kC].fail()) return nullptr;
  void* p = __real_realloc(old, n);
  if (p && !old) ++faults[kC].live;
  return p;
}
void __wrap_free(void* p) {
  if (p) --faults[kC].live;
  __real_free(p);
}
}

void* operator new(size_t n) {
  if (faults[kNew].fail()) throw std::bad_alloc();
  void* p = __real_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++faults[kNew].live;
  return p;
}
void* operator new[](size_t n) {
  return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept {
  if (p) --faults[kNew].live;
  __real_free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

// SQLite's allocator: a size header before each block.
constexpr size_t kHeader = 16;
void* sqMalloc(int n) {
  if (faults[kSqlite].fail()) return nullptr;
  auto* p = static_cast<uint8_t*>(__real_malloc(static_cast<size_t>(n) + kHeader));
  if (!p) return nullptr;
  ++faults[kSqlite].live;
  memcpy(p, &n, sizeof n);
  return p + kHeader;
}
void sqFree(void* p) {
  if (!p) return;
  --faults[kSqlite].live;
  __real_free(static_cast<uint8_t*>(p) - kHeader);
}
int sqSize(void* p) {
  int n;
  memcpy(&n, static_cast<uint8_t*>(p) - kHeader, sizeof n);
  return n;
}
void* sqRealloc(void* p, int n) {
  if (faults[kSqlite].fail()) return nullptr;
  auto* q = static_cast<uint8_t*>(
      __real_realloc(static_cast<uint8_t*>(p) - kHeader, static_cast<size_t>(n) + kHeader));
  if (!q) return nullptr;
  memcpy(q, &n, sizeof n);
  return q + kHeader;
}
int sqRoundup(int n) {
  return (n + 7) & ~7;
}
int sqInit(void*) {
  return SQLITE_OK;
}
void sqShutdown(void*) {}

// The first column of the first row as text, or "error <code>: <message>". With a fault,
// it is armed for SQLite's work only (failing at its n-th allocation), not for the test's.
std::string query(sqlite3* db, const std::string& sql, int* code = nullptr, Fault* fault = nullptr,
                  uint64_t failAt = 0) {
  if (fault) {
    fault->count = 0;
    fault->failAt = failAt;
    fault->armed = true;
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int type = SQLITE_NULL;
  const unsigned char* t = nullptr;
  int n = 0;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      type = sqlite3_column_type(st, 0);
      t = sqlite3_column_text(st, 0);
      n = sqlite3_column_bytes(st, 0);
      rc = t || type == SQLITE_NULL ? SQLITE_OK : sqlite3_errcode(db);
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
    }
  }
  if (fault) fault->armed = false;
  std::string out;
  if (rc != SQLITE_OK)
    out = "error " + std::to_string(rc) + ": " + sqlite3_errmsg(db);
  else if (t)
    out.assign(reinterpret_cast<const char*>(t), n);
  else
    out = "NULL";
  sqlite3_finalize(st);
  if (code) *code = rc;
  return out;
}

sqlite3* open() {
  sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_lxksqlite_init));
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(":memory:", &db);
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(sqlite3_lxksqlite_init));
  EXPECT_EQ(rc, SQLITE_OK);
  return db;
}

struct Case {
  const char* session;  // arguments of nls_session, run first
  const char* sql;
};

// Every host function, in sessions of each class of set, binary and linguistic.
const Case kCases[] = {
    {"'AL32UTF8'", "select like('Straße und Meer', '%und%')"},
    {"'AL32UTF8', 'und-u-ks-level2'", "select like('STRASSE', 'stra_se%')"},
    {"'SHIFT_JIS'", "select like('日本語のテキスト', '%の_キ%', '\\')"},
    {"'IBM930'", "select like_prefix('ｱｲ日本%語', '\\')"},
    {"'AL32UTF8'", "select instr('abcabcabc', 'ca', -1, 2)"},
    {"'EUC-JP', 'ja'", "select instr('日本語と日本語', '本語', 1, 2)"},
    {"'AL16UTF16', null, 'codepoint'", "select substr('𝔘𝔫𝔦𝔠𝔬𝔡𝔢', 2, 3)"},
    {"'GBK'", "select replace('中文中文中文', '文', 'xyz')"},
    {"'AL32UTF8', 'und-u-ks-level1'", "select replace('Résumé resume', 'resume', 'CV')"},
    {"'ISO-8859-1'", "select translate('abcdef', 'ace', 'XY')"},
    {"'AL32UTF8'", "select translate('ÅÄÖåäö', 'åäö', 'aao')"},
    {"'AL32UTF8', 'tr'", "select upper('istanbul ıi')"},
    {"'UTF8'", "select lower('ĞÜŞİÖÇ ΣΑΣ')"},
    {"'AL32UTF8'", "select initcap('hello wORLD-wide')"},
    {"'IBM939'", "select trim('  ｶﾅ漢字  ')"},
    {"'AL32UTF8'", "select ltrim('xxyabcxy', 'xy') || rtrim('xxyabcxy', 'xy')"},
    {"'AL32UTF8'", "select lpad('日本', 9, 'ab') || rpad('x', 5)"},
    {"'BIG5'", "select concat('中文', 'abc', '字')"},
    {"'AL32UTF8'", "select asciistr('Å😀\\')"},
    {"'AL32UTF8'", "select unistr('\\00C5\\D83D\\DE00 \\\\')"},
    {"'AL32UTF8'", "select convert_check('Straße', 'US7ASCII')"},
    {"'AL32UTF8'", "select convert_check_at('abcé€', 'ISO-8859-1')"},
    {"'AL32UTF8'", "select hex(nls_convert('日本€', 'SHIFT_JIS'))"},
    {"'AL32UTF8'", "select ascii('€') || chr(8364)"},
    {"'UTF32'", "select hex(nls_encode('a€'))"},
    {"'EUC-KR'", "select nls_decode(nls_encode('한국어'))"},
    {"'AL32UTF8'", "select nls_charsets() like '[\"US7ASCII\"%'"},
    {"'SHIFT_JIS', 'und-u-ks-level2', 'byte'", "select nls_session()"},
    {"'AL32UTF8', 'und-u-ks-level2'", "select regexp_like('STRASSE', 'stra(ss|ß)e')"},
    {"'SHIFT_JIS'", "select regexp_count('日本語と日本', '日本') || regexp_instr('ab日本', '本')"},
    {"'AL16UTF16'", "select regexp_substr('x=12;y=345', '[0-9]+', 1, 2)"},
    {"'AL32UTF8'", "select regexp_replace('a1b22c333', '[0-9]+', '<\\0>')"},
    {"'AL32UTF8'",
     "with t(x) as (values ('ab'), ('aab'), ('xab')) select group_concat(instr(x, 'ab')) || "
     "group_concat(like(x, '%ab')) from t"},
};

class Oom : public ::testing::TestWithParam<Site> {};

TEST_P(Oom, EveryAllocationOfEveryQuery) {
  const Site site = GetParam();
  Fault& f = faults[site];
  uint64_t swept = 0, leaks = 0;
  for (const Case& c : kCases) {
    const std::string setup = std::string("select nls_session(") + c.session + ")";
    // What a clean cycle leaves (caches that live for the process) is no leak.
    std::string want;
    for (int warm = 0; warm < 2; ++warm) {
      sqlite3* db = open();
      query(db, setup);
      want = query(db, c.sql);
      query(db, c.sql);
      sqlite3_close(db);
    }
    const int64_t live[kSites] = {faults[0].live, faults[1].live, faults[2].live};
    sqlite3* db = open();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(query(db, setup).rfind("error", 0), std::string::npos) << setup;
    ASSERT_EQ(want.rfind("error", 0), std::string::npos) << c.sql << ": " << want;
    // A clean run's allocations at the site (the second run: what the first one made once
    // for the connection stays).
    query(db, c.sql, nullptr, &f, 0);
    const uint64_t total = f.count;
    for (uint64_t n = 1; n <= total; ++n) {
      const int64_t before[kSites] = {faults[0].live, faults[1].live, faults[2].live};
      {
        int code = 0;
        const std::string got = query(db, c.sql, &code, &f, n);
        if (code != SQLITE_OK)
          EXPECT_EQ(code, SQLITE_NOMEM)
              << c.sql << ", failing " << kSiteNames[site] << " #" << n << ": " << got;
        else
          EXPECT_EQ(got, want) << c.sql << ", failing " << kSiteNames[site] << " #" << n;
        EXPECT_EQ(query(db, c.sql), want)
            << c.sql << ", after failing " << kSiteNames[site] << " #" << n;
      }
      const int64_t after[kSites] = {faults[0].live, faults[1].live, faults[2].live};
      for (int k = 0; k < kSites; ++k)
        if (k == kSqlite)
          leaks += after[k] != before[k];
        else
          EXPECT_EQ(after[k], before[k]) << c.sql << ", failing " << kSiteNames[site] << " #" << n
                                         << ": blocks left at " << kSiteNames[k];
    }
    swept += total;
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    for (int s = 0; s < kSites; ++s)
      EXPECT_EQ(faults[s].live, live[s]) << c.sql << ": blocks left at " << kSiteNames[s];
  }
  printf(
      "%s: %llu allocations failed one at a time over %zu queries; SQLite kept memory with the "
      "connection after %llu\n",
      kSiteNames[site], static_cast<unsigned long long>(swept), sizeof kCases / sizeof *kCases,
      static_cast<unsigned long long>(leaks));
}

INSTANTIATE_TEST_SUITE_P(Sites, Oom, ::testing::Values(kSqlite, kNew, kC),
                         [](const ::testing::TestParamInfo<Site>& i) {
                           return std::string(kSiteNames[i.param]);
                         });

}  // namespace

int main(int argc, char** argv) {
  static const sqlite3_mem_methods kMethods = {sqMalloc,  sqFree, sqRealloc,  sqSize,
                                               sqRoundup, sqInit, sqShutdown, nullptr};
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) != SQLITE_OK) return 2;
  // No lookaside: every allocation of SQLite's reaches the allocator.
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  // Warm up what lives for the process (the registry, ICU's data and collators).
  {
    sqlite3* db = open();
    for (const Case& c : kCases) {
      query(db, std::string("select nls_session(") + c.session + ")");
      query(db, c.sql);
    }
    sqlite3_close(db);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
