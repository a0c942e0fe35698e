// The SQL functions as users run them. Builds three tables from a fixed seed (names: short
// ASCII names; text: mixed Latin, Cyrillic and CJK rows; docs: 1 MiB documents) and times
// each whole query, with an O(1) consumer (count(*) over a predicate, count(f(s)) over a
// value), four ways on the same database:
//   ext      the extension (AL32UTF8, binary, 'char' unless the query sets a session)
//   sqlite   SQLite's built-in on a connection without the extension (case_sensitive_like)
//   floor    a no-op function that only reads its argument: what a call costs a row
//   kernel   the kernel called directly on SQLite's buffer, no check, its text result
//            copied by SQLite (SQLITE_TRANSIENT)
// Each query runs the four in turn, rotated, repeatedly; the medians are printed, with the
// extension's time over SQLite's, over the kernel's, and the host's own share. Answers are
// checked equal first (the built-in's where it agrees by design).
//
//   bench_sql [--rows N] [--docs N] [--reps N] [--cpu N] [--db PATH] [--only WORD]
//             [--table names|text|docs] [--variant ext|sqlite|floor|kernel]
//             [--dump DIR] [--pg FILE]
// --table builds and times that table alone; --dump writes the tables and the PostgreSQL
// queries for pg.sh; --pg reads the medians pg.sh measured and adds them to the table.
//
// Adding a query: one line in kQueries.
#include <sched.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

// ---- Data ----

// xorshift64*: the same rows on every machine and library.
struct Rng {
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 33) % n); }
};

// Words of the rows; none holds "lit" or "xyzzy", which the queries look for.
const char* const kSyllables[] = {"ka", "ro", "ne", "ta", "mi", "so", "ve", "du", "an",
                                  "el", "or", "is", "ba", "ce", "fo", "gu", "ha", "jo",
                                  "qu", "we", "za", "pe", "ri", "ul", "ny", "xo", "bi"};
const char* const kWords[] = {
    "data",  "value", "mars",   "ocean", "river", "stone",  "Grüße", "café",  "naïve",
    "déjà",  "Köln",  "São",    "año",   "über",  "cœur",   "мир",   "город", "книга",
    "время", "слово", "Москва", "дом",   "中文",  "日本語", "東京",  "漢字",  "世界",
    "北京",  "文字",  "数据",   "the",   "and",   "of",     "to",    "in",    "is"};

std::string syllables(Rng& r, size_t minLen, size_t maxLen) {
  const size_t want = minLen + r.below(static_cast<uint32_t>(maxLen - minLen + 1));
  std::string s;
  while (s.size() < want) s += kSyllables[r.below(sizeof kSyllables / sizeof *kSyllables)];
  s.resize(want);
  if (r.below(2)) s[0] = static_cast<char>(s[0] - 32);
  return s;
}

std::string words(Rng& r, size_t minLen, size_t maxLen) {
  const size_t want = minLen + r.below(static_cast<uint32_t>(maxLen - minLen + 1));
  std::string s;
  while (s.size() < want) {
    if (!s.empty()) s += ' ';
    s += kWords[r.below(sizeof kWords / sizeof *kWords)];
  }
  return s;
}

// Some rows hold the needles: "lit" inside, "abc" at the start, 'a' everywhere.
std::string nameRow(Rng& r) {
  std::string s = syllables(r, 8, 24);
  const uint32_t k = r.below(10);
  if (k == 0) s.replace(s.size() / 2, 3, "lit");
  if (k == 1) s.replace(0, 3, "abc");
  return s;
}

std::string textRow(Rng& r) {
  std::string s = words(r, 60, 190);
  const uint32_t k = r.below(10);
  if (k < 2) s.insert(s.find(' ', s.size() / 2) + 1, "lit ");
  if (k == 2) s.insert(0, "abc ");
  if (r.below(4) == 0) s = "  " + s + " ";
  return s;
}

std::string docRow(Rng& r) {
  return words(r, 1 << 20, 1 << 20);
}

struct Table {
  const char* name;
  std::string (*row)(Rng&);
  uint64_t seed;
};
const Table kTables[] = {{"names", nameRow, 1}, {"text", textRow, 2}, {"docs", docRow, 3}};

// ---- Queries ----

enum class Kind { Where, Count };  // count(*) ... WHERE e, or count(e)

struct Query {
  const char* label;
  Kind kind;
  const char* ext;      // the expression over s with the extension
  const char* sqlite;   // with SQLite's built-in ("" the same as ext, null none)
  const char* kernel;   // with the kernel called directly (null none)
  const char* pg;       // in PostgreSQL (null none)
  const char* session;  // nls_session arguments for ext and kernel (null: the default)
  const char* note;     // why an answer differs by design
};

// The kernel functions below (k_like, k_instr, ...) take the same arguments as the SQL
// functions, in the session the query names.
const Query kQueries[] = {
    {"s LIKE '%lit%'", Kind::Where, "s LIKE '%lit%'", "", "k_like('%lit%', s)", "s LIKE '%lit%'",
     nullptr, ""},
    {"s LIKE 'abc%'", Kind::Where, "s LIKE 'abc%'", "", "k_like('abc%', s)", "s LIKE 'abc%'",
     nullptr, ""},
    {"instr(s, 'lit')", Kind::Where, "instr(s, 'lit') > 0", "", "k_instr(s, 'lit') > 0",
     "strpos(s, 'lit') > 0", nullptr, ""},
    {"substr(s, 5, 10)", Kind::Count, "substr(s, 5, 10)", "", "k_substr(s, 5, 10)",
     "substr(s, 5, 10)", nullptr, ""},
    {"replace(s, 'a', 'bb')", Kind::Count, "replace(s, 'a', 'bb')", "", "k_replace(s, 'a', 'bb')",
     "replace(s, 'a', 'bb')", nullptr, ""},
    {"upper(s)", Kind::Count, "upper(s)", "", "k_upper(s)", "upper(s)", nullptr,
     "SQLite's upper maps ASCII only"},
    {"trim(s)", Kind::Count, "trim(s)", "", "k_trim(s)", "trim(s)", nullptr, ""},
    {"initcap(s)", Kind::Count, "initcap(s)", nullptr, nullptr, nullptr, nullptr, ""},
    {"asciistr(s)", Kind::Count, "asciistr(s)", nullptr, nullptr, nullptr, nullptr, ""},
    {"unistr(s)", Kind::Count, "unistr(s)", nullptr, nullptr, nullptr, nullptr, ""},
    {"convert_check(s, 'ISO-8859-1')", Kind::Count, "convert_check(s, 'ISO-8859-1')", nullptr,
     nullptr, nullptr, nullptr, ""},
    {"convert_check_at(s, 'WINDOWS-1251')", Kind::Count, "convert_check_at(s, 'WINDOWS-1251')",
     nullptr, nullptr, nullptr, nullptr, ""},
    {"regexp_like(s, 'lit')", Kind::Where, "regexp_like(s, 'lit')", nullptr, nullptr, "s ~ 'lit'",
     nullptr, ""},
    {"regexp_like(s, 'ka[a-z]+ro')", Kind::Where, "regexp_like(s, 'ka[a-z]+ro')", nullptr, nullptr,
     "s ~ 'ka[a-z]+ro'", nullptr, ""},
    {"regexp_count(s, 'ro[a-z]')", Kind::Count, "regexp_count(s, 'ro[a-z]')", nullptr, nullptr,
     "regexp_count(s, 'ro[a-z]')", nullptr, ""},
    {"regexp_count(s, '[a-z]+')", Kind::Count, "regexp_count(s, '[a-z]+')", nullptr, nullptr,
     "regexp_count(s, '[a-z]+')", nullptr, ""},
    {"regexp_instr(s, 'ne(ta|mi)')", Kind::Where, "regexp_instr(s, 'ne(ta|mi)') > 0", nullptr,
     nullptr, "regexp_instr(s, 'ne(ta|mi)') > 0", nullptr, ""},
    {"regexp_substr(s, 'ka[a-z]*')", Kind::Count, "regexp_substr(s, 'ka[a-z]*')", nullptr, nullptr,
     "regexp_substr(s, 'ka[a-z]*')", nullptr, ""},
    {"regexp_replace(s, 'a+', 'b')", Kind::Count, "regexp_replace(s, 'a+', 'b')", nullptr, nullptr,
     "regexp_replace(s, 'a+', 'b', 'g')", nullptr, ""},
    {"ci LIKE '%xyzzy%'", Kind::Where, "s LIKE '%xyzzy%'", "s LIKE '%xyzzy%'",
     "k_like('%xyzzy%', s)", "s ILIKE '%xyzzy%'", "'AL32UTF8', 'und-u-ks-level2'",
     "SQLite: ASCII case only (case_sensitive_like off)"},
};

// ---- The kernel functions and the floor ----

struct Kernels {
  CharsetHandle handle{};
  NlsContext ctx{};
  std::vector<uint8_t> out;
  bool linguistic = false;
};
Kernels gKernels;

const uint8_t* textOf(sqlite3_value* v, uint64_t& n) {
  const uint8_t* p = sqlite3_value_text(v);
  n = static_cast<uint64_t>(sqlite3_value_bytes(v));
  return p ? p : reinterpret_cast<const uint8_t*>("");
}

uint8_t* room(uint64_t n) {
  if (gKernels.out.size() < n) gKernels.out.resize(n);
  return gKernels.out.data();
}

// A text result handed back the cheapest way a host can: SQLite copies it.
void text(sqlite3_context* c, const void* p, uint64_t n) {
  sqlite3_result_text64(c, p ? static_cast<const char*>(p) : "", n, SQLITE_TRANSIENT, SQLITE_UTF8);
}

void noop(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t n;
  textOf(argv[0], n);
  sqlite3_result_int(c, 1);
}

void kLike(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t np, ns;
  const uint8_t* p = textOf(argv[0], np);
  const uint8_t* s = textOf(argv[1], ns);
  sqlite3_result_int(c, lxkLike(s, ns, p, np, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                gKernels.linguistic ? LXK_OPT_LINGUISTIC : 0, nullptr,
                                &gKernels.handle, &gKernels.ctx));
}

void kInstr(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t ns, nt;
  const uint8_t* s = textOf(argv[0], ns);
  const uint8_t* t = textOf(argv[1], nt);
  sqlite3_result_int64(c, lxkInstr(s, ns, t, nt, 1, 1, 0, &gKernels.handle, &gKernels.ctx));
}

void kSubstr(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t ns, n = 0;
  const uint8_t* s = textOf(argv[0], ns);
  uint32_t reserved = 0;
  const uint8_t* r =
      lxkSubstr(&n, nullptr, 0, s, ns, sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]), 0,
                &reserved, &gKernels.handle, &gKernels.ctx);
  text(c, r, n);
}

void kReplace(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t ns, na, nb;
  const uint8_t* s = textOf(argv[0], ns);
  const uint8_t* a = textOf(argv[1], na);
  const uint8_t* b = textOf(argv[2], nb);
  const uint64_t cap = ns + (na ? ns / na : 0) * nb + 2;
  uint32_t err = 0;
  uint8_t* out = room(cap);
  text(c, out, lxkReplace(out, cap, s, ns, a, na, b, nb, 0, &err, &gKernels.handle, &gKernels.ctx));
}

void kUpper(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t ns;
  const uint8_t* s = textOf(argv[0], ns);
  const uint64_t cap = 3 * ns + 16;
  uint8_t* out = room(cap);
  text(c, out, lxkToUL(out, cap, s, ns, LXK_CASE_UPPER, nullptr, &gKernels.handle, &gKernels.ctx));
}

void kTrim(sqlite3_context* c, int, sqlite3_value** argv) {
  uint64_t ns, n = 0;
  const uint8_t* s = textOf(argv[0], ns);
  uint32_t err = 0;
  const void* r =
      lxkTrim(&n, nullptr, 0, s, ns, nullptr, 0, 0x3, &err, &gKernels.handle, &gKernels.ctx);
  text(c, r, n);
}

// ---- SQLite ----

void check(int rc, sqlite3* db, const std::string& what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  fprintf(stderr, "bench_sql: %s: %s\n", what.c_str(), db ? sqlite3_errmsg(db) : "");
  exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    fprintf(stderr, "bench_sql: %s: %s\n", sql.c_str(), err ? err : "");
    exit(1);
  }
}

sqlite3* open(const std::string& path, bool withExtension) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, "open " + path);
  exec(db, "PRAGMA cache_size = -2000000; PRAGMA temp_store = MEMORY; PRAGMA mmap_size = 0");
  if (withExtension) {
    sqlite3_enable_load_extension(db, 1);
    char* err = nullptr;
    if (sqlite3_load_extension(db, LXK_EXTENSION_PATH, nullptr, &err) != SQLITE_OK) {
      fprintf(stderr, "bench_sql: cannot load %s: %s\n", LXK_EXTENSION_PATH, err ? err : "");
      exit(1);
    }
    struct Fn {
      const char* name;
      int n;
      void (*f)(sqlite3_context*, int, sqlite3_value**);
    };
    const Fn fns[] = {{"k_like", 2, kLike},       {"k_instr", 2, kInstr}, {"k_substr", 3, kSubstr},
                      {"k_replace", 3, kReplace}, {"k_upper", 1, kUpper}, {"k_trim", 1, kTrim}};
    for (const Fn& f : fns)
      check(sqlite3_create_function(db, f.name, f.n, SQLITE_UTF8, nullptr, f.f, nullptr, nullptr),
            db, f.name);
  } else {
    exec(db, "PRAGMA case_sensitive_like = ON");
  }
  check(sqlite3_create_function(db, "noop", 1, SQLITE_UTF8, nullptr, noop, nullptr, nullptr), db,
        "noop");
  return db;
}

// The tables wanted: every one, or the one --table names.
bool wanted(const Table& t, const std::string& onlyTable) {
  return onlyTable.empty() || onlyTable == t.name;
}

void build(sqlite3* db, uint64_t rows, uint64_t docs, const std::string& onlyTable) {
  exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
  for (const Table& t : kTables) {
    if (!wanted(t, onlyTable)) continue;
    exec(db,
         std::string("DROP TABLE IF EXISTS ") + t.name + "; CREATE TABLE " + t.name + "(s TEXT)");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + t.name + " VALUES (?)").c_str(), -1,
                             &st, nullptr),
          db, "insert");
    Rng r{t.seed * 0x9E3779B97F4A7C15ull};
    const uint64_t n = strcmp(t.name, "docs") == 0 ? docs : rows;
    for (uint64_t i = 0; i < n; ++i) {
      const std::string s = t.row(r);
      sqlite3_bind_text(st, 1, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  exec(db, "COMMIT");
}

std::string sqlOf(const Query& q, const char* expr, const char* table) {
  if (q.kind == Kind::Where) return std::string("SELECT count(*) FROM ") + table + " WHERE " + expr;
  return std::string("SELECT count(") + expr + ") FROM " + table;
}

// One prepared query: its answer and its time.
struct Timed {
  explicit Timed(sqlite3* connection) : db(connection) {}
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  std::vector<double> ms;
  int64_t answer = -1;
  void prepare(const std::string& sql) {
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql);
  }
  void run() {
    const auto t0 = std::chrono::steady_clock::now();
    check(sqlite3_step(st), db, sqlite3_sql(st));
    answer = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  double median() {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};

void setSession(sqlite3* ext, const char* session) {
  exec(ext, std::string("SELECT nls_session(") + (session ? session : "'AL32UTF8'") + ")");
  lxnOpen("AL32UTF8", nullptr, &gKernels.handle, &gKernels.ctx);
  gKernels.linguistic = false;
  if (session && strstr(session, "und-u-ks-level2")) {
    lxnOpen("AL32UTF8", "und-u-ks-level2", &gKernels.handle, &gKernels.ctx);
    gKernels.linguistic = true;
  }
}

std::string fmt(double ms) {
  char b[32];
  snprintf(b, sizeof b, ms >= 100 ? "%.0f" : ms >= 10 ? "%.1f" : "%.2f", ms);
  return b;
}
std::string ratio(double a, double b) {
  if (a <= 0 || b <= 0) return "-";
  char r[32];
  snprintf(r, sizeof r, "%.2f", a / b);
  return r;
}

// pg.sh's medians: "label<TAB>table<TAB>ms" lines.
std::map<std::string, double> readPg(const char* path) {
  std::map<std::string, double> pg;
  FILE* f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "bench_sql: cannot read %s\n", path);
    exit(1);
  }
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    char* tab1 = strchr(line, '\t');
    char* tab2 = tab1 ? strchr(tab1 + 1, '\t') : nullptr;
    if (!tab2) continue;
    pg[std::string(line, tab1) + "|" + std::string(tab1 + 1, tab2)] = atof(tab2 + 1);
  }
  fclose(f);
  return pg;
}

// The extension's expression as lxk's PostgreSQL functions: "s LIKE 'p'" as lxk.like(s, 'p'),
// every other function by its name in schema lxk.
std::string lxkForm(const char* ext) {
  const std::string e = ext;
  if (e.rfind("s LIKE ", 0) == 0) return "lxk.like(s, " + e.substr(7) + ")";
  return "lxk." + e;
}

// The session a query names as SET statements for lxk's GUCs ("" for the default).
std::string lxkSession(const char* session) {
  if (!session) return "";
  const std::string s = session;
  const size_t comma = s.find(", ");
  if (comma == std::string::npos) return "SET lxk.charset = " + s;
  return "SET lxk.charset = " + s.substr(0, comma) +
         "; SET lxk.\"collation\" = " + s.substr(comma + 2);
}

// A file to write, or the program stops saying why.
FILE* create(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) {
    perror(("bench_sql: " + path).c_str());
    exit(1);
  }
  return f;
}

// The tables as PostgreSQL's text COPY format (the rows hold no tab, newline or
// backslash; a table not built is an empty file) and the queries as "label<TAB>table<TAB>
// built-in SQL<TAB>lxk SQL<TAB>lxk expression<TAB>built-in expression<TAB>SET statements"
// lines ("" where there is none).
void dump(sqlite3* db, const std::string& dir, const std::string& onlyTable,
          const std::string& only) {
  for (const Table& t : kTables) {
    FILE* f = create(dir + "/" + t.name + ".tsv");
    if (!wanted(t, onlyTable)) {
      fclose(f);
      continue;
    }
    sqlite3_stmt* st = nullptr;
    check(
        sqlite3_prepare_v2(db, (std::string("SELECT s FROM ") + t.name).c_str(), -1, &st, nullptr),
        db, "dump");
    while (sqlite3_step(st) == SQLITE_ROW) {
      fwrite(sqlite3_column_text(st, 0), 1, sqlite3_column_bytes(st, 0), f);
      fputc('\n', f);
    }
    sqlite3_finalize(st);
    fclose(f);
  }
  FILE* f = create(dir + "/queries.tsv");
  for (const Query& q : kQueries)
    for (const Table& t : kTables) {
      if (!wanted(t, onlyTable) ||
          (!only.empty() && std::string(q.label).find(only) == std::string::npos))
        continue;
      const std::string lxk = lxkForm(q.ext);
      fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", q.label, t.name,
              q.pg ? sqlOf(q, q.pg, t.name).c_str() : "", sqlOf(q, lxk.c_str(), t.name).c_str(),
              lxk.c_str(), q.pg ? q.pg : "", lxkSession(q.session).c_str());
    }
  fclose(f);
}

}  // namespace

const char* const kUsage =
    "usage: bench_sql [--rows N] [--docs N] [--reps N] [--cpu N] [--db PATH] [--only WORD]\n"
    "                 [--table names|text|docs] [--variant ext|sqlite|floor|kernel]\n"
    "                 [--dump DIR] [--pg FILE]\n"
    "  --rows N     rows of the names and text tables (1000000)\n"
    "  --docs N     documents of 1 MiB (16)\n"
    "  --reps N     runs of each query and variant; the median is shown (5)\n"
    "  --cpu N      pin to that core\n"
    "  --db PATH    the database file (a temporary one, removed at the end)\n"
    "  --only WORD  the queries whose label holds WORD\n"
    "  --table T    build and time that table alone\n"
    "  --variant V  run that variant alone (for a profiler)\n"
    "  --dump DIR   write the tables and PostgreSQL's queries for pg.sh, and stop\n"
    "  --pg FILE    add the medians pg.sh measured\n";

int main(int argc, char** argv) {
  uint64_t rows = 1000000, docs = 16;
  int reps = 5, cpu = -1;
  std::string db = "/tmp/lxk_bench_sql." + std::to_string(getpid()) + ".db", dumpDir, only, variant,
              onlyTable;
  const char* pgFile = nullptr;
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 == argc) {
      fprintf(stderr, "bench_sql: %s needs a value\n%s", a.c_str(), kUsage);
      return 2;
    }
    if (a == "--rows")
      rows = strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--docs")
      docs = strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--reps")
      reps = atoi(argv[i + 1]);
    else if (a == "--cpu")
      cpu = atoi(argv[i + 1]);
    else if (a == "--db")
      db = argv[i + 1];
    else if (a == "--dump")
      dumpDir = argv[i + 1];
    else if (a == "--pg")
      pgFile = argv[i + 1];
    else if (a == "--only")
      only = argv[i + 1];
    else if (a == "--variant")
      variant = argv[i + 1];
    else if (a == "--table")
      onlyTable = argv[i + 1];
    else {
      fprintf(stderr, "bench_sql: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (!onlyTable.empty() && std::none_of(std::begin(kTables), std::end(kTables),
                                         [&](const Table& t) { return onlyTable == t.name; })) {
    fprintf(stderr, "bench_sql: unknown table %s\n%s", onlyTable.c_str(), kUsage);
    return 2;
  }
  if (cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) perror("bench_sql: sched_setaffinity");
  }
  remove(db.c_str());
  sqlite3* ext = open(db, true);
  build(ext, rows, docs, onlyTable);
  sqlite3* plain = open(db, false);
  if (!dumpDir.empty()) {
    dump(ext, dumpDir, onlyTable, only);
    sqlite3_close(plain);
    sqlite3_close(ext);
    remove(db.c_str());
    return 0;
  }
  const std::map<std::string, double> pg =
      pgFile ? readPg(pgFile) : std::map<std::string, double>{};
  // Warm both page caches.
  for (sqlite3* c : {ext, plain})
    for (const Table& t : kTables)
      if (wanted(t, onlyTable)) exec(c, std::string("SELECT count(noop(s)) FROM ") + t.name);

  int width = 5;
  for (const Query& q : kQueries) width = std::max(width, static_cast<int>(strlen(q.label)));
  printf("%-*s %-5s %9s %9s %9s %9s %9s %8s %8s %7s %8s\n", width, "query", "table", "ext ms",
         "sqlite ms", "floor ms", "kernel ms", "pg ms", "ext/sql", "ext/pg", "host %", "floor %");
  bool mismatch = false;
  for (const Query& q : kQueries) {
    if (!only.empty() && std::string(q.label).find(only) == std::string::npos) continue;
    setSession(ext, q.session);
    for (const Table& t : kTables) {
      if (!wanted(t, onlyTable)) continue;
      Timed e{ext}, s{plain}, f{ext}, k{ext};
      e.prepare(sqlOf(q, q.ext, t.name));
      if (q.sqlite) s.prepare(sqlOf(q, *q.sqlite ? q.sqlite : q.ext, t.name));
      f.prepare(sqlOf(q, "noop(s)", t.name));
      if (q.kernel) k.prepare(sqlOf(q, q.kernel, t.name));
      std::vector<Timed*> order = {&e, &s, &f, &k};
      // One variant alone, for a profiler: the others are not run.
      if (!variant.empty())
        for (Timed* x : order)
          if (x != (variant == "ext"      ? &e
                    : variant == "sqlite" ? &s
                    : variant == "floor"  ? &f
                                          : &k)) {
            sqlite3_finalize(x->st);
            x->st = nullptr;
          }
      for (int r = 0; r < reps; ++r) {
        for (Timed* x : order)
          if (x->st) x->run();
        std::rotate(order.begin(), order.begin() + 1, order.end());
      }
      if (k.st && k.answer != e.answer) {
        fprintf(stderr, "bench_sql: %s on %s: the kernel gives %lld, the extension %lld\n", q.label,
                t.name, static_cast<long long>(k.answer), static_cast<long long>(e.answer));
        mismatch = true;
      }
      if (s.st && !*q.note && s.answer != e.answer) {
        fprintf(stderr, "bench_sql: %s on %s: SQLite gives %lld, the extension %lld\n", q.label,
                t.name, static_cast<long long>(s.answer), static_cast<long long>(e.answer));
        mismatch = true;
      }
      const double me = e.median(), ms = s.median(), mf = f.median(), mk = k.median();
      const auto p = pg.find(std::string(q.label) + "|" + t.name);
      const double mp = p == pg.end() ? 0 : p->second;
      int width = 5;
      for (const Query& q : kQueries) width = std::max(width, static_cast<int>(strlen(q.label)));
      printf("%-*s %-5s %9s %9s %9s %9s %9s %8s %8s %7s %8s%s\n", width, q.label, t.name,
             fmt(me).c_str(), s.st ? fmt(ms).c_str() : "-", fmt(mf).c_str(),
             k.st ? fmt(mk).c_str() : "-", mp > 0 ? fmt(mp).c_str() : "-",
             s.st ? ratio(me, ms).c_str() : "-", ratio(me, mp).c_str(),
             k.st ? fmt(100 * (me - mk) / me).c_str() : "-", fmt(100 * mf / me).c_str(),
             *q.note ? (std::string("  (") + q.note + ")").c_str() : "");
      fflush(stdout);
      for (Timed* x : order) sqlite3_finalize(x->st);
    }
  }
  sqlite3_close(plain);
  sqlite3_close(ext);
  remove(db.c_str());
  return mismatch ? 1 : 0;
}
