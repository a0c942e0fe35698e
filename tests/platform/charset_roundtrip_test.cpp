// Decoding and encoding of every registered set against ICU used directly: generated text
// of each set's repertoire, converted by ICU, must decode to the same UTF-16 with the byte
// offsets of its characters and encode back to the same bytes.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <random>
#include <string>
#include <vector>

#include "internal.h"

namespace {

using lxnls::Charset;
using lxnls::Kind;

struct Icu {
  UConverter* c = nullptr;
  explicit Icu(const char* name) {
    UErrorCode e = U_ZERO_ERROR;
    c = ucnv_open(name, &e);
    EXPECT_TRUE(U_SUCCESS(e)) << name;
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  }
  ~Icu() { ucnv_close(c); }
  // Whole-string conversion; false when ICU stops at something it cannot convert.
  bool fromU(const std::u16string& u, std::string& out) {
    ucnv_resetFromUnicode(c);
    out.assign(u.size() * 4 + 8, '\0');
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar*>(u.data()),
                                static_cast<int32_t>(u.size()), &e);
    out.resize(U_SUCCESS(e) ? n : 0);
    return U_SUCCESS(e);
  }
  bool toU(const std::string& b, std::u16string& out) {
    ucnv_resetToUnicode(c);
    out.assign(b.size() * 2 + 8, u'\0');
    UErrorCode e = U_ZERO_ERROR;
    int32_t n =
        ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                      b.data(), static_cast<int32_t>(b.size()), &e);
    out.resize(U_SUCCESS(e) ? n : 0);
    return U_SUCCESS(e);
  }
};

// Code points a set can hold, from ICU's round-trip set (Unicode sets: a spread sample).
std::vector<UChar32> repertoire(const Charset& cs) {
  std::vector<UChar32> cps;
  if (cs.kind == Kind::SingleByte || cs.kind == Kind::Multibyte || cs.kind == Kind::ShiftEbcdic) {
    Icu icu(cs.icuName);
    USet* set = uset_openEmpty();
    UErrorCode e = U_ZERO_ERROR;
    ucnv_getUnicodeSet(icu.c, set, UCNV_ROUNDTRIP_SET, &e);
    int32_t n = uset_getItemCount(set);
    for (int32_t r = 0; r < n; ++r) {
      UChar32 lo, hi;
      e = U_ZERO_ERROR;
      if (uset_getItem(set, r, &lo, &hi, nullptr, 0, &e) != 0) continue;
      for (UChar32 c = lo; c <= hi; ++c) cps.push_back(c);
    }
    uset_close(set);
    return cps;
  }
  for (UChar32 c = 0; c < 0x800; ++c) cps.push_back(c);
  for (UChar32 c = 0x800; c < 0x10000; c += 7)
    if (!U_IS_SURROGATE(c)) cps.push_back(c);
  if (cs.kind != Kind::Ucs2)
    for (UChar32 c = 0x10000; c <= 0x10FFFF; c += 4099) cps.push_back(c);
  cps.push_back(0xFFFF);
  cps.push_back(0xFFFD);
  return cps;
}

std::u16string generate(const std::vector<UChar32>& cps, std::mt19937& rng, size_t chars) {
  std::u16string s;
  std::uniform_int_distribution<size_t> pick(0, cps.size() - 1);
  for (size_t i = 0; i < chars; ++i) {
    UChar32 c = (rng() % 4 == 0) ? static_cast<UChar32>(0x20 + rng() % 0x5F) : cps[pick(rng)];
    if (c > 0xFFFF) {
      s.push_back(static_cast<char16_t>(U16_LEAD(c)));
      s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      s.push_back(static_cast<char16_t>(c));
    }
  }
  return s;
}

class EverySet : public ::testing::TestWithParam<uint32_t> {
 protected:
  const Charset& cs() const { return *lxnls::charsetByIndex(GetParam()); }
};

std::string setName(const ::testing::TestParamInfo<uint32_t>& info) {
  std::string n = lxnls::charsetByIndex(info.param)->name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

std::vector<uint32_t> allSets() {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < lxnls::charsetCount(); ++i) v.push_back(i);
  return v;
}

TEST_P(EverySet, RoundTripAgainstIcu) {
  const Charset& s = cs();
  if (!s.icuName) GTEST_SKIP() << "no ICU converter";
  Icu icu(s.icuName);
  std::vector<UChar32> cps = repertoire(s);
  ASSERT_FALSE(cps.empty());
  std::mt19937 rng(GetParam() * 7919u + 1);
  for (int round = 0; round < 40; ++round) {
    std::u16string text = generate(cps, rng, 1 + rng() % 40);
    std::string bytes;
    ASSERT_TRUE(icu.fromU(text, bytes));
    lxnls::Utf16Text t;
    lxnls::decode(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
    ASSERT_TRUE(t.valid);
    ASSERT_EQ(t.units, text);
    ASSERT_EQ(t.offsets.size(), t.units.size() + 1);
    ASSERT_EQ(t.offsets.back(), bytes.size());
    std::string back;
    ASSERT_TRUE(lxnls::encode(s, text.data(), text.size(), back));
    ASSERT_EQ(back, bytes);
    // The offset of each character is where ICU's encoding of the text before it ends
    // (minus a trailing shift-in, which belongs to the character after it).
    for (size_t i = 0; i < text.size(); ++i) {
      if (i > 0 && t.offsets[i] == t.offsets[i - 1]) continue;  // second unit of a pair
      std::string head;
      ASSERT_TRUE(icu.fromU(text.substr(0, i), head));
      if (s.kind == Kind::ShiftEbcdic && !head.empty() && head.back() == 0x0F) head.pop_back();
      ASSERT_EQ(t.offsets[i], head.size()) << "unit " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, EverySet, ::testing::ValuesIn(allSets()), setName);

}  // namespace
