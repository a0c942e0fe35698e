// Shared by the INSTR tests: sessions on registered sets, text in a set's encoding.
#ifndef LXK_TESTS_SEARCH_INSTR_SUPPORT_H
#define LXK_TESTS_SEARCH_INSTR_SUPPORT_H

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace instrtest {

struct Session {
  CharsetHandle h{};
  NlsContext ctx{};
  bool ok = false;
  explicit Session(const char* charset, const char* collation = nullptr) {
    ok = lxnOpen(charset, collation, &h, &ctx) == LXN_OK;
  }
  // UTF-8 text in the session's set.
  std::string enc(const std::string& utf8) const {
    std::string out(4 * utf8.size() + 8, '\0');
    uint64_t n = 0;
    if (lxnFromUtf8(&h, utf8.data(), utf8.size(), out.data(), out.size(), &n, nullptr) != LXN_OK)
      ADD_FAILURE() << "cannot encode " << utf8;
    out.resize(n);
    return out;
  }
  // Both strings are copied into allocations of exactly their size, so that the sanitizer
  // build catches a read one byte past either of them.
  int64_t instr(const std::string& s, const std::string& sub, int32_t pos, uint64_t occ,
                uint32_t options) {
    const std::unique_ptr<char[]> hs(new char[s.size() + (s.empty() ? 1 : 0)]);
    const std::unique_ptr<char[]> ns(new char[sub.size() + (sub.empty() ? 1 : 0)]);
    memcpy(hs.get(), s.data(), s.size());
    memcpy(ns.get(), sub.data(), sub.size());
    return lxkInstr(hs.get(), s.size(), ns.get(), sub.size(), pos, occ, options, &h, &ctx);
  }
};

inline std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    r += d[c >> 4];
    r += d[c & 15];
    r += ' ';
  }
  return r;
}

inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

}  // namespace instrtest

#endif
