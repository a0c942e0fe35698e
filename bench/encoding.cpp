// The conversion test beside ICU's conversion (ucnv_convertEx from UTF-8 into a scratch
// buffer, and with a counting SUBSTITUTE callback on text with losses), its ASCII prefix
// beside a plain read loop, and ASCIISTR and UNISTR beside plain reference loops. Every pair
// is checked for equal answers before it is timed; each iteration times the kernel and its
// peer in turn, and the counter peer_ratio is the peer's time over the kernel's (above 1:
// faster).
#include <benchmark/benchmark.h>
#include <string.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf8.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"
#include "paired.h"

namespace {

constexpr size_t kSize = 1 << 20;

struct Set {
  CharsetHandle h{};
  NlsContext ctx{};
  explicit Set(const char* name) {
    if (lxnOpen(name, nullptr, &h, &ctx) != LXN_OK) abort();
  }
  const CharsetData* data() const { return ctx.tables->charsetDataTable[h.tableIndex]; }
};

std::string u8(char32_t c) {
  char b[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(b, n, static_cast<UChar32>(c));
  return std::string(b, static_cast<size_t>(n));
}

// About kSize bytes of words of letters from the ranges, separated by spaces; ascii is the
// share (in percent) of ASCII letters. Only characters the target holds are taken.
std::string text(const char* target, std::vector<std::pair<char32_t, char32_t>> ranges, int ascii,
                 uint32_t seed = 1) {
  Set t(target);
  std::vector<std::string> pool;
  for (auto [lo, hi] : ranges)
    for (char32_t c = lo; c <= hi; ++c) {
      const std::string s = u8(c);
      char out[16];
      uint64_t n = 0;
      if (lxnFromUtf8(&t.h, s.data(), s.size(), out, sizeof out, &n, nullptr) == LXN_OK)
        pool.push_back(s);
    }
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < kSize) {
    for (int i = 0, len = 2 + static_cast<int>(rng() % 8); i < len; ++i) {
      if (pool.empty() || static_cast<int>(rng() % 100) < ascii)
        s += static_cast<char>('a' + rng() % 26);
      else
        s += pool[rng() % pool.size()];
    }
    s += ' ';
  }
  return s;
}

struct Icu {
  UConverter* from;
  UConverter* to;
  explicit Icu(const char* target) {
    UErrorCode e = U_ZERO_ERROR;
    from = ucnv_open("UTF-8", &e);
    to = ucnv_open(target, &e);
    if (U_FAILURE(e)) abort();
  }
  ~Icu() {
    ucnv_close(from);
    ucnv_close(to);
  }
  // The converted length; errors counted through the SUBSTITUTE callback when counting.
  int64_t convert(const std::string& s, std::vector<char>& scratch) {
    UErrorCode e = U_ZERO_ERROR;
    char* o = scratch.data();
    const char* in = s.data();
    ucnv_convertEx(to, from, &o, scratch.data() + scratch.size(), &in, in + s.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &e);
    return U_SUCCESS(e) ? o - scratch.data() : -1;
  }
};

struct Counter {
  int64_t count = 0;
};
void countingSubstitute(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                        int32_t length, UChar32 cp, UConverterCallbackReason reason,
                        UErrorCode* e) {
  if (reason <= UCNV_IRREGULAR) ++static_cast<Counter*>(const_cast<void*>(context))->count;
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, cp, reason, e);
}

// The conversion test from AL32UTF8 on lossless text against ICU's conversion.
void convTest(benchmark::State& state, const char* target, const char* icuName,
              const std::string& s, bool losses) {
  Set utf8("AL32UTF8"), t(target);
  Icu icu(icuName);
  Counter counter;
  if (losses) {
    UErrorCode e = U_ZERO_ERROR;
    ucnv_setFromUCallBack(icu.to, countingSubstitute, &counter, nullptr, nullptr, &e);
  } else {
    UErrorCode e = U_ZERO_ERROR;
    ucnv_setFromUCallBack(icu.to, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  }
  std::vector<char> scratch(s.size() * 4 + 16);
  const int32_t ours = lxkCSConvTest(t.data(), s.data(), utf8.data(), s.size(), 0, &utf8.ctx);
  const int64_t theirs = icu.convert(s, scratch);
  // Lossless: the converted length, or 0 when nothing changes. With losses: minus the
  // converted length, and ICU substituted.
  const bool same = losses ? (ours == -theirs && counter.count > 0)
                           : (ours == theirs || (ours == 0 && theirs == int64_t(s.size())));
  if (!same) {
    state.SkipWithError(
        ("answers differ: " + std::to_string(ours) + " vs " + std::to_string(theirs)).c_str());
    return;
  }
  paired(
      state, s.size(),
      [&] {
        benchmark::DoNotOptimize(
            lxkCSConvTest(t.data(), s.data(), utf8.data(), s.size(), 0, &utf8.ctx));
      },
      [&] { benchmark::DoNotOptimize(icu.convert(s, scratch)); });
}

const std::string& latin() {
  static const std::string s = text("ISO-8859-1", {{0xC0, 0xFF}}, 90);
  return s;
}
const std::string& cyrillic() {
  static const std::string s = text("WINDOWS-1251", {{0x410, 0x44F}}, 10);
  return s;
}
const std::string& japanese() {
  static const std::string s =
      text("SHIFT_JIS", {{0x3041, 0x3093}, {0x30A1, 0x30F6}, {0x4E00, 0x5FFF}}, 10);
  return s;
}
// Characters of the two- and three-byte planes of EUC-JP, mixed.
const std::string& japaneseEuc() {
  static const std::string s = text("EUC-JP", {{0x4E00, 0x5FFF}}, 10);
  return s;
}
const std::string& mixed() {
  static const std::string s =
      text("AL16UTF16", {{0xC0, 0xFF}, {0x410, 0x44F}, {0x4E00, 0x4FFF}}, 60);
  return s;
}

void BM_ConvTest_Latin1(benchmark::State& st) {
  convTest(st, "ISO-8859-1", "ISO-8859-1", latin(), false);
}
void BM_ConvTest_Windows1251(benchmark::State& st) {
  convTest(st, "WINDOWS-1251", "ibm-5347_P100-1998", cyrillic(), false);
}
void BM_ConvTest_ShiftJis(benchmark::State& st) {
  convTest(st, "SHIFT_JIS", "ibm-943_P15A-2003", japanese(), false);
}
void BM_ConvTest_EucJp(benchmark::State& st) {
  convTest(st, "EUC-JP", "euc-jp-2007", japaneseEuc(), false);
}
void BM_ConvTest_Utf16(benchmark::State& st) {
  convTest(st, "AL16UTF16", "UTF-16BE", mixed(), false);
}
void BM_ConvTest_Latin1Losses(benchmark::State& st) {
  convTest(st, "ISO-8859-1", "ISO-8859-1", cyrillic(), true);
}
void BM_ConvTest_ShiftJisLosses(benchmark::State& st) {
  convTest(st, "SHIFT_JIS", "ibm-943_P15A-2003", cyrillic() + u8(0xE9), true);
}

// A pure-ASCII string: the test reads its prefix alone, against a loop that reads every
// byte until one has bit 7 set.
void BM_ConvTest_AsciiPrefix(benchmark::State& state) {
  Set utf8("AL32UTF8"), t("ISO-8859-1");
  std::string s(kSize, 'a');
  for (size_t i = 0; i < s.size(); i += 7) s[i] = static_cast<char>('a' + i % 26);
  auto plain = [&] {
    size_t i = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size() && p[i] < 0x80) ++i;
    return i;
  };
  lxkCSConvTest(t.data(), s.data(), utf8.data(), s.size(), 0, &utf8.ctx);
  if (utf8.ctx.processedLength != plain()) return state.SkipWithError("answers differ");
  paired(
      state, s.size(),
      [&] {
        benchmark::DoNotOptimize(
            lxkCSConvTest(t.data(), s.data(), utf8.data(), s.size(), 0, &utf8.ctx));
      },
      [&] { benchmark::DoNotOptimize(plain()); });
}

// ---- ASCIISTR and UNISTR against plain loops over UTF-8 ----

const char kHex[] = "0123456789ABCDEF";

void escape(std::string& out, uint32_t unit) {
  out += '\\';
  for (int k = 12; k >= 0; k -= 4) out += kHex[(unit >> k) & 0xF];
}

// ASCIISTR of UTF-8 text, character by character.
size_t asciistrPlain(const std::string& s, std::string& out) {
  out.clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b == '\\')
        escape(out, b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    uint32_t cp;
    if (b < 0xE0) {
      cp = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      i += 2;
    } else {
      cp = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      i += 3;
    }
    escape(out, cp);
  }
  return out.size();
}

// UNISTR into UTF-8 (BMP escapes), character by character.
size_t unistrPlain(const std::string& s, std::string& out) {
  out.clear();
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    uint32_t v = 0;
    for (int k = 1; k <= 4; ++k) v = (v << 4) | static_cast<uint32_t>(digit(s[i + k]));
    i += 5;
    const std::string c = u8(v);
    out += c;
  }
  return out.size();
}

void asciistrBench(benchmark::State& state, const std::string& s) {
  Set utf8("AL32UTF8");
  std::vector<char> buf(s.size() * 5 + 16);
  std::string ref;
  uint32_t err = 0;
  auto ours = [&] {
    return lxkAsciistr(buf.data(), buf.size(), s.data(), s.size(), 0, &err, &utf8.h, &utf8.ctx);
  };
  const int64_t n = ours();
  asciistrPlain(s, ref);
  if (n != static_cast<int64_t>(ref.size()) || memcmp(buf.data(), ref.data(), ref.size()))
    return state.SkipWithError("answers differ");
  paired(
      state, s.size(), [&] { benchmark::DoNotOptimize(ours()); },
      [&] { benchmark::DoNotOptimize(asciistrPlain(s, ref)); });
}

void unistrBench(benchmark::State& state, const std::string& text) {
  Set utf8("AL32UTF8");
  std::string s;
  asciistrPlain(text, s);
  // Escapes only for the non-ASCII characters: the backslashes of the text are none.
  std::vector<char> buf(s.size() * 3 + 16);
  std::string ref;
  uint32_t err = 0;
  auto ours = [&] {
    return lxkUnistr(buf.data(), buf.size(), s.data(), s.size(), 871, &err, &utf8.h, &utf8.h,
                     &utf8.ctx);
  };
  const uint64_t n = ours();
  unistrPlain(s, ref);
  if (err || n != ref.size() || memcmp(buf.data(), ref.data(), ref.size()))
    return state.SkipWithError("answers differ");
  paired(
      state, s.size(), [&] { benchmark::DoNotOptimize(ours()); },
      [&] { benchmark::DoNotOptimize(unistrPlain(s, ref)); });
}

const std::string& mostlyAscii() {
  static const std::string s = text("AL32UTF8", {{0xC0, 0xFF}}, 97);
  return s;
}
const std::string& cjk() {
  static const std::string s = text("AL32UTF8", {{0x4E00, 0x9FFF}}, 5);
  return s;
}

void BM_Asciistr_MostlyAscii(benchmark::State& st) {
  asciistrBench(st, mostlyAscii());
}
void BM_Asciistr_Cjk(benchmark::State& st) {
  asciistrBench(st, cjk());
}
void BM_Unistr_MostlyAscii(benchmark::State& st) {
  unistrBench(st, mostlyAscii());
}
void BM_Unistr_Cjk(benchmark::State& st) {
  unistrBench(st, cjk());
}

BENCHMARK(BM_ConvTest_Latin1)->UseManualTime();
BENCHMARK(BM_ConvTest_Windows1251)->UseManualTime();
BENCHMARK(BM_ConvTest_ShiftJis)->UseManualTime();
BENCHMARK(BM_ConvTest_EucJp)->UseManualTime();
BENCHMARK(BM_ConvTest_Utf16)->UseManualTime();
BENCHMARK(BM_ConvTest_Latin1Losses)->UseManualTime();
BENCHMARK(BM_ConvTest_ShiftJisLosses)->UseManualTime();
BENCHMARK(BM_ConvTest_AsciiPrefix)->UseManualTime();
BENCHMARK(BM_Asciistr_MostlyAscii)->UseManualTime();
BENCHMARK(BM_Asciistr_Cjk)->UseManualTime();
BENCHMARK(BM_Unistr_MostlyAscii)->UseManualTime();
BENCHMARK(BM_Unistr_Cjk)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
