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

// The set's characters of a text the set can encode.
inline Chars encodeAll(const Set& s, std::u32string_view text) {
  Chars out;
  for (char32_t cp : text) {
    Ch c;
    EXPECT_TRUE(encodeChar(s, cp, c)) << s.name;
    out.push_back(c);
  }
  return out;
}

// A set of each class the collation-aware walks tell apart, and an ignorable character of
// a set: the soft hyphen, or a control character where the set has no soft hyphen.
inline const char* const kLinguisticClassSets[] = {
    "ISO-8859-1", "AL32UTF8", "UTF8", "SHIFT_JIS", "IBM930", "AL16UTF16", "AL16UTF16LE", "UTFE"};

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

inline std::u32string ignorableOf(const Set& s) {
  Ch probe;
  return std::u32string(1, encodeChar(s, U'\u00AD', probe) ? U'\u00AD' : U'\u0001');
}

// A source, two argument texts and the result.
struct TextCase {
  std::u32string src, a, b, want;
};
// In a set of every class under a case-insensitive collation: b replaced by c before and
// after the set's ignorable character i, and the cases that more(i) builds around it, each
// run as run(set, source, a, b, cap) with room to spare, whose result's bytes and status
// (0) are checked.
template <class More, class Run>
void checkAroundIgnorable(More more, Run run) {
  for (const char* name : kLinguisticClassSets) {
    Set s = openSet(name, "und-u-ks-level2");
    auto bytes = [&s](const std::u32string& t) { return join(s, encodeAll(s, t)); };
    const std::u32string i = ignorableOf(s);
    std::vector<TextCase> cases = {{U"a" + i + U"b", U"b", U"c", U"a" + i + U"c"},
                                   {U"b" + i + U"a", U"b", U"c", U"c" + i + U"a"}};
    for (const TextCase& c : more(i)) cases.push_back(c);
    for (const TextCase& c : cases) {
      const std::string src = bytes(c.src), want = bytes(c.want);
      const auto got = run(s, src, bytes(c.a), bytes(c.b), want.size() + 8);
      EXPECT_EQ(fixture::hex(got.bytes), fixture::hex(want))
          << name << " " << fixture::hex(src) << " / " << fixture::hex(bytes(c.a));
      EXPECT_EQ(got.status, 0u) << name;
    }
  }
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
