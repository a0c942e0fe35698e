// INSTR backward against INSTR forward on random text with malformed bytes in every
// multibyte class: from the end (position -1) a search finds the same occurrences as from
// the start, in the other order, and from any other negative position the occurrences it
// finds are those of the forward list up to one position, none left out.
#include <algorithm>
#include <random>
#include <vector>

#include "instr_support.h"

namespace {

using instrtest::hex;
using instrtest::Session;

// Text in the session's set, or nothing when the set has no such characters.
std::string encodeOrEmpty(const Session& s, const char* utf8) {
  std::string out(64, '\0');
  uint64_t n = 0;
  if (lxnFromUtf8(&s.h, utf8, strlen(utf8), out.data(), out.size(), &n, nullptr) != LXN_OK)
    return {};
  out.resize(n);
  return out;
}

// Every occurrence in the search direction: occurrence 1, 2, ... until none.
std::vector<int64_t> occurrences(Session& s, const std::string& h, const std::string& n,
                                 int32_t pos, uint32_t options) {
  std::vector<int64_t> r;
  for (uint64_t k = 1; k <= h.size() + 1; ++k) {
    const int64_t at = s.instr(h, n, pos, k, options);
    if (at == 0) break;
    r.push_back(at);
  }
  return r;
}

struct Variant {
  const char* set;
  uint32_t options;
};

// Characters (0), bytes (0x10), code points (0x2000) wherever a set takes the option.
const Variant kVariants[] = {
    {"AL32UTF8", 0},  {"AL32UTF8", 0x10},    {"AL32UTF8", 0x2000},  {"UTF8", 0},
    {"UTF8", 0x10},   {"UTF8", 0x2000},      {"UTFE", 0},           {"UTFE", 0x10},
    {"SHIFT_JIS", 0}, {"SHIFT_JIS", 0x10},   {"EUC-JP", 0},         {"EUC-JP", 0x10},
    {"GBK", 0},       {"GBK", 0x10},         {"BIG5", 0},           {"BIG5", 0x10},
    {"EUC-KR", 0},    {"EUC-KR", 0x10},      {"UTF32", 0},          {"UTF32", 0x10},
    {"AL16UTF16", 0}, {"AL16UTF16", 0x10},   {"AL16UTF16", 0x2000}, {"AL32UTF8", 0x4000},
    {"UTF8", 0x4000}, {"AL16UTF16", 0x4000}, {"UTF32", 0x1000},     {"IBM930", 0},
    {"IBM930", 0x10},
};

TEST(InstrBackward, FindsWhatForwardFindsOnMalformedText) {
  // Bytes that begin, continue, cut or break characters in one class or another.
  const std::string raw = instrtest::bytes({0x80, 0xFF, 0xC0, 0xAF, 0xC3, 0x81, 0xA1, 0x8E, 0x8F,
                                            0x5C, 0xED, 0xA0, 0xB0, 0xD8, 0xDC, 0x00, 0xF0, 0x90});
  const char* const chars[] = {"a", "b", "\u00E9", "\u4E2D", "\U0001F600", "\uFF71", "\uAC00"};
  std::mt19937 rng(20270103);
  for (const Variant& v : kVariants) {
    Session s(v.set);
    ASSERT_TRUE(s.ok) << v.set;
    std::vector<std::string> pieces;
    for (const char* c : chars)
      if (std::string e = encodeOrEmpty(s, c); !e.empty()) pieces.push_back(e);
    for (int round = 0; round < 1000; ++round) {
      std::string h;
      const int parts = static_cast<int>(rng() % 14);
      for (int k = 0; k < parts; ++k) {
        if (rng() % 3 == 0)
          h += raw[rng() % raw.size()];
        else
          h += pieces[rng() % pieces.size()];
      }
      if (h.empty()) continue;
      // Mostly a piece of the haystack itself, so that there is something to find.
      const size_t at = rng() % h.size();
      const size_t len = 1 + rng() % std::min<size_t>(h.size() - at, 6);
      const std::string n = rng() % 4 ? h.substr(at, len) : pieces[rng() % pieces.size()];

      const std::vector<int64_t> fwd = occurrences(s, h, n, 1, v.options);
      const std::vector<int64_t> back = occurrences(s, h, n, -1, v.options);
      const std::vector<int64_t> want(fwd.rbegin(), fwd.rend());
      ASSERT_EQ(back, want) << v.set << " options " << v.options << ": " << hex(n) << "in "
                            << hex(h);
      for (int32_t p = -2; - p <= static_cast<int32_t>(h.size()); --p) {
        const std::vector<int64_t> from = occurrences(s, h, n, p, v.options);
        if (from.empty()) continue;
        std::vector<int64_t> upTo;
        for (int64_t x : want)
          if (x <= from.front()) upTo.push_back(x);
        ASSERT_EQ(from, upTo) << v.set << " options " << v.options << " position " << p << ": "
                              << hex(n) << "in " << hex(h);
      }
    }
  }
}

}  // namespace
