// Case conversion on ICU: lxsCnvSimple (length-preserving, one-byte characters through a
// per-set table) and lxsCnvCase (whole characters, simple one-to-one or full mappings under
// the collation's locale; may change lengths, cuts on a character boundary).
#include <string.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frame/nls.h"
#include "frame/simd.h"
#include "frame/vectors.h"
#include "internal.h"

#if defined(LXK_SSE2)
#include <emmintrin.h>
#endif

namespace {

using lxnls::Charset;
using lxnls::Kind;

enum class Op { None, Upper, Lower, Initcap };

Op opOf(uint32_t flags) {
  if (flags & LXK_CASE_INITCAP) return Op::Initcap;
  if (flags & LXK_CASE_UPPER) return Op::Upper;
  if (flags & LXK_CASE_LOWER) return Op::Lower;
  return Op::None;
}

// ---- One-byte characters of a set ----

// For every byte that is a one-byte character of the set: its upper and lower form (when
// that is a one-byte character too, else the byte itself) and whether it is a letter or
// digit. Bytes that are not one-byte characters map to themselves.
struct ByteTables {
  uint8_t upper[256];
  uint8_t lower[256];
  bool oneByte[256];
  bool alnum[256];
  // The one-byte characters by code point, sorted, for finding the byte of a mapped form.
  std::pair<char16_t, uint8_t> byUnit[256];
  int units;

  // The one-byte character whose code point is u; false when the set has none.
  bool byteOf(char16_t u, uint8_t& b) const {
    const auto* end = byUnit + units;
    const auto* at = std::lower_bound(byUnit, end, std::pair<char16_t, uint8_t>{u, 0});
    if (at == end || at->first != u) return false;
    b = at->second;
    return true;
  }
};

bool hasOneByteChars(Kind k) {
  return k != Kind::Utf16BE && k != Kind::Utf16LE && k != Kind::Ucs2 && k != Kind::Utf32;
}

void buildTables(const Charset& cs, ByteTables& t) {
  const CharsetData* d = cs.data;
  for (int b = 0; b < 256; ++b) {
    t.upper[b] = t.lower[b] = static_cast<uint8_t>(b);
    t.alnum[b] = false;
    bool one = hasOneByteChars(cs.kind) &&
               (cs.kind == Kind::SingleByte || (d->classTable.entry[b] & 3u) == 0);
    if (cs.kind == Kind::ShiftEbcdic && (b == cs.shiftInByte || b == cs.shiftOutByte)) one = false;
    t.oneByte[b] = one && d->byteToUnicode[b] != 0xFFFD;
  }
  t.units = 0;
  for (int b = 0; b < 256; ++b)
    if (t.oneByte[b])
      t.byUnit[t.units++] = {static_cast<char16_t>(d->byteToUnicode[b]), static_cast<uint8_t>(b)};
  std::sort(t.byUnit, t.byUnit + t.units);
  for (int b = 0; b < 256; ++b) {
    if (!t.oneByte[b]) continue;
    const UChar32 u = d->byteToUnicode[b];
    t.alnum[b] = u_isalnum(u);
    const UChar32 up = u_toupper(u), lo = u_tolower(u);
    for (int c = 0; c < 256; ++c) {
      if (!t.oneByte[c]) continue;
      if (up != u && d->byteToUnicode[c] == up) t.upper[b] = static_cast<uint8_t>(c);
      if (lo != u && d->byteToUnicode[c] == lo) t.lower[b] = static_cast<uint8_t>(c);
    }
  }
}

// The tables of every registered set, built once on first use.
const ByteTables& tablesOf(const Charset& cs) {
  static const std::vector<ByteTables> all = [] {
    const NlsGlobalArea* g = lxnls::globalArea();
    std::vector<ByteTables> v(g->charsetCount);
    for (uint32_t i = 0; i < g->charsetCount; ++i)
      if (const Charset* c = lxnls::charsetByIndex(i)) buildTables(*c, v[i]);
    return v;
  }();
  return all[cs.index];
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes with bit 0x20 flipped in every byte in [lo, lo + 25]; exact for every byte
// below the first byte from 0x80 (a carry only moves upwards).
inline uint64_t asciiCase8(uint64_t x, uint8_t lo) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  const uint64_t geLo = x + (0x80 - lo) * ones;
  const uint64_t gtHi = x + (0x7F - (lo + 25)) * ones;
  return x ^ (((geLo ^ gtHi) & kHighBits) >> 2);
}

// n bytes through a 256-entry table; out may be src. Long strings by the dispatch's byte
// map (whose vector form sets up its tables for each call). Kept out of line so that the
// loop has its registers to itself.
[[gnu::noinline]] void mapBytes(uint8_t* out, const uint8_t* src, uint64_t n,
                                const uint8_t* table) {
  if (n >= 256) return lxk::simd::active().mapBytes(out, src, n, table);
  uint64_t i = 0;
  for (; n - i >= 4; i += 4) {
    const uint8_t a = table[src[i]], b = table[src[i + 1]], c = table[src[i + 2]],
                  d = table[src[i + 3]];
    out[i] = a;
    out[i + 1] = b;
    out[i + 2] = c;
    out[i + 3] = d;
  }
  for (; i < n; ++i) out[i] = table[src[i]];
}

// Converts n one-byte characters; INITCAP upper-cases a letter or digit that follows a
// character that is neither, lower-cases the rest. inWord carries the word state.
inline void convertBytes(uint8_t* out, const uint8_t* src, uint64_t n, Op op, const ByteTables& t,
                         bool& inWord) {
  switch (op) {
    case Op::Upper:
      mapBytes(out, src, n, t.upper);
      return;
    case Op::Lower:
      mapBytes(out, src, n, t.lower);
      return;
    case Op::Initcap: {
      bool w = inWord;
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t b = src[i];
        out[i] = t.alnum[b] && !w ? t.upper[b] : t.lower[b];
        w = t.alnum[b];
      }
      inWord = w;
      return;
    }
    case Op::None:
      if (out != src) memmove(out, src, n);
      return;
  }
}

// ---- Mapping UTF-16 text ----

std::string localeOf(const CharsetHandle* h) {
  const lxnls::Collation* c = lxnls::collationOf(h);
  if (c == nullptr) return "";
  const char* tag = lxnls::collationTag(c);
  if (tag == nullptr) return "";
  std::string lang;
  for (const char* p = tag; *p && *p != '-' && *p != '_' && *p != '@'; ++p) lang += *p;
  if (lang == "und" || lang == "root") lang.clear();
  return lang;
}

inline bool isMark(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_MC_MASK)) != 0;
}

// Simple one-to-one mappings, one code point at a time (a mapping that would change the
// number of UTF-16 units keeps the character).
void mapSimple(Op op, const char16_t* s, int32_t n, std::u16string& out) {
  out.clear();
  out.reserve(n);
  bool inWord = false;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    const int32_t at = i;
    U16_NEXT(s, i, n, c);
    UChar32 m = c;
    switch (op) {
      case Op::Upper:
        m = u_toupper(c);
        break;
      case Op::Lower:
        m = u_tolower(c);
        break;
      case Op::Initcap:
        if (isMark(c)) break;
        m = u_isalnum(c) && !inWord ? u_totitle(c) : u_tolower(c);
        inWord = u_isalnum(c);
        break;
      case Op::None:
        break;
    }
    if (U16_LENGTH(m) != i - at) m = c;
    if (m <= 0xFFFF) {
      out += static_cast<char16_t>(m);
    } else {
      out += static_cast<char16_t>(U16_LEAD(m));
      out += static_cast<char16_t>(U16_TRAIL(m));
    }
  }
}

// A stretch of text that a mapping changed or left as it was: its length in UTF-16 units
// before and after.
struct Span {
  bool change;
  int32_t before, after;
};

// Full mappings under a locale; false when ICU fails. spans, when given, receives the
// mapping's stretches in order, each change as small as ICU tells it.
bool mapFull(Op op, const char* locale, const char16_t* s, int32_t n, std::u16string& out,
             std::vector<Span>* spans = nullptr) {
  out.clear();
  if (spans) spans->clear();
  if (op == Op::None) {
    out.assign(s, n);
    if (spans) spans->push_back({false, n, n});
    return true;
  }
  icu::Edits edits;
  auto run = [&](const char16_t* p, int32_t len, bool title) {
    if (len == 0) return true;
    std::u16string buf(static_cast<size_t>(len) * 3 + 8, u'\0');
    icu::Edits* e = spans ? &edits : nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode err = U_ZERO_ERROR;
      int32_t m;
      if (op == Op::Upper) {
        m = icu::CaseMap::toUpper(locale, 0, p, len, buf.data(), buf.size(), e, err);
      } else if (op == Op::Lower || !title) {
        m = icu::CaseMap::toLower(locale, 0, p, len, buf.data(), buf.size(), e, err);
      } else {
        m = icu::CaseMap::toTitle(locale,
                                  U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT,
                                  nullptr, p, len, buf.data(), buf.size(), e, err);
      }
      if (err == U_BUFFER_OVERFLOW_ERROR) {
        buf.resize(static_cast<size_t>(m));
        continue;
      }
      if (U_FAILURE(err)) return false;
      out.append(buf.data(), m);
      if (spans) {
        UErrorCode ie = U_ZERO_ERROR;
        for (icu::Edits::Iterator it = edits.getFineIterator(); it.next(ie);)
          spans->push_back({static_cast<bool>(it.hasChange()), it.oldLength(), it.newLength()});
      }
      return true;
    }
    return false;
  };
  if (op != Op::Initcap) return run(s, n, false);
  // INITCAP: each word (from a letter or digit after a character that is neither, marks
  // staying with their letter, up to the next such start) is title-cased as a whole: its
  // first character upper-cased, the rest lower-cased. Text before the first word is
  // lower-cased.
  int32_t segment = 0;
  bool inWord = false;
  bool seenWord = false;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    const int32_t at = i;
    U16_NEXT(s, i, n, c);
    if (isMark(c)) continue;
    const bool alnum = u_isalnum(c);
    if (alnum && !inWord) {
      if (!run(s + segment, at - segment, seenWord)) return false;
      segment = at;
      seenWord = true;
    }
    inWord = alnum;
  }
  return run(s + segment, n - segment, seenWord);
}

// ---- Single-byte sets under the language's mappings ----

// The languages whose full case mappings ICU tells from the root's, and a locale of each.
enum class CaseLanguage { Root, Turkic, Lithuanian, Greek, Dutch };
constexpr int kCaseLanguages = 5;
constexpr const char* kCaseLocale[kCaseLanguages] = {"", "tr", "lt", "el", "nl"};

CaseLanguage caseLanguage(const std::string& lang) {
  if (lang == "tr" || lang == "tur" || lang == "az" || lang == "aze") return CaseLanguage::Turkic;
  if (lang == "lt" || lang == "lit") return CaseLanguage::Lithuanian;
  if (lang == "el" || lang == "ell" || lang == "gre") return CaseLanguage::Greek;
  if (lang == "nl" || lang == "nld" || lang == "dut") return CaseLanguage::Dutch;
  return CaseLanguage::Root;
}

// The one-byte characters of a set whose full mappings under a language may differ from
// its one-byte ones: those whose full upper, lower or title form on its own is another,
// capital sigma (whose lower form depends on what follows), combining marks (contexts of
// the dots and accents, and part of INITCAP's words) and, in Dutch, j (IJ is title-cased
// together). Text without any of them maps by the one-byte tables.
struct Specials {
  bool byte[256];
};

void buildSpecials(const Charset& cs, const ByteTables& t, CaseLanguage lang, Specials& sp) {
  const char* locale = kCaseLocale[static_cast<int>(lang)];
  for (int b = 0; b < 256; ++b) {
    sp.byte[b] = false;
    if (!t.oneByte[b]) continue;
    const char16_t u = cs.data->byteToUnicode[b];
    bool special = u == 0x3A3 ||
                   (U_GET_GC_MASK(u) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_MC_MASK)) ||
                   (lang == CaseLanguage::Dutch && (u == 'j' || u == 'J'));
    for (Op op : {Op::Upper, Op::Lower, Op::Initcap}) {
      char16_t m[8];
      UErrorCode e = U_ZERO_ERROR;
      const int32_t k = op == Op::Upper ? icu::CaseMap::toUpper(locale, 0, &u, 1, m, 8, nullptr, e)
                        : op == Op::Lower
                            ? icu::CaseMap::toLower(locale, 0, &u, 1, m, 8, nullptr, e)
                            : icu::CaseMap::toTitle(locale, U_TITLECASE_NO_BREAK_ADJUSTMENT,
                                                    nullptr, &u, 1, m, 8, nullptr, e);
      const UChar32 simple = op == Op::Lower ? u_tolower(u) : u_toupper(u);
      special = special || U_FAILURE(e) || k != 1 || m[0] != simple;
    }
    sp.byte[b] = special;
  }
}

// Built for a set and a language at their first use.
const Specials& specialsOf(const Charset& cs, const ByteTables& t, CaseLanguage lang) {
  struct Entry {
    std::once_flag once;
    Specials specials;
  };
  static const std::unique_ptr<Entry[]> all(
      new Entry[static_cast<size_t>(lxnls::globalArea()->charsetCount) * kCaseLanguages]);
  Entry& e = all[cs.index * kCaseLanguages + static_cast<int>(lang)];
  std::call_once(e.once, [&] { buildSpecials(cs, t, lang, e.specials); });
  return e.specials;
}

// The n bytes of a single-byte set converted by the full mappings under the collation's
// language (as lxsCnvCase converts the multibyte sets: Turkish and Azeri i, Greek final
// sigma), where they map characters to as many characters of the set; elsewhere (a
// mapping that changes the length or leaves the set) by the set's own one-byte mappings.
// out may be src.
[[gnu::noinline]] void convertBytesFull(const Charset& cs, uint8_t* out, const uint8_t* src,
                                        uint64_t n, Op op, const ByteTables& t,
                                        const CharsetHandle* h) {
  const std::string locale = localeOf(h);
  const Specials& special = specialsOf(cs, t, caseLanguage(locale));
  uint64_t first = 0;
  while (first < n && !special.byte[src[first]]) ++first;
  bool inWord = false;
  if (first == n) {  // the full mappings are the one-byte ones here
    convertBytes(out, src, n, op, t, inWord);
    return;
  }
  const std::string orig(reinterpret_cast<const char*>(src), n);
  std::u16string text(n, u'\0'), mapped;
  for (uint64_t i = 0; i < n; ++i) text[i] = cs.data->byteToUnicode[src[i]];
  convertBytes(out, src, n, op, t, inWord);
  std::vector<Span> spans;
  if (n > INT32_MAX ||
      !mapFull(op, locale.c_str(), text.data(), static_cast<int32_t>(n), mapped, &spans))
    return;
  uint64_t at = 0, to = 0;
  for (const Span& sp : spans) {
    if (!sp.change) {
      memcpy(out + at, orig.data() + at, sp.before);
    } else if (sp.before == sp.after) {
      uint8_t b[8];
      int32_t k = 0;
      while (k < sp.before && k < 8 && t.byteOf(mapped[to + k], b[k])) ++k;
      if (k == sp.before) memcpy(out + at, b, k);
    }
    at += sp.before;
    to += sp.after;
  }
}

// ---- The full conversion through UTF-16 ----

// memcpy that allows an empty copy to or from a null pointer.
inline void putBytes(uint8_t* out, const void* src, uint64_t n) {
  if (n) memcpy(out, src, n);
}

// One stretch of the source: text that decoded cleanly, or bytes that did not decode
// (copied unchanged, each byte a character).
struct Piece {
  bool raw;
  uint32_t unitBegin, unitEnd;  // text: its UTF-16 units
  uint64_t byteBegin, byteEnd;  // its source bytes
};

// The largest prefix of units (ending on a code point boundary) whose encoding fits in
// room bytes; its encoding is left in enc.
size_t fittingPrefix(const Charset& cs, const char16_t* u, size_t n, uint64_t room,
                     std::string& enc) {
  size_t lo = 0, hi = n;  // the answer lies in [lo, hi]
  while (lo < hi) {
    size_t mid = lo + (hi - lo + 1) / 2;
    if (mid < n && U16_IS_TRAIL(u[mid]) && mid > 0 && U16_IS_LEAD(u[mid - 1])) --mid;
    if (mid <= lo) {
      // mid was pulled back into a pair: try one past it.
      mid = lo + 1;
      if (mid < n && U16_IS_TRAIL(u[mid]) && U16_IS_LEAD(u[mid - 1])) ++mid;
      if (mid > hi) break;
    }
    std::string e;
    lxnls::encode(cs, u, mid, e);
    if (e.size() <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
      if (hi > lo && U16_IS_TRAIL(u[hi]) && U16_IS_LEAD(u[hi - 1])) --hi;
    }
  }
  enc.clear();
  lxnls::encode(cs, u, lo, enc);
  return lo;
}

// How many of the first room bytes of s, bytes copied unchanged, a cut keeps: whole code
// units in the UTF-16 and UTF-32 sets (a high surrogate without its low one given up too),
// any byte in the others.
uint64_t keptOfCopy(const Charset& cs, const uint8_t* s, uint64_t room) {
  switch (cs.kind) {
    case Kind::Utf16BE:
    case Kind::Ucs2:
      room &= ~uint64_t{1};
      return room >= 2 && (s[room - 2] & 0xFC) == 0xD8 ? room - 2 : room;
    case Kind::Utf16LE:
      room &= ~uint64_t{1};
      return room >= 2 && (s[room - 1] & 0xFC) == 0xD8 ? room - 2 : room;
    case Kind::Utf32:
      return room & ~uint64_t{3};
    default:  // bytes that do not decode are characters of their own there
      return room;
  }
}

[[gnu::noinline]] uint64_t convertGeneric(const Charset& cs, uint8_t* out, uint64_t cap,
                                          const uint8_t* src, uint64_t length, Op op, bool simple,
                                          const CharsetHandle* h, NlsContext* ctx) {
  lxnls::Utf16Text text;
  lxnls::decode(cs, src, length, text);
  // Pieces: bytes that did not decode are U+FFFD for one source byte each (in the
  // shift-sensitive sets with the shift bytes before it).
  const bool shift = cs.kind == Kind::ShiftEbcdic;
  std::vector<Piece> pieces;
  const size_t nu = text.units.size();
  auto rawAt = [&](size_t i) {
    return !text.valid && text.units[i] == 0xFFFD &&
           (shift || text.offsets[i + 1] - text.offsets[i] == 1);
  };
  for (size_t i = 0; i < nu;) {
    const bool raw = rawAt(i);
    size_t j = i + 1;
    while (j < nu && rawAt(j) == raw) ++j;
    pieces.push_back({raw, static_cast<uint32_t>(i), static_cast<uint32_t>(j), text.offsets[i],
                      text.offsets[j]});
    i = j;
  }
  const std::string locale = simple ? "" : localeOf(h);
  uint64_t n = 0;
  std::u16string mapped;
  std::string enc;
  // Shift-sensitive sets: text is encoded from single-byte mode and ends in it; bytes that
  // did not decode are copied in the mode the source read them in, behind the shift byte
  // that mode needs here. Output left in double-byte mode keeps a byte for the closing
  // shift-in byte.
  const uint8_t so = cs.shiftOutByte, si = cs.shiftInByte;
  bool srcDouble = false, outDouble = false, textClosed = false;
  auto isShiftByte = [&](uint8_t b) { return shift && (b == so || b == si); };
  auto readModes = [&](uint64_t b, uint64_t e) {
    for (; b < e; ++b)
      if (isShiftByte(src[b])) srcDouble = src[b] == so;
  };
  auto closeShift = [&] {
    if (outDouble) out[n++] = si;
    outDouble = false;
  };
  for (const Piece& p : pieces) {
    uint64_t room = cap - n;
    if (p.raw && shift) {
      uint64_t b = p.byteBegin;
      for (; b < p.byteEnd && isShiftByte(src[b]); ++b) srcDouble = src[b] == so;
      // Bytes read in double-byte mode right after text that closed with the shift-in
      // byte take that byte back instead of shifting out again.
      const bool mode = srcDouble, reopen = mode && textClosed;
      const uint64_t at = reopen ? n - 1 : n;
      const bool lead = !reopen && mode != outDouble;
      readModes(b, p.byteEnd);
      textClosed = false;
      if (lead + (p.byteEnd - b) + srcDouble > cap - at) {
        closeShift();
        ctx->status = LXK_STATUS_OUTPUT_CUT;
        return n;
      }
      n = at;
      if (lead) out[n++] = mode ? so : si;
      putBytes(out + n, src + b, p.byteEnd - b);
      n += p.byteEnd - b;
      outDouble = srcDouble;
      continue;
    }
    if (p.raw) {
      const uint64_t len = p.byteEnd - p.byteBegin;
      if (len > room) {
        const uint64_t k = keptOfCopy(cs, src + p.byteBegin, room);
        putBytes(out + n, src + p.byteBegin, k);
        ctx->status = LXK_STATUS_OUTPUT_CUT;
        return n + k;
      }
      putBytes(out + n, src + p.byteBegin, len);
      n += len;
      continue;
    }
    readModes(p.byteBegin, p.byteEnd);
    closeShift();
    room = cap - n;
    const char16_t* u = text.units.data() + p.unitBegin;
    const int32_t len = static_cast<int32_t>(p.unitEnd - p.unitBegin);
    bool ok = simple ? (mapSimple(op, u, len, mapped), true)
                     : mapFull(op, locale.c_str(), u, len, mapped);
    enc.clear();
    if (!ok || !lxnls::encode(cs, mapped.data(), mapped.size(), enc)) {
      // A mapping the set cannot encode: simple mappings character by character, keeping
      // every character whose mapped form has no encoding.
      mapSimple(op, u, len, mapped);
      std::u16string keep;
      for (int32_t i = 0; i < len;) {
        const int32_t at = i;
        U16_FWD_1(u, i, len);
        std::string one;
        if (lxnls::encode(cs, mapped.data() + at, i - at, one))
          keep.append(mapped.data() + at, i - at);
        else
          keep.append(u + at, i - at);
      }
      mapped.swap(keep);
      enc.clear();
      if (!lxnls::encode(cs, mapped.data(), mapped.size(), enc)) {
        // Not even the source round-trips: its bytes unchanged.
        enc.assign(reinterpret_cast<const char*>(src + p.byteBegin), p.byteEnd - p.byteBegin);
        if (enc.size() > room) {
          putBytes(out + n, enc.data(), room);
          ctx->status = LXK_STATUS_OUTPUT_CUT;
          return n + room;
        }
      }
    }
    if (enc.size() > room) {
      fittingPrefix(cs, mapped.data(), mapped.size(), room, enc);
      putBytes(out + n, enc.data(), enc.size());
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      return n + enc.size();
    }
    putBytes(out + n, enc.data(), enc.size());
    n += enc.size();
    textClosed = shift && !enc.empty() && static_cast<uint8_t>(enc.back()) == si;
  }
  closeShift();
  // Bytes after the last character (a cut character, trailing shift bytes) stay as they
  // are.
  const uint64_t tail = length - (nu ? text.offsets[nu] : 0);
  if (tail) {
    const uint64_t room = cap - n;
    const uint64_t k = tail < room ? tail : room;
    putBytes(out + n, src + length - tail, k);
    n += k;
    if (k < tail) ctx->status = LXK_STATUS_OUTPUT_CUT;
  }
  return n;
}

// ---- AL32UTF8 with simple mappings: ASCII runs by the vector forms, two-byte characters
// by table, three-byte characters of a block without mappings copied, the rest through
// ICU's simple mappings. ----

struct Utf8Map {
  // For each code point U+0080..U+07FF: its mapped form's UTF-8 bytes and length.
  uint8_t bytes[0x800 - 0x80][4];
  // For each block of three-byte sequences (bit b1 & 0x3F of word b0 & 0x0F: the lead byte
  // b0 and the second byte b1): set when every well-formed sequence of the block maps to
  // itself, so that a sequence of the block whose last two bytes are continuation bytes is
  // copied as it is (the ill-formed ones too, whose bytes pass unchanged one by one).
  uint64_t unmapped3[16];
};

inline int encodeUtf8(UChar32 c, uint8_t* b) {
  if (c < 0x10000) return static_cast<int>(lxk::utf8::putUnit(b, static_cast<uint32_t>(c)));
  b[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
  b[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
  b[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  b[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

const Utf8Map& utf8Map(bool upper) {
  static const Utf8Map* maps = [] {
    auto* m = new Utf8Map[2];
    for (int k = 0; k < 2; ++k) {
      const auto map = [k](UChar32 c) { return k ? u_toupper(c) : u_tolower(c); };
      for (UChar32 c = 0x80; c < 0x800; ++c) {
        uint8_t* b = m[k].bytes[c - 0x80];
        b[3] = static_cast<uint8_t>(encodeUtf8(map(c), b));
      }
      // A block's well-formed sequences are the code points (b0 & 0x0F) << 12 |
      // (b1 & 0x3F) << 6 | 0..63 from U+0800 on, surrogates excepted.
      for (int lead = 0; lead < 16; ++lead) {
        m[k].unmapped3[lead] = 0;
        for (int second = 0; second < 64; ++second) {
          bool unmapped = true;
          const UChar32 first = lead << 12 | second << 6;
          for (UChar32 c = first; c < first + 64 && unmapped; ++c)
            if (c >= 0x800 && !U_IS_SURROGATE(c)) unmapped = map(c) == c;
          if (unmapped) m[k].unmapped3[lead] |= uint64_t{1} << second;
        }
      }
    }
    return m;
  }();
  return maps[upper ? 1 : 0];
}

// Length of the well-formed UTF-8 sequence at s (at most n bytes), 0 when there is none.
inline int utf8Sequence(const uint8_t* s, uint64_t n, UChar32& c) {
  const uint8_t b0 = s[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  if (b0 < 0xC2 || b0 > 0xF4) return 0;
  if (b0 < 0xE0) {
    if (n < 2 || (s[1] & 0xC0) != 0x80) return 0;
    c = ((b0 & 0x1F) << 6) | (s[1] & 0x3F);
    return 2;
  }
  if (b0 < 0xF0) {
    if (n < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return 0;
    if ((b0 == 0xE0 && s[1] < 0xA0) || (b0 == 0xED && s[1] > 0x9F)) return 0;
    c = ((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    return 3;
  }
  if (n < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80) return 0;
  if ((b0 == 0xF0 && s[1] < 0x90) || (b0 == 0xF4 && s[1] > 0x8F)) return 0;
  c = ((b0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  return 4;
}

inline bool continuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

[[gnu::cold, gnu::noinline]] uint64_t cutAt(uint64_t n, NlsContext* ctx) {
  ctx->status = LXK_STATUS_OUTPUT_CUT;
  return n;
}

uint64_t convertUtf8Simple(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t length,
                           bool upper, NlsContext* ctx) {
  const uint8_t lo = upper ? 'a' : 'A';
  const Utf8Map& map = utf8Map(upper);
  const lxk::simd::Kernels& forms = lxk::simd::active();
  uint64_t i = 0, n = 0;
  // The vector steps of the dispatch where out lies apart from src and holds the rest of the
  // source (their mappings keep lengths); after a step they do not cover, the general path
  // takes the next sixteen bytes.
#if defined(LXK_SSE2)
  const auto o = reinterpret_cast<uintptr_t>(out), s = reinterpret_cast<uintptr_t>(src);
  const bool apart = o + cap <= s || s + length <= o;
  uint64_t generalUntil = 0;
#endif
  while (i < length) {
#if defined(LXK_SSE2)
    if (apart && i >= generalUntil && length - i >= 17 && cap - n >= length - i) {
      const uint64_t from = i;
      i = forms.caseUtf8(out + n, src, length, i, upper);
      n += i - from;
      if (i == length) break;
      generalUntil = i + 16;
    }
#endif
    if (src[i] < 0x80) {
      // An ASCII run. The vector forms also write bytes past the run (the source's, as they
      // are or mapped, which maps them again as it should), which only out == src with an
      // output that no longer keeps pace with the source forbids.
      const uint64_t room = std::min(length - i, cap - n);
      uint64_t k = 0;
      if (out != src || n == i) {
        // A run that ends within its first word (a space between words of other scripts)
        // without the call.
        if constexpr (std::endian::native == std::endian::little) {
          if (room >= 8) {
            uint64_t x;
            memcpy(&x, src + i, 8);
            if (const uint64_t high = x & kHighBits) {
              k = static_cast<uint64_t>(__builtin_ctzll(high)) / 8;
              const uint64_t run = (uint64_t{1} << (8 * k)) - 1;
              x = (asciiCase8(x, lo) & run) | (x & ~run);
              memcpy(out + n, &x, 8);
            }
          }
        }
        if (k == 0) k = forms.caseAscii(out + n, src + i, room, lo);
      } else {
        for (; k < room && src[i + k] < 0x80; ++k) {
          const uint8_t c = src[i + k];
          out[n + k] = static_cast<uint8_t>(static_cast<uint8_t>(c - lo) < 26 ? c ^ 0x20 : c);
        }
      }
      i += k;
      n += k;
      if (i == length) break;
      if (src[i] < 0x80) return cutAt(n, ctx);
    }
    const uint8_t b0 = src[i];
    if (b0 >= 0xC2 && b0 <= 0xDF && length - i >= 2 && continuation(src[i + 1])) {
      // Two-byte characters by table.
      const uint8_t* m = map.bytes[(((b0 & 0x1F) << 6) | (src[i + 1] & 0x3F)) - 0x80];
      const uint64_t mlen = m[3];
      if (mlen > cap - n) return cutAt(n, ctx);
      out[n] = m[0];
      if (mlen > 1) out[n + 1] = m[1];
      if (mlen > 2) out[n + 2] = m[2];
      n += mlen;
      i += 2;
      continue;
    }
    if ((b0 & 0xF0) == 0xE0 && length - i >= 3 && cap - n >= 3 && continuation(src[i + 1]) &&
        continuation(src[i + 2]) && (map.unmapped3[b0 & 0x0F] >> (src[i + 1] & 0x3F) & 1)) {
      // Three bytes of a block without mappings (CJK, kana, Hangul, ...) as they are.
      const uint8_t b1 = src[i + 1], b2 = src[i + 2];
      out[n] = b0;
      out[n + 1] = b1;
      out[n + 2] = b2;
      n += 3;
      i += 3;
      continue;
    }
    UChar32 c;
    const int len = utf8Sequence(src + i, length - i, c);
    uint8_t buf[4];
    const uint8_t* m;
    int mlen;
    if (len == 0) {  // not well-formed: the byte as it is
      m = src + i;
      mlen = 1;
    } else {
      mlen = encodeUtf8(upper ? u_toupper(c) : u_tolower(c), buf);
      m = buf;
    }
    if (static_cast<uint64_t>(mlen) > cap - n) return cutAt(n, ctx);
    for (int k = 0; k < mlen; ++k) out[n + k] = m[k];
    n += mlen;
    i += len ? len : 1;
  }
  return n;
}

// ---- AL32UTF8 with full mappings: ICU's UTF-8 case mapping over whole stretches ----

// ICU's full mapping of src[0, length) into out (within cap, and src not overlapping it);
// ill-formed bytes pass through unchanged. A result that does not fit is cut after its last
// whole character within the capacity (ICU writes the first cap bytes) and reported.
// *cut tells whether it was.
uint64_t icuUtf8Case(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t length, bool upper,
                     const char* locale, bool* cut, NlsContext* ctx) {
  const auto* in = reinterpret_cast<const char*>(src);
  auto* o = reinterpret_cast<char*>(out);
  const int32_t room = cap > INT32_MAX ? INT32_MAX : static_cast<int32_t>(cap);
  const auto len = static_cast<int32_t>(length);
  UErrorCode e = U_ZERO_ERROR;
  const int32_t n = upper ? icu::CaseMap::utf8ToUpper(locale, 0, in, len, o, room, nullptr, e)
                          : icu::CaseMap::utf8ToLower(locale, 0, in, len, o, room, nullptr, e);
  uint64_t k = static_cast<uint64_t>(n);
  if (U_FAILURE(e) && e != U_BUFFER_OVERFLOW_ERROR) {  // not mapped: the source as it is
    k = length;
    if (k <= cap && k) memcpy(out, src, k);
  }
  *cut = k > cap;
  if (!*cut) return k;
  ctx->status = LXK_STATUS_OUTPUT_CUT;
  if (U_FAILURE(e) && e != U_BUFFER_OVERFLOW_ERROR) memcpy(out, src, cap);
  return static_cast<uint64_t>(lxptmutf8(out, out + cap) - out);
}

// Under every language but Turkish and Azeri (whose i differs) an ASCII letter's full
// mapping is its simple one, and no casing context (final sigma, dots above, Greek accents)
// reaches across a space. So the ASCII stretches that end at a space go through the simple
// conversion, and ICU maps the rest: from such a space up to a space among sixteen ASCII
// bytes, so that text in other scripts takes few calls.
bool asciiIsSimple(const char* locale) {
  for (const char* l : {"tr", "tur", "az", "aze"})
    if (strcmp(locale, l) == 0) return false;
  return true;
}

// The first byte from i on with its high bit set, or n.
inline uint64_t firstHigh(const uint8_t* s, uint64_t i, uint64_t n) {
  for (; n - i >= 8; i += 8) {
    uint64_t x;
    memcpy(&x, s + i, 8);
    if (x & kHighBits) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

uint64_t convertUtf8Simple(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t length,
                           bool upper, NlsContext* ctx);

uint64_t convertUtf8Full(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t length,
                         bool upper, const char* locale, NlsContext* ctx) {
  bool cut = false;
  if (!asciiIsSimple(locale)) return icuUtf8Case(out, cap, src, length, upper, locale, &cut, ctx);
  uint64_t i = 0, n = 0;
  while (i < length) {
    const uint64_t f = firstHigh(src, i, length);
    uint64_t a = f;  // the ASCII stretch [i, a)
    if (f < length) {
      while (a > i && src[a - 1] != ' ') --a;
    }
    if (a > i) {
      const uint64_t k = convertUtf8Simple(out + n, cap - n, src + i, a - i, upper, ctx);
      n += k;
      if (k < a - i) return n;  // cut, and reported
      i = a;
    }
    if (i == length) break;
    uint64_t b = length;  // ICU's stretch [i, b): up to a space among 16 ASCII bytes
    for (uint64_t q = f + 1; length - q >= 16; q += 8) {
      uint64_t x, y;
      memcpy(&x, src + q, 8);
      memcpy(&y, src + q + 8, 8);
      if ((x | y) & kHighBits) continue;
      if (const void* sp = memchr(src + q, ' ', 16)) {
        b = static_cast<uint64_t>(static_cast<const uint8_t*>(sp) - src);
        break;
      }
    }
    n += icuUtf8Case(out + n, cap - n, src + i, b - i, upper, locale, &cut, ctx);
    if (cut) return n;
    i = b;
  }
  return n;
}

// ---- AL32UTF8 INITCAP with full mappings ----

// A UCaseMap for title-casing whole stretches under a locale; one per thread (its break
// iterator holds the text of the last call), reopened when the locale changes.
UCaseMap* titleMap(const char* locale) {
  struct Map {
    std::string locale;
    UCaseMap* map = nullptr;
    ~Map() { ucasemap_close(map); }
  };
  thread_local Map m;
  if (m.map == nullptr || m.locale != locale) {
    ucasemap_close(m.map);
    UErrorCode e = U_ZERO_ERROR;
    m.map = ucasemap_open(locale, U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, &e);
    if (U_FAILURE(e)) {
      ucasemap_close(m.map);
      m.map = nullptr;
    }
    m.locale = locale;
  }
  return m.map;
}

// An ASCII letter or digit.
constexpr bool asciiAlnum(uint8_t b) {
  return (b >= '0' && b <= '9') || static_cast<uint8_t>((b | 0x20) - 'a') < 26;
}

// The characters of two and three bytes that a word may hold and still be title-cased
// here, under a language: a two-byte character whose full title and lower forms on their
// own are one character each and whose mappings depend on no context (capital sigma,
// marks and Dutch i with acute are left to ICU), with those forms; a three-byte character
// of a block where no character changes under any case mapping and none is a mark, copied.
struct TitleTable {
  struct Forms {
    uint8_t title[4], lower[4];
    uint8_t titleLen, lowerLen;  // 0 when the character is left to ICU
    bool alnum, mark;
  };
  Forms two[0x800 - 0x80];
  uint64_t copied3[16];  // bit (b1 & 0x3F) of word (b0 & 0x0F), as Utf8Map's unmapped3
  uint64_t alnum3[16];   // likewise: every character of the block is a letter or digit
};

// One character's full mapping under locale, as UTF-8 of a single character; 0 when it is
// not one.
int fullForm(const char* locale, UChar32 c, bool title, uint8_t* b) {
  char16_t u[2], m[8];
  int32_t k = 0;
  U16_APPEND_UNSAFE(u, k, c);
  UErrorCode e = U_ZERO_ERROR;
  const int32_t n = title ? icu::CaseMap::toTitle(
                                locale, U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT,
                                nullptr, u, k, m, 8, nullptr, e)
                          : icu::CaseMap::toLower(locale, 0, u, k, m, 8, nullptr, e);
  if (U_FAILURE(e) || n < 1 || n > 2) return 0;
  int32_t at = 0;
  UChar32 r;
  U16_NEXT(m, at, n, r);
  if (at != n || U_IS_SURROGATE(r)) return 0;
  return encodeUtf8(r, b);
}

const TitleTable& titleTable(CaseLanguage lang) {
  static std::once_flag once[kCaseLanguages];
  static TitleTable tables[kCaseLanguages];
  TitleTable& t = tables[static_cast<int>(lang)];
  std::call_once(once[static_cast<int>(lang)], [&] {
    const char* locale = kCaseLocale[static_cast<int>(lang)];
    for (UChar32 c = 0x80; c < 0x800; ++c) {
      TitleTable::Forms& f = t.two[c - 0x80];
      f.titleLen = f.lowerLen = 0;
      f.alnum = u_isalnum(c);
      f.mark = isMark(c);
      if (isMark(c) || c == 0x3A3 || (lang == CaseLanguage::Dutch && (c == 0xCD || c == 0xED)))
        continue;
      const int tl = fullForm(locale, c, true, f.title), ll = fullForm(locale, c, false, f.lower);
      if (tl == 0 || ll == 0) continue;
      f.titleLen = static_cast<uint8_t>(tl);
      f.lowerLen = static_cast<uint8_t>(ll);
    }
    for (int lead = 0; lead < 16; ++lead) {
      t.copied3[lead] = t.alnum3[lead] = 0;
      for (int second = 0; second < 64; ++second) {
        bool copied = true, alnum = true;
        const UChar32 first = lead << 12 | second << 6;
        for (UChar32 c = first; c < first + 64; ++c) {
          if (c < 0x800 || U_IS_SURROGATE(c)) continue;
          copied = copied && !isMark(c) && !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEMAPPED);
          alnum = alnum && u_isalnum(c);
        }
        if (copied) t.copied3[lead] |= uint64_t{1} << second;
        if (alnum) t.alnum3[lead] |= uint64_t{1} << second;
      }
    }
  });
  return t;
}

// INITCAP by mapFull's words, read from the UTF-8 source as it stands: a word whose every
// byte is ASCII is title-cased here (unless the language treats its i or IJ differently);
// any other goes on its own to ICU's UTF-8 title casing, which maps it as mapFull's call
// maps it in UTF-16. A byte that does not decode is copied and ends the word before it, as
// convertGeneric's pieces do. Returns false (having written some output) only when ICU
// fails, for the general conversion to start again.
bool convertUtf8Initcap(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t length,
                        const char* locale, uint64_t& result, NlsContext* ctx) {
  const CaseLanguage lang = caseLanguage(locale);
  UCaseMap* map = titleMap(locale);
  if (map == nullptr) return false;
  const TitleTable& table = titleTable(lang);
  uint64_t n = 0;
  // The word (or the text before the first word of a piece) [seg, i): title it when it is a
  // word; plain when every character of it maps here.
  uint64_t seg = 0;
  bool title = false, plain = true, inWord = false;
  bool cut = false;
  const auto flush = [&](uint64_t end) {
    const uint64_t len = end - seg, room = cap - n;
    if (len == 0) return true;
    if (plain) {
      for (uint64_t j = seg; j < end;) {
        const uint8_t b = src[j];
        const bool up = j == seg && title;
        if (b < 0x80) {
          if (n == cap) return cut = true;
          out[n++] = static_cast<uint8_t>(
              static_cast<uint8_t>((b | 0x20) - 'a') < 26 ? (up ? b & ~0x20 : b | 0x20) : b);
          ++j;
          continue;
        }
        if (b >= 0xE0) {
          if (cap - n < 3) return cut = true;
          memcpy(out + n, src + j, 3);
          n += 3;
          j += 3;
          continue;
        }
        const TitleTable::Forms& f = table.two[(((b & 0x1F) << 6) | (src[j + 1] & 0x3F)) - 0x80];
        const uint8_t* m = up ? f.title : f.lower;
        const uint64_t w = up ? f.titleLen : f.lowerLen;
        if (cap - n < w) return cut = true;
        memcpy(out + n, m, w);
        n += w;
        j += 2;
      }
      return true;
    }
    UErrorCode e = U_ZERO_ERROR;
    const int32_t r = room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room);
    const auto* in = reinterpret_cast<const char*>(src + seg);
    auto* o = reinterpret_cast<char*>(out + n);
    const int32_t m = title ? ucasemap_utf8ToTitle(map, o, r, in, static_cast<int32_t>(len), &e)
                            : ucasemap_utf8ToLower(map, o, r, in, static_cast<int32_t>(len), &e);
    if (e == U_BUFFER_OVERFLOW_ERROR || (U_SUCCESS(e) && static_cast<uint64_t>(m) > room)) {
      // ICU wrote the first r bytes of the well-formed result: keep its whole characters.
      uint64_t k = 0;
      while (k < static_cast<uint64_t>(r)) {
        const uint8_t b = out[n + k];
        const uint64_t w = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (k + w > static_cast<uint64_t>(r)) break;
        k += w;
      }
      n += k;
      cut = true;
      return true;
    }
    if (U_FAILURE(e)) return false;
    n += static_cast<uint64_t>(m);
    return true;
  };
  const bool turkic = lang == CaseLanguage::Turkic, dutch = lang == CaseLanguage::Dutch;
  for (uint64_t i = 0; i < length;) {
    const uint8_t b = src[i];
    UChar32 c = b;
    const int len = b < 0x80 ? 1 : utf8Sequence(src + i, length - i, c);
    // What the character is for the word rule, and whether its word may still map here.
    bool mark = false, alnum = false, fast = false;
    if (b < 0x80) {
      alnum = asciiAlnum(b);
      fast = !(turkic && (b | 0x20) == 'i');
    } else if (len == 2) {
      const TitleTable::Forms& f = table.two[c - 0x80];
      mark = f.mark;
      alnum = f.alnum;
      fast = f.titleLen != 0;
    } else if (len == 3 && (table.copied3[b & 0x0F] >> (src[i + 1] & 0x3F) & 1)) {
      alnum = (table.alnum3[b & 0x0F] >> (src[i + 1] & 0x3F) & 1) || u_isalnum(c);
      fast = true;
    } else if (len != 0) {
      mark = isMark(c);
      alnum = u_isalnum(c);
    }
    const bool raw = len == 0;
    if (raw || (alnum && !inWord)) {
      if (!flush(i)) return false;
      if (cut) break;
      seg = i;
      title = alnum;
      plain = !(dutch && (b | 0x20) == 'i');
    }
    if (raw) {  // a byte that does not decode, copied; the next piece begins after it
      if (n == cap) {
        cut = true;
        break;
      }
      out[n++] = b;
      seg = ++i;
      inWord = false;
      continue;
    }
    if (!mark) inWord = alnum;
    if (!fast) plain = false;
    i += static_cast<uint64_t>(len);
  }
  if (!cut && !flush(length)) return false;
  if (cut) ctx->status = LXK_STATUS_OUTPUT_CUT;
  result = n;
  return true;
}

#if defined(LXK_SSE2)
// ---- Short AL32UTF8 rows with simple mappings, sixteen bytes a vector ----

inline __m128i bytes16(int b) {
  return _mm_set1_epi8(static_cast<char>(b));
}

// Sixteen bytes v of a row and, in each lane of prev, the byte before v's. Under simple
// mappings an ASCII letter and the second byte of a letter U+00C0..U+00FE (lead byte C3)
// change case by bit 0x20 alone, except U+00D7 and U+00F7 (signs) and U+00DF (keeps its
// form); U+00FF upper-cases to U+0178. Returns v with those bits flipped; adds to bad a
// lane with its high bit set for every byte this does not cover: a byte from 0x80 that is
// neither C3 nor the byte after one, a C3 not followed by a continuation byte, and under
// UPPER the BF of U+00FF.
template <bool Upper>
[[gnu::always_inline]] inline __m128i caseVector(__m128i v, __m128i prev, __m128i& bad) {
  // Signed compares: bytes from 0x80 are negative. A byte in [lo, lo + k) is one whose
  // sum with 0x80 - lo is below -128 + k.
  const auto in = [](__m128i x, int lo, int k) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, bytes16(0x80 - lo)), bytes16(k - 128));
  };
  const __m128i lead = _mm_cmpeq_epi8(v, bytes16(0xC3));
  const __m128i second = _mm_cmpeq_epi8(prev, bytes16(0xC3));
  const __m128i cont = _mm_cmplt_epi8(v, bytes16(Upper ? 0xBF : 0xC0));
  bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(_mm_or_si128(lead, second), v),
                                       _mm_andnot_si128(cont, second)));
  const __m128i letter = Upper ? in(v, 'a', 26) : in(v, 'A', 26);
  const __m128i secondLetter =
      _mm_andnot_si128(_mm_cmpeq_epi8(v, bytes16(Upper ? 0xB7 : 0x97)),
                       _mm_and_si128(second, Upper ? in(v, 0xA0, 31) : in(v, 0x80, 31)));
  return _mm_xor_si128(v, _mm_and_si128(_mm_or_si128(letter, secondLetter), bytes16(0x20)));
}

// A row of 1 to 64 bytes (cap >= n) that holds only ASCII and U+00C0..U+00FF, converted
// with vectors: returns n. Any other row writes nothing and returns 0, for the general
// conversion. Every byte is read before the first is written, so out may be src; only
// the row's n bytes are written.
template <bool Upper>
uint64_t convertUtf8Short(uint8_t* out, const uint8_t* src, uint64_t n) {
  __m128i bad = _mm_setzero_si128();
  if (n < 16) {
    const __m128i v = lxk::loadShort(src, static_cast<uint32_t>(n));
    // A C3 in the last lane has a zero after it, which is no continuation byte.
    const __m128i r = caseVector<Upper>(v, _mm_slli_si128(v, 1), bad);
    if (_mm_movemask_epi8(bad)) return 0;
    lxk::storeShort(out, r, static_cast<uint32_t>(n));
    return n;
  }
  // Whole vectors from the start, the last one ending with the row (overlapping the one
  // before it unless n is a multiple of 16).
  const uint64_t last = n - 16;
  __m128i r[4];
  const __m128i v = lxk::load16(src);
  r[0] = caseVector<Upper>(v, _mm_slli_si128(v, 1), bad);
  uint64_t k = 1;
  for (uint64_t at = 16; at < last; at += 16)
    r[k++] = caseVector<Upper>(lxk::load16(src + at), lxk::load16(src + at - 1), bad);
  if (last) r[k] = caseVector<Upper>(lxk::load16(src + last), lxk::load16(src + last - 1), bad);
  if (_mm_movemask_epi8(bad) | (src[n - 1] == 0xC3)) return 0;
  for (uint64_t i = 0; i < k; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), r[i]);
  if (last) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last), r[k]);
  return n;
}

#endif  // LXK_SSE2

// lxsCnvCase past its lean case: every set, operation and length.
[[gnu::noinline]] uint64_t convertCase(void* out, uint64_t cap, const void* src, uint64_t length,
                                       uint32_t flags, const CharsetHandle* handle,
                                       NlsContext* ctx) {
  // The registry entry straight from the handle when it carries one, without a call.
  const Charset* cs = handle && handle->nlsCharset ? static_cast<const Charset*>(handle->nlsCharset)
                                                   : lxnls::charsetOf(handle);
  auto* o = static_cast<uint8_t*>(out);
  const auto* s = static_cast<const uint8_t*>(src);
  if (length == 0) return 0;
  if (o == nullptr) cap = 0;
  const Op op = opOf(flags);
  const bool simple = flags & LXK_CASE_SIMPLE;
  if (cs == nullptr) {
    const uint64_t k = length < cap ? length : cap;
    if (k) memmove(o, s, k);
    if (k < length) ctx->status = LXK_STATUS_OUTPUT_CUT;
    return k;
  }
  if (cs->kind == Kind::Utf8 && (op == Op::Upper || op == Op::Lower)) {
    if (simple) return convertUtf8Simple(o, cap, s, length, op == Op::Upper, ctx);
    if (length <= INT32_MAX && o != s)
      return convertUtf8Full(o, cap, s, length, op == Op::Upper, localeOf(handle).c_str(), ctx);
  }
  const auto ou = reinterpret_cast<uintptr_t>(o), su = reinterpret_cast<uintptr_t>(s);
  if (cs->kind == Kind::Utf8 && op == Op::Initcap && !simple && length <= INT32_MAX && o &&
      (ou + cap <= su || su + length <= ou)) {
    uint64_t n;
    if (convertUtf8Initcap(o, cap, s, length, localeOf(handle).c_str(), n, ctx)) return n;
  }
  return convertGeneric(*cs, o, cap, s, length, op, simple, handle, ctx);
}

}  // namespace

extern "C" {

uint64_t lxsCnvSimple(void* out, const void* src, uint64_t n, uint32_t flags,
                      const CharsetHandle* handle, NlsContext* /*ctx*/) {
  const Charset* cs = lxnls::charsetOf(handle);
  auto* o = static_cast<uint8_t*>(out);
  const auto* s = static_cast<const uint8_t*>(src);
  const Op op = opOf(flags);
  if (n == 0) return 0;
  if (cs == nullptr || op == Op::None || !hasOneByteChars(cs->kind)) {
    if (o != s) memmove(o, s, n);
    return n;
  }
  const ByteTables& t = tablesOf(*cs);
  bool inWord = false;
  if (cs->kind == Kind::SingleByte) {
    if (op == Op::Initcap || (flags & LXK_CASE_LINGUISTIC))
      convertBytesFull(*cs, o, s, n, op, t, handle);
    else
      convertBytes(o, s, n, op, t, inWord);
    return n;
  }
  // Multibyte sets: only one-byte characters change; a multibyte character (and, in a
  // shift-sensitive set, anything in double-byte mode) is copied as it is and counts as a
  // letter for the word rule.
  const CharsetData* d = cs->data;
  const bool shift = cs->kind == Kind::ShiftEbcdic;
  const uint64_t dbw = cs->maxCharWidth > 1 ? cs->maxCharWidth : 2;
  bool doubleByte = false;
  for (uint64_t i = 0; i < n;) {
    const uint8_t b = s[i];
    uint64_t w;
    if (shift && (b == cs->shiftOutByte || b == cs->shiftInByte)) {
      doubleByte = b == cs->shiftOutByte;
      o[i] = b;
      ++i;
      continue;
    }
    if (shift)
      w = doubleByte ? dbw : 1;
    else
      w = (d->classTable.entry[b] & 3u) + 1;
    if (w == 1 && !doubleByte && t.oneByte[b]) {
      convertBytes(o + i, s + i, 1, op, t, inWord);
      ++i;
      continue;
    }
    if (w > n - i) w = n - i;
    if (o != s) memmove(o + i, s + i, w);
    i += w;
    inWord = true;
  }
  return n;
}

uint64_t lxsCnvCase(void* out, uint64_t cap, const void* src, uint64_t length, uint32_t flags,
                    const CharsetHandle* handle, NlsContext* ctx) {
  // The lean case: a row of 1 to 64 bytes that fits, in AL32UTF8 (the registry entry the
  // handle carries) under simple UPPER or LOWER. Everything else, and a row the vectors do
  // not cover, out of line, so that the lean case saves no registers.
#if defined(LXK_SSE2)
  const auto* cs = handle ? static_cast<const Charset*>(handle->nlsCharset) : nullptr;
  auto* o = static_cast<uint8_t*>(out);
  const auto* s = static_cast<const uint8_t*>(src);
  const uint32_t choice = flags & LXK_CASE_CHOICE;
  if (cs != nullptr && cs->kind == Kind::Utf8 && (flags & LXK_CASE_SIMPLE) && length - 1 < 64 &&
      cap >= length && o != nullptr && (s[0] < 0x80 || s[0] == 0xC3)) {
    // (A row that opens with another character, as text in most other scripts does, is
    // not tried.) The choice bits are read as opOf reads them: INITCAP first, then UPPER, then
    // LOWER.
    uint64_t n = 0;
    if ((choice & (LXK_CASE_INITCAP | LXK_CASE_UPPER)) == LXK_CASE_UPPER)
      n = convertUtf8Short<true>(o, s, length);
    else if (choice == LXK_CASE_LOWER)
      n = convertUtf8Short<false>(o, s, length);
    if (n) return n;
  }
#endif
  return convertCase(out, cap, src, length, flags, handle, ctx);
}

}  // extern "C"
