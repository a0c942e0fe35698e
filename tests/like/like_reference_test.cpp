// Every LIKE matcher against one slow reference (a dynamic program over decoded units) on
// generated strings and patterns, across the registered classes: single-byte ASCII and
// EBCDIC, the UTF-8 family (also with six-byte pairs), UTF-16, the multibyte sets with
// trail bytes 0x5C and 0x5F, a shift-sensitive EBCDIC set, UTF-16LE and UTF-32, under each
// length semantics. Patterns are built as tokens, rendered with either wildcard form and
// the escape, and converted into the set together with the strings.
#include <gtest/gtest.h>
#include <string.h>
#include <unicode/unorm2.h>

#include <random>
#include <string>
#include <vector>

#include "like_support.h"

namespace {

using namespace liketest;

// Generates random strings and patterns for one character set, computes the expected LIKE answer
// with a slow reference and compares it with the result and status of like(). Gen picks an
// alphabet and an escape that the set can encode; runConfig draws the characters and pattern
// tokens from it and renders them twice, as encoded bytes for the matcher and as units for the
// reference. The Sem value decides what one unit is, and so what an underscore takes. Gen::setUp
// has to run before anything is drawn, and the seed is fixed for each configuration, so a failing
// run can be repeated.
enum class Sem { CodeUnits, CodePoints, Clusters, Bytes };

// options goes to the matcher, while sem tells the reference what those options mean for this set.
// The two are paired by hand in the tables below, and a wrong pair shows up as mismatches.
struct Config {
  const char* set;
  uint32_t options;
  Sem sem;
  bool second;  // the fullwidth forms are wildcards too
  const char* collation = nullptr;
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << c.set << " options " << c.options << (c.collation ? " collation " : "")
      << (c.collation ? c.collation : "");
}

std::u16string nfc(const std::u32string& s) {
  UErrorCode e = U_ZERO_ERROR;
  const UNormalizer2* n = unorm2_getNFCInstance(&e);
  const std::u16string in = u16(s);
  // NFC makes UTF-16 text at most three times as long, so this buffer suffices. An ICU error is
  // carried along in e and ends in an empty result.
  std::u16string out(in.size() * 3 + 4, u'\0');
  const int32_t len =
      unorm2_normalize(n, reinterpret_cast<const UChar*>(in.data()), int32_t(in.size()),
                       reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &e);
  out.resize(U_SUCCESS(e) ? len : 0);
  return out;
}

// One generated character: its text, and whether the pattern must treat it specially.
struct Gen {
  // Kept by reference, so the Config must outlive the generator.
  const Config& cfg;
  Set set;
  std::vector<std::u32string> alphabet;  // string characters (clusters under Sem::Clusters)
  std::vector<std::u32string> literals;  // characters a pattern may hold unescaped
  std::u32string esc;
  std::string escBytes;
  std::mt19937 rng;

  explicit Gen(const Config& c, uint32_t seed) : cfg(c), set(c.set, c.collation), rng(seed) {}

  bool encodable(const std::u32string& t, std::string* bytes = nullptr) {
    std::string b;
    if (!encode(set, utf8(t), b)) return false;
    if (bytes) *bytes = b;
    return true;
  }
  bool wildcardForm(const std::u32string& t) const {
    if (t == U"%" || t == U"_") return true;
    return cfg.second && (t == U"\uFF05" || t == U"\uFF3F");
  }

  // The order matters: the alphabet is filtered by what the set can encode, then the escape is
  // chosen, and only then can literals leave out both the wildcards and the escape.
  void setUp() {
    std::vector<std::u32string> cands;
    if (cfg.collation) {
      // Pairs such as a and A, or e and its accented form, are equal at some levels and not at
      // others. All of these are single BMP characters, so each is one unit whether units, points
      // or clusters are counted.
      cands = {U"a", U"b", U"A", U"B", U"e", U"\u00E9", U"\u00C9", U"%", U"_"};
    } else if (cfg.sem == Sem::Clusters) {
      // The accented e is present both precomposed and as e plus U+0301, so that canonically equal
      // clusters with different bytes meet.
      cands = {U"a", U"b", U"e", U"\u00E9", U"e\u0301", U"\U0001F600", U"%", U"_", U"\uFF05"};
    } else {
      cands = {U"a",      U"b",      U"A",      U"\u00E9", U"\u20AC", U"\U0001F600",
               U"%",      U"_",      U"\\",     U"\n",     U"\u00AC", U"\uFF05",
               U"\uFF3F", U"\u8868", U"\u30BD", U"\u4E00", U"\u3042"};
      // Double-byte characters with a byte that is a one-byte wildcard or escape on its
      // own: a trail byte 0x5C or 0x5F in ASCII-based sets, a byte 0x6C or 0x6D (EBCDIC
      // '%' and '_') between the shift bytes of a shift-sensitive set.
      const bool shifted = set.h.csFlags & LXK_CS_SHIFT_SENSITIVE;
      int found = 0;
      // The scan stops at four hits. In AL16UTF16, for instance, they are U+4E5C, U+4E5F, U+4F5C
      // and U+4F5F, whose low bytes equal an ASCII backslash or underscore.
      for (char32_t c = 0x4E00; c < 0x9FA0 && found < 4; ++c) {
        std::string b;
        if (!encodable(std::u32string(1, c), &b)) continue;
        bool hit = false;
        if (!shifted && b.size() == 2) hit = b[1] == 0x5C || b[1] == 0x5F;
        // A lone double-byte character takes four bytes here, shift, two bytes, shift, so only
        // bytes 1 and 2 belong to the character.
        if (shifted && b.size() == 4)
          for (int k : {1, 2}) hit = hit || uint8_t(b[k]) == 0x6C || uint8_t(b[k]) == 0x6D;
        if (hit) {
          cands.push_back(std::u32string(1, c));
          ++found;
        }
      }
    }
    for (const auto& c : cands)
      if (encodable(c)) alphabet.push_back(c);
    for (const std::u32string e : {U"\\", U"#", U"a"}) {
      std::string b;
      if (!encodable(e, &b)) continue;
      const size_t want = (set.h.csFlags & LXK_CS_UTF16_BE) ? 2 : 1;
      // Takes the first candidate that encodes to the wanted length; shift-sensitive sets accept
      // any length. If none fits, esc stays empty and runConfig never uses an escape.
      if (b.size() == want || (set.h.csFlags & LXK_CS_SHIFT_SENSITIVE)) {
        esc = e;
        escBytes = b;
        break;
      }
    }
    for (const auto& c : alphabet)
      if (!wildcardForm(c) && c != esc) literals.push_back(c);
  }

  // n must be at least 1, since n - 1 would wrap around at 0. The bounds are inclusive, giving 0
  // to n - 1.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  bool coin(int percent) { return int(pick(100)) < percent; }

  // Units of one character under the semantics.
  std::vector<std::u32string> units(const std::u32string& c) const {
    std::vector<std::u32string> o;
    // U+1F600 becomes the two units D83D and DE00 here, so an underscore takes only half of it;
    // under code points or clusters it stays one unit.
    if (cfg.sem == Sem::CodeUnits) {
      for (char16_t u : u16(c)) o.push_back(std::u32string(1, char32_t(u)));
    } else if (cfg.sem == Sem::Clusters) {
      o.push_back(c);
    } else {
      for (char32_t cp : c) o.push_back(std::u32string(1, cp));
    }
    return o;
  }
};

struct PTok {
  enum T { Lit, Percent, Underscore, Esc } t;
  std::u32string c;
};

// Returns void because the ASSERT macros need it; the first mismatch ends the run for this
// configuration.
void runConfig(const Config& cfg, int cases) {
  Gen g(cfg, 12345u + cfg.options + std::hash<std::string>()(cfg.set));
  ASSERT_TRUE(g.set.ok) << cfg.set;
  g.setUp();
  ASSERT_GE(g.literals.size(), 2u) << cfg.set;
  const bool ebcdic = !(g.set.h.csFlags & LXK_CS_ASCII_BASED);
  const Collator collator(cfg.collation ? cfg.collation : "und");
  ASSERT_TRUE(collator.ok());
  int matches = 0;
  for (int i = 0; i < cases; ++i) {
    const bool useEsc = !g.esc.empty() && g.coin(50);
    // The string.
    std::vector<std::u32string> chars;
    const size_t len = g.pick(8);
    for (size_t k = 0; k < len; ++k) chars.push_back(g.alphabet[g.pick(g.alphabet.size())]);
    // The pattern: derived from the string or random.
    std::vector<PTok> toks;
    auto literalTok = [&](const std::u32string& c) {
      // A wildcard character taken from the string stays literal only if it can be escaped.
      // Without an escape it becomes a live wildcard, and the reference must treat it as one.
      if (g.wildcardForm(c)) {
        if (useEsc) return PTok{PTok::Esc, c};
        return PTok{(c == U"%" || c == U"\uFF05") ? PTok::Percent : PTok::Underscore, c};
      }
      if (useEsc && c == g.esc) return PTok{PTok::Esc, c};
      return PTok{PTok::Lit, c};
    };
    if (g.coin(60)) {
      for (const auto& c : chars) {
        // Of 100 draws, 55 keep the character, 15 put an underscore and 15 a percent in its place,
        // and 8 put a percent before it. The remaining 7 add nothing, so the pattern lacks that
        // character.
        const size_t r = g.pick(100);
        if (r < 55)
          toks.push_back(literalTok(c));
        else if (r < 70)
          toks.push_back({PTok::Underscore, U""});
        else if (r < 85)
          toks.push_back({PTok::Percent, U""});
        else if (r < 93) {
          toks.push_back({PTok::Percent, U""});
          toks.push_back(literalTok(c));
        }
      }
      if (g.coin(20)) toks.push_back({PTok::Percent, U""});
    } else {
      const size_t n = g.pick(7);
      for (size_t k = 0; k < n; ++k) {
        const size_t r = g.pick(100);
        if (r < 30)
          toks.push_back({PTok::Percent, U""});
        else if (r < 45)
          toks.push_back({PTok::Underscore, U""});
        else
          toks.push_back(literalTok(g.alphabet[g.pick(g.alphabet.size())]));
      }
    }
    // Render and build the reference tokens.
    std::u32string ptext, stext;
    for (const auto& c : chars) stext += c;
    std::vector<Token<std::u32string>> ref;
    for (const auto& t : toks) {
      switch (t.t) {
        case PTok::Percent:
          // Either form of the wildcard yields the same reference token, so the choice must not
          // affect the answer.
          ptext += (cfg.second && g.coin(30)) ? U"\uFF05" : U"%";
          ref.push_back({Tok::Percent, U""});
          break;
        case PTok::Underscore:
          ptext += (cfg.second && g.coin(30)) ? U"\uFF3F" : U"_";
          ref.push_back({Tok::Underscore, U""});
          break;
        case PTok::Esc:
          ptext += g.esc + t.c;
          // An escaped character is a wildcard form or the escape itself, a single BMP character,
          // so unlike a plain literal it need not be split into units.
          ref.push_back({Tok::Lit, t.c});
          break;
        case PTok::Lit:
          ptext += t.c;
          for (const auto& u : g.units(t.c)) ref.push_back({Tok::Lit, u});
          break;
      }
    }
    std::vector<std::u32string> sunits;
    for (const auto& c : chars)
      for (const auto& u : g.units(c)) sunits.push_back(u);

    const std::string s = enc(g.set, utf8(stext)), p = enc(g.set, utf8(ptext));
    bool expect;
    uint32_t expectStatus = 0;
    if (cfg.sem == Sem::Bytes) {
      // Byte-wise, a trail byte equal to the escape is an escape: the pattern may be
      // malformed.
      const int r = refLikeBytes(s, p, useEsc ? int((unsigned char)g.escBytes[0]) : -1,
                                 ebcdic ? 0x6C : 0x25, ebcdic ? 0x6D : 0x5F);
      expect = r == 1;
      // A negative r means a malformed pattern: the matcher must then return 0 together with this
      // status. In SHIFT_JIS, 95 5C 61 read byte by byte has the escape 5C standing before an
      // ordinary letter.
      if (r < 0) expectStatus = LXK_LIKE_MALFORMED;
    } else if (cfg.collation) {
      expect = refLike(sunits, ref, [&](const std::u32string& a, const std::u32string& b) {
        return collator.equal(a, b);
      });
    } else if (cfg.sem == Sem::Clusters) {
      expect = refLike(sunits, ref, [](const std::u32string& a, const std::u32string& b) {
        return nfc(a) == nfc(b);
      });
    } else {
      expect = refLike(sunits, ref, [](const auto& a, const auto& b) { return a == b; });
    }
    if (s.empty() || p.empty()) {  // the kernel leaves '' to its caller
      // Overrides the reference, which may have found a match, as for an empty string against a
      // lone percent, or a malformed pattern.
      expect = false;
      expectStatus = 0;
    }
    uint32_t opts = cfg.options;
    // Added to about one in five escaped cases with an expected status of 0, so that the matcher
    // is held to the same reference with and without the option.
    if (useEsc && expectStatus == 0 && g.coin(20)) opts |= LXK_OPT_ESCAPES_VALID;
    const Call c = like(g.set, s, p, useEsc ? g.escBytes.data() : nullptr,
                        useEsc ? g.escBytes.size() : 0, opts);
    ASSERT_EQ(c.result, expect ? 1 : 0)
        << cfg.set << " options " << std::hex << opts << "\nstring  " << hex(s) << "\npattern "
        << hex(p) << "\nescape  " << (useEsc ? hex(g.escBytes) : "none");
    ASSERT_EQ(c.status, expectStatus) << hex(p);
    matches += expect;

    // Single-byte: the same answer through the caller's skip table, when the pattern has
    // the shape head % L % tail.
    if ((g.set.h.csFlags & LXK_CS_SINGLE_BYTE) && !useEsc) {
      size_t first = std::string::npos, last = std::string::npos, count = 0;
      const char pc = ebcdic ? 0x6C : 0x25, us = ebcdic ? 0x6D : 0x5F;
      for (size_t k = 0; k < p.size(); ++k)
        if (p[k] == pc) {
          if (first == std::string::npos) first = k;
          last = k;
          ++count;
        }
      // Both percents must enclose at least one byte: in b%ab% they are at 1 and 4, and the
      // literal is ab.
      if (count == 2 && last > first + 1) {
        const std::string lit = p.substr(first + 1, last - first - 1);
        if (lit.find(us) == std::string::npos) {
          int32_t skip[256];
          // Each entry is the distance from the byte's last occurrence to one past the literal's
          // end, or the length plus one if it is absent. For aba that is 1 for a, 2 for b and 4
          // otherwise. The loop below runs upwards so that the last occurrence wins; a larger
          // shift could jump over a match.
          for (int& v : skip) v = int32_t(lit.size()) + 1;
          for (size_t k = 0; k < lit.size(); ++k)
            skip[(unsigned char)lit[k]] = int32_t(lit.size() - k);
          // This also runs under a collation, where a table built from exact bytes must not change
          // the answer.
          EXPECT_EQ(like(g.set, s, p, nullptr, 0, opts, skip).result, c.result) << hex(p);
        }
      }
    }
  }
  // The generator must produce both answers in fair numbers.
  EXPECT_GT(matches, cases / 10) << cfg.set;
  EXPECT_LT(matches, cases - cases / 10) << cfg.set;
}

class Reference : public ::testing::TestWithParam<Config> {};

TEST_P(Reference, AgreesWithTheReference) {
  runConfig(GetParam(), 3000);
}

std::string configName(const ::testing::TestParamInfo<Config>& i) {
  std::string n = i.param.set;
  for (char& c : n)
    if (!isalnum((unsigned char)c)) c = '_';
  const char* sem[] = {"Units", "Points", "Composed", "Bytes"};
  // sem is indexed by the enum value, so its names must follow the order of Sem. The options
  // number keeps apart rows such as AL32UTF8 with and without LXK_OPT_CODEPOINTS, which share a
  // semantics.
  n += std::string("_") + sem[int(i.param.sem)] + "_" + std::to_string(i.param.options);
  if (i.param.collation) n += strstr(i.param.collation, "level1") ? "_Level1" : "_Level2";
  return n;
}

// With options 0 the semantics depends on the set: AL32UTF8 counts code points, but UTF8, UTFE and
// the UTF-16 sets count code units. The byte-wise rows have no second wildcard form.
INSTANTIATE_TEST_SUITE_P(
    Binary, Reference,
    ::testing::Values(
        Config{"US7ASCII", 0, Sem::CodePoints, false},
        Config{"ISO-8859-1", 0, Sem::CodePoints, false},
        Config{"IBM037", 0, Sem::CodePoints, false}, Config{"AL32UTF8", 0, Sem::CodePoints, true},
        Config{"AL32UTF8", LXK_OPT_CODEPOINTS, Sem::CodePoints, true},
        Config{"AL32UTF8", LXK_OPT_BYTEWISE, Sem::Bytes, false},
        Config{"UTF8", 0, Sem::CodeUnits, true},
        Config{"UTF8", LXK_OPT_CODEPOINTS, Sem::CodePoints, true},
        Config{"AL16UTF16", 0, Sem::CodeUnits, true},
        Config{"AL16UTF16", LXK_OPT_CODEPOINTS, Sem::CodePoints, true},
        Config{"SHIFT_JIS", 0, Sem::CodePoints, true},
        Config{"SHIFT_JIS", LXK_OPT_BYTEWISE, Sem::Bytes, false},
        Config{"GBK", 0, Sem::CodePoints, true}, Config{"BIG5", 0, Sem::CodePoints, true},
        Config{"EUC-JP", 0, Sem::CodePoints, true}, Config{"EUC-KR", 0, Sem::CodePoints, true},
        Config{"UTFE", 0, Sem::CodeUnits, true}, Config{"AL16UTF16LE", 0, Sem::CodeUnits, false},
        Config{"UTF32", 0, Sem::CodePoints, false}, Config{"IBM930", 0, Sem::CodePoints, true},
        Config{"IBM939", 0, Sem::CodePoints, true},
        Config{"IBM930", LXK_OPT_BYTEWISE, Sem::Bytes, false},
        Config{"AL32UTF8", LXK_OPT_COMPOSED, Sem::Clusters, true},
        Config{"UTF8", LXK_OPT_COMPOSED, Sem::Clusters, true},
        Config{"AL16UTF16", LXK_OPT_COMPOSED, Sem::Clusters, true}),
    configName);

// Linguistic matching: every matcher against the reference with ICU's own equality, under a
// case-insensitive collation and an accent- and case-insensitive one (where 'e' matches
// the two bytes of an e acute in UTF-8).
constexpr const char* kCi = "und-u-ks-level2";
constexpr const char* kAi = "und-u-ks-level1";
// UTF8 with options 0 is listed with code points here but with code units above. The collation
// alphabet holds only BMP characters, so both split it alike.
INSTANTIATE_TEST_SUITE_P(
    Linguistic, Reference,
    ::testing::Values(Config{"US7ASCII", 0, Sem::CodePoints, false, kCi},
                      Config{"ISO-8859-1", 0, Sem::CodePoints, false, kCi},
                      Config{"IBM037", 0, Sem::CodePoints, false, kCi},
                      Config{"AL32UTF8", 0, Sem::CodePoints, true, kCi},
                      Config{"AL32UTF8", LXK_OPT_CODEPOINTS, Sem::CodePoints, true, kCi},
                      Config{"AL32UTF8", LXK_OPT_COMPOSED, Sem::Clusters, true, kCi},
                      Config{"UTF8", 0, Sem::CodePoints, true, kCi},
                      Config{"AL16UTF16", 0, Sem::CodeUnits, true, kCi},
                      Config{"AL16UTF16", LXK_OPT_CODEPOINTS, Sem::CodePoints, true, kCi},
                      Config{"AL16UTF16", LXK_OPT_COMPOSED, Sem::Clusters, true, kCi},
                      Config{"SHIFT_JIS", 0, Sem::CodePoints, true, kCi},
                      Config{"GBK", 0, Sem::CodePoints, true, kCi},
                      Config{"UTFE", 0, Sem::CodeUnits, true, kCi},
                      Config{"AL16UTF16LE", 0, Sem::CodeUnits, false, kCi},
                      Config{"UTF32", 0, Sem::CodePoints, false, kCi},
                      Config{"IBM930", 0, Sem::CodePoints, true, kCi},
                      Config{"ISO-8859-1", 0, Sem::CodePoints, false, kAi},
                      Config{"IBM037", 0, Sem::CodePoints, false, kAi},
                      Config{"AL32UTF8", 0, Sem::CodePoints, true, kAi},
                      Config{"AL32UTF8", LXK_OPT_COMPOSED, Sem::Clusters, true, kAi},
                      Config{"AL16UTF16", LXK_OPT_CODEPOINTS, Sem::CodePoints, true, kAi},
                      Config{"AL16UTF16", LXK_OPT_COMPOSED, Sem::Clusters, true, kAi},
                      Config{"UTFE", 0, Sem::CodeUnits, true, kAi},
                      Config{"UTF32", 0, Sem::CodePoints, false, kAi},
                      Config{"IBM930", 0, Sem::CodePoints, true, kAi}),
    configName);

}  // namespace
