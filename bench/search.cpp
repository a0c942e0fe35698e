// SUBSTR, TRANSLATE and REPLACE beside their peers on the same data, answers checked
// equal before anything is timed:
// - SUBSTR of the middle third of 1 MiB of AL32UTF8 text in character semantics against
//   ICU's U8_FWD_N walk to the same offsets;
// - SUBSTR(s, 5, 10) in character semantics on short rows (names of 8-24 ASCII bytes, text
//   of 60-200 bytes) against ICU's U8_FWD_N per row;
// - SUBSTR in byte semantics with a small length on 1M rows against a memcpy per row;
// - TRANSLATE of 1 MiB of single-byte text with a 20-character from-list against a
//   256-entry table loop;
// - REPLACE of a 4-byte needle with 1 to 3 hits per row against a find-and-copy loop, in a
//   single-byte set and on 128-byte rows of AL32UTF8 text (also with no hit);
// - REPLACE(s, 'a', 'bb') on a 1 MiB AL32UTF8 document against memmem and memcpy between
//   hits, and one memcpy of the document (the bound).
#include <benchmark/benchmark.h>
#include <string.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

struct Session {
  CharsetHandle handle{};
  NlsContext ctx{};
  explicit Session(const char* name) {
    if (lxnOpen(name, nullptr, &handle, &ctx) != LXN_OK) {
      fprintf(stderr, "cannot open %s\n", name);
      exit(1);
    }
  }
};

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "answers differ: %s\n", what);
    exit(1);
  }
}

// ---- SUBSTR, character semantics, 1 MiB of AL32UTF8 ----

enum Text { Cyrillic, Cjk, Mixed };

std::string makeText(Text kind) {
  static const char* cyr[] = {"\xD0\xB0", "\xD0\xB1", "\xD1\x8F", "\xD0\x96", " "};
  static const char* cjk[] = {"\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E", "\xE3\x81\x82"};
  static const char* mix[] = {
      "a", "b", " ", "\xC3\xA9", "\xD0\x96", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "z", "7"};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < (1u << 20)) {
    if (kind == Cyrillic) s += cyr[rng() % 5];
    if (kind == Cjk) s += cjk[rng() % 4];
    if (kind == Mixed) s += mix[rng() % 9];
  }
  return s;
}

int32_t charCount(const std::string& s) {
  int32_t n = 0;
  for (unsigned char b : s) n += (b & 0xC0) != 0x80;
  return n;
}

// The peer: ICU's forward walk to the start and on to the end of the middle third.
void icuMiddle(const std::string& s, int32_t third, int32_t* begin, int32_t* end) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size()), i = 0;
  U8_FWD_N(p, i, len, third);
  *begin = i;
  U8_FWD_N(p, i, len, third);
  *end = i;
}

void BM_SubstrChars(benchmark::State& state) {
  Session u8("AL32UTF8");
  std::string text = makeText(static_cast<Text>(state.range(0)));
  int32_t third = charCount(text) / 3;
  int32_t b = 0, e = 0;
  icuMiddle(text, third, &b, &e);
  uint64_t n = 0;
  const uint8_t* r = lxkSubstr(&n, nullptr, 0, text.data(), text.size(), third + 1, third, 0,
                               nullptr, &u8.handle, &u8.ctx);
  check(r == reinterpret_cast<const uint8_t*>(text.data()) + b && n == uint64_t(e - b),
        "substr middle third");
  for (auto _ : state) {
    r = lxkSubstr(&n, nullptr, 0, text.data(), text.size(), third + 1, third, 0, nullptr,
                  &u8.handle, &u8.ctx);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_SubstrChars_IcuU8FwdN(benchmark::State& state) {
  std::string text = makeText(static_cast<Text>(state.range(0)));
  int32_t third = charCount(text) / 3;
  for (auto _ : state) {
    int32_t b = 0, e = 0;
    icuMiddle(text, third, &b, &e);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_SubstrChars)->Arg(Cyrillic)->Arg(Cjk)->Arg(Mixed);
BENCHMARK(BM_SubstrChars_IcuU8FwdN)->Arg(Cyrillic)->Arg(Cjk)->Arg(Mixed);

// ---- SUBSTR(s, 5, 10), character semantics, short rows of AL32UTF8 ----

// Rows one after another, as a table's pages hold them: ASCII names of 8-24 bytes, or
// words of Latin with accents, Cyrillic and CJK in rows of 60-200 bytes.
struct Rows {
  std::string bytes;
  std::vector<uint32_t> start;  // each row's offset, and the end after the last
};

Rows makeShortRows(bool mixed) {
  static const char* syl[] = {"ka", "ro", "ne", "ta", "mi", "so", "Ve", "du", "an"};
  static const char* words[] = {"data",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e",
                                "caf\xC3\xA9",
                                "\xD0\xBC\xD0\xB8\xD1\x80",
                                "\xD0\xB3\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB4",
                                "\xE4\xB8\xAD\xE6\x96\x87",
                                "\xE6\x9D\xB1\xE4\xBA\xAC",
                                "the",
                                "of"};
  std::mt19937 rng(11);
  Rows r;
  for (uint32_t i = 0; i < (1u << 18); ++i) {
    r.start.push_back(static_cast<uint32_t>(r.bytes.size()));
    const size_t want = mixed ? 60 + rng() % 141 : 8 + rng() % 17;
    std::string row;
    while (row.size() < want) {
      if (mixed && !row.empty()) row += ' ';
      row += mixed ? words[rng() % 9] : syl[rng() % 9];
    }
    if (!mixed) row.resize(want);
    r.bytes += row;
  }
  r.start.push_back(static_cast<uint32_t>(r.bytes.size()));
  return r;
}

constexpr int32_t kShortPos = 5, kShortLen = 10;

void BM_SubstrShortRows(benchmark::State& state) {
  Session u8("AL32UTF8");
  Rows rows = makeShortRows(state.range(0) != 0);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(rows.bytes.data());
  const size_t n = rows.start.size() - 1;
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t len = 0;
      const uint8_t* r =
          lxkSubstr(&len, nullptr, 0, base + rows.start[i], rows.start[i + 1] - rows.start[i],
                    kShortPos, kShortLen, 0, nullptr, &u8.handle, &u8.ctx);
      benchmark::DoNotOptimize(r);
      total += len;
    }
  }
  // The same lengths as ICU's walk.
  uint64_t peer = 0;
  for (size_t i = 0; i < n; ++i) {
    int32_t len = static_cast<int32_t>(rows.start[i + 1] - rows.start[i]), b = 0;
    U8_FWD_N(base + rows.start[i], b, len, kShortPos - 1);
    int32_t e = b;
    U8_FWD_N(base + rows.start[i], e, len, kShortLen);
    peer += static_cast<uint64_t>(e - b);
  }
  check(total == peer, "substr short rows");
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_SubstrShortRows_IcuU8FwdN(benchmark::State& state) {
  Rows rows = makeShortRows(state.range(0) != 0);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(rows.bytes.data());
  const size_t n = rows.start.size() - 1;
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      int32_t len = static_cast<int32_t>(rows.start[i + 1] - rows.start[i]), b = 0;
      U8_FWD_N(base + rows.start[i], b, len, kShortPos - 1);
      int32_t e = b;
      U8_FWD_N(base + rows.start[i], e, len, kShortLen);
      benchmark::DoNotOptimize(b);
      benchmark::DoNotOptimize(e);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

// 0: names, 1: mixed text.
BENCHMARK(BM_SubstrShortRows)->Arg(0)->Arg(1);
BENCHMARK(BM_SubstrShortRows_IcuU8FwdN)->Arg(0)->Arg(1);

// ---- SUBSTR, byte semantics, 1M rows ----

constexpr size_t kRows = 1u << 20;

std::string makeRows(size_t width) {
  std::string s(kRows * width, 'a');
  std::mt19937 rng(3);
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

constexpr int32_t kPos = 3, kLen = 5;

void BM_SubstrBytes(benchmark::State& state) {
  Session ascii("US7ASCII");
  size_t width = static_cast<size_t>(state.range(0));
  std::string rows = makeRows(width);
  std::vector<uint8_t> out(kRows * kLen);
  // Each row's result goes to its own slot of kLen bytes, as into a column of results;
  // the total length is checked after the loop.
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (size_t r = 0; r < kRows; ++r) {
      uint64_t n = 0;
      lxkSubstr(&n, out.data() + r * kLen, kLen, rows.data() + r * width, width, kPos, kLen,
                LXK_OPT_BYTES, nullptr, &ascii.handle, &ascii.ctx);
      total += n;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  check(total == kRows * kLen, "substr bytes length");
  // The same bytes as the peer's.
  std::vector<uint8_t> peer(kRows * kLen);
  for (size_t r = 0; r < kRows; ++r)
    memcpy(&peer[r * kLen], rows.data() + r * width + kPos - 1, kLen);
  check(peer == out, "substr bytes");
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRows));
}

void BM_SubstrBytes_Memcpy(benchmark::State& state) {
  size_t width = static_cast<size_t>(state.range(0));
  std::string rows = makeRows(width);
  std::vector<uint8_t> out(kRows * kLen);
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (size_t r = 0; r < kRows; ++r) {
      // Position and length checked per row, as any SUBSTR must.
      const char* row = rows.data() + r * width;
      size_t start = kPos - 1 < width ? kPos - 1 : width;
      size_t n = width - start < size_t(kLen) ? width - start : size_t(kLen);
      memcpy(out.data() + r * kLen, row + start, n);
      total += n;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRows));
}

BENCHMARK(BM_SubstrBytes)->Arg(16)->Arg(64);
BENCHMARK(BM_SubstrBytes_Memcpy)->Arg(16)->Arg(64);

// ---- TRANSLATE, 1 MiB of single-byte text, 20-character from-list ----

const char kFrom[] = "abcdefghijklmnopqrst";
const char kTo[] = "ABCDEFGHIJKLMNOPQRST";

void BM_Translate(benchmark::State& state) {
  Session ascii("US7ASCII");
  std::string text = makeRows(1);
  text.resize(1u << 20);
  std::vector<uint8_t> out(text.size());
  std::vector<uint8_t> peer(text.size());
  uint8_t map[256];
  for (int b = 0; b < 256; ++b) map[b] = static_cast<uint8_t>(b);
  for (int i = 19; i >= 0; --i) map[static_cast<uint8_t>(kFrom[i])] = static_cast<uint8_t>(kTo[i]);
  for (size_t i = 0; i < text.size(); ++i) peer[i] = map[static_cast<uint8_t>(text[i])];
  int64_t n = lxkTranslate(out.data(), out.size(), text.data(), text.size(), kFrom, 20, kTo, 20,
                           &ascii.handle, &ascii.ctx);
  check(n == int64_t(text.size()) && out == peer, "translate");
  for (auto _ : state) {
    n = lxkTranslate(out.data(), out.size(), text.data(), text.size(), kFrom, 20, kTo, 20,
                     &ascii.handle, &ascii.ctx);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Translate_TableLoop(benchmark::State& state) {
  std::string text = makeRows(1);
  text.resize(1u << 20);
  std::vector<uint8_t> out(text.size());
  for (auto _ : state) {
    // The table is built per call, as TRANSLATE must.
    uint8_t map[256];
    for (int b = 0; b < 256; ++b) map[b] = static_cast<uint8_t>(b);
    for (int i = 19; i >= 0; --i)
      map[static_cast<uint8_t>(kFrom[i])] = static_cast<uint8_t>(kTo[i]);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size(); ++i) out[i] = map[s[i]];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_Translate);
BENCHMARK(BM_Translate_TableLoop);

// ---- REPLACE, 4-byte needle, 1 to 3 hits per row ----

constexpr size_t kReplaceRows = 1u << 18;
constexpr size_t kRowWidth = 48;

std::vector<std::string> makeReplaceRows() {
  std::mt19937 rng(11);
  std::vector<std::string> rows;
  for (size_t r = 0; r < kReplaceRows; ++r) {
    std::string row(kRowWidth, 'a');
    for (char& c : row) c = static_cast<char>('a' + rng() % 20);
    size_t hits = 1 + rng() % 3;
    for (size_t h = 0; h < hits; ++h) memcpy(&row[h * 16 + rng() % 12], "WXYZ", 4);
    rows.push_back(row);
  }
  return rows;
}

// The peer: memmem to each hit, the bytes before it and the replacement copied.
uint64_t findAndCopy(uint8_t* out, const std::string& row, const char* needle, size_t nl,
                     const char* rep, size_t rl) {
  const char* p = row.data();
  const char* end = p + row.size();
  uint8_t* o = out;
  for (;;) {
    const char* hit = static_cast<const char*>(memmem(p, end - p, needle, nl));
    const char* stop = hit ? hit : end;
    memcpy(o, p, stop - p);
    o += stop - p;
    if (!hit) break;
    memcpy(o, rep, rl);
    o += rl;
    p = hit + nl;
  }
  return static_cast<uint64_t>(o - out);
}

// Times f over every row, the rows counted as items.
template <class F>
void overRows(benchmark::State& state, const std::vector<std::string>& rows, F f) {
  for (auto _ : state) {
    for (const std::string& row : rows) benchmark::DoNotOptimize(f(row));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}

// REPLACE of every row in the set, its answers checked against find-and-copy first.
void replaceRows(benchmark::State& state, const char* set, const std::vector<std::string>& rows) {
  Session s(set);
  std::vector<uint8_t> out(512), peer(512);
  auto replace = [&](const std::string& row) {
    return lxkReplace(out.data(), out.size(), row.data(), row.size(), "WXYZ", 4, "replaced", 8, 0,
                      nullptr, &s.handle, &s.ctx);
  };
  for (const std::string& row : rows) {
    uint64_t n = replace(row);
    uint64_t m = findAndCopy(peer.data(), row, "WXYZ", 4, "replaced", 8);
    check(n == m && memcmp(out.data(), peer.data(), n) == 0, set);
  }
  overRows(state, rows, replace);
}

void findAndCopyRows(benchmark::State& state, const std::vector<std::string>& rows) {
  std::vector<uint8_t> out(512);
  overRows(state, rows, [&](const std::string& row) {
    return findAndCopy(out.data(), row, "WXYZ", 4, "replaced", 8);
  });
}

void BM_Replace(benchmark::State& state) {
  replaceRows(state, "US7ASCII", makeReplaceRows());
}

void BM_Replace_FindAndCopy(benchmark::State& state) {
  findAndCopyRows(state, makeReplaceRows());
}

BENCHMARK(BM_Replace);
BENCHMARK(BM_Replace_FindAndCopy);

// ---- REPLACE in AL32UTF8 (the character-aware replacement), 128-byte rows of Latin,
// Cyrillic and CJK text; Arg 0: the search string never occurs, 1: one to three hits ----

std::vector<std::string> makeUtf8Rows(bool hits) {
  static const char* mix[] = {
      "a", "b", " ", "e", "\xC3\xA9", "\xD0\x96", "\xD1\x8F", "\xE6\x97\xA5", "n", "t"};
  std::mt19937 rng(13);
  std::vector<std::string> rows;
  for (size_t r = 0; r < kReplaceRows / 4; ++r) {
    std::string row;
    const size_t want = hits ? 1 + rng() % 3 : 0;
    for (size_t h = 0; row.size() < 124;) {
      row += mix[rng() % 10];
      if (h < want && row.size() >= 40 * h + 10) {
        row += "WXYZ";
        ++h;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

void BM_ReplaceUtf8(benchmark::State& state) {
  replaceRows(state, "AL32UTF8", makeUtf8Rows(state.range(0) != 0));
}

void BM_ReplaceUtf8_FindAndCopy(benchmark::State& state) {
  findAndCopyRows(state, makeUtf8Rows(state.range(0) != 0));
}

BENCHMARK(BM_ReplaceUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_ReplaceUtf8_FindAndCopy)->Arg(0)->Arg(1);

// ---- REPLACE(s, 'a', 'bb') on a 1 MiB document of Latin, Cyrillic and CJK words in
// AL32UTF8 (a hit every dozen bytes or so), against memmem and memcpy between hits, and
// the bound: one copy of the document ----

std::string makeDoc() {
  static const char* words[] = {"data",
                                "value",
                                "mars",
                                "Gr\xC3\xBC\xC3\x9F"
                                "e",
                                "caf\xC3\xA9",
                                "\xD0\xBC\xD0\xB8\xD1\x80",
                                "\xE6\x9D\xB1\xE4\xBA\xAC",
                                "the",
                                "and",
                                "of"};
  std::mt19937 rng(17);
  std::string s;
  while (s.size() < (1u << 20)) {
    s += words[rng() % 10];
    s += ' ';
  }
  s.resize(1u << 20);
  while ((static_cast<uint8_t>(s.back()) & 0xC0) == 0x80 || static_cast<uint8_t>(s.back()) >= 0xC0)
    s.pop_back();
  return s;
}

void BM_ReplaceDoc(benchmark::State& state) {
  Session u8("AL32UTF8");
  const std::string doc = makeDoc();
  std::vector<uint8_t> out(2 * doc.size() + 2), peer(2 * doc.size() + 2);
  auto replace = [&] {
    return lxkReplace(out.data(), out.size(), doc.data(), doc.size(), "a", 1, "bb", 2, 0, nullptr,
                      &u8.handle, &u8.ctx);
  };
  const uint64_t n = replace(), m = findAndCopy(peer.data(), doc, "a", 1, "bb", 2);
  check(n == m && memcmp(out.data(), peer.data(), n) == 0, "replace doc");
  for (auto _ : state) benchmark::DoNotOptimize(replace());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_ReplaceDoc_FindAndCopy(benchmark::State& state) {
  const std::string doc = makeDoc();
  std::vector<uint8_t> out(2 * doc.size() + 2);
  for (auto _ : state) benchmark::DoNotOptimize(findAndCopy(out.data(), doc, "a", 1, "bb", 2));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_ReplaceDoc_Memcpy(benchmark::State& state) {
  const std::string doc = makeDoc();
  std::vector<uint8_t> out(2 * doc.size() + 2);
  for (auto _ : state) {
    memcpy(out.data(), doc.data(), doc.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

BENCHMARK(BM_ReplaceDoc);
BENCHMARK(BM_ReplaceDoc_FindAndCopy);
BENCHMARK(BM_ReplaceDoc_Memcpy);

}  // namespace

BENCHMARK_MAIN();
