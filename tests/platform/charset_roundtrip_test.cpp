// Decoding and encoding of every registered set against ICU used directly: text generated
// from each set's repertoire and converted by ICU must decode to the same UTF-16, with the
// byte offset of every character, and encode back to the same bytes.
#include "charset_support.h"

namespace lxktest {
namespace {

class RoundTrip : public EverySet {};

TEST_P(RoundTrip, AgainstIcu) {
  const Charset& s = cs();
  if (!s.icuName) GTEST_SKIP() << "no ICU converter";
  Icu icu(s.icuName);
  std::vector<UChar32> cps = repertoire(s);
  ASSERT_FALSE(cps.empty());
  std::mt19937 rng(GetParam() * 7919u + 1);
  for (int round = 0; round < 40; ++round) {
    std::u16string text = generate(cps, rng, 1 + rng() % 40);
    std::string encoded;
    ASSERT_TRUE(icu.fromU(text, encoded));
    lxnls::Utf16Text t;
    lxnls::decode(s, bytes(encoded), encoded.size(), t);
    ASSERT_TRUE(t.valid);
    ASSERT_EQ(t.units, text);
    ASSERT_EQ(t.offsets.size(), t.units.size() + 1);
    ASSERT_EQ(t.offsets.back(), encoded.size());
    std::string back;
    ASSERT_TRUE(lxnls::encode(s, text.data(), text.size(), back));
    ASSERT_EQ(back, encoded);
    // Each character starts where ICU's encoding of the text before it ends, less a
    // closing shift-in (a shift byte belongs to the character after it). Both units of a
    // surrogate pair carry the pair's offset.
    for (size_t i = 0; i < text.size(); ++i) {
      if (i > 0 && U16_IS_TRAIL(text[i]) && U16_IS_LEAD(text[i - 1])) {
        ASSERT_EQ(t.offsets[i], t.offsets[i - 1]);
        continue;
      }
      std::string head;
      ASSERT_TRUE(icu.fromU(text.substr(0, i), head));
      if (s.kind == Kind::ShiftEbcdic && !head.empty() && head.back() == 0x0F) head.pop_back();
      ASSERT_EQ(t.offsets[i], head.size()) << "unit " << i;
    }
  }
}

// UCS-2 is UTF-16BE restricted to the BMP; UTFE has no ICU converter and is checked by its
// own tests.
TEST(RoundTripUcs2, BmpOnly) {
  const Charset& ucs2 = *lxnls::charsetByName("UCS2");
  const Charset& utf16 = *lxnls::charsetById(LXK_ID_AL16UTF16);
  std::u16string all;
  for (uint32_t u = 0; u < 0x10000; ++u)
    if (!U_IS_SURROGATE(u)) all.push_back(static_cast<char16_t>(u));
  std::string a, b;
  ASSERT_TRUE(lxnls::encode(ucs2, all.data(), all.size(), a));
  ASSERT_TRUE(lxnls::encode(utf16, all.data(), all.size(), b));
  EXPECT_EQ(a, b);
  lxnls::Utf16Text t;
  lxnls::decode(ucs2, bytes(a), a.size(), t);
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.units, all);
  const std::u16string pair = u"\U0001F600";
  std::string out;
  size_t bad = 99;
  EXPECT_FALSE(lxnls::encode(ucs2, pair.data(), pair.size(), out, &bad));
  EXPECT_EQ(bad, 0u);
  const std::string encodedPair("\xD8\x3D\xDE\x00", 4);
  lxnls::decode(ucs2, bytes(encodedPair), 4, t);
  EXPECT_FALSE(t.valid);
}

INSTANTIATE_TEST_SUITE_P(Registry, RoundTrip, ::testing::ValuesIn(allSets()), setName);

}  // namespace
}  // namespace lxktest
