// Conversions the kernels call: one character to UTF-16 (lxgt2u), a UCS-2 value to the
// UTF8 set (lxgucs2utf), a run between two sets (lxgcnv), the multibyte forms of the LIKE
// wildcards (lxcss2m) and composition to NFC (lxcsCompose). Set data the registry did not
// build is refused with status 32.
#include <string.h>
#include <unicode/unorm2.h>

#include <string>

#include "frame/nls.h"
#include "registry_codec.h"

using namespace lxnls;

namespace {

// One code unit of the sets whose class table makes each half of a surrogate pair a
// character of its own (UTF8, UTFE, AL16UTF16LE); 0 when the bytes are not one unit.
uint32_t halfUnit(const Charset& cs, const uint8_t* c, uint64_t width, uint32_t* unit) {
  switch (cs.kind) {
    case Kind::Utf8Pairs:
      if (width == 3 && c[0] == 0xED && c[1] >= 0xA0 && c[1] <= 0xBF && (c[2] & 0xC0) == 0x80) {
        *unit = 0xD000u | ((c[1] & 0x3Fu) << 6) | (c[2] & 0x3Fu);
        return 1;
      }
      return 0;
    case Kind::Utf16LE:
    case Kind::Utf16BE:
      if (width == 2) {
        *unit =
            cs.kind == Kind::Utf16LE ? (uint32_t(c[1]) << 8) | c[0] : (uint32_t(c[0]) << 8) | c[1];
        return 1;
      }
      return 0;
    case Kind::Utfe: {
      if (width != 4 || utfeLength(c[0]) != 4) return 0;
      uint32_t v = utfeToI8(c[0]) & 0x07u;
      for (int k = 1; k < 4; ++k) {
        uint8_t b = utfeToI8(c[k]);
        if (b < 0xA0 || b > 0xBF) return 0;
        v = (v << 5) | (b & 0x1Fu);
      }
      if ((v & 0xF800) != 0xD800) return 0;
      *unit = v;
      return 1;
    }
    default:
      return 0;
  }
}

bool isShift(const Charset& cs, uint8_t b) {
  return cs.kind == Kind::ShiftEbcdic && (b == cs.shiftOutByte || b == cs.shiftInByte);
}

// Characters as the target's class table counts them: a supplementary character is two in
// the sets that store its halves as characters of their own.
uint64_t targetChars(const Charset& cs, uint32_t units) {
  if (units == 2 &&
      (cs.kind == Kind::Utf8Pairs || cs.kind == Kind::Utfe || cs.kind == Kind::Utf16LE))
    return 2;
  return 1;
}

// The bytes a target writes for a character it cannot hold: its replacement character.
std::string replacementOf(const Charset& cs) {
  std::string r;
  if (cs.kind == Kind::ShiftEbcdic) {
    const char16_t sub = 0x1A;  // the single-byte substitution character
    encode(cs, &sub, 1, r);
    return r;
  }
  uint32_t v = cs.data->replacementChar;
  int n = v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
  if (cs.kind == Kind::Utf32) n = 4;
  for (int k = n; k-- > 0;) r.push_back(static_cast<char>(v >> (8 * k)));
  return r;
}

}  // namespace

extern "C" {

uint64_t lxgt2u(uint16_t* units, uint64_t capacity, const void* character,
                const CharsetData* charset, uint64_t width, uint32_t, NlsContext* ctx) {
  const Charset* cs = knownData(charset, ctx);
  if (!cs || !units || !character || width == 0) return 0;
  const uint8_t* c = static_cast<const uint8_t*>(character);
  uint32_t unit;
  if (halfUnit(*cs, c, width, &unit)) {
    if (capacity < 1) return 0;
    units[0] = static_cast<uint16_t>(unit);
    return 1;
  }
  // An AL32UTF8 character, or a one-byte character that byteToUnicode holds, without
  // building a text (anything else, U+FFFD included, goes the general way).
  uint32_t code = 0xFFFD;
  if (cs->kind == Kind::Utf8) {
    code = lxcsm2uAL32UTF8(charset, c, width);
  } else if (width == 1 && cs->kind != Kind::ShiftEbcdic) {
    code = charset->byteToUnicode[c[0]];
  }
  if (code != 0xFFFD) {
    const uint64_t n = code > 0xFFFF ? 2 : 1;
    if (n > capacity) return 0;
    units[0] = static_cast<uint16_t>(n == 2 ? code >> 16 : code);
    if (n == 2) units[1] = static_cast<uint16_t>(code);
    return n;
  }
  // A shift-sensitive character: its leading shift byte says the mode; two bytes without
  // one are a double-byte character.
  uint32_t state = (cs->kind == Kind::ShiftEbcdic && width == 2 && !isShift(*cs, c[0])) ? 1 : 0;
  Utf16Text t;
  decode(*cs, c, width, t, state);
  size_t n = t.units.size();
  if (!t.valid || n == 0 || n > 2 || n > capacity) return 0;
  if (n == 2 && t.offsets[1] != t.offsets[0]) return 0;  // more than one character
  for (size_t i = 0; i < n; ++i) units[i] = t.units[i];
  return n;
}

// The UTF8 set stores a supplementary character as two three-byte halves, so each value,
// surrogate or not, is written on its own; state keeps a pending high surrogate (0 when
// none) so that a caller can tell a pair is open.
uint64_t lxgucs2utf(uint8_t* out, uint64_t room, uint32_t value, uint32_t count, uint32_t* state) {
  if (!out || count == 0 || value > 0xFFFF) return 0;
  const uint64_t n = value < 0x80 ? 1 : value < 0x800 ? 2 : 3;
  if (n > room) return 0;
  lxk::utf8::putUnit(out, value);
  if (state) *state = (value >= 0xD800 && value <= 0xDBFF) ? value : 0;
  return n;
}

// Converts whole characters while they fit; a character the target cannot hold (or bytes
// the source cannot decode) becomes the target's replacement character. A shift-sensitive
// target is left in single-byte mode, its closing shift-in counted in the room.
uint64_t lxgcnv(uint8_t* out, const CharsetData* target, uint64_t room, const uint8_t* run,
                const CharsetData* source, uint64_t runLength, NlsContext* ctx) {
  const Charset* to = charsetOfData(target);
  const Charset* from = charsetOfData(source);
  if (ctx) {
    ctx->charCount = 0;
    ctx->status = 0;
  }
  if (!to || !from || (!run && runLength)) {
    if (ctx) ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  Utf16Text t;
  decode(*from, run, runLength, t);
  const bool shifted = to->kind == Kind::ShiftEbcdic;
  const std::string replacement = replacementOf(*to);
  std::string piece;
  uint64_t written = 0, chars = 0;
  bool dbcs = false, full = false;
  for (size_t i = 0; i < t.units.size();) {
    size_t n = 1;
    while (i + n < t.units.size() && t.offsets[i + n] == t.offsets[i]) ++n;
    piece.clear();
    // Bytes the source cannot decode arrive as U+FFFD, which the Unicode targets hold.
    if (!encode(*to, reinterpret_cast<const char16_t*>(&t.units[i]), n, piece)) piece = replacement;
    // A shift-sensitive target: drop the piece's own shift bytes and add the ones the
    // current mode needs.
    std::string bytes;
    bool wide = dbcs;
    if (shifted) {
      std::string body;
      for (char b : piece)
        if (!isShift(*to, static_cast<uint8_t>(b))) body.push_back(b);
      wide = body.size() == 2;
      if (wide != dbcs)
        bytes.push_back(static_cast<char>(wide ? to->shiftOutByte : to->shiftInByte));
      bytes += body;
    } else {
      bytes = piece;
    }
    uint64_t need = bytes.size() + (shifted && wide ? 1 : 0);
    if (written + need > room) {
      full = true;
      break;
    }
    memcpy(out + written, bytes.data(), bytes.size());
    written += bytes.size();
    dbcs = wide;
    chars += targetChars(*to, static_cast<uint32_t>(n));
    i += n;
  }
  if (shifted && dbcs) out[written++] = to->shiftInByte;
  if (ctx) {
    ctx->charCount = chars;
    if (full) ctx->status = LXK_STATUS_OUTPUT_CUT;
  }
  return written;
}

// The second form of a LIKE wildcard (or any ASCII graphic character): its fullwidth form
// in sets with one-byte characters, the set's own encoding of the code in sets without
// them (UTF-16, UCS-2, UTF-32), length 0 when the set has no such form. Shift-sensitive
// sets give the double-byte bytes without shift bytes.
uint32_t lxcss2m(const CharsetData* charset, uint8_t* out, uint32_t code, NlsContext* ctx) {
  const Charset* cs = knownData(charset, ctx);
  if (!cs || !out || code < 0x21 || code > 0x7E) return 0;
  bool noOneByte = cs->kind == Kind::Utf16BE || cs->kind == Kind::Utf16LE ||
                   cs->kind == Kind::Ucs2 || cs->kind == Kind::Utf32;
  const char16_t u = static_cast<char16_t>(noOneByte ? code : 0xFF01 + (code - 0x21));
  std::string bytes;
  if (!encode(*cs, &u, 1, bytes)) return 0;
  std::string body;
  for (char b : bytes)
    if (!isShift(*cs, static_cast<uint8_t>(b))) body.push_back(b);
  if (body.size() < 2 && !noOneByte) return 0;  // a one-byte form is no second form
  if (body.size() > 4) return 0;
  memcpy(out, body.data(), body.size());
  return static_cast<uint32_t>(body.size());
}

// NFC of the input in its set. Input that does not decode, or whose composed form the set
// cannot hold, is copied unchanged, so that different inputs never compose alike.
uint64_t lxcsCompose(const CharsetData* charset, uint8_t* out, const uint8_t* in, uint64_t length,
                     NlsContext* ctx, uint64_t outCapacity) {
  const Charset* cs = knownData(charset, ctx);
  if (!cs || !out || (!in && length)) return 0;
  auto copy = [&]() -> uint64_t {
    if (length > outCapacity) return 0;
    if (length) memcpy(out, in, length);
    return length;
  };
  if (cs->dataFlags & LXK_DF_ASCII_COMPATIBLE) {
    uint64_t i = 0;
    while (i < length && in[i] < 0x80) ++i;
    if (i == length) return copy();
  }
  Utf16Text t;
  decode(*cs, in, length, t);
  if (!t.valid) return copy();
  UErrorCode e = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&e);
  if (U_FAILURE(e)) return copy();
  const UChar* src = reinterpret_cast<const UChar*>(t.units.data());
  int32_t n = static_cast<int32_t>(t.units.size());
  if (unorm2_quickCheck(nfc, src, n, &e) == UNORM_YES && U_SUCCESS(e)) return copy();
  e = U_ZERO_ERROR;
  std::u16string composed(t.units.size() + 8, u'\0');
  int32_t m = unorm2_normalize(nfc, src, n, reinterpret_cast<UChar*>(composed.data()),
                               static_cast<int32_t>(composed.size()), &e);
  if (e == U_BUFFER_OVERFLOW_ERROR) {
    composed.assign(static_cast<size_t>(m), u'\0');
    e = U_ZERO_ERROR;
    m = unorm2_normalize(nfc, src, n, reinterpret_cast<UChar*>(composed.data()), m, &e);
  }
  if (U_FAILURE(e)) return copy();
  std::string bytes;
  if (!encode(*cs, composed.data(), static_cast<size_t>(m), bytes)) return copy();
  if (bytes.size() > outCapacity) return 0;
  memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

}  // extern "C"
