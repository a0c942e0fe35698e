// UPPER/LOWER, TRIM, CONCAT, LPAD/RPAD and byte SUBSTR beside their peers: ICU's UTF-8 case
// mapping, a 256-entry table loop, and a per-row memcpy. Every pair is checked for equal
// output before it is timed. Each benchmark times the kernel and its peer in turn within
// every iteration, so that both meet the same machine load; the kernel's time is the
// reported one, and the counter peer_ratio is the peer's time over the kernel's (above 1:
// faster). The row benchmarks also time a floor: an out-of-line function with the entry's
// argument list that only copies the row's answer (bench/floor/edit_floor.cpp), so that
// floor_ratio, the peer's time over the floor's, shows what the call alone costs.
#include <benchmark/benchmark.h>
#include <string.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"
#include "paired.h"

// The floor stubs (bench/floor/edit_floor.cpp), with the entries' argument lists.
namespace lxkfloor {
const void* trim(uint64_t* outLen, void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                 const void* set, uint64_t setLen, uint32_t options, uint32_t* errorCode,
                 const CharsetHandle* h, NlsContext* ctx);
uint64_t concat(void* out, uint64_t cap, const void* first, uint64_t firstLen, const void* second,
                uint64_t secondLen, uint32_t* errorCode, const CharsetHandle* h, NlsContext* ctx);
uint64_t pad(void* out, uint64_t outCap, const void* src, uint64_t srcLen, const void* pad,
             uint64_t padLen, uint64_t target, uint32_t options, uint32_t* errorCode,
             const CharsetHandle* h, NlsContext* ctx);
const uint8_t* substr(uint64_t* outLength, void* out, uint64_t outCapacity, const void* source,
                      uint64_t sourceLength, int32_t position, int32_t length, uint32_t options,
                      uint32_t* reserved, const CharsetHandle* h, NlsContext* ctx);
}  // namespace lxkfloor

namespace {

struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  explicit Session(const char* name) {
    if (lxnOpen(name, nullptr, &h, &ctx) != LXN_OK) abort();
  }
};

Session& utf8() {
  static Session s("AL32UTF8");
  return s;
}
Session& latin1() {
  static Session s("ISO-8859-1");
  return s;
}

std::string u8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// About size bytes of words: mostly ASCII (a few accented Latin letters), or mostly
// Cyrillic.
std::string text(size_t size, bool cyrillic, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string t;
  while (t.size() < size) {
    const int len = 2 + rng() % 9;
    for (int i = 0; i < len; ++i) {
      const uint32_t r = rng() % 100;
      if (cyrillic)
        t += r < 92 ? u8(0x410 + rng() % 64) : std::string(1, static_cast<char>('a' + rng() % 26));
      else
        t += r < 97 ? std::string(1, static_cast<char>((r & 1 ? 'a' : 'A') + rng() % 26))
                    : u8(0xE0 + rng() % 28);
    }
    t += rng() % 8 ? ' ' : '.';
  }
  return t;
}

// Rows of about rowLen bytes each, cut on a character boundary, with their offsets.
struct Rows {
  std::string data;
  std::vector<uint32_t> start, len;
};
Rows rows(size_t count, size_t rowLen, bool cyrillic) {
  Rows r;
  const std::string t = text(count * rowLen + 64, cyrillic, 5);
  size_t p = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t n = rowLen;
    while (n > 0 && (static_cast<uint8_t>(t[p + n]) & 0xC0) == 0x80) --n;
    r.start.push_back(static_cast<uint32_t>(r.data.size()));
    r.len.push_back(static_cast<uint32_t>(n));
    r.data.append(t, p, n);
    p += n;
  }
  return r;
}

UCaseMap* icuMap() {
  static UCaseMap* m = [] {
    UErrorCode e = U_ZERO_ERROR;
    UCaseMap* c = ucasemap_open("", 0, &e);
    if (U_FAILURE(e)) abort();
    return c;
  }();
  return m;
}

// UPPER or LOWER by lxk: simple mappings, or with the linguistic bit the full ones (which
// are ICU's case mapping functions' too).
uint64_t oursCase(const std::string& in, std::string& out, bool upper, bool full = false) {
  Session& s = utf8();
  return lxkToUL(out.data(), out.size(), in.data(), in.size(),
                 (upper ? LXK_CASE_UPPER : LXK_CASE_LOWER) | (full ? LXK_CASE_LINGUISTIC : 0),
                 nullptr, &s.h, &s.ctx);
}
int32_t icuCase(const std::string& in, std::string& out, bool upper) {
  UErrorCode e = U_ZERO_ERROR;
  return upper ? ucasemap_utf8ToUpper(icuMap(), out.data(), out.size(), in.data(), in.size(), &e)
               : ucasemap_utf8ToLower(icuMap(), out.data(), out.size(), in.data(), in.size(), &e);
}

bool sameCase(const std::string& in, bool upper, bool full = false) {
  std::string a(in.size() * 3 + 16, '\0'), b(in.size() * 3 + 16, '\0');
  const uint64_t na = oursCase(in, a, upper, full);
  const int32_t nb = icuCase(in, b, upper);
  return na == static_cast<uint64_t>(nb) && memcmp(a.data(), b.data(), na) == 0;
}

// About size bytes of words as a document mixes them: English, accented Latin (Latin-1 and
// a Latin Extended-A pair), Russian and CJK.
std::string mixedText(size_t size) {
  static const char* const kWords[] = {"data",  "value", "ocean",  "river", "über",   "café",
                                       "naïve", "déjà",  "Köln",   "São",   "cœur",   "мир",
                                       "город", "книга", "Москва", "中文",  "日本語", "東京",
                                       "漢字",  "世界",  "the",    "and",   "of",     "is"};
  std::mt19937 rng(7);
  std::string t;
  while (t.size() < size) {
    if (!t.empty()) t += ' ';
    t += kWords[rng() % (sizeof kWords / sizeof *kWords)];
  }
  return t;
}

enum Script { kAscii, kCyrillic, kMixed };

const std::string& mib(Script script) {
  static const std::string t[3] = {text(1 << 20, false), text(1 << 20, true), mixedText(1 << 20)};
  return t[script];
}

// ---- 1 MiB of UTF-8 text ----
template <bool Upper, Script Kind, bool Full = false>
void CaseText(benchmark::State& state) {
  const std::string& in = mib(Kind);
  if (!sameCase(in, Upper, Full)) {
    state.SkipWithError("outputs differ");
    return;
  }
  std::string out(in.size() * 3 + 16, '\0');
  paired(
      state, in.size(),
      [&] {
        benchmark::DoNotOptimize(oursCase(in, out, Upper, Full));
        benchmark::ClobberMemory();
      },
      [&] {
        benchmark::DoNotOptimize(icuCase(in, out, Upper));
        benchmark::ClobberMemory();
      });
}
BENCHMARK(CaseText<true, kAscii>)->Name("UpperAsciiText/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseText<false, kAscii>)->Name("LowerAsciiText/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseText<true, kCyrillic>)->Name("UpperCyrillicText/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseText<false, kCyrillic>)->Name("LowerCyrillicText/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseText<true, kMixed>)->Name("UpperMixedText/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseText<false, kMixed>)->Name("LowerMixedText/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseText<true, kAscii, true>)
    ->Name("LinguisticUpperAsciiText/lxk_vs_icu")
    ->UseManualTime();
BENCHMARK(CaseText<true, kCyrillic, true>)
    ->Name("LinguisticUpperCyrillicText/lxk_vs_icu")
    ->UseManualTime();
BENCHMARK(CaseText<false, kCyrillic, true>)
    ->Name("LinguisticLowerCyrillicText/lxk_vs_icu")
    ->UseManualTime();

// INITCAP of 1 MiB of mixed words against ICU's own title casing (its word breaks agree
// with INITCAP's on words between spaces).
void InitcapMixedText(benchmark::State& state) {
  const std::string& in = mib(kMixed);
  Session& s = utf8();
  uint32_t err = 0;
  const auto ours = [&](std::string& out) {
    return lxkInitcap(out.data(), out.size(), in.data(), in.size(), &err, &s.h, &s.ctx);
  };
  const auto icu = [&](std::string& out) {
    UErrorCode e = U_ZERO_ERROR;
    return ucasemap_utf8ToTitle(icuMap(), out.data(), out.size(), in.data(), in.size(), &e);
  };
  std::string a(in.size() * 3 + 16, '\0'), b(a.size(), '\0');
  const uint64_t na = ours(a);
  if (na != static_cast<uint64_t>(icu(b)) || memcmp(a.data(), b.data(), na) != 0) {
    state.SkipWithError("outputs differ");
    return;
  }
  paired(
      state, in.size(),
      [&] {
        benchmark::DoNotOptimize(ours(a));
        benchmark::ClobberMemory();
      },
      [&] {
        benchmark::DoNotOptimize(icu(b));
        benchmark::ClobberMemory();
      });
}
BENCHMARK(InitcapMixedText)->Name("InitcapMixedText/lxk_vs_icu")->UseManualTime();

// ---- 1M rows of 16 bytes ----
const Rows& caseRows(bool cyrillic) {
  static const Rows r[2] = {rows(1 << 20, 16, false), rows(1 << 20, 16, true)};
  return r[cyrillic];
}

template <bool Upper, bool Cyrillic>
void CaseRows(benchmark::State& state) {
  const Rows& r = caseRows(Cyrillic);
  if (!sameCase(r.data, Upper)) {
    state.SkipWithError("outputs differ");
    return;
  }
  Session& s = utf8();
  char out[64];
  paired(
      state, r.data.size(),
      [&] {
        uint64_t total = 0;
        for (size_t i = 0; i < r.len.size(); ++i) {
          total += lxkToUL(out, sizeof out, r.data.data() + r.start[i], r.len[i],
                           Upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, nullptr, &s.h, &s.ctx);
          benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
      },
      [&] {
        uint64_t total = 0;
        for (size_t i = 0; i < r.len.size(); ++i) {
          const char* p = r.data.data() + r.start[i];
          UErrorCode e = U_ZERO_ERROR;
          total += Upper ? ucasemap_utf8ToUpper(icuMap(), out, sizeof out, p, r.len[i], &e)
                         : ucasemap_utf8ToLower(icuMap(), out, sizeof out, p, r.len[i], &e);
          benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
      });
}
BENCHMARK(CaseRows<true, false>)->Name("UpperAsciiRows16/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseRows<false, false>)->Name("LowerAsciiRows16/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseRows<true, true>)->Name("UpperCyrillicRows16/lxk_vs_icu")->UseManualTime();
BENCHMARK(CaseRows<false, true>)->Name("LowerCyrillicRows16/lxk_vs_icu")->UseManualTime();

// ---- Single-byte UPPER against a 256-entry table ----
const std::string& latinText() {
  static const std::string t = [] {
    std::mt19937 rng(9);
    std::string s(1 << 20, ' ');
    for (char& c : s) c = static_cast<char>(rng() % 8 ? 0x20 + rng() % 0x5F : 0xC0 + rng() % 0x40);
    return s;
  }();
  return t;
}
const uint8_t* latinUpperTable() {
  static uint8_t t[256];
  for (int b = 0; b < 256; ++b) {
    const UChar32 u = u_toupper(b);
    t[b] = static_cast<uint8_t>(u < 256 ? u : b);
  }
  return t;
}

void UpperSingleByte(benchmark::State& state) {
  const std::string& in = latinText();
  const uint8_t* t = latinUpperTable();
  std::string out(in.size(), '\0'), ref(in.size(), '\0');
  Session& s = latin1();
  for (size_t i = 0; i < in.size(); ++i) ref[i] = static_cast<char>(t[static_cast<uint8_t>(in[i])]);
  lxkToUL(out.data(), out.size(), in.data(), in.size(), LXK_CASE_UPPER, nullptr, &s.h, &s.ctx);
  if (out != ref) {
    state.SkipWithError("outputs differ");
    return;
  }
  paired(
      state, in.size(),
      [&] {
        lxkToUL(out.data(), out.size(), in.data(), in.size(), LXK_CASE_UPPER, nullptr, &s.h,
                &s.ctx);
        benchmark::ClobberMemory();
      },
      [&] {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(in.data());
        uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
        for (size_t i = 0, n = in.size(); i < n; ++i) o[i] = t[src[i]];
        benchmark::ClobberMemory();
      });
}
BENCHMARK(UpperSingleByte)->Name("UpperSingleByte/lxk_vs_table")->UseManualTime();

// ---- TRIM of the space in multibyte sets against the byte loop that is TRIM there ----

// The space trimmed from both ends byte by byte: what TRIM of the default set is in the
// UTF-8 family, and in Shift_JIS and IBM930 for rows that end in a one-byte character.
inline uint64_t trimSpaces(const char* p, uint64_t n, char space, const char** start) {
  uint64_t b = 0, e = n;
  while (b < e && p[b] == space) ++b;
  while (e > b && p[e - 1] == space) --e;
  *start = p + b;
  return e - b;
}

enum class Mb { Utf8, ShiftJis, Ibm930 };

Session& sessionOf(Mb set) {
  static Session sjis("SHIFT_JIS"), ibm930("IBM930");
  return set == Mb::Utf8 ? utf8() : set == Mb::ShiftJis ? sjis : ibm930;
}

// About 4 MiB of rows of about rowLen bytes of text, each with a space before and a full
// stop and a space after. In Shift_JIS and IBM930 the letters the set does not have are
// hiragana, double-byte characters there.
Rows multibyteRows(size_t rowLen, bool cyrillic, Mb set) {
  Rows r = rows(std::max<size_t>(4, (4 << 20) / rowLen), rowLen, cyrillic), out;
  for (size_t i = 0; i < r.len.size(); ++i) {
    std::string row = " " + r.data.substr(r.start[i], r.len[i]) + ". ";
    if (set != Mb::Utf8) {
      std::string kana;
      for (size_t k = 0; k < row.size(); ++k) {
        const auto c = static_cast<uint8_t>(row[k]);
        if (c < 0x80) {
          kana += row[k];
        } else if ((c & 0xC0) == 0xC0) {
          kana += u8(0x3041 + c % 0x50);
        }
      }
      std::string enc(kana.size() * 2 + 8, '\0');
      uint64_t n = 0;
      if (lxnFromUtf8(&sessionOf(set).h, kana.data(), kana.size(), enc.data(), enc.size(), &n,
                      nullptr) != LXN_OK)
        abort();
      row.assign(enc.data(), n);
    }
    out.start.push_back(static_cast<uint32_t>(out.data.size()));
    out.len.push_back(static_cast<uint32_t>(row.size()));
    out.data += row;
  }
  return out;
}

template <Mb Set, bool Cyrillic>
void TrimMultibyteRows(benchmark::State& state) {
  const Rows r = multibyteRows(static_cast<size_t>(state.range(0)), Cyrillic, Set);
  Session& s = sessionOf(Set);
  const char space = Set == Mb::Ibm930 ? '\x40' : ' ';
  auto ours = [&](size_t i, const char** start) {
    uint64_t len = 0;
    *start = static_cast<const char*>(lxkTrim(&len, nullptr, 0, r.data.data() + r.start[i],
                                              r.len[i], nullptr, 0, 4, nullptr, &s.h, &s.ctx));
    return len;
  };
  for (size_t i = 0; i < r.len.size(); ++i) {
    const char *a, *b;
    if (ours(i, &a) != trimSpaces(r.data.data() + r.start[i], r.len[i], space, &b) || a != b) {
      state.SkipWithError("outputs differ");
      return;
    }
  }
  paired(
      state, r.data.size(),
      [&] {
        uint64_t total = 0;
        const char* p;
        for (size_t i = 0; i < r.len.size(); ++i) total += ours(i, &p);
        benchmark::DoNotOptimize(total);
      },
      [&] {
        uint64_t total = 0;
        const char* p;
        for (size_t i = 0; i < r.len.size(); ++i)
          total += trimSpaces(r.data.data() + r.start[i], r.len[i], space, &p);
        benchmark::DoNotOptimize(total);
      });
}
BENCHMARK(TrimMultibyteRows<Mb::Utf8, false>)
    ->Name("TrimUtf8Rows/lxk_vs_byte_loop")
    ->Arg(64)
    ->Arg(200)
    ->Arg(1 << 20)
    ->UseManualTime();
BENCHMARK(TrimMultibyteRows<Mb::Utf8, true>)
    ->Name("TrimUtf8CyrillicRows/lxk_vs_byte_loop")
    ->Arg(64)
    ->Arg(200)
    ->UseManualTime();
BENCHMARK(TrimMultibyteRows<Mb::ShiftJis, false>)
    ->Name("TrimShiftJisRows/lxk_vs_byte_loop")
    ->Arg(64)
    ->Arg(200)
    ->UseManualTime();
BENCHMARK(TrimMultibyteRows<Mb::Ibm930, true>)
    ->Name("TrimIbm930KanaRows/lxk_vs_byte_loop")
    ->Arg(64)
    ->Arg(200)
    ->Arg(1 << 20)
    ->UseManualTime();

// ---- TRIM, CONCAT, LPAD/RPAD and byte SUBSTR in a single-byte set against a per-row memcpy ----
struct SbRows {
  std::string data;
  size_t rowLen;
  size_t count;
};
const SbRows& sbRows(size_t rowLen) {
  static SbRows r16{{}, 16, 1 << 20}, r64{{}, 64, 1 << 20};
  SbRows& r = rowLen == 16 ? r16 : r64;
  if (r.data.empty()) {
    std::mt19937 rng(4);
    r.data.resize(r.rowLen * r.count);
    for (size_t i = 0; i < r.count; ++i) {
      char* p = r.data.data() + i * r.rowLen;
      for (size_t k = 0; k < r.rowLen; ++k) p[k] = static_cast<char>('a' + rng() % 26);
      p[0] = p[1] = p[r.rowLen - 1] = ' ';
    }
  }
  return r;
}

enum class Op { Trim, Concat, Lpad, Rpad, Substr };

// SUBSTR's range in bytes.
constexpr int32_t kSubstrPos = 3, kSubstrLen = 5;

// One row through the kernel (Floor false) or through the floor stub with the same
// arguments; returns the bytes written to out.
template <bool Floor>
inline uint64_t runOp(Op op, const char* p, size_t n, char* out, size_t cap, Session& s) {
  uint64_t len = 0;
  uint32_t err = 0;
  switch (op) {
    case Op::Trim:
      (Floor ? lxkfloor::trim : lxkTrim)(&len, out, cap, p, n, nullptr, 0, 4, &err, &s.h, &s.ctx);
      return len;
    case Op::Concat:
      return (Floor ? lxkfloor::concat : lxkConcat)(out, cap, p, n / 2, p + n / 2, n - n / 2, &err,
                                                    &s.h, &s.ctx);
    case Op::Lpad:
      return (Floor ? lxkfloor::pad : lxkPad)(out, cap, p, n, "xy", 2, n + 4, 1, &err, &s.h,
                                              &s.ctx);
    case Op::Rpad:
      return (Floor ? lxkfloor::pad : lxkPad)(out, cap, p, n, "xy", 2, n + 4, 0, &err, &s.h,
                                              &s.ctx);
    case Op::Substr:
      (Floor ? lxkfloor::substr : lxkSubstr)(&len, out, cap, p, n, kSubstrPos, kSubstrLen,
                                             LXK_OPT_BYTES, nullptr, &s.h, &s.ctx);
      return len;
  }
  return 0;
}

// The peer's copy of one row: the whole row, or for SUBSTR the range (position and length
// checked per row, as any SUBSTR must).
inline uint64_t peerOp(Op op, const char* p, size_t n, char* out) {
  if (op == Op::Substr) {
    const size_t start = kSubstrPos - 1 < n ? kSubstrPos - 1 : n;
    const size_t k = n - start < size_t{kSubstrLen} ? n - start : size_t{kSubstrLen};
    memcpy(out, p + start, k);
    return k;
  }
  memcpy(out, p, n);
  return n;
}

template <Op O>
void SingleByteRows(benchmark::State& state) {
  const SbRows& r = sbRows(static_cast<size_t>(state.range(0)));
  Session& s = latin1();
  char out[128];
  // The kernel's and the floor's results checked against the plain computation on a
  // sample of rows.
  for (size_t i = 0; i < 1000; ++i) {
    const char* p = r.data.data() + i * r.rowLen;
    std::string want;
    const std::string row(p, r.rowLen);
    if (O == Op::Trim) want = row.substr(2, r.rowLen - 3);
    if (O == Op::Concat) want = row;
    if (O == Op::Lpad) want = "xyxy" + row;
    if (O == Op::Rpad) want = row + "xyxy";
    if (O == Op::Substr) want = row.substr(kSubstrPos - 1, kSubstrLen);
    uint64_t n = runOp<false>(O, p, r.rowLen, out, sizeof out, s);
    if (std::string(out, n) != want) {
      state.SkipWithError("kernel output differs");
      return;
    }
    n = runOp<true>(O, p, r.rowLen, out, sizeof out, s);
    if (std::string(out, n) != want) {
      state.SkipWithError("floor output differs");
      return;
    }
  }
  paired(
      state, r.data.size(),
      [&] {
        uint64_t total = 0;
        for (size_t i = 0; i < r.count; ++i) {
          total += runOp<false>(O, r.data.data() + i * r.rowLen, r.rowLen, out, sizeof out, s);
          benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
      },
      [&] {
        uint64_t total = 0;
        for (size_t i = 0; i < r.count; ++i) {
          total += peerOp(O, r.data.data() + i * r.rowLen, r.rowLen, out);
          benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
      },
      [&] {
        uint64_t total = 0;
        for (size_t i = 0; i < r.count; ++i) {
          total += runOp<true>(O, r.data.data() + i * r.rowLen, r.rowLen, out, sizeof out, s);
          benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
      });
}
BENCHMARK(SingleByteRows<Op::Trim>)
    ->Name("TrimRows/lxk_vs_memcpy")
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime();
BENCHMARK(SingleByteRows<Op::Concat>)
    ->Name("ConcatRows/lxk_vs_memcpy")
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime();
BENCHMARK(SingleByteRows<Op::Lpad>)
    ->Name("LpadRows/lxk_vs_memcpy")
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime();
BENCHMARK(SingleByteRows<Op::Rpad>)
    ->Name("RpadRows/lxk_vs_memcpy")
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime();
BENCHMARK(SingleByteRows<Op::Substr>)
    ->Name("SubstrByteRows/lxk_vs_memcpy")
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
