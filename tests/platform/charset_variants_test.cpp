// The characters that Japanese text holds in two forms, the JIS one and the Microsoft one
// (WAVE DASH U+301C and FULLWIDTH TILDE U+FF5E, ...): every Japanese set encodes both forms of
// each pair to the bytes of the form it maps, which it decodes as that form; where ICU's own
// fallback table has an entry, the bytes are ICU's. Other sets are left as they are.
#include "charset_support.h"

namespace lxktest {
namespace {

constexpr char16_t kPairs[][2] = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                  {0x00AC, 0xFFE2}, {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1},
                                  {0x2014, 0x2015}, {0x00A6, 0xFFE4}};

TEST(JapaneseVariants, BothFormsEncodeToTheSetsOwn) {
  struct {
    const char* set;
    bool microsoft;  // the set maps the Microsoft forms (else the JIS ones)
  } sets[] = {{"SHIFT_JIS", true}, {"EUC-JP", true}, {"IBM930", false}, {"IBM939", false}};
  for (const auto& t : sets) {
    const Charset& cs = *lxnls::charsetByName(t.set);
    Icu icu(cs.icuName);
    for (const auto& pr : kPairs) {
      const std::u16string jis(1, pr[0]), ms(1, pr[1]);
      std::string own, other, ref;
      // The form the set maps round-trips in ICU; the Latin-1 signs are the exception in the
      // EBCDIC sets, which map both forms.
      const std::u16string& mapped = t.microsoft ? ms : jis;
      const std::u16string& unmapped = t.microsoft ? jis : ms;
      ASSERT_TRUE(icu.fromU(mapped, ref)) << t.set << " U+" << std::hex << int(mapped[0]);
      ASSERT_TRUE(lxnls::encode(cs, mapped.data(), 1, own)) << t.set;
      EXPECT_EQ(own, ref) << t.set;
      ASSERT_TRUE(lxnls::encode(cs, unmapped.data(), 1, other))
          << t.set << " U+" << std::hex << int(unmapped[0]);
      std::string icuBoth;
      if (icu.fromU(unmapped, icuBoth)) {
        EXPECT_EQ(other, icuBoth) << t.set << " maps both forms";  // ICU maps it itself
        continue;
      }
      EXPECT_EQ(other, own) << t.set << " U+" << std::hex << int(unmapped[0]);
      // ICU's fallback, where it has one, gives the same bytes.
      ucnv_setFallback(icu.c, true);
      std::string fallback;
      if (icu.fromU(unmapped, fallback)) {
        EXPECT_EQ(other, fallback) << t.set;
      }
      ucnv_setFallback(icu.c, false);
      // Decoding keeps the set's own form.
      lxnls::Utf16Text back;
      lxnls::decode(cs, bytes(other), other.size(), back);
      EXPECT_EQ(back.units, mapped) << t.set;
    }
  }
}

// A set outside the Japanese ones gains nothing: GBK still refuses WAVE DASH where ICU does.
TEST(JapaneseVariants, OtherSetsUnchanged) {
  for (const char* name : {"GBK", "BIG5", "EUC-KR", "IBM933"}) {
    const Charset& cs = *lxnls::charsetByName(name);
    Icu icu(cs.icuName);
    for (const auto& pr : kPairs)
      for (char16_t u : pr) {
        const std::u16string one(1, u);
        std::string ours, ref;
        EXPECT_EQ(lxnls::encode(cs, one.data(), 1, ours), icu.fromU(one, ref))
            << name << " U+" << std::hex << int(u);
      }
  }
}

}  // namespace
}  // namespace lxktest
