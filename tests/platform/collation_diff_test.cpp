// The matching operations against ICU used directly, on generated text: the ASCII fast path
// against ucol_strcoll and usearch, the general path against a brute-force reference built
// from ICU's grapheme boundaries and ucol_strcoll, and every operation on random bytes.
#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/unorm2.h>
#include <unicode/usearch.h>
#include <unicode/uset.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "collation.h"
#include "collation_ascii.h"
#include "collation_util.h"

namespace {

using namespace lxtest;

const lxnls::Collation* collation(const char* tag) {
  uint16_t id;
  uint32_t f;
  return lxnls::openCollation(tag, &id, &f);
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

// Code points of a string, for failure messages.
std::string show(const std::u16string& s) {
  std::string out;
  char buf[12];
  for (char16_t ch : s) {
    snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(ch));
    out += buf;
  }
  return "[" + out + "]";
}

int icuCompare(const UCollator* c, const std::u16string& a, const std::u16string& b) {
  return ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                      static_cast<int32_t>(b.size()));
}

bool icuEqual(const UCollator* c, const char16_t* a, int32_t an, const std::u16string& b) {
  return ucol_strcoll(c, a, an, b.data(), static_cast<int32_t>(b.size())) == UCOL_EQUAL;
}

std::u16string randomString(std::mt19937& rng, const std::vector<std::u16string>& alphabet,
                            size_t maxLength, size_t minLength = 0) {
  std::uniform_int_distribution<size_t> len(minLength, maxLength);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::u16string s;
  for (size_t n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
  return s;
}

// ---- The premises of the ASCII fast path, on ICU's own data ----

const char* const kAsciiTags[] = {"und-u-ks-level1", "und-u-ks-level2", "und", "de-u-ks-level2",
                                  "en-u-ks-level1"};

TEST(AsciiPremises, OneNonIgnorableElementEachAndNoContractions) {
  for (const char* tag : kAsciiTags) {
    const lxnls::Collation* c = collation(tag);
    ASSERT_NE(c->ascii, lxnls::AsciiMode::None) << tag;
    UErrorCode st = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(c->collator, nullptr, 0, &st);
    const UChar a = 'a';
    ucol_setText(it, &a, 1, &st);
    const int32_t common = ucol_secondaryOrder(ucol_next(it, &st));
    for (UChar ch = 0x20; ch <= 0x7E; ++ch) {
      ucol_setText(it, &ch, 1, &st);
      int32_t first = ucol_next(it, &st);
      EXPECT_NE(static_cast<uint32_t>(first) >> 16, 0u) << tag << " " << static_cast<int>(ch);
      // All share one secondary weight, the common one.
      EXPECT_EQ(ucol_secondaryOrder(first), common) << tag << " " << static_cast<int>(ch);
      EXPECT_EQ(ucol_next(it, &st), UCOL_NULLORDER) << tag << " " << static_cast<int>(ch);
    }
    ucol_closeElements(it);
    // No contraction starts with a printable ASCII character (so what follows one never
    // changes its element), and no contraction or prefix rule is made of such characters
    // alone (so a run of them never changes an element either).
    USet* contractions = uset_openEmpty();
    USet* withPrefixes = uset_openEmpty();
    ucol_getContractionsAndExpansions(c->collator, contractions, nullptr, false, &st);
    ucol_getContractionsAndExpansions(c->collator, withPrefixes, nullptr, true, &st);
    auto strings = [](const USet* set, auto check) {
      for (int32_t i = 0; i < uset_getItemCount(set); ++i) {
        UChar32 lo, hi;
        UChar str[64];
        UErrorCode ist = U_ZERO_ERROR;
        int32_t n = uset_getItem(set, i, &lo, &hi, str, 64, &ist);
        if (n > 0) check(std::u16string(str, str + n));
      }
    };
    auto plain = [](char16_t ch) { return ch >= 0x20 && ch <= 0x7E; };
    strings(contractions,
            [&](const std::u16string& x) { EXPECT_FALSE(plain(x[0])) << tag << " " << show(x); });
    strings(withPrefixes, [&](const std::u16string& x) {
      EXPECT_FALSE(std::all_of(x.begin(), x.end(), plain)) << tag << " " << show(x);
    });
    EXPECT_GT(uset_getItemCount(withPrefixes), 0) << tag;
    uset_close(withPrefixes);
    uset_close(contractions);
    ASSERT_TRUE(U_SUCCESS(st));
  }
}

TEST(AsciiPremises, EveryPairComparesAsIcuDoes) {
  for (const char* tag : kAsciiTags) {
    Env e("AL32UTF8", tag);
    const lxnls::Collation* c = collation(tag);
    for (char a = 0x20; a <= 0x7E; ++a)
      for (char b = 0x20; b <= 0x7E; ++b) {
        std::u16string ua(1, a), ub(1, b);
        int want = sign(icuCompare(c->collator, ua, ub));
        EXPECT_EQ(sign(lxsCmpStr(&a, 1, &b, 1, 0x20000000, &e.h, &e.ctx)), want)
            << tag << " '" << a << "' '" << b << "'";
      }
  }
}

// The fast path's equality: letters equal to their other case under Fold, every other pair
// of distinct printable characters unequal.
TEST(AsciiPremises, EqualityIsFoldedOrExact) {
  for (const char* tag : kAsciiTags) {
    const lxnls::Collation* c = collation(tag);
    for (char16_t a = 0x20; a <= 0x7E; ++a)
      for (char16_t b = 0x20; b <= 0x7E; ++b) {
        auto lower = [](char16_t x) { return x >= 'A' && x <= 'Z' ? x + 0x20 : x; };
        bool want = c->ascii == lxnls::AsciiMode::Fold ? lower(a) == lower(b) : a == b;
        EXPECT_EQ(icuCompare(c->collator, std::u16string(1, a), std::u16string(1, b)) == 0, want)
            << tag << " " << static_cast<int>(a) << " " << static_cast<int>(b);
      }
  }
}

// A character the fast path decides at secondary strength (one with a secondary weight no
// printable ASCII element has) never equals the ASCII letters of its primaries there, nor at
// tertiary strength, alone or between letters; at primary strength it does. é, ü, ñ, ç and
// ß are among them.
TEST(AsciiPremises, MarkedLettersNeverEqualTheirAsciiSpelling) {
  const lxnls::ascii::Starters& s = lxnls::ascii::starters();
  const UCollator* primary = collation("und-u-ks-level1")->collator;
  const UCollator* secondary = collation("und-u-ks-level2")->collator;
  const UCollator* tertiary = collation("und")->collator;
  UErrorCode st = U_ZERO_ERROR;
  UCollationElements* it = ucol_openElements(tertiary, nullptr, 0, &st);
  // The printable ASCII character of each primary (the lowercase one of a case pair).
  std::map<uint32_t, char16_t> letterOf;
  for (char16_t ch = 0x7E; ch >= 0x20; --ch) {
    ucol_setText(it, reinterpret_cast<const UChar*>(&ch), 1, &st);
    letterOf[static_cast<uint32_t>(ucol_next(it, &st)) >> 16] = ch;
  }
  std::set<char16_t> spelled;
  for (uint32_t u = 0x80; u < 0x10000; ++u) {
    if (!lxnls::ascii::marked(u)) continue;
    ASSERT_NE(s.lead[u], 0u) << u;
    char16_t ch = static_cast<char16_t>(u);
    ucol_setText(it, reinterpret_cast<const UChar*>(&ch), 1, &st);
    std::u16string spelling;
    bool plain = true;
    for (int32_t ce = ucol_next(it, &st); ce != UCOL_NULLORDER; ce = ucol_next(it, &st)) {
      uint32_t p = static_cast<uint32_t>(ce) >> 16;
      if (p == 0) continue;
      auto at = letterOf.find(p);
      if ((ce & 0xC0) == 0xC0 || at == letterOf.end()) plain = false;
      if (plain) spelling += at->second;
    }
    if (!plain || spelling.empty()) continue;
    spelled.insert(ch);
    std::u16string one(1, ch), upper = spelling;
    for (char16_t& x : upper)
      if (x >= 'a' && x <= 'z') x = static_cast<char16_t>(x - 0x20);
    for (const std::u16string& sp : {spelling, upper}) {
      EXPECT_EQ(icuCompare(primary, one, sp), 0) << show(one) << " " << show(sp);
      for (const UCollator* c : {secondary, tertiary}) {
        EXPECT_NE(icuCompare(c, one, sp), 0) << show(one) << " " << show(sp);
        EXPECT_NE(icuCompare(c, u"x" + one + u"y", u"x" + sp + u"y"), 0) << show(one);
      }
    }
  }
  ucol_closeElements(it);
  ASSERT_TRUE(U_SUCCESS(st));
  for (char16_t ch : {u'\u00e9', u'\u00fc', u'\u00f1', u'\u00e7', u'\u00df', u'\u00c9', u'\u00dc'})
    EXPECT_TRUE(spelled.count(ch)) << show(std::u16string(1, ch));
}

// The code points of contraction and prefix rules: the fast path decides only the last one
// of a contraction, where the one before it is neither printable ASCII nor decided (so the
// fast path stops there first), and none of a prefix rule.
TEST(AsciiPremises, RuleStringsAreLeftToIcuBeforeTheirLastCharacter) {
  const lxnls::ascii::Starters& s = lxnls::ascii::starters();
  UErrorCode st = U_ZERO_ERROR;
  UCollator* root = ucol_open("", &st);
  USet* contractions = uset_openEmpty();
  USet* rules = uset_openEmpty();
  ucol_getContractionsAndExpansions(root, contractions, nullptr, false, &st);
  ucol_getContractionsAndExpansions(root, rules, nullptr, true, &st);
  ASSERT_TRUE(U_SUCCESS(st));
  int lastsDecided = 0;
  for (int32_t i = 0; i < uset_getItemCount(rules); ++i) {
    UChar32 lo, hi;
    UChar str[64];
    UErrorCode ist = U_ZERO_ERROR;
    int32_t n = uset_getItem(rules, i, &lo, &hi, str, 64, &ist);
    ASSERT_TRUE(U_SUCCESS(ist));
    std::u16string x(str, str + n);
    std::vector<UChar32> cps;
    for (int32_t k = 0; k < n;) {
      UChar32 c;
      U16_NEXT(str, k, n, c);
      cps.push_back(c);
    }
    bool contraction = uset_containsString(contractions, str, n);
    for (size_t k = 0; k < cps.size(); ++k) {
      if (cps[k] >= 0x10000 || cps[k] < 0x80) continue;
      if (!s.lead[cps[k]]) continue;
      ASSERT_TRUE(k > 0 && k + 1 == cps.size() && contraction) << show(x);
      UChar32 before = cps[k - 1];
      EXPECT_TRUE(before < 0x20 || before == 0x7F || before >= 0x10000 ||
                  (before >= 0x80 && !s.lead[before]))
          << show(x);
      ++lastsDecided;
    }
  }
  EXPECT_GT(lastsDecided, 0);  // U+FDD1 and the first currency sign, for one
  uset_close(rules);
  uset_close(contractions);
  ucol_close(root);
}

// ---- The ASCII fast path against ICU on generated strings ----

struct Icu {
  const UCollator* c;
  // Longest prefix of t equal to p, or -1.
  int prefix(const std::u16string& t, const std::u16string& p) {
    for (int k = static_cast<int>(t.size()); k >= 0; --k)
      if (icuEqual(c, t.data(), k, p)) return k;
    return -1;
  }
  // Longest suffix, as the start of the match, or -1.
  int suffix(const std::u16string& t, const std::u16string& p) {
    for (int k = 0; k <= static_cast<int>(t.size()); ++k)
      if (icuEqual(c, t.data() + k, static_cast<int32_t>(t.size()) - k, p)) return k;
    return -1;
  }
  // ICU's own search: the first match's start, or -1.
  int search(const std::u16string& t, const std::u16string& p) {
    if (t.empty()) return -1;
    UErrorCode st = U_ZERO_ERROR;
    UStringSearch* s = usearch_openFromCollator(p.data(), static_cast<int32_t>(p.size()), t.data(),
                                                static_cast<int32_t>(t.size()),
                                                const_cast<UCollator*>(c), nullptr, &st);
    int32_t at = usearch_first(s, &st);
    usearch_close(s);
    EXPECT_TRUE(U_SUCCESS(st));
    return at == USEARCH_DONE ? -1 : at;
  }
};

TEST(AsciiFastPath, AgreesWithIcu) {
  std::mt19937 rng(7);
  std::vector<std::u16string> alphabet;
  for (const char* s : {"a", "A", "b", "B", "z", "Z", " ", "-", ".", "~", "0", "_", "%", "\\"})
    alphabet.push_back(u16(s));
  for (const char* tag : kAsciiTags) {
    Icu icu{collation(tag)->collator};
    for (const char* set : {"AL32UTF8", "AL16UTF16LE", "UTF32", "IBM037", "SHIFT_JIS"}) {
      Env e(set, tag);
      ASSERT_TRUE(e.ok);
      for (int iter = 0; iter < 300; ++iter) {
        std::u16string tu = randomString(rng, alphabet, 8);
        std::u16string pu = randomString(rng, alphabet, 3, 1);
        if (iter % 3 == 0 && tu.size() >= 2) pu = tu.substr(1, 1 + iter % 2);  // likely hits
        std::string t, p;
        ASSERT_TRUE(e.enc(tu, &t) && e.enc(pu, &p));
        SCOPED_TRACE(std::string(tag) + " " + set + " iter " + std::to_string(iter));

        int k = icu.prefix(tu, pu);
        Answer a = linMatch(e, t, p, 0x10800);
        EXPECT_EQ(a.r, k >= 0);
        if (k >= 0) {
          EXPECT_EQ(a.b, e.offsetOf(t, tu, k));
        }

        k = icu.search(tu, pu);
        a = linMatch(e, t, p, 0x800);
        EXPECT_EQ(a.r, k >= 0);
        if (k >= 0) {
          EXPECT_EQ(a.a, e.offsetOf(t, tu, k));
        }

        k = icu.suffix(tu, pu);
        a = dirMatch(e, t, p, 1);
        EXPECT_EQ(a.r, k >= 0 && k < static_cast<int>(tu.size()));
        if (a.r) {
          EXPECT_EQ(a.a, e.offsetOf(t, tu, k));
        }

        int cmp = sign(icuCompare(icu.c, tu, pu));
        EXPECT_EQ(sign(lxsCmpStr(t.data(), t.size(), p.data(), p.size(), 0x20000000, &e.h, &e.ctx)),
                  cmp);
      }
    }
  }
}

// ---- The general path against a brute-force reference ----

// Matches defined on ICU's primitives alone: grapheme boundaries of the text and
// ucol_strcoll. (The alphabet has no contractions, so every grapheme boundary is valid.)
struct Reference {
  const UCollator* c;
  std::u16string t;
  std::vector<int32_t> bounds;  // grapheme boundaries, 0 and n included

  Reference(const UCollator* c, const std::u16string& text) : c(c), t(text) {
    UErrorCode st = U_ZERO_ERROR;
    UBreakIterator* bi =
        ubrk_open(UBRK_CHARACTER, "", t.data(), static_cast<int32_t>(t.size()), &st);
    for (int32_t b = ubrk_first(bi); b != UBRK_DONE; b = ubrk_next(bi)) bounds.push_back(b);
    ubrk_close(bi);
    if (bounds.empty()) bounds.push_back(0);
  }
  // Drops the boundaries inside a collation element (a contraction such as U+FDD1 and the
  // first currency sign): where the elements of the two sides, one after the other, are not
  // those of the whole text.
  void dropSplitElements() {
    UErrorCode st = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(c, nullptr, 0, &st);
    auto elements = [&](int32_t a, int32_t b, std::vector<int32_t>& out) {
      ucol_setText(it, t.data() + a, b - a, &st);
      for (int32_t ce = ucol_next(it, &st); ce != UCOL_NULLORDER; ce = ucol_next(it, &st))
        out.push_back(ce);
    };
    const int32_t n = static_cast<int32_t>(t.size());
    std::vector<int32_t> whole, split, kept;
    elements(0, n, whole);
    for (int32_t b : bounds) {
      split.clear();
      elements(0, b, split);
      elements(b, n, split);
      if (split == whole) kept.push_back(b);
    }
    ucol_closeElements(it);
    EXPECT_TRUE(U_SUCCESS(st));
    bounds = kept;
  }
  bool eq(int32_t a, int32_t b, const std::u16string& p) const {
    return icuEqual(c, t.data() + a, b - a, p);
  }
  bool ignorable(size_t i) const {  // grapheme i, between bounds[i] and bounds[i + 1]
    return icuEqual(c, t.data() + bounds[i], bounds[i + 1] - bounds[i], u"");
  }
  int prefix(const std::u16string& p) const {
    for (size_t i = bounds.size(); i-- > 0;)
      if (eq(0, bounds[i], p)) return bounds[i];
    return -1;
  }
  int suffix(const std::u16string& p) const {
    int32_t n = static_cast<int32_t>(t.size());
    for (int32_t b : bounds)
      if (eq(b, n, p)) return b;
    return -1;
  }
  int search(const std::u16string& p) const {
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
      if (ignorable(i)) continue;
      for (size_t j = i + 1; j < bounds.size(); ++j)
        if (eq(bounds[i], bounds[j], p)) return bounds[i];
    }
    return -1;
  }
  // An occurrence ending at the end, with non-ignorable clusters at both of its ends.
  int tightSuffix(const std::u16string& p) const {
    size_t g = bounds.size() - 1;  // number of graphemes
    if (g == 0 || ignorable(g - 1)) return -1;
    int32_t n = static_cast<int32_t>(t.size());
    for (size_t i = g; i-- > 0;)
      if (!ignorable(i) && eq(bounds[i], n, p)) return bounds[i];
    return -1;
  }
};

// Every operation on random strings of the alphabet against the reference, in every tag and
// set given (strings a set cannot encode are passed over in the sets that are not Unicode).
void agreeWithReference(std::mt19937& rng, const std::vector<std::u16string>& alphabet,
                        const std::vector<const char*>& tags, const std::vector<const char*>& sets,
                        int iterations, size_t textLength) {
  for (const char* tag : tags) {
    const UCollator* c = collation(tag)->collator;
    for (const char* set : sets) {
      Env e(set, tag);
      ASSERT_TRUE(e.ok) << tag;
      bool unicode = e.cs->kind != lxnls::Kind::Multibyte &&
                     e.cs->kind != lxnls::Kind::ShiftEbcdic &&
                     e.cs->kind != lxnls::Kind::SingleByte;
      for (int iter = 0; iter < iterations; ++iter) {
        std::u16string tu = randomString(rng, alphabet, textLength);
        std::u16string pu = randomString(rng, alphabet, 2, 1);
        if (iter % 4 == 0 && !tu.empty()) {
          size_t at = rng() % tu.size();
          if (U16_IS_TRAIL(tu[at])) --at;  // never a lone half of a pair
          pu = tu.substr(at);
        }
        std::string t, p;
        if (!unicode && (!e.enc(tu, &t) || !e.enc(pu, &p))) continue;  // not in the set
        ASSERT_TRUE(e.enc(tu, &t) && e.enc(pu, &p));
        Reference ref(c, tu);
        SCOPED_TRACE(std::string(tag) + " " + set + " iter " + std::to_string(iter) + " text " +
                     show(tu) + " pattern " + show(pu));
        // Unit index to byte offset.
        auto bytes = [&](int unit) {
          lxnls::Utf16Text d;
          lxnls::decode(*e.cs, reinterpret_cast<const uint8_t*>(t.data()), t.size(), d);
          return unit < static_cast<int>(d.units.size()) ? d.offsets[unit] : t.size();
        };

        int k = ref.prefix(pu);
        Answer a = linMatch(e, t, p, 0x10800);
        EXPECT_EQ(a.r, k >= 0);
        if (a.r && k >= 0) {
          EXPECT_EQ(a.b, bytes(k));
        }

        a = dirMatch(e, t, p, 0);  // the same, but never a match of no bytes
        EXPECT_EQ(a.r, k > 0 || (k == 0 && t.empty()));

        k = ref.search(pu);
        a = linMatch(e, t, p, 0x800);
        EXPECT_EQ(a.r, k >= 0);
        if (a.r && k >= 0) {
          EXPECT_EQ(a.a, bytes(k));
        }

        k = ref.suffix(pu);
        a = dirMatch(e, t, p, 1);
        EXPECT_EQ(a.r, k >= 0 && (bytes(k) < t.size() || t.empty()));
        if (a.r && k >= 0) {
          EXPECT_EQ(a.a, bytes(k));
        }

        k = ref.tightSuffix(pu);
        CharCursor h{}, n{};
        h.pos = h.start = reinterpret_cast<uint8_t*>(t.data());
        n.pos = n.start = reinterpret_cast<uint8_t*>(p.data());
        h.length = t.size();
        n.length = p.size();
        h.handle = n.handle = &e.h;
        uint32_t off = 0, second = 0;
        int r = lxpoLinDirMatch(&h, t.size(), &n, p.size(), &off, &second, 0x801, &e.h, &e.ctx);
        EXPECT_EQ(r, k >= 0);
        if (r && k >= 0) {
          EXPECT_EQ(off, bytes(k));
        }

        EXPECT_EQ(sign(lxsCmpStr(t.data(), t.size(), p.data(), p.size(), 0x20000000, &e.h, &e.ctx)),
                  sign(icuCompare(c, tu, pu)));
        EXPECT_EQ(e.ctx.status, 0u);
      }
    }
  }
}

TEST(GeneralPath, AgreesWithReference) {
  std::mt19937 rng(11);
  std::vector<std::u16string> alphabet;
  for (const char* s : {"a",      "A",       "e",          "E",      "\u00e9",
                        "\u00c9", "e\u0301", "\u0301",     "\u0323", "s",
                        "S",      "\u00df",  "ss",         "\u00e4", "-",
                        " ",      "\u0001",  "\u00ad",     "\u200b", "\u0131",
                        "I",      "\u0130",  "\U0001D400", "\u00bd", "\u1100\u1161",
                        "\uac00", "x"})
    alphabet.push_back(u16(s));
  agreeWithReference(
      rng, alphabet,
      {"und-u-ks-level1", "und-u-ks-level2", "und", "und-u-ka-shifted", "de-u-ks-level1",
       "sv-u-ks-level1", "tr-u-ks-level2", "und-u-ks-identic"},
      {"AL32UTF8", "UTF8", "AL16UTF16", "AL16UTF16LE", "UTF32", "UTFE", "SHIFT_JIS", "IBM930"}, 150,
      6);
}

// Mostly ASCII with Latin-1, Greek, Cyrillic, Hebrew and other letters, marks and symbols
// between (a Thai prevowel, a length mark after kana, a jamo, U+FDD1 before a digit),
// under the collations whose plain ASCII is compared without ICU: the non-ASCII characters
// the fast path passes over or stops at must give ICU's answers.
TEST(AsciiFastPath, MixedScriptsAgreeWithReference) {
  std::mt19937 rng(13);
  std::vector<std::u16string> alphabet;
  for (const char* s : {"a", "b", "e", "E", "o", "s", "x", "A", " ", "-", "1"})
    for (int copies = 0; copies < 3; ++copies) alphabet.push_back(u16(s));
  for (const char* s :
       {"\u00e9", "\u00c9", "\u00df", "\u00e4", "\u00f8", "\u00e6", "\u00d7", "\u00a0",
        "\u00b5", "\u00aa", "\u00bd", "\u00ad", "\u0301", "\u0308", "\u03b1", "\u0391",
        "\u03bf", "\u0390", "\u0410", "\u0430", "\u0435", "\u0438", "\u0439", "\u0418\u0306",
        "\u0451", "\u05d0", "\u05b4", "\u0627", "\u0131", "\u0141", "\u01c6", "\u02bc",
        "\u20ac", "\u2014", "\u4e00", "\u3042", "\u30fc", "\u0e40", "\u1100", "\uff21",
        "\ufdd1", "\u2160", "\ufffd"})
    alphabet.push_back(u16(s));
  agreeWithReference(
      rng, alphabet,
      {"und-u-ks-level1", "und-u-ks-level2", "und", "de-u-ks-level2", "en-u-ks-level1"},
      {"AL32UTF8", "UTF8", "AL16UTF16LE", "UTF32", "ISO-8859-1", "ISO-8859-5"}, 300, 10);
}

// Rows of mostly ASCII letters with the precomposed letters whose first primary is an ASCII
// letter's (é, ü, ñ, ç, ß and capitals), decomposed letters, lone marks and symbols (the
// first currency sign, also after U+FDD1, where the two contract) at random places, 0 to 80
// characters long, sometimes cut inside the last character, at every alignment, under
// primary, secondary and tertiary strength: the fast path decides the accented letters
// itself where secondary weights count, and must give the answers of ICU on the decoded
// text. Patterns are plain letters, pieces of the row, and pieces spelled in ASCII (é as e,
// ß as ss) with their case changed.
TEST(AsciiFastPath, AccentedLettersAgreeWithReference) {
  std::mt19937 rng(17);
  std::vector<std::u16string> letters, others;
  for (const char* s : {"a", "c", "e", "n", "s", "u", "E", "N", "S", "U", " ", "x", "-"})
    letters.push_back(u16(s));
  for (const char* s : {"\u00e9", "\u00fc", "\u00f1", "\u00e7", "\u00df", "\u00c9", "\u00dc",
                        "\u00d1", "\u00c7", "\u1e9e", "\u00e6", "e\u0301", "\u0301", "\u20ac",
                        "\u2014", "\ufdd1\u20ac", "\u00e9\u0323"})
    others.push_back(u16(s));
  std::vector<std::u16string> latin1;
  for (const std::u16string& x : others)
    if (std::all_of(x.begin(), x.end(), [](char16_t ch) { return ch < 0x100; }))
      latin1.push_back(x);
  auto spell = [](const std::u16string& x) {
    std::u16string out;
    for (char16_t ch : x) {
      switch (ch) {
        case 0xE9:
        case 0xC9:
          out += u"e";
          break;
        case 0xFC:
        case 0xDC:
          out += u"u";
          break;
        case 0xF1:
        case 0xD1:
          out += u"n";
          break;
        case 0xE7:
        case 0xC7:
          out += u"c";
          break;
        case 0xDF:
          out += u"ss";
          break;
        case 0x1E9E:
          out += u"SS";
          break;
        case 0xE6:
          out += u"ae";
          break;
        default:
          if (ch < 0x80) out += ch;
      }
    }
    return out;
  };
  const UNormalizer2* decomposer = nullptr;
  {
    UErrorCode st = U_ZERO_ERROR;
    decomposer = unorm2_getNFDInstance(&st);
    ASSERT_TRUE(U_SUCCESS(st));
  }
  auto nfd = [&](const std::u16string& x) {
    UChar out[64];
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = unorm2_normalize(decomposer, reinterpret_cast<const UChar*>(x.data()),
                                 static_cast<int32_t>(x.size()), out, 64, &st);
    return U_SUCCESS(st) ? std::u16string(out, out + n) : x;
  };
  auto recase = [&](std::u16string x) {
    for (char16_t& ch : x)
      if (rng() % 2 && ch < 0x80 && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) ch ^= 0x20;
    return x;
  };
  for (const char* tag : {"und-u-ks-level1", "und-u-ks-level2", "und", "en-u-ks-level2"}) {
    const UCollator* c = collation(tag)->collator;
    for (const char* set : {"AL32UTF8", "AL16UTF16LE", "UTF32", "ISO-8859-1"}) {
      Env e(set, tag);
      ASSERT_TRUE(e.ok) << set;
      const auto& pool = e.cs->kind == lxnls::Kind::SingleByte ? latin1 : others;
      for (int iter = 0; iter < 150; ++iter) {
        std::u16string tu;
        for (size_t n = rng() % 81; n > 0; --n)
          tu += rng() % 6 ? letters[rng() % letters.size()] : pool[rng() % pool.size()];
        std::u16string pu;
        if (iter % 3 == 0 || tu.empty()) {
          pu = randomString(rng, letters, 4, 1);
        } else {
          size_t at = rng() % tu.size(), len = 1 + rng() % 4;
          pu = tu.substr(at, len);
          if (iter % 3 == 1) pu = recase(spell(pu));
          if (iter % 3 == 2 && rng() % 2) pu = nfd(pu);  // é as e and U+0301
          if (pu.empty()) pu = u"e";
        }
        std::string t, p;
        if (!e.enc(tu, &t) || !e.enc(pu, &p)) continue;  // not in the set
        if (iter % 4 == 0 && !t.empty())
          t.resize(t.size() - 1 - rng() % std::min<size_t>(t.size(), 3));
        // The text at an alignment in a buffer of its exact size.
        size_t align = rng() % 8;
        std::vector<char> buf(align + t.size());
        std::copy(t.begin(), t.end(), buf.begin() + static_cast<std::ptrdiff_t>(align));
        const char* tp = buf.data() + align;
        lxnls::Utf16Text d;
        lxnls::decode(*e.cs, reinterpret_cast<const uint8_t*>(tp), t.size(), d);
        Reference ref(c, d.units);
        ref.dropSplitElements();
        auto bytes = [&](int unit) { return d.offsets[static_cast<size_t>(unit)]; };
        SCOPED_TRACE(std::string(tag) + " " + set + " iter " + std::to_string(iter) + " text " +
                     show(d.units) + " pattern " + show(pu));
        uint32_t x = 0, y = 0;
        int k = ref.prefix(pu);
        int r = lxpLinMatch(tp, t.size(), p.data(), p.size(), &x, &y, 0x10800, &e.h, &e.ctx);
        EXPECT_EQ(r, k >= 0);
        if (r && k >= 0) {
          EXPECT_EQ(y, bytes(k));
        }
        k = ref.search(pu);
        r = lxpLinMatch(tp, t.size(), p.data(), p.size(), &x, &y, 0x800, &e.h, &e.ctx);
        EXPECT_EQ(r, k >= 0);
        if (r && k >= 0) {
          EXPECT_EQ(x, bytes(k));
        }
        k = ref.suffix(pu);
        r = lxpLinDirMatch(tp, t.size(), p.data(), p.size(), &x, &y, 1, &e.h, &e.ctx);
        EXPECT_EQ(r, k >= 0 && (bytes(k) < t.size() || t.empty()));
        if (r && k >= 0) {
          EXPECT_EQ(x, bytes(k));
        }
        EXPECT_EQ(e.ctx.status, 0u);
      }
    }
  }
}

// Decoding in windows gives the answers of decoding the whole stretch.
// Matches at the end of stretches longer than the first window over their end: the
// windows give the answers of the whole stretch.
TEST(GeneralPath, SuffixWindows) {
  std::mt19937 rng(13);
  // Joiners and regional indicators make cluster boundaries depend on what lies far
  // before; a third of the texts have them.
  std::vector<std::u16string> plainAlphabet, alphabet;
  for (const char* s : {"a", "e", "E", "\u00e9", "e\u0301", "\u0301", "s", "\u00df", "ss", "-", " ",
                        "\u0001", "\u00ad", "\u4e00", "\U0001D400", "x"})
    plainAlphabet.push_back(u16(s));
  alphabet = plainAlphabet;
  alphabet.push_back(u"\u200d");
  alphabet.push_back(u"\U0001F1E6");
  for (const char* tag : {"und-u-ks-level1", "und", "de-u-ks-level2", "und-u-ka-shifted"}) {
    const UCollator* c = collation(tag)->collator;
    for (const char* set : {"AL32UTF8", "UTF8", "AL16UTF16LE", "UTF32"}) {
      Env e(set, tag);
      ASSERT_TRUE(e.ok);
      for (int iter = 0; iter < 40; ++iter) {
        std::u16string tu = randomString(rng, iter % 3 ? plainAlphabet : alphabet, 70, 30);
        std::u16string pu = randomString(rng, alphabet, 2, 1);
        if (iter % 2 == 0) {
          size_t at = tu.size() - 1 - rng() % 4;
          if (U16_IS_TRAIL(tu[at])) --at;
          pu = tu.substr(at);
        }
        std::string t, p;
        ASSERT_TRUE(e.enc(tu, &t) && e.enc(pu, &p));
        Reference ref(c, tu);
        SCOPED_TRACE(std::string(tag) + " " + set + " iter " + std::to_string(iter) + " text " +
                     show(tu) + " pattern " + show(pu));
        auto bytes = [&](int unit) {
          lxnls::Utf16Text d;
          lxnls::decode(*e.cs, reinterpret_cast<const uint8_t*>(t.data()), t.size(), d);
          return unit < static_cast<int>(d.units.size()) ? d.offsets[unit] : t.size();
        };
        int k = ref.suffix(pu);
        Answer a = dirMatch(e, t, p, 1);
        EXPECT_EQ(a.r, k >= 0 && bytes(k) < t.size());
        if (a.r && k >= 0) {
          EXPECT_EQ(a.a, bytes(k));
        }
        k = ref.tightSuffix(pu);
        CharCursor h{}, n{};
        h.pos = h.start = reinterpret_cast<uint8_t*>(t.data());
        n.pos = n.start = reinterpret_cast<uint8_t*>(p.data());
        h.length = t.size();
        n.length = p.size();
        h.handle = n.handle = &e.h;
        uint32_t off = 0, second = 0;
        int r = lxpoLinDirMatch(&h, t.size(), &n, p.size(), &off, &second, 0x801, &e.h, &e.ctx);
        EXPECT_EQ(r, k >= 0);
        if (r && k >= 0) {
          EXPECT_EQ(off, bytes(k));
        }
      }
    }
  }
}

TEST(GeneralPath, LongStretches) {
  std::mt19937 rng(5);
  std::vector<std::u16string> filler;
  for (const char* s : {"\u00e9", "b", "\u00df", "e\u0301", "\u4e00", "\U0001D400", "a"})
    filler.push_back(u16(s));
  std::vector<std::u16string> tail;
  for (const char* s : {"q", "Q", "\u00e9", "e\u0301", "\u0001", "a", "\u00df", "ss"})
    tail.push_back(u16(s));
  Env e("AL32UTF8", "und-u-ks-level1");
  const UCollator* c = collation("und-u-ks-level1")->collator;
  for (int iter = 0; iter < 40; ++iter) {
    std::u16string head = randomString(rng, filler, 3000, 1000);
    std::u16string x = u"q" + randomString(rng, tail, 5);
    std::u16string pu = u"q" + randomString(rng, tail, 2);
    std::string t, p, ht;
    ASSERT_TRUE(e.enc(head + x, &t) && e.enc(pu, &p) && e.enc(head, &ht));
    Reference ref(c, x);
    int k = ref.search(pu);
    Answer a = linMatch(e, t, p, 0x800);
    ASSERT_EQ(a.r, k >= 0) << iter;
    if (k >= 0) {
      std::string xs;
      e.enc(x.substr(0, k), &xs);
      EXPECT_EQ(a.a, ht.size() + xs.size()) << iter;
    }
    // A prefix match at the start of a long stretch: the same as on the stretch cut a few
    // clusters after x (far beyond any match of a pattern of at most three clusters).
    Reference cut(c, head);
    size_t keep = 0;
    while (keep < cut.bounds.size() && cut.bounds[keep] < 8) ++keep;
    std::string st, near;
    ASSERT_TRUE(e.enc(x + head, &st) && e.enc(x + head.substr(0, cut.bounds[keep]), &near));
    Answer whole = linMatch(e, st, p, 0x10800), shortOne = linMatch(e, near, p, 0x10800);
    EXPECT_EQ(whole.r, shortOne.r) << iter;
    if (whole.r) {
      EXPECT_EQ(whole.b, shortOne.b) << iter;
    }
  }
}

// ---- Random bytes: every operation stays inside what it was given ----

TEST(BadInput, RandomBytesInEverySet) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 12);
  const uint8_t interesting[] = {0x0E, 0x0F, 0x25, 0x5C, 0x5F, 0x80, 0xC3, 0xE2, 0xED,
                                 0xF0, 0xD8, 0xDC, 0x00, 0x81, 0x8E, 0x41, 0x61};
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
    for (const char* tag : {"und-u-ks-level1", "de", ""}) {
      Env e(lxnCharsetName(i), tag);
      ASSERT_TRUE(e.ok);
      for (int iter = 0; iter < 60; ++iter) {
        auto gen = [&] {
          std::string s(len(rng), '\0');
          for (char& ch : s)
            ch = static_cast<char>(rng() % 2 ? byte(rng) : interesting[rng() % sizeof interesting]);
          return s;
        };
        // Exactly sized heap copies, so that a read past the end is caught.
        std::string ts = gen(), ps = gen();
        std::vector<uint8_t> tv(ts.begin(), ts.end()), pv(ps.begin(), ps.end());
        const uint8_t* t = tv.data();
        const uint8_t* p = pv.data();
        uint64_t tn = tv.size(), pn = pv.size();
        uint32_t x = 0, y = 0;
        for (uint32_t flags : {0x10800u, 0x800u, 0u}) {
          if (lxpLinMatch(t, tn, p, pn, &x, &y, flags, &e.h, &e.ctx)) {
            if (flags & 0x10000)
              EXPECT_LE(y, tn);
            else
              EXPECT_LT(x, tn > 0 ? tn : 1);
          }
          EXPECT_EQ(e.ctx.status, 0u);
        }
        // Forward: nothing before the match; backward: the match ends where the text ends.
        if (lxpLinDirMatch(t, tn, p, pn, &x, &y, 0, &e.h, &e.ctx)) {
          EXPECT_EQ(x, 0u);
          EXPECT_LE(y, tn);
        }
        if (lxpLinDirMatch(t, tn, p, pn, &x, &y, 1, &e.h, &e.ctx)) {
          EXPECT_EQ(x + y, tn);
        }
        lxsCmpStr(t, tn, p, pn, 0x20000000, &e.h, &e.ctx);
        uint32_t first, last;
        lxpLinTrimPunc(p, pn, 0, &first, &last, &e.h, &e.ctx);
        EXPECT_LE(static_cast<uint32_t>(last - first + 1), pn);
        CharCursor hc{}, nc{};
        hc.pos = hc.start = const_cast<uint8_t*>(t);
        nc.pos = nc.start = const_cast<uint8_t*>(p);
        hc.length = tn;
        nc.length = pn;
        hc.handle = nc.handle = &e.h;
        hc.shiftSensitive = nc.shiftSensitive = (e.h.csFlags & LXK_CS_SHIFT_SENSITIVE) != 0;
        hc.shiftState = rng() % 2;
        nc.shiftState = rng() % 2;
        for (uint32_t flags : {0x800u, 0x801u, 0u})
          if (lxpoLinDirMatch(&hc, tn, &nc, pn, &x, &y, flags, &e.h, &e.ctx)) {
            EXPECT_LE(x + y, tn);
          }
        lxpoLinMatch(&hc, tn, &nc, pn, &x, &y, 0x10800, &e.h, &e.ctx);
        lxoCmpStr(&hc, tn, &nc, pn, 0x20000000, &e.ctx);
        EXPECT_EQ(e.ctx.status, 0u);
      }
    }
  }
}

}  // namespace
