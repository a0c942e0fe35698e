// The byte finder behind every binary INSTR search, against a naive search: random
// haystacks over small alphabets (many candidates pass the filter), every range of starts
// crossing the vector blocks' edges, in exactly-sized buffers so that the sanitizer build
// catches a load past the given bytes.
#include "search/instr_find.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using lxk::instr::findBackward;
using lxk::instr::findForward;
using lxk::instr::kNone;

uint64_t naiveForward(const std::vector<uint8_t>& h, uint64_t from, uint64_t last,
                      const std::vector<uint8_t>& n) {
  for (uint64_t s = from; s <= last; ++s)
    if (std::equal(n.begin(), n.end(), h.begin() + s)) return s;
  return kNone;
}

uint64_t naiveBackward(const std::vector<uint8_t>& h, uint64_t lowest, uint64_t from,
                       const std::vector<uint8_t>& n) {
  for (uint64_t s = from + 1; s-- > lowest;)
    if (std::equal(n.begin(), n.end(), h.begin() + s)) return s;
  return kNone;
}

TEST(InstrFind, AgreesWithANaiveSearch) {
  std::mt19937 rng(99);
  for (int k = 0; k < 3000; ++k) {
    const size_t hl = 1 + rng() % (k % 4 == 0 ? 6000 : 300);
    const unsigned alphabet = 2 + rng() % 3;
    const uint8_t base = rng() % 2 ? 'a' : 0xF0;
    std::vector<uint8_t> h(hl);
    for (uint8_t& b : h) b = static_cast<uint8_t>(base + rng() % alphabet);
    const size_t nl = 1 + rng() % std::min<size_t>(hl, k % 4 == 0 ? 200 : 70);
    std::vector<uint8_t> n(nl);
    if (rng() % 2) {
      const size_t at = rng() % (hl - nl + 1);
      std::copy(h.begin() + at, h.begin() + at + nl, n.begin());
    } else {
      for (uint8_t& b : n) b = static_cast<uint8_t>(base + rng() % alphabet);
    }
    const uint64_t lastStart = hl - nl;
    const uint64_t a = rng() % (lastStart + 1), b = rng() % (lastStart + 1);
    const uint64_t lo = std::min(a, b), hi = std::max(a, b);
    ASSERT_EQ(findForward(h.data(), lo, hi, n.data(), nl), naiveForward(h, lo, hi, n))
        << hl << " " << nl << " [" << lo << ", " << hi << "]";
    ASSERT_EQ(findForward(h.data(), 0, lastStart, n.data(), nl), naiveForward(h, 0, lastStart, n));
    ASSERT_EQ(findBackward(h.data(), lo, hi, n.data(), nl), naiveBackward(h, lo, hi, n))
        << hl << " " << nl << " [" << lo << ", " << hi << "]";
    ASSERT_EQ(findBackward(h.data(), 0, lastStart, n.data(), nl),
              naiveBackward(h, 0, lastStart, n));
  }
}

}  // namespace
