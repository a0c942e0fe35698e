// Test support for the REGEXP kernels: sessions, text in a session's set in exact-size
// heap buffers (so that ASan sees every overread), and a compiled pattern that frees itself.
#ifndef LXK_TESTS_REGEXP_SUPPORT_H
#define LXK_TESTS_REGEXP_SUPPORT_H

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "common/fixture.h"
#include "frame/nls.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace lxktest {

struct Session : fixture::Session {
  explicit Session(const char* set, const char* collation = nullptr)
      : fixture::Session(set, collation) {
    EXPECT_TRUE(ok) << set;
  }
  // UTF-8 text in the session's set.
  std::string enc(const std::string& utf8) const {
    std::string out;
    EXPECT_TRUE(fixture::toSet(*this, utf8, out)) << utf8;
    return out;
  }
  std::string dec(const void* p, uint64_t n) const {
    std::string out;
    return fixture::fromSet(*this, std::string(static_cast<const char*>(p), n), out) ? out
                                                                                     : "<bad>";
  }
};

// Bytes in a heap block of exactly their size.
struct Heap {
  std::unique_ptr<uint8_t[]> p;
  uint64_t n = 0;
  explicit Heap(const std::string& s) : p(new uint8_t[s.size() ? s.size() : 1]), n(s.size()) {
    if (n) memcpy(p.get(), s.data(), n);
  }
  const uint8_t* data() const { return n ? p.get() : nullptr; }
};

struct Pattern {
  RegexpPattern rec{};
  int32_t rc = 0;
  Pattern(Session& s, const std::string& utf8, const std::string& params = "",
          const RegexpSettings* settings = nullptr) {
    Heap pat(s.enc(utf8));
    rc = lxkRegexpComp(&rec, pat.data(), pat.n, 0, params.data(), params.size(), 0, settings, &s.h,
                       &s.ctx);
  }
  Pattern(const Pattern&) = delete;
  ~Pattern() { lxkRegexpFree(&rec, 0, nullptr, nullptr); }
};

// The engine code that a status holds (0 when the status is not an engine error).
inline int32_t engineCode(uint32_t status) {
  return lxkRegexpStatusCode(status);
}

}  // namespace lxktest

#endif  // LXK_TESTS_REGEXP_SUPPORT_H
