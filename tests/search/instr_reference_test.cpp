// Every INSTR variant against one slow reference. The reference decodes the haystack into
// its units (byte offsets where units begin, and each unit's position in the variant's
// unit) with rules of its own and ICU used directly (grapheme clusters, NFC), then
// searches naively: forward from the unit at the position, backward from the last unit
// where the needle still fits, counting overlapping occurrences. Strings are generated
// from small alphabets so that occurrences are many, with cut last characters mixed in.
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/access.h"
#include "frame/nls.h"
#include "search/instr_support.h"

namespace {

using instrtest::hex;
using instrtest::Session;

enum class Rule {
  Bytes,        // every byte (byte search)
  Utf8Bytes,    // byte positions, candidates at UTF-8 character starts
  Classes,      // class-table characters
  ClassBytes,   // class-table characters, positions in bytes
  Utf8Points,   // code points, six-byte surrogate pairs included
  Utf16Units,   // two-byte units
  Utf16Bytes,   // two-byte units, positions in bytes
  Utf16Points,  // code points
  Utf32Units,   // four-byte characters worth one or two units
  Shift,        // characters of a shift-sensitive string, with their shift state
  ShiftBytes,   // the same, positions in bytes
  Composed8,    // grapheme clusters of UTF-8
  Composed16    // grapheme clusters of UTF-16BE
};

struct Units {
  std::vector<uint64_t> start;  // byte offset of each unit
  std::vector<int64_t> pos;     // its position in the variant's unit
  std::vector<int> state;       // shift state there (shift rules)
  int64_t total = 0;            // units in the string
};

bool utf8Start(uint8_t b) {
  return (b & 0xC0) != 0x80 && b < 0xF8;
}

icu::UnicodeString toUnicode(const std::string& s, bool utf16) {
  if (!utf16) return icu::UnicodeString::fromUTF8(s);
  icu::UnicodeString u;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    u.append(static_cast<char16_t>((uint8_t(s[i]) << 8) | uint8_t(s[i + 1])));
  return u;
}

// Grapheme cluster starts, as byte offsets.
std::vector<uint64_t> clusters(const std::string& s, bool utf16) {
  std::vector<uint64_t> r;
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance("", e));
  if (!utf16) {
    UText* t = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &e);
    it->setText(t, e);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE && b < int32_t(s.size());
         b = it->next())
      r.push_back(static_cast<uint64_t>(b));
    utext_close(t);
  } else {
    const icu::UnicodeString u = toUnicode(s, true);
    it->setText(u);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE && b < u.length(); b = it->next())
      r.push_back(static_cast<uint64_t>(2 * b));
  }
  return r;
}

Units decode(Rule rule, const std::string& s, const Session& ss) {
  Units u;
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  const uint64_t n = s.size();
  const CharClassTable* ct = lxk::classTable(&ss.h, &ss.ctx);
  auto add = [&](uint64_t o, int64_t p, int st = 0) {
    u.start.push_back(o);
    u.pos.push_back(p);
    u.state.push_back(st);
  };
  switch (rule) {
    case Rule::Bytes:
      for (uint64_t o = 0; o < n; ++o) add(o, int64_t(o) + 1);
      u.total = int64_t(n);
      break;
    case Rule::Utf8Bytes:
      for (uint64_t o = 0; o < n; ++o)
        if (utf8Start(b[o])) add(o, int64_t(o) + 1);
      u.total = int64_t(n);
      break;
    case Rule::Classes:
    case Rule::ClassBytes:
      for (uint64_t o = 0; o < n; o += (ct->entry[b[o]] & 3) + 1)
        add(o, rule == Rule::Classes ? int64_t(u.start.size()) + 1 : int64_t(o) + 1);
      u.total = rule == Rule::Classes ? int64_t(u.start.size()) : int64_t(n);
      break;
    case Rule::Utf8Points:
      for (uint64_t o = 0; o < n;) {
        add(o, int64_t(u.start.size()) + 1);
        const uint8_t c = b[o];
        uint64_t w = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (c == 0xED && o + 6 <= n && (b[o + 1] & 0xF0) == 0xA0 && b[o + 3] == 0xED &&
            (b[o + 4] & 0xF0) == 0xB0)
          w = 6;
        o += w;
      }
      u.total = int64_t(u.start.size());
      break;
    case Rule::Utf16Units:
    case Rule::Utf16Bytes:
      // An odd last byte is a unit cut short.
      for (uint64_t o = 0; o < n; o += 2)
        add(o, rule == Rule::Utf16Units ? int64_t(o / 2) + 1 : int64_t(o) + 1);
      u.total = rule == Rule::Utf16Units ? int64_t((n + 1) / 2) : int64_t(n);
      break;
    case Rule::Utf16Points:
      for (uint64_t o = 0; o < n;) {
        add(o, int64_t(u.start.size()) + 1);
        o += (o + 4 <= n && (b[o] & 0xFC) == 0xD8) ? 4 : 2;
      }
      u.total = int64_t(u.start.size());
      break;
    case Rule::Utf32Units: {
      int64_t p = 1;
      for (uint64_t o = 0; o + 3 < n; o += 4) {
        add(o, p);
        p += (b[o + 1] != 0) ? 2 : 1;
      }
      u.total = p - 1;
      break;
    }
    case Rule::Shift:
    case Rule::ShiftBytes: {
      int st = 0;
      for (uint64_t o = 0; o < n;) {
        if (b[o] == ss.h.shiftOutByte) {
          st = 1;
          ++o;
          continue;
        }
        if (b[o] == ss.h.shiftInByte) {
          st = 0;
          ++o;
          continue;
        }
        add(o, rule == Rule::Shift ? int64_t(u.start.size()) + 1 : int64_t(o) + 1, st);
        o += st ? 2 : 1;
      }
      u.total = rule == Rule::Shift ? int64_t(u.start.size()) : int64_t(n);
      break;
    }
    case Rule::Composed8:
    case Rule::Composed16: {
      for (uint64_t o : clusters(s, rule == Rule::Composed16)) add(o, int64_t(u.start.size()) + 1);
      u.total = int64_t(u.start.size());
      break;
    }
  }
  return u;
}

bool bytesRule(Rule r) {
  return r == Rule::Bytes || r == Rule::Utf8Bytes || r == Rule::ClassBytes ||
         r == Rule::Utf16Bytes || r == Rule::ShiftBytes;
}

struct Needle {
  std::string bytes;   // what is compared (shift sets: without the opening and closing shift)
  int state = 0;       // shift state it starts in
  int64_t length = 0;  // in the variant's unit (backward clamp)
  bool cut = false;    // its last unit is cut short, or half a code point
};

// Whether the last unit of a string is cut short by its end, in the unit of the rule.
bool lastUnitCut(Rule rule, const std::string& s, const Session& ss) {
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  const uint64_t n = s.size();
  const CharClassTable* ct = lxk::classTable(&ss.h, &ss.ctx);
  switch (rule) {
    case Rule::Utf8Bytes:
    case Rule::Classes:
    case Rule::ClassBytes: {
      uint64_t o = 0;
      while (o < n) o += (ct->entry[b[o]] & 3) + 1;
      return o != n;
    }
    case Rule::Utf8Points: {
      const Units u = decode(rule, s, ss);
      if (u.start.empty()) return false;
      const uint64_t last = u.start.back();
      const uint8_t c = b[last];
      const uint64_t w = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      const bool half = n - last == 3 && c == 0xED && (b[last + 1] & 0xF0) == 0xA0;
      return last + w > n || half;
    }
    case Rule::Utf16Units:
    case Rule::Utf16Bytes:
      return n % 2 != 0;
    case Rule::Utf16Points:
      return n % 2 != 0 || (n >= 2 && (b[n - 2] & 0xFC) == 0xD8);
    case Rule::Utf32Units:
      return n % 4 != 0;
    default:
      return false;
  }
}

// Does the needle occur at unit i?
bool matchAt(Rule rule, const std::string& h, const Units& hu, size_t i, const std::string& n,
             const Needle& nd, const Units& nu) {
  if (rule == Rule::Composed8 || rule == Rule::Composed16) {
    const bool u16 = rule == Rule::Composed16;
    UErrorCode e = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(e);
    auto unit = [&](const std::string& s, const Units& u, size_t k) {
      const uint64_t end = k + 1 < u.start.size() ? u.start[k + 1] : s.size();
      return nfc->normalize(toUnicode(s.substr(u.start[k], end - u.start[k]), u16), e);
    };
    if (i + nu.start.size() > hu.start.size()) return false;
    for (size_t k = 0; k < nu.start.size(); ++k)
      if (unit(h, hu, i + k) != unit(n, nu, k)) return false;
    return true;
  }
  if (rule == Rule::Shift || rule == Rule::ShiftBytes) {
    // Characters in the same mode with the same bytes, wherever the shift bytes stand.
    auto bytesOf = [](const std::string& s, const Units& u, size_t k) {
      const uint64_t w = u.state[k] ? 2 : 1;
      return s.substr(u.start[k], std::min<uint64_t>(w, s.size() - u.start[k]));
    };
    if (nu.start.empty() || i + nu.start.size() > hu.start.size()) return false;
    for (size_t k = 0; k < nu.start.size(); ++k)
      if (hu.state[i + k] != nu.state[k] || bytesOf(h, hu, i + k) != bytesOf(n, nu, k))
        return false;
    return true;
  }
  const uint64_t o = hu.start[i];
  if (o + nd.bytes.size() > h.size()) return false;
  // A needle whose last unit is cut short (or, counting code points, is the first half of
  // a pair) matches only the haystack's own cut tail.
  if (nd.cut && o + nd.bytes.size() != h.size()) return false;
  return h.compare(o, nd.bytes.size(), nd.bytes) == 0;
}

int64_t reference(Rule rule, const std::string& h, const std::string& n, const Needle& nd,
                  int32_t p, uint64_t occ, const Session& ss) {
  const Units hu = decode(rule, h, ss);
  const Units nu = decode(rule, n, ss);
  if (p > 0 && int64_t(h.size()) < p) return 0;
  if (p < 0 && int64_t(h.size()) < -int64_t(p)) return 0;
  uint64_t count = 0;
  if (p > 0) {
    for (size_t i = 0; i < hu.start.size(); ++i) {
      if (hu.pos[i] < p) continue;
      if (matchAt(rule, h, hu, i, n, nd, nu) && ++count == occ) return hu.pos[i];
    }
    return 0;
  }
  // The last candidate: |p| units from the end, moved back until the needle fits.
  const int64_t ap = std::max<int64_t>(-int64_t(p), nd.length);
  const int64_t lastPos = hu.total - ap + 1;
  for (size_t i = hu.start.size(); i-- > 0;) {
    if (hu.pos[i] > lastPos) continue;
    if (matchAt(rule, h, hu, i, n, nd, nu) && ++count == occ) return hu.pos[i];
  }
  return 0;
}

// A variant. Unit counts come from the reference's own decoding: a unit cut short by the
// end of a string counts, as a forward search counts it.
struct Variant {
  const char* charset;
  uint32_t options;
  Rule rule;
};

const Variant kVariants[] = {
    {"ISO-8859-1", 0, Rule::Bytes},
    {"AL32UTF8", 0x40, Rule::Bytes},
    {"AL32UTF8", 0x10, Rule::Utf8Bytes},
    {"AL32UTF8", 0, Rule::Classes},
    {"AL32UTF8", 0x2000, Rule::Utf8Points},
    {"UTF8", 0, Rule::Classes},
    {"UTF8", 0x2000, Rule::Utf8Points},
    {"AL16UTF16", 0, Rule::Utf16Units},
    {"AL16UTF16", 0x10, Rule::Utf16Bytes},
    {"AL16UTF16", 0x2000, Rule::Utf16Points},
    {"SHIFT_JIS", 0, Rule::Classes},
    {"SHIFT_JIS", 0x10, Rule::ClassBytes},
    {"EUC-JP", 0, Rule::Classes},
    {"GBK", 0x10, Rule::ClassBytes},
    {"UTF32", 0, Rule::Classes},
    {"UTF32", 0x1000, Rule::Utf32Units},
    {"IBM930", 0, Rule::Shift},
    {"IBM930", 0x10, Rule::ShiftBytes},
    {"IBM939", 0, Rule::Shift},
    {"AL32UTF8", 0x4000, Rule::Composed8},
    {"AL16UTF16", 0x4000, Rule::Composed16},
};

// Alphabets (UTF-8) of characters every set of the variant can hold.
std::vector<std::string> alphabet(const Variant& v) {
  const std::string cs = v.charset;
  if (cs == "ISO-8859-1") return {"a", "b", "\xC3\xA9"};
  if (cs == "SHIFT_JIS" || cs == "EUC-JP" || cs == "GBK")
    return {"A", "B", "\xE3\x82\xA2", "\xE3\x82\xA4", "\xE6\xBC\xA2"};  // ア イ 漢
  if (cs == "IBM930" || cs == "IBM939") return {"A", "B", "\xE3\x82\xA2", "\xE3\x82\xA4"};
  if (v.rule == Rule::Composed8 || v.rule == Rule::Composed16)
    return {"a", "e", "\xCC\x81", "\xC3\xA9", "\xF0\x9F\x98\x80"};  // a e U+0301 é 😀
  return {"a", "b", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"};
}

std::string genText(std::mt19937& rng, const std::vector<std::string>& abc, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += abc[rng() % abc.size()];
  if (s.size() > 2 && s.compare(0, 2, "\xCC\x81") == 0) s = "a" + s;
  return s;
}

// The same characters with shift bytes that change nothing: a run split in two (SI SO
// between two double-byte characters) or an empty one (SO SI between single-byte ones).
std::string reshift(std::mt19937& rng, const std::string& s, const Session& ss) {
  const char so = char(ss.h.shiftOutByte), si = char(ss.h.shiftInByte);
  std::string out;
  bool dbl = false;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == so || s[i] == si) {
      dbl = s[i] == so;
      out += s[i++];
      continue;
    }
    if (rng() % 3 == 0) out += dbl ? std::string{si, so} : std::string{so, si};
    const size_t w = std::min<size_t>(dbl ? 2 : 1, s.size() - i);
    out += s.substr(i, w);
    i += w;
  }
  return out;
}

Needle needleFor(const Variant& v, const std::string& n, const Session& ss) {
  Needle nd;
  nd.bytes = n;
  if (v.rule == Rule::Shift || v.rule == Rule::ShiftBytes) {
    if (!nd.bytes.empty() && uint8_t(nd.bytes.back()) == ss.h.shiftInByte) nd.bytes.pop_back();
    if (!nd.bytes.empty() && uint8_t(nd.bytes.front()) == ss.h.shiftOutByte) {
      nd.bytes.erase(0, 1);
      nd.state = 1;
    }
  }
  const int64_t units = decode(v.rule, n, ss).total;
  // Shift sets with byte positions clamp by the position alone.
  nd.length = v.rule == Rule::ShiftBytes ? 0 : bytesRule(v.rule) ? int64_t(n.size()) : units;
  return nd;
}

TEST(InstrReference, EveryVariantOnGeneratedStrings) {
  std::mt19937 rng(20261230);
  for (const Variant& v : kVariants) {
    Session ss(v.charset);
    ASSERT_TRUE(ss.ok) << v.charset;
    const auto abc = alphabet(v);
    const bool slow = v.rule == Rule::Composed8 || v.rule == Rule::Composed16;
    const int cases = slow ? 40 : 150;
    for (int k = 0; k < cases; ++k) {
      std::string h = ss.enc(genText(rng, abc, 1 + int(rng() % 12)));
      std::string n = ss.enc(genText(rng, abc, 1 + int(rng() % 3)));
      // Cut last characters: a lead byte alone at the end of either string.
      const bool cuttable = !slow && v.rule != Rule::Shift && v.rule != Rule::ShiftBytes &&
                            std::string(v.charset) != "UTF32";
      if (cuttable && rng() % 5 == 0) {
        const std::string extra = ss.enc(abc.back());
        (rng() % 2 ? h : n) += extra.substr(0, extra.size() > 1 ? extra.size() - 1 : 1);
      }
      if (rng() % 3 == 0 && h.size() >= n.size()) {  // a needle taken from the haystack
        const Units hu = decode(v.rule, h, ss);
        const size_t i = rng() % hu.start.size();
        const size_t j = std::min(hu.start.size(), i + 1 + rng() % 3);
        const uint64_t e = j < hu.start.size() ? hu.start[j] : h.size();
        if (v.rule != Rule::Shift && v.rule != Rule::ShiftBytes)
          n = h.substr(hu.start[i], e - hu.start[i]);
      }
      if ((v.rule == Rule::Shift || v.rule == Rule::ShiftBytes) && rng() % 2) {
        h = reshift(rng, h, ss);
        n = reshift(rng, n, ss);
      }
      Needle nd = needleFor(v, n, ss);
      nd.cut = lastUnitCut(v.rule, n, ss);
      const int32_t len = int32_t(h.size());
      const int32_t units = int32_t(decode(v.rule, h, ss).total);
      std::vector<int32_t> positions = {1,
                                        2,
                                        3,
                                        -1,
                                        -2,
                                        -3,
                                        len,
                                        -len,
                                        len + 1,
                                        -len - 1,
                                        units,
                                        -units,
                                        units + 1,
                                        -units - 1,
                                        1 + int32_t(rng() % (len + 1)),
                                        -1 - int32_t(rng() % (len + 1))};
      for (int32_t p : positions) {
        if (p == 0) continue;
        for (uint64_t occ : {1u, 2u, 3u, 7u}) {
          const int64_t want = reference(v.rule, h, n, nd, p, occ, ss);
          const int64_t got = ss.instr(h, n, p, occ, v.options);
          ASSERT_EQ(got, want) << v.charset << " options " << v.options << " position " << p
                               << " occurrence " << occ << "\n haystack " << hex(h)
                               << "\n needle   " << hex(n);
        }
      }
    }
  }
}

// Long haystacks, where character positions are counted block by block: every occurrence's
// position equals one plus the class-table steps before it, forward (also from a start
// position) and backward, in text of one-, two-, three- and four-byte characters, with
// malformed bytes in some blocks.
TEST(InstrReference, LongTextsCountAsThePlainStep) {
  std::mt19937 rng(99);
  for (const char* cs : {"AL32UTF8", "UTF8", "SHIFT_JIS"}) {
    Session s(cs);
    ASSERT_TRUE(s.ok) << cs;
    const CharClassTable* t = lxk::classTable(&s.h, &s.ctx);
    const bool sjis = std::string(cs) == "SHIFT_JIS";
    const std::vector<std::string> abc =
        sjis ? std::vector<std::string>{"a", "b", " ", "\u30A2", "\u6F22"}
             : std::vector<std::string>{"a", "b", " ", "\u00E9", "\u6F22", "\U0001F600"};
    for (int k = 0; k < 30; ++k) {
      // Text with the needle at a few character boundaries.
      const std::string nu = "x\u6F22y";
      std::string hu;
      for (int len = 100 + int(rng() % 900), i = 0; i < len; ++i)
        hu += rng() % 200 == 0 ? nu : abc[rng() % abc.size()];
      std::string h = s.enc(hu);
      const std::string n = s.enc(nu);
      // Malformed bytes somewhere (backward candidates are found by the UTF-8 back step,
      // which agrees with the class-table walk on well-formed text only).
      const int bad = int(rng() % 3);
      for (int b = bad; b > 0; --b) h[rng() % h.size()] = char(0x80 + rng() % 0x7F);
      // The plain step: each character start, and the occurrences at one.
      std::vector<int64_t> hits;
      int64_t pos = 1;
      for (uint64_t o = 0; o < h.size(); ++pos) {
        if (h.compare(o, n.size(), n) == 0) hits.push_back(pos);
        o += (t->entry[uint8_t(h[o])] & 3) + 1;
      }
      for (size_t i = 0; i <= hits.size(); ++i) {
        const int64_t want = i < hits.size() ? hits[i] : 0;
        ASSERT_EQ(s.instr(h, n, 1, i + 1, 0), want) << cs << " occurrence " << i + 1;
        if (bad == 0) {
          const int64_t back = i < hits.size() ? hits[hits.size() - 1 - i] : 0;
          ASSERT_EQ(s.instr(h, n, -1, i + 1, 0), back) << cs << " occurrence " << i + 1;
        }
        if (want > 1) {
          ASSERT_EQ(s.instr(h, n, int32_t(want), 1, 0), want) << cs;
        }
      }
    }
  }
}

// Linguistic paths against the binary ones: with a case-insensitive collation, a
// linguistic search finds exactly what a binary search finds in the lowercased strings,
// at the same positions. Text of ASCII letters in every class; text with supplementary
// characters (a six-byte pair is two characters of UTF8, two units of UTF32's 0x1000);
// in composed characters also combining sequences, precomposed letters and emoji
// sequences (each element one composed character), counted in composed characters.
TEST(InstrReference, CaseInsensitiveMatchesBinaryOnLowercase) {
  std::mt19937 rng(7);
  const std::vector<std::string> ascii = {"a", "b", "A", "B"};
  const std::vector<std::string> composed = {"a",
                                             "B",
                                             "b",
                                             "e\u0301",
                                             "\u00E9",
                                             "A\u0308",
                                             "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                             "\U0001F468",
                                             "\U0001F1EF\U0001F1F5"};
  const std::vector<std::string> wide = {"a", "B", "b", "\U0001F600", "\u00E9", "\u6F22"};
  struct L {
    const char* charset;
    uint32_t options;
    const std::vector<std::string>& abc;
  };
  const L cases[] = {
      {"ISO-8859-1", 0, ascii},    {"AL32UTF8", 0, ascii},          {"AL32UTF8", 0x10, ascii},
      {"AL32UTF8", 0x2000, ascii}, {"AL32UTF8", 0x4000, ascii},     {"AL16UTF16", 0, ascii},
      {"AL16UTF16", 0x10, ascii},  {"AL16UTF16", 0x2000, ascii},    {"AL16UTF16", 0x4000, ascii},
      {"SHIFT_JIS", 0, ascii},     {"SHIFT_JIS", 0x10, ascii},      {"IBM930", 0, ascii},
      {"IBM930", 0x10, ascii},     {"UTF32", 0x1000, ascii},        {"AL32UTF8", 0x4000, composed},
      {"UTF8", 0x4000, composed},  {"AL16UTF16", 0x4000, composed}, {"UTF8", 0, wide},
      {"UTF8", 0x2000, wide},      {"AL32UTF8", 0, wide},           {"AL16UTF16", 0, wide},
      {"AL16UTF16", 0x2000, wide}, {"UTF32", 0x1000, wide},         {"UTF32", 0, wide}};
  for (const L& c : cases) {
    Session ling(c.charset, "und-u-ks-level2");
    Session bin(c.charset);
    ASSERT_TRUE(ling.ok && bin.ok) << c.charset;
    for (int k = 0; k < 25; ++k) {
      const int elements = 1 + int(rng() % 10);
      const std::string hu = genText(rng, c.abc, elements);
      const std::string nu = genText(rng, c.abc, 1 + int(rng() % 2));
      std::string hl = hu, nl = nu;
      for (char& ch : hl) ch = char(tolower(ch));
      for (char& ch : nl) ch = char(tolower(ch));
      const std::string h = ling.enc(hu), n = ling.enc(nu);
      const std::string hb = bin.enc(hl), nb = bin.enc(nl);
      for (int32_t p : {1, 2, 3, -1, -2, -3, elements, -elements}) {
        for (uint64_t occ : {1u, 2u, 3u}) {
          const int64_t want = bin.instr(hb, nb, p, occ, c.options);
          ASSERT_EQ(ling.instr(h, n, p, occ, c.options), want)
              << c.charset << " options " << c.options << " position " << p << " occurrence " << occ
              << " '" << hu << "' '" << nu << "'";
        }
      }
    }
  }
}

}  // namespace
