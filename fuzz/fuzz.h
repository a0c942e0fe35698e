// What every fuzz target shares: the input read as a configuration and string arguments,
// sessions in every registered set, arguments in exact-size heap blocks, outputs that end
// at a guard, and the checks that abort with a message when a result breaks a contract.
//
// An input begins with a few bytes that choose the set (any registered one), the collation
// (binary, or one of a few linguistic ones), the option bits and the output capacity; the
// rest is cut into string arguments, each preceded by a byte whose low bit says whether
// its bytes are taken as they are or as UTF-8 converted into the chosen set (so that valid
// multibyte and shift-sensitive text is reached) and whose other bits give its length.
#ifndef LXK_FUZZ_FUZZ_H
#define LXK_FUZZ_FUZZ_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace lxkfuzz {

[[noreturn]] inline void failed(const char* what, const char* file, int line) {
  fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  abort();
}
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::lxkfuzz::failed(#cond, __FILE__, __LINE__))

// The input, read from its start: bytes past its end read as 0.
class Input {
 public:
  Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint8_t byte() { return i_ < n_ ? p_[i_++] : 0; }
  uint32_t u16() { return byte() | uint32_t{byte()} << 8; }
  uint32_t u32() { return u16() | u16() << 16; }
  // A small signed number, mostly near zero: positions and counts.
  int32_t small() {
    const uint8_t b = byte();
    if (b == 0xFF) return static_cast<int32_t>(u32());
    return static_cast<int8_t>(b);
  }
  // Up to n bytes.
  std::string take(size_t n) {
    n = n < n_ - i_ ? n : n_ - i_;
    std::string s(reinterpret_cast<const char*>(p_ + i_), n);
    i_ += n;
    return s;
  }
  std::string rest() { return take(n_ - i_); }
  bool done() const { return i_ >= n_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
};

// The collations an input may choose; binary most often.
inline const char* collation(uint8_t b) {
  static const char* const kLinguistic[] = {"und-u-ks-level2", "und-u-ks-level1", "tr", "ja"};
  return (b & 7) < 4 ? nullptr : kLinguistic[b & 3];
}

// A handle and context on the set and collation the input chooses.
struct Session {
  CharsetHandle handle{};
  NlsContext ctx{};
  bool open(Input& in) {
    const uint32_t count = lxnCharsetCount();
    const uint32_t id = lxnCharsetId(in.byte() % count);
    const char* coll = collation(in.byte());
    if (lxnOpenById(id, coll, &handle, &ctx) == LXN_OK) return true;
    return lxnOpenById(id, nullptr, &handle, &ctx) == LXN_OK;
  }
  const CharsetData* data() const { return ctx.tables->charsetDataTable[handle.tableIndex]; }
  bool binary() const { return lxnHandleCollation(&handle)[0] == 0; }
  bool has(uint32_t csFlag) const { return (handle.csFlags & csFlag) != 0; }
  // UTF-8 text in the set; false when it cannot be converted.
  bool fromUtf8(const std::string& u, std::string& out) const {
    out.assign(4 * u.size() + 4, '\0');
    uint64_t n = 0;
    if (lxnFromUtf8(&handle, u.data(), u.size(), out.data(), out.size(), &n, nullptr) != LXN_OK)
      return false;
    out.resize(n);
    return true;
  }
  // The bytes are well-formed text of the set.
  bool wellFormed(const std::string& b) const {
    std::string u(4 * b.size() + 4, '\0');
    uint64_t n = 0;
    return lxnToUtf8(&handle, b.data(), b.size(), u.data(), u.size(), &n, nullptr) == LXN_OK;
  }
  // A string argument: a head byte, then its bytes raw or converted from UTF-8 (raw when
  // the conversion fails).
  std::string arg(Input& in) {
    const uint8_t head = in.byte();
    // 127 is a long argument: a second byte adds four bytes a step (vector walks).
    const size_t n = (head >> 1) == 127 ? 127 + 4 * size_t{in.byte()} : head >> 1;
    std::string raw = in.take(n);
    std::string converted;
    if ((head & 1) && fromUtf8(raw, converted)) return converted;
    return raw;
  }
};

// Bytes in a heap block of exactly their size, so that AddressSanitizer sees an overread.
class Heap {
 public:
  explicit Heap(const std::string& s) : p_(new uint8_t[s.size()]), n_(s.size()) {
    if (n_) memcpy(p_.get(), s.data(), n_);
  }
  const uint8_t* data() const { return p_.get(); }
  uint64_t size() const { return n_; }
  bool holds(const void* p, uint64_t n) const {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    return q >= data() && q <= data() + n_ && n <= static_cast<uint64_t>(data() + n_ - q);
  }

 private:
  std::unique_ptr<uint8_t[]> p_;
  uint64_t n_;
};

// An output buffer of a given capacity, followed by guard bytes that must stay untouched.
class Out {
 public:
  static constexpr uint64_t kGuard = 16;
  explicit Out(uint64_t capacity) : p_(new uint8_t[capacity + kGuard]), cap_(capacity) {
    memset(p_.get(), 0xA5, capacity + kGuard);
  }
  uint8_t* data() { return p_.get(); }
  uint64_t capacity() const { return cap_; }
  bool guardIntact() const {
    for (uint64_t i = 0; i < kGuard; ++i)
      if (p_[cap_ + i] != 0xA5) return false;
    return true;
  }
  std::string str(uint64_t n) const { return std::string(reinterpret_cast<char*>(p_.get()), n); }

 private:
  std::unique_ptr<uint8_t[]> p_;
  uint64_t cap_;
};

// An output capacity: mostly small, so that results are cut.
inline uint64_t capacity(Input& in) {
  const uint8_t b = in.byte();
  return b < 0xC0 ? uint64_t(b & 0x3Fu) : uint64_t(b & 0x3Fu) * 64;
}

// The handle must be the same after a call as before it.
class Unchanged {
 public:
  explicit Unchanged(const CharsetHandle& h) : h_(h), copy_(h) {}
  ~Unchanged() { FUZZ_CHECK(memcmp(&h_, &copy_, sizeof copy_) == 0); }

 private:
  const CharsetHandle& h_;
  CharsetHandle copy_;
};

// Each target's work on one input, after the session it chose is open (entry.cpp).
void fuzzOne(Input& in, Session& ss);

}  // namespace lxkfuzz

#endif  // LXK_FUZZ_FUZZ_H
