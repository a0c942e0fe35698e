// The byte searches behind the LIKE middle against plain scans, on random haystacks over
// small alphabets (many candidates) at every length around the vector widths. Each input
// is a heap block of exactly its bytes, so a read past it shows under ASan.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "like/like.h"
#include "like_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes randomBytes(std::mt19937& rng, uint32_t n, const char* alphabet) {
  const size_t k = strlen(alphabet);
  Bytes b(n);
  for (uint8_t& c : b) c = static_cast<uint8_t>(alphabet[rng() % k]);
  return b;
}

int64_t scan(const Bytes& h, const Bytes& nd) {
  for (size_t i = 0; i + nd.size() <= h.size(); ++i)
    if (memcmp(h.data() + i, nd.data(), nd.size()) == 0) return static_cast<int64_t>(i);
  return nd.empty() ? 0 : -1;
}

std::vector<int32_t> shifts(const Bytes& nd) {
  std::vector<int32_t> t(256, static_cast<int32_t>(nd.size() + 1));
  for (size_t i = 0; i < nd.size(); ++i) t[nd[i]] = static_cast<int32_t>(nd.size() - i);
  return t;
}

// Needles cut from the haystack (found) or drawn at random (mostly not), with and without
// the caller's table.
TEST(LikeSearch, FindBytesAndQuickSearchAgreeWithScan) {
  {
    std::mt19937 rng(7);
    for (const char* alphabet : {"ab", "abc\x80\xff", "a"}) {
      for (uint32_t hl = 0; hl <= 140; ++hl) {
        for (uint32_t nl : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 64u, 70u}) {
          for (int round = 0; round < 3; ++round) {
            const Bytes h = randomBytes(rng, hl, alphabet);
            Bytes nd = randomBytes(rng, nl, alphabet);
            if (round == 0 && nl <= hl) {
              const uint32_t at = static_cast<uint32_t>(rng() % (hl - nl + 1));
              nd.assign(h.begin() + at, h.begin() + at + nl);
            }
            const int64_t want = scan(h, nd);
            ASSERT_EQ(lxk::like::findBytes(h.data(), hl, nd.data(), nl), want) << hl << " " << nl;
            const std::vector<int32_t> t = shifts(nd);
            ASSERT_EQ(lxk::like::quickSearch(h.data(), hl, nd.data(), nl, t.data()), want)
                << hl << " " << nl;
          }
        }
      }
    }
  }
}

// The end of a run of plain bytes: the first wildcard, escape or (with highStops) byte
// of 0x80 or more.
TEST(LikeSearch, PlainEndStopsAtTheFirstSpecialByte) {
  std::mt19937 rng(11);
  for (uint32_t len = 0; len <= 70; ++len) {
    for (int round = 0; round < 20; ++round) {
      const Bytes p = randomBytes(rng, len, round % 2 ? "abcdefgh%" : "abcdefghijklmnop_\\\xC3");
      const uint32_t x = len ? static_cast<uint32_t>(rng() % (len + 1)) : 0;
      for (bool high : {false, true}) {
        uint32_t want = x;
        while (want < len && p[want] != '%' && p[want] != '_' && p[want] != '\\' &&
               !(high && p[want] >= 0x80))
          ++want;
        ASSERT_EQ(lxk::like::plainEnd(p.data(), x, len, '%', '_', '\\', high), want)
            << len << " " << x;
      }
    }
  }
}

}  // namespace
