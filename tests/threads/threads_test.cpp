// Threads: twice as many threads as cores open sessions and collations at once, run every
// kernel on shared compiled regular expressions, and each on a connection of its own loads
// the extension at the same moment as the others and runs every SQL function; every answer
// must equal the one a single thread gets afterwards. Built with ThreadSanitizer
// (LXK_TSAN) this is the race check of the registry, the collators and the patterns.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/fixture.h"
#include "host/host_test.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

// Runs the same fixed workload on many threads and then once more on the main thread, and compares
// the answers as plain strings. A row of kConfigs selects a character set and collation; kernels()
// opens a session for it and turns library results into one string, while host() does the same
// through SQL on one connection. The row's index also selects its precompiled pattern and its slot
// in a thread's results, so the three must stay aligned. Worker threads only store what they get;
// the checks come after they are joined.
struct Config {
  const char* set;
  const char* collation;
};

// A null collation reaches the session as null, and host() turns it into an empty SQL argument.
const Config kConfigs[] = {
    {"AL32UTF8", nullptr},
    {"AL32UTF8", "und-u-ks-level2"},
    {"UTF8", nullptr},
    {"AL16UTF16", nullptr},
    {"UTF32", "und-u-ks-level1"},
    {"ISO-8859-1", "de"},
    {"SHIFT_JIS", nullptr},
    {"EUC-JP", "ja"},
    {"GBK", nullptr},
    {"IBM930", nullptr},
    {"IBM037", "tr"},
    {"BIG5", "und-u-ks-level2"},
    {"WINDOWS-1251", "ru"},
    {"EUC-KR", nullptr},
};
constexpr size_t kConfigCount = sizeof kConfigs / sizeof *kConfigs;

struct Session : fixture::Session {
  explicit Session(const Config& c) : fixture::Session(c.set, c.collation) {}
  // Text the set cannot hold is replaced whole by a plain ASCII phrase: ISO-8859-1 has no CJK, so
  // there both the long test text and the shared pattern become "Strasse und Meer". The recursion
  // ends only because that phrase converts, so a set added to kConfigs must be able to encode it.
  std::string enc(const std::string& utf8) const {
    std::string out;
    if (!fixture::toSet(*this, utf8, out)) return enc("Strasse und Meer");
    return out;
  }
};

// A compiled pattern per configuration, shared by every thread.
struct Patterns {
  // Zeroed first, since the destructor passes every entry to lxkRegexpFree whatever the
  // compilation returned.
  RegexpPattern re[kConfigCount]{};
  Patterns() {
    for (size_t i = 0; i < kConfigCount; ++i) {
      // This session ends with the iteration, while the pattern lives on and is later matched
      // under other sessions of the same configuration.
      Session s(kConfigs[i]);
      const std::string p = s.enc("(e|\xC3\xA4|\xE8\xAA\x9E)(.)");
      lxkRegexpComp(&re[i], p.data(), p.size(), 0, "i", 1, 0, nullptr, &s.h, &s.ctx);
    }
  }
  ~Patterns() {
    // No session is left by now, so the handle and context are passed as null.
    for (RegexpPattern& r : re) lxkRegexpFree(&r, 0, nullptr, nullptr);
  }
};

// Every kernel once on text of the configuration, its answers as text.
std::string kernels(const Config& c, const RegexpPattern& shared) {
  Session s(c);
  // The failure becomes the answer itself, so a thread that alone cannot open a session differs
  // from the single-threaded run.
  if (!s.ok) return "cannot open";
  std::string d;
  // The comma keeps neighbouring numbers apart: 1 then 23 gives "1,23,", not the "123" that 12
  // then 3 would also give.
  auto add = [&](int64_t v) { d += std::to_string(v) + ","; };
  auto addBytes = [&](const void* p, uint64_t n) {
    d.append(static_cast<const char*>(p), n);
    d += ",";
  };
  const std::string t = s.enc(
      "  Stra\xC3\x9F"
      "e \xC3\xA4rger \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E e  ");
  const std::string pat = s.enc("%e%"), needle = s.enc("e"), rep = s.enc("XY"), from = s.enc("ae"),
                    to = s.enc("x"), space = s.enc(" "), pad = s.enc("ab");
  // One buffer serves most of the calls below, so each result must be appended to d before the
  // next call overwrites it.
  uint8_t out[512];
  uint8_t f1, f2;
  uint32_t st = 0, err = 0;
  add(lxkLike(t.data(), t.size(), pat.data(), pat.size(), nullptr, 0, &f1, 0, &f2, 0, nullptr,
              LXK_OPT_LINGUISTIC, &st, &s.h, &s.ctx));
  uint64_t hb = 0, hc = 0;
  uint8_t shape = 0;
  add(lxkLikPatPref(pat.data(), pat.size(), nullptr, 0, out, sizeof out, &hb, &hc, &shape, &err,
                    &s.h, &s.ctx));
  add(lxkInstr(t.data(), t.size(), needle.data(), needle.size(), 1, 2, 0, &s.h, &s.ctx));
  add(lxkInstr(t.data(), t.size(), needle.data(), needle.size(), -1, 1, 0, &s.h, &s.ctx));
  uint64_t n = 0;
  lxkSubstr(&n, out, sizeof out, t.data(), t.size(), 3, 4, 0, nullptr, &s.h, &s.ctx);
  addBytes(out, n);
  n = lxkReplace(out, sizeof out, t.data(), t.size(), needle.data(), needle.size(), rep.data(),
                 rep.size(), 0, &err, &s.h, &s.ctx);
  addBytes(out, n);
  const int64_t tn = lxkTranslate(out, sizeof out, t.data(), t.size(), from.data(), from.size(),
                                  to.data(), to.size(), &s.h, &s.ctx);
  addBytes(out, static_cast<uint64_t>(tn));
  for (uint32_t o : {uint32_t{LXK_CASE_UPPER | LXK_CASE_LINGUISTIC}, uint32_t{LXK_CASE_LOWER}}) {
    n = lxkToUL(out, sizeof out, t.data(), t.size(), o, nullptr, &s.h, &s.ctx);
    addBytes(out, n);
  }
  n = lxkInitcap(out, sizeof out, t.data(), t.size(), &err, &s.h, &s.ctx);
  addBytes(out, n);
  // The trimmed text is read through the returned pointer, not from out, and its length arrives in
  // n.
  const void* r = lxkTrim(&n, out, sizeof out, t.data(), t.size(), space.data(), space.size(), 4,
                          &err, &s.h, &s.ctx);
  addBytes(r, n);
  n = lxkPad(out, sizeof out, t.data(), t.size(), pad.data(), pad.size(), 40, LXK_PAD_LEFT, &err,
             &s.h, &s.ctx);
  addBytes(out, n);
  n = lxkConcat(out, sizeof out, t.data(), t.size(), pad.data(), pad.size(), &err, &s.h, &s.ctx);
  addBytes(out, n);
  // The offset is two bytes, not two characters: in AL32UTF8 it passes both leading spaces and
  // lands on 'S', in AL16UTF16 it passes one space and lands on the other.
  const uint32_t code = lxkAscii(t.data() + 2, t.size() - 2, &s.h, &s.ctx);
  add(code);
  n = lxkChr(out, sizeof out, code, &s.h, &s.ctx);
  addBytes(out, n);
  const int64_t an = lxkAsciistr(out, sizeof out, t.data(), t.size(), 0, &err, &s.h, &s.ctx);
  addBytes(out, static_cast<uint64_t>(an));
  // lxkUnistr reads the lxkAsciistr result still held in out, so it needs a second buffer to write
  // to.
  uint8_t uni[512];
  n = lxkUnistr(uni, sizeof uni, out, static_cast<uint64_t>(an), LXK_ID_UTF8, &err, &s.h, &s.h,
                &s.ctx);
  addBytes(uni, n);
  CharsetHandle u{};
  NlsContext uctx{};
  lxnOpen("AL32UTF8", nullptr, &u, &uctx);
  // Each table index is looked up through the context its own handle was opened with.
  const CharsetData* target = uctx.tables->charsetDataTable[u.tableIndex];
  const CharsetData* source = s.ctx.tables->charsetDataTable[s.h.tableIndex];
  add(lxkCSConvTest(target, t.data(), source, t.size(), 0, &s.ctx));
  // The text is in the session's set, not always UTF-8; the value only has to be the same in every
  // run.
  add(static_cast<int64_t>(lxkUtf8Check(t.data(), t.size())));
  // The shared pattern, and one compiled here at the same time as in the other threads.
  RegexpPattern own{};
  const std::string p = s.enc("[[:alpha:]]+");
  add(lxkRegexpComp(&own, p.data(), p.size(), 0, "", 0, 0, nullptr, &s.h, &s.ctx));
  for (const RegexpPattern* re : {&shared, static_cast<const RegexpPattern*>(&own)}) {
    add(lxkRegexpLike(re, t.data(), t.size(), &s.h, &s.ctx));
    add(static_cast<int64_t>(lxkRegexpCount(re, t.data(), t.size(), 1, &s.h, &s.ctx)));
    add(static_cast<int64_t>(lxkRegexpInstrNSub(re, t.data(), t.size(), 1, 2, 0, 1, &s.h, &s.ctx)));
    // Starts null so that a call that sets no result adds no field to the answer.
    uint8_t* z = nullptr;
    n = lxkRegexpSubstrNSub(re, &z, 0, t.data(), t.size(), 1, 1, 0, &s.h, &s.ctx);
    if (z) addBytes(z, n);
    uint8_t* o = out;
    n = lxkRegexpReplace(re, &o, sizeof out, t.data(), t.size(), rep.data(), rep.size(), 1, 0,
                         nullptr, nullptr, &s.h, &s.ctx);
    addBytes(out, n);
  }
  // Only the local pattern is freed; the shared one is still in use by other threads.
  lxkRegexpFree(&own, 0, &s.h, &s.ctx);
  return d;
}

// Every SQL function, on a connection in the configuration's session.
const char* const kQueries[] = {
    "select like('Stra\xC3\x9F"
    "e und Meer', '%und%')",
    "select like_prefix('ab%c')",
    "select instr('abcabc', 'bc', -1)",
    "select substr('\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E', 2)",
    "select replace('aXbXc', 'X', '--')",
    "select translate('abc', 'ab', 'x')",
    "select upper('stra\xC3\x9F"
    "e \xC4\xB1i') || lower('\xC4\xB0I') || initcap('ab cd')",
    "select trim('  x  ') || ltrim('xxa', 'x') || rtrim('axx', 'x')",
    "select lpad('ab', 5, '*') || rpad('ab', 5)",
    "select concat('a', '\xE6\x97\xA5', 'b')",
    "select asciistr('\xC3\xA4\xE6\x97\xA5') || unistr('\\00E4')",
    "select convert_check('\xC3\xA4rger', 'US7ASCII') || convert_check_at('ab\xC3\xA4', "
    "'US7ASCII')",
    "select hex(nls_convert('\xC3\xA4', 'ISO-8859-1'))",
    "select ascii('a') || chr(65) || hex(nls_encode('\xC3\xA4')) || nls_decode(nls_encode('b'))",
    "select length(nls_charsets()) > 10",
    "select regexp_like('ab12', '[0-9]+') || regexp_count('abab', 'b') || "
    "regexp_instr('abab', 'b', 1, 2)",
    "select regexp_substr('x=12;y=3', '[0-9]+', 1, 2) || regexp_replace('a1b22', '[0-9]+', '#')",
};

// The answers of every SQL function in every configuration, over one connection.
std::string host(sqlite3* db) {
  std::string d;
  for (const Config& c : kConfigs) {
    // The session must be switched before the queries run, as they all depend on the connection's
    // current one.
    d += lxktest::query(db, std::string("select nls_session('") + c.set + "', '" +
                                (c.collation ? c.collation : "") + "')") +
         ";";
    for (const char* q : kQueries) d += lxktest::query(db, q) + ";";
  }
  return d;
}

TEST(Threads, EveryKernelAndFunctionAsOneThreadAnswers) {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown; 2 is then assumed, giving 4
  // threads.
  const unsigned count = 2 * (cores ? cores : 2);
  // Compiled before any thread exists and destroyed after all are joined, so the threads share it
  // without a lock.
  Patterns shared;
  struct Result {
    std::vector<std::string> kernels;
    std::string host, why;
  };
  // Sized up front: each thread writes only to its own element, which needs no lock as long as the
  // vector is never resized.
  std::vector<Result> results(count);
  std::mutex m;
  std::condition_variable go;
  bool started = false;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers spurious wakeups and a thread that arrives after the notification,
        // which would otherwise wait forever.
        go.wait(lock, [&] { return started; });
      }
      Result& r = results[i];
      // Each thread takes the configurations in its own order, so that first uses meet.
      for (size_t k = 0; k < kConfigCount; ++k) {
        // With 14 configurations, thread 3 starts at 3 and at k = 12 reaches 15 % 14 = 1. Storing
        // under j makes the order invisible to the comparison.
        const size_t j = (k + i) % kConfigCount;
        if (r.kernels.empty()) r.kernels.resize(kConfigCount);
        r.kernels[j] = kernels(kConfigs[j], shared.re[j]);
      }
      sqlite3* db = lxktest::openWithExtension(lxktest::Load::Module, &r.why);
      // Leaves host empty and the reason in why, which the main thread reports later.
      if (!db) return;
      r.host = host(db);
      sqlite3_close(db);
    });
  }
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under the mutex, so the change cannot fall between a waiter's check and its sleep.
    started = true;
  }
  go.notify_all();
  // Joining also makes the threads' writes to results visible here, so nothing may read them
  // earlier.
  for (std::thread& t : threads) t.join();

  std::string why;
  // The reference run comes last; run first, it would already have done any first-use setup that
  // the threads are meant to race for.
  sqlite3* db = lxktest::openWithExtension(lxktest::Load::Module, &why);
  ASSERT_NE(db, nullptr) << why;
  const std::string wantHost = host(db);
  sqlite3_close(db);
  for (size_t j = 0; j < kConfigCount; ++j) {
    const std::string want = kernels(kConfigs[j], shared.re[j]);
    for (unsigned i = 0; i < count; ++i)
      EXPECT_EQ(results[i].kernels[j], want) << "thread " << i << ", " << kConfigs[j].set;
  }
  for (unsigned i = 0; i < count; ++i) {
    // Checked before the answers, so a failed load shows its reason ahead of the mismatch it
    // causes.
    EXPECT_EQ(results[i].why, "") << "thread " << i;
    EXPECT_EQ(results[i].host, wantHost) << "thread " << i;
  }
}

}  // namespace
