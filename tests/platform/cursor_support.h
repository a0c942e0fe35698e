// What the cursor, count and copy tests share: a session per registered set, generated text
// of each set's repertoire, and the reference segmentation of that text by ICU used
// directly (its converter's offsets give each character's bytes; its break iterator gives
// the composed characters).
#ifndef LXK_TESTS_PLATFORM_CURSOR_SUPPORT_H
#define LXK_TESTS_PLATFORM_CURSOR_SUPPORT_H

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "cursor_units.h"
#include "frame/nls.h"
#include "internal.h"
#include "lxk/session.h"

namespace cursortest {

using lxnls::Charset;
using lxnls::Kind;
using Bytes = std::string;

inline const uint8_t* u8(const Bytes& b) {
  return reinterpret_cast<const uint8_t*>(b.data());
}

// A handle and context for one registered set.
struct Session : fixture::Session {
  const Charset* cs = nullptr;
  explicit Session(const char* name) : fixture::Session(name) {
    EXPECT_TRUE(ok) << name;
    cs = lxnls::charsetOf(&h);
  }
  bool shift() const { return cs->kind == Kind::ShiftEbcdic; }
  bool utf16() const { return cs->kind == Kind::Utf16BE || cs->kind == Kind::Utf16LE; }
};

using fixture::Exact;

struct Converter {
  UConverter* c = nullptr;
  explicit Converter(const char* name) {
    UErrorCode e = U_ZERO_ERROR;
    c = ucnv_open(name, &e);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  }
  ~Converter() { ucnv_close(c); }
  Converter(const Converter&) = delete;
};

// Text in a set: ICU's converter where the set has one, else the registry's own coding
// (UTF-EBCDIC and UCS-2, which ICU does not provide).
inline bool encodeText(const Charset& cs, const std::u16string& text, Bytes& out) {
  out.clear();
  if (!cs.icuName) return lxnls::encode(cs, text.data(), text.size(), out);
  Converter cv(cs.icuName);
  out.assign(text.size() * 4 + 8, '\0');
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(cv.c, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()),
                              static_cast<int32_t>(text.size()), &e);
  out.resize(U_SUCCESS(e) ? n : 0);
  return U_SUCCESS(e);
}

// Decoded text with the source offset of each unit (offsets.back() = the length).
struct Decoded {
  std::u16string units;
  std::vector<uint32_t> offsets;
  bool ok = false;
};

inline Decoded decodeText(const Charset& cs, const Bytes& b) {
  Decoded d;
  if (!cs.icuName) {
    lxnls::Utf16Text t;
    lxnls::decode(cs, u8(b), b.size(), t);
    d.units = t.units;
    d.offsets = t.offsets;
    d.ok = t.valid;
    return d;
  }
  Converter cv(cs.icuName);
  std::vector<UChar> out(b.size() * 2 + 8);
  std::vector<int32_t> offs(out.size());
  UChar* o = out.data();
  const char* s = b.data();
  UErrorCode e = U_ZERO_ERROR;
  ucnv_toUnicode(cv.c, &o, out.data() + out.size(), &s, b.data() + b.size(), offs.data(), true, &e);
  d.ok = U_SUCCESS(e);
  size_t n = static_cast<size_t>(o - out.data());
  d.units.assign(reinterpret_cast<const char16_t*>(out.data()), n);
  for (size_t i = 0; i < n; ++i) d.offsets.push_back(static_cast<uint32_t>(offs[i]));
  d.offsets.push_back(static_cast<uint32_t>(b.size()));
  return d;
}

inline bool isShiftByte(const Charset& cs, uint8_t b) {
  return cs.kind == Kind::ShiftEbcdic && (b == 0x0E || b == 0x0F);
}

// One character of the reference: its own bytes (no shift byte) and mode.
struct Span {
  uint32_t start, end;  // own bytes
  bool doubleByte;
  uint32_t firstUnit;  // first UTF-16 unit it decodes to
};

// Characters of valid text, from the distinct unit offsets.
inline std::vector<Span> charSpans(const Charset& cs, const Bytes& b, const Decoded& d) {
  std::vector<Span> spans;
  for (size_t i = 0; i + 1 < d.offsets.size(); ++i) {
    if (i > 0 && d.offsets[i] == d.offsets[i - 1]) continue;
    uint32_t s = d.offsets[i];
    while (s < b.size() && isShiftByte(cs, static_cast<uint8_t>(b[s]))) ++s;
    spans.push_back({s, 0, false, static_cast<uint32_t>(i)});
  }
  for (size_t k = 0; k < spans.size(); ++k) {
    uint32_t e =
        k + 1 < spans.size() ? d.offsets[spans[k + 1].firstUnit] : static_cast<uint32_t>(b.size());
    while (e > spans[k].start && isShiftByte(cs, static_cast<uint8_t>(b[e - 1]))) --e;
    spans[k].end = e;
    spans[k].doubleByte = cs.kind == Kind::ShiftEbcdic && e - spans[k].start == 2;
  }
  if (cs.kind != Kind::Utfe) return spans;
  // UTF-EBCDIC codes each UTF-16 unit on its own: the halves of a pair are characters.
  std::vector<Span> units;
  for (const Span& sp : spans) {
    uint32_t at = sp.start;
    for (uint32_t u = sp.firstUnit; at < sp.end; ++u) {
      uint32_t w = (cs.data->classTable.entry[static_cast<uint8_t>(b[at])] & 3u) + 1u;
      units.push_back({at, at + w, false, u});
      at += w;
    }
  }
  return units;
}

// The characters merged where a cut may not fall: the halves of a surrogate pair, in the
// sets whose characters are code units (UTF8, UTFE).
inline std::vector<Span> cutSpans(const Charset& cs, const Decoded& d,
                                  const std::vector<Span>& spans) {
  if (cs.kind != Kind::Utf8Pairs && cs.kind != Kind::Utfe) return spans;
  std::vector<Span> out;
  for (size_t k = 0; k < spans.size(); ++k) {
    out.push_back(spans[k]);
    uint32_t u = spans[k].firstUnit;
    if (k + 1 < spans.size() && spans[k + 1].firstUnit == u + 1 && U16_IS_LEAD(d.units[u]) &&
        U16_IS_TRAIL(d.units[u + 1])) {
      out.back().end = spans[++k].end;
    }
  }
  return out;
}

// Display columns by ICU's character properties: East Asian Wide and Fullwidth 2, marks
// (nonspacing, enclosing), format characters and conjoining jungseong/jongseong 0, else 1.
inline uint32_t refColumns(UChar32 c) {
  int8_t type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  if (c >= 0x1160 && c <= 0x11FF) return 0;
  int w = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return (w == U_EA_WIDE || w == U_EA_FULLWIDTH) ? 2 : 1;
}

// Columns of each span of valid text, from its decoded units.
inline std::vector<uint32_t> spanColumns(const Decoded& d, const std::vector<Span>& spans) {
  std::vector<uint32_t> cols;
  for (size_t k = 0; k < spans.size(); ++k) {
    size_t i = spans[k].firstUnit;
    size_t to = k + 1 < spans.size() ? spans[k + 1].firstUnit : d.units.size();
    uint32_t n = 0;
    while (i < to) {
      UChar32 c;
      U16_NEXT(d.units.data(), i, to, c);
      n += refColumns(c);
    }
    cols.push_back(n);
  }
  return cols;
}

// Where a cursor rests before unit k of valid text: at the own start of its first
// character, or at the end.
inline uint32_t restAt(const std::vector<Span>& spans, size_t k, size_t length) {
  return k < spans.size() ? spans[k].start : static_cast<uint32_t>(length);
}

// Grapheme cluster boundaries of the text, as the indexes of the characters they precede
// (the last one is spans.size()).
inline std::vector<size_t> clusterStarts(const Decoded& d, const std::vector<Span>& spans) {
  std::vector<size_t> out;
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), e));
  icu::UnicodeString text(false, reinterpret_cast<const UChar*>(d.units.data()),
                          static_cast<int32_t>(d.units.size()));
  it->setText(text);
  size_t k = 0;
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    while (k < spans.size() && spans[k].firstUnit < static_cast<uint32_t>(b)) ++k;
    out.push_back(k);
  }
  return out;
}

// Code points of valid text, as the indexes of the characters they begin at.
inline std::vector<size_t> codePointStarts(const Decoded& d, const std::vector<Span>& spans) {
  std::vector<size_t> out;
  for (size_t k = 0; k < spans.size(); ++k) {
    uint32_t u = spans[k].firstUnit;
    if (k > 0 && U16_IS_TRAIL(d.units[u]) && U16_IS_LEAD(d.units[u - 1])) continue;
    out.push_back(k);
  }
  out.push_back(spans.size());
  return out;
}

// Code points a set can hold: ICU's round-trip set, or a spread of Unicode.
inline std::vector<UChar32> repertoire(const Charset& cs) {
  std::vector<UChar32> cps;
  if (cs.kind == Kind::SingleByte || cs.kind == Kind::Multibyte || cs.kind == Kind::ShiftEbcdic) {
    Converter cv(cs.icuName);
    USet* set = uset_openEmpty();
    UErrorCode e = U_ZERO_ERROR;
    ucnv_getUnicodeSet(cv.c, set, UCNV_ROUNDTRIP_SET, &e);
    int32_t n = uset_getItemCount(set);
    for (int32_t r = 0; r < n; ++r) {
      UChar32 lo, hi;
      e = U_ZERO_ERROR;
      if (uset_getItem(set, r, &lo, &hi, nullptr, 0, &e) != 0) continue;
      for (UChar32 c = lo; c <= hi; ++c)
        if (c >= 0x20 || c == '\r' || c == '\n') cps.push_back(c);
    }
    uset_close(set);
    return cps;
  }
  for (UChar32 c = 0x20; c < 0x800; ++c) cps.push_back(c);
  for (UChar32 c = 0x800; c < 0x10000; c += 13)
    if (!U_IS_SURROGATE(c) && c != 0xFFFE && c != 0xFFFF) cps.push_back(c);
  if (cs.kind != Kind::Ucs2)
    for (UChar32 c = 0x10000; c <= 0x10FFFF; c += 4099) cps.push_back(c);
  return cps;
}

inline void append(std::u16string& s, UChar32 c) {
  if (c > 0xFFFF) {
    s.push_back(static_cast<char16_t>(U16_LEAD(c)));
    s.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  } else {
    s.push_back(static_cast<char16_t>(c));
  }
}

// Pieces that make multi-character clusters: combining marks, Hangul jamo, emoji with
// modifiers and joiners, flags, CR LF, an Indic cluster.
inline const std::vector<std::u16string>& clusterPieces() {
  static const std::vector<std::u16string> pieces = {u"e\u0301",
                                                     u"a\u0308\u0323",
                                                     u"\u1100\u1161\u11A8",
                                                     u"\U0001F469\u200D\U0001F4BB",
                                                     u"\U0001F1EB\U0001F1F7",
                                                     u"\r\n",
                                                     u"\U0001F44D\U0001F3FD",
                                                     u"\u0915\u094D\u0937\u093F",
                                                     u"\u00E9",
                                                     u"\u0301",
                                                     u"\u200D",
                                                     u"\U0001F1E9"};
  return pieces;
}

// Random text the set can hold: its repertoire, ASCII, and (where the set holds them) the
// cluster pieces.
class TextMaker {
 public:
  explicit TextMaker(const Charset& cs, uint32_t seed) : rng_(seed), cps_(repertoire(cs)) {
    for (const std::u16string& p : clusterPieces()) {
      Bytes b;
      if (encodeText(cs, p, b)) pieces_.push_back(p);
    }
  }
  std::u16string text(size_t items) {
    std::u16string s;
    for (size_t i = 0; i < items; ++i) {
      uint32_t r = rng_() % 8;
      if (r < 2) {
        s.push_back(static_cast<char16_t>(0x20 + rng_() % 0x5F));
      } else if (r < 4 && !pieces_.empty()) {
        s += pieces_[rng_() % pieces_.size()];
      } else if (!cps_.empty()) {
        append(s, cps_[rng_() % cps_.size()]);
      }
    }
    return s;
  }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  std::vector<UChar32> cps_;
  std::vector<std::u16string> pieces_;
};

// Every registered set, by index, named for test names.
inline std::vector<uint32_t> allSets() {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) v.push_back(i);
  return v;
}

inline std::string setName(const ::testing::TestParamInfo<uint32_t>& info) {
  std::string n = lxnCharsetName(info.param);
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

inline std::string hex(const uint8_t* p, size_t n) {
  return fixture::hex(std::string(reinterpret_cast<const char*>(p), n));
}
using fixture::hex;

inline Bytes bytesOf(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<char>(x));
  return b;
}

}  // namespace cursortest

#endif  // LXK_TESTS_PLATFORM_CURSOR_SUPPORT_H
