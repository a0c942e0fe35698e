// Shared by the encoding tests: sessions on registered sets, text in and out of a set, and
// the kernels called on exact-size heap copies of their inputs.
#ifndef LXK_TESTS_ENCODING_SUPPORT_H
#define LXK_TESTS_ENCODING_SUPPORT_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/fixture.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace enctest {

// A session and its set's id.
struct Set : fixture::Session {
  uint32_t id = 0;
};

inline Set open(const std::string& name) {
  Set s;
  static_cast<fixture::Session&>(s) = fixture::Session(name);
  EXPECT_TRUE(s.ok) << name;
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i)
    if (name == lxnCharsetName(i)) s.id = lxnCharsetId(i);
  return s;
}

inline std::vector<std::string> allSets() {
  return fixture::registeredSets();
}

// UTF-8 text in the set; false when the set cannot hold it.
inline bool encodeIn(const Set& s, const std::string& utf8, std::string& out) {
  return fixture::toSet(s, utf8, out);
}

inline std::string decodeFrom(const Set& s, const std::string& bytes) {
  std::string out;
  EXPECT_TRUE(fixture::fromSet(s, bytes, out));
  return out;
}

inline std::string hex(const std::string& b) {
  return fixture::hex(b, "");
}

inline std::string unhex(const std::string& h) {
  std::string b;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

using Heap = fixture::Exact;

struct Result {
  std::string out;
  uint32_t status = 0;
  uint32_t error = 0;
  uint64_t chars = 0;
};

inline Result asciistr(Set& s, const std::string& src, uint32_t srcId = 0, uint64_t cap = ~0ull) {
  Heap in(src);
  if (cap == ~0ull) cap = src.size() * 40 + 8;
  std::vector<uint8_t> out(cap);
  Result r;
  s.ctx.status = 0;
  int64_t n = lxkAsciistr(out.data(), cap, in.data(), in.size(), srcId, &r.error, &s.h, &s.ctx);
  r.status = s.ctx.status;
  r.out.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
  return r;
}

inline Result unistr(Set& s, const std::string& src, uint32_t targetId, uint64_t cap = ~0ull) {
  Heap in(src);
  if (cap == ~0ull) cap = src.size() * 3 + 8;
  std::vector<uint8_t> out(cap);
  Result r;
  s.ctx.status = 0;
  uint64_t n =
      lxkUnistr(out.data(), cap, in.data(), in.size(), targetId, &r.error, &s.h, &s.h, &s.ctx);
  r.status = s.ctx.status;
  r.chars = s.ctx.charCount;
  r.out.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
  return r;
}

}  // namespace enctest

#endif  // LXK_TESTS_ENCODING_SUPPORT_H
