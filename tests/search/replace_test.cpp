// REPLACE and the two replacement operations under it: lstcpyr byte-wise, lxsRepStr by
// characters, against a slow reference on generated strings with capacity sweeps; the
// choice between them; the handle switch for a named set, restored byte for byte.
#include <climits>
#include <memory>

#include "frame/nls.h"
#include "search/substr_fixture.h"

namespace lxktest {
namespace {

Chars refReplace(const Chars& src, const Chars& search, const Chars& rep) {
  Chars out;
  for (size_t i = 0; i < src.size();) {
    bool hit = !search.empty() && i + search.size() <= src.size() &&
               std::equal(search.begin(), search.end(), src.begin() + i);
    if (hit) {
      out.insert(out.end(), rep.begin(), rep.end());
      i += search.size();
    } else {
      out.push_back(src[i++]);
    }
  }
  return out;
}

struct Got {
  std::string bytes;
  uint32_t status;
  uint64_t processed;
};

// A copy in a heap block of exactly the string's size, so that the sanitizer build sees a
// read one byte past it.
std::unique_ptr<uint8_t[]> exact(const std::string& s) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[s.size()]);
  memcpy(b.get(), s.data(), s.size());
  return b;
}

Got run(Set& s, const std::string& src, const std::string& search, const std::string& rep,
        uint64_t cap, uint16_t charsetId = 0) {
  std::vector<uint8_t> buf(cap ? cap : 1, 0xEE);
  s.ctx.status = 99;
  s.ctx.processedLength = 777;
  uint32_t err = 0;
  const auto a = exact(src), b = exact(search), c = exact(rep);
  uint64_t n = lxkReplace(buf.data(), cap, a.get(), src.size(), b.get(), search.size(), c.get(),
                          rep.size(), charsetId, &err, &s.h, &s.ctx);
  EXPECT_EQ(err, 0u);
  EXPECT_LE(n, cap);
  if (cap == 0) {
    EXPECT_EQ(buf[0], 0xEE);
  }
  return Got{std::string(reinterpret_cast<char*>(buf.data()), std::min(n, cap)), s.ctx.status,
             s.ctx.processedLength};
}

class ReplaceAllSets : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplaceAllSets, MatchesReferenceWithEveryCapacity) {
  Set s = openSet(GetParam());
  Chars rep = repertoire(s);
  Gen g;
  // A small alphabet so that occurrences are frequent.
  Chars alphabet(rep.begin(), rep.begin() + 2);
  alphabet.push_back(rep.back());
  for (size_t count = 0; count <= 10; ++count) {
    for (int k = 0; k < 4; ++k) {
      Chars src = g.pick(alphabet, count), search = g.pick(alphabet, g.range(1, 2)),
            with = g.pick(rep, g.range(0, 3));
      std::string srcBytes = join(s, src), searchBytes = join(s, search), withBytes = join(s, with);
      Chars want = refReplace(src, search, with);
      std::string full = join(s, want);
      SCOPED_TRACE(::testing::Message() << s.name << " src " << hex(srcBytes) << " search "
                                        << hex(searchBytes) << " with " << hex(withBytes));
      for (uint64_t cap = 0; cap <= full.size() + 1; ++cap) {
        SCOPED_TRACE(::testing::Message() << "cap " << cap);
        Got got = run(s, srcBytes, searchBytes, withBytes, cap);
        std::string prefix = fitPrefix(s, want, cap);
        if (s.shifts()) {
          Chars a, b;
          ASSERT_TRUE(splitShift(s, got.bytes, a)) << hex(got.bytes);
          ASSERT_TRUE(splitShift(s, prefix, b));
          EXPECT_EQ(a, b);
        } else if (s.h.csFlags & LXK_CS_SINGLE_BYTE) {
          // Byte-wise: exactly the first cap bytes of the whole result.
          EXPECT_EQ(hex(got.bytes), hex(full.substr(0, cap)));
        } else {
          EXPECT_EQ(hex(got.bytes), hex(prefix));
        }
        EXPECT_EQ(got.status, cap < full.size() ? 6u : 0u);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, ReplaceAllSets, ::testing::ValuesIn(allSets()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(Lstcpyr, ReplacesEveryOccurrenceAndCutsToThePrefix) {
  struct Case {
    std::string src, search, rep, want;
  } cases[] = {
      {"abcabc", "b", "XY", "aXYcaXYc"}, {"aaaa", "aa", "b", "bb"}, {"aaa", "aa", "", "a"},
      {"abc", "", "x", "abc"},           {"", "a", "x", ""},        {"abc", "abcd", "x", "abc"},
      {"abab", "ab", "ab", "abab"},      {"xabx", "ab", "", "xx"},
  };
  for (const Case& c : cases) {
    for (uint64_t cap = 0; cap <= c.want.size() + 1; ++cap) {
      std::vector<uint8_t> buf(cap ? cap : 1, 0xEE);
      uint64_t cut = 5;
      uint64_t n = lstcpyr(buf.data(), cap, c.src.data(), c.src.size(), c.search.data(),
                           c.search.size(), c.rep.data(), c.rep.size(), &cut);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), n), c.want.substr(0, cap))
          << c.src << " cap " << cap;
      EXPECT_EQ(cut != 0, cap < c.want.size()) << c.src << " cap " << cap;
    }
  }
  uint64_t cut = 0;
  EXPECT_EQ(lstcpyr(nullptr, 0, "ab", 2, "a", 1, nullptr, 0, &cut), 0u);
  EXPECT_NE(cut, 0u);
}

TEST(Replace, SingleByteWithACollationGoesThroughTheCharacterAwareReplacement) {
  Set s = openSet("US7ASCII");
  Got g = run(s, "abcb", "b", "x", 16);
  EXPECT_EQ(g.bytes, "axcx");
  EXPECT_EQ(g.processed, 777u);  // lstcpyr leaves processedLength alone
  s.h.collationId = 1;
  g = run(s, "abcb", "b", "x", 16);
  EXPECT_EQ(g.bytes, "axcx");
  EXPECT_EQ(g.processed, 4u);
  EXPECT_EQ(g.status, 0u);
  g = run(s, "", "b", "x", 16);
  EXPECT_EQ(g.status, 0u);
  s.h.collationId = 0;
  s.h.csFlags2 = 0x100;
  g = run(s, "abcb", "b", "x", 16);
  EXPECT_EQ(g.processed, 4u);
}

// No occurrence starts or ends inside a character.
TEST(Replace, OccurrencesLieOnCharacterBoundaries) {
  Set sjis = openSet("SHIFT_JIS");
  // 0x82 0x60 is one character; its trail byte 0x60 is also '`'.
  EXPECT_EQ(run(sjis, "\x82\x60`", "`", "x", 16).bytes, "\x82\x60x");
  // A search string cut inside a character finds nothing.
  EXPECT_EQ(run(sjis, "\x82\x60\x82\x61", "\x60\x82", "x", 16).bytes, "\x82\x60\x82\x61");
  Set u8 = openSet("AL32UTF8");
  EXPECT_EQ(run(u8, "\xC3\xA9\xC3\xA8", "\xA9\xC3", "x", 16).bytes, "\xC3\xA9\xC3\xA8");
  Set le = openSet("AL16UTF16LE");
  // The low half of a surrogate pair is not a character of its own.
  std::string pair("\x3D\xD8\x00\xDE", 4);
  EXPECT_EQ(hex(run(le, pair, std::string("\x00\xDE", 2), std::string("x\0", 2), 16).bytes),
            hex(pair));
  Set ebc = openSet("IBM930");
  // The same bytes in single-byte and double-byte mode are different characters.
  EXPECT_EQ(hex(run(ebc, "\x45\x41\x0e\x45\x41\x0f", "\x45", "\xc1", 16).bytes),
            hex("\xc1\x41\x0e\x45\x41\x0f"));
}

// The same where a character is malformed or cut short: its bytes are one character, and
// no part of it is an occurrence.
TEST(Replace, NoOccurrenceInsideAMalformedOrCutCharacter) {
  struct Case {
    const char* set;
    std::string src, search, want;
  };
  const Case cases[] = {
      {"UTF32", std::string("\0\0\0aaxa", 7), "x", std::string("\0\0\0aaxa", 7)},
      {"UTF32", std::string("\0\x11\0x\0\0\0x", 8), std::string("\0\0\0x", 4),
       std::string("\0\x11\0x\0\0\0y", 8)},
      {"AL16UTF16", std::string("\0a\xD8\x3D", 4), "\x3D", std::string("\0a\xD8\x3D", 4)},
      // A search string cut short matches the same cut character, whole.
      {"AL16UTF16", std::string("\0a\xD8", 3), "\xD8", std::string("\0ay", 3)},
      {"UCS2", std::string("\0a\0", 3), std::string("\0", 1), std::string("\0ay", 3)},
      {"EUC-JP", "a\x8F\xA1", "\xA1", "a\x8F\xA1"},
      {"AL32UTF8", "a\xE3\x81", "\x81", "a\xE3\x81"},
      {"AL32UTF8", "\xE3xa", "x", "\xE3xa"},
      {"SHIFT_JIS", "a\x81", "\x81", "ay"},
  };
  for (const Case& c : cases) {
    Set s = openSet(c.set);
    const std::string y = c.search.size() == 4 ? std::string("\0\0\0y", 4) : "y";
    EXPECT_EQ(hex(run(s, c.src, c.search, y, 32).bytes), hex(c.want))
        << c.set << " " << hex(c.src) << "/ " << hex(c.search);
  }
}

// Random bytes, malformed and cut characters included, in the class-table sets: the
// occurrences are those a walk by the class table finds at character starts, ending at a
// character boundary (or the end), taken left to right without overlap.
TEST(Replace, ClassTableSetsOnRandomBytesMatchAWalk) {
  std::mt19937 rng(5);
  for (const char* name : {"AL32UTF8", "SHIFT_JIS", "EUC-JP", "GBK", "UTF32", "UCS2"}) {
    Set s = openSet(name);
    const CharClassTable& t = s.data()->classTable;
    const uint8_t alphabet[] = {0x00, 0x41, 0x61, 0x8F, 0xA1, 0x83, 0xC3, 0xE3, 0x81, 0xA9};
    auto text = [&](size_t n) {
      std::string r;
      for (size_t i = 0; i < n; ++i) r += static_cast<char>(alphabet[rng() % sizeof alphabet]);
      return r;
    };
    for (int k = 0; k < 300; ++k) {
      const std::string src = text(rng() % 40), search = text(1 + rng() % 3), with = "<>";
      auto step = [&](size_t i) {
        size_t w = (t.entry[static_cast<uint8_t>(src[i])] & 3u) + 1u;
        return std::min(src.size(), i + w);
      };
      auto boundary = [&](size_t at) {
        size_t i = 0;
        while (i < at) i = step(i);
        return i == at;
      };
      std::string want;
      for (size_t i = 0; i < src.size();) {
        if (src.compare(i, search.size(), search) == 0 && boundary(i + search.size())) {
          want += with;
          i += search.size();
        } else {
          const size_t j = step(i);
          want.append(src, i, j - i);
          i = j;
        }
      }
      EXPECT_EQ(hex(run(s, src, search, with, want.size() + 8).bytes), hex(want))
          << name << " src " << hex(src) << " search " << hex(search);
    }
  }
}

TEST(Replace, NamedCharacterSetSwitchesTheHandleAndRestoresIt) {
  Set s = openSet("US7ASCII");
  Set u8 = openSet("AL32UTF8");
  uint16_t id = u8.data()->charsetId;
  CharsetHandle before;
  memcpy(&before, &s.h, sizeof before);
  // In AL32UTF8, é is one character: the search for its second byte finds nothing.
  Got g = run(s, "\xC3\xA9", "\xA9", "x", 16, id);
  EXPECT_EQ(hex(g.bytes), hex("\xC3\xA9"));
  EXPECT_EQ(memcmp(&before, &s.h, sizeof before), 0);
  // Cut output: status 6, still restored.
  g = run(s, "aaaa", "a", "bb", 3, id);
  EXPECT_EQ(g.status, 6u);
  EXPECT_EQ(memcmp(&before, &s.h, sizeof before), 0);
  // Unknown ids: 0, errorCode 1, status 0, the handle untouched; a null errorCode is fine.
  for (uint16_t bad : {uint16_t{9999}, uint16_t{65535}, uint16_t{3}}) {
    uint8_t buf[8] = {0};
    uint32_t err = 0;
    s.ctx.status = 99;
    EXPECT_EQ(lxkReplace(buf, 8, "ab", 2, "a", 1, "x", 1, bad, &err, &s.h, &s.ctx), 0u);
    EXPECT_EQ(err, 1u) << bad;
    EXPECT_EQ(s.ctx.status, 0u);
    EXPECT_EQ(memcmp(&before, &s.h, sizeof before), 0);
    EXPECT_EQ(lxkReplace(buf, 8, "ab", 2, "a", 1, "x", 1, bad, nullptr, &s.h, &s.ctx), 0u);
    EXPECT_EQ(memcmp(&before, &s.h, sizeof before), 0);
  }
  // A multibyte handle switched to a single-byte set takes the byte-wise path.
  CharsetHandle u8before;
  memcpy(&u8before, &u8.h, sizeof u8before);
  Set ascii = openSet("US7ASCII");
  g = run(u8, "abab", "b", "c", 16, ascii.data()->charsetId);
  EXPECT_EQ(g.bytes, "acac");
  EXPECT_EQ(g.processed, 777u);
  EXPECT_EQ(memcmp(&u8before, &u8.h, sizeof u8before), 0);
}

// The switch to a named set keeps the handle's collation: a case-insensitive handle
// switched to a single-byte set still replaces linguistically (never byte-wise).
TEST(Replace, NamedCharacterSetKeepsTheCollation) {
  Set s = openSet("AL32UTF8", "und-u-ks-level2");
  Set latin = openSet("ISO-8859-1");
  CharsetHandle before;
  memcpy(&before, &s.h, sizeof before);
  Got g = run(s, "aXaxa", "x", "-", 16, latin.data()->charsetId);
  EXPECT_EQ(g.bytes, "a-a-a");
  EXPECT_EQ(g.processed, 5u);
  EXPECT_EQ(memcmp(&before, &s.h, sizeof before), 0);
  // In AL32UTF8 itself, with the collation.
  g = run(s, "Hello HELLO", "hello", "x", 16);
  EXPECT_EQ(g.bytes, "x x");
  for (uint64_t cap = 0; cap < 3; ++cap)
    EXPECT_EQ(run(s, "Hello HELLO", "hello", "x", cap).status, 6u);
}

// A linguistic search string that begins with the shift-out byte: the matcher gets the
// bytes after the opening's shift byte, and reads no further than the search string.
TEST(Replace, LinguisticSearchBeginningWithAShiftOut) {
  for (const char* collation : {"und-u-ks-level1", "de"})
    for (const char* name : {"IBM930", "IBM939", "IBM933"}) {
      Set s = openSet(name, collation);
      Ch zhong, a;
      ASSERT_TRUE(encodeChar(s, U'中', zhong));
      ASSERT_TRUE(encodeChar(s, U'a', a));
      const std::string z = join(s, {zhong});
      EXPECT_EQ(hex(run(s, z, z, z, 16).bytes), hex(z)) << name << " " << collation;
      const std::string az = join(s, {a, zhong, a});
      EXPECT_EQ(hex(run(s, az, z, join(s, {a}), 16).bytes), hex(join(s, {a, a, a})))
          << name << " " << collation;
      // Shift bytes alone search for nothing.
      const std::string so(1, static_cast<char>(s.so()));
      EXPECT_EQ(hex(run(s, az, so, "", 16).bytes), hex(az)) << name << " " << collation;
    }
}

// Under a collation, bytes that do not decode are themselves: two different ones are
// different (and neither equals U+FFFD), the same one matches itself. REPLACE and INSTR
// alike, in every class that has such bytes: single bytes no character has (found by the
// platform's decoding), lone UTF-16 surrogates, a double-byte pair no character has.
TEST(Replace, UndecodableBytesAreDistinctUnderACollation) {
  struct Family {
    const char* set;
    std::vector<std::string> bad;  // empty: single bytes that do not decode
  };
  const Family families[] = {
      {"AL32UTF8", {}},
      {"UTF8", {}},
      {"SHIFT_JIS", {}},
      {"ISO-8859-3", {}},
      {"AL16UTF16", {std::string("\xDC\x00", 2), std::string("\xDC\x01", 2)}},
      {"AL16UTF16LE", {std::string("\x00\xDC", 2), std::string("\x01\xDC", 2)}},
      {"IBM930", {"\x0E\xFE\xFE\x0F", "\x0E\xFE\xFD\x0F"}},
  };
  for (const Family& f : families)
    for (const char* collation : {"und-u-ks-level1", "de"}) {
      Set s = openSet(f.set, collation);
      std::vector<std::string> bad = f.bad;
      for (unsigned b = 0x80; f.bad.empty() && bad.size() < 3; ++b) {
        ASSERT_LT(b, 0x100u) << f.set;
        const uint8_t byte = static_cast<uint8_t>(b);
        lxnls::Utf16Text t;
        lxnls::decode(*s.cs, &byte, 1, t);
        if (!t.valid && (s.data()->classTable.entry[byte] & 3) == 0)
          bad.push_back(std::string(1, static_cast<char>(byte)));
      }
      Ch a, b, c, fffd;
      ASSERT_TRUE(encodeChar(s, U'a', a) && encodeChar(s, U'b', b) && encodeChar(s, U'c', c));
      const std::string text = join(s, {a}) + bad[0] + join(s, {b});
      std::vector<std::string> others(bad.begin() + 1, bad.end());
      if (encodeChar(s, 0xFFFD, fffd)) others.push_back(join(s, {fffd}));
      SCOPED_TRACE(::testing::Message() << f.set << " " << collation << " text " << hex(text));
      const std::string cs = join(s, {c});
      EXPECT_EQ(hex(run(s, text, bad[0], cs, 32).bytes), hex(join(s, {a, c, b})));
      const auto h = exact(text);
      for (const std::string& other : others) {
        EXPECT_EQ(hex(run(s, text, other, cs, 32).bytes), hex(text)) << hex(other);
        const auto n = exact(other);
        EXPECT_EQ(lxkInstr(h.get(), text.size(), n.get(), other.size(), 1, 1, 0, &s.h, &s.ctx), 0)
            << hex(other);
      }
      // In bytes: where the bytes begin (past a shift-out).
      const auto n = exact(bad[0]);
      const bool shiftOut = static_cast<uint8_t>(bad[0][0]) == s.so() && s.shifts();
      EXPECT_EQ(lxkInstr(h.get(), text.size(), n.get(), bad[0].size(), 1, 1, 0x10, &s.h, &s.ctx),
                static_cast<int64_t>(join(s, {a}).size()) + (shiftOut ? 2 : 1));
    }
}

// Random bytes in every class, binary and under collations, REPLACE and TRANSLATE alike:
// cut and invalid characters, stray shift bytes, search strings that begin or end with a
// shift byte; every string and the output in a block of exactly its size, so that the
// sanitizer build sees any byte read or written outside them.
TEST(Replace, RandomBytesInEveryClassStayInBounds) {
  std::mt19937 rng(77);
  const uint8_t interesting[] = {0x00, 0x0E, 0x0F, 0x41, 0x45, 0x5C, 0x61, 0x62, 0x80,
                                 0x81, 0x8E, 0xA0, 0xC3, 0xD8, 0xDC, 0xED, 0xFF};
  auto text = [&](size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i)
      r += static_cast<char>(rng() % 4 ? interesting[rng() % sizeof interesting] : rng() % 256);
    return r;
  };
  for (const char* name : {"ISO-8859-1", "AL32UTF8", "UTF8", "AL16UTF16", "AL16UTF16LE", "UCS2",
                           "SHIFT_JIS", "EUC-JP", "IBM930", "IBM933", "UTF32", "UTFE"})
    for (const char* collation : {static_cast<const char*>(nullptr), "und-u-ks-level1"}) {
      Set s = openSet(name, collation);
      for (int k = 0; k < 25; ++k) {
        const std::string src = text(rng() % 12), search = text(1 + rng() % 5),
                          with = text(rng() % 4);
        const auto a = exact(src), b = exact(search), c = exact(with);
        for (uint64_t cap : {0u, 1u, 3u, 7u, 40u}) {
          const auto out = exact(std::string(cap, '\0'));
          uint32_t err = 0;
          const uint64_t n = lxkReplace(out.get(), cap, a.get(), src.size(), b.get(), search.size(),
                                        c.get(), with.size(), 0, &err, &s.h, &s.ctx);
          EXPECT_LE(n, cap) << name;
          EXPECT_TRUE(s.ctx.status == 0 || s.ctx.status == 6) << name << " " << s.ctx.status;
          const int64_t t = lxkTranslate(out.get(), cap, a.get(), src.size(), b.get(),
                                         search.size(), c.get(), with.size(), &s.h, &s.ctx);
          EXPECT_LE(static_cast<uint64_t>(t), cap) << name;
        }
      }
    }
}

}  // namespace
}  // namespace lxktest

namespace lxktest {
namespace {

// Under a collation an occurrence is the shortest equal stretch: an ignorable character
// after it (the soft hyphen, or a control character where the set has no soft hyphen)
// stays in place, as one before it does.
TEST(Replace, LinguisticOccurrenceLeavesAnIgnorableCharacterAfterIt) {
  checkAroundIgnorable(
      [](const std::u32string& i) {
        return std::vector<TextCase>{
            {U"a" + i + U"B" + i, U"ab", U"x", U"x" + i},
            {U"b" + i + i + U"b", U"b", U"cc", U"cc" + i + i + U"cc"},
        };
      },
      [](auto&&... args) { return run(args...); });
}

}  // namespace
}  // namespace lxktest
