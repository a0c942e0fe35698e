// Each form's vector steps of the simple UPPER and LOWER of UTF-8 text against ICU's
// u_toupper and u_tolower: the steps run as the conversion runs them (where they stop, one
// character by the reference, then the steps again), so that every byte they wrote is
// checked, and where they stop is a character boundary. Sources and outputs are exact-size
// heap blocks.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "frame/each_form.h"
#include "frame/simd.h"

namespace {

using fixture::Exact;
using fixture::hex;
using fixture::utf8Of;

// The length of the unit at s[i] (a well-formed sequence, or one byte that begins none) and
// its simple mapping, ill-formed bytes as they are.
size_t mapUnit(const std::string& s, size_t i, bool upper, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t j = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(p, j, static_cast<int32_t>(s.size()), c);
  if (c < 0) {
    out += s[i];
    return 1;
  }
  out += utf8Of(static_cast<char32_t>(upper ? u_toupper(c) : u_tolower(c)));
  return static_cast<size_t>(j) - i;
}

std::string reference(const std::string& s, bool upper) {
  std::string out;
  for (size_t i = 0; i < s.size();) i += mapUnit(s, i, upper, out);
  return out;
}

// The steps from the first unit boundary at or after from on, as the conversion calls
// them; calls counts the calls that ran at least one step.
std::string steps(const lxk::simd::Kernels& forms, const std::string& text, bool upper,
                  size_t from = 0, int* calls = nullptr) {
  const Exact src(text);
  std::vector<bool> boundary(text.size() + 1, false);
  std::string out, ignored;
  for (size_t i = 0; i < text.size();) {
    boundary[i] = true;
    i += mapUnit(text, i, upper, ignored);
  }
  boundary[text.size()] = true;
  size_t i = 0;
  while (i < from) i += mapUnit(text, i, upper, out);
  while (i < text.size()) {
    const size_t room = text.size() - i;
    std::unique_ptr<uint8_t[]> o(new uint8_t[room]);
    const uint64_t r = forms.caseUtf8(o.get(), src.data(), src.size(), i, upper);
    if (r < i || r > text.size() || !boundary[r]) {
      ADD_FAILURE() << "from " << i << " the steps stopped at " << r;
      return out;
    }
    if (calls && r > i) ++*calls;
    out.append(reinterpret_cast<const char*>(o.get()), r - i);
    i = r;
    if (i < text.size()) i += mapUnit(text, i, upper, out);
  }
  return out;
}

void expectSame(const std::string& got, const std::string& want, const std::string& text,
                const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << what << " at byte " << i << ": "
                               << hex(text.substr(i < 8 ? 0 : i - 8, 16));
}

// Every code point of the BMP and some beyond, each between neighbours the steps cover, at
// every offset of a vector.
TEST(CaseUtf8Steps, EveryCodePointMatchesIcu) {
  static const char* const kNeighbours[] = {"a", "é", "ж", "中", "Z", " ", "ѣ", "ő"};
  std::string mixed;
  int k = 0;
  for (UChar32 c = 0; c <= 0x1FFFF; ++c) {
    if (U_IS_SURROGATE(c) || (c > 0xFFFF && c % 7)) continue;
    mixed += kNeighbours[k++ % 8];
    mixed += utf8Of(static_cast<char32_t>(c));
    if (k % 7 == 0) mixed += "xy";
  }
  formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
    for (bool upper : {true, false})
      expectSame(steps(forms, mixed, upper), reference(mixed, upper), mixed,
                 upper ? "UPPER" : "LOWER");
  });
}

// A character the steps cover under both mappings, from each class of them.
std::string coveredChar(std::mt19937& rng) {
  static const char32_t kRanges[][2] = {{0x20, 0x7E},     {0x80, 0xB4},     {0xB6, 0xFE},
                                        {0x14A, 0x177},   {0x400, 0x47F},   {0x800, 0xFFF},
                                        {0x3000, 0x9FFF}, {0xB000, 0xD7A3}, {0xE000, 0xEFFF}};
  const auto& r = kRanges[rng() % (sizeof kRanges / sizeof *kRanges)];
  return utf8Of(r[0] + rng() % (r[1] - r[0] + 1));
}

// A character beside the covered ones (with mappings the steps leave to the general path,
// or of other lengths), or bytes that do not decode: a byte from 0x80 alone, a sequence cut
// short, a surrogate, an overlong form.
std::string otherPiece(std::mt19937& rng) {
  static const char* const kOthers[] = {"ÿ",       "µ", "ſ", "ı",  "İ", "ł", "Ÿ", "ŉ",
                                        "ґ",       "Ω", "ɐ", "Ａ", "Ꙁ", "ⴀ", "😀", "\xED\xA0\x80",
                                        "\xC0\xAF"};
  switch (rng() % 3) {
    case 0:
      return std::string(1, static_cast<char>(0x80 + rng() % 0x80));
    case 1: {
      const std::string c = utf8Of(0x800 + rng() % 0x10F000);
      return c.substr(0, 1 + rng() % (c.size() - 1));
    }
    default:
      return kOthers[rng() % (sizeof kOthers / sizeof *kOthers)];
  }
}

// Random text of the characters the steps cover and of those beside them, at lengths
// around one and two vectors, from every start.
TEST(CaseUtf8Steps, RandomTextAtVectorEdges) {
  std::mt19937 rng(29);
  formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
    for (int round = 0; round < 1500; ++round) {
      std::string t;
      const size_t want = 10 + rng() % 90;
      const bool mixedIn = round % 2 == 0;
      while (t.size() < want) t += mixedIn && rng() % 8 == 0 ? otherPiece(rng) : coveredChar(rng);
      const size_t from = rng() % 3 == 0 ? rng() % t.size() : 0;
      for (bool upper : {true, false}) {
        int calls = 0;
        const std::string got = steps(forms, t, upper, from, &calls);
        ASSERT_EQ(got, reference(t, upper))
            << (upper ? "UPPER " : "LOWER ") << "from " << from << ": " << hex(t);
        // Covered text from its start goes in one call once it has 17 bytes.
        if (!mixedIn && from == 0 && t.size() >= 17 && forms.form != lxk::simd::Form::kPortable) {
          ASSERT_EQ(calls, 1) << hex(t);
        }
      }
    }
  });
}

// Covered text of many vectors: the steps reach its end in one call.
TEST(CaseUtf8Steps, CoveredTextInOneCall) {
  std::string t;
  for (int i = 0; t.size() < 5000; ++i) t += i % 5 ? "Grüße, мир ŋ 中文 " : "ASCII only here, ";
  formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
    for (bool upper : {true, false}) {
      const Exact src(t);
      std::unique_ptr<uint8_t[]> o(new uint8_t[t.size()]);
      const uint64_t r = forms.caseUtf8(o.get(), src.data(), src.size(), 0, upper);
      if (forms.form == lxk::simd::Form::kPortable) {
        EXPECT_EQ(r, 0u);
        continue;
      }
      ASSERT_EQ(r, t.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.get()), r), reference(t, upper));
    }
  });
}

}  // namespace
