// Any bytes in string, pattern and escape, in every class, semantics and comparison: the
// answer is 0 or 1, the status 0, 256 or 512, and no function reads outside what it was
// given. Every input lives in a heap block of exactly its length, so that the ASan build
// catches a read one byte past it, vectorised loads included.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "like_support.h"

namespace {

using namespace liketest;

// Bytes that matter to some class: wildcards and escapes of every set, shift bytes, lead
// bytes, surrogate and fullwidth forms, continuation bytes.
const uint8_t kInteresting[] = {0x00, 0x25, 0x5F, 0x5C, 0x6C, 0x6D, 0xE0, 0x0E, 0x0F, 0x41,
                                0x61, 0x80, 0x81, 0x95, 0xA4, 0xBC, 0xBF, 0xC3, 0xD8, 0xDC,
                                0xDD, 0xED, 0xA0, 0xB0, 0xEF, 0xF0, 0x9F, 0xFF, 0x05, 0x3F};

struct Block {
  std::unique_ptr<uint8_t[]> p;
  size_t n = 0;
};

Block randomBlock(std::mt19937& rng, size_t maxLen) {
  Block b;
  b.n = rng() % (maxLen + 1);
  b.p.reset(b.n ? new uint8_t[b.n] : nullptr);
  for (size_t i = 0; i < b.n; ++i)
    b.p[i] = rng() % 3 ? kInteresting[rng() % sizeof kInteresting] : uint8_t(rng());
  return b;
}

TEST(LikeBadInput, AnyBytesStayInBounds) {
  const char* sets[] = {"US7ASCII", "IBM037",    "AL32UTF8", "UTF8",  "AL16UTF16",
                        "UCS2",     "SHIFT_JIS", "GBK",      "BIG5",  "EUC-JP",
                        "IBM930",   "IBM937",    "UTFE",     "UTF32", "AL16UTF16LE"};
  const uint32_t options[] = {0,
                              LXK_OPT_CODEPOINTS,
                              LXK_OPT_COMPOSED,
                              LXK_OPT_BYTEWISE,
                              LXK_OPT_LINGUISTIC,
                              LXK_OPT_LINGUISTIC | LXK_OPT_CODEPOINTS,
                              LXK_OPT_LINGUISTIC | LXK_OPT_COMPOSED,
                              LXK_OPT_ESCAPES_VALID};
  std::mt19937 rng(2024);
  for (const char* name : sets) {
    const Set s(name, "und-u-ks-level1");
    ASSERT_TRUE(s.ok) << name;
    for (int i = 0; i < 1500; ++i) {
      const Block str = randomBlock(rng, 12), pat = randomBlock(rng, 10), esc = randomBlock(rng, 4);
      const bool withEsc = rng() % 2;
      const uint32_t opt = options[rng() % (sizeof options / sizeof options[0])];
      // A skip table for single-byte calls, sometimes with entries out of range.
      int32_t skip[256];
      for (int32_t& v : skip) v = rng() % 4 ? int32_t(rng() % 8) : int32_t(rng());
      uint32_t status = 0xDEAD;
      NlsContext ctx = s.ctx;
      const int r =
          lxkLike(str.p.get(), str.n, pat.p.get(), pat.n, withEsc ? esc.p.get() : nullptr, esc.n,
                  nullptr, 0, nullptr, 0, rng() % 2 ? skip : nullptr, opt, &status, &s.h, &ctx);
      EXPECT_TRUE(r == 0 || r == 1) << name;
      EXPECT_TRUE(status == 0 || status == 256 || status == 512) << name << " " << status;
      if (status != 0) {
        EXPECT_EQ(r, 0) << name;
      }

      // The pattern prefix, with a head buffer of exactly the pattern's length plus one.
      std::unique_ptr<uint8_t[]> head(new uint8_t[pat.n + 1]);
      uint64_t hb = 0, hc = 0;
      uint8_t shape = 0;
      uint32_t err = 0;
      const int pr = lxkLikPatPref(pat.p.get(), pat.n, withEsc ? esc.p.get() : nullptr, esc.n,
                                   head.get(), pat.n + 1, &hb, &hc, &shape, &err, &s.h, &ctx);
      EXPECT_TRUE(pr == 0 || pr == 1) << name;
      EXPECT_LE(hb, pat.n + 1) << name;
      EXPECT_TRUE(err == 0 || err == 256 || err == 512) << name;
    }
  }
}

}  // namespace
