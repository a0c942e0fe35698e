// REGEXP beside its peers on the same rows, every answer checked equal first:
//   Rows/<set>/<pattern>/<bytes>: REGEXP_LIKE over 2000 rows of 16, 64 or 256 bytes, and
//       COUNT over a 1 MiB document (bytes 0), against ICU called directly with one reused
//       matcher (the engine's floor: UTF-8 through ICU's UTF-8 UText, the other sets
//       converted with an ICU converter per row or document) and, in AL32UTF8, PCRE2
//       with and without JIT. Each iteration times every peer in turn; the counters give
//       each peer's time over ours (icu < 1.1 means the wrappers add less than 10%).
//   Changing/<set>: a pattern that changes by row (compiled for each row).
//   Lob: COUNT over a 1 MiB UCS2 document read through LobAccess callbacks in 4 KiB
//       chunks, against the plain form on the same bytes in memory.
#include <benchmark/benchmark.h>
#include <string.h>
#include <unicode/regex.h>
#include <unicode/ucnv.h>
#include <unicode/utext.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"

#if defined(LXK_WITH_PCRE2)
// Must come before the include: pcre2.h uses it to map names such as pcre2_compile to their 8-bit
// forms, which take UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace {

// One character set, held as the handle and context that the lxk calls take, with the ICU
// converter name for the same encoding.
struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  const char* icuName;
  explicit Session(const char* set, const char* icu) : icuName(icu) {
    lxnOpen(set, nullptr, &h, &ctx);
  }
  std::string enc(const std::string& utf8) const {
    // Allows four output bytes for each UTF-8 byte and four more, so even an empty input has a
    // buffer; the string is then cut to the n bytes written.
    std::string out(4 * utf8.size() + 4, '\0');
    uint64_t n = 0;
    if (lxnFromUtf8(&h, utf8.data(), utf8.size(), out.data(), out.size(), &n, nullptr) != LXN_OK)
      abort();
    out.resize(n);
    return out;
  }
};

// Text of words, order numbers, phone numbers and repeated words, with Japanese in between.
std::string text(std::mt19937& r, size_t bytes, bool japanese) {
  static const char* words[] = {"alpha", "beta", "gamma", "delta", "order",
                                "the",   "cat",  "ORD-",  "value", "note"};
  static const char* jp[] = {"日本", "東京", "注文", "番号"};
  std::string s;
  while (s.size() < bytes) {
    // Of the 14 equally likely draws, 0 to 9 pick a word, 10 a phone number, 11 a repeated word,
    // and 12 and 13 a Japanese word or "x".
    const int k = static_cast<int>(r() % 14);
    if (k < 10) {
      s += words[k];
      // Word 7 is "ORD-", so the digits follow it directly, as in "ORD-48213", and the order
      // number patterns have something to match.
      if (k == 7) s += std::to_string(r() % 100000);
    } else if (k == 10) {
      // The offsets fix the widths at three and four digits, 100-1000 to 999-9999, which is the
      // shape the [[:digit:]] pattern looks for.
      s += std::to_string(100 + r() % 900) + "-" + std::to_string(1000 + r() % 9000);
    } else if (k == 11) {
      s += "the the";
    } else if (japanese) {
      s += jp[r() % 4];
    } else {
      s += "x";
    }
    s += ' ';
  }
  // Cut back to whole characters within the size.
  while (s.size() > bytes) s.pop_back();
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  // The loop above removed trailing continuation bytes, so a lead byte left here has lost its
  // character. A cut after E6 97 drops 97, then E6. A whole Japanese character ending at the limit
  // goes too, so a row can be up to three bytes short.
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

// The three pattern arrays are parallel: rows uses one index for all of them, and registerAll runs
// that index from 0 to 5. A pattern added or moved in one must be changed in the others and in
// that loop.
const char* kPatterns[] = {
    "ORD",        "^ORD-[0-9]+", "alpha|beta|gamma", "[[:digit:]]{3}-[[:digit:]]{4}",
    "(\\w+) \\1", "[a-z]+"};
// The same patterns in ICU's and PCRE2's syntax.
const char* kIcuPatterns[] = {
    "ORD",        "^ORD-[0-9]+", "alpha|beta|gamma", "[[:digit:]]{3}-[[:digit:]]{4}",
    "(\\w+) \\1", "[a-z]+"};
const char* kPcrePatterns[] = {
    "ORD",        "^ORD-[0-9]+", "alpha|beta|gamma", "[[:digit:]]{3}-[[:digit:]]{4}",
    "(\\w+) \\1", "[a-z]+"};

struct Data {
  // Entry i of both vectors is the same text, which is what lets answers from peers reading
  // different encodings be compared.
  std::vector<std::string> utf8, bytes;  // rows (or one document) as UTF-8 and in the set
};

Data makeRows(const Session& s, size_t rowBytes, size_t rows, bool japanese) {
  // The fixed seed gives the same rows in every run, and the same rows to every pattern of one set
  // and size.
  std::mt19937 r(42);
  Data d;
  for (size_t i = 0; i < rows; ++i) {
    d.utf8.push_back(text(r, rowBytes, japanese));
    d.bytes.push_back(s.enc(d.utf8.back()));
  }
  return d;
}

// ICU called directly: one matcher, reset on each input.
struct IcuPeer {
  // Declared before matcher so that it is destroyed after it; an ICU matcher refers to its pattern
  // for as long as it lives.
  std::unique_ptr<icu::RegexPattern> pattern;
  std::unique_ptr<icu::RegexMatcher> matcher;
  UConverter* cnv = nullptr;
  std::vector<UChar> buf;
  bool utf8;
  IcuPeer(const char* p, const char* icuName) : utf8(!strcmp(icuName, "UTF-8")) {
    UErrorCode e = U_ZERO_ERROR;
    UParseError pe;
    pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(p), 0, pe, e));
    matcher.reset(pattern->matcher(e));
    if (!utf8) cnv = ucnv_open(icuName, &e);
    if (U_FAILURE(e)) abort();
  }
  ~IcuPeer() {
    if (cnv) ucnv_close(cnv);
  }
  // Sets the input; the text must stay while the matcher works on it.
  void reset(const std::string& bytes, UText* ut) {
    UErrorCode e = U_ZERO_ERROR;
    if (utf8) {
      // The UText reads the row's bytes in place, so no conversion is timed for UTF-8.
      utext_openUTF8(ut, bytes.data(), static_cast<int64_t>(bytes.size()), &e);
    } else {
      // One UTF-16 unit for each input byte, plus one for the terminating zero. The vector keeps
      // its capacity, so later rows of the same size allocate nothing.
      buf.resize(bytes.size() + 1);
      int32_t n = ucnv_toUChars(cnv, buf.data(), static_cast<int32_t>(buf.size()), bytes.data(),
                                static_cast<int32_t>(bytes.size()), &e);
      // The UText points into buf, so the next reset overwrites this input; finish with one text
      // before setting another.
      utext_openUChars(ut, buf.data(), n, &e);
    }
    matcher->reset(ut);
  }
  int64_t like(const std::string& bytes) {
    UText ut = UTEXT_INITIALIZER;
    reset(bytes, &ut);
    UErrorCode e = U_ZERO_ERROR;
    // Searches from index 0 for a match anywhere and stops at the first. The result becomes 0 or
    // 1, so a sum over rows is the number of rows that match.
    const bool found = matcher->find(0, e);
    utext_close(&ut);
    return found;
  }
  int64_t count(const std::string& bytes) {
    UText ut = UTEXT_INITIALIZER;
    reset(bytes, &ut);
    UErrorCode e = U_ZERO_ERROR;
    // Each find continues after the previous match, so matches are counted without overlap.
    int64_t n = 0;
    while (matcher->find(e)) ++n;
    utext_close(&ut);
    return n;
  }
};

#if defined(LXK_WITH_PCRE2)
// Owns code and md and frees both in its destructor, so it is passed by reference; a copy would
// share the same pointers.
struct PcrePeer {
  pcre2_code* code;
  pcre2_match_data* md;
  bool jit;
  PcrePeer(const char* p, bool useJit) : jit(useJit) {
    int err;
    PCRE2_SIZE off;
    // UTF makes the matcher read characters rather than bytes, and UCP gives \w and [[:digit:]]
    // their Unicode meaning, as in ICU, so that the counts can agree.
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p), PCRE2_ZERO_TERMINATED,
                         PCRE2_UTF | PCRE2_UCP, &err, &off, nullptr);
    if (!code) abort();
    // Aborts when JIT compilation fails, so the interpreter's time cannot appear under the JIT's
    // name.
    if (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) abort();
    md = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~PcrePeer() {
    pcre2_match_data_free(md);
    pcre2_code_free(code);
  }
  // The subject's UTF-8 is checked on its first search only, as a caller that knows it
  // valid would.
  int match(const std::string& s, size_t at) {
    auto sp = reinterpret_cast<PCRE2_SPTR>(s.data());
    // Checking again at each search would scan the rest of the document for every match counted.
    // The option matters to pcre2_match; pcre2_jit_match leaves such checks out anyway.
    const uint32_t options = at ? PCRE2_NO_UTF_CHECK : 0;
    return jit ? pcre2_jit_match(code, sp, s.size(), at, options, md, nullptr)
               : pcre2_match(code, sp, s.size(), at, options, md, nullptr);
  }
  // A match returns a positive number, while no match and errors are negative.
  int64_t like(const std::string& s) { return match(s, 0) >= 0; }
  int64_t count(const std::string& s) {
    int64_t n = 0;
    size_t at = 0;
    // The whole subject is passed with a start offset, so ^ still matches only at the real
    // beginning. Offset s.size() is allowed because an empty match can occur at the end.
    while (at <= s.size() && match(s, at) >= 0) {
      ++n;
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(md);
      // A match over 3 to 8 continues at 8. An empty match must move on or the loop would never
      // end: at 0 before a three-byte character it goes to 1, and the next line skips to 3,
      // keeping the start on a character boundary as the unchecked search requires.
      at = v[1] == v[0] ? v[1] + 1 : v[1];
      while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    }
    return n;
  }
};
#endif

using Clock = std::chrono::steady_clock;

// Returns the seconds f took and hands its result out through answer, so the caller can keep the
// work from being optimized away.
template <class F>
double timed(F&& f, int64_t& answer) {
  const auto t0 = Clock::now();
  answer = f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times every form in turn in every iteration; the total time of each.
std::vector<double> times(benchmark::State& state,
                          const std::vector<std::function<int64_t()>>& forms) {
  std::vector<double> t(forms.size(), 0.0);
  for (auto _ : state) {
    // The time the library reports covers all forms together; only the totals in t separate them.
    // All forms run equally often, so totals can be divided directly.
    for (size_t i = 0; i < forms.size(); ++i) {
      int64_t a;
      t[i] += timed(forms[i], a);
      benchmark::DoNotOptimize(a);
    }
  }
  return t;
}

// A rowBytes of 0 selects one document and counting; any other size selects 2000 rows and LIKE.
void rows(benchmark::State& state, const char* set, const char* icuName, int pattern,
          size_t rowBytes) {
  Session s(set, icuName);
  const bool doc = rowBytes == 0;
  // The size is in UTF-8 bytes before conversion to the set. Japanese is mixed in for every set
  // but AL32UTF8, whose rows are plain ASCII.
  const Data d =
      makeRows(s, doc ? (1 << 20) : rowBytes, doc ? 1 : 2000, strcmp(set, "AL32UTF8") != 0);
  RegexpPattern p{};
  const std::string pat = s.enc(kPatterns[pattern]);
  if (lxkRegexpComp(&p, pat.data(), pat.size(), 0, nullptr, 0, 0, nullptr, &s.h, &s.ctx) != 0)
    abort();
  IcuPeer icu(kIcuPatterns[pattern], icuName);
  auto ours = [&] {
    int64_t n = 0;
    for (const std::string& b : d.bytes)
      n += doc ? static_cast<int64_t>(lxkRegexpCount(&p, b.data(), b.size(), 1, &s.h, &s.ctx))
               : lxkRegexpLike(&p, b.data(), b.size(), &s.h, &s.ctx);
    return n;
  };
  auto viaIcu = [&] {
    int64_t n = 0;
    for (const std::string& b : d.bytes) n += doc ? icu.count(b) : icu.like(b);
    return n;
  };
  const int64_t want = ours();
  // SkipWithError does not return from here; it makes the timing loop run no iterations and marks
  // the benchmark as failed.
  if (viaIcu() != want) state.SkipWithError("ICU answers differently");
#if defined(LXK_WITH_PCRE2)
  const bool pcre = !strcmp(set, "AL32UTF8");
  PcrePeer interp(kPcrePatterns[pattern], false), jit(kPcrePatterns[pattern], true);
  auto viaPcre = [&](PcrePeer& peer) {
    int64_t n = 0;
    for (const std::string& b : d.utf8) n += doc ? peer.count(b) : peer.like(b);
    return n;
  };
  if (pcre && (viaPcre(interp) != want || viaPcre(jit) != want))
    state.SkipWithError("PCRE2 answers differently");
#endif
  // The counters below rely on this order: 0 ours, 1 ICU, 2 PCRE2 interpreted, 3 PCRE2 with JIT.
  std::vector<std::function<int64_t()>> forms = {ours, viaIcu};
#if defined(LXK_WITH_PCRE2)
  if (pcre) {
    forms.push_back([&] { return viaPcre(interp); });
    forms.push_back([&] { return viaPcre(jit); });
  }
#endif
  const std::vector<double> t = times(state, forms);
  state.counters["ours_over_icu"] = t[0] / t[1];
  // Four forms exist only when PCRE2 is built in and the set is AL32UTF8.
  if (t.size() == 4) {
    state.counters["ours_over_pcre2"] = t[0] / t[2];
    state.counters["ours_over_pcre2_jit"] = t[0] / t[3];
  }
  state.counters["answer"] = static_cast<double>(want);
  lxkRegexpFree(&p, 0, nullptr, nullptr);
}

// A pattern that changes by row: compiled, used and freed for each row.
void changing(benchmark::State& state, const char* set, const char* icuName) {
  Session s(set, icuName);
  const Data d = makeRows(s, 64, 2000, strcmp(set, "AL32UTF8") != 0);
  std::vector<std::string> pats;
  // Sixteen patterns, ORD-0[0-9]* to ORD-15[0-9]*, taken in turn, so neighbouring rows never share
  // one. They are encoded here, outside the timed work.
  for (int i = 0; i < 16; ++i) pats.push_back(s.enc("ORD-" + std::to_string(i) + "[0-9]*"));
  auto ours = [&] {
    int64_t n = 0;
    for (size_t i = 0; i < d.bytes.size(); ++i) {
      const std::string& pat = pats[i % pats.size()];
      RegexpPattern p{};
      lxkRegexpComp(&p, pat.data(), pat.size(), 0, nullptr, 0, 0, nullptr, &s.h, &s.ctx);
      n += lxkRegexpLike(&p, d.bytes[i].data(), d.bytes[i].size(), &s.h, &s.ctx);
      lxkRegexpFree(&p, 0, nullptr, nullptr);
    }
    return n;
  };
  auto viaIcu = [&] {
    int64_t n = 0;
    for (size_t i = 0; i < d.bytes.size(); ++i) {
      // A new peer for each row puts the ICU compilation in the timing, and for sets other than
      // UTF-8 the opening of a converter too.
      IcuPeer peer(("ORD-" + std::to_string(i % pats.size()) + "[0-9]*").c_str(), icuName);
      n += peer.like(d.bytes[i]);
    }
    return n;
  };
  if (viaIcu() != ours()) state.SkipWithError("ICU answers differently");
  const std::vector<double> t = times(state, {ours, viaIcu});
  state.counters["ours_over_icu"] = t[0] / t[1];
}

// A LOB over a string in memory; the callbacks get the object back through their void pointer c.
struct MemoryLob {
  const std::string* data;
  static uint16_t read(uint64_t offset, uint64_t* count, void* buffer, uint64_t size, void* c,
                       uint64_t) {
    const std::string& d = *static_cast<MemoryLob*>(c)->data;
    // count holds the bytes wanted on entry and the bytes delivered on return. With 10000 bytes, a
    // 4096-byte read at 8192 delivers 1808. Testing the offset first keeps the unsigned
    // subtraction from wrapping.
    const uint64_t n = offset >= d.size() ? 0 : std::min({*count, size, d.size() - offset});
    memcpy(buffer, d.data() + offset, n);
    *count = n;
    return 0;
  }
  static uint16_t length(void* c, uint64_t* bytes, uint64_t* chars) {
    *bytes = static_cast<MemoryLob*>(c)->data->size();
    *chars = *bytes / 2;
    return 0;
  }
};

void lob(benchmark::State& state) {
  Session s("UCS2", "UTF-16BE");
  std::mt19937 r(7);
  // The text is ASCII, so each of its roughly 1 << 20 bytes becomes two in UCS2.
  const std::string doc = s.enc(text(r, 1 << 20, false));
  RegexpPattern p{};
  const std::string pat = s.enc("[a-z]+");
  lxkRegexpComp(&p, pat.data(), pat.size(), 0, nullptr, 0, 0, nullptr, &s.h, &s.ctx);
  // Holds only a pointer to doc, as access does to m, so both must outlive the calls.
  MemoryLob m{&doc};
  LobAccess access{4096, MemoryLob::read, &m, nullptr, nullptr, MemoryLob::length};
  auto plainForm = [&] {
    return static_cast<int64_t>(lxkRegexpCount(&p, doc.data(), doc.size(), 1, &s.h, &s.ctx));
  };
  auto lobForm = [&] {
    return static_cast<int64_t>(lxkRegexpCountLob(&p, &access, 1, &s.h, &s.ctx));
  };
  if (plainForm() != lobForm()) state.SkipWithError("the forms answer differently");
  // The LOB form comes first here, so t[0] / t[1] is its cost relative to memory.
  const std::vector<double> t = times(state, {lobForm, plainForm});
  state.counters["lob_over_memory"] = t[0] / t[1];
  lxkRegexpFree(&p, 0, nullptr, nullptr);
}

// Both names in an entry must mean the same encoding, since ICU decodes bytes that Session
// encoded.
const struct {
  const char* set;
  const char* icu;
} kSets[] = {
    {"AL32UTF8", "UTF-8"}, {"SHIFT_JIS", "ibm-943_P15A-2003"}, {"IBM930", "ibm-930_P120-1999"}};

int registerAll() {
  for (const auto& set : kSets) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      // Pattern 5, [a-z]+, runs on the document only; the others run on three row sizes and the
      // document.
      const std::vector<size_t> sizes =
          pattern == 5 ? std::vector<size_t>{0} : std::vector<size_t>{16, 64, 256, 0};
      for (size_t bytes : sizes) {
        const std::string name = std::string("Rows/") + set.set + "/" + kPatterns[pattern] + "/" +
                                 (bytes ? std::to_string(bytes) : std::string("doc"));
        // Captures by value because the benchmark runs after registerAll has returned and its loop
        // variables are gone.
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
          rows(st, set.set, set.icu, pattern, bytes);
        })->Unit(benchmark::kMicrosecond);
      }
    }
    benchmark::RegisterBenchmark((std::string("Changing/") + set.set).c_str(),
                                 [=](benchmark::State& st) { changing(st, set.set, set.icu); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Lob", lob)->Unit(benchmark::kMicrosecond);
  return 0;
}

// Initializing this constant runs the registration before main, which then finds the benchmarks in
// place.
const int kRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
