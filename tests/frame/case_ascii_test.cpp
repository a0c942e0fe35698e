// Each form's case map of an ASCII run against a plain loop: the run's length, its letters
// of one case flipped, and past the run only the source's bytes as they are or mapped, into
// a buffer of its own (exact size) and in place.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include "frame/each_form.h"
#include "frame/simd.h"

namespace {

TEST(CaseAscii, EveryFormAgreesWithAPlainLoop) {
  std::mt19937 rng(11);
  formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
    for (int round = 0; round < 3000; ++round) {
      const size_t n = rng() % (round % 10 == 0 ? 300 : 70);
      std::unique_ptr<uint8_t[]> src(new uint8_t[n]), out(new uint8_t[n]);
      for (size_t i = 0; i < n; ++i) src[i] = static_cast<uint8_t>(0x20 + rng() % 0x5F);
      if (n && round % 4) src[rng() % n] = static_cast<uint8_t>(0x80 + rng() % 0x80);
      for (uint8_t lo : {uint8_t{'a'}, uint8_t{'A'}}) {
        size_t run = 0;
        while (run < n && src[run] < 0x80) ++run;
        memset(out.get(), 0xA5, n);
        const uint64_t k = forms.caseAscii(out.get(), src.get(), n, lo);
        ASSERT_EQ(k, run) << "round " << round << " length " << n;
        for (size_t i = 0; i < n; ++i) {
          const uint8_t c = src[i];
          const uint8_t mapped = c >= lo && c < lo + 26 ? c ^ 0x20 : c;
          if (i < run) {
            ASSERT_EQ(out[i], mapped) << "round " << round << " byte " << i;
          } else if (out[i] != 0xA5 && out[i] != c) {
            ASSERT_EQ(out[i], mapped) << "round " << round << " byte " << i << " past the run";
          }
        }
        std::vector<uint8_t> inPlace(src.get(), src.get() + n);
        ASSERT_EQ(forms.caseAscii(inPlace.data(), inPlace.data(), n, lo), run);
        for (size_t i = 0; i < run; ++i) ASSERT_EQ(inPlace[i], out[i]) << "in place, byte " << i;
        for (size_t i = run; i < n; ++i) {
          const uint8_t c = src[i];
          const bool letter = c >= lo && c < lo + 26;
          ASSERT_TRUE(inPlace[i] == c || (letter && inPlace[i] == (c ^ 0x20)))
              << "in place, byte " << i;
        }
      }
    }
  });
}

}  // namespace
