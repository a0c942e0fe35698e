// Test support for SUBSTR, REPLACE and TRANSLATE: sessions for the registered sets,
// strings generated from a repertoire of characters with their boundaries known, and
// checks that an output is well formed in its set.
#ifndef LXK_TESTS_SEARCH_SUBSTR_FIXTURE_H
#define LXK_TESTS_SEARCH_SUBSTR_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "internal.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace lxktest {

// One character as the tests see it: its data bytes and whether it is a double-byte
// character of a shift-sensitive set.
struct Ch {
  std::string bytes;
  bool dbl = false;
  bool operator==(const Ch& o) const { return bytes == o.bytes && dbl == o.dbl; }
};
using Chars = std::vector<Ch>;

struct Set : fixture::Session {
  const lxnls::Charset* cs = nullptr;
  bool shifts() const { return shift(); }
  uint8_t so() const { return h.shiftOutByte; }
  uint8_t si() const { return h.shiftInByte; }
};

inline Set openSet(const char* name, const char* collation = nullptr) {
  Set s;
  static_cast<fixture::Session&>(s) = fixture::Session(name, collation);
  EXPECT_TRUE(s.ok) << name;
  s.cs = lxnls::charsetOf(&s.h);
  return s;
}

// The sets every table-driven test runs over.
inline const std::vector<const char*>& allSets() {
  static const std::vector<const char*> sets = {"US7ASCII",  "IBM037",      "AL32UTF8", "UTF8",
                                                "AL16UTF16", "AL16UTF16LE", "UCS2",     "UTF32",
                                                "SHIFT_JIS", "IBM930",      "UTFE",     "EUC-JP"};
  return sets;
}

// The set's encoding of one code point as a test character; false when it has none.
inline bool encodeChar(const Set& s, char32_t cp, Ch& out) {
  std::u16string units;
  if (cp > 0xFFFF) {
    units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    units.push_back(static_cast<char16_t>(cp));
  }
  std::string bytes;
  if (!lxnls::encode(*s.cs, units.data(), units.size(), bytes) || bytes.empty()) return false;
  out.dbl = false;
  if (s.shifts()) {
    std::string data;
    for (unsigned char b : bytes) {
      if (b == s.so()) {
        out.dbl = true;
      } else if (b != s.si()) {
        data.push_back(static_cast<char>(b));
      }
    }
    bytes = data;
  }
  out.bytes = bytes;
  return true;
}

// Characters of the repertoire the set can encode: ASCII letters and digits, Latin,
// Cyrillic, kana, CJK, a supplementary character.
inline Chars repertoire(const Set& s) {
  static const char32_t cps[] = {U'a', U'b', U'c',  U'x',  U'Z',  U'0', U' ',         U'é',
                                 U'ж', U'Я', U'あ', U'日', U'本', U'€', U'\U0001F600'};
  Chars out;
  for (char32_t cp : cps) {
    Ch c;
    if (encodeChar(s, cp, c)) out.push_back(c);
  }
  return out;
}

// The bytes of a character sequence, with shift bytes placed where the mode changes.
inline std::string join(const Set& s, const Chars& cs) {
  std::string out;
  bool dbl = false;
  for (const Ch& c : cs) {
    if (s.shifts() && c.dbl != dbl) out.push_back(static_cast<char>(c.dbl ? s.so() : s.si()));
    dbl = c.dbl;
    out += c.bytes;
  }
  if (s.shifts() && dbl) out.push_back(static_cast<char>(s.si()));
  return out;
}

// The longest prefix of whole elements whose encoding fits in cap.
inline std::string fitPrefix(const Set& s, const Chars& e, uint64_t cap) {
  Chars taken;
  std::string best;
  for (const Ch& c : e) {
    taken.push_back(c);
    std::string j = join(s, taken);
    if (j.size() > cap) break;
    best = j;
  }
  return best;
}

// Splits a shift-sensitive string into characters; false when it is not well formed
// (a shift byte where it changes nothing, a cut double-byte character, or a string that
// does not end in single-byte mode).
inline bool splitShift(const Set& s, const std::string& bytes, Chars& out) {
  out.clear();
  bool dbl = false;
  for (size_t i = 0; i < bytes.size();) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b == s.so() || b == s.si()) {
      if ((b == s.so()) == dbl) return false;
      dbl = b == s.so();
      ++i;
      continue;
    }
    size_t w = dbl ? 2 : 1;
    if (i + w > bytes.size()) return false;
    out.push_back(Ch{bytes.substr(i, w), dbl});
    i += w;
  }
  return !dbl;
}

// Random sequences of n characters of the repertoire.
struct Gen {
  std::mt19937 rng{12345};
  Chars pick(const Chars& from, size_t n) {
    Chars out;
    std::uniform_int_distribution<size_t> d(0, from.size() - 1);
    for (size_t i = 0; i < n; ++i) out.push_back(from[d(rng)]);
    return out;
  }
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

using fixture::hex;

}  // namespace lxktest

#endif  // LXK_TESTS_SEARCH_SUBSTR_FIXTURE_H
