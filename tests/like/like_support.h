// Test support for LIKE: sessions on registered sets, text conversion, and the slow
// reference matcher (a dynamic program over decoded units) that every matcher is held to.
#ifndef LXK_TESTS_LIKE_SUPPORT_H
#define LXK_TESTS_LIKE_SUPPORT_H

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <string>
#include <vector>

#include "common/fixture.h"
#include "frame/each_form.h"
#include "like/like.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace liketest {

using formtest::forEachForm;

using Set = fixture::Session;
using fixture::utf8;

inline std::u16string u16(const std::u32string& s) {
  std::u16string o;
  for (char32_t c : s) {
    if (c >= 0x10000) {
      o += char16_t(0xD800 + ((c - 0x10000) >> 10));
      o += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      o += char16_t(c);
    }
  }
  return o;
}

// Equality of two texts under a collation, asked of ICU directly.
class Collator {
 public:
  explicit Collator(const char* tag) {
    UErrorCode e = U_ZERO_ERROR;
    char locale[96];
    uloc_forLanguageTag(tag, locale, sizeof locale, nullptr, &e);
    c_ = ucol_open(locale, &e);
    if (U_FAILURE(e)) c_ = nullptr;
  }
  ~Collator() {
    if (c_) ucol_close(c_);
  }
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;
  bool ok() const { return c_ != nullptr; }
  bool equal(const std::u32string& a, const std::u32string& b) const {
    const std::u16string x = u16(a), y = u16(b);
    return ucol_strcoll(c_, reinterpret_cast<const UChar*>(x.data()), int32_t(x.size()),
                        reinterpret_cast<const UChar*>(y.data()), int32_t(y.size())) == UCOL_EQUAL;
  }

 private:
  UCollator* c_ = nullptr;
};

// UTF-8 text in the set's encoding; false when it cannot be encoded.
inline bool encode(const Set& s, const std::string& text, std::string& out) {
  return fixture::toSet(s, text, out);
}

inline std::string enc(const Set& s, const std::string& text) {
  std::string o;
  EXPECT_TRUE(encode(s, text, o)) << text;
  return o;
}

using fixture::hex;

inline std::string unhex(const char* h) {
  std::string o;
  auto v = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (const char* p = h; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    o += char(v(p[0]) * 16 + v(p[1]));
    p += 2;
  }
  return o;
}

// "x:" introduces hex bytes; anything else is UTF-8 text converted into the set.
inline std::string bytesOf(const Set& s, const char* t) {
  if (t == nullptr) return {};
  if (t[0] == 'x' && t[1] == ':') return unhex(t + 2);
  return enc(s, t);
}

struct Call {
  int result;
  uint32_t status;
};

inline Call like(const Set& s, const std::string& str, const std::string& pat, const char* esc,
                 size_t escLen, uint32_t options, const int32_t* skip = nullptr) {
  uint32_t status = 0xDEAD;
  uint8_t f1 = 7, f2 = 7;
  NlsContext ctx = s.ctx;
  const int r = lxkLike(str.data(), str.size(), pat.data(), pat.size(), esc, escLen, &f1, 0, &f2, 0,
                        skip, options, &status, &s.h, &ctx);
  EXPECT_EQ(f1, 0);
  EXPECT_EQ(f2, 0);
  return {r, status};
}

// ---- The reference ----

enum class Tok : uint8_t { Lit, Percent, Underscore };
template <class U>
struct Token {
  Tok t;
  U u;
};

// Classic LIKE over units: dp[j] = pattern prefix of length i matches string prefix j.
template <class U, class Eq>
bool refLike(const std::vector<U>& s, const std::vector<Token<U>>& p, Eq eq) {
  std::vector<char> dp(s.size() + 1, 0), nx(s.size() + 1, 0);
  dp[0] = 1;
  for (const auto& tk : p) {
    std::fill(nx.begin(), nx.end(), 0);
    for (size_t j = 0; j <= s.size(); ++j) {
      if (tk.t == Tok::Percent) {
        nx[j] = dp[j] || (j > 0 && nx[j - 1]);
      } else if (j > 0 && dp[j - 1]) {
        nx[j] = tk.t == Tok::Underscore || eq(tk.u, s[j - 1]);
      }
    }
    dp.swap(nx);
  }
  return dp[s.size()] != 0;
}

// Byte-level reference: wildcards and escape as bytes. 1 match, 0 none, -1 malformed.
inline int refLikeBytes(const std::string& s, const std::string& p, int esc, unsigned char pc,
                        unsigned char us) {
  std::vector<unsigned char> su(s.begin(), s.end());
  std::vector<Token<unsigned char>> toks;
  for (size_t i = 0; i < p.size(); ++i) {
    const unsigned char b = p[i];
    if (esc >= 0 && b == esc) {
      if (i + 1 == p.size()) return -1;
      const unsigned char n = p[++i];
      if (n != esc && n != pc && n != us) return -1;
      toks.push_back({Tok::Lit, n});
    } else if (b == pc) {
      toks.push_back({Tok::Percent, 0});
    } else if (b == us) {
      toks.push_back({Tok::Underscore, 0});
    } else {
      toks.push_back({Tok::Lit, b});
    }
  }
  return refLike(su, toks, [](unsigned char a, unsigned char b) { return a == b; }) ? 1 : 0;
}

}  // namespace liketest

#endif  // LXK_TESTS_LIKE_SUPPORT_H
