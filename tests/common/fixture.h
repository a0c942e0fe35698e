// What every test program shares: a session on a registered set opened through the
// session API (by name or id, with an optional collation), text in and out of a session's
// set, the UTF-8 of code points, and copies of bytes in heap blocks of exactly their size.
#ifndef LXK_TESTS_COMMON_FIXTURE_H
#define LXK_TESTS_COMMON_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace fixture {

// A handle and context for a registered set; ok is false when the set or the collation
// cannot be opened. name is the name it was opened by.
struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  std::string name;
  bool ok = false;
  Session() = default;
  explicit Session(const std::string& set, const char* collation = nullptr) : name(set) {
    ok = lxnOpen(set.c_str(), collation, &h, &ctx) == LXN_OK;
  }
  static Session byId(uint32_t id, const char* collation = nullptr) {
    Session s;
    s.ok = lxnOpenById(id, collation, &s.h, &s.ctx) == LXN_OK;
    if (s.ok) s.name = lxnHandleCharsetName(&s.h);
    return s;
  }
  const CharsetData* data() const { return ctx.tables->charsetDataTable[h.tableIndex]; }
  bool shift() const { return (h.csFlags & LXK_CS_SHIFT_SENSITIVE) != 0; }
};

// The names of the registered sets, in the registry's order.
inline std::vector<std::string> registeredSets() {
  std::vector<std::string> v;
  for (uint32_t i = 0, n = lxnCharsetCount(); i < n; ++i) v.push_back(lxnCharsetName(i));
  return v;
}

// UTF-8 text in the session's set, and back; false when the text has no form there.
inline bool toSet(const Session& s, const std::string& utf8, std::string& out) {
  std::string buf(4 * utf8.size() + 4, '\0');
  uint64_t n = 0;
  if (lxnFromUtf8(&s.h, utf8.data(), utf8.size(), buf.data(), buf.size(), &n, nullptr) != LXN_OK)
    return false;
  out.assign(buf.data(), n);
  return true;
}
inline bool fromSet(const Session& s, const std::string& bytes, std::string& utf8) {
  std::string buf(4 * bytes.size() + 4, '\0');
  uint64_t n = 0;
  if (lxnToUtf8(&s.h, bytes.data(), bytes.size(), buf.data(), buf.size(), &n, nullptr) != LXN_OK)
    return false;
  utf8.assign(buf.data(), n);
  return true;
}

// The UTF-8 form of a code point (a surrogate too, in three bytes).
inline std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}
inline std::string utf8(const std::u32string& cps) {
  std::string s;
  for (char32_t c : cps) s += utf8Of(c);
  return s;
}

// Bytes as hex pairs, sep between them.
inline std::string hex(const std::string& b, const char* sep = " ") {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) h += sep;
    h += d[static_cast<unsigned char>(b[i]) >> 4];
    h += d[b[i] & 15];
  }
  return h;
}

// A copy of bytes in a heap block of exactly their size (an empty one too), so that
// AddressSanitizer reports a read past their end.
class Exact {
 public:
  explicit Exact(const std::string& b) : Exact(b, b.size()) {}
  // The first len bytes of b.
  Exact(const std::string& b, size_t len) : n_(len), p_(new uint8_t[len]) {
    if (n_) memcpy(p_.get(), b.data(), n_);
  }
  const uint8_t* data() const { return p_.get(); }
  uint64_t size() const { return n_; }

 private:
  uint64_t n_;
  std::unique_ptr<uint8_t[]> p_;
};

}  // namespace fixture

#endif  // LXK_TESTS_COMMON_FIXTURE_H
