// Collations by tag, and the collation-aware comparison and matching operations as the
// kernels call them: prefix, suffix and search forms, cursor forms, trimming, in sets of
// every kind.
#include "collation.h"

#include <unicode/ucol.h>

#include <functional>
#include <thread>

#include "collation_util.h"

namespace {

using namespace lxtest;

// ---- Opening collations ----

TEST(CollationOpen, TagsIcuCanOpen) {
  for (const char* tag : {"und-u-ks-level2", "und-u-ks-level1", "de", "sv", "tr-u-ks-level2", "und",
                          "root", "de-DE", "cs", "ja", "de-u-co-phonebk", "und-u-ka-shifted"}) {
    uint16_t id = 0;
    uint32_t flags2 = 0;
    const lxnls::Collation* c = lxnls::openCollation(tag, &id, &flags2);
    ASSERT_NE(c, nullptr) << tag;
    EXPECT_NE(id, 0) << tag;
    // The kernels' linguistic-required test holds.
    EXPECT_TRUE((id != 0 || (flags2 & 0xF00)) && (flags2 & 0x20)) << tag;
    EXPECT_NE(flags2 & 0xF00, 0u) << tag;
  }
}

TEST(CollationOpen, RefusesWhatIcuOnlyFallsBackFor) {
  uint16_t id = 7;
  uint32_t flags2 = 7;
  for (const char* tag : {"xx", "qaa", "de--x", "!!", "", "und-u-ks-foo", "en_US", "de-"}) {
    EXPECT_EQ(lxnls::openCollation(tag, &id, &flags2), nullptr) << tag;
  }
  EXPECT_EQ(lxnls::openCollation(nullptr, &id, &flags2), nullptr);
  CharsetHandle h{};
  NlsContext ctx{};
  EXPECT_EQ(lxnOpen("AL32UTF8", "xx", &h, &ctx), LXN_UNKNOWN_COLLATION);
}

TEST(CollationOpen, OnceAndStable) {
  uint16_t a = 0, b = 0, c = 0, d = 0;
  uint32_t f = 0;
  const lxnls::Collation* x = lxnls::openCollation("und-u-ks-level2", &a, &f);
  const lxnls::Collation* y = lxnls::openCollation("und-u-ks-level2", &b, &f);
  EXPECT_EQ(x, y);
  EXPECT_EQ(a, b);
  // Two spellings of the root collation are one collation.
  EXPECT_EQ(lxnls::openCollation("root", &c, &f), lxnls::openCollation("und", &d, &f));
  EXPECT_EQ(c, d);
  EXPECT_NE(a, c);
  EXPECT_STREQ(lxnls::collationTag(x), "und-u-ks-level2");
  EXPECT_STREQ(lxnls::collationTag(nullptr), "");
  Env e("AL32UTF8", "tr-u-ks-level2");
  EXPECT_STREQ(lxnHandleCollation(&e.h), "tr-u-ks-level2");
}

TEST(CollationOpen, ConcurrentOpensAgree) {
  std::vector<std::thread> threads;
  uint16_t ids[8] = {};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      uint32_t f;
      lxnls::openCollation("fr-CA-u-ks-level1", &ids[i], &f);
    });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 8; ++i) EXPECT_EQ(ids[i], ids[0]);
}

TEST(CollationOpen, AsciiFastPathOnlyUnderRootRules) {
  uint16_t id;
  uint32_t f;
  using lxnls::AsciiMode;
  EXPECT_EQ(lxnls::openCollation("und-u-ks-level1", &id, &f)->ascii, AsciiMode::Fold);
  EXPECT_EQ(lxnls::openCollation("und-u-ks-level2", &id, &f)->ascii, AsciiMode::Fold);
  EXPECT_EQ(lxnls::openCollation("und", &id, &f)->ascii, AsciiMode::Exact);
  EXPECT_EQ(lxnls::openCollation("de-u-ks-level2", &id, &f)->ascii, AsciiMode::Fold);
  for (const char* tag : {"tr-u-ks-level2", "sv", "cs", "und-u-ka-shifted", "und-u-kn",
                          "und-u-kc-ks-level1", "und-u-ks-level4", "und-u-co-search", "da"})
    EXPECT_EQ(lxnls::openCollation(tag, &id, &f)->ascii, AsciiMode::None) << tag;
}

// ---- Matching, table-driven over sets ----

// Sets of every kind the operations decode.
const char* const kSets[] = {"AL32UTF8", "UTF8",       "AL16UTF16",    "AL16UTF16LE", "UTF32",
                             "UCS2",     "UTFE",       "SHIFT_JIS",    "EUC-JP",      "GBK",
                             "IBM930",   "ISO-8859-1", "WINDOWS-1252", "IBM037",      "US7ASCII"};

enum Form { Prefix, Search, Suffix };

struct Case {
  const char* collation;
  Form form;
  const char* text;
  const char* pattern;
  int result;
  // Prefix: code points consumed; Suffix: code points before the match; Search: code
  // point where the match begins.
  size_t at;
};

const Case kCases[] = {
    // Case-insensitive: 'ABC' LIKE 'a%'.
    {"und-u-ks-level2", Prefix, "ABC", "a", 1, 1},
    {"und-u-ks-level2", Prefix, "ABC", "abc", 1, 3},
    {"und-u-ks-level2", Prefix, "ABD", "abc", 0, 0},
    {"und-u-ks-level2", Prefix, "AB", "abc", 0, 0},
    {"und", Prefix, "ABC", "a", 0, 0},
    {"und", Prefix, "abc", "ab", 1, 2},
    // Accent-insensitive: 'é' matches 'e', composed or not; the accent stays with its base.
    {"und-u-ks-level1", Prefix, "\u00e9", "e", 1, 1},
    {"und-u-ks-level1", Prefix, "e\u0301x", "e", 1, 2},
    {"und-u-ks-level1", Prefix, "\u00c9t\u00e9", "ete", 1, 3},
    {"und-u-ks-level2", Prefix, "\u00e9", "e", 0, 0},
    {"und-u-ks-level2", Prefix, "e\u0301", "\u00e9", 1, 2},
    {"und", Prefix, "e\u0301x", "e", 0, 0},
    {"und", Prefix, "e\u0301x", "\u00e9", 1, 2},
    // A match may take more or fewer bytes than the run.
    {"und-u-ks-level1", Prefix, "\u00dfx", "ss", 1, 1},
    {"und-u-ks-level1", Prefix, "SSx", "\u00df", 1, 2},
    {"und-u-ks-level1", Prefix, "\u00dfx", "s", 0, 0},  // an expansion is not split
    {"und-u-ks-level2", Prefix, "\u00dfx", "ss", 0, 0},
    {"de-u-ks-level1", Prefix, "Stra\u00dfe!", "STRASSE", 1, 6},
    {"de-u-co-phonebk-ks-level1", Prefix, "\u00e4x", "ae", 1, 1},
    // Swedish: å, ä, ö are letters of their own.
    {"sv-u-ks-level1", Prefix, "\u00e4r", "ar", 0, 0},
    {"und-u-ks-level1", Prefix, "\u00e4r", "ar", 1, 2},
    {"sv-u-ks-level2", Prefix, "\u00c5r", "\u00e5r", 1, 2},
    // Turkish: I is the capital of dotless ı, İ of i.
    {"tr-u-ks-level2", Prefix, "Iz", "\u0131z", 1, 2},
    {"tr-u-ks-level2", Prefix, "Iz", "iz", 0, 0},
    {"tr-u-ks-level2", Prefix, "\u0130z", "iz", 1, 2},
    {"und-u-ks-level2", Prefix, "Iz", "iz", 1, 2},
    // Czech ch is one letter: a match does not end inside it.
    {"cs", Prefix, "chata", "c", 0, 0},
    {"cs", Prefix, "chata", "ch", 1, 2},
    {"und", Prefix, "chata", "c", 1, 1},
    {"cs", Search, "kachna", "h", 0, 0},
    {"cs", Search, "kachna", "ch", 1, 2},
    // Ignorable characters at the edges belong to an anchored match.
    {"und-u-ks-level2", Prefix, "\u0001abc", "ABC", 1, 4},
    {"und-u-ks-level2", Prefix, "abc\u0001d", "abc", 1, 4},
    {"und-u-ks-level2", Prefix, "a\u00adb", "ab", 1, 3},
    {"und-u-ks-level2", Prefix, "\u0001", "\u0001", 1, 1},
    {"und-u-ks-level2", Prefix, "\u0001\u0002x", "\u0003", 1, 2},
    {"und-u-ka-shifted", Prefix, "a-b c", "abc", 1, 5},
    {"und-u-ks-level2", Suffix, "xabc\u0001", "abc", 1, 1},
    {"und-u-ks-level2", Suffix, "x\u0001abc", "abc", 1, 1},
    {"und-u-ks-level2", Suffix, "xabd", "abc", 0, 0},
    {"und-u-ks-level1", Suffix, "cafe\u0301", "E", 1, 3},
    {"und-u-ks-level1", Suffix, "stra\u00df", "ss", 1, 4},
    // ... but a search starts at a character that takes part in matching.
    {"und-u-ks-level2", Search, "\u0001abc", "abc", 1, 1},
    {"und-u-ks-level2", Search, "xxABCxx", "abc", 1, 2},
    {"und-u-ks-level2", Search, "xxABxx", "abc", 0, 0},
    {"und-u-ks-level1", Search, "na\u00efve", "I", 1, 2},
    {"und-u-ks-level1", Search, "grosse stra\u00dfe", "SS", 1, 3},
    {"und-u-ks-level1", Search, "stra\u00dfe", "ss", 1, 4},
    {"und-u-ks-level2", Search, "e\u0301a", "e", 0, 0},
    // An ignorable needle begins at no character; a Thai prevowel stays with its consonant
    // (they make one collation element); an expansion's later part is not a start.
    {"und-u-ks-level2", Search, "abc", "\u0001", 0, 0},
    {"und-u-ks-level1", Search, "\u0e40\u0e01I", "\u0e01I", 0, 0},
    {"und-u-ks-level1", Search, "\u0e40\u0e01\u00e9", "e", 1, 2},
    {"und-u-ks-level1", Search, "-\u00dfI", "\u0130", 1, 2},
    // Empty stretches.
    {"und-u-ks-level2", Prefix, "", "a", 0, 0},
    {"und-u-ks-level2", Prefix, "", "\u0001", 1, 0},
    {"und-u-ks-level2", Suffix, "", "a", 0, 0},
    {"und-u-ks-level2", Search, "", "a", 0, 0},
};

class MatchInSet : public ::testing::TestWithParam<const char*> {};

TEST_P(MatchInSet, Cases) {
  int ran = 0;
  for (const Case& c : kCases) {
    Env e(GetParam(), c.collation);
    ASSERT_TRUE(e.ok) << c.collation;
    std::u16string tu = u16(c.text), pu = u16(c.pattern);
    std::string t, p;
    if (!e.enc(tu, &t) || !e.enc(pu, &p) || (p.empty() && !pu.empty())) continue;
    SCOPED_TRACE(std::string(c.collation) + " '" + c.text + "' / '" + c.pattern + "'");
    ++ran;
    Answer a;
    uint64_t want = e.offsetOf(t, tu, c.at);
    switch (c.form) {
      case Prefix:
        a = linMatch(e, t, p, 0x10800);
        EXPECT_EQ(a.r, c.result);
        if (c.result) {
          EXPECT_EQ(a.b, want);
        }
        break;
      case Search:
        a = linMatch(e, t, p, 0x800);
        EXPECT_EQ(a.r, c.result);
        if (c.result) {
          EXPECT_EQ(a.a, want);
        }
        break;
      case Suffix:
        a = dirMatch(e, t, p, 1);
        EXPECT_EQ(a.r, c.result);
        if (c.result) {
          EXPECT_EQ(a.a, want);
          EXPECT_EQ(a.b, t.size() - want);
        }
        break;
    }
    EXPECT_EQ(a.status, 0u);
  }
  EXPECT_GE(ran, 20);  // every set holds the ASCII cases at least
}

INSTANTIATE_TEST_SUITE_P(Sets, MatchInSet, ::testing::ValuesIn(kSets), [](const auto& info) {
  std::string n = info.param;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// ---- The call sites' own expectations ----

TEST(LinMatch, PrefixMayBeAskedWithNoBytes) {
  Env e("AL32UTF8", "und-u-ks-level2");
  uint32_t count = 5, consumed = 5;
  EXPECT_EQ(lxpLinMatch("", 0, "a", 1, &count, &consumed, 0x10800, &e.h, &e.ctx), 0);
  EXPECT_EQ(lxpLinMatch(nullptr, 0, "a", 1, &count, &consumed, 0x10800, &e.h, &e.ctx), 0);
  EXPECT_EQ(e.ctx.status, 0u);
}

TEST(LinMatch, BackwardTestIsExactlyOneAtOffsetZero) {
  // INSTR's backward test: a candidate counts when the search from it answers exactly 1
  // with offset 0, so each occurrence is counted at one candidate only.
  Env e("AL32UTF8", "und-u-ks-level2");
  std::string hay =
      "xAbxab\x01"
      "ab";
  int counted = 0;
  for (size_t c = hay.size(); c-- > 0;) {
    Answer a = linMatch(e, hay.substr(c), "ab", 0x800);
    if (a.r == 1 && a.a == 0) ++counted;
  }
  EXPECT_EQ(counted, 3);
  EXPECT_EQ(linMatch(e, hay, "AB", 0).a, 1u);  // flags 0 searches too
}

TEST(LinDirMatch, BeforeAndMatched) {
  Env e("AL32UTF8", "und-u-ks-level1");
  Answer a = dirMatch(e, "xx\xC3\xA9", "E", 1);  // ends in é
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.a, 2u);
  EXPECT_EQ(a.b, 2u);
  a = dirMatch(e, "\xC3\xA9xx", "E", 0);
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.a, 0u);
  EXPECT_EQ(a.b, 2u);
  // TRIM and TRANSLATE repeat these to consume text: never a match of no bytes, but an
  // ignorable segment against an empty stretch matches.
  EXPECT_EQ(dirMatch(e, "abc", "\x01", 0).r, 0);
  EXPECT_EQ(dirMatch(e, "abc", "\x01", 1).r, 0);
  a = dirMatch(e,
               "\x01\x02"
               "abc",
               "\x01", 0);
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.b, 2u);
  a = dirMatch(e, "", "\x01", 1);
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.b, 0u);
  EXPECT_EQ(dirMatch(e, "", "a", 1).r, 0);
}

TEST(Sessions, UnknownCollationIsRefusedByName) {
  CharsetHandle h{};
  NlsContext ctx{};
  for (const char* tag : {"xx-u-ks-level9", "not a tag", "und-u-ks-foo", "qaa"})
    EXPECT_EQ(lxnOpen("AL32UTF8", tag, &h, &ctx), LXN_UNKNOWN_COLLATION) << tag;
  EXPECT_STREQ(lxnErrorMessage(LXN_UNKNOWN_COLLATION), "unknown collation");
  EXPECT_EQ(lxnOpen("AL32UTF8", "", &h, &ctx), LXN_OK);  // binary
  EXPECT_EQ(h.collationId, 0);
}

TEST(Sessions, HandleCopySwitchesToACollationById) {
  Env ling("AL32UTF8", "und-u-ks-level2"), bin("AL32UTF8", "");
  CharsetHandle copy = bin.h;
  EXPECT_NE(lxsCmpStr("A", 1, "a", 1, 0x20000000, &copy, &bin.ctx), 0);
  ASSERT_EQ(lxhnmod(&copy, ling.h.collationId, 79, 0, &bin.ctx), 1);
  EXPECT_EQ(copy.csFlags2, ling.h.csFlags2);
  EXPECT_EQ(lxsCmpStr("A", 1, "a", 1, 0x20000000, &copy, &bin.ctx), 0);
  EXPECT_EQ(lxhnmod(&copy, 0xFFFE, 79, 0, &bin.ctx), 0);  // no collation has that id
  EXPECT_EQ(copy.collationId, ling.h.collationId);
  ASSERT_EQ(lxhnmod(&copy, 0, 79, 0, &bin.ctx), 1);
  EXPECT_NE(lxsCmpStr("A", 1, "a", 1, 0x20000000, &copy, &bin.ctx), 0);
}

TEST(LinTrimPunc, TrimsIgnorableEnds) {
  Env e("AL32UTF8", "und-u-ks-level2");
  uint32_t first = 9, last = 9;
  EXPECT_EQ(lxpLinTrimPunc("\x01"
                           "ab\x02\x03",
                           5, 0, &first, &last, &e.h, &e.ctx),
            1);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 2u);
  EXPECT_EQ(lxpLinTrimPunc("ab", 2, 0, &first, &last, &e.h, &e.ctx), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 1u);
  // Ignorable throughout: the trimmed length last - first + 1 is 0 in 32 bits.
  for (const char* s : {"\x01\x02", ""}) {
    lxpLinTrimPunc(s, strlen(s), 0, &first, &last, &e.h, &e.ctx);
    EXPECT_EQ(static_cast<uint32_t>(last - first + 1), 0u) << strlen(s);
    EXPECT_EQ(e.ctx.status, 0u);
  }
  // Accents are ignorable where only base letters count; a lone one at the end goes.
  Env p("AL32UTF8", "und-u-ks-level1");
  const char* s = "ab\xCC\x81";  // a b U+0301: the accent joins b
  lxpLinTrimPunc(s, strlen(s), 0, &first, &last, &p.h, &p.ctx);
  EXPECT_EQ(last, 3u);
  Env shifted("AL32UTF8", "und-u-ka-shifted");
  lxpLinTrimPunc("..ab, ", 6, 0, &first, &last, &shifted.h, &shifted.ctx);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 3u);
}

TEST(CmpStr, EqualIsZeroAndOrderIsIcus) {
  Env e("AL32UTF8", "und-u-ks-level2");
  EXPECT_EQ(lxsCmpStr("a", 1, "A", 1, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_LT(lxsCmpStr("a", 1, "B", 1, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_GT(lxsCmpStr("\xC3\xA9", 2, "e", 1, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_EQ(lxsCmpStr("e\xCC\x81", 3, "\xC3\x89", 2, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_EQ(e.ctx.status, 0u);
  Env tr("AL32UTF8", "tr-u-ks-level2");
  EXPECT_NE(lxsCmpStr("i", 1, "I", 1, 0x20000000, &tr.h, &tr.ctx), 0);
  EXPECT_EQ(lxsCmpStr("i", 1, "\xC4\xB0", 2, 0x20000000, &tr.h, &tr.ctx), 0);
}

// ---- Binary handles ----

TEST(Binary, ComparesBytes) {
  Env e("AL32UTF8", "");
  ASSERT_TRUE(e.ok);
  EXPECT_NE(lxsCmpStr("a", 1, "A", 1, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_LT(lxsCmpStr("a", 1, "ab", 2, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_EQ(lxsCmpStr("ab", 2, "ab", 2, 0x20000000, &e.h, &e.ctx), 0);
  EXPECT_EQ(linMatch(e, "abc", "ab", 0x10800).b, 2u);
  EXPECT_EQ(linMatch(e, "ABC", "ab", 0x10800).r, 0);
  EXPECT_EQ(linMatch(e, "xxab", "ab", 0x800).a, 2u);
  EXPECT_EQ(dirMatch(e, "xxab", "ab", 1).a, 2u);
  // A match starts and ends at character boundaries: the A9 inside é is not one.
  EXPECT_EQ(linMatch(e, "\xC3\xA9", "\xA9", 0x800).r, 0);
  EXPECT_EQ(dirMatch(e, "\xC3\xA9", "\xA9", 1).r, 0);
  Env sj("SHIFT_JIS", "");
  // 0x5C is the trail byte of the character 83 5C, not a backslash.
  EXPECT_EQ(linMatch(sj, "\x83\x5C", "\x5C", 0x800).r, 0);
  EXPECT_EQ(linMatch(sj, "\x83\x5C\x5C", "\x5C", 0x800).a, 2u);
  uint32_t first, last;
  EXPECT_EQ(lxpLinTrimPunc("\x01"
                           "a",
                           2, 0, &first, &last, &e.h, &e.ctx),
            1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 1u);
}

// ---- Cursor forms ----

CharCursor cursorAt(const CharsetHandle& h, const std::string& s, size_t pos, uint32_t shift) {
  CharCursor c{};
  c.singleByte = (h.csFlags & LXK_CS_SINGLE_BYTE) ? 1 : 0;
  c.shiftSensitive = (h.csFlags & LXK_CS_SHIFT_SENSITIVE) ? 1 : 0;
  c.start = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
  c.pos = c.start + pos;
  c.length = s.size();
  c.handle = &h;
  c.shiftState = shift;
  return c;
}

// Every operation writes status on every call: 0 on success, whatever an earlier call
// left there (a stale 14 must not decide a later result), and 32 without a usable handle.
TEST(Status, EveryCallWritesIt) {
  Env e("AL32UTF8", "und-u-ks-level1");
  std::string t = "caf\xC3\xA9", p = "E";
  CharCursor tc = cursorAt(e.h, t, 0, 0), pc = cursorAt(e.h, p, 0, 0);
  uint32_t x, y;
  using Call = std::function<void(const CharsetHandle*)>;
  const std::pair<const char*, Call> calls[] = {
      {"lxsCmpStr",
       [&](const CharsetHandle* h) { lxsCmpStr(t.data(), 5, p.data(), 1, 0x20000000, h, &e.ctx); }},
      {"lxpLinMatch prefix",
       [&](const CharsetHandle* h) {
         lxpLinMatch(t.data(), 5, p.data(), 1, &x, &y, 0x10800, h, &e.ctx);
       }},
      {"lxpLinMatch search",
       [&](const CharsetHandle* h) {
         lxpLinMatch(t.data(), 5, p.data(), 1, &x, &y, 0x800, h, &e.ctx);
       }},
      {"lxpLinDirMatch",
       [&](const CharsetHandle* h) {
         lxpLinDirMatch(t.data(), 5, p.data(), 1, &x, &y, 1, h, &e.ctx);
       }},
      {"lxpLinTrimPunc",
       [&](const CharsetHandle* h) { lxpLinTrimPunc(p.data(), 1, 0, &x, &y, h, &e.ctx); }},
      {"lxpoLinMatch",
       [&](const CharsetHandle* h) { lxpoLinMatch(&tc, 5, &pc, 1, &x, &y, 0x10800, h, &e.ctx); }},
      {"lxpoLinDirMatch",
       [&](const CharsetHandle* h) { lxpoLinDirMatch(&tc, 5, &pc, 1, &x, &y, 0x801, h, &e.ctx); }},
  };
  for (const auto& [name, call] : calls) {
    e.ctx.status = 14;
    call(&e.h);
    EXPECT_EQ(e.ctx.status, 0u) << name;
    e.ctx.status = 14;
    call(nullptr);
    EXPECT_EQ(e.ctx.status, LXK_STATUS_INVALID_DATA) << name;
  }
  e.ctx.status = 14;
  lxoCmpStr(&tc, 5, &pc, 1, 0x20000000, &e.ctx);
  EXPECT_EQ(e.ctx.status, 0u);
}

TEST(CursorForms, ShiftSensitiveStrings) {
  // IBM-930: SO 0E, SI 0F. "ｱ" is single-byte here; "ア" and "イ" are double-byte.
  Env e("IBM930", "und-u-ks-level2");
  ASSERT_TRUE(e.ok);
  std::string hay, needle, run;
  ASSERT_TRUE(e.enc(u"ab\u30a2\u30a4c", &hay));  // a b SO ア イ SI c
  ASSERT_TRUE(e.enc(u"\u30a4", &needle));        // SO イ SI
  ASSERT_EQ(hay.size(), 2u + 1 + 4 + 1 + 1);
  ASSERT_EQ(needle.size(), 4u);
  uint32_t off = 9, second = 9;

  // A cursor in double-byte mode at イ: the needle's character without its shift bytes.
  CharCursor h = cursorAt(e.h, hay, 5, 1);
  CharCursor n = cursorAt(e.h, needle, 1, 1);
  EXPECT_EQ(lxpoLinDirMatch(&h, 4, &n, 2, &off, &second, 0x800, &e.h, &e.ctx), 1);
  EXPECT_EQ(second, 2u);  // the SI after it belongs to the next character
  // The same bytes read in single-byte mode are other characters.
  CharCursor hs = cursorAt(e.h, hay, 5, 0);
  EXPECT_EQ(lxpoLinDirMatch(&hs, 4, &n, 2, &off, &second, 0x800, &e.h, &e.ctx), 0);

  // Backward: the occurrence that ends where the first k characters end.
  CharCursor whole = cursorAt(e.h, hay, 0, 0);
  EXPECT_EQ(lxpoLinDirMatch(&whole, 7, &n, 2, &off, &second, 0x801, &e.h, &e.ctx), 1);
  EXPECT_EQ(off, 5u);
  EXPECT_EQ(lxpoLinDirMatch(&whole, 5, &n, 2, &off, &second, 0x801, &e.h, &e.ctx), 0);

  // TRANSLATE's form: flags 0, a one-character from-list cursor; the match takes its
  // bytes in the source.
  CharCursor a = cursorAt(e.h, hay, 0, 0);
  std::string upper = "A";
  ASSERT_TRUE(e.enc(u"A", &upper));
  CharCursor from = cursorAt(e.h, upper, 0, 0);
  EXPECT_EQ(lxpoLinDirMatch(&a, hay.size(), &from, 1, &off, &second, 0, &e.h, &e.ctx), 1);
  EXPECT_EQ(second, 1u);

  // LIKE's cursor matcher: a run of two characters in double-byte mode.
  ASSERT_TRUE(e.enc(u"\u30a2\u30a4", &run));  // SO ア イ SI
  CharCursor s = cursorAt(e.h, hay, 2, 0);
  CharCursor r = cursorAt(e.h, run, 0, 0);
  uint32_t count = 0, consumed = 0;
  EXPECT_EQ(
      lxpoLinMatch(&s, hay.size() - 2, &r, run.size(), &count, &consumed, 0x10800, &e.h, &e.ctx),
      1);
  EXPECT_EQ(consumed, 5u);  // SO ア イ; the SI belongs to the c after it
  EXPECT_EQ(e.ctx.status, 0u);

  // lxoCmpStr compares the characters at two cursors, each in its shift state.
  CharCursor x = cursorAt(e.h, hay, 5, 1), y = cursorAt(e.h, needle, 1, 1);
  EXPECT_EQ(lxoCmpStr(&x, 2, &y, 2, 0x20000000, &e.ctx), 0);
  CharCursor z = cursorAt(e.h, hay, 3, 1);
  EXPECT_NE(lxoCmpStr(&z, 2, &y, 2, 0x20000000, &e.ctx), 0);
}

TEST(CursorForms, PlainSets) {
  Env e("AL32UTF8", "und-u-ks-level1");
  std::string hay = "caf\xC3\xA9 noir", pat = "CAFE";
  CharCursor h = cursorAt(e.h, hay, 0, 0), p = cursorAt(e.h, pat, 0, 0);
  h.shiftState = 3;  // on sets without shift states the field holds the last width
  uint32_t count = 0, consumed = 0;
  EXPECT_EQ(lxpoLinMatch(&h, hay.size(), &p, pat.size(), &count, &consumed, 0x10800, &e.h, &e.ctx),
            1);
  EXPECT_EQ(consumed, 5u);
  // Anchored at the end on cursors (TRIM's trailing pass): the bytes before the match.
  std::string tail = "noir\xC3\xA9", e1 = "E";
  CharCursor t = cursorAt(e.h, tail, 0, 0), c = cursorAt(e.h, e1, 0, 0);
  uint32_t before = 0, matched = 0;
  EXPECT_EQ(lxpoLinDirMatch(&t, tail.size(), &c, 1, &before, &matched, 1, &e.h, &e.ctx), 1);
  EXPECT_EQ(before, 4u);
  EXPECT_EQ(matched, 2u);
}

// ---- Long text ----

TEST(LongText, MatchesNearTheStartAndFarAway) {
  Env e("AL32UTF8", "und-u-ks-level1");
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "\xC3\xA9t\xC3\xA9 ";  // "été "
  Answer a = linMatch(e, body, "ETE", 0x10800);
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.b, 5u);
  std::string far = body +
                    "Stra\xC3\x9F"
                    "e";
  a = linMatch(e, far, "strasse", 0x800);
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.a, body.size());
  EXPECT_EQ(linMatch(e, body, "strasse", 0x800).r, 0);
  a = dirMatch(e, far, "SSE", 1);
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.b, 3u);
  // A combining mark right after a long prefix still joins its base.
  std::string cut(5000, 'a');
  cut += "e\xCC\x81";
  Env l2("AL32UTF8", "und-u-ks-level2");
  EXPECT_EQ(linMatch(l2, cut, cut.substr(0, 5001), 0x10800).r, 0);
  EXPECT_EQ(linMatch(l2, cut, cut, 0x10800).b, cut.size());
}

}  // namespace
