// ASCIISTR: every ASCII character but the backslash as it is, every other character as
// its UTF-16 code units, each a backslash and four upper-case hexadecimal digits. In sets
// that are not ASCII-compatible a character counts as ASCII by its Unicode value and the
// escapes are written in the set's own characters, so that UNISTR reads them back there.
#include <string.h>

#include "encoding/ascii_run.h"
#include "encoding/escapes.h"
#include "frame/access.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

using lxk::encoding::EscapeChars;

constexpr uint32_t kBackslash = 0x5C;

// An escape of one-byte characters: the five bytes put together and stored at once.
inline void putEscape(uint8_t* o, uint8_t backslash, const uint8_t* hex, uint32_t unit) {
  const uint8_t e[5] = {backslash, hex[(unit >> 12) & 0xF], hex[(unit >> 8) & 0xF],
                        hex[(unit >> 4) & 0xF], hex[unit & 0xF]};
  memcpy(o, e, 5);
}

struct Writer {
  uint8_t* out;
  uint64_t cap;
  uint64_t n;
  const EscapeChars& esc;
  uint8_t hex[16];  // the digits, where each is one byte

  Writer(uint8_t* o, uint64_t c, const EscapeChars& e) : out(o), cap(c), n(0), esc(e) {
    for (uint32_t d = 0; d < 16; ++d) hex[d] = e.digit(d)[0];
  }

  bool fits(uint64_t k) const { return k <= cap - n; }
  void bytes(const uint8_t* p, uint64_t k) {
    memcpy(out + n, p, k);
    n += k;
  }
  uint64_t escapeSize() const { return 5u * esc.width; }
  void escape(uint32_t unit) {
    if (esc.width == 1) {
      putEscape(out + n, esc.backslash()[0], hex, unit);
      n += 5;
      return;
    }
    bytes(esc.backslash(), esc.width);
    for (int shift = 12; shift >= 0; shift -= 4) bytes(esc.digit((unit >> shift) & 0xF), esc.width);
  }
  // Escapes one to two units, never only the first of a pair: false when they do not fit.
  bool escapes(const uint16_t* units, uint64_t count) {
    if (!fits(count * escapeSize())) return false;
    for (uint64_t i = 0; i < count; ++i) escape(units[i]);
    return true;
  }
};

// AL32UTF8 read in place, into one-byte escapes: from p, a run of characters to escape
// with the lone ASCII characters between them (a space between words). It ends before a
// longer ASCII run, a cut character, one that does not decode or one that does not fit,
// which the caller's steps take; returns where.
[[gnu::noinline]] const uint8_t* utf8Run(Writer& w, const uint8_t* p, const uint8_t* end,
                                         const CharClassTable* classes) {
  uint8_t* const out = w.out;
  const uint64_t cap = w.cap;
  uint64_t n = w.n;
  const uint8_t backslash = w.esc.backslash()[0];
  const uint8_t* const hex = w.hex;
  while (p < end) {
    if (*p < 0x80 && *p != kBackslash) {
      if (end - p < 2 || p[1] < 0x80 || n == cap) break;
      out[n++] = *p++;
      continue;
    }
    const uint32_t len = lxk::classWidth(classes, *p);
    if (len > static_cast<uint64_t>(end - p)) break;
    // A BMP character's length known by the branch taken, so that the next character's
    // place does not wait for the class table's load.
    if (len == 3) {
      const uint32_t code = lxk::utf8::code(p, 3);
      if (code == 0xFFFD || 5 > cap - n) break;
      putEscape(out + n, backslash, hex, code);
      n += 5;
      p += 3;
      continue;
    }
    const uint32_t code = lxk::utf8::code(p, len);
    if (code == 0xFFFD) break;
    const uint32_t units = code > 0xFFFF ? 2 : 1;  // a pair is never split
    if (5 * units > cap - n) break;
    if (units == 2) {
      putEscape(out + n, backslash, hex, code >> 16);
      n += 5;
    }
    putEscape(out + n, backslash, hex, code & 0xFFFF);
    n += 5;
    p += len;
  }
  w.n = n;
  return p;
}

int64_t cut(const Writer& w, NlsContext* ctx) {
  ctx->status = LXK_STATUS_OUTPUT_CUT;
  return static_cast<int64_t>(w.n);
}

// Source 2000: two-byte big-endian units; a last odd byte is ignored.
int64_t fromUtf16(Writer& w, const uint8_t* s, uint64_t len, NlsContext* ctx) {
  for (uint64_t i = 0; i + 1 < len;) {
    const uint8_t hi = s[i], lo = s[i + 1];
    if (hi == 0 && lo < 0x80 && lo != kBackslash) {
      if (!w.fits(1)) return cut(w, ctx);
      w.bytes(&lo, 1);
      i += 2;
      continue;
    }
    uint16_t units[2] = {static_cast<uint16_t>((hi << 8) | lo), 0};
    uint64_t count = 1;
    if ((hi & 0xFC) == 0xD8 && i + 3 < len && (s[i + 2] & 0xFC) == 0xDC) {
      units[1] = static_cast<uint16_t>((s[i + 2] << 8) | s[i + 3]);
      count = 2;
    }
    if (!w.escapes(units, count)) return cut(w, ctx);
    i += 2 * count;
  }
  return static_cast<int64_t>(w.n);
}

// The character's bytes without the shift bytes a shift-sensitive step passes around it.
void withoutShifts(const CharsetHandle* h, const uint8_t** c, uint64_t* w) {
  if (!(h->csFlags & LXK_CS_SHIFT_SENSITIVE)) return;
  auto shift = [h](uint8_t b) { return b == h->shiftInByte || b == h->shiftOutByte; };
  while (*w && shift(**c)) ++*c, --*w;
  while (*w && shift((*c)[*w - 1])) --*w;
}

}  // namespace

extern "C" LXK_EXPORT int64_t lxkAsciistr(void* out, uint64_t outCap, const void* src,
                                          uint64_t srcLen, uint32_t srcCharsetId,
                                          uint32_t* errorCode, const CharsetHandle* handle,
                                          NlsContext* ctx) {
  if (!out) {
    ctx->status = LXK_STATUS_OUTPUT_CUT;
    return 0;
  }
  uint8_t* o = static_cast<uint8_t*>(out);
  if (outCap) o[0] = 0;
  if (!src) return 0;
  if (srcCharsetId != 0 && srcCharsetId != LXK_ID_AL16UTF16 && srcCharsetId != LXK_ID_UTF8) {
    if (errorCode) *errorCode = LXK_ERR_UNSUPPORTED_CHARSET;
    ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  const uint32_t id = srcCharsetId ? srcCharsetId : lxhcsn(handle, ctx);
  const CharsetData* conversion = lxhci2h(id, ctx);

  // The reading handle: the caller's, or a copy switched to the source's set.
  const CharsetData* const* table = lxk::charsetDataTable(ctx);
  uint32_t failed = 0;
  uint32_t index = lxpe2i(id, table, 2, &failed, 0);
  if (failed) index = handle->secondaryTableIndex;
  CharsetHandle copy;
  const CharsetHandle* reading = handle;
  if (index != handle->tableIndex) {
    memcpy(&copy, handle, sizeof copy);
    if (!lxpcset(index, &copy, ctx)) {
      if (errorCode) *errorCode = LXK_ERR_UNSUPPORTED_CHARSET;
      ctx->status = LXK_STATUS_INVALID_DATA;
      return 0;
    }
    reading = &copy;
  }
  const CharsetData* readData = lxk::charsetData(reading, ctx);

  EscapeChars esc;
  const bool asciiSet = id == LXK_ID_AL16UTF16 || (readData->dataFlags & LXK_DF_ASCII_COMPATIBLE);
  if (asciiSet) {
    lxk::encoding::asciiEscapes(&esc);
  } else if (!lxk::encoding::escapeChars(readData, &esc, ctx)) {
    ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  Writer w(o, outCap, esc);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (id == LXK_ID_AL16UTF16) return fromUtf16(w, s, srcLen, ctx);

  CharCursor cur;
  lxmopen(src, srcLen, &cur, reading, ctx, 0);
  const CharClassTable* classes = lxk::classTable(reading, ctx);
  uint64_t stepped = 0;
  const uint8_t* const end = s + srcLen;
  const bool utf8 = conversion && conversion->charsetId == LXK_ID_AL32UTF8;
  const bool utf8Inline = utf8 && asciiSet && esc.width == 1 &&
                          !(reading->csFlags & LXK_CS_SINGLE_BYTE) && !cur.shiftSensitive;
  while (stepped < srcLen && !lxk::atEnd(&cur)) {
    const uint8_t* c = cur.pos;
    if (asciiSet && *c < 0x80 && *c != kBackslash) {
      // A run of ASCII characters in an ASCII-compatible set: one byte each, copied at once.
      const uint64_t left = static_cast<uint64_t>(end - c);
      const uint64_t ascii = lxk::encoding::asciiEnd(c, 0, left);
      uint64_t k = 0;
      if (ascii > 16) {
        const void* bs = memchr(c, kBackslash, ascii);
        k = bs ? static_cast<uint64_t>(static_cast<const uint8_t*>(bs) - c) : ascii;
      } else {
        while (k < ascii && c[k] != kBackslash) ++k;  // a short run: no call
      }
      const uint64_t room = w.cap - w.n;
      const uint64_t m = k < room ? k : room;
      if (m > 16) {
        w.bytes(c, m);
      } else {
        for (uint64_t j = 0; j < m; ++j) w.out[w.n + j] = c[j];
        w.n += m;
      }
      if (k > room) return cut(w, ctx);
      cur.pos += k;
      stepped += k;
      continue;
    }
    if (utf8Inline) {
      const uint8_t* p = utf8Run(w, c, end, classes);
      if (p != c) {
        cur.pos += p - c;
        stepped += static_cast<uint64_t>(p - c);
        continue;
      }
    }
    const uint64_t width = lxk::step(&cur, classes);
    if (width == 0) break;  // a cut last character is dropped
    stepped += width;
    const uint8_t* ch = c;
    uint64_t chw = width;
    withoutShifts(reading, &ch, &chw);
    if (chw == 0) continue;  // shift bytes alone
    uint16_t units[2];
    uint64_t n = 0;
    if (utf8) {
      // lxgt2u's answer for an AL32UTF8 character that decodes, read inline.
      const uint32_t code = lxk::utf8::code(ch, chw);
      if (code != 0xFFFD) {
        units[0] = static_cast<uint16_t>(code > 0xFFFF ? code >> 16 : code);
        units[1] = static_cast<uint16_t>(code);
        n = code > 0xFFFF ? 2 : 1;
      }
    }
    if (n == 0) n = lxgt2u(units, 2, ch, conversion, chw, 0, ctx);
    if (n == 0) {
      ctx->status = LXK_STATUS_INVALID_DATA;
      return static_cast<int64_t>(w.n);
    }
    if (!asciiSet && n == 1 && units[0] < 0x80 && units[0] != kBackslash) {
      if (!w.fits(chw)) return cut(w, ctx);
      w.bytes(ch, chw);
      continue;
    }
    if (!w.escapes(units, n)) return cut(w, ctx);
  }
  return static_cast<int64_t>(w.n);
}
