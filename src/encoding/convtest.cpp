// The conversion test: without converting, what converting a string from its set into
// another would do: 0 (every character keeps its bytes), the converted byte length (bytes
// change, nothing is lost) or minus it (a character would become the target's
// replacement). It reads the two sets' CharsetData (class table, byteToUnicode, the
// from-Unicode table) and calls the library's per-set converters of one character.
#include "encoding/convtest.h"

#include <string.h>

#include <initializer_list>
#include <type_traits>

#include "encoding/ascii_run.h"
#include "frame/nls.h"
#include "frame/simd.h"
#include "frame/words.h"
#include "lxk/lxk.h"

namespace {

enum Verdict : int { Unchanged = 0, Changed = 1, Lost = 2 };

constexpr uint32_t kNoValue = 0xFFFD;

inline bool isPair(uint32_t code) {
  return (code & 0xFC00FC00u) == 0xD800DC00u;
}
inline bool loneSurrogate(uint32_t code) {
  return (code & 0xFFFFF800u) == 0xD800;
}
inline uint32_t codePoint(uint32_t pair) {
  return 0x10000 + (((pair >> 16) - 0xD800) << 10) + ((pair & 0xFFFF) - 0xDC00);
}

inline uint32_t classWidth(const CharsetData* d, uint8_t lead) {
  return (d->classTable.entry[lead] & 3u) + 1u;
}

inline uint32_t numberWidth(uint32_t v) {
  return v < 0x100 ? 1 : v < 0x10000 ? 2 : v <= 0xFFFFFF ? 3 : 4;
}

using lxk::encoding::asciiEnd;

// ---- Suspect bytes of single-byte sources ----

struct Suspects {
  uint8_t bits[16];  // bytes 0x80-0xFF, bit b & 7 of byte (b - 0x80) >> 3
  constexpr Suspects(std::initializer_list<uint8_t> bytes) : bits() {
    for (uint8_t b : bytes) bits[(b - 0x80) >> 3] |= static_cast<uint8_t>(1u << (b & 7));
  }
  constexpr Suspects(uint8_t from, uint8_t to) : bits() {
    for (uint32_t b = from; b <= to; ++b)
      bits[(b - 0x80) >> 3] |= static_cast<uint8_t>(1u << (b & 7));
  }
  bool has(uint8_t b) const { return b >= 0x80 && (bits[(b - 0x80) >> 3] >> (b & 7)) & 1; }
};

constexpr Suspects kC1(0x80, 0x9F);
constexpr Suspects k45{0x81, 0x8A, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9D, 0x9E};
constexpr Suspects k170{0x81, 0x83, 0x88, 0x90, 0x98};
constexpr Suspects k171{0x98};
constexpr Suspects k174{0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,
                        0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xD2, 0xFF};
constexpr Suspects k175{0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
                        0xCA, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFB, 0xFC, 0xFF};
constexpr Suspects k177{0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E};
constexpr Suspects k178{0x81, 0x8D, 0x8F, 0x90, 0x9D};
constexpr Suspects k179{0x81, 0x83, 0x88, 0x8A, 0x8C, 0x90, 0x98, 0x9A, 0x9C, 0x9F, 0xA1, 0xA5};

const Suspects* suspectsOf(uint32_t id) {
  switch (id) {
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 46:
    case 47:
    case 48:
      return &kC1;
    case 45:
      return &k45;
    case 170:
      return &k170;
    case 171:
      return &k171;
    case 174:
      return &k174;
    case 175:
      return &k175;
    case 177:
      return &k177;
    case 178:
      return &k178;
    case 179:
      return &k179;
    default:
      return nullptr;
  }
}

// ---- From-Unicode table ----

inline const uint8_t* fromUnicode(const CharsetData* d) {
  return reinterpret_cast<const uint8_t*>(d) + LXK_CHARSET_DATA_TABLES + d->fromUnicodeOffset;
}

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// The set bits of a word of a sparse row's bitmap, by the platform's 4-bit counts where the
// processor has no popcount instruction, and by that instruction where it has one (the
// walks that use it are compiled for it, below).
struct NibbleCount {
  static uint32_t bits(uint64_t x) {
    uint32_t n = 0;
    for (; x; x >>= 4) n += lxcsbm[x & 15];
    return n;
  }
};
#if defined(LXK_X86_FORMS)
struct PopcntCount {
  __attribute__((target("popcnt"))) static uint32_t bits(uint64_t x) {
    return static_cast<uint32_t>(__builtin_popcountll(x));
  }
};
#endif

// The byte length of a BMP code in a two-level table, 0 when unmapped. fixed4: every mapped
// code takes four bytes (a UTF-32 plane). A mapped low byte's rank in a sparse row is the
// row's count of codes before its word plus the bits below it in the word; a row whose
// encodings all fill the row's width (flag 0x80) needs no look at the encoding.
template <class Count>
[[gnu::always_inline]] inline uint32_t tableLength(const uint8_t* table, uint32_t code,
                                                   bool fixed4) {
  const uint8_t* e = table + (code >> 8) * 8;
  const uint8_t flags = e[5];
  if (flags == 0) return 0;
  const uint32_t w = flags & 0xF, lo = code & 0xFF;
  const uint8_t* row = table + load32(e);
  const uint8_t* enc;
  if (flags & 0x20) {
    const uint32_t word = lo >> 6, bit = lo & 63;
    const uint64_t bits = load64(row + 8 * word);
    if (!((bits >> bit) & 1)) return 0;
    if (flags & 0x80) return w;
    enc = row + 32 + (row[static_cast<int32_t>(word) - 4] + Count::bits(bits & lxcsbmr[bit])) * w;
  } else {
    if (flags & 0x80) return w;
    enc = row + lo * w;
  }
  if (fixed4) return 4;
  if ((flags & 0x40) && enc[0]) return 4;
  if (w == 2) return enc[0] ? 2 : 1;
  // Without a branch: a row's codes of each length may come in any order in the text.
  if (w == 3) return 3 - (enc[0] == 0) - ((enc[0] | enc[1]) == 0);
  uint32_t len = w;
  for (uint32_t i = 0; i + 1 < w && enc[i] == 0; ++i) --len;
  return len ? len : 1;
}

// A single-byte target's byte for a BMP code (dense one-byte rows).
inline uint8_t singleByteOf(const uint8_t* table, uint32_t code) {
  return table[load32(table + (code >> 8) * 8) + (code & 0xFF)];
}

// ---- The target ----

using FromUnicode = uint32_t (*)(const CharsetData*, uint8_t*, uint32_t, uint32_t, NlsContext*);
using ToUnicode = uint32_t (*)(const CharsetData*, const uint8_t*, uint64_t);

enum class Width { Utf8, Utf8Pairs, Utf16, Utfe, Utf32, Table };

struct Target {
  const CharsetData* d;
  const uint8_t* table;  // the from-Unicode table
  Width width;
  FromUnicode from;
  bool singleByte;
  uint8_t sbRepl;
  uint32_t replCode;  // the Unicode value of the replacement byte of a single-byte target

  explicit Target(const CharsetData* t)
      : d(t), table(fromUnicode(t)), sbRepl(t->singleByteReplacement) {
    singleByte = t->maxEncodedWidth == 1;
    replCode = singleByte && sbRepl ? t->byteToUnicode[sbRepl] : kNoValue;
    switch (t->charsetId) {
      case LXK_ID_AL32UTF8:
        width = Width::Utf8, from = lxcsu2mAL32UTF8;
        break;
      case LXK_ID_UTF8:
        width = Width::Utf8Pairs, from = lxcsu2mUTF8;
        break;
      case LXK_ID_AL16UTF16:
        width = Width::Utf16, from = lxcsu2mAL16UTF16;
        break;
      case LXK_ID_AL16UTF16LE:
        width = Width::Utf16, from = lxcsu2mAL16UTF16LE;
        break;
      case LXK_ID_UTFE:
        width = Width::Utfe, from = lxcsu2mUTFE;
        break;
      default:
        if (t->dataFlags & LXK_DF_UTF32) {
          width = Width::Utf32, from = lxcsu2mUTF32;
        } else {
          width = Width::Table, from = lxcsu2mx;
        }
    }
  }

  // The width of the target's replacement for a source character of len bytes: what a
  // character that does not convert adds.
  uint32_t replacement(uint64_t len) const {
    switch (width) {
      case Width::Utf8:
      case Width::Utf8Pairs:
        return 3;
      case Width::Utf16:
      case Width::Utfe:
        return 2;
      default:
        if (singleByte) return 1;
        if (len == 1 && sbRepl) return 1;
        return numberWidth(d->replacementChar);
    }
  }

  // The code's byte length in the target, or minus the replacement width; a mapped BMP
  // code of a table target read inline.
  template <class Count>
  [[gnu::always_inline]] int64_t W(uint32_t code, uint64_t len) const {
    if (width == Width::Table && code < kNoValue)
      if (const uint32_t n = tableLength<Count>(table, code, false)) return n;
    return widthOf<Count>(code, len);
  }
  template <class Count>
  int64_t widthOf(uint32_t code, uint64_t len) const {
    switch (width) {
      case Width::Utf8:
      case Width::Utf8Pairs:
        if (code < 0x80) return 1;
        if (code < 0x800) return 2;
        if (code <= 0xFFFF) return loneSurrogate(code) ? lost(len) : 3;
        return isPair(code) ? (width == Width::Utf8 ? 4 : 6) : lost(len);
      case Width::Utf16:
        if (code <= 0xFFFF) return loneSurrogate(code) ? lost(len) : 2;
        return isPair(code) ? 4 : lost(len);
      case Width::Utfe:
        // Each UTF-16 unit is one character of this set: a pair takes two of four bytes.
        if (code < 0xA0) return 1;
        if (code < 0x400) return 2;
        if (code < 0x4000) return 3;
        if (code <= 0xFFFF) return loneSurrogate(code) ? lost(len) : 4;
        return isPair(code) ? 8 : lost(len);
      case Width::Utf32: {
        uint32_t cp = code;
        if (code > 0xFFFF) {
          if (!isPair(code)) return lost(len);
          cp = codePoint(code);
        }
        const uint8_t* first = table;
        const int32_t plane = static_cast<int32_t>(load32(first + ((cp >> 16) & 0xFF) * 4));
        if (plane < 0) return lost(len);
        return tableLength<Count>(first + plane, cp & 0xFFFF, true) ? 4 : lost(len);
      }
      case Width::Table:
        if (code == kNoValue) return lost(len);
        if (code > 0xFFFF) {
          // A supplementary character is looked up as itself, never in a BMP row.
          uint8_t buf[8];
          const uint32_t n = isPair(code) ? lxcsu2mx(d, buf, code, 1, nullptr) : 0;
          return n ? n : lost(len);
        }
        if (const uint32_t n = tableLength<Count>(table, code, false)) return n;
        return lost(len);
    }
    return lost(len);
  }
  int64_t lost(uint64_t len) const { return -static_cast<int64_t>(replacement(len)); }
};

// ---- The source ----

struct Source {
  const CharsetData* d;
  uint16_t id;
  bool singleByte;
  bool unicode;  // decodes U+FFFD as the character it is
  ToUnicode to;
  const Suspects* suspects;
  uint8_t rc[4] = {};  // a Unicode source's encoding of U+FFFD
  uint32_t rcLen = 0;

  explicit Source(const CharsetData* s) : d(s), id(s->charsetId) {
    singleByte = s->maxEncodedWidth == 1;
    unicode = true;
    switch (id) {
      case LXK_ID_AL32UTF8:
        to = lxcsm2uAL32UTF8;
        break;
      case LXK_ID_UTF8:
        to = lxcsm2uUTF8;
        break;
      case LXK_ID_AL16UTF16:
        to = lxcsm2uAL16UTF16;
        break;
      case LXK_ID_AL16UTF16LE:
        to = lxcsm2uAL16UTF16LE;
        break;
      case LXK_ID_UTFE:
        to = lxcsm2uUTFE;
        break;
      default:
        unicode = (s->dataFlags & LXK_DF_UTF32) != 0;
        to = unicode ? lxcsm2uUTF32 : lxcsm2ux;
    }
    suspects = singleByte ? suspectsOf(id) : nullptr;
    if (unicode) {
      const uint32_t v = s->replacementChar;
      rcLen = (s->dataFlags & LXK_DF_UTF32) ? 4 : numberWidth(v);
      for (uint32_t k = 0; k < rcLen; ++k) rc[k] = static_cast<uint8_t>(v >> (8 * (rcLen - 1 - k)));
    }
  }

  bool suspect(uint8_t b) const { return suspects && suspects->has(b); }

  // The length of the character at s with left bytes remaining (may exceed left: a cut
  // character). A high surrogate half is one character with its low half where the set
  // stores the halves apart; without its low half it stands alone, unless the string
  // ends first.
  uint64_t length(const uint8_t* s, uint64_t left) const {
    const uint32_t w = classWidth(d, s[0]);
    switch (id) {
      case LXK_ID_UTF8:
        if (s[0] == 0xED && left >= 2 && s[1] >= 0xA0 && s[1] <= 0xAF)
          return left < 6 || lxcsVldUTF8(s, 3, left) == 6 ? 6 : 3;
        return w;
      case LXK_ID_AL16UTF16:
      case LXK_ID_AL16UTF16LE: {
        const bool le = id == LXK_ID_AL16UTF16LE;
        if (left < 2 || (s[le ? 1 : 0] & 0xFC) != 0xD8) return 2;
        if (left < 4) return 4;
        return (s[le ? 3 : 2] & 0xFC) == 0xDC ? 4 : 2;
      }
      case LXK_ID_UTFE:
        if (w == 4 && left >= 4) {
          const uint32_t u = lxcsm2uUTFE(d, s, 4);
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (left < 8) return 8;
            const uint32_t low = classWidth(d, s[4]) == 4 ? lxcsm2uUTFE(d, s + 4, 4) : 0;
            return low >= 0xDC00 && low <= 0xDFFF ? 8 : 4;
          }
        }
        return w;
      default:
        return w;
    }
  }

  // The source's own encoding of U+FFFD at s (len bytes): its replacement character.
  bool isReplacementChar(const uint8_t* s, uint64_t len) const {
    return len == rcLen && s[0] == rc[0] && memcmp(s, rc, len) == 0;
  }
};

inline uint32_t utf8Length(uint32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code <= 0xFFFF ? 3 : 4;
}

// ---- The walk ----

struct Walk {
  const uint8_t* s;
  uint64_t n;  // bytes after the prefix
  uint64_t i = 0;
  uint64_t C = 0;
  int verdict = Unchanged;
  NlsContext* ctx;
  // Mode 1: the replacement character and the run of it at the end.
  bool trailing;
  uint8_t rep[4];
  uint32_t repLen;
  uint64_t T = 0;

  void at(int v) { verdict = v > verdict ? v : verdict; }
  // Accounts one source character of len bytes that adds k converted bytes.
  void add(uint64_t len, uint64_t k) {
    C += k;
    if (trailing) T = (len == repLen && memcmp(s + i, rep, repLen) == 0) ? T + k : 0;
    i += len;
  }
  void addLost(uint64_t len, uint64_t k) {
    verdict = Lost;
    add(len, k);
  }
  bool fits(uint64_t len) {
    if (len <= n - i) return true;
    T = 0;
    ctx->status = LXK_STATUS_CHAR_CUT;
    return false;
  }
  // A run of ASCII bytes between ASCII-compatible sets, each adding per bytes.
  bool asciiRun(uint64_t per, int v) {
    const uint64_t start = i;
    i = asciiEnd(s, i, n);
    const uint64_t k = i - start;
    if (!k) return false;
    C += k * per;
    at(v);
    trailAfter(start, per);
    return true;
  }
  // The trailing run after the characters [start, i) were passed at once, an ASCII space
  // taking per bytes (a replacement that is not one ASCII byte ends any run).
  void trailAfter(uint64_t start, uint64_t per) {
    if (!trailing) return;
    const uint64_t k = i - start;
    uint64_t spaces = 0;
    while (spaces < k && s[i - 1 - spaces] == rep[0]) ++spaces;
    const bool run = repLen == 1 && rep[0] < 0x80;
    T = !run ? 0 : (spaces == k ? T + k * per : spaces * per);
  }
};

void markFffd(const Source& src, const uint8_t* c, uint64_t len, NlsContext* ctx) {
  if (src.isReplacementChar(c, len)) ctx->convFlags = 1000;
}

// A one-byte character decoded by byteToUnicode, into AL32UTF8.
inline void oneByteToUtf8(Walk& w, const Source& src, uint8_t b) {
  const uint32_t code = src.d->byteToUnicode[b];
  if (code == kNoValue || loneSurrogate(code)) {
    w.addLost(1, 3);
    return;
  }
  const uint32_t k = utf8Length(code);
  if (k > 1 || code != b) w.at(Changed);
  if (src.suspect(b)) w.at(Lost);
  w.add(1, k);
}

// Long AL32UTF8 sources: stretches that the vector passes (frame/simd.h) decide at once.
// Into a single-byte target, while nothing is lost, ASCII and the two-byte characters of a
// window of four leads that the target holds (each adding 1, the two-byte ones changing
// bytes); once a character is lost, and into the Unicode targets always, any well-formed
// text, which adds 1 a character into a single-byte target, 2 a unit into UTF-16, its own
// length into AL32UTF8, and into UTF8 that with 6 for each four-byte character. What they
// stop at is walked a character at a time.
enum class Pass : uint8_t { None, SingleByte, Units16, Utf8, Utf8Pairs };

struct BlockPasses {
  static constexpr uint64_t kMinLeft = 64;   // shorter rests are walked as they are
  static constexpr uint64_t kMapLeft = 160;  // the text that pays for building the map
  static constexpr uint64_t kChunk = 4096;   // checked, then counted while in cache
  static constexpr uint64_t kQuiet = 8;      // steps walked plainly after a short pass

  Pass kind;
  const Target* tgt;  // the single-byte target
  uint8_t base = 0;   // the window's first lead; 0 until the map is built
  uint8_t map[32];
  uint64_t quiet = 0;

  BlockPasses(Pass p, const Target* t) : kind(p), tgt(t) {}

  // The map of the 256 codes of the leads from base: those the target holds. Eight codes
  // at a time, which lie in one row: the bytes that differ from the replacement byte marked
  // in bit 7 (exactly, without a carry between bytes), then gathered into one byte.
  void build(uint8_t b) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
    base = static_cast<uint8_t>(b < 0xC3 ? 0xC2 : b > 0xDD ? 0xDC : b - 1);
    const uint32_t first = (base & 0x1Fu) << 6;
    const uint8_t* table = tgt->table;
    for (uint32_t j = 0; j < 256; j += 8) {
      const uint32_t code = first + j;
      const uint64_t x =
          lxk::load<uint64_t>(table + load32(table + (code >> 8) * 8) + (code & 0xFF)) ^
          (tgt->sbRepl * kOnes);
      const uint64_t differs = (((x & kLow7) + kLow7) | x) & ~kLow7;
      map[j >> 3] = static_cast<uint8_t>(((differs >> 7) * 0x0102040810204080ull) >> 56);
    }
    const uint32_t r = tgt->replCode - first;
    if (r < 256) map[r >> 3] |= static_cast<uint8_t>(1u << (r & 7));
  }

  // Whether a pass may move from the character at w.i (lead byte b, left bytes left): the
  // cheap tests, in the walk's loop, before the walk is handed over.
  [[gnu::always_inline]] bool ready(uint64_t left, int verdict, uint8_t b) {
    // Into AL32UTF8 the plain walk validates each character: the passes pay at any length.
    if (kind == Pass::None || (left < kMinLeft && kind != Pass::Utf8)) return false;
    if (quiet) {
      --quiet;
      return false;
    }
    if (kind != Pass::SingleByte || verdict == Lost) return true;
    if (base) return b < 0x80 || static_cast<uint8_t>(b - base) < 4;
    return b >= 0xC2 && b <= 0xDF && left >= kMapLeft;
  }

  // Well-formed text from i, chunk by chunk, counted into c; the offset reached.
  static uint64_t wellFormed(const lxk::simd::Kernels& k, const uint8_t* s, uint64_t i, uint64_t n,
                             lxk::simd::Utf8Counts& c) {
    while (i < n) {
      const uint64_t len = n - i < kChunk ? n - i : kChunk;
      const uint64_t m = k.utf8Check(s + i, len);
      k.countUtf8(s + i, m, c);
      i += m;
      // A character that the chunk's end cuts is checked again with the next chunk.
      if (m < len && (m == 0 || i + (len - m) == n || len - m > 3)) break;
    }
    return i;
  }

  // Passes what it can from w.i, where ready() holds; false when it passed nothing. Out of
  // line, away from the walk's own loop.
  [[gnu::noinline]] bool pass(Walk& w) {
    const lxk::simd::Kernels& k = lxk::simd::active();
    const uint8_t* s = w.s;
    const uint64_t start = w.i;
    uint64_t per = 1;
    if (kind != Pass::SingleByte || w.verdict == Lost) {
      lxk::simd::Utf8Counts c;
      w.i = wellFormed(k, s, w.i, w.n, c);
      switch (kind) {
        case Pass::Units16:
          per = 2;
          w.C += 2 * (c.chars + c.four);
          if (c.chars) w.at(Changed);
          break;
        case Pass::Utf8:
          w.C += w.i - start;
          break;
        case Pass::Utf8Pairs:
          w.C += w.i - start + 2 * c.four;
          if (c.four) w.at(Changed);
          break;
        default:
          w.C += c.chars;
      }
      if (c.fffd) w.ctx->convFlags = 1000;
    } else {
      if (!base) build(s[w.i]);
      uint64_t twoByte = 0;
      w.i += k.passTwoByte(s + w.i, w.n - w.i, map, base, twoByte);
      w.C += w.i - start - twoByte;
      if (twoByte) w.at(Changed);
    }
    const uint64_t moved = w.i - start;
    if (moved < 32) quiet = kQuiet;
    if (!moved) return false;
    w.trailAfter(start, per);
    return true;
  }
};

// Target AL32UTF8.
void toAl32utf8(Walk& w, const Source& src) {
  const uint8_t* s = w.s;
  BlockPasses blocks(src.id == LXK_ID_AL32UTF8 ? Pass::Utf8 : Pass::None, nullptr);
  while (w.i < w.n) {
    const uint8_t b = s[w.i];
    if (blocks.ready(w.n - w.i, w.verdict, b) && blocks.pass(w)) continue;
    if (src.id == LXK_ID_US7ASCII) {
      if (b >= 0x80) {
        w.addLost(1, 3);
      } else {
        w.add(1, 1);
      }
      continue;
    }
    if (src.singleByte) {
      oneByteToUtf8(w, src, b);
      continue;
    }
    const uint64_t len = src.length(s + w.i, w.n - w.i);
    if (len == 1 && src.id != LXK_ID_UTF8 && src.id != LXK_ID_AL32UTF8) {
      oneByteToUtf8(w, src, b);
      continue;
    }
    if (!w.fits(len)) break;
    const uint8_t* c = s + w.i;
    markFffd(src, c, len, w.ctx);
    if (src.id == LXK_ID_UTF8) {
      if (len == 6) {
        w.at(Changed);
        w.add(6, 4);
      } else if (lxcsVldUTF8(c, len, w.n - w.i) == 0) {
        w.addLost(len, 3);
      } else {
        w.add(len, len);
      }
      continue;
    }
    if (src.id == LXK_ID_AL32UTF8) {
      if (lxcsVldAL32UTF8(c, len) == 0) w.at(Lost);
      w.add(len, len);
      continue;
    }
    const uint32_t code = src.to(src.d, c, len);
    if ((code == kNoValue && !src.isReplacementChar(c, len)) || loneSurrogate(code)) {
      w.addLost(len, 3);
      continue;
    }
    w.at(Changed);
    w.add(len, utf8Length(code));
  }
}

// Targets UTF8 and AL16UTF16 from sources UTF8 and AL16UTF16.
void betweenUtf8Utf16(Walk& w, const Source& src, const Target& tgt) {
  const uint8_t* s = w.s;
  const bool fromUtf8 = src.id == LXK_ID_UTF8;
  const bool same = src.id == tgt.d->charsetId;
  while (w.i < w.n) {
    const uint64_t len = src.length(s + w.i, w.n - w.i);
    if (!w.fits(len)) break;
    const uint8_t* c = s + w.i;
    markFffd(src, c, len, w.ctx);
    if (fromUtf8) {
      const bool ok = len == 6 || lxcsVldUTF8(c, len, w.n - w.i) != 0;
      if (same) {
        if (!ok) w.at(Lost);
        w.add(len, len);
      } else {
        w.at(ok ? Changed : Lost);
        w.add(len, len == 6 ? 4 : 2);
      }
      continue;
    }
    const bool ok = lxcsVldAL16UTF16(c, len) != 0;
    if (same) {
      if (!ok) w.at(Lost);
      w.add(len, len);
      continue;
    }
    if (!ok) {
      w.addLost(len, 3);
      continue;
    }
    const uint32_t code = lxcsm2uAL16UTF16(src.d, c, len);
    w.at(Changed);
    w.add(len, code > 0xFFFF ? 6 : utf8Length(code));
  }
}

// Source and target the same CharsetData.
void sameSet(Walk& w, const Source& src) {
  const uint8_t* s = w.s;
  while (w.i < w.n) {
    const uint8_t b = s[w.i];
    if (src.id == LXK_ID_US7ASCII || src.singleByte) {
      const bool bad = src.id == LXK_ID_US7ASCII
                           ? b >= 0x80
                           : src.d->byteToUnicode[b] == kNoValue || src.suspect(b);
      if (bad) w.at(Lost);
      w.add(1, 1);
      continue;
    }
    const uint64_t len = src.length(s + w.i, w.n - w.i);
    if (!w.fits(len)) break;
    const uint8_t* c = s + w.i;
    markFffd(src, c, len, w.ctx);
    // A longer character that does not decode would be replaced as well.
    const uint32_t code = len == 1 ? src.d->byteToUnicode[b] : src.to(src.d, c, len);
    if ((code == kNoValue && !src.isReplacementChar(c, len)) || loneSurrogate(code)) w.at(Lost);
    w.add(len, len);
  }
}

// A character whose code is known, into a target of its own width (not single-byte).
template <class Count>
[[gnu::always_inline]] inline void intoTarget(Walk& w, const Target& tgt, const uint8_t* c,
                                              uint64_t len, uint32_t code) {
  const int64_t k = tgt.W<Count>(code, len);
  if (k < 0) {
    w.addLost(len, static_cast<uint64_t>(-k));
    return;
  }
  if (w.verdict == Unchanged) {
    if (static_cast<uint64_t>(k) != len) {
      w.at(Changed);
    } else {
      uint8_t buf[16];
      const uint32_t m = tgt.from(tgt.d, buf, code, 1, w.ctx);
      if (m == 1 && len == 1 && tgt.sbRepl && buf[0] == tgt.sbRepl && code != tgt.replCode) {
        w.at(Lost);
      } else if (m != len || memcmp(buf, c, len) != 0) {
        w.at(Changed);
      }
    }
  }
  w.add(len, static_cast<uint64_t>(k));
}

// A character whose code is known, into a single-byte target.
inline void intoSingleByte(Walk& w, const Target& tgt, const uint8_t* c, uint64_t len,
                           uint32_t code) {
  const uint8_t b = code <= 0xFFFF ? singleByteOf(tgt.table, code) : tgt.sbRepl;
  if (b == tgt.sbRepl && code != tgt.replCode) {
    w.at(Lost);
  } else if (len != 1 || b != c[0]) {
    w.at(Changed);
  }
  w.add(len, 1);
}

// How the general walk reads a multibyte source's characters: through the set's length
// rules and converter, or (AL32UTF8) by the class table and the inline decoder.
struct AnyMultibyte {
  static constexpr bool kUtf8 = false;
  static uint64_t length(const Source& src, const uint8_t* c, uint64_t left) {
    return src.length(c, left);
  }
  static uint32_t code(const Source& src, const uint8_t* c, uint64_t len) {
    return src.to(src.d, c, len);
  }
};
struct Al32utf8 {
  static constexpr bool kUtf8 = true;
  [[gnu::always_inline]] static uint64_t length(const Source& src, const uint8_t* c, uint64_t) {
    return classWidth(src.d, c[0]);
  }
  [[gnu::always_inline]] static uint32_t code(const Source&, const uint8_t* c, uint64_t len) {
    return lxk::utf8::code(c, len);
  }
};

// The pass that long AL32UTF8 text of n bytes takes into tgt, whose ASCII takes asciiPer
// bytes (a single-byte target's must keep its bytes), or None.
Pass passInto(const Target& tgt, uint64_t asciiPer, uint64_t n) {
  if (n < BlockPasses::kMinLeft) return Pass::None;
  if (tgt.singleByte)
    return asciiPer == 1 && n >= BlockPasses::kMapLeft ? Pass::SingleByte : Pass::None;
  if (tgt.width == Width::Utf16 && asciiPer == 2) return Pass::Units16;
  if (tgt.width == Width::Utf8Pairs && asciiPer == 1) return Pass::Utf8Pairs;
  return Pass::None;
}

// A multibyte source in the general walk; asciiPer: the bytes an ASCII byte takes in the
// target when runs of them are counted at once (0: they are not); Blocks: long AL32UTF8
// text, with the passes of kind (a walk of its own, so that shorter text keeps the plain
// loop).
template <class Count, class Read, bool SingleByteTarget, bool Blocks>
void multibyteSource(Walk& walk, const Source& src, const Target& tgt, uint64_t asciiPer,
                     int asciiVerdict, Pass kind) {
  Walk w = walk;  // a local copy, kept in registers across the converter calls
  const uint8_t* s = w.s;
  BlockPasses blocks(kind, &tgt);
  while (w.i < w.n) {
    if (Blocks && blocks.ready(w.n - w.i, w.verdict, s[w.i])) {
      // Handed a copy, so that the walk itself stays in registers.
      Walk moved = w;
      if (blocks.pass(moved)) {
        w = moved;
        continue;
      }
    }
    if (asciiPer && s[w.i] < 0x80) {
      // One ASCII byte before a longer character (a space between words) is taken alone.
      if (w.i + 1 < w.n && s[w.i + 1] >= 0x80) {
        w.at(asciiVerdict);
        w.add(1, asciiPer);
        continue;
      }
      if (w.asciiRun(asciiPer, asciiVerdict)) continue;
    }
    const uint8_t* c = s + w.i;
    // One character of len bytes (a constant where the caller knows it); false: the walk
    // ends at a cut character.
    auto one = [&](auto len) __attribute__((always_inline)) {
      uint32_t code;
      if (len == 1) {
        code = src.d->byteToUnicode[*c];
      } else {
        if (!w.fits(len)) return false;
        code = Read::code(src, c, len);
      }
      if (code == kNoValue) {
        // The source's own U+FFFD is the character it is; anything else has no value.
        if (!src.isReplacementChar(c, len)) {
          w.addLost(len, tgt.replacement(len));
          return true;
        }
        w.ctx->convFlags = 1000;
      }
      if constexpr (SingleByteTarget) {
        intoSingleByte(w, tgt, c, len, code);
      } else {
        intoTarget<Count>(w, tgt, c, len, code);
      }
      return true;
    };
    const uint64_t len = Read::length(src, c, w.n - w.i);
    // The two- and three-byte characters of UTF-8 by a copy of the step each, so that the
    // next character's place follows the branch taken rather than the class table's load.
    bool go;
    if (Read::kUtf8 && len == 2) {
      go = one(std::integral_constant<uint64_t, 2>{});
    } else if (Read::kUtf8 && len == 3) {
      go = one(std::integral_constant<uint64_t, 3>{});
    } else {
      go = one(len);
    }
    if (!go) break;
  }
  walk = w;
}

// Every other pair.
template <class Count>
void general(Walk& w, const Source& src, const Target& tgt) {
  const uint8_t* s = w.s;
  const bool bothAscii =
      (src.d->dataFlags & LXK_DF_ASCII_COMPATIBLE) && (tgt.d->dataFlags & LXK_DF_ASCII_COMPATIBLE);
  // Per ASCII byte of an ASCII-compatible source: the bytes it takes in the target.
  const uint64_t asciiPer = bothAscii                   ? 1
                            : tgt.width == Width::Utf16 ? 2
                            : tgt.width == Width::Utf32 ? 4
                                                        : 0;
  const bool asciiRuns = asciiPer && (src.d->dataFlags & LXK_DF_ASCII_COMPATIBLE);
  const int asciiVerdict = asciiPer == 1 ? Unchanged : Changed;
  // The 7-bit set's own walk holds for targets that keep the ASCII bytes (or AL16UTF16).
  if (src.id == LXK_ID_US7ASCII && (bothAscii || tgt.d->charsetId == LXK_ID_AL16UTF16)) {
    const bool utf16 = tgt.d->charsetId == LXK_ID_AL16UTF16;
    while (w.i < w.n) {
      if (s[w.i] >= 0x80) {
        w.addLost(1, tgt.replacement(1));
      } else if (utf16) {
        w.at(Changed);
        w.add(1, 2);
      } else {
        w.add(1, 1);
      }
    }
    return;
  }
  if (src.singleByte) {
    while (w.i < w.n) {
      if (asciiRuns && s[w.i] < 0x80 && w.asciiRun(asciiPer, asciiVerdict)) continue;
      const uint8_t* c = s + w.i;
      const uint32_t code = src.d->byteToUnicode[*c];
      const bool suspect = src.suspect(*c);
      if (code == kNoValue) {
        w.addLost(1, tgt.replacement(1));
        continue;
      }
      if (tgt.singleByte) {
        intoSingleByte(w, tgt, c, 1, code);
      } else {
        intoTarget<Count>(w, tgt, c, 1, code);
      }
      if (suspect) w.at(Lost);
    }
    return;
  }
  const uint64_t per = asciiRuns ? asciiPer : 0;
  auto walk = [&](auto read, auto blocks, Pass kind) {
    using Read = decltype(read);
    constexpr bool kBlocks = decltype(blocks)::value;
    if (tgt.singleByte) {
      multibyteSource<Count, Read, true, kBlocks>(w, src, tgt, per, asciiVerdict, kind);
    } else {
      multibyteSource<Count, Read, false, kBlocks>(w, src, tgt, per, asciiVerdict, kind);
    }
  };
  const Pass kind = src.id == LXK_ID_AL32UTF8 ? passInto(tgt, per, w.n) : Pass::None;
  if (kind != Pass::None) {
    walk(Al32utf8{}, std::true_type{}, kind);
  } else if (src.id == LXK_ID_AL32UTF8) {
    walk(Al32utf8{}, std::false_type{}, kind);
  } else {
    walk(AnyMultibyte{}, std::false_type{}, kind);
  }
}

#if defined(LXK_X86_FORMS)
__attribute__((target("popcnt"), flatten)) void generalPopcnt(Walk& w, const Source& src,
                                                              const Target& tgt) {
  general<PopcntCount>(w, src, tgt);
}
#endif

inline bool refused(const CharsetData* d) {
  return d->charsetId == LXK_ID_GB18030 ||
         (d->dataFlags & (LXK_DF_NO_CONV_TEST | LXK_DF_NO_CONV_TEST_SHIFT)) || d == &lxdlwkb;
}

inline int32_t saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace

int32_t lxk::encoding::convTest(simd::Form form, const CharsetData* target, const void* source,
                                const CharsetData* sourceData, uint64_t sourceLength, uint8_t mode,
                                NlsContext* ctx) {
  ctx->convFlags = 0;
  ctx->processedLength = 0;
  if (sourceLength == 0) {
    ctx->status = LXK_STATUS_OK;
    return 0;
  }
  if (!sourceData || !target || !source || refused(sourceData) || refused(target)) {
    ctx->status = LXK_STATUS_CONV_TEST_UNSUPPORTED;
    return 0;
  }
  ctx->status = LXK_STATUS_OK;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint64_t n = sourceLength;

  uint64_t P = 0;
  if ((sourceData->dataFlags & LXK_DF_ASCII_COMPATIBLE) &&
      (target->dataFlags & LXK_DF_ASCII_COMPATIBLE)) {
    P = asciiEnd(s, 0, n);
    ctx->processedLength = P;
    if (P == n) return 0;
    s += P;
    n -= P;
  }

  const Source src(sourceData);
  const Target tgt(target);
  Walk w{s, n, 0, 0, Unchanged, ctx, mode == 1, {0x20}, 1};
  if (w.trailing) {
    if (sourceData->dataFlags & LXK_DF_OWN_REPLACEMENT) {
      const uint32_t code = sourceData->sourceReplacementCode;
      w.repLen = src.id == LXK_ID_AL16UTF16 ? (code <= 0xFFFF ? 2 : 4) : numberWidth(code);
      for (uint32_t k = 0; k < w.repLen; ++k)
        w.rep[k] = static_cast<uint8_t>(code >> (8 * (w.repLen - 1 - k)));
    }
    if (src.singleByte) {
      while (w.n > 1 && s[w.n - 1] == w.rep[0]) {
        --w.n;
        ++ctx->processedLength;
      }
    }
  }

  const uint16_t tid = target->charsetId;
  if (tid == LXK_ID_AL32UTF8) {
    toAl32utf8(w, src);
  } else if ((tid == LXK_ID_UTF8 || tid == LXK_ID_AL16UTF16) &&
             (src.id == LXK_ID_UTF8 || src.id == LXK_ID_AL16UTF16)) {
    betweenUtf8Utf16(w, src, tgt);
  } else if (sourceData == target) {
    sameSet(w, src);
  } else {
#if defined(LXK_X86_FORMS)
    // The popcount instruction comes with the widest form's processors.
    if (form == simd::Form::kAvx2) {
      generalPopcnt(w, src, tgt);
    } else {
      general<NibbleCount>(w, src, tgt);
    }
#else
    (void)form;
    general<NibbleCount>(w, src, tgt);
#endif
  }

  ctx->processedLength += w.i;
  if (w.verdict == Unchanged) return 0;
  const int64_t C = static_cast<int64_t>(w.C > INT64_MAX / 2 ? INT64_MAX / 2 : w.C);
  const int64_t T = static_cast<int64_t>(w.T);
  const int64_t p = static_cast<int64_t>(P);
  return saturate(w.verdict == Changed ? (C - T) + p : (T - C) - p);
}

extern "C" LXK_EXPORT int32_t lxkCSConvTest(const CharsetData* target, const void* source,
                                            const CharsetData* sourceData, uint64_t sourceLength,
                                            uint8_t mode, NlsContext* ctx) {
  return lxk::encoding::convTest(lxk::simd::active().form, target, source, sourceData, sourceLength,
                                 mode, ctx);
}
