// Shared by the INSTR tests: sessions on registered sets, text in a set's encoding.
#ifndef LXK_TESTS_SEARCH_INSTR_SUPPORT_H
#define LXK_TESTS_SEARCH_INSTR_SUPPORT_H

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "common/fixture.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace instrtest {

struct Session : fixture::Session {
  explicit Session(const char* charset, const char* collation = nullptr)
      : fixture::Session(charset, collation) {}
  // UTF-8 text in the session's set.
  std::string enc(const std::string& utf8) const {
    std::string out;
    if (!fixture::toSet(*this, utf8, out)) ADD_FAILURE() << "cannot encode " << utf8;
    return out;
  }
  // Both strings are copied into allocations of exactly their size, so that the sanitizer
  // build catches a read one byte past either of them.
  int64_t instr(const std::string& s, const std::string& sub, int32_t pos, uint64_t occ,
                uint32_t options) {
    const fixture::Exact hs(s), ns(sub);
    return lxkInstr(hs.data(), hs.size(), ns.data(), ns.size(), pos, occ, options, &h, &ctx);
  }
};

using fixture::hex;

inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

}  // namespace instrtest

#endif
