// ASCII and CHR over every registered set: CHR undoes ASCII on each set's characters, the
// kernels never read or write outside their buffers, and the documented edge cases.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "frame/access.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

struct Set : fixture::Session {
  explicit Set(const fixture::Session& s) : fixture::Session(s) {}
  bool has(uint32_t csFlag) const { return (h.csFlags & csFlag) != 0; }
};

std::vector<Set> allSets() {
  std::vector<Set> sets;
  for (const std::string& name : fixture::registeredSets()) {
    sets.emplace_back(fixture::Session(name));
    EXPECT_TRUE(sets.back().ok) << name;
  }
  return sets;
}

Set byId(uint32_t id) {
  Set s(fixture::Session::byId(id));
  EXPECT_TRUE(s.ok) << id;
  return s;
}

// The set's encoding of one code point, or false when the set has none.
bool encode(const Set& s, uint32_t cp, std::string& out) {
  return fixture::toSet(s, fixture::utf8Of(cp), out) && !out.empty();
}

// Code points that reach every script the registered sets cover, sparsely above U+3000.
std::vector<uint32_t> sampleCodePoints() {
  std::vector<uint32_t> cps;
  for (uint32_t cp = 0; cp < 0x3000; ++cp) cps.push_back(cp);
  for (uint32_t cp = 0x3000; cp < 0x10000; cp += 7)
    if (cp < 0xD800 || cp > 0xDFFF) cps.push_back(cp);
  for (uint32_t cp : {0xFF05u, 0xFF21u, 0xFF3Fu, 0xFF61u, 0xFFE5u, 0xFFFDu}) cps.push_back(cp);
  for (uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 997) cps.push_back(cp);
  for (uint32_t cp : {0x1F600u, 0x20000u, 0x2A6D6u, 0x10FFFFu}) cps.push_back(cp);
  return cps;
}

// The bytes of the first character of an encoded code point: what CHR of its code gives
// back. A shift-sensitive encoding is one character with its shift bytes, and in UTF-16
// a surrogate pair is one code; elsewhere the class table says how long the first
// character is (in UTF8 a supplementary character is two).
std::string firstCharacter(const Set& s, const std::string& e) {
  if (s.has(LXK_CS_SHIFT_SENSITIVE) || s.has(LXK_CS_SINGLE_BYTE) || s.has(LXK_CS_UTF16)) return e;
  uint32_t w = lxk::classWidth(lxk::classTable(&s.h, &s.ctx), static_cast<uint8_t>(e[0]));
  return e.substr(0, w);
}

uint32_t ascii(Set& s, const std::string& bytes) {
  const fixture::Exact p(bytes);
  return lxkAscii(p.data(), p.size(), &s.h, &s.ctx);
}

std::string chr(Set& s, uint32_t code, uint64_t cap = 16) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[cap ? cap : 1]);
  uint64_t n = lxkChr(out.get(), cap, code, &s.h, &s.ctx);
  EXPECT_LE(n, cap);
  return std::string(reinterpret_cast<char*>(out.get()), n);
}

std::string hex(const std::string& b) {
  return fixture::hex(b, "");
}

std::string bytes(std::initializer_list<int> b) {
  std::string o;
  for (int x : b) o += static_cast<char>(x);
  return o;
}

TEST(AsciiChr, RegistryHasSets) {
  ASSERT_GT(lxnCharsetCount(), 0u);
}

// CHR of ASCII of a character gives the character back, in every set.
TEST(AsciiChr, ChrUndoesAsciiInEverySet) {
  const std::vector<uint32_t> cps = sampleCodePoints();
  for (Set& s : allSets()) {
    SCOPED_TRACE(s.name);
    if (s.has(LXK_CS_SINGLE_BYTE)) {
      for (int b = 0; b < 256; ++b) {
        std::string c(1, static_cast<char>(b));
        uint32_t code = ascii(s, c);
        EXPECT_EQ(code, static_cast<uint32_t>(b));
        EXPECT_EQ(hex(chr(s, code)), hex(c));
      }
      continue;
    }
    int characters = 0, failures = 0;
    for (uint32_t cp : cps) {
      std::string e;
      if (!encode(s, cp, e)) continue;
      ++characters;
      std::string first = firstCharacter(s, e);
      uint32_t code = ascii(s, e);
      std::string back = chr(s, code);
      if ((code == 0) != (cp == 0) || back != first) {
        if (++failures <= 5)
          ADD_FAILURE() << "U+" << std::hex << cp << " encoded " << hex(e) << ": code 0x" << code
                        << ", CHR gives " << hex(back) << ", expected " << hex(first);
      }
    }
    EXPECT_GT(characters, 100) << "too few characters reached";
    EXPECT_EQ(failures, 0);
  }
}

// CHR writes the character whole when it fits and nothing past cap when it does not.
TEST(AsciiChr, ChrCapacitySweep) {
  const uint32_t cps[] = {0x41,   0xE9,   0x3B1,  0x416,  0x20AC,
                          0x3042, 0x4E2D, 0xAC00, 0xFF21, 0x1F600};
  for (Set& s : allSets()) {
    SCOPED_TRACE(s.name);
    for (uint32_t cp : cps) {
      std::string e;
      if (!encode(s, cp, e)) continue;
      std::string first = firstCharacter(s, e);
      uint32_t code = ascii(s, e);
      for (uint64_t cap = 0; cap <= first.size() + 2; ++cap) {
        SCOPED_TRACE(cap);
        // An exact-size buffer for the sanitizer, and a guarded one for every build.
        std::string got = chr(s, code, cap);
        std::vector<uint8_t> guarded(cap + 8, 0xA5);
        uint64_t n = lxkChr(guarded.data(), cap, code, &s.h, &s.ctx);
        for (uint64_t i = cap; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xA5) << i;
        EXPECT_EQ(n, got.size());
        if (cap < first.size()) {
          EXPECT_EQ(got, "") << "nothing counts as written when the character does not fit";
        } else {
          EXPECT_EQ(hex(got), hex(first));
        }
      }
    }
  }
}

// A string whose first character is cut short has no code, and ASCII reads nothing past it.
TEST(AsciiChr, AsciiOfCutCharacterIsZero) {
  const uint32_t cps[] = {0xE9, 0x416, 0x20AC, 0x3042, 0x4E2D, 0xAC00, 0x10000, 0x1F600};
  for (Set& s : allSets()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(lxkAscii(nullptr, 0, &s.h, &s.ctx), 0u);
    EXPECT_EQ(ascii(s, ""), 0u);
    for (uint32_t cp : cps) {
      std::string e;
      if (!encode(s, cp, e)) continue;
      if (s.has(LXK_CS_SHIFT_SENSITIVE)) {
        if (e.size() < 4) continue;  // a one-byte character: nothing to cut
        // Shift-out alone, and shift-out with half a double-byte character.
        EXPECT_EQ(ascii(s, e.substr(0, 1)), 0u) << hex(e);
        EXPECT_EQ(ascii(s, e.substr(0, 2)), 0u) << hex(e);
        continue;
      }
      // Cut within the length the class table gives the lead byte.
      uint32_t w = lxk::classWidth(lxk::classTable(&s.h, &s.ctx), static_cast<uint8_t>(e[0]));
      for (size_t k = 1; k < w; ++k)
        EXPECT_EQ(ascii(s, e.substr(0, k)), 0u) << hex(e) << " cut to " << k;
    }
  }
}

// Every lead byte, alone and with a following byte: either a character's code or 0, and
// never a read past the string.
TEST(AsciiChr, AsciiOfAnyLeadByte) {
  for (Set& s : allSets()) {
    SCOPED_TRACE(s.name);
    for (int b = 0; b < 256; ++b) {
      std::string one(1, static_cast<char>(b));
      uint32_t code = ascii(s, one);
      if (s.has(LXK_CS_SINGLE_BYTE)) {
        EXPECT_EQ(code, static_cast<uint32_t>(b));
      } else if (!s.has(LXK_CS_SHIFT_SENSITIVE)) {
        uint32_t w = lxk::classWidth(lxk::classTable(&s.h, &s.ctx), static_cast<uint8_t>(b));
        EXPECT_EQ(code, w == 1 ? static_cast<uint32_t>(b) : 0u) << b;
      } else {
        EXPECT_TRUE(code == 0 || code == static_cast<uint32_t>(b)) << b;
      }
      for (int t : {0x00, 0x41, 0x80, 0xA1, 0xFF}) ascii(s, one + static_cast<char>(t));
    }
  }
}

TEST(AsciiChr, KnownCodes) {
  Set al32 = byId(LXK_ID_AL32UTF8);
  EXPECT_EQ(ascii(al32, "\xC3\xA9"), 50089u);  // é
  EXPECT_EQ(ascii(al32, "A\xC3\xA9"), 0x41u);  // only the first character counts
  EXPECT_EQ(ascii(al32, "\xF0\x9F\x98\x80"), 0xF09F9880u);
  EXPECT_EQ(hex(chr(al32, 0xE282AC)), "E282AC");  // €

  // UTF8: a supplementary character is a six-byte pair of surrogate halves, two characters.
  Set utf8 = byId(LXK_ID_UTF8);
  std::string pair;
  ASSERT_TRUE(encode(utf8, 0x1F600, pair));
  EXPECT_EQ(hex(pair), "EDA0BDEDB880");
  EXPECT_EQ(ascii(utf8, pair), 0xEDA0BDu);
  EXPECT_EQ(hex(chr(utf8, 0xEDA0BD)), "EDA0BD");

  Set u16 = byId(LXK_ID_AL16UTF16);
  EXPECT_EQ(ascii(u16, bytes({0x00, 0x41})), 0x41u);
  EXPECT_EQ(ascii(u16, bytes({0xD8, 0x3D, 0xDE, 0x00})), 0xD83DDE00u);
  EXPECT_EQ(ascii(u16, bytes({0xD8, 0x3D, 0xDE})), 0u);
  EXPECT_EQ(hex(chr(u16, 0x41)), "0041");
  EXPECT_EQ(hex(chr(u16, 0xD83DDE00)), "D83DDE00");
  EXPECT_EQ(chr(u16, 0xD83DDE00, 3), "");

  Set u16le = byId(LXK_ID_AL16UTF16LE);
  EXPECT_EQ(ascii(u16le, bytes({0x41, 0x00})), 0x4100u);
  EXPECT_EQ(hex(chr(u16le, 0x4100)), "4100");
}

TEST(AsciiChr, ChrEdgeCases) {
  std::vector<Set> sets = allSets();
  for (Set& s : sets) {
    SCOPED_TRACE(s.name);
    uint8_t buf[8];
    EXPECT_EQ(lxkChr(nullptr, 8, 0x41, &s.h, &s.ctx), 0u);
    EXPECT_EQ(lxkChr(buf, 0, 0x41, &s.h, &s.ctx), 0u);
  }
  for (Set& s : sets) {
    SCOPED_TRACE(s.name);
    const CharsetData* d = s.data();
    if (s.has(LXK_CS_SINGLE_BYTE)) {
      // The low byte only, no range check.
      EXPECT_EQ(hex(chr(s, 0x141)), "41");
      EXPECT_EQ(hex(chr(s, 0xFFFFFF41)), "41");
    } else if (s.has(LXK_CS_FIXED_WIDTH)) {
      // Every character is maxCharWidth bytes, the code high byte first.
      EXPECT_EQ(chr(s, 0x41).size(), s.h.maxCharWidth);
      EXPECT_EQ(chr(s, 0x41, s.h.maxCharWidth - 1), "");
      if (s.h.maxCharWidth == 4) {
        EXPECT_EQ(hex(chr(s, 0x1F600)), "0001F600");
      }
      if (s.h.maxCharWidth == 2) {
        EXPECT_EQ(hex(chr(s, 0x12345678)), "5678");
      }
    } else if (s.has(LXK_CS_SHIFT_SENSITIVE)) {
      // A double-byte code: shift-out, the two bytes, and the closing shift-in.
      std::string e;
      ASSERT_TRUE(encode(s, 0x4E2D, e));
      uint32_t code = ascii(s, e);
      std::string c = chr(s, code);
      EXPECT_EQ(c.size(), 4u);
      EXPECT_EQ(static_cast<uint8_t>(c[0]), s.h.shiftOutByte);
      EXPECT_EQ(static_cast<uint8_t>(c[3]), s.h.shiftInByte);
      // Room for the character but not for both shift bytes: nothing.
      EXPECT_EQ(chr(s, code, 2), "");
      EXPECT_EQ(chr(s, code, 3), "");
    } else if (!s.has(LXK_CS_UTF16)) {
      // Capacity 1 and a two-byte code: nothing written.
      uint8_t one[1] = {0xA5};
      EXPECT_EQ(lxkChr(one, 1, 0x1234, &s.h, &s.ctx), 0u);
      EXPECT_EQ(one[0], 0xA5);
      if (d->maxEncodedWidth == 2) {
        // A code longer than the set's characters: the replacement character.
        std::string rep = chr(s, d->replacementChar);
        EXPECT_FALSE(rep.empty());
        EXPECT_EQ(hex(chr(s, 0x123456)), hex(rep));
        EXPECT_EQ(hex(chr(s, 0x12345678)), hex(rep));
      }
    }
  }
}

}  // namespace
