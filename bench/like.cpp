// LIKE beside its peers, per row over 1M rows of 16 and 64 bytes of ASCII (US7ASCII) and
// AL32UTF8 text. Every group first checks that all its peers give the same answer on
// every row and aborts otherwise; at the end the ratio of each peer's time to ours is
// printed.
//   literal/*: '%L%' (L of 4 to 16 bytes, no skip table) against memmem and strstr.
//   skip/*:    '%L%' with the caller's Quick Search table (L of 4 to 64 bytes), the same
//              without it, and std::boyer_moore_horspool_searcher built once. L 12 and 40
//              leave fewer windows than the literal is long, where the table's shifts may
//              be taken.
//   glob/*:    'abc%', '%abc', '%a_c%b%' against sqlite3_strglob("abc*", "*abc", "*a?c*b*").
//   callfloor: in the literal, skip and glob groups, an empty function with lxkLike's
//              arguments: the cost of the call alone (unchecked, not a peer to beat).
//   run/*:     '%a%a%a%b%' against one run of a's of 1 KiB and 64 KiB (and sqlite3_strglob).
//   ling/*:    '%L%' under und-u-ks-level2 on mostly-ASCII AL32UTF8 rows (ling/utf8-ascii:
//              ASCII only), against ICU usearch over the same rows in UTF-16 (converted
//              beforehand, outside the timing).
//   ling/mixed/*: the same on rows of mixed Latin, Cyrillic and CJK words that no literal
//              (Latin, Cyrillic or CJK) matches, of 64 to 200 bytes, also against the
//              platform's search that asks ICU at every start.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "collation.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

constexpr size_t kRows = 1 << 20;

struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  Session(const char* cs, const char* coll) {
    if (lxnOpen(cs, coll, &h, &ctx) != LXN_OK) {
      fprintf(stderr, "cannot open %s %s\n", cs, coll ? coll : "");
      abort();
    }
  }
};

Session& session(bool utf8, bool ling = false) {
  static Session ascii("US7ASCII", nullptr), u8("AL32UTF8", nullptr),
      u8ling("AL32UTF8", "und-u-ks-level2");
  return ling ? u8ling : utf8 ? u8 : ascii;
}

// ---- Rows ----

// Fixed-width rows, and the same rows NUL-terminated (stride len + 1) for the C peers.
struct Rows {
  size_t len = 0;
  std::string bytes, z;
  const char* row(size_t i) const { return bytes.data() + i * len; }
  const char* rowz(size_t i) const { return z.data() + i * (len + 1); }
};

// Letters and spaces with English-like frequencies; in UTF-8 text one character in
// `oneIn` is a two- or three-byte one.
struct TextGen {
  std::mt19937 rng;
  bool utf8;
  uint32_t oneIn;
  TextGen(uint32_t seed, bool u8, uint32_t n) : rng(seed), utf8(u8), oneIn(n) {}
  std::string ch() {
    static const char* letters =
        "eeeeeeeeeeeetttttttttaaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrr"
        "dddllluuuccmmwwffggyyppbbvkEAT       ";
    static const char* wide[] = {"\xC3\xA9", "\xC3\xBC",     "\xC3\x9F",    "\xC3\xB1",
                                 "\xC3\xA7", "\xE2\x82\xAC", "\xE2\x80\x94"};
    if (utf8 && rng() % oneIn == 0) return wide[rng() % 7];
    return std::string(1, letters[rng() % strlen(letters)]);
  }
  // Exactly n bytes of whole characters (ASCII filling what a wide one would overrun).
  std::string text(size_t n) {
    std::string s;
    while (s.size() < n) {
      std::string c = ch();
      if (s.size() + c.size() > n) c = "e";
      s += c;
    }
    return s;
  }
};

enum class Place { Anywhere, Start, End };

// kRows rows of len bytes, each made by next().
template <class F>
Rows fillRows(size_t len, F next) {
  Rows r;
  r.len = len;
  r.bytes.reserve(kRows * len);
  r.z.reserve(kRows * (len + 1));
  for (size_t i = 0; i < kRows; ++i) {
    const std::string row = next();
    r.bytes += row;
    r.z += row;
    r.z += '\0';
  }
  return r;
}

// Rows of random text; in one row of `every` the insert is planted (where it fits).
Rows makeRows(size_t len, bool utf8, uint32_t seed, const std::vector<std::string>& inserts,
              uint32_t every, Place place, uint32_t oneIn = 8) {
  TextGen g(seed, utf8, oneIn);
  return fillRows(len, [&] {
    const std::string* ins = inserts.empty() ? nullptr : &inserts[g.rng() % inserts.size()];
    if (ins && ins->size() <= len && g.rng() % every == 0) {
      const size_t rest = len - ins->size();
      size_t before = place == Place::Start ? 0 : place == Place::End ? rest : g.rng() % (rest + 1);
      std::string a = g.text(before);
      return a + *ins + g.text(rest - before);
    }
    return g.text(len);
  });
}

// The group's rows, made when its first benchmark runs and kept until another group's.
struct RowCache {
  std::string key;
  std::unique_ptr<Rows> rows;
  const Rows& get(const std::string& k, const std::function<Rows()>& make) {
    if (k != key) {
      rows.reset();
      rows = std::make_unique<Rows>(make());
      key = k;
    }
    return *rows;
  }
};
RowCache cache;

// ---- Peers ----

struct Like {
  std::string pat;
  const int32_t* skip;
  Session* s;
  uint32_t options;
  bool operator()(const char* row, size_t len) const {
    uint32_t status = 0;
    uint8_t f1, f2;
    return lxkLike(row, len, pat.data(), pat.size(), nullptr, 0, &f1, 0, &f2, 0, skip, options,
                   &status, &s->h, &s->ctx) == 1;
  }
};

// What the call alone costs: an out-of-line function with lxkLike's argument list that
// clears the out-parameters, as the entry must, and compares one byte. Not a peer to beat
// and not checked: the floor that every entry with this argument list pays per row before
// it does its work (the peer "callfloor" of the literal, skip and glob groups).
[[LXK_NOIPA]] int32_t callFloor(const void* str, uint64_t strLen, const void* pat, uint64_t,
                                const void*, uint64_t, uint8_t* flag1, uint64_t, uint8_t* flag2,
                                uint64_t, const int32_t*, uint32_t, uint32_t* status,
                                const CharsetHandle*, NlsContext*) {
  if (status) *status = 0;
  if (flag1) *flag1 = 0;
  if (flag2) *flag2 = 0;
  return strLen != 0 && *static_cast<const uint8_t*>(str) == *static_cast<const uint8_t*>(pat);
}

auto floorPeer(const std::string& pat, Session* s) {
  return [pat, s](const char* row, size_t len, const char*, size_t) {
    uint32_t status = 0;
    uint8_t f1, f2;
    return callFloor(row, len, pat.data(), pat.size(), nullptr, 0, &f1, 0, &f2, 0, nullptr, 0,
                     &status, &s->h, &s->ctx) == 1;
  };
}

// The Quick Search shifts of a literal: the distance from the byte's last occurrence to
// one past the end, |L| + 1 for a byte that does not occur.
std::vector<int32_t> skipTable(const std::string& lit) {
  std::vector<int32_t> t(256, static_cast<int32_t>(lit.size() + 1));
  for (size_t i = 0; i < lit.size(); ++i)
    t[static_cast<uint8_t>(lit[i])] = static_cast<int32_t>(lit.size() - i);
  return t;
}

// A literal of common letters (so that first- and last-byte filters see candidates).
std::string literalOf(size_t n, uint32_t seed) {
  TextGen g(seed, false, 1);
  std::string s;
  while (s.size() < n) {
    const std::string c = g.ch();
    if (c[0] != ' ') s += c;
  }
  return s;
}

// ---- Registration ----

using Check = std::function<bool(size_t)>;  // one peer's answer for row i

struct Group {
  std::string key;
  std::function<Rows()> make;
  std::function<std::vector<Check>(const Rows&)> checks;
  bool checked = false;
  const Rows& rows() {
    const Rows& r = cache.get(key, make);
    if (!checked) {
      const std::vector<Check> peers = checks(r);
      size_t hits = 0;
      for (size_t i = 0; i < kRows; ++i) {
        const bool want = peers[0](i);
        hits += want;
        for (size_t k = 1; k < peers.size(); ++k)
          if (peers[k](i) != want) {
            fprintf(stderr, "%s: peer %zu disagrees on row %zu: '%.*s'\n", key.c_str(), k, i,
                    static_cast<int>(r.len), r.row(i));
            abort();
          }
      }
      fprintf(stderr, "%s: all peers agree, %zu of %zu rows match\n", key.c_str(), hits, kRows);
      checked = true;
    }
    return r;
  }
};

std::vector<std::unique_ptr<Group>> groups;

Group* newGroup(std::string key, std::function<Rows()> make,
                std::function<std::vector<Check>(const Rows&)> checks) {
  groups.push_back(
      std::make_unique<Group>(Group{std::move(key), std::move(make), std::move(checks)}));
  return groups.back().get();
}

// A peer over every row: f(row, len, rowz, i) gives its answer for row i.
template <class F>
void addPeer(Group* g, const std::string& peer, F f) {
  const std::string name = g->key + "/" + peer;
  benchmark::RegisterBenchmark(name.c_str(), [g, f](benchmark::State& state) {
    const Rows& r = g->rows();
    for (auto _ : state) {
      size_t hits = 0;
      for (size_t i = 0; i < kRows; ++i) hits += f(r.row(i), r.len, r.rowz(i), i);
      benchmark::DoNotOptimize(hits);
    }
    state.counters["row"] = benchmark::Counter(
        static_cast<double>(kRows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  })->Unit(benchmark::kMillisecond);
}

template <class F>
Check checkOf(const Rows& r, F f) {
  return [&r, f](size_t i) { return static_cast<bool>(f(r.row(i), r.len, r.rowz(i), i)); };
}

const char* setName(bool utf8) {
  return utf8 ? "utf8" : "ascii";
}

void registerLiteral() {
  for (bool utf8 : {false, true})
    for (size_t len : {16, 64})
      for (size_t n : {4, 8, 16}) {
        const std::string lit = literalOf(n, static_cast<uint32_t>(n));
        const std::string key = "literal/" + std::string(setName(utf8)) + "/row" +
                                std::to_string(len) + "/n" + std::to_string(n);
        auto like = [lk = Like{"%" + lit + "%", nullptr, &session(utf8), 0}](
                        const char* row, size_t l, const char*, size_t) { return lk(row, l); };
        auto mm = [lit](const char* row, size_t l, const char*, size_t) {
          return memmem(row, l, lit.data(), lit.size()) != nullptr;
        };
        auto ss = [lit](const char*, size_t, const char* rz, size_t) {
          return strstr(rz, lit.c_str()) != nullptr;
        };
        Group* g = newGroup(
            key, [=] { return makeRows(len, utf8, 1, {lit}, 16, Place::Anywhere); },
            [=](const Rows& r) {
              return std::vector<Check>{checkOf(r, like), checkOf(r, mm), checkOf(r, ss)};
            });
        addPeer(g, "lxk", like);
        addPeer(g, "memmem", mm);
        addPeer(g, "strstr", ss);
        addPeer(g, "callfloor", floorPeer("%" + lit + "%", &session(utf8)));
      }
}

void registerSkip() {
  static std::map<std::string, std::vector<int32_t>> tables;
  for (bool utf8 : {false, true})
    for (size_t len : {16, 64})
      for (size_t n : {4, 8, 12, 16, 32, 40, 64}) {
        if (n > len) continue;
        const std::string lit = literalOf(n, static_cast<uint32_t>(100 + n));
        const int32_t* table = tables.try_emplace(lit, skipTable(lit)).first->second.data();
        const std::string key = "skip/" + std::string(setName(utf8)) + "/row" +
                                std::to_string(len) + "/n" + std::to_string(n);
        const std::string pat = "%" + lit + "%";
        auto withTable = [lk = Like{pat, table, &session(utf8), 0}](
                             const char* row, size_t l, const char*, size_t) { return lk(row, l); };
        auto noTable = [lk = Like{pat, nullptr, &session(utf8), 0}](
                           const char* row, size_t l, const char*, size_t) { return lk(row, l); };
        // The searcher refers to its pattern's bytes: they live as long as it does.
        struct Bmh {
          std::string lit;
          std::boyer_moore_horspool_searcher<const char*> s;
          explicit Bmh(const std::string& l) : lit(l), s(lit.data(), lit.data() + lit.size()) {}
        };
        auto bmh = [b = std::make_shared<const Bmh>(lit)](const char* row, size_t l, const char*,
                                                          size_t) {
          return std::search(row, row + l, b->s) != row + l;
        };
        Group* g = newGroup(
            key, [=] { return makeRows(len, utf8, 2, {lit}, 16, Place::Anywhere); },
            [=](const Rows& r) {
              return std::vector<Check>{checkOf(r, withTable), checkOf(r, noTable),
                                        checkOf(r, bmh)};
            });
        addPeer(g, "lxk", withTable);
        addPeer(g, "lxk_notable", noTable);
        addPeer(g, "horspool", bmh);
        addPeer(g, "callfloor", floorPeer(pat, &session(utf8)));
      }
}

void registerGlob() {
  struct Shape {
    const char* name;
    const char* like;
    const char* glob;
    const char* plant;
    Place place;
  };
  static const Shape shapes[] = {{"prefix", "abc%", "abc*", "abc", Place::Start},
                                 {"suffix", "%abc", "*abc", "abc", Place::End},
                                 {"inner", "%a_c%b%", "*a?c*b*", "axcyyb", Place::Anywhere}};
  for (bool utf8 : {false, true})
    for (size_t len : {16, 64})
      for (const Shape& sh : shapes) {
        const std::string key =
            "glob/" + std::string(setName(utf8)) + "/row" + std::to_string(len) + "/" + sh.name;
        auto like = [lk = Like{sh.like, nullptr, &session(utf8), 0}](
                        const char* row, size_t l, const char*, size_t) { return lk(row, l); };
        auto glob = [g = std::string(sh.glob)](const char*, size_t, const char* rz, size_t) {
          return sqlite3_strglob(g.c_str(), rz) == 0;
        };
        const std::string plant = sh.plant;
        const Place place = sh.place;
        Group* g = newGroup(
            key, [=] { return makeRows(len, utf8, 3, {plant}, 8, place); },
            [=](const Rows& r) {
              return std::vector<Check>{checkOf(r, like), checkOf(r, glob)};
            });
        addPeer(g, "lxk", like);
        addPeer(g, "strglob", glob);
        addPeer(g, "callfloor", floorPeer(sh.like, &session(utf8)));
      }
}

// One string per benchmark: the run of a's.
void registerRun() {
  for (bool utf8 : {false, true})
    for (size_t kib : {1, 64}) {
      const std::string name =
          "run/" + std::string(setName(utf8)) + "/" + std::to_string(kib) + "k";
      Session* s = &session(utf8);
      auto text = std::make_shared<std::string>(kib * 1024, 'a');
      const Like like{"%a%a%a%b%", nullptr, s, 0};
      if (like(text->data(), text->size()) != (sqlite3_strglob("*a*a*a*b*", text->c_str()) == 0)) {
        fprintf(stderr, "%s: the peers disagree\n", name.c_str());
        abort();
      }
      benchmark::RegisterBenchmark((name + "/lxk").c_str(), [text, like](benchmark::State& st) {
        for (auto _ : st) benchmark::DoNotOptimize(like(text->data(), text->size()));
      });
      benchmark::RegisterBenchmark((name + "/strglob").c_str(), [text](benchmark::State& st) {
        for (auto _ : st) benchmark::DoNotOptimize(sqlite3_strglob("*a*a*a*b*", text->c_str()));
      });
    }
}

// ---- Linguistic ----

// The rows in UTF-16 for usearch, and one searcher per literal.
struct IcuRows {
  std::vector<UChar> units;
  std::vector<uint32_t> start;  // kRows + 1 offsets
};

IcuRows toUtf16(const Rows& r) {
  IcuRows u;
  u.units.resize(kRows * r.len + 1);
  u.start.resize(kRows + 1);
  uint32_t at = 0;
  for (size_t i = 0; i < kRows; ++i) {
    u.start[i] = at;
    int32_t n = 0;
    UErrorCode st = U_ZERO_ERROR;
    u_strFromUTF8(u.units.data() + at, static_cast<int32_t>(u.units.size() - at), &n, r.row(i),
                  static_cast<int32_t>(r.len), &st);
    if (U_FAILURE(st)) abort();
    at += static_cast<uint32_t>(n);
  }
  u.start[kRows] = at;
  return u;
}

struct Searcher {
  UCollator* coll = nullptr;
  UStringSearch* ss = nullptr;
  std::u16string pat;
  explicit Searcher(const std::string& lit) {
    UErrorCode st = U_ZERO_ERROR;
    coll = ucol_open("und-u-ks-level2", &st);
    pat.resize(lit.size());
    int32_t n = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(pat.data()), static_cast<int32_t>(pat.size()), &n,
                  lit.data(), static_cast<int32_t>(lit.size()), &st);
    pat.resize(static_cast<size_t>(n));
    const UChar dummy[] = {'x'};
    ss = usearch_openFromCollator(reinterpret_cast<const UChar*>(pat.data()),
                                  static_cast<int32_t>(pat.size()), dummy, 1, coll, nullptr, &st);
    if (U_FAILURE(st)) abort();
  }
  bool operator()(const UChar* t, int32_t n) const {
    UErrorCode st = U_ZERO_ERROR;
    usearch_setText(ss, t, n, &st);
    const int32_t at = usearch_first(ss, &st);
    if (U_FAILURE(st)) abort();
    return at != USEARCH_DONE;
  }
};

// A literal with its letters upper-cased at random (the collation ignores case).
std::string recase(const std::string& s, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string o = s;
  for (char& c : o)
    if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 0x20);
  return o;
}

void registerLing() {
  static std::map<std::string, std::shared_ptr<IcuRows>> icuRows;
  // Mostly ASCII (one character in 32 is not), and for comparison ASCII only.
  for (bool mixed : {true, false})
    for (size_t len : {16, 64})
      for (size_t n : {4, 8}) {
        const std::string lit = literalOf(n, static_cast<uint32_t>(200 + n));
        const std::string key = std::string(mixed ? "ling/utf8" : "ling/utf8-ascii") + "/row" +
                                std::to_string(len) + "/n" + std::to_string(n);
        auto icu = std::make_shared<IcuRows>();
        auto searcher = std::make_shared<Searcher>(lit);
        auto like = [lk = Like{"%" + lit + "%", nullptr, &session(true, true), LXK_OPT_LINGUISTIC}](
                        const char* row, size_t l, const char*, size_t) { return lk(row, l); };
        auto us = [icu, searcher](const char*, size_t, const char*, size_t i) {
          return (*searcher)(icu->units.data() + icu->start[i],
                             static_cast<int32_t>(icu->start[i + 1] - icu->start[i]));
        };
        const std::vector<std::string> plants = {recase(lit, 1), recase(lit, 2), lit};
        Group* g = newGroup(
            key, [=] { return makeRows(len, mixed, 4, plants, 16, Place::Anywhere, 32); },
            [=](const Rows& r) {
              *icu = toUtf16(r);
              return std::vector<Check>{checkOf(r, like), checkOf(r, us)};
            });
        addPeer(g, "lxk", like);
        addPeer(g, "usearch", us);
      }
}

// Rows of mixed Latin, Cyrillic and CJK words (of 2 to 7 characters, a space between): the
// text of a multilingual table. No word holds x, q, щ, ъ or 猫, with which the literals of
// registerMixed begin, so that no row matches.
Rows makeMixedRows(size_t len, uint32_t seed) {
  static const std::vector<std::string> latin = [] {
    std::vector<std::string> v;
    for (char c : std::string("etaoinshrdlucmwfgypbvkETAOINS")) v.push_back(std::string(1, c));
    for (const char* w : {"\xC3\xA9", "\xC3\xBC", "\xC3\x9F", "\xC3\xB1", "\xC3\xA7"})
      v.push_back(w);
    return v;
  }();
  static const std::vector<std::string> cyrillic = [] {
    std::vector<std::string> v;
    for (uint32_t u = 0x410; u < 0x450; ++u) {
      if (u == 0x429 || u == 0x42A || u == 0x449 || u == 0x44A) continue;  // Щ Ъ щ ъ
      v.push_back(
          std::string{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))});
    }
    return v;
  }();
  static const std::vector<std::string> cjk = {
      "\xE4\xB8\xAD", "\xE6\x96\x87", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E",
      "\xE5\xAD\x97", "\xE4\xBA\xBA", "\xE5\xA4\xA7", "\xE5\xB1\xB1", "\xE6\xB0\xB4",
      "\xE7\x81\xAB", "\xE6\x9C\xA8", "\xE9\x87\x91", "\xE5\x9C\x9F", "\xE5\xAD\xA6",
      "\xE7\x94\x9F", "\xE5\x85\x88", "\xE5\xB9\xB4", "\xE6\x9C\x88", "\xE5\x9B\xBD"};
  std::mt19937 rng(seed);
  return fillRows(len, [&] {
    std::string row;
    while (row.size() < len) {
      const auto& script = rng() % 3 == 0 ? cjk : rng() % 2 ? cyrillic : latin;
      for (size_t k = 2 + rng() % 6; k > 0 && row.size() < len; --k) {
        const std::string& c = script[rng() % script.size()];
        row += row.size() + c.size() <= len ? c : std::string(len - row.size(), 'e');
      }
      if (row.size() < len) row += ' ';
    }
    return row;
  });
}

// Case-insensitive '%L%' (und-u-ks-level2) on mixed rows of 64, 128 and 200 bytes that none
// matches: the time a row is to grow linearly with its length. Beside lxkLike: ICU usearch
// over the same rows in UTF-16, and the platform's search asking ICU at every start (noskip),
// which is what the starts passed without ICU save.
void registerMixed() {
  for (const char* lit : {"xq", "\xD0\xA9\xD1\x8A\xD0\xB0", "\xE7\x8C\xAB\xE5\xAD\x90"})
    for (size_t len : {64, 128, 200}) {
      const std::string name = lit[0] == 'x' ? "latin" : lit[0] == '\xD0' ? "cyrillic" : "cjk";
      const std::string key = "ling/mixed/" + name + "/row" + std::to_string(len);
      auto icu = std::make_shared<IcuRows>();
      auto searcher = std::make_shared<Searcher>(lit);
      const std::string l = lit;
      Session* s = &session(true, true);
      auto like = [lk = Like{"%" + l + "%", nullptr, s, LXK_OPT_LINGUISTIC}](
                      const char* row, size_t n, const char*, size_t) { return lk(row, n); };
      auto us = [icu, searcher](const char*, size_t, const char*, size_t i) {
        return (*searcher)(icu->units.data() + icu->start[i],
                           static_cast<int32_t>(icu->start[i + 1] - icu->start[i]));
      };
      auto noskip = [l, s](const char* row, size_t n, const char*, size_t) {
        uint64_t at = 0;
        return lxnls::searchForm(&s->h, row, n, l.data(), l.size(), false, &at) == 1;
      };
      Group* g = newGroup(
          key, [=] { return makeMixedRows(len, 9); },
          [=](const Rows& r) {
            *icu = toUtf16(r);
            return std::vector<Check>{checkOf(r, like), checkOf(r, us), checkOf(r, noskip)};
          });
      addPeer(g, "lxk", like);
      addPeer(g, "usearch", us);
      addPeer(g, "noskip", noskip);
    }
}

// Prints each run as usual and, at the end, every peer's CPU time over ours in its group
// (CPU time: the machine may be shared). With repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool aggregate = r.run_type == Run::RT_Aggregate;
      if (aggregate && r.aggregate_name != "median") continue;
      const std::string name = r.run_name.str();
      if (!times_.count(name)) order_.push_back(name);
      if (aggregate || !medians_.count(name)) times_[name] = r.GetAdjustedCPUTime();
      if (aggregate) medians_.insert(name);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (done_) return;
    done_ = true;
    printf("\nratio = peer CPU time / lxk CPU time (above 1: lxk faster)\n");
    for (const std::string& name : order_) {
      const size_t slash = name.rfind('/');
      const std::string group = name.substr(0, slash), peer = name.substr(slash + 1);
      const auto ours = times_.find(group + "/lxk");
      if (peer == "lxk" || ours == times_.end()) continue;
      printf("%-28s %-12s %8.2f\n", group.c_str(), peer.c_str(), times_[name] / ours->second);
    }
    for (const char* set : {"ascii", "utf8"}) {
      const auto a = times_.find(std::string("run/") + set + "/1k/lxk");
      const auto b = times_.find(std::string("run/") + set + "/64k/lxk");
      if (a != times_.end() && b != times_.end())
        printf("run/%s 64k over 1k time: %.1fx\n", set, b->second / a->second);
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
  std::vector<std::string> order_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  registerLiteral();
  registerSkip();
  registerGlob();
  registerRun();
  registerLing();
  registerMixed();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
