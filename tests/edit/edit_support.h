// Shared helpers of the edit tests: sessions on registered sets chosen by their class,
// text in and out of a set, output buffers that tell a write past their capacity.
#ifndef LXK_TESTS_EDIT_SUPPORT_H
#define LXK_TESTS_EDIT_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace edittest {

using Set = fixture::Session;
using fixture::Exact;
using fixture::utf8Of;

inline bool open(const std::string& name, Set& s, const char* collation = nullptr) {
  s = Set(name, collation);
  return s.ok;
}

inline std::vector<std::string> allSets() {
  return fixture::registeredSets();
}

// The first registered set whose handle satisfies pred; empty name when none does.
inline Set firstSet(const std::function<bool(const Set&)>& pred) {
  for (const std::string& n : allSets()) {
    Set s;
    if (open(n, s) && pred(s)) return s;
  }
  return Set{};
}

// Every registered set whose handle satisfies pred, opened with the collation.
inline std::vector<Set> setsWhere(const std::function<bool(const Set&)>& pred,
                                  const char* collation = nullptr) {
  std::vector<Set> v;
  for (const std::string& n : allSets()) {
    Set s;
    if (open(n, s, collation) && pred(s)) v.push_back(s);
  }
  return v;
}

// The sets of each class the kernels tell apart.
enum class Class {
  SingleAscii,
  SingleEbcdic,
  Utf8,
  Utf8Pairs,
  Utfe,
  Utf16,
  Utf16LE,
  Ucs2,
  Utf32,
  Multibyte,
  Shift
};

inline Set setOf(Class c) {
  switch (c) {
    case Class::SingleAscii:
      return firstSet([](const Set& s) {
        return (s.h.csFlags & LXK_CS_SINGLE_BYTE) && (s.h.csFlags & LXK_CS_ASCII_BASED) &&
               s.data()->byteToUnicode[0xE9] == 0xE9;  // Latin-1 letters
      });
    case Class::SingleEbcdic:
      return firstSet([](const Set& s) {
        return (s.h.csFlags & LXK_CS_SINGLE_BYTE) && !(s.h.csFlags & LXK_CS_ASCII_BASED);
      });
    case Class::Utf8:
      return firstSet([](const Set& s) { return s.data()->charsetId == LXK_ID_AL32UTF8; });
    case Class::Utf8Pairs:
      return firstSet([](const Set& s) { return s.data()->charsetId == LXK_ID_UTF8; });
    case Class::Utfe:
      return firstSet([](const Set& s) { return s.data()->charsetId == LXK_ID_UTFE; });
    case Class::Utf16:
      return firstSet([](const Set& s) { return s.data()->charsetId == LXK_ID_AL16UTF16; });
    case Class::Utf16LE:
      return firstSet([](const Set& s) { return s.data()->charsetId == LXK_ID_AL16UTF16LE; });
    case Class::Ucs2:
      return firstSet([](const Set& s) {
        return (s.h.csFlags & LXK_CS_FIXED_WIDTH) && (s.h.csFlags & LXK_CS_UTF16);
      });
    case Class::Utf32:
      return firstSet([](const Set& s) {
        return (s.h.csFlags & LXK_CS_FIXED_WIDTH) && !(s.h.csFlags & LXK_CS_UTF16);
      });
    case Class::Multibyte:
      // Shift_JIS first: its trail bytes include ASCII letters.
      for (const char* n : {"JA16SJIS", "SJIS", "Shift_JIS"}) {
        Set s;
        if (open(n, s)) return s;
      }
      return firstSet([](const Set& s) {
        return !(s.h.csFlags & (LXK_CS_SINGLE_BYTE | LXK_CS_SHIFT_SENSITIVE | LXK_CS_FIXED_WIDTH |
                                LXK_CS_UTF16 | LXK_CS_UTF16_BE)) &&
               !(s.data()->dataFlags & (LXK_DF_UTF8_FAMILY | LXK_DF_UTF32)) &&
               s.data()->charsetId != LXK_ID_UTFE && s.h.maxCharWidth == 2;
      });
    case Class::Shift:
      return firstSet([](const Set& s) { return s.h.csFlags & LXK_CS_SHIFT_SENSITIVE; });
  }
  return Set{};
}

inline const char* className(Class c) {
  static const char* const n[] = {"SingleAscii", "SingleEbcdic", "Utf8",    "Utf8Pairs",
                                  "Utfe",        "Utf16",        "Utf16LE", "Ucs2",
                                  "Utf32",       "Multibyte",    "Shift"};
  return n[static_cast<int>(c)];
}
inline void PrintTo(Class c, std::ostream* os) {
  *os << className(c);
}

// UTF-8 text in the set's encoding, and back. enc returns false when it has no encoding.
inline bool enc(const Set& s, const std::string& utf8, std::string& out) {
  return fixture::toSet(s, utf8, out);
}
inline std::string enc(const Set& s, const std::string& utf8) {
  std::string out;
  enc(s, utf8, out);
  return out;
}
inline bool dec(const Set& s, const std::string& bytes, std::string& utf8) {
  return fixture::fromSet(s, bytes, utf8);
}

// An output buffer of exactly cap bytes followed by guard bytes: intact() is false after a
// write past the capacity.
class Out {
 public:
  explicit Out(uint64_t cap) : cap_(cap), buf_(new uint8_t[cap + kGuard]) {
    memset(buf_.get(), 0xA5, cap + kGuard);
  }
  uint8_t* data() { return buf_.get(); }
  uint64_t cap() const { return cap_; }
  bool intact() const {
    for (uint64_t i = 0; i < kGuard; ++i)
      if (buf_[cap_ + i] != 0xA5) return false;
    return true;
  }
  std::string str(uint64_t n) const { return std::string(reinterpret_cast<char*>(buf_.get()), n); }

 private:
  static constexpr uint64_t kGuard = 16;
  uint64_t cap_;
  std::unique_ptr<uint8_t[]> buf_;
};

using fixture::hex;

// Characters of a mix of scripts that the set can encode and decode back unchanged.
inline std::vector<char32_t> repertoire(const Set& s) {
  std::vector<char32_t> cand;
  auto range = [&](char32_t a, char32_t b) {
    for (char32_t c = a; c <= b; ++c) cand.push_back(c);
  };
  range(0x20, 0x7E);
  range(0xA0, 0x17F);
  range(0x370, 0x3CE);
  range(0x400, 0x45F);
  range(0x531, 0x556);
  range(0x561, 0x587);
  range(0x1E00, 0x1E20);
  range(0x1F00, 0x1F20);
  range(0x1F80, 0x1F90);
  range(0x3041, 0x3060);
  range(0x4E00, 0x4E20);
  range(0xFF21, 0xFF3A);
  range(0xFF41, 0xFF5A);
  range(0x10400, 0x10410);
  range(0x10428, 0x10438);
  for (char32_t c : {0x130, 0x131, 0x17F, 0x212A, 0x345, 0xFB00, 0xFB01, 0x149, 0x390, 0x3C2})
    cand.push_back(c);
  std::vector<char32_t> out;
  for (char32_t c : cand) {
    std::string b, back;
    if (enc(s, utf8Of(c), b) && !b.empty() && dec(s, b, back) && back == utf8Of(c))
      out.push_back(c);
  }
  return out;
}

}  // namespace edittest

#endif  // LXK_TESTS_EDIT_SUPPORT_H
