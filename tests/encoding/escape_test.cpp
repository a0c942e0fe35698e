// ASCIISTR and UNISTR: the cases of each, the round trip unistr(asciistr(s)) = s in every
// registered set, capacity sweeps, and malformed or cut input.
#include <stdio.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <random>

#include "encoding_support.h"

namespace {

using namespace enctest;

struct Case {
  const char* set;
  const char* srcHex;  // the source bytes
  uint32_t srcId;
  const char* out;  // ASCIISTR's result
  uint32_t status;
};

TEST(Asciistr, Cases) {
  const Case cases[] = {
      {"AL32UTF8", "616263", 0, "abc", 0},
      {"AL32UTF8", "5C", 0, "\\005C", 0},
      {"AL32UTF8", "61C3A9", 0, "a\\00E9", 0},
      {"AL32UTF8", "F09F9880", 0, "\\D83D\\DE00", 0},
      {"AL32UTF8", "61E282", 0, "a", 0},  // a cut last character is dropped
      {"AL32UTF8", "", 0, "", 0},
      {"AL32UTF8", "00E9D83DDE000041", 2000, "\\00E9\\D83D\\DE00A", 0},
      {"AL32UTF8", "004100", 2000, "A", 0},  // a last odd byte is ignored
      {"AL32UTF8", "005C", 2000, "\\005C", 0},
      {"AL32UTF8", "EDA0BDEDB880", 871, "\\D83D\\DE00", 0},
      {"AL32UTF8", "C3", 871, "", 0},
      {"ISO-8859-1", "41E9", 0, "A\\00E9", 0},
      {"SHIFT_JIS", "41838A", 0, "A\\30EA", 0},
      // EBCDIC: ASCII characters as they are, escapes in EBCDIC ("\00E9" is E0 F0 F0 C5 F9).
      {"IBM037", "C151", 0, "\xC1\xE0\xF0\xF0\xC5\xF9", 0},
      {"IBM037", "E0", 0, "\xE0\xF0\xF0\xF5\xC3", 0},
  };
  for (const Case& c : cases) {
    Set s = open(c.set);
    SCOPED_TRACE(std::string(c.set) + " " + c.srcHex);
    Result r = asciistr(s, unhex(c.srcHex), c.srcId);
    EXPECT_EQ(hex(r.out), hex(c.out));
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(Asciistr, LittleEndianEscapes) {
  Set s = open("AL16UTF16LE");
  Result r = asciistr(s, unhex("4100E900"));
  EXPECT_EQ(hex(r.out), "41005C003000300045003900");
}

TEST(Asciistr, RefusedAndNullPaths) {
  Set s = open("AL32UTF8");
  uint8_t out[4] = {1, 1, 1, 1};
  uint32_t err = 0;
  s.ctx.status = 0;
  EXPECT_EQ(lxkAsciistr(out, 4, "a", 1, 1, &err, &s.h, &s.ctx), 0);
  EXPECT_EQ(err, 1u);
  EXPECT_EQ(s.ctx.status, 32u);
  EXPECT_EQ(out[0], 0);
  out[0] = 1;
  EXPECT_EQ(lxkAsciistr(out, 4, nullptr, 1, 0, nullptr, &s.h, &s.ctx), 0);
  EXPECT_EQ(out[0], 0);
  s.ctx.status = 0;
  EXPECT_EQ(lxkAsciistr(nullptr, 4, "a", 1, 0, nullptr, &s.h, &s.ctx), 0);
  EXPECT_EQ(s.ctx.status, 6u);
  // The status is not cleared on success.
  s.ctx.status = 99;
  EXPECT_EQ(lxkAsciistr(out, 4, "ab", 2, 0, nullptr, &s.h, &s.ctx), 2);
  EXPECT_EQ(s.ctx.status, 99u);
}

TEST(Asciistr, NoUtf16Form) {
  Set s = open("SHIFT_JIS");
  Result r = asciistr(s, unhex("4185FF"));  // an undefined double-byte character
  EXPECT_EQ(r.out, "A");
  EXPECT_EQ(r.status, 32u);
}

// Every capacity gives a prefix of the full result that ends between pieces, status 6
// when it is short; a pair is never split.
TEST(Asciistr, CapacitySweep) {
  for (const char* name : {"AL32UTF8", "IBM037", "AL16UTF16LE", "UTF32", "IBM930"}) {
    Set s = open(name);
    std::string src;
    for (const char* text : {"a\\é€😀b", "a\\é😀b", "a\\éb", "a\\アb"})
      if (encodeIn(s, text, src)) break;
    ASSERT_FALSE(src.empty()) << name;
    const std::string full = asciistr(s, src).out;
    for (uint64_t cap = 0; cap <= full.size() + 2; ++cap) {
      Result r = asciistr(s, src, 0, cap);
      SCOPED_TRACE(std::string(name) + " cap " + std::to_string(cap));
      ASSERT_LE(r.out.size(), cap);
      EXPECT_EQ(full.compare(0, r.out.size(), r.out), 0);
      EXPECT_EQ(r.status, r.out.size() < full.size() ? 6u : 0u);
      if (r.out.size() < full.size()) {
        // Ends where the full result's next piece would not fit.
        Result more = asciistr(s, src, 0, r.out.size());
        EXPECT_EQ(more.out, r.out);
      }
    }
  }
}

// AL32UTF8 text of words of every kind of character (lone ASCII between them, backslashes,
// supplementary characters, bytes that begin no character, a cut last character) against
// a model that steps by lead byte and decodes each character with ICU's UTF-8 macros; at
// a few capacities too.
TEST(Asciistr, Utf8AgainstIcuDecoding) {
  Set s = open("AL32UTF8");
  std::mt19937 rng(5);
  const char* pieces[] = {
      "a",   " ", "\\", "é", "中", "Ж", "😀", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xE4\x41\x42",
      "\xF5"};
  auto model = [](const std::string& b, uint64_t cap, uint32_t& status) {
    std::string out;
    status = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data());
    for (int32_t i = 0, n = static_cast<int32_t>(b.size()); i < n;) {
      const uint8_t lead = p[i];
      const int32_t w = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
      if (w > n - i) break;  // a cut last character is dropped
      std::string piece;
      if (lead < 0x80 && lead != '\\') {
        piece = std::string(1, static_cast<char>(lead));
      } else {
        int32_t j = i;
        UChar32 c;
        U8_NEXT(p, j, i + w, c);
        if (c < 0 || j != i + w) {
          status = 32;
          break;
        }
        char16_t u[2];
        int32_t k = 0;
        U16_APPEND_UNSAFE(u, k, c);
        for (int32_t m = 0; m < k; ++m) {
          char e[8];
          snprintf(e, sizeof e, "\\%04X", static_cast<unsigned>(u[m]));
          piece += e;
        }
      }
      if (piece.size() > cap - out.size()) {
        status = 6;
        break;
      }
      out += piece;
      i += w;
    }
    return out;
  };
  for (int round = 0; round < 400; ++round) {
    std::string src;
    for (int k = 0, n = static_cast<int>(rng() % 24); k < n; ++k) {
      const uint32_t pick = rng() % 40;
      src += pick < 10   ? pieces[0]
             : pick < 16 ? pieces[1]
             : pick < 22 ? pieces[4]
                         : pieces[2 + rng() % 10];
    }
    if (rng() % 4 == 0) src += std::string("中").substr(0, 1 + rng() % 2);
    for (uint64_t cap : {uint64_t{1} << 20, uint64_t{1 + rng() % 40}}) {
      uint32_t status = 0;
      const std::string want = model(src, cap, status);
      const Result r = asciistr(s, src, 0, cap);
      ASSERT_EQ(r.out, want) << hex(src) << " cap " << cap;
      ASSERT_EQ(r.status, status) << hex(src) << " cap " << cap;
    }
  }
}

TEST(Unistr, Cases) {
  struct U {
    const char* set;
    std::string src;
    uint32_t target;
    const char* outHex;
    uint32_t error;
    uint32_t status;
    uint64_t chars;
  };
  const U cases[] = {
      {"AL32UTF8", "\\00E9", 2000, "00E9", 0, 0, 1},
      {"AL32UTF8", "\\00E9", 871, "C3A9", 0, 0, 1},
      {"AL32UTF8", "a\\\\b", 871, "615C62", 0, 0, 3},
      {"AL32UTF8", "a\\\\b", 2000, "0061005C0062", 0, 0, 3},
      {"AL32UTF8", "ab\\", 871, "6162", 16, 0, 2},
      {"AL32UTF8", "ab\\00E", 871, "6162", 16, 0, 2},
      {"AL32UTF8", "\\00G0", 871, "", 16, 0, 0},
      {"AL32UTF8", "\\d83d\\DE00", 871, "EDA0BDEDB880", 0, 0, 2},
      {"AL32UTF8", "\\D83D\\DE00", 2000, "D83DDE00", 0, 0, 2},
      {"AL32UTF8", "é\\0041", 871, "C3A941", 0, 0, 2},
      {"ISO-8859-1", "\xE9\\0041", 2000, "00E90041", 0, 0, 2},
      {"IBM037", "\xE0\xF0\xF0\xC5\xF9\xC1", 871, "C3A941", 0, 0, 2},
      {"IBM037", "\xE0\x81\x82\x83\x84", 2000, "ABCD", 0, 0, 1},  // EBCDIC lower case
      {"IBM930", "\xB2\xF0\xF0\x62\x63", 2000, "00AB", 0, 0, 1},  // the special table
      {"IBM930", "\xB2\xF0\xF0\x81\x82", 2000, "", 16, 0, 0},     // not digits in 930
      {"SHIFT_JIS", "\x83\x5C\\0041", 871, "E382BD41", 0, 0, 2},  // 5C inside a character
      {"UTF32",
       std::string("\0\0\0\\\0\0\0"
                   "0\0\0\0"
                   "0\0\0\0"
                   "E\0\0\0"
                   "9",
                   20),
       871, "C3A9", 0, 0, 1},
      {"AL16UTF16",
       std::string("\0\\\0"
                   "0\0"
                   "0\0"
                   "4\0"
                   "1",
                   10),
       871, "41", 0, 0, 1},
      {"AL16UTF16LE",
       std::string("\\\0"
                   "0\0"
                   "0\0"
                   "4\0"
                   "1\0",
                   10),
       871, "41", 0, 0, 1},
  };
  for (const U& c : cases) {
    Set s = open(c.set);
    SCOPED_TRACE(std::string(c.set) + " " + hex(c.src));
    Result r = unistr(s, c.src, c.target);
    EXPECT_EQ(hex(r.out), c.outHex);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.chars, c.chars);
  }
}

TEST(Unistr, ArgumentPaths) {
  Set s = open("AL32UTF8");
  uint32_t err = 0;
  s.ctx.status = 5;
  EXPECT_EQ(lxkUnistr(nullptr, 0, "", 0, 871, &err, &s.h, &s.h, &s.ctx), 0u);
  EXPECT_EQ(s.ctx.status, 0u);
  EXPECT_EQ(lxkUnistr(nullptr, 0, "a", 1, 871, &err, &s.h, &s.h, &s.ctx), 0u);
  EXPECT_EQ(s.ctx.status, 6u);
  EXPECT_EQ(err, 2u);
  uint8_t out[8];
  err = 0;
  EXPECT_EQ(lxkUnistr(out, 8, "a", 1, 873, &err, &s.h, &s.h, &s.ctx), 0u);
  EXPECT_EQ(err, 1u);
  EXPECT_EQ(s.ctx.status, 32u);
  // A target handle of another set with id 0.
  err = 0;
  EXPECT_EQ(lxkUnistr(out, 8, "a", 1, 0, &err, &s.h, &s.h, &s.ctx), 0u);
  EXPECT_EQ(err, 1u);
}

// Escapes cut at every length, and every capacity, never read or write outside.
TEST(Unistr, CutEscapesAndCapacities) {
  Set s = open("AL32UTF8");
  const std::string full = "x\\00E9\\D83D\\DE00\\\\y";
  for (size_t len = 0; len <= full.size(); ++len) {
    Result r = unistr(s, full.substr(0, len), 871);
    EXPECT_TRUE(r.error == 0 || r.error == 16) << len;
  }
  const std::string all = unistr(s, full, 871).out;
  EXPECT_EQ(hex(all), "78C3A9EDA0BDEDB8805C79");
  for (uint64_t cap = 1; cap <= all.size() + 2; ++cap) {
    Result r = unistr(s, full, 871, cap);
    SCOPED_TRACE(cap);
    ASSERT_LE(r.out.size(), cap);
    EXPECT_EQ(all.compare(0, r.out.size(), r.out), 0);
    EXPECT_EQ(r.error, r.out.size() < all.size() ? 2u : 0u);
    // Never half a pair.
    EXPECT_NE(r.out.size(), 6u);
  }
}

// unistr(asciistr(s)) = s in every registered set, on text the set holds.
TEST(Escapes, RoundTripInEverySet) {
  std::mt19937 rng(7);
  const char* pieces[] = {"a",  "Z",  "0", " ", "\\",   "é",      "ß", "€",    "中",
                          "ア", "한", "Ж", "😀", "\\\\", "\\0041", "~", "\x7F", "\x01"};
  for (const std::string& name : allSets()) {
    Set s = open(name);
    SCOPED_TRACE(name);
    for (int round = 0; round < 40; ++round) {
      std::string text;
      for (int k = 0, n = static_cast<int>(rng() % 12); k < n; ++k) {
        std::string piece = pieces[rng() % (sizeof pieces / sizeof pieces[0])], enc;
        if (encodeIn(s, text + piece, enc)) text += piece;
      }
      std::string src;
      ASSERT_TRUE(encodeIn(s, text, src));
      Result a = asciistr(s, src);
      ASSERT_EQ(a.status, 0u) << text;
      // In AL16UTF16 ASCIISTR writes ASCII bytes, which UNISTR reads in an ASCII set.
      Set reader = name == "AL16UTF16" ? open("AL32UTF8") : s;
      for (uint32_t target : {871u, 2000u}) {
        Result u = unistr(reader, a.out, target);
        ASSERT_EQ(u.error, 0u) << text << " " << hex(a.out);
        Set t = open(target == 871 ? "UTF8" : "AL16UTF16");
        EXPECT_EQ(decodeFrom(t, u.out), text) << hex(a.out);
      }
    }
  }
}

}  // namespace

namespace {

using namespace enctest;

// Random bytes in sets of every class (shift bytes, backslashes and digits in the set's own
// form, cut characters) through both functions at every capacity: nothing is read or
// written outside (the sanitizer build sees it), ASCIISTR's output is always a prefix of its
// full result, and UNISTR answers with its error numbers only.
TEST(Escapes, RandomBytesAtEveryCapacity) {
  std::mt19937 rng(11);
  for (const char* name : {"IBM930", "IBM037", "SHIFT_JIS", "EUC-JP", "AL16UTF16", "AL16UTF16LE",
                           "UTF32", "UTFE", "UTF8", "AL32UTF8", "ISO-8859-1"}) {
    Set s = open(name);
    std::string parts[] = {"\\", "0", "E", "9", "a", " "};
    std::vector<std::string> pieces;
    for (const std::string& p : parts) {
      std::string e;
      if (encodeIn(s, p, e)) pieces.push_back(e);
    }
    pieces.push_back("\x0E");
    pieces.push_back("\x0F");
    for (int round = 0; round < 60; ++round) {
      std::string src;
      for (int k = 0, n = static_cast<int>(rng() % 12); k < n; ++k) {
        if (rng() % 3 == 0)
          src.push_back(static_cast<char>(rng() % 256));
        else
          src += pieces[rng() % pieces.size()];
      }
      SCOPED_TRACE(std::string(name) + " " + hex(src));
      const Result full = asciistr(s, src);
      for (uint64_t cap = 0; cap <= full.out.size() + 1; ++cap) {
        Result r = asciistr(s, src, 0, cap);
        ASSERT_LE(r.out.size(), cap);
        ASSERT_EQ(full.out.compare(0, r.out.size(), r.out), 0);
      }
      const Result u = unistr(s, src, 871);
      EXPECT_TRUE(u.error == 0 || u.error == 16) << u.error;
      for (uint64_t cap = 1; cap <= u.out.size() + 1; ++cap) {
        Result r = unistr(s, src, rng() % 2 ? 871 : 2000, cap);
        ASSERT_LE(r.out.size(), cap);
        EXPECT_TRUE(r.error == 0 || r.error == 2 || r.error == 16) << r.error;
      }
    }
  }
}

}  // namespace

// Long runs of ASCII between escaped characters (runs of every length around the widths
// the walks take at once): UNISTR gives the text back into 871 and two bytes a character
// into 2000, and at every capacity both functions write a prefix of the full result that
// ends between characters.
TEST(Escapes, LongAsciiRunsAtEveryCapacity) {
  Set s = open("AL32UTF8");
  std::mt19937 rng(11);
  const char* pieces[] = {"é", "中", "Ж", "\\"};
  std::string text;
  size_t chars = 0;
  for (int k = 0; k < 12; ++k) {
    const size_t run = rng() % 40;
    text += std::string(run, static_cast<char>('a' + k));
    text += pieces[rng() % 4];
    chars += run + 1;
  }
  const Result a = asciistr(s, text);
  ASSERT_EQ(a.status, 0u);
  const Result back = unistr(s, a.out, 871);
  EXPECT_EQ(back.out, text);
  const Result wide = unistr(s, a.out, 2000);
  EXPECT_EQ(wide.out.size(), 2 * chars);
  for (uint64_t cap = 1; cap <= a.out.size() + 2; ++cap) {
    SCOPED_TRACE(cap);
    const Result r = asciistr(s, text, 0, cap);
    EXPECT_EQ(a.out.compare(0, r.out.size(), r.out), 0);
    EXPECT_EQ(r.status, r.out.size() < a.out.size() ? 6u : 0u);
    // Cut only where the next character or escape does not fit.
    if (r.out.size() < a.out.size()) {
      EXPECT_GT(r.out.size() + (a.out[r.out.size()] == '\\' ? 5 : 1), cap);
    }
  }
  for (uint32_t target : {871u, 2000u}) {
    const std::string& all = target == 871 ? back.out : wide.out;
    for (uint64_t cap = 1; cap <= all.size() + 2; ++cap) {
      SCOPED_TRACE(cap);
      const Result r = unistr(s, a.out, target, cap);
      ASSERT_LE(r.out.size(), cap);
      EXPECT_EQ(all.compare(0, r.out.size(), r.out), 0);
      EXPECT_EQ(r.error, r.out.size() < all.size() ? 2u : 0u);
      if (target == 2000) {
        EXPECT_EQ(r.out.size() % 2, 0u);
      }
    }
  }
}
