// The UTF-8 check, every form, against ICU's U8_NEXT (an independent decoder that follows
// Unicode's definition of well-formed UTF-8) on generated strings whose characters, errors
// and lengths fall on every side of the forms' 8-, 16- and 32-byte blocks.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "frame/each_form.h"
#include "lxk/lxk.h"

namespace {

using Form = uint64_t (*)(const uint8_t*, uint64_t);

uint64_t exported(const uint8_t* p, uint64_t n) {
  return lxkUtf8Check(p, n);
}

// Every form's table the processor has, and the exported entry.
std::vector<std::pair<const char*, Form>> forms() {
  std::vector<std::pair<const char*, Form>> f = {{"exported", exported}};
  formtest::forEachForm([&](const lxk::simd::Kernels& k) { f.push_back({k.name, k.utf8Check}); });
  return f;
}

uint64_t reference(const std::string& s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return static_cast<uint64_t>(at);
  }
  return s.size();
}

// Runs every form on s in a heap block of exactly its size.
void expectAll(const std::string& s, const std::string& label) {
  const uint64_t want = reference(s);
  const fixture::Exact exact(s);
  for (const auto& [name, form] : forms())
    ASSERT_EQ(form(exact.data(), exact.size()), want) << name << " on " << label;
}

using fixture::hex;

TEST(Utf8Check, Cases) {
  // Each well-formed form at its edges, each cut, overlong, surrogate and value above
  // U+10FFFF, and stray or extra continuation bytes.
  const char* const cases[] = {"",
                               "a",
                               "\x7F",
                               "\xC2\x80",
                               "\xC3\xA9",
                               "\xDF\xBF",
                               "\xE4\xB8\xAD",
                               "\xEF\xBF\xBF",
                               "\xF0\x9F\x98\x80",
                               "\x80",
                               "\xBF",
                               "a\xBF",
                               "\xC0\x80",
                               "\xC1\xBF",
                               "\xC2",
                               "\xDF",
                               "\xE0\x80\x80",
                               "\xE0\x9F\xBF",
                               "\xE0\xA0\x80",
                               "\xE0\xA0",
                               "\xE0",
                               "\xED\x9F\xBF",
                               "\xED\xA0\x80",
                               "\xED\xBF\xBF",
                               "\xED\xA0",
                               "\xEE\x80\x80",
                               "\xF0\x8F\xBF\xBF",
                               "\xF0\x80\x80\x80",
                               "\xF0\x90\x80\x80",
                               "\xF0\x90\x80",
                               "\xF0\x90",
                               "\xF0",
                               "\xF4\x8F\xBF\xBF",
                               "\xF4\x90\x80\x80",
                               "\xF4\x8F\xBF",
                               "\xF5\x80\x80\x80",
                               "\xF7\xBF\xBF\xBF",
                               "\xF8\x88\x80\x80\x80",
                               "\xFF",
                               "\xFE",
                               "\xE4\xB8",
                               "\xF0\x9F\x98",
                               "\xE4\xB8\xAD\xAD",
                               "\xC3\xA9\xA9",
                               "\xF0\x9F\x98\x80\x80",
                               "\xC3"
                               "a",
                               "\xE4\xB8"
                               "a",
                               "\xF0\x9F\x98"
                               "a",
                               "\xE4\xC3\xA9"};
  // Before each case: ASCII (which the forms pass over in whole blocks) or two- and
  // three-byte characters (which they check), of every length that puts the case at every
  // offset of a 32-byte block and across the edges of the first three; after it: nothing,
  // ASCII, or more characters.
  const std::string fills[] = {"x", "\xC3\xA9", "\xE4\xB8\xAD"};
  const std::string tails[] = {"", "tail of ascii bytes that fill a block",
                               "\xD0\x96\xE4\xB8\xAD and \xF0\x9F\x98\x80 more"};
  for (const char* c : cases)
    for (const std::string& fill : fills)
      for (size_t pad = 0; pad <= 100; ++pad) {
        std::string head;
        while (head.size() + fill.size() <= pad) head += fill;
        head.append(pad - head.size(), 'x');
        for (const std::string& tail : tails) {
          const std::string s = head + c + tail;
          expectAll(s, hex(s));
        }
      }
}

TEST(Utf8Check, GeneratedText) {
  std::mt19937 rng(20270103);
  const std::string pieces[] = {"a",
                                "Z",
                                " ",
                                "\xC3\xA9",
                                "\xD0\x96",
                                "\xE4\xB8\xAD",
                                "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF",
                                "\xEF\xBF\xBF",
                                "\xED\x9F\xBF"};
  const std::string faults[] = {
      "\x80",         "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8",
      "\xF0\x9F\x98", "\xC3",     "\xFF",         "\xF8\x88\x80\x80"};
  for (int round = 0; round < 4000; ++round) {
    std::string s;
    const int count = static_cast<int>(rng() % 90);
    const bool asciiRuns = rng() % 2;
    for (int k = 0; k < count; ++k)
      s += asciiRuns && rng() % 3 ? std::string(rng() % 40, 'q') : pieces[rng() % 11];
    if (rng() % 3) s.insert(rng() % (s.size() + 1), faults[rng() % 9]);
    if (rng() % 4 == 0 && !s.empty()) s.resize(rng() % s.size());
    expectAll(s, hex(s));
  }
}

TEST(Utf8Check, EveryTwoAndThreeByteString) {
  // Every string of two bytes, and of three with a lead byte first, at an offset that puts
  // it across a 32-byte block boundary.
  for (int a = 0x80; a < 0x100; ++a)
    for (int b = 0; b < 0x100; ++b) {
      const std::string two = std::string(30, 'x') + char(a) + char(b);
      expectAll(two, hex(two));
      if (a >= 0xE0)
        for (int c : {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0}) {
          const std::string three = two + char(c) + "\x80";
          expectAll(three, hex(three));
        }
    }
}

}  // namespace
