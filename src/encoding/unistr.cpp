// UNISTR: the source with every \XXXX read as one UTF-16 code unit and \\ as a backslash,
// written in AL16UTF16 (2000) or UTF8 (871); the runs between escapes are converted by the
// NLS library one call each. One plan over three ways of finding a backslash: by byte,
// by code unit of two or four bytes, and by character through a cursor.
#include <string.h>

#include "encoding/ascii_run.h"
#include "encoding/escapes.h"
#include "frame/access.h"
#include "frame/copy.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

constexpr uint32_t kFlags = 2056;  // the digit conversion's flag word
constexpr uint8_t kNoDigit = 255;

// How the escape characters stand in the source: each u bytes, its ASCII or EBCDIC byte at
// index at and zeros elsewhere.
struct Form {
  uint32_t u = 1;
  uint32_t at = 0;
  const uint8_t* digits = nullptr;  // the digit table
  uint8_t backslash[4] = {};

  bool isBackslash(const uint8_t* p) const {
    return u == 1 ? *p == backslash[0] : memcmp(p, backslash, u) == 0;
  }
  bool isDigit(const uint8_t* p) const {
    for (uint32_t k = 0; k < u; ++k)
      if (k != at && p[k]) return false;
    return digits[p[at]] != kNoDigit;
  }
};

// Finds backslashes byte by byte (the backslash is one byte wherever it stands) or by code
// unit of u bytes from the start.
struct UnitScan {
  const Form& f;
  const uint8_t* p;
  const uint8_t* end;

  const uint8_t* nextBackslash() {
    if (f.u == 1) {
      if (p < end && *p == f.backslash[0]) return p;  // escapes one after the other
      const void* hit = memchr(p, f.backslash[0], static_cast<size_t>(end - p));
      p = hit ? static_cast<const uint8_t*>(hit) : end;
      return static_cast<const uint8_t*>(hit);
    }
    for (; static_cast<uint64_t>(end - p) >= f.u; p += f.u)
      if (f.isBackslash(p)) return p;
    p = end;
    return nullptr;
  }
  // The value of four digits the plan found to be digits of the form: lxsCnvNumStrToInt
  // read through the same table inline.
  uint32_t value(const uint8_t* digits) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < 4; ++k) v = (v << 4) | f.digits[digits[k * f.u + f.at]];
    return v;
  }
  void resume(const uint8_t* q) { p = q; }
};

// Finds backslashes that are whole single-byte characters, stepping a cursor.
struct CursorScan {
  const Form& f;
  CharCursor cur;
  const CharClassTable* classes;
  const CharsetHandle* h;
  NlsContext* ctx;

  const uint8_t* nextBackslash() {
    const bool shifts = h->csFlags & LXK_CS_SHIFT_SENSITIVE;
    while (!lxk::atEnd(&cur)) {
      const uint8_t* c = cur.pos;
      uint64_t w = lxk::step(&cur, classes);
      if (w == 0) continue;  // a cut character belongs to the run
      if (shifts) {
        while (w && (*c == h->shiftInByte || *c == h->shiftOutByte)) ++c, --w;
        while (w && (c[w - 1] == h->shiftInByte || c[w - 1] == h->shiftOutByte)) --w;
      }
      if (w == 1 && *c == f.backslash[0]) return c;
    }
    cur.pos = cur.start + cur.length;
    return nullptr;
  }
  uint32_t value(const uint8_t* digits) {
    cur.pos = const_cast<uint8_t*>(digits);
    return lxoCnvNumStrToInt(&cur, 4, kFlags, ctx) & 0xFFFF;
  }
  void resume(const uint8_t* q) {
    cur.pos = const_cast<uint8_t*>(q);
    if (cur.shiftSensitive) cur.shiftState = 0;  // escapes stand in single-byte mode
  }
};

struct Out {
  uint8_t* out;
  uint64_t cap;
  bool utf16;  // target 2000, else 871
  uint32_t* errorCode;
  NlsContext* ctx;
  uint64_t n = 0;
  uint64_t count = 0;

  uint64_t room() const { return cap - n; }
  uint64_t finish() {
    ctx->charCount = count;
    return n;
  }
  uint64_t full() {
    ctx->status = LXK_STATUS_OUTPUT_CUT;
    if (errorCode) *errorCode = LXK_ERR_OUTPUT_CUT;
    return finish();
  }
  uint64_t malformed() {
    if (errorCode) *errorCode = LXK_ERR_MALFORMED_ESCAPE;
    return finish();
  }
  bool run(const uint8_t* p, const uint8_t* e, const CharsetData* target,
           const CharsetData* source);
  uint32_t unitSize(uint32_t v) const { return utf16 ? 2 : (v < 0x80 ? 1 : v < 0x800 ? 2 : 3); }
  // Writes one code unit; false when it does not fit.
  bool unit(uint32_t v) {
    if (utf16) {
      if (room() < 2) return false;
      out[n] = static_cast<uint8_t>(v >> 8);
      out[n + 1] = static_cast<uint8_t>(v);
      n += 2;
    } else if (room() >= 3) {
      n += lxk::utf8::putUnit(out + n, v);  // lxgucs2utf's bytes, written inline
    } else {
      uint32_t state = 0;
      const uint64_t k = lxgucs2utf(out + n, room(), v, 1, &state);
      if (k == 0) return false;
      n += k;
    }
    ++count;
    return true;
  }
};

// Converts a run between escapes; false when the output is full. The characters that
// come out as the bytes they are (ASCII from an ASCII-compatible source; into UTF8 also the
// two- and three-byte characters of an AL32UTF8 or UTF8 source) are copied, the stretches
// between them converted by the library.
bool Out::run(const uint8_t* p, const uint8_t* e, const CharsetData* target,
              const CharsetData* source) {
  const bool ascii = source->dataFlags & LXK_DF_ASCII_COMPATIBLE;
  const bool utf8 =
      !utf16 && (source->charsetId == LXK_ID_AL32UTF8 || source->charsetId == LXK_ID_UTF8);
  // The length of the character at q when it is copied as it stands, else 0.
  auto plain = [&](const uint8_t* q) -> uint64_t {
    if (!ascii) return 0;
    if (*q < 0x80) return 1;
    if (!utf8 || *q < 0xC2 || *q >= 0xF0) return 0;
    const uint64_t w = *q < 0xE0 ? 2 : 3;
    return w <= static_cast<uint64_t>(e - q) && lxk::utf8::value(q, w) != lxk::utf8::kInvalid ? w
                                                                                              : 0;
  };
  while (p < e) {
    const uint8_t* q = p;
    for (uint64_t w; q < e && (w = plain(q)) != 0; q += w) {
      if (w == 1) {
        // A run of ASCII characters at once, as many as fit.
        const uint64_t k = lxk::encoding::asciiEnd(q, 0, static_cast<uint64_t>(e - q));
        const uint64_t fit = utf16 ? room() / 2 : room();
        const uint64_t m = k < fit ? k : fit;
        if (utf16) {
          for (uint64_t j = 0; j < m; ++j) {
            out[n + 2 * j] = 0;
            out[n + 2 * j + 1] = q[j];
          }
          n += 2 * m;
        } else {
          lxk::copyBytes(out + n, q, m);
          n += m;
        }
        count += m;
        if (m < k) return false;
        w = k;
        continue;
      }
      const uint64_t size = utf16 ? 2 * w : w;  // ASCII only into AL16UTF16
      if (room() < size) return false;
      if (utf16) {
        out[n] = 0;
        out[n + 1] = *q;
      } else {
        lxk::copyBytes(out + n, q, w);
      }
      n += size;
      ++count;
    }
    if (q == e) break;
    // Whole characters by the class table up to the next one that is copied.
    const uint8_t* r = q;
    do {
      r += (source->classTable.entry[*r] & 3u) + 1u;
    } while (r < e && !plain(r));
    if (r > e) r = e;
    n += lxgcnv(out + n, target, room(), q, source, static_cast<uint64_t>(r - q), ctx);
    count += ctx->charCount;
    if (ctx->status == LXK_STATUS_OUTPUT_CUT) return false;
    p = r;
  }
  return true;
}

inline bool isHigh(uint32_t v) {
  return v >= 0xD800 && v <= 0xDBFF;
}
inline bool isLow(uint32_t v) {
  return v >= 0xDC00 && v <= 0xDFFF;
}

template <class Scan>
uint64_t unistrPlan(Scan& sc, const Form& f, const uint8_t* begin, const uint8_t* end, Out& o,
                    const CharsetData* target, const CharsetData* source) {
  const uint64_t u = f.u;
  // An escape at p: the digits follow the backslash, four units, all within the source.
  auto digitsAt = [&](const uint8_t* p) {
    if (static_cast<uint64_t>(end - p) < 5 * u) return false;
    // One-byte digits: a value above 15 in any of the four is the table's mark.
    if (u == 1) return (f.digits[p[1]] | f.digits[p[2]] | f.digits[p[3]] | f.digits[p[4]]) < 16;
    for (uint64_t k = 1; k <= 4; ++k)
      if (!f.isDigit(p + k * u)) return false;
    return true;
  };
  // A run starts at the source's start (a shift byte a cursor took at opening included) or
  // right after an escape.
  for (const uint8_t* run = begin; run < end;) {
    const uint8_t* bs = sc.nextBackslash();
    const uint8_t* runEnd = bs ? bs : end;
    if (runEnd > run && !o.run(run, runEnd, target, source)) return o.full();
    if (!bs) break;
    if (static_cast<uint64_t>(end - bs) >= 2 * u && f.isBackslash(bs + u)) {
      if (!o.unit(0x5C)) return o.full();
      run = bs + 2 * u;
      sc.resume(run);
      continue;
    }
    if (!digitsAt(bs)) return o.malformed();
    const uint32_t v = sc.value(bs + u);
    const uint8_t* next = bs + 5 * u;
    // A high surrogate written with its low half is written only when both fit.
    if (isHigh(v) && digitsAt(next) && f.isBackslash(next)) {
      const uint32_t low = sc.value(next + u);
      if (isLow(low)) {
        if (o.room() < 2u * o.unitSize(v)) return o.full();
        o.unit(v);
        o.unit(low);
        run = next + 5 * u;
        sc.resume(run);
        continue;
      }
    }
    if (!o.unit(v)) return o.full();
    run = next;
    sc.resume(run);
  }
  return o.finish();
}

}  // namespace

extern "C" LXK_EXPORT uint64_t lxkUnistr(void* out, uint64_t outCap, const void* src,
                                         uint64_t srcLen, uint32_t targetCharsetId,
                                         uint32_t* errorCode, const CharsetHandle* srcHandle,
                                         const CharsetHandle* targetHandle, NlsContext* ctx) {
  ctx->charCount = 0;
  const bool empty = !src || srcLen == 0;
  if (!out || outCap == 0) {
    ctx->status = empty ? LXK_STATUS_OK : LXK_STATUS_OUTPUT_CUT;
    if (!empty && errorCode) *errorCode = LXK_ERR_OUTPUT_CUT;
    return 0;
  }
  if (empty) {
    ctx->status = LXK_STATUS_OK;
    return 0;
  }
  const uint32_t targetId = targetCharsetId ? targetCharsetId : lxhcsn(targetHandle, ctx);
  const CharsetData* target = lxhci2h(targetId, ctx);
  const CharsetData* source = lxhci2h(lxhcsn(srcHandle, ctx), ctx);
  // A target handle of another set is refused like an id: the escapes have no form there.
  if ((targetId != LXK_ID_AL16UTF16 && targetId != LXK_ID_UTF8) || !target || !source) {
    if (errorCode) *errorCode = LXK_ERR_UNSUPPORTED_CHARSET;
    ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  ctx->status = LXK_STATUS_OK;

  Form f;
  f.digits = (source->dataFlags & LXK_DF_HEX_ASCII)           ? lxppCodeHexToIntASCIITbl
             : source->charsetId == LXK_ID_EBCDIC_HEX_SPECIAL ? lxppCodeHexToIntEBCDICTblSpec
                                                              : lxppCodeHexToIntEBCDICTbl;
  const uint32_t cs = srcHandle->csFlags;
  const bool byteScan = (cs & LXK_CS_SINGLE_BYTE) || source->charsetId == LXK_ID_AL32UTF8 ||
                        source->charsetId == LXK_ID_UTFE ||
                        (source->dataFlags & (LXK_DF_UTF8_FAMILY | LXK_DF_TARGET_WIDTH_BY_RANGE));
  if (!byteScan) {
    if (cs & LXK_CS_UTF16_BE) {
      f.u = 2, f.at = 1;
    } else if (source->charsetId == LXK_ID_AL16UTF16LE) {
      f.u = 2, f.at = 0;
    } else if (source->dataFlags & LXK_DF_UTF32) {
      f.u = 4, f.at = 3;
    }
  }
  // The backslash: ASCII in the sets whose digits are, else the set's own (one byte).
  if (source->dataFlags & LXK_DF_HEX_ASCII) {
    f.backslash[f.at] = 0x5C;
  } else {
    lxk::encoding::EscapeChars esc;
    if (!lxk::encoding::escapeChars(source, &esc, ctx) || esc.width != 1) {
      if (errorCode) *errorCode = LXK_ERR_UNSUPPORTED_CHARSET;
      ctx->status = LXK_STATUS_INVALID_DATA;
      return 0;
    }
    f.backslash[0] = esc.backslash()[0];
  }

  const uint8_t* s = static_cast<const uint8_t*>(src);
  const uint8_t* end = s + srcLen;
  Out o{static_cast<uint8_t*>(out), outCap, targetId == LXK_ID_AL16UTF16, errorCode, ctx};
  if (byteScan || f.u > 1) {
    UnitScan sc{f, s, end};
    return unistrPlan(sc, f, s, end, o, target, source);
  }
  CursorScan sc{f, {}, lxk::classTable(srcHandle, ctx), srcHandle, ctx};
  lxmopen(src, srcLen, &sc.cur, srcHandle, ctx, 0);
  return unistrPlan(sc, f, s, end, o, target, source);
}
