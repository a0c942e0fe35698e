// The dispatch: every form the processor has is offered, the portable one always, and the
// form in force is one of them; each form's byte map agrees with a plain loop.
#include "frame/simd.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "frame/each_form.h"

namespace {

TEST(Simd, TheFormInForceIsOneOfTheTables) {
  ASSERT_NE(lxk::simd::kernelsOf(lxk::simd::Form::kPortable), nullptr);
  const lxk::simd::Kernels& k = lxk::simd::active();
  EXPECT_EQ(&k, lxk::simd::kernelsOf(k.form));
  EXPECT_EQ(&k, &lxk::simd::active());
}

// Threads that meet the first call together all get the one table (run alone, this test
// makes the first choice; under ThreadSanitizer it shows the choice is race-free).
TEST(Simd, ThreadsAtTheFirstCallGetOneTable) {
  const lxk::simd::Kernels* got[8] = {};
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&g] { g = &lxk::simd::active(); });
  for (std::thread& t : threads) t.join();
  for (const auto* g : got) EXPECT_EQ(g, &lxk::simd::active());
}

// LXK_FORCE_SIMD names a form by its table's name; an unknown name, or none, gives the
// widest.
TEST(Simd, TheEnvironmentNamesAForm) {
  const lxk::simd::Kernels* widest = nullptr;
  formtest::forEachForm([&](const lxk::simd::Kernels& k) {
    EXPECT_EQ(&lxk::simd::pick(k.name), &k);
    widest = &k;
  });
  EXPECT_EQ(&lxk::simd::pick(nullptr), widest);
  EXPECT_EQ(&lxk::simd::pick("avx9"), widest);
}

// Maps that touch one row of 16 byte values, several, or all of them, at lengths around the
// vector width; the output is an exact-size heap block.
TEST(Simd, EveryFormsByteMapAgreesWithAPlainLoop) {
  std::mt19937 rng(5);
  formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
    for (int round = 0; round < 200; ++round) {
      uint8_t map[256];
      for (unsigned b = 0; b < 256; ++b) map[b] = static_cast<uint8_t>(b);
      const unsigned touched = round % 3 == 0 ? 1 : round % 3 == 1 ? 5 : 256;
      for (unsigned i = 0; i < touched; ++i) map[rng() % 256] = static_cast<uint8_t>(rng());
      std::vector<uint8_t> src(rng() % 700);
      for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> out(src.size()), want(src.size());
      for (size_t i = 0; i < src.size(); ++i) want[i] = map[src[i]];
      forms.mapBytes(out.data(), src.data(), src.size(), map);
      ASSERT_EQ(out, want) << "round " << round << " length " << src.size();
    }
  });
}

}  // namespace
