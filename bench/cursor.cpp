// Cursor, count and display operations beside ICU used directly on the same 64 KiB text:
// character counts (U8_NEXT over UTF-8; ucnv_toUChars and u_countChar32 for Shift_JIS),
// composed-character steps (a character break iterator over a UTF-8 UText) and display
// columns (U8_NEXT with the East Asian Width property). Each pair's answers are checked
// equal before timing; ours and the peer are separate benchmarks of one program.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/nls.h"
#include "lxk/session.h"

namespace {

// Owns the handle and context that lxnOpen fills, and aborts when the open fails, so nothing is
// measured without its character set. The benchmarks keep it as a function static: it opens on the
// first call, ahead of the timed loop, and later calls reuse it.
struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  explicit Session(const char* name) {
    if (lxnOpen(name, nullptr, &h, &ctx) != LXN_OK) abort();
  }
};

// About 64 KiB of UTF-8: mostly ASCII words, with accented letters, combining marks, CJK,
// Hangul syllables and emoji.
const std::string& mixedText() {
  static const std::string text = [] {
    static const char* pieces[] = {
        "word ",        "caf\xC3\xA9 ",     "e\xCC\x81",     "\xE4\xB8\xAD\xE6\x96\x87",
        "\xED\x95\x9C", "\xF0\x9F\x98\x80", "na\xC3\xAFve ", "text, "};
    // The fixed seed gives the same text on every run. The modulus below must equal the number of
    // pieces, and whole pieces are appended, so the text never ends inside a character; it can
    // pass 65536 by at most 6 bytes, the longest piece being 7.
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < 65536) s += pieces[rng() % 8];
    return s;
  }();
  return text;
}

// The same text with only what Shift_JIS holds.
const std::string& sjisText() {
  static const std::string text = [] {
    // The second bytes 0x7B, 0x65 and 0x58 lie in the ASCII range, so bytes can't be classed one
    // at a time: each four-byte piece is two characters.
    static const char* pieces[] = {"word ", "\x93\xFA\x96\x7B", "\x83\x65\x83\x58", "text, "};
    std::mt19937 rng(9);
    std::string s;
    while (s.size() < 65536) s += pieces[rng() % 4];
    return s;
  }();
  return text;
}

uint64_t icuCountUtf8(const std::string& s) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  uint64_t count = 0;
  while (i < n) {
    UChar32 c;
    // Moves i past one code point, or past an ill-formed sequence, which also counts as one. An e
    // with a combining accent (3 bytes) counts as 2 here but is one composed step in icuClusters.
    U8_NEXT(s.data(), i, n, c);
    ++count;
  }
  return count;
}

// buf needs one unit per input byte plus one for the terminating NUL, which n leaves out. Counting
// code points makes a surrogate pair one character.
uint64_t icuCountConverted(UConverter* cv, const std::string& s, std::vector<UChar>& buf) {
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(cv, buf.data(), static_cast<int32_t>(buf.size()), s.data(),
                            static_cast<int32_t>(s.size()), &e);
  return static_cast<uint64_t>(u_countChar32(buf.data(), n));
}

uint64_t icuClusters(icu::BreakIterator* it, const std::string& s) {
  UErrorCode e = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &e);
  it->setText(&text, e);
  uint64_t count = 0;
  // The boundary from first() is the text's start and isn't counted; each later one closes a
  // cluster, so empty text gives 0.
  for (int32_t b = it->first(); (b = it->next()) != icu::BreakIterator::DONE;) ++count;
  utext_close(&text);
  return count;
}

// Opens a new cursor on each call, so every pass starts at the beginning and its time includes the
// open, as icuClusters includes its setText.
uint64_t lxkClusters(Session& s, const std::string& text) {
  CharCursor c;
  lxmopen(text.data(), text.size(), &c, &s.h, &s.ctx, 0);
  uint64_t count = 0;
  while (lxoSkip(&c, 1, 0x4000, &s.ctx)) ++count;
  return count;
}

uint64_t icuColumns(const std::string& s) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  uint64_t cols = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) continue;
    // Hangul medial vowels and final consonants are letters by category, so the test above misses
    // them; they join the preceding syllable and take no column.
    if (c >= 0x1160 && c <= 0x11FF) continue;
    int w = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    // Ambiguous width counts as 1: an accented e takes 1 column, a CJK ideograph or a Hangul
    // syllable 2.
    cols += (w == U_EA_WIDE || w == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return cols;
}

// Doesn't stop the caller: after SkipWithError the timed loop that follows runs no iterations and
// the benchmark is reported as failed.
void check(benchmark::State& state, uint64_t ours, uint64_t peer) {
  if (ours != peer) state.SkipWithError("answers differ");
}

void BM_CountUtf8_lxk(benchmark::State& state) {
  static Session s("AL32UTF8");
  const std::string& t = mixedText();
  check(state, lxsCntChar(t.data(), t.size(), 0x20001000, &s.h, &s.ctx), icuCountUtf8(t));
  for (auto _ : state)
    benchmark::DoNotOptimize(lxsCntChar(t.data(), t.size(), 0x20001000, &s.h, &s.ctx));
  state.SetBytesProcessed(state.iterations() * t.size());
}
void BM_CountUtf8_icu(benchmark::State& state) {
  const std::string& t = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(icuCountUtf8(t));
  state.SetBytesProcessed(state.iterations() * t.size());
}

void BM_CountSjis_lxk(benchmark::State& state) {
  static Session s("SHIFT_JIS");
  const std::string& t = sjisText();
  UErrorCode e = U_ZERO_ERROR;
  // Converter and buffer serve only the check and are closed before timing starts.
  UConverter* cv = ucnv_open("ibm-943_P15A-2003", &e);
  std::vector<UChar> buf(t.size() + 1);
  check(state, lxsCntChar(t.data(), t.size(), 0x20001000, &s.h, &s.ctx),
        icuCountConverted(cv, t, buf));
  ucnv_close(cv);
  for (auto _ : state)
    benchmark::DoNotOptimize(lxsCntChar(t.data(), t.size(), 0x20001000, &s.h, &s.ctx));
  state.SetBytesProcessed(state.iterations() * t.size());
}
void BM_CountSjis_icu(benchmark::State& state) {
  const std::string& t = sjisText();
  UErrorCode e = U_ZERO_ERROR;
  UConverter* cv = ucnv_open("ibm-943_P15A-2003", &e);
  std::vector<UChar> buf(t.size() + 1);
  // The converter and buffer are reused, so the time covers conversion and counting but not
  // ucnv_open or allocation.
  for (auto _ : state) benchmark::DoNotOptimize(icuCountConverted(cv, t, buf));
  ucnv_close(cv);
  state.SetBytesProcessed(state.iterations() * t.size());
}

void BM_ComposedSteps_lxk(benchmark::State& state) {
  static Session s("AL32UTF8");
  const std::string& t = mixedText();
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), e));
  check(state, lxkClusters(s, t), icuClusters(it.get(), t));
  for (auto _ : state) benchmark::DoNotOptimize(lxkClusters(s, t));
  state.SetBytesProcessed(state.iterations() * t.size());
}
void BM_ComposedSteps_icu(benchmark::State& state) {
  const std::string& t = mixedText();
  UErrorCode e = U_ZERO_ERROR;
  // Built once outside the loop; only setting the text and stepping are timed.
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), e));
  for (auto _ : state) benchmark::DoNotOptimize(icuClusters(it.get(), t));
  state.SetBytesProcessed(state.iterations() * t.size());
}

void BM_Columns_lxk(benchmark::State& state) {
  static Session s("AL32UTF8");
  const std::string& t = mixedText();
  check(state, lxsCntDisp(t.data(), t.size(), 0x20000000, &s.h, &s.ctx), icuColumns(t));
  for (auto _ : state)
    benchmark::DoNotOptimize(lxsCntDisp(t.data(), t.size(), 0x20000000, &s.h, &s.ctx));
  state.SetBytesProcessed(state.iterations() * t.size());
}
void BM_Columns_icu(benchmark::State& state) {
  const std::string& t = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(icuColumns(t));
  state.SetBytesProcessed(state.iterations() * t.size());
}

// Registration order is run order, which puts each pair's results side by side.
BENCHMARK(BM_CountUtf8_lxk);
BENCHMARK(BM_CountUtf8_icu);
BENCHMARK(BM_CountSjis_lxk);
BENCHMARK(BM_CountSjis_icu);
BENCHMARK(BM_ComposedSteps_lxk);
BENCHMARK(BM_ComposedSteps_icu);
BENCHMARK(BM_Columns_lxk);
BENCHMARK(BM_Columns_icu);

}  // namespace

BENCHMARK_MAIN();
