// The conversions the kernels call, against ICU used directly: one character to UTF-16
// (lxgt2u), runs between sets (lxgcnv), the wildcards' second forms (lxcss2m), NFC
// (lxcsCompose) and UCS-2 values into the UTF8 set (lxgucs2utf).
#include <string.h>
#include <unicode/unorm2.h>

#include "charset_support.h"
#include "frame/nls.h"

namespace lxktest {
namespace {

// Characters as the kernels step them: by class width, or for the EBCDIC mixed sets from
// one decoded offset to the next (a shift byte goes with the character after it).
std::vector<std::pair<size_t, size_t>> characters(const Charset& cs, const std::string& b) {
  std::vector<std::pair<size_t, size_t>> out;
  if (cs.kind == Kind::ShiftEbcdic) {
    lxnls::Utf16Text t;
    lxnls::decode(cs, bytes(b), b.size(), t);
    for (size_t i = 0; i < t.units.size(); ++i) {
      if (i > 0 && t.offsets[i] == t.offsets[i - 1]) continue;
      size_t j = i + 1;
      while (j < t.units.size() && t.offsets[j] == t.offsets[i]) ++j;
      size_t end = t.offsets[j];
      if (j == t.units.size()) end = (b.back() == 0x0F) ? b.size() - 1 : b.size();
      out.push_back({t.offsets[i], end - t.offsets[i]});
    }
    return out;
  }
  for (size_t i = 0; i < b.size();) {
    size_t w = classWidth(cs, static_cast<uint8_t>(b[i]));
    out.push_back({i, w});
    i += w;
  }
  return out;
}

class Convert : public EverySet {};

// lxgt2u on every character of generated text gives that character's UTF-16 units; the
// sets that make each half of a pair a character give one unit per half.
TEST_P(Convert, Gt2uPerCharacter) {
  const Charset& s = cs();
  std::mt19937 rng(GetParam() + 3);
  std::vector<UChar32> cps = repertoire(s);
  NlsContext ctx{};
  for (int round = 0; round < 20; ++round) {
    std::u16string text = generate(cps, rng, 16);
    std::string enc;
    ASSERT_TRUE(lxnls::encode(s, text.data(), text.size(), enc));
    std::u16string got;
    for (auto [at, w] : characters(s, enc)) {
      uint16_t units[2] = {0, 0};
      uint64_t n = lxgt2u(units, 2, enc.data() + at, s.data, w, 0, &ctx);
      ASSERT_GE(n, 1u) << "at " << at;
      ASSERT_LE(n, 2u);
      got.append(reinterpret_cast<const char16_t*>(units), n);
    }
    ASSERT_EQ(got, text);
  }
}

TEST(Gt2u, NoUtf16Form) {
  NlsContext ctx{};
  uint16_t units[2];
  const Charset& utf8 = *lxnls::charsetById(LXK_ID_AL32UTF8);
  EXPECT_EQ(lxgt2u(units, 2, "\xC3", utf8.data, 1, 0, &ctx), 0u);
  EXPECT_EQ(lxgt2u(units, 2, "\xED\xA0\x80", utf8.data, 3, 0, &ctx), 0u);
  EXPECT_EQ(lxgt2u(units, 1, "\xF0\x9F\x98\x80", utf8.data, 4, 0, &ctx), 0u);  // no room
  EXPECT_EQ(lxgt2u(units, 2, "\xF0\x9F\x98\x80", utf8.data, 4, 0, &ctx), 2u);
  EXPECT_EQ(lxgt2u(units, 2, "AB", utf8.data, 2, 0, &ctx), 0u);  // two characters
  const Charset& ascii = *lxnls::charsetById(LXK_ID_US7ASCII);
  EXPECT_EQ(lxgt2u(units, 2, "\xE9", ascii.data, 1, 0, &ctx), 0u);
  EXPECT_EQ(lxgt2u(units, 2, "A", nullptr, 1, 0, &ctx), 0u);
}

// Reference conversion through ICU: source bytes to UTF-16 and on to the target (CESU-8 for
// the UTF8 set; UTFE and UCS2 through the platform's own coding, checked elsewhere).
bool reference(const Charset& from, const Charset& to, const std::string& src, std::string& out) {
  std::u16string u;
  if (from.icuName) {
    if (!Icu(from.icuName).toU(src, u)) return false;
  } else {
    lxnls::Utf16Text t;
    lxnls::decode(from, bytes(src), src.size(), t);
    u = t.units;
  }
  if (to.icuName) return Icu(to.icuName).fromU(u, out);
  return lxnls::encode(to, u.data(), u.size(), out);
}

// lxgcnv from every set into the Unicode targets and a few legacy ones, on generated text,
// with room to spare and with room cut short.
TEST_P(Convert, GcnvAgainstIcu) {
  const Charset& from = cs();
  const char* targets[] = {"AL16UTF16", "UTF8", "AL32UTF8", "AL16UTF16LE", "UTF32", "UTFE"};
  std::mt19937 rng(GetParam() + 11);
  std::vector<UChar32> cps = repertoire(from);
  for (const char* name : targets) {
    const Charset& to = *lxnls::charsetByName(name);
    for (int round = 0; round < 10; ++round) {
      std::u16string text = generate(cps, rng, 1 + rng() % 12);
      std::string src, ref;
      ASSERT_TRUE(lxnls::encode(from, text.data(), text.size(), src));
      ASSERT_TRUE(reference(from, to, src, ref)) << name;
      std::vector<uint8_t> out(ref.size() + 8, 0xAA);
      NlsContext ctx{};
      ctx.status = 14;  // stale
      uint64_t n = lxgcnv(out.data(), to.data, out.size(), bytes(src), from.data, src.size(), &ctx);
      ASSERT_EQ(ctx.status, 0u);
      ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(n)), ref) << name;
      // Characters as the target counts them.
      lxnls::Utf16Text t;
      lxnls::decode(to, bytes(ref), ref.size(), t);
      uint64_t chars = 0;
      for (size_t i = 0; i < ref.size(); i += classWidth(to, static_cast<uint8_t>(ref[i]))) ++chars;
      ASSERT_EQ(ctx.charCount, chars) << name;
      // Too little room: whole characters only, never past the room, status 6.
      if (ref.empty()) continue;
      uint64_t room = rng() % ref.size();
      std::fill(out.begin(), out.end(), 0xAA);
      n = lxgcnv(out.data(), to.data, room, bytes(src), from.data, src.size(), &ctx);
      ASSERT_EQ(ctx.status, static_cast<uint32_t>(LXK_STATUS_OUTPUT_CUT));
      ASSERT_LE(n, room);
      ASSERT_EQ(out[room], 0xAA);
      ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(n)), ref.substr(0, n));
      lxnls::decode(to, out.data(), n, t);
      ASSERT_TRUE(t.valid);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, Convert, ::testing::ValuesIn(allSets()), setName);

TEST(Gcnv, LegacyTargetsAndReplacement) {
  NlsContext ctx{};
  uint8_t out[32];
  const Charset& sjis = *lxnls::charsetByName("SHIFT_JIS");
  const Charset& eucjp = *lxnls::charsetByName("EUC-JP");
  const Charset& latin1 = *lxnls::charsetByName("ISO-8859-1");
  const Charset& ibm930 = *lxnls::charsetById(835);
  // Hiragana A: 82 A0 in Shift_JIS, A4 A2 in EUC-JP.
  uint64_t n = lxgcnv(out, eucjp.data, sizeof out, bytes("A\x82\xA0"), sjis.data, 3, &ctx);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "A\xA4\xA2");
  EXPECT_EQ(ctx.charCount, 2u);
  // Not in Latin-1: the set's replacement byte.
  n = lxgcnv(out, latin1.data, sizeof out, bytes("A\x82\xA0"), sjis.data, 3, &ctx);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "A\x1A");
  // Into an EBCDIC mixed set: the run is closed with a shift-in, which must fit too.
  std::string ref;
  ASSERT_TRUE(Icu(ibm930.icuName).fromU(u"A\u3042", ref));
  n = lxgcnv(out, ibm930.data, sizeof out, bytes("A\x82\xA0"), sjis.data, 3, &ctx);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), ref);
  EXPECT_EQ(ref.size(), 5u);
  n = lxgcnv(out, ibm930.data, 4, bytes("A\x82\xA0"), sjis.data, 3, &ctx);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(ctx.status, static_cast<uint32_t>(LXK_STATUS_OUTPUT_CUT));
  // Null data is refused.
  n = lxgcnv(out, nullptr, sizeof out, bytes("A"), sjis.data, 1, &ctx);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ctx.status, static_cast<uint32_t>(LXK_STATUS_INVALID_DATA));
}

// The second forms of "%" and "_".
TEST(Css2m, WildcardForms) {
  struct Case {
    const char* set;
    std::string percent, underscore;
  };
  std::string sjisP, sjisU, ibmP, ibmU;
  ASSERT_TRUE(Icu("ibm-943_P15A-2003").fromU(u"\uFF05", sjisP));
  ASSERT_TRUE(Icu("ibm-943_P15A-2003").fromU(u"\uFF3F", sjisU));
  ASSERT_TRUE(Icu("ibm-930_P120-1999").fromU(u"\uFF05", ibmP));
  ASSERT_TRUE(Icu("ibm-930_P120-1999").fromU(u"\uFF3F", ibmU));
  const Case cases[] = {
      {"AL32UTF8", "\xEF\xBC\x85", "\xEF\xBC\xBF"},
      {"UTF8", "\xEF\xBC\x85", "\xEF\xBC\xBF"},
      {"UTFE", "\xDD\x73\x67\x46", "\xDD\x73\x68\x73"},
      {"SHIFT_JIS", sjisP, sjisU},
      {"IBM930", ibmP.substr(1, 2), ibmU.substr(1, 2)},
      {"AL16UTF16LE", std::string("\x25\x00", 2), std::string("\x5F\x00", 2)},
      {"UTF32", std::string("\x00\x00\x00\x25", 4), std::string("\x00\x00\x00\x5F", 4)},
      {"AL16UTF16", std::string("\x00\x25", 2), std::string("\x00\x5F", 2)},
      {"ISO-8859-1", "", ""},
      {"IBM037", "", ""},
  };
  for (const Case& c : cases) {
    const Charset& s = *lxnls::charsetByName(c.set);
    uint8_t buf[8];
    uint32_t n = lxcss2m(s.data, buf, 0x25, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n & 0xFFFF), c.percent) << c.set;
    n = lxcss2m(s.data, buf, 0x5F, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n & 0xFFFF), c.underscore) << c.set;
  }
  EXPECT_EQ(sjisP.size(), 2u);
  for (const char* mb : {"EUC-JP", "GBK", "BIG5", "EUC-KR"}) {
    uint8_t buf[8];
    EXPECT_EQ(lxcss2m(lxnls::charsetByName(mb)->data, buf, 0x25, nullptr), 2u) << mb;
  }
}

// NFC against ICU's normalizer, in the Unicode sets and in a legacy set with combining
// marks (windows-1258).
TEST(Compose, Nfc) {
  UErrorCode e = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&e);
  ASSERT_TRUE(U_SUCCESS(e));
  const std::u16string inputs[] = {
      u"e\u0301", u"A\u030A\u0323",  u"\u1100\u1161\u11A8", u"abc",
      u"\u00E9",  u"o\u0302\u0301x", u"\U0001D15E\u0301",   u"\u0071\u0307\u0323"};
  for (const char* name : {"AL32UTF8", "UTF8", "AL16UTF16", "AL16UTF16LE", "UTF32", "UTFE"}) {
    const Charset& s = *lxnls::charsetByName(name);
    for (const std::u16string& in : inputs) {
      UChar buf[32];
      e = U_ZERO_ERROR;
      int32_t n = unorm2_normalize(nfc, reinterpret_cast<const UChar*>(in.data()),
                                   static_cast<int32_t>(in.size()), buf, 32, &e);
      std::string src, ref;
      ASSERT_TRUE(lxnls::encode(s, in.data(), in.size(), src));
      ASSERT_TRUE(lxnls::encode(s, reinterpret_cast<const char16_t*>(buf), n, ref));
      uint8_t out[64];
      uint64_t len = lxcsCompose(s.data, out, bytes(src), src.size(), nullptr, sizeof out);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), ref) << name;
      EXPECT_EQ(lxcsCompose(s.data, out, bytes(src), src.size(), nullptr, ref.size() - 1), 0u);
    }
  }
  const Charset& vn = *lxnls::charsetById(45);
  uint8_t out[8];
  // e + combining acute (0xEC in windows-1258) composes to 0xE9.
  EXPECT_EQ(lxcsCompose(vn.data, out, bytes("e\xEC"), 2, nullptr, sizeof out), 1u);
  EXPECT_EQ(out[0], 0xE9);
  // Bytes that do not decode are kept as they are, so that they never compose alike.
  const Charset& utf8 = *lxnls::charsetById(LXK_ID_AL32UTF8);
  EXPECT_EQ(lxcsCompose(utf8.data, out, bytes("\xC3\x41"), 2, nullptr, sizeof out), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\xC3\x41");
}

TEST(Ucs2ToUtf8, Values) {
  uint8_t out[4];
  uint32_t state = 0;
  EXPECT_EQ(lxgucs2utf(out, 4, 0x41, 1, &state), 1u);
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(lxgucs2utf(out, 4, 0xE9, 1, &state), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\xC3\xA9");
  // The UTF8 set writes each half of a pair as three bytes.
  EXPECT_EQ(lxgucs2utf(out, 4, 0xD83D, 1, &state), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "\xED\xA0\xBD");
  EXPECT_EQ(state, 0xD83Du);
  EXPECT_EQ(lxgucs2utf(out, 4, 0xDE00, 1, &state), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "\xED\xB8\x80");
  EXPECT_EQ(state, 0u);
  // No room: nothing written.
  out[0] = 0;
  EXPECT_EQ(lxgucs2utf(out, 2, 0x3042, 1, &state), 0u);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace lxktest
