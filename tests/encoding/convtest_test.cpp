// The conversion test: its cases, and a differential test that converts random strings
// between every pair of registered sets with ICU's converters and checks the test's sign,
// length, status and counters against what that conversion does. The model adds only what
// the test does on purpose: the suspect bytes, the 7-bit set, mode 1, and the widths it
// counts for a character that does not convert.
#include "encoding/convtest.h"

#include <unicode/ucnv.h>

#include <map>
#include <memory>
#include <random>

#include "encoding_support.h"
#include "frame/each_form.h"
#include "frame/nls.h"
#include "internal.h"
#include "platform/charset_support.h"
#include "registry_codec.h"

namespace {

using namespace enctest;

struct Conv {
  int32_t result;
  uint32_t status;
  uint64_t processed;
  uint16_t flags;
};

// Through the exported entry, or with the rank counted as the form's processors allow.
Conv test(const CharsetData* target, const std::string& src, const CharsetData* source,
          uint8_t mode = 0, const lxk::simd::Kernels* form = nullptr) {
  Heap in(src);
  NlsContext ctx{};
  ctx.status = 77;
  ctx.convFlags = 5;
  Conv c;
  c.result =
      form ? lxk::encoding::convTest(form->form, target, in.data(), source, in.size(), mode, &ctx)
           : lxkCSConvTest(target, in.data(), source, in.size(), mode, &ctx);
  c.status = ctx.status;
  c.processed = ctx.processedLength;
  c.flags = ctx.convFlags;
  return c;
}

const CharsetData* dataOf(const char* name) {
  return lxnls::charsetByName(name)->data;
}

TEST(ConvTest, Cases) {
  struct C {
    const char* to;
    const char* from;
    const char* srcHex;
    uint8_t mode;
    int32_t result;
    uint32_t status;
    uint64_t processed;
    uint16_t flags;
  };
  const C cases[] = {
      {"AL32UTF8", "AL32UTF8", "", 0, 0, 0, 0, 0},
      {"ISO-8859-1", "AL32UTF8", "616263", 0, 0, 0, 3, 0},
      {"ISO-8859-1", "AL32UTF8", "61C3A9", 0, 2, 0, 3, 0},
      {"ISO-8859-1", "AL32UTF8", "61E282AC", 0, -2, 0, 4, 0},  // the euro is lost
      {"AL32UTF8", "ISO-8859-1", "85", 0, -2, 0, 1, 0},        // a suspect byte
      {"AL32UTF8", "US7ASCII", "61E9", 0, -4, 0, 2, 0},
      {"AL16UTF16", "UTF8", "E4B8ADE69687", 0, 4, 0, 6, 0},
      {"AL16UTF16", "UTF8", "EDA0BDEDB880", 0, 4, 0, 6, 0},
      {"AL32UTF8", "AL16UTF16", "D83D0041", 0, -4, 0, 4, 0},  // a lone high surrogate
      {"AL32UTF8", "AL16UTF16", "D83DDE00", 0, 4, 0, 4, 0},
      {"UTF8", "AL16UTF16", "D83DDE00", 0, 6, 0, 4, 0},
      {"AL16UTF16", "AL32UTF8", "EFBFBD", 0, 2, 0, 3, 1000},
      {"AL32UTF8", "AL16UTF16", "FFFD", 0, 3, 0, 2, 1000},  // U+FFFD itself is no loss
      {"AL32UTF8", "AL32UTF8", "61E282", 0, 0, 34, 1, 0},   // cut last character
      {"AL16UTF16", "AL32UTF8", "61E282", 0, 2, 34, 1, 0},
      {"AL32UTF8", "ISO-8859-1", "E92020", 1, 2, 0, 3, 0},  // trailing spaces not counted
      {"AL32UTF8", "AL16UTF16", "00E900200020", 1, 2, 0, 6, 0},
      {"UTF32", "AL32UTF8", "41", 0, 4, 0, 1, 0},           // 'A' takes four bytes in UTF-32
      {"SHIFT_JIS", "AL32UTF8", "C3A900", 0, -3, 0, 3, 0},  // é is lost, NUL is not
      {"IBM037", "US7ASCII", "41", 0, 1, 0, 1, 0},          // 'A' changes bytes
      {"AL32UTF8", "IBM037", "C1", 0, 1, 0, 1, 0},
      {"ISO-8859-1", "AL32UTF8", "1AC3A9", 0, 2, 0, 3, 0},  // U+001A is no loss
      {"SHIFT_JIS", "AL32UTF8", "F09F9880", 0, -2, 0, 4, 0},
      {"UTFE", "AL32UTF8", "F09F9880", 0, 8, 0, 4, 0},
  };
  formtest::forEachForm([&](const lxk::simd::Kernels& form) {
    for (const C& c : cases) {
      SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " " + c.srcHex);
      Conv r = test(dataOf(c.to), unhex(c.srcHex), dataOf(c.from), c.mode, &form);
      EXPECT_EQ(r.result, c.result);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.processed, c.processed);
      EXPECT_EQ(r.flags, c.flags);
    }
  });
}

TEST(ConvTest, RefusedPairs) {
  const CharsetData* utf8 = dataOf("AL32UTF8");
  for (const char* name : {"IBM930", "IBM939", "UCS2"}) {
    EXPECT_EQ(test(utf8, "a", dataOf(name)).status, 8u) << name;
    EXPECT_EQ(test(dataOf(name), "a", utf8).status, 8u) << name;
  }
  EXPECT_EQ(test(&lxdlwkb, "a", utf8).status, 8u);
  EXPECT_EQ(test(utf8, "a", &lxdlwkb).status, 8u);
  // The GB18030 set's id on either side, in a copy of a registered set's record.
  auto gb = std::make_unique<CharsetData>(*utf8);
  gb->charsetId = LXK_ID_GB18030;
  const CharsetData* g = gb.get();
  for (const auto& [to, from] : {std::pair{g, utf8}, std::pair{utf8, g}}) {
    Conv c = test(to, "a\xC3\xA9", from);
    EXPECT_EQ(c.status, 8u);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.processed, 0u);
  }
  EXPECT_EQ(test(nullptr, "a", utf8).status, 8u);
  Conv r = test(nullptr, "", utf8);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.result, 0);
}

// ---- The reference ----

using lxnls::Charset;
using lxnls::Kind;

// One set as the reference sees it: ICU's converter (the platform's own coding for UTFE).
struct Ref {
  const Charset* cs;
  std::unique_ptr<lxktest::Icu> icu;
  std::map<UChar32, std::string> encoded;  // "" for a code it cannot encode
  bool asciiCompatible() const { return cs->dataFlags & LXK_DF_ASCII_COMPATIBLE; }
  bool unicode() const {
    return cs->kind != Kind::SingleByte && cs->kind != Kind::Multibyte &&
           cs->kind != Kind::ShiftEbcdic;
  }

  explicit Ref(const Charset* c) : cs(c) {
    if (cs->icuName) icu = std::make_unique<lxktest::Icu>(cs->icuName);
  }

  // The code point of one character's bytes, or -1.
  UChar32 decode(const std::string& b) {
    if (asciiCompatible() && b.size() == 1 && static_cast<uint8_t>(b[0]) < 0x80) return b[0];
    std::u16string u;
    if (icu) {
      if (!icu->toU(b, u)) return -1;
    } else {
      lxnls::Utf16Text t;
      lxnls::decode(*cs, reinterpret_cast<const uint8_t*>(b.data()), b.size(), t);
      if (!t.valid) return -1;
      u = t.units;
    }
    if (u.size() == 1 && !U16_IS_SURROGATE(u[0])) return u[0];
    if (u.size() == 2 && U16_IS_LEAD(u[0]) && U16_IS_TRAIL(u[1]))
      return U16_GET_SUPPLEMENTARY(u[0], u[1]);
    return -1;
  }

  const std::string& encode(UChar32 cp) {
    auto it = encoded.find(cp);
    if (it != encoded.end()) return it->second;
    std::string out;
    std::u16string u;
    lxktest::append(u, cp);
    if (asciiCompatible() && cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (icu) {
      icu->fromU(u, out);
    } else if (!lxnls::encode(*cs, u.data(), u.size(), out)) {
      out.clear();
    }
    return encoded.emplace(cp, out).first->second;
  }

  // The characters of a string as the test walks them: by lead byte, a surrogate pair
  // whole where the set stores its halves apart.
  uint64_t length(const uint8_t* s, uint64_t left) const {
    const uint32_t w = (cs->data->classTable.entry[s[0]] & 3u) + 1u;
    switch (cs->kind) {
      case Kind::Utf8Pairs:
        if (s[0] == 0xED && left >= 2 && s[1] >= 0xA0 && s[1] <= 0xAF) {
          if (left < 6) return 6;
          return s[3] == 0xED && s[4] >= 0xB0 && s[4] <= 0xBF && (s[2] & 0xC0) == 0x80 &&
                         (s[5] & 0xC0) == 0x80
                     ? 6
                     : 3;
        }
        return w;
      case Kind::Utf16BE:
      case Kind::Utf16LE: {
        const int hi = cs->kind == Kind::Utf16LE ? 1 : 0;
        if (left < 2 || (s[hi] & 0xFC) != 0xD8) return 2;
        if (left < 4) return 4;
        return (s[2 + hi] & 0xFC) == 0xDC ? 4 : 2;
      }
      case Kind::Utfe:
        if (w == 4 && left >= 4) {
          lxnls::Utf16Text t;
          lxnls::decode(*cs, s, 4, t);
          if (t.valid || t.units.empty()) return 4;
          // A high half decodes as invalid on its own: try it with what follows.
          if (left < 8) return 8;
          lxnls::decode(*cs, s, 8, t);
          return t.valid && t.units.size() == 2 ? 8 : 4;
        }
        return w;
      default:
        return w;
    }
  }
};

struct Char {
  std::string bytes;
  UChar32 cp;  // -1: no character of the set
};

// The suspect bytes of the single-byte sources, as the test's table lists them.
bool isSuspect(uint32_t id, uint8_t b) {
  static const std::map<uint32_t, std::string> rows = [] {
    std::string c1;
    for (int x = 0x80; x <= 0x9F; ++x) c1.push_back(static_cast<char>(x));
    std::map<uint32_t, std::string> m = {
        {45, "\x81\x8A\x8D\x8E\x8F\x90\x9A\x9D\x9E"},
        {170, "\x81\x83\x88\x90\x98"},
        {171, "\x98"},
        {174, "\x81\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xD2\xFF"},
        {175,
         "\x81\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F\xCA\xD9\xDA\xDB\xDC\xDD\xDE\xDF"
         "\xFB\xFC\xFF"},
        {177, "\x81\x8D\x8E\x8F\x90\x9D\x9E"},
        {178, "\x81\x8D\x8F\x90\x9D"},
        {179, "\x81\x83\x88\x8A\x8C\x90\x98\x9A\x9C\x9F\xA1\xA5"}};
    for (uint32_t id : {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 46, 47, 48}) m[id] = c1;
    return m;
  }();
  auto it = rows.find(id);
  return b >= 0x80 && it != rows.end() &&
         it->second.find(static_cast<char>(b)) != std::string::npos;
}

// What the test should answer, from ICU's conversion of each character.
Conv model(Ref& from, Ref& to, const std::vector<Char>& chars, bool cut, uint8_t mode) {
  const Charset& s = *from.cs;
  const Charset& t = *to.cs;
  const CharsetData* td = t.data;
  const bool sbTarget = td->maxEncodedWidth == 1, sbSource = s.data->maxEncodedWidth == 1;
  auto lostWidth = [&](uint64_t len) -> uint64_t {
    if (t.id == LXK_ID_AL32UTF8) return 3;
    if (t.id == LXK_ID_UTF8) return 3;
    if (t.kind == Kind::Utf16BE || t.kind == Kind::Utf16LE || t.kind == Kind::Utfe) return 2;
    if (sbTarget || (len == 1 && td->singleByteReplacement)) return 1;
    const uint32_t v = td->replacementChar;
    return v < 0x100 ? 1 : v < 0x10000 ? 2 : v <= 0xFFFFFF ? 3 : 4;
  };
  const bool same = s.data == t.data;
  const bool step7 = (t.id == LXK_ID_UTF8 || t.id == LXK_ID_AL16UTF16) &&
                     (s.id == LXK_ID_UTF8 || s.id == LXK_ID_AL16UTF16);
  // Mode 1: the replacement character (the space), and the trailing run of it.
  std::string rep = " ";
  if (s.dataFlags & LXK_DF_OWN_REPLACEMENT) {
    const char16_t sp = u' ';
    rep.clear();
    lxnls::encode(s, &sp, 1, rep);
  }
  size_t end = chars.size();
  uint64_t dropped = 0;
  uint64_t prefix = 0;
  if (from.asciiCompatible() && to.asciiCompatible())
    while (prefix < end && chars[prefix].bytes.size() == 1 &&
           static_cast<uint8_t>(chars[prefix].bytes[0]) < 0x80)
      ++prefix;
  if (mode == 1 && sbSource && !cut)
    while (end > prefix + 1 && chars[end - 1].bytes == rep) --end, ++dropped;
  Conv c{0, cut ? 34u : 0u, dropped, 0};
  uint64_t C = 0, T = 0;
  int verdict = 0;
  for (size_t i = 0; i < end; ++i) {
    const Char& ch = chars[i];
    const uint64_t len = ch.bytes.size();
    c.processed += len;
    uint64_t add;
    int v = 0;
    if (from.unicode() && ch.cp == 0xFFFD) c.flags = 1000;
    const bool suspect = sbSource && len == 1 && isSuspect(s.id, static_cast<uint8_t>(ch.bytes[0]));
    const std::string* enc = ch.cp >= 0 ? &to.encode(ch.cp) : nullptr;
    if (same) {
      add = len;
      v = ch.cp < 0 || suspect ? 2 : 0;
    } else if (!enc || enc->empty()) {
      add = step7 ? (s.id == LXK_ID_UTF8 ? 2 : 3) : lostWidth(len);
      v = 2;
    } else {
      add = enc->size();
      v = *enc == ch.bytes ? 0 : 1;
      if (suspect) v = 2;
    }
    C += add;
    verdict = v > verdict ? v : verdict;
    if (mode == 1) T = ch.bytes == rep ? T + add : 0;
  }
  if (cut) T = 0;
  c.result = verdict == 0   ? 0
             : verdict == 1 ? static_cast<int32_t>(C - T)
                            : static_cast<int32_t>(T) - static_cast<int32_t>(C);
  return c;
}

// The characters of bytes as the test walks them; cut: the last one is cut short.
std::vector<Char> charsOf(Ref& from, const std::string& bytes, bool& cut) {
  std::vector<Char> chars;
  cut = false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (uint64_t i = 0; i < bytes.size();) {
    uint64_t len = from.length(p + i, bytes.size() - i);
    if (len > bytes.size() - i) {
      cut = true;
      break;
    }
    std::string b = bytes.substr(i, len);
    chars.push_back({b, from.decode(b)});
    i += len;
  }
  return chars;
}

std::vector<std::unique_ptr<Ref>> testedSets() {
  std::vector<std::unique_ptr<Ref>> refs;
  for (uint32_t i = 0; i < lxnls::charsetCount(); ++i) {
    const Charset* cs = lxnls::charsetByIndex(i);
    if (cs->dataFlags & (LXK_DF_NO_CONV_TEST | LXK_DF_NO_CONV_TEST_SHIFT)) continue;
    refs.push_back(std::make_unique<Ref>(cs));
  }
  return refs;
}

TEST(ConvTest, DifferentialAgainstIcu) {
  std::vector<std::unique_ptr<Ref>> refs = testedSets();
  const UChar32 pool[] = {
      0x301C, 0xFF5E, 0x2016, 0x2212, 0xA2,    0xA3,    0xAC,   0xE000, 0x10FFFF, 0xFEFF, 0x0301,
      'a',    'Z',    '5',    ' ',    ' ',     '\\',    0x00,   0x1A,   0x7F,     0xE9,   0xDF,
      0xA4,   0x85,   0x416,  0x3B1,  0x5D0,   0x627,   0x20AC, 0x2014, 0x4E2D,   0x6587, 0x30A2,
      0xD55C, 0x3000, 0xFF21, 0xFFFD, 0x1F600, 0x2000B, 0x0152, 0x0E01};
  std::mt19937 rng(2027);
  int checked = 0;
  for (auto& fromPtr : refs) {
    Ref& from = *fromPtr;
    const Charset& s = *from.cs;
    for (int round = 0; round < 40; ++round) {
      // Characters the set holds, invalid pieces, a long ASCII prefix, a cut last character.
      std::string bytes;
      if (rng() % 3 == 0)
        for (int k = 0, n = 20 + static_cast<int>(rng() % 20); k < n; ++k) {
          const std::string& e = from.encode('a' + static_cast<int>(rng() % 26));
          bytes += e;
        }
      for (int k = 0, n = static_cast<int>(rng() % 10); k < n; ++k) {
        const uint32_t pick = rng() % 52;
        if (pick < 42) {
          bytes += from.encode(pool[pick % (sizeof pool / sizeof pool[0])]);
        } else if (pick < 46 && from.unicode()) {
          // A lone or reversed surrogate in the set's own form.
          std::u16string u = pick % 2 ? u"\xD800" : u"\xDC00\xD800";
          std::string half;
          for (char16_t unit : u) {
            uint8_t b[4];
            switch (s.kind) {
              case Kind::Utf8:
              case Kind::Utf8Pairs:
                half += std::string{'\xED', static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                                    static_cast<char>(0x80 | (unit & 0x3F))};
                break;
              case Kind::Utf16BE:
                half += std::string{static_cast<char>(unit >> 8), static_cast<char>(unit)};
                break;
              case Kind::Utf16LE:
                half += std::string{static_cast<char>(unit), static_cast<char>(unit >> 8)};
                break;
              case Kind::Utf32:
                half +=
                    std::string{'\0', '\0', static_cast<char>(unit >> 8), static_cast<char>(unit)};
                break;
              case Kind::Utfe:
                half.append(reinterpret_cast<const char*>(b), lxnls::utfeEncodeUnit(unit, b));
                break;
              default:
                break;
            }
          }
          bytes += half;
        } else {
          bytes.push_back(static_cast<char>(0x80 + rng() % 128));
        }
      }
      // Cut inside a last multibyte character.
      const std::string& big =
          from.encode(0x4E2D).empty() ? from.encode(0xE9) : from.encode(0x4E2D);
      if (rng() % 4 == 0 && big.size() > 1) bytes += big.substr(0, 1 + rng() % (big.size() - 1));
      bool cut = false;
      const std::vector<Char> chars = charsOf(from, bytes, cut);
      for (auto& toPtr : refs) {
        Ref& to = *toPtr;
        for (uint8_t mode : {0, 1}) {
          Conv want = model(from, to, chars, cut, mode);
          if (bytes.empty()) want = Conv{0, 0, 0, 0};
          ++checked;
          for (lxk::simd::Form f : lxk::simd::kForms) {
            const lxk::simd::Kernels* form = lxk::simd::kernelsOf(f);
            if (!form) continue;
            Conv got = test(to.cs->data, bytes, s.data, mode, form);
            const std::string where = std::string(s.name) + " -> " + to.cs->name + " mode " +
                                      std::to_string(mode) + " " + form->name + " " + hex(bytes);
            ASSERT_EQ(got.result, want.result) << where;
            ASSERT_EQ(got.status, want.status) << where;
            ASSERT_EQ(got.processed, want.processed) << where;
            ASSERT_EQ(got.flags, want.flags) << where;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

void expectModel(Ref& from, Ref& to, const std::string& bytes, uint8_t mode) {
  bool cut = false;
  const std::vector<Char> chars = charsOf(from, bytes, cut);
  const Conv want = model(from, to, chars, cut, mode);
  const Conv got = test(to.cs->data, bytes, from.cs->data, mode);
  const std::string what = from.cs->name + std::string(" -> ") + to.cs->name + " mode " +
                           std::to_string(mode) + " " + hex(bytes);
  ASSERT_EQ(got.result, want.result) << what;
  ASSERT_EQ(got.status, want.status) << what;
  ASSERT_EQ(got.processed, want.processed) << what;
  ASSERT_EQ(got.flags, want.flags) << what;
}

// Long AL32UTF8 text, which the walk passes in blocks, into every single-byte set, UTF-16,
// AL32UTF8 and UTF8: text the target holds, with one character that is not simple for the blocks
// (lost, invalid, U+FFFD, four bytes, a held or lost two-byte character of another lead,
// a cut last character) at every offset of a block, after a prefix of every phase.
TEST(ConvTest, LongTextWithAStopAtEveryOffset) {
  std::vector<std::unique_ptr<Ref>> refs = testedSets();
  Ref* utf8 = nullptr;
  for (auto& r : refs)
    if (r->cs->id == LXK_ID_AL32UTF8) utf8 = r.get();
  ASSERT_NE(utf8, nullptr);
  std::mt19937 rng(2028);
  for (auto& toPtr : refs) {
    Ref& to = *toPtr;
    const CharsetData* td = to.cs->data;
    const uint32_t id = to.cs->id;
    if (td->maxEncodedWidth != 1 && id != LXK_ID_AL16UTF16 && id != LXK_ID_AL16UTF16LE &&
        id != LXK_ID_AL32UTF8 && id != LXK_ID_UTF8)
      continue;
    // The two-byte characters the target holds, and some it does not, of one lead.
    std::vector<std::string> held, lost;
    for (UChar32 c = 0x80; c < 0x800; ++c) {
      (to.encode(c).empty() ? lost : held).push_back(utf8->encode(c));
    }
    if (held.empty()) held.push_back("b");
    const std::string lead = held[rng() % held.size()].substr(0, 1);
    std::vector<std::string> sameLead;
    for (const std::string& c : held)
      if (c[0] == lead[0]) sameLead.push_back(c);
    // Lost ones of the leads about the text's own, where the blocks look them up.
    std::vector<std::string> lostNear;
    for (const std::string& c : lost)
      if (static_cast<uint8_t>(c[0]) + 1 >= static_cast<uint8_t>(lead[0]) &&
          static_cast<uint8_t>(c[0]) <= static_cast<uint8_t>(lead[0]) + 2)
        lostNear.push_back(c);
    if (lostNear.empty()) lostNear.push_back("\xC0\x80");
    for (int round = 0; round < 2; ++round) {
      const std::string stops[] = {utf8->encode(0x4E2D),
                                   "\xFF",
                                   "\x80",
                                   "\xC3"
                                   "a",
                                   utf8->encode(0xFFFD),
                                   utf8->encode(0x1F600),
                                   held[rng() % held.size()],
                                   lostNear[rng() % lostNear.size()],
                                   lostNear[rng() % lostNear.size()],
                                   lead};
      // About 300 bytes: ASCII words and two-byte characters of the first lead mostly.
      std::string text;
      while (text.size() < 300) {
        const uint32_t pick = rng() % 10;
        text += pick < 5   ? std::string(1, static_cast<char>('a' + rng() % 26))
                : pick < 6 ? std::string(" ")
                : pick < 9 ? sameLead[rng() % sameLead.size()]
                           : held[rng() % held.size()];
      }
      const std::string start = round ? sameLead[0] : std::string("ab");
      for (size_t at = 0; at < 80; ++at) {
        // The stop at a character boundary from offset at.
        size_t cut = start.size() + at;
        std::string body = start + text;
        while (cut < body.size() && (static_cast<uint8_t>(body[cut]) & 0xC0) == 0x80) ++cut;
        for (const std::string& stop : stops) {
          std::string s = body.substr(0, cut) + stop + body.substr(cut);
          if (stop == lead) {
            // Cut short at the end, at offset at from the end of the text.
            size_t end = body.size() - at;
            while ((static_cast<uint8_t>(body[end]) & 0xC0) == 0x80) ++end;
            s = body.substr(0, end) + stop;
          }
          const uint8_t mode = static_cast<uint8_t>(rng() % 2);
          if (mode == 1 && rng() % 2) s += "   ";
          expectModel(*utf8, to, s, mode);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
