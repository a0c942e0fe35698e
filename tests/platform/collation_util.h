// Shared by the collation tests: sessions for a set and a collation, text encoded in the
// set, and the byte offsets of code points in it.
#ifndef LXK_TESTS_COLLATION_UTIL_H
#define LXK_TESTS_COLLATION_UTIL_H

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "common/fixture.h"
#include "frame/nls.h"
#include "internal.h"
#include "lxk/session.h"

namespace lxtest {

inline std::u16string u16(const char* utf8) {
  std::u16string out(strlen(utf8) + 1, u'\0');
  int32_t n = 0;
  UErrorCode st = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &n, utf8,
                -1, &st);
  out.resize(U_SUCCESS(st) ? n : 0);
  return out;
}

// A session: handle and context for a set and a collation ("" for binary).
struct Env : fixture::Session {
  const lxnls::Charset* cs = nullptr;
  Env(const char* set, const char* collation) : fixture::Session(set, collation) {
    cs = ok ? lxnls::charsetOf(&h) : nullptr;
  }
  // Text in the set; false when the set cannot hold it.
  bool enc(const std::u16string& u, std::string* out) const {
    out->clear();
    return lxnls::encode(*cs, u.data(), u.size(), *out);
  }
  // Byte offset, in the encoded text, of code point k of u (k may be the count).
  uint64_t offsetOf(const std::string& bytes, const std::u16string& u, size_t k) const {
    size_t unit = 0;
    for (size_t i = 0; i < k; ++i) unit += U16_IS_LEAD(u[unit]) ? 2 : 1;
    lxnls::Utf16Text t;
    lxnls::decode(*cs, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
    return unit < t.units.size() ? t.offsets[unit] : bytes.size();
  }
};

struct Answer {
  int r;
  uint32_t a, b;  // the two outputs: count/offset/before, consumed/second/matched
  uint32_t status;
};

inline Answer linMatch(Env& e, const std::string& t, const std::string& p, uint32_t flags) {
  Answer x{0, 0xDEAD, 0xBEEF, 99};
  e.ctx.status = 99;
  x.r = lxpLinMatch(t.data(), t.size(), p.data(), p.size(), &x.a, &x.b, flags, &e.h, &e.ctx);
  x.status = e.ctx.status;
  return x;
}

inline Answer dirMatch(Env& e, const std::string& t, const std::string& p, uint32_t dir) {
  Answer x{0, 0xDEAD, 0xBEEF, 99};
  e.ctx.status = 99;
  x.r = lxpLinDirMatch(t.data(), t.size(), p.data(), p.size(), &x.a, &x.b, dir, &e.h, &e.ctx);
  x.status = e.ctx.status;
  return x;
}

}  // namespace lxtest

#endif  // LXK_TESTS_COLLATION_UTIL_H
