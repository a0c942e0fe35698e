// One-byte needles: the counted finder (findByteForward, findByteBackward) and lxkInstr's
// byte search that reaches it, against a reference from the list of the byte's offsets and
// against the general plan (the needle found one occurrence after another), in each vector
// form the CPU has. Random haystacks over alphabets of one to four bytes (a block may hold
// up to 64 occurrences), every length up to 300 and some long ones, each in a heap block of
// exactly its size, so that the sanitizer build catches a load past it or before it.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "frame/each_form.h"
#include "frame/find.h"
#include "lxk/lxk.h"
#include "search/instr_plan.h"
#include "search/instr_support.h"

namespace {

using lxk::kNone;

// A haystack in a block of exactly its size, the needle's byte and its offsets there.
struct Text {
  std::vector<uint8_t> bytes;
  std::unique_ptr<uint8_t[]> block;
  uint8_t b = 0;
  std::vector<uint64_t> at;  // ascending

  Text(size_t hl, std::mt19937& rng) : bytes(hl), block(new uint8_t[hl + (hl == 0)]) {
    const unsigned alphabet = 1 + rng() % 4;
    const uint8_t base = rng() % 3 == 0 ? 0xF0 : rng() % 2 ? 0x7E : 'a';
    for (uint8_t& c : bytes) c = static_cast<uint8_t>(base + rng() % alphabet);
    // Mostly a byte of the alphabet; sometimes one that never occurs.
    b = static_cast<uint8_t>(base + rng() % (alphabet + 1));
    std::copy(bytes.begin(), bytes.end(), block.get());
    for (uint64_t i = 0; i < hl; ++i)
      if (bytes[i] == b) at.push_back(i);
  }
  const uint8_t* h() const { return block.get(); }
  uint64_t hl() const { return bytes.size(); }

  // The k-th offset holding b counted up from from (at most last), or down from from (at
  // least lowest).
  uint64_t up(uint64_t from, uint64_t last, uint64_t k) const {
    const auto i = static_cast<uint64_t>(std::lower_bound(at.begin(), at.end(), from) - at.begin());
    if (k == 0 || k > at.size() - i || at[i + k - 1] > last) return kNone;
    return at[i + k - 1];
  }
  uint64_t down(uint64_t lowest, uint64_t from, uint64_t k) const {
    const auto i = static_cast<uint64_t>(std::upper_bound(at.begin(), at.end(), from) - at.begin());
    if (k == 0 || k > i || at[i - k] < lowest) return kNone;
    return at[i - k];
  }
  // How many offsets in [lowest, last] hold b.
  uint64_t count(uint64_t lowest, uint64_t last) const {
    return static_cast<uint64_t>(std::upper_bound(at.begin(), at.end(), last) -
                                 std::lower_bound(at.begin(), at.end(), lowest));
  }
};

// lxkInstr's answer for a found offset, or for a plan's outcome.
int64_t result(uint64_t off) {
  return off == kNone ? 0 : static_cast<int64_t>(off) + 1;
}
int64_t result(const lxk::instr::Hit& r) {
  return r.found ? result(r.off) : 0;
}

// The general plan's answers for the byte search with a one-byte needle.
lxk::instr::Env envOf(const Text& t, uint64_t k) {
  lxk::instr::Env e{};
  e.h = t.h();
  e.hl = t.hl();
  e.n = &t.b;
  e.nl = 1;
  e.occurrence = k;
  return e;
}
int64_t planForward(const Text& t, uint64_t from, uint64_t k) {
  const lxk::instr::Env e = envOf(t, k);
  return result(lxk::instr::searchForward<lxk::instr::ByteFwd, lxk::instr::BytesTest>(
      e, from, 0, lxk::instr::lastFit(e), k));
}
int64_t planBackward(const Text& t, uint64_t from, uint64_t k) {
  const lxk::instr::Env e = envOf(t, k);
  return result(
      lxk::instr::searchBackward<lxk::instr::ByteBack>(e, from, lxk::instr::lastFit(e), k));
}

// The occurrences a search is asked for, given how many there are: all of them and one more,
// or, where there are many, the first and last 70 and a few between.
std::vector<uint64_t> occurrences(uint64_t n, std::mt19937& rng) {
  std::vector<uint64_t> ks;
  for (uint64_t k = 1; k <= n + 1; ++k) {
    if (n > 150 && k > 70 && k + 70 < n) {
      k = n - 70;
      for (int r = 0; r < 8; ++r) ks.push_back(71 + rng() % (n - 140));
    }
    ks.push_back(k);
  }
  ks.push_back(UINT64_MAX);
  return ks;
}

// lxkInstr from every start, forward and backward, for the occurrences above: its answer is
// the reference's; the general plan's too, for the first two occurrences and (up to 400)
// the last two (it searches once per occurrence, which the rest would make slow).
void checkInstr(const Text& t, instrtest::Session& s, uint32_t options, std::mt19937& rng) {
  const uint64_t hl = t.hl();
  for (uint64_t p = 1; p <= hl + 1; ++p) {
    if (hl > 400 && p > 70 && p + 70 < hl && rng() % 64 != 0) continue;
    const uint64_t n = p <= hl ? t.count(p - 1, hl - 1) : 0;
    for (uint64_t k : occurrences(n, rng)) {
      const int64_t want = p <= hl ? result(t.up(p - 1, hl - 1, k)) : 0;
      for (int32_t pos : {static_cast<int32_t>(p), -static_cast<int32_t>(p)}) {
        const int64_t w = pos > 0 ? want : p <= hl ? result(t.down(0, hl - p, k)) : 0;
        const int64_t got = lxkInstr(t.h(), hl, &t.b, 1, pos, k, options, &s.h, &s.ctx);
        ASSERT_EQ(got, w) << "hl " << hl << " pos " << pos << " occurrence " << k;
        if (p <= hl && (k <= 2 || (k + 2 > n && n <= 400)) && k != UINT64_MAX) {
          ASSERT_EQ(pos > 0 ? planForward(t, p - 1, k) : planBackward(t, hl - p, k), w)
              << "the general plan: hl " << hl << " pos " << pos << " occurrence " << k;
        }
      }
    }
  }
  EXPECT_EQ(lxkInstr(t.h(), hl, &t.b, 1, 1, 0, options, &s.h, &s.ctx), 0);
  EXPECT_EQ(lxkInstr(t.h(), hl, &t.b, 1, -1, 0, options, &s.h, &s.ctx), 0);
  EXPECT_EQ(lxkInstr(t.h(), hl, &t.b, 1, INT32_MIN, 1, options, &s.h, &s.ctx), 0);
}

// The finder on ranges that start and end anywhere (lxkInstr's always end at the last byte
// going forward and begin at the first going back).
void checkRanges(const lxk::simd::Kernels& forms, const Text& t, std::mt19937& rng) {
  const uint64_t hl = t.hl();
  if (hl == 0) return;
  for (int r = 0; r < 24; ++r) {
    uint64_t lo = rng() % hl, hi = rng() % hl;
    if (lo > hi) std::swap(lo, hi);
    if (r % 3 == 0) hi = std::min(hl - 1, lo + rng() % 130);  // short ranges, inside and at ends
    const uint64_t n = t.count(lo, hi);
    for (uint64_t k : occurrences(n, rng)) {
      ASSERT_EQ(forms.countForward(t.h(), lo, hi, t.b, k), t.up(lo, hi, k))
          << "hl " << hl << " [" << lo << ", " << hi << "] occurrence " << k;
      ASSERT_EQ(forms.countBackward(t.h(), lo, hi, t.b, k), t.down(lo, hi, k))
          << "hl " << hl << " [" << lo << ", " << hi << "] occurrence " << k;
    }
  }
  EXPECT_EQ(forms.countForward(t.h(), 0, hl - 1, t.b, 0), kNone);
  EXPECT_EQ(forms.countBackward(t.h(), 0, hl - 1, t.b, 0), kNone);
}

TEST(InstrOneByte, EveryStartAndOccurrenceAgainstTheReferenceAndThePlan) {
  instrtest::Session latin1("ISO-8859-1"), utf8("AL32UTF8");
  ASSERT_TRUE(latin1.ok && utf8.ok);
  formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
    std::mt19937 rng(41);
    std::vector<size_t> lengths;
    for (size_t hl = 0; hl <= 300; ++hl) lengths.push_back(hl);
    for (size_t hl : {511, 512, 513, 1000, 4095, 4096, 4097, 70001}) lengths.push_back(hl);
    for (size_t hl : lengths) {
      const Text t(hl, rng);
      // Latin-1 searches bytes; AL32UTF8 with 0x40 is asked to.
      if (hl % 2 == 0)
        checkInstr(t, latin1, 0, rng);
      else
        checkInstr(t, utf8, 0x40, rng);
      checkRanges(forms, t, rng);
      if (HasFatalFailure()) return;
    }
  });
}

}  // namespace
