// The byte finder behind every binary INSTR search and LIKE's literal search, each vector
// form's table called directly, against a naive search: random haystacks over small
// alphabets (many candidates pass the filter), every range of starts crossing the vector
// blocks' edges, in exactly-sized buffers so that the sanitizer build catches a load past
// the given bytes.
#include "frame/find.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frame/each_form.h"

namespace {

using formtest::forEachForm;
using lxk::kNone;

// Two pages of bytes between inaccessible pages: a string placed against either guard
// faults on any load past its end or before its start, masked or not.
struct Guarded {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uint8_t* base = nullptr;
  Guarded() {
    void* p = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base = static_cast<uint8_t*>(p);
    mprotect(base, page, PROT_NONE);
    mprotect(base + 3 * page, page, PROT_NONE);
  }
  ~Guarded() {
    if (base) munmap(base, 4 * page);
  }
  // The bytes copied so that they end at the upper guard, or begin at the lower one.
  const uint8_t* place(const std::vector<uint8_t>& b, bool atEnd) {
    uint8_t* at = atEnd ? base + 3 * page - b.size() : base + page;
    if (!b.empty()) memcpy(at, b.data(), b.size());
    return at;
  }
};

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

TEST(ByteFinder, AgreesWithANaiveSearch) {
  forEachForm([](const lxk::simd::Kernels& forms) {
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
      ASSERT_EQ(forms.findForward(h.data(), lo, hi, n.data(), nl), naiveForward(h, lo, hi, n))
          << hl << " " << nl << " [" << lo << ", " << hi << "]";
      ASSERT_EQ(forms.findForward(h.data(), 0, lastStart, n.data(), nl),
                naiveForward(h, 0, lastStart, n));
      ASSERT_EQ(forms.findBackward(h.data(), lo, hi, n.data(), nl), naiveBackward(h, lo, hi, n))
          << hl << " " << nl << " [" << lo << ", " << hi << "]";
      ASSERT_EQ(forms.findBackward(h.data(), 0, lastStart, n.data(), nl),
                naiveBackward(h, 0, lastStart, n));
    }
  });
}

// Every vector form against std::string_view's find and rfind: haystacks of 0 ... 300
// bytes over alphabets of two to four letters (common English letters, so that the filter
// meets many false candidates and takes more bytes), needles of 1 ... 80 bytes, each
// haystack against either guard page (its start at every alignment as the length varies),
// searches from the first and last starts and from one in between.
TEST(ByteFinder, AgreesWithStringViewBesideGuardPages) {
  Guarded g;
  ASSERT_NE(g.base, nullptr);
  forEachForm([&](const lxk::simd::Kernels& forms) {
    std::mt19937 rng(7);
    for (size_t hl = 0; hl <= 300; ++hl) {
      for (size_t nl = 1; nl <= 80; ++nl) {
        const char* letters = rng() % 2 ? "etao" : "e t";
        const size_t k = strlen(letters) - rng() % 2;
        std::vector<uint8_t> hb(hl), nb(nl);
        for (uint8_t& b : hb) b = static_cast<uint8_t>(letters[rng() % k]);
        if (hl >= nl && rng() % 2) {
          const size_t at = rng() % (hl - nl + 1);
          std::copy(hb.begin() + at, hb.begin() + at + nl, nb.begin());
        } else {
          for (uint8_t& b : nb) b = static_cast<uint8_t>(letters[rng() % k]);
        }
        const bool atEnd = (hl + nl) % 2 == 0;
        const uint8_t* h = g.place(hb, atEnd);
        const std::string_view hv(reinterpret_cast<const char*>(h), hl);
        const std::string_view nv(reinterpret_cast<const char*>(nb.data()), nl);
        if (hl < nl) {
          ASSERT_EQ(hv.find(nv), std::string_view::npos);
          continue;
        }
        const uint64_t last = hl - nl, mid = rng() % (last + 1);
        auto fwd = [&](uint64_t from) {
          const size_t r = hv.find(nv, from);
          return r == std::string_view::npos ? kNone : r;
        };
        auto back = [&](uint64_t lowest, uint64_t from) {
          const size_t r = hv.rfind(nv, from);
          return r == std::string_view::npos || r < lowest ? kNone : r;
        };
        SCOPED_TRACE(testing::Message() << "hl " << hl << " nl " << nl << " mid " << mid
                                        << (atEnd ? " at the end" : " at the start"));
        ASSERT_EQ(forms.findForward(h, 0, last, nb.data(), nl), fwd(0));
        ASSERT_EQ(forms.findForward(h, mid, last, nb.data(), nl), fwd(mid));
        ASSERT_EQ(forms.findBackward(h, 0, last, nb.data(), nl), back(0, last));
        ASSERT_EQ(forms.findBackward(h, 0, mid, nb.data(), nl), back(0, mid));
        ASSERT_EQ(forms.findBackward(h, mid, last, nb.data(), nl), back(mid, last));
      }
    }
  });
}

// The search from every start of a haystack holding the needle many times, in both
// directions, so that a hit in every bit of a block and in a cut last block is returned.
TEST(ByteFinder, FindsEveryOccurrenceInOrder) {
  Guarded g;
  ASSERT_NE(g.base, nullptr);
  forEachForm([&](const lxk::simd::Kernels& forms) {
    std::mt19937 rng(11);
    for (size_t nl : {1, 2, 3, 4, 5, 9, 17, 33, 64, 80}) {
      const size_t hl = 200 + rng() % 100;
      std::vector<uint8_t> hb(hl), nb(nl, 'e');
      for (uint8_t& b : hb) b = rng() % 3 ? 'e' : 't';
      const uint8_t* h = g.place(hb, nl % 2 == 0);
      const std::string_view hv(reinterpret_cast<const char*>(h), hl);
      const std::string_view nv(reinterpret_cast<const char*>(nb.data()), nl);
      const uint64_t last = hl - nl;
      for (uint64_t from = 0; from <= last; ++from) {
        const size_t f = hv.find(nv, from), b = hv.rfind(nv, from);
        ASSERT_EQ(forms.findForward(h, from, last, nb.data(), nl),
                  f == std::string_view::npos ? kNone : f)
            << nl << " " << from;
        ASSERT_EQ(forms.findBackward(h, 0, from, nb.data(), nl),
                  b == std::string_view::npos ? kNone : b)
            << nl << " " << from;
      }
    }
  });
}

// Long haystacks whose range of starts lies about the length from which long needles are
// searched by samples (2048 starts), against either guard page: the needle at the first
// start, at every one of the last starts (the last run of samples is cut short) or absent,
// over a two-letter text in which most samples pass, so that the runs are searched start by
// start.
TEST(ByteFinder, LongRangesAboutTheSampledLengthBesideGuardPages) {
  Guarded g;
  ASSERT_NE(g.base, nullptr);
  forEachForm([&](const lxk::simd::Kernels& forms) {
    std::mt19937 rng(23);
    for (size_t nl : {1, 2, 7, 8, 9, 16, 39, 40, 41, 56, 57, 63, 64, 65, 80}) {
      for (size_t starts : {2040, 2046, 2047, 2048, 2049, 2050, 2111, 2112, 2113, 4000}) {
        const size_t hl = starts + nl - 1;
        std::vector<uint8_t> hb(hl), nb(nl);
        for (uint8_t& b : hb) b = rng() % 4 ? 'e' : 't';
        for (uint8_t& b : nb) b = rng() % 4 ? 'e' : 't';
        nb[0] = 't';  // unlike the text's runs of 'e', so that a shifted match is rare
        const size_t last = hl - nl;
        for (size_t plant : {size_t{0}, last - 2, last - 1, last, hl}) {
          std::vector<uint8_t> hp = hb;
          if (plant <= last) std::copy(nb.begin(), nb.end(), hp.begin() + plant);
          for (bool atEnd : {false, true}) {
            const uint8_t* h = g.place(hp, atEnd);
            const std::string_view hv(reinterpret_cast<const char*>(h), hl);
            const std::string_view nv(reinterpret_cast<const char*>(nb.data()), nl);
            SCOPED_TRACE(testing::Message() << "nl " << nl << " starts " << starts << " plant "
                                            << plant << (atEnd ? " at the end" : " at the start"));
            const size_t f = hv.find(nv), b = hv.rfind(nv);
            ASSERT_EQ(forms.findForward(h, 0, last, nb.data(), nl),
                      f == std::string_view::npos ? kNone : f);
            ASSERT_EQ(forms.findBackward(h, 0, last, nb.data(), nl),
                      b == std::string_view::npos ? kNone : b);
            const size_t f1 = hv.find(nv, 1),
                         b1 = last == 0 ? std::string_view::npos : hv.rfind(nv, last - 1);
            ASSERT_EQ(forms.findForward(h, 1, last, nb.data(), nl),
                      f1 == std::string_view::npos ? kNone : f1);
            ASSERT_EQ(forms.findBackward(h, 0, last - 1, nb.data(), nl),
                      b1 == std::string_view::npos ? kNone : b1);
          }
        }
      }
    }
  });
}

// After the first block the blocks move to the ones whose first filter loads are aligned,
// overlapping it: one needle of common letters (whose filter takes three bytes from the
// start) planted at each of the first and last 160 starts, the haystack beginning at every
// address mod 64 and ending its heap block, searched whole and from a start one past the
// first (forward) or before the last (back), so that the overlap and the block after it
// hold the hit in every position.
TEST(ByteFinder, FindsTheHitAroundTheRealignedBlocks) {
  forEachForm([](const lxk::simd::Kernels& forms) {
    const std::string_view nv = "entsahorientsaho";
    const size_t nl = nv.size(), hl = 700;
    std::mt19937 rng(5);
    std::string text(hl, ' ');
    for (char& c : text) c = "dlucmwfgypbvk "[rng() % 14];
    for (size_t shift = 0; shift < 64; ++shift) {
      for (size_t plant = 0; plant <= hl - nl; ++plant) {
        if (plant >= 160 && plant + 160 <= hl - nl) continue;
        std::string t = text;
        t.replace(plant, nl, nv);
        std::vector<uint8_t> block(shift + hl);
        std::copy(t.begin(), t.end(), block.begin() + static_cast<ptrdiff_t>(shift));
        const uint8_t* h = block.data() + shift;
        const auto* n = reinterpret_cast<const uint8_t*>(nv.data());
        const uint64_t last = hl - nl;
        SCOPED_TRACE(testing::Message() << "shift " << shift << " plant " << plant);
        ASSERT_EQ(forms.findForward(h, 0, last, n, nl), plant);
        ASSERT_EQ(forms.findBackward(h, 0, last, n, nl), plant);
        ASSERT_EQ(forms.findForward(h, 1, last, n, nl), plant >= 1 ? plant : kNone);
        ASSERT_EQ(forms.findBackward(h, 0, last - 1, n, nl), plant < last ? plant : kNone);
      }
    }
  });
}

// A candidate's comparison, its first word inline and the rest after: a near miss (the
// needle with one byte changed, at every offset in turn) placed about a block's edges before
// the occurrence (after it, going back), so that a comparison that skips a byte, or reads
// one byte too few or too many, answers the near miss or reads past the exact-size block.
// The occurrence also ends exactly at the haystack's end or begins at its start; the text
// shares no letter with the needle, so that the filter passes only the two copies.
TEST(ByteFinder, VerifiesEveryByteOfACandidate) {
  forEachForm([](const lxk::simd::Kernels& forms) {
    std::mt19937 rng(31);
    for (size_t nl :
         {2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 39, 63, 64, 65, 72, 100}) {
      std::string nv;
      for (size_t i = 0; i < nl; ++i) nv += "etaoinshr"[(i * 5 + rng() % 2) % 9];
      for (size_t j = 0; j < nl; ++j) {
        for (size_t miss : {size_t{0}, size_t{1}, size_t{31}, size_t{62}, size_t{63}, size_t{64},
                            size_t{65}, size_t{127}, size_t{128}}) {
          const size_t hl = miss + 2 * nl + 140 + rng() % 70;
          std::string text(hl, ' ');
          for (char& c : text) c = "dlucmwfgypbvk "[rng() % 14];
          std::string near = nv;
          near[j] = 'z';
          const size_t hit = rng() % 2 ? hl - nl : miss + nl + rng() % 70;
          text.replace(miss, nl, near);
          text.replace(hit, nl, nv);
          const std::vector<uint8_t> fwd(text.begin(), text.end());
          // Backward: the near miss as far from the end as it was from the start, the
          // occurrence before it or at the haystack's start.
          std::string back(hl, ' ');
          for (char& c : back) c = "dlucmwfgypbvk "[rng() % 14];
          const size_t bmiss = hl - nl - miss;
          const size_t bhit = rng() % 2 ? 0 : bmiss - nl - rng() % 70;
          back.replace(bmiss, nl, near);
          back.replace(bhit, nl, nv);
          const std::vector<uint8_t> bwd(back.begin(), back.end());
          const auto* n = reinterpret_cast<const uint8_t*>(nv.data());
          SCOPED_TRACE(testing::Message()
                       << "nl " << nl << " byte " << j << " miss " << miss << " hit " << hit);
          ASSERT_EQ(forms.findForward(fwd.data(), 0, hl - nl, n, nl), hit);
          ASSERT_EQ(forms.findBackward(bwd.data(), 0, hl - nl, n, nl), bhit);
        }
      }
    }
  });
}

// Successive occurrences of periodic needles, which overlap (the k-th occurrence is found
// from one past the (k-1)-th), in text that repeats the period with a break every few hundred
// bytes: long haystacks, so that needles of 40 bytes or more are found from samples with hits
// in most runs and at their ends, in exact-size blocks; forward and back against a naive list.
TEST(ByteFinder, SuccessiveOverlappingOccurrences) {
  forEachForm([](const lxk::simd::Kernels& forms) {
    std::mt19937 rng(41);
    for (size_t nl : {3, 9, 16, 39, 40, 41, 57, 64, 65, 100}) {
      for (const std::string_view period : {"e", "et", "eta", "entsahori"}) {
        const size_t hl = 2100 + rng() % 2000;
        std::vector<uint8_t> h(hl), n(nl);
        for (size_t i = 0; i < hl; ++i) h[i] = static_cast<uint8_t>(period[i % period.size()]);
        for (size_t i = 0; i < nl; ++i) n[i] = static_cast<uint8_t>(period[i % period.size()]);
        for (size_t at = rng() % 300; at < hl; at += 100 + rng() % 400) h[at] = 'z';
        const uint64_t last = hl - nl;
        std::vector<uint64_t> want;
        for (uint64_t s = 0; s <= last; ++s)
          if (std::equal(n.begin(), n.end(), h.begin() + static_cast<ptrdiff_t>(s)))
            want.push_back(s);
        SCOPED_TRACE(testing::Message() << "nl " << nl << " period " << period);
        std::vector<uint64_t> got;
        for (uint64_t from = 0; from <= last;) {
          const uint64_t s = forms.findForward(h.data(), from, last, n.data(), nl);
          if (s == kNone) break;
          ASSERT_GE(s, from);
          got.push_back(s);
          from = s + 1;
        }
        ASSERT_EQ(got, want);
        got.clear();
        for (uint64_t from = last;;) {
          const uint64_t s = forms.findBackward(h.data(), 0, from, n.data(), nl);
          if (s == kNone) break;
          ASSERT_LE(s, from);
          got.insert(got.begin(), s);
          if (s == 0) break;
          from = s - 1;
        }
        ASSERT_EQ(got, want);
      }
    }
  });
}

}  // namespace
