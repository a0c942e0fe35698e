// Shared by the character-set tests: ICU used directly as the reference, the registered sets
// as test parameters, and text generated from a set's repertoire.
#ifndef LXK_TESTS_PLATFORM_CHARSET_SUPPORT_H
#define LXK_TESTS_PLATFORM_CHARSET_SUPPORT_H

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "internal.h"

namespace lxktest {

using lxnls::Charset;
using lxnls::Kind;

inline bool icuBased(const Charset& cs) {
  return cs.kind == Kind::SingleByte || cs.kind == Kind::Multibyte || cs.kind == Kind::ShiftEbcdic;
}

// An ICU converter with STOP callbacks both ways.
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
  Icu(const Icu&) = delete;
  Icu& operator=(const Icu&) = delete;

  bool fromU(const std::u16string& u, std::string& out) {
    ucnv_resetFromUnicode(c);
    out.assign(u.size() * 4 + 8, '\0');
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar*>(u.data()),
                                static_cast<int32_t>(u.size()), &e);
    out.resize(U_SUCCESS(e) ? static_cast<size_t>(n) : 0);
    return U_SUCCESS(e);
  }
  bool toU(const std::string& b, std::u16string& out) {
    ucnv_resetToUnicode(c);
    out.assign(b.size() * 2 + 8, u'\0');
    UErrorCode e = U_ZERO_ERROR;
    int32_t n =
        ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                      b.data(), static_cast<int32_t>(b.size()), &e);
    out.resize(U_SUCCESS(e) ? static_cast<size_t>(n) : 0);
    return U_SUCCESS(e);
  }
};

inline void append(std::u16string& s, UChar32 c) {
  if (c > 0xFFFF) {
    s.push_back(static_cast<char16_t>(U16_LEAD(c)));
    s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  } else {
    s.push_back(static_cast<char16_t>(c));
  }
}

// Code points a set holds: ICU's round-trip set, or for the Unicode sets a spread sample
// (all of the first 0x800, every seventh BMP code, a stride through the other planes).
// ICU's one-byte decoding, with the ASCII bytes of ASCII-based sets as themselves.
inline bool icuOneByte(const Charset& cs, uint8_t b, char16_t* out);

inline std::vector<UChar32> repertoire(const Charset& cs) {
  std::vector<UChar32> cps;
  if (icuBased(cs)) {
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
    // ASCII-based sets hold the ASCII characters at their own bytes, where ICU may not
    // (its Shift_JIS rotates three controls): leave those out of the comparison.
    if (cs.csFlags & LXK_CS_ASCII_BASED) {
      std::vector<UChar32> kept;
      for (UChar32 c : cps) {
        std::u16string u;
        append(u, c);
        std::string b;
        if (c < 0x80 && !(icu.fromU(u, b) && b.size() == 1 && b[0] == static_cast<char>(c)))
          continue;
        if (c >= 0x80 && icu.fromU(u, b) && b.size() == 1 && static_cast<uint8_t>(b[0]) < 0x80)
          continue;
        kept.push_back(c);
      }
      cps.swap(kept);
    }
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

// Text of `chars` characters: a quarter printable ASCII, the rest from the repertoire.
inline std::u16string generate(const std::vector<UChar32>& cps, std::mt19937& rng, size_t chars) {
  std::u16string s;
  std::uniform_int_distribution<size_t> pick(0, cps.size() - 1);
  for (size_t i = 0; i < chars; ++i)
    append(s, (rng() % 4 == 0) ? static_cast<UChar32>(0x20 + rng() % 0x5F) : cps[pick(rng)]);
  return s;
}

inline bool icuOneByte(const Charset& cs, uint8_t b, char16_t* out) {
  if ((cs.csFlags & LXK_CS_ASCII_BASED) && b < 0x80) {
    *out = b;
    return true;
  }
  std::u16string u;
  if (!Icu(cs.icuName).toU(std::string(1, static_cast<char>(b)), u) || u.size() != 1) return false;
  *out = u[0];
  return true;
}

inline const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

inline const CharsetData& dataOf(const Charset& cs) {
  return *cs.data;
}

inline uint32_t classWidth(const Charset& cs, uint8_t b) {
  return (cs.data->classTable.entry[b] & 3u) + 1u;
}

class EverySet : public ::testing::TestWithParam<uint32_t> {
 protected:
  const Charset& cs() const { return *lxnls::charsetByIndex(GetParam()); }
};

inline std::string setName(const ::testing::TestParamInfo<uint32_t>& info) {
  std::string n = lxnls::charsetByIndex(info.param)->name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

inline std::vector<uint32_t> allSets() {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < lxnls::charsetCount(); ++i) v.push_back(i);
  return v;
}

inline std::vector<uint32_t> setsOfKind(Kind k) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < lxnls::charsetCount(); ++i)
    if (lxnls::charsetByIndex(i)->kind == k) v.push_back(i);
  return v;
}

}  // namespace lxktest

#endif  // LXK_TESTS_PLATFORM_CHARSET_SUPPORT_H
