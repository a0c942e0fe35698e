// The conversion test's passes over UTF-8, every form, against ICU's U8_NEXT on generated
// strings whose characters and stops fall on every side of the forms' 32-byte blocks, each
// in a heap block of exactly its size.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <string>

#include "common/fixture.h"
#include "frame/each_form.h"

namespace {

using lxk::simd::Kernels;
using lxk::simd::Utf8Counts;

std::string utf8(UChar32 c) {
  char b[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(b, n, c);
  return std::string(b, static_cast<size_t>(n));
}

// What passTwoByte should pass: ASCII, and two-byte characters of the window held by map.
uint64_t twoByteReference(const std::string& s, const uint8_t* map, uint8_t base,
                          uint64_t& twoByte) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && c < 0x80) continue;
    const uint32_t k = static_cast<uint32_t>(c) - ((base & 0x1Fu) << 6);
    if (c < 0x80 || c > 0x7FF || k >= 256 || !((map[k >> 3] >> (k & 7)) & 1)) return at;
    ++twoByte;
  }
  return s.size();
}

TEST(ConvBlocks, PassTwoByteStopsWhereTheReferenceDoes) {
  std::mt19937 rng(20);
  for (int round = 0; round < 3000; ++round) {
    uint8_t map[32];
    for (uint8_t& b : map) b = static_cast<uint8_t>(rng() | rng());  // most codes held
    const auto base = static_cast<uint8_t>(0xC2 + rng() % 27);
    const UChar32 first = (base & 0x1F) << 6;
    // Mostly characters it passes, sometimes anything else, and a cut lead at the end.
    std::string s;
    const int chars = static_cast<int>(rng() % 80);
    for (int k = 0; k < chars; ++k) {
      const uint32_t pick = rng() % 100;
      if (pick < 45) {
        s += static_cast<char>(rng() % 0x80);
      } else if (pick < 96) {
        s += utf8(first + static_cast<UChar32>(rng() % 256));
      } else if (pick < 97) {
        s += utf8(0x80 + static_cast<UChar32>(rng() % 0x780));
      } else if (pick < 98) {
        s += utf8(0x800 + static_cast<UChar32>(rng() % 0xF000));
      } else {
        s += static_cast<char>(0x80 + rng() % 0x80);
      }
    }
    if (rng() % 8 == 0) s += static_cast<char>(base + rng() % 4);
    uint64_t wantTwo = 5;
    const uint64_t want = twoByteReference(s, map, base, wantTwo);
    const fixture::Exact exact(s);
    formtest::forEachForm([&](const Kernels& k) {
      uint64_t two = 5;
      ASSERT_EQ(k.passTwoByte(exact.data(), exact.size(), map, base, two), want)
          << fixture::hex(s, "");
      ASSERT_EQ(two, wantTwo) << fixture::hex(s, "");
    });
  }
}

TEST(ConvBlocks, CountsOfWellFormedText) {
  std::mt19937 rng(21);
  const UChar32 pool[] = {'a', ' ', 0xE9, 0x416, 0x4E2D, 0xFF01, 0xFFFD, 0xFFFF, 0x1F600, 0x10FFFF};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    for (int k = 0, n = static_cast<int>(rng() % 70); k < n; ++k) {
      const UChar32 c = pool[rng() % 10];
      s += c == 0xFFFD && rng() % 4 ? std::string("b") : utf8(c);
    }
    Utf8Counts want{3, 4, false};
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (int32_t i = 0, n = static_cast<int32_t>(s.size()); i < n;) {
      UChar32 c;
      U8_NEXT(p, i, n, c);
      ++want.chars;
      want.four += c > 0xFFFF;
      want.fffd |= c == 0xFFFD;
    }
    const fixture::Exact exact(s);
    formtest::forEachForm([&](const Kernels& k) {
      Utf8Counts got{3, 4, false};
      k.countUtf8(exact.data(), exact.size(), got);
      ASSERT_EQ(got.chars, want.chars) << fixture::hex(s, "");
      ASSERT_EQ(got.four, want.four) << fixture::hex(s, "");
      ASSERT_EQ(got.fffd, want.fffd) << fixture::hex(s, "");
    });
  }
}

}  // namespace
