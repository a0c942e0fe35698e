// INSTR beside its peers, on a 1 MiB haystack. Every benchmark first checks that all the
// peers give the same answer on its data.
//   Bytes/*:     the byte search against memmem, strstr (on a NUL-terminated copy) and
//                std::boyer_moore_horspool_searcher; needles of 1, 4, 16 and 64 bytes whose
//                first bytes are rare (absent from the text) or common (its most frequent
//                letters), the first and the tenth occurrence.
//   BytesPaired/*: the same against memmem and strstr, timed alternately in each
//                iteration, with each peer's time over ours as a counter.
//   CallFloor/*: the call alone, on the rows of Bytes/*: an empty function with lxkInstr's
//                arguments (unchecked, not a peer to beat).
//   Direction/*: backward against forward in the variants that step backward (utf 0: byte
//                search, 1: UTF-8 characters, 2: UTF-16 code units, 3: UTF-8 byte
//                positions), one occurrence in the middle of the haystack.
//   Chars/*:     AL32UTF8 and Shift_JIS character positions against memmem plus a count of
//                the characters before the hit (AL32UTF8: 32 bytes at a time; Shift_JIS:
//                by class width).
//   Linguistic/*: AL32UTF8 under und-u-ks-level2, backward against forward on a haystack of
//                4 or 64 KiB that holds no occurrence (every backward candidate is tested).
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/access.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

constexpr size_t kSize = 1 << 20;

struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  explicit Session(const char* cs, const char* collation = nullptr) {
    if (lxnOpen(cs, collation, &h, &ctx) != LXN_OK) abort();
  }
  std::string enc(const std::string& u) const {
    std::string out(4 * u.size() + 8, '\0');
    uint64_t n = 0;
    if (lxnFromUtf8(&h, u.data(), u.size(), out.data(), out.size(), &n, nullptr) != LXN_OK) abort();
    out.resize(n);
    return out;
  }
};

Session& session(const char* cs) {
  static Session latin1("ISO-8859-1"), utf8("AL32UTF8"), utf16("AL16UTF16"), sjis("SHIFT_JIS");
  const std::string n = cs;
  if (n == "ISO-8859-1") return latin1;
  if (n == "AL32UTF8") return utf8;
  if (n == "AL16UTF16") return utf16;
  return sjis;
}

// Text of letters and spaces with English-like frequencies; 'Q', 'X' and 'Z' never occur.
std::string latinText(size_t n, uint32_t seed) {
  static const char* letters =
      "eeeeeeeeeeeetttttttttaaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrr"
      "dddllluuuccmmwwffggyyppbbvk       ";
  const size_t k = strlen(letters);
  std::mt19937 rng(seed);
  std::string s(n, ' ');
  for (char& c : s) c = letters[rng() % k];
  return s;
}

// The needle of a benchmark: its first bytes rare (absent from the text) or common.
std::string needleOf(size_t len, bool rare) {
  std::string n;
  const char* common = "etaoinshr";
  for (size_t i = 0; i < len; ++i) n += common[(i * 5) % 9];
  if (rare) {
    n[0] = 'Q';
    if (len > 1) n[1] = 'X';
    n[len - 1] = 'Z';
  }
  return n;
}

// Ten copies of the needle, evenly spread.
void plant(std::string& h, const std::string& n, size_t copies) {
  for (size_t i = 1; i <= copies; ++i) {
    const size_t at = i * (h.size() / (copies + 1));
    h.replace(at, n.size(), n);
  }
}

int64_t byMemmem(const std::string& h, const std::string& n, int occ) {
  const char* from = h.data();
  const char* end = h.data() + h.size();
  const char* hit = nullptr;
  for (int k = 0; k < occ; ++k) {
    hit = static_cast<const char*>(memmem(from, end - from, n.data(), n.size()));
    if (!hit) return 0;
    from = hit + 1;
  }
  return hit - h.data() + 1;
}

int64_t byStrstr(const std::string& hz, const std::string& n, int occ) {
  const char* from = hz.c_str();
  const char* hit = nullptr;
  for (int k = 0; k < occ; ++k) {
    hit = strstr(from, n.c_str());
    if (!hit) return 0;
    from = hit + 1;
  }
  return hit - hz.c_str() + 1;
}

int64_t byHorspool(const std::string& h, const std::string& n, int occ) {
  std::boyer_moore_horspool_searcher<std::string::const_iterator> s(n.begin(), n.end());
  auto from = h.begin();
  auto hit = h.end();
  for (int k = 0; k < occ; ++k) {
    hit = std::search(from, h.end(), s);
    if (hit == h.end()) return 0;
    from = hit + 1;
  }
  return (hit - h.begin()) + 1;
}

int64_t byInstr(const std::string& h, const std::string& n, int32_t pos, int occ, uint32_t options,
                Session& s) {
  return lxkInstr(h.data(), h.size(), n.data(), n.size(), pos, occ, options, &s.h, &s.ctx);
}

enum Peer { kInstr, kMemmem, kStrstr, kHorspool };

// The haystack of Bytes/*: text with ten copies of the needle.
std::string bytesText(const std::string& n) {
  std::string h = latinText(kSize, 1);
  plant(h, n, 10);
  return h;
}

// A case of Bytes/* and BytesPaired/* (arguments len, rare, occ): the needle, the
// haystack and its NUL-terminated copy, and the answer every peer gives; false, with the
// benchmark skipped, when they disagree.
struct BytesCase {
  std::string n, h, hz;
  int occ;
  int64_t want;
};
bool bytesCase(benchmark::State& state, Session& s, BytesCase& c) {
  c.n = needleOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  c.h = bytesText(c.n);
  c.hz = c.h;  // std::string keeps a NUL after its bytes
  c.occ = static_cast<int>(state.range(2));
  c.want = byMemmem(c.h, c.n, c.occ);
  if (c.want == 0 || byStrstr(c.hz, c.n, c.occ) != c.want ||
      byHorspool(c.h, c.n, c.occ) != c.want || byInstr(c.h, c.n, 1, c.occ, 0, s) != c.want) {
    state.SkipWithError("the peers disagree");
    return false;
  }
  return true;
}

void Bytes(benchmark::State& state) {
  const Peer peer = static_cast<Peer>(state.range(3));
  Session& s = session("ISO-8859-1");
  BytesCase c;
  if (!bytesCase(state, s, c)) return;
  const std::string &n = c.n, &h = c.h, &hz = c.hz;
  const int occ = c.occ;
  const int64_t want = c.want;
  for (auto _ : state) {
    int64_t r = 0;
    switch (peer) {
      case kInstr:
        r = byInstr(h, n, 1, occ, 0, s);
        break;
      case kMemmem:
        r = byMemmem(h, n, occ);
        break;
      case kStrstr:
        r = byStrstr(hz, n, occ);
        break;
      case kHorspool:
        r = byHorspool(h, n, occ);
        break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * want);
}

void BytesArgs(benchmark::internal::Benchmark* b) {
  for (int peer : {kInstr, kMemmem, kStrstr, kHorspool})
    for (int rare : {1, 0})
      for (int len : {1, 4, 16, 64})
        for (int occ : {1, 10}) b->Args({len, rare, occ, peer});
  b->ArgNames({"len", "rare", "occ", "peer"});
}
BENCHMARK(Bytes)->Apply(BytesArgs);

// The same searches with ours, memmem and strstr timed alternately in every iteration, so
// that the ratios (peer time over ours: memmem_ratio, strstr_ratio) come from the same
// stretch of the machine's time; the iteration time is ours. Each is run reps times a
// turn, reps chosen so that ours takes about 50 us a turn. (Horspool, many times slower
// than all three, is left to Bytes/*.)
void BytesPaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Session& s = session("ISO-8859-1");
  BytesCase c;
  if (!bytesCase(state, s, c)) return;
  const std::function<int64_t()> runs[3] = {[&] { return byInstr(c.h, c.n, 1, c.occ, 0, s); },
                                            [&] { return byMemmem(c.h, c.n, c.occ); },
                                            [&] { return byStrstr(c.hz, c.n, c.occ); }};
  auto turn = [&](int k, int64_t reps) {
    const auto t0 = Clock::now();
    for (int64_t i = 0; i < reps; ++i) benchmark::DoNotOptimize(runs[k]());
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  const double one = turn(0, 1000) / 1000;
  const int64_t reps = std::clamp<int64_t>(static_cast<int64_t>(50e-6 / one), 1, 100000);
  double total[3] = {};
  for (auto _ : state) {
    double t[3];
    for (int k = 0; k < 3; ++k) t[k] = turn(k, reps);
    for (int k = 0; k < 3; ++k) total[k] += t[k];
    state.SetIterationTime(t[0] / static_cast<double>(reps));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.want);
  state.counters["memmem_ratio"] = total[1] / total[0];
  state.counters["strstr_ratio"] = total[2] / total[0];
}
BENCHMARK(BytesPaired)
    ->ArgsProduct({{1, 4, 16, 64}, {1, 0}, {1, 10}})
    ->ArgNames({"len", "rare", "occ"})
    ->Iterations(200)
    ->UseManualTime();

// What the call alone costs: an out-of-line function with lxkInstr's argument list that
// compares the needle's first byte with the byte at the start. Not a peer to beat and not
// checked: the floor that every search with this argument list pays before it does its work.
[[LXK_NOIPA]] int64_t callFloor(const void* haystack, uint64_t haystackLength, const void* needle,
                                uint64_t, int32_t position, uint64_t, uint32_t,
                                const CharsetHandle*, NlsContext*) {
  return haystackLength != 0 &&
                 *static_cast<const uint8_t*>(haystack) == *static_cast<const uint8_t*>(needle)
             ? position
             : 0;
}

void CallFloor(benchmark::State& state) {
  const std::string n = needleOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  const std::string h = bytesText(n);
  const int occ = static_cast<int>(state.range(2));
  Session& s = session("ISO-8859-1");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        callFloor(h.data(), h.size(), n.data(), n.size(), 1, occ, 0, &s.h, &s.ctx));
}
BENCHMARK(CallFloor)
    ->ArgsProduct({{1, 4, 16, 64}, {1, 0}, {1, 10}})
    ->ArgNames({"len", "rare", "occ"});

// One occurrence in the middle: forward from 1 and backward from -1 find the same one.
struct DirectionData {
  std::string h, n;
  uint32_t options;
  const char* cs;
};

// UTF-8 from text: one character in eight has two or three bytes; below limit bytes.
std::string sprinkled(const std::string& text, size_t limit) {
  std::string u;
  for (size_t i = 0; i < text.size() && u.size() < limit; ++i) {
    if (i % 16 == 5)
      u += "\xC3\xA9";
    else if (i % 16 == 11)
      u += "\xE3\x81\x82";
    else
      u += text[i];
  }
  return u;
}

DirectionData directionData(int variant, size_t len) {
  DirectionData d;
  std::string text = latinText(kSize / (variant == 2 ? 2 : 1), 3);
  std::string needle = needleOf(len, true);
  if (variant == 1 || variant == 3) {
    text = sprinkled(text, kSize - 8);
  }
  d.cs = variant == 0 ? "ISO-8859-1" : variant == 2 ? "AL16UTF16" : "AL32UTF8";
  Session& s = session(d.cs);
  d.h = variant == 2 ? s.enc(text) : text;
  d.n = variant == 2 ? s.enc(needle) : needle;
  d.h.replace((d.h.size() / 2) & ~size_t{1}, d.n.size(), d.n);
  d.options = variant == 3 ? 0x10 : 0;
  return d;
}

void Direction(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  const size_t len = static_cast<size_t>(state.range(1));
  const bool backward = state.range(2) != 0;
  const DirectionData d = directionData(variant, len);
  Session& s = session(d.cs);
  const int64_t fwd = byInstr(d.h, d.n, 1, 1, d.options, s);
  if (fwd == 0 || byInstr(d.h, d.n, -1, 1, d.options, s) != fwd) {
    state.SkipWithError("forward and backward disagree");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(byInstr(d.h, d.n, backward ? -1 : 1, 1, d.options, s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(d.h.size() / 2));
}
BENCHMARK(Direction)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4, 16, 64}, {0, 1}})
    ->ArgNames({"utf", "len", "back"});

// Character positions: AL32UTF8 text with a multibyte character in every four, Shift_JIS
// with hiragana (trail bytes 9F-F1, so a byte-wise hit of the needle is a character hit).
struct CharData {
  std::string h, n;
  const char* cs;
};

CharData charData(int set, size_t len) {
  CharData d;
  d.cs = set == 0 ? "AL32UTF8" : "SHIFT_JIS";
  Session& s = session(d.cs);
  const std::string text = latinText(kSize / 2, 5);
  std::string u;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 4 == 1)
      u += set == 0 ? "\xC3\xA9" : "\xE3\x81\x82";  // é or あ
    else if (i % 4 == 3)
      u += "\xE3\x81\x8B";  // か
    else
      u += text[i];
  }
  d.n = needleOf(len, true);
  // Ten copies of the needle, put between characters so that every one is a character hit.
  std::string planted;
  const size_t every = u.size() / 11;
  for (size_t at = 0; at < u.size();) {
    size_t next = std::min(u.size(), at + every);
    while (next < u.size() && (static_cast<uint8_t>(u[next]) & 0xC0) == 0x80) ++next;
    planted.append(u, at, next - at);
    if (next < u.size()) planted += d.n;
    at = next;
  }
  d.h = s.enc(planted);
  return d;
}

// The characters of well-formed UTF-8 before end: the bytes that are not continuation
// bytes, 32 at a time.
__attribute__((target("avx2,popcnt"))) int64_t countUtf8(const uint8_t* p, const uint8_t* end) {
  int64_t n = 0;
  const __m256i cont = _mm256_set1_epi8(static_cast<char>(0xBF));  // -65: above it, a lead
  for (; end - p >= 32; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    n +=
        __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, cont))));
  }
  for (; p < end; ++p) n += (*p & 0xC0) != 0x80;
  return n;
}

// The peer: memmem, then the characters before the hit: in AL32UTF8 counted 32 bytes at a
// time, in Shift_JIS by class width.
int64_t byteSearchAndCount(const CharData& d, int occ, Session& s) {
  const auto* h = reinterpret_cast<const uint8_t*>(d.h.data());
  const uint8_t* at = h;
  const uint8_t* hit = nullptr;
  for (int k = 0; k < occ; ++k, at = hit + 1) {
    hit = static_cast<const uint8_t*>(
        memmem(at, static_cast<size_t>(h + d.h.size() - at), d.n.data(), d.n.size()));
    if (!hit) return 0;
  }
  if (std::string(d.cs) == "AL32UTF8") return countUtf8(h, hit) + 1;
  const CharClassTable* t = lxk::classTable(&s.h, &s.ctx);
  int64_t chars = 0;
  for (const uint8_t* p = h; p < hit; p += lxk::classWidth(t, *p)) ++chars;
  return chars + 1;
}

void Chars(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  const size_t len = static_cast<size_t>(state.range(1));
  const int occ = static_cast<int>(state.range(2));
  const bool peer = state.range(3) != 0;
  const CharData d = charData(set, len);
  Session& s = session(d.cs);
  const int64_t want = byteSearchAndCount(d, occ, s);
  if (want == 0 || byInstr(d.h, d.n, 1, occ, 0, s) != want) {
    state.SkipWithError("character position and byte search + count disagree");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(peer ? byteSearchAndCount(d, occ, s)
                                  : byInstr(d.h, d.n, 1, occ, 0, s));
}
BENCHMARK(Chars)
    ->ArgsProduct({{0, 1}, {4, 16}, {1, 10}, {0, 1}})
    ->ArgNames({"sjis", "len", "occ", "peer"});

// Linguistic: text with one accented or kana character in sixteen, a needle that never
// occurs in it.
void Linguistic(benchmark::State& state) {
  static Session* s = [] {
    static Session l("AL32UTF8", "und-u-ks-level2");
    return &l;
  }();
  const size_t size = static_cast<size_t>(state.range(0)) << 10;
  const bool backward = state.range(1) != 0;
  const std::string text = latinText(size, 7);
  const std::string h = sprinkled(text, size - 3);
  const std::string n = "qxzq";
  if (byInstr(h, n, 1, 1, 0, *s) != 0 || byInstr(h, n, -1, 1, 0, *s) != 0) {
    state.SkipWithError("forward and backward disagree");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(byInstr(h, n, backward ? -1 : 1, 1, 0, *s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(h.size()));
}
BENCHMARK(Linguistic)
    ->ArgsProduct({{4, 64}, {0, 1}})
    ->ArgNames({"kib", "back"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
