// CONCAT: the first string, then the second, into the caller's buffer; a result that does
// not fit is cut at a boundary the set allows and is always a prefix of the concatenation.
#include <string.h>

#include "edit/copy_fill.h"
#include "edit/halves.h"
#include "edit/shift.h"
#include "frame/access.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

// How many of a string's first len bytes end on a boundary, per class of set (keep; cut
// says the string was limited to len by the capacity rather than ending there), and the
// same length less a high surrogate half that ends it (dropHalf: a cut never keeps one
// without its low half). join: the first string's kept length, grown by the high half
// that keep left out when the second string opens with its low half.
struct NoJoin {
  static uint64_t join(const uint8_t*, uint64_t kept, uint64_t, const uint8_t*, uint64_t,
                       const CharsetHandle*, NlsContext*) {
    return kept;
  }
};
struct SingleByteUnits : NoJoin {
  static uint64_t keep(const uint8_t*, uint64_t len, bool, const CharsetHandle*, NlsContext*) {
    return len;
  }
  static uint64_t dropHalf(const uint8_t*, uint64_t len, const CharsetHandle*, NlsContext*) {
    return len;
  }
};
struct Utf16Units : NoJoin {
  // Whole code units.
  static uint64_t keep(const uint8_t* s, uint64_t len, bool cut, const CharsetHandle* h,
                       NlsContext* ctx) {
    len &= ~uint64_t{1};
    return cut ? dropHalf(s, len, h, ctx) : len;
  }
  static uint64_t dropHalf(const uint8_t* s, uint64_t len, const CharsetHandle*, NlsContext*) {
    return lxk::edit::withoutHighUnit(s, len);
  }
};
// The multibyte sets keep whole characters; some step surrogate halves as characters,
// and some a pair as one character, to which a high half alone is a character cut short.
struct MultibyteHalves {
  static uint64_t dropHalf(const uint8_t* s, uint64_t len, const CharsetHandle* h,
                           NlsContext* ctx) {
    return lxk::edit::withoutHighHalf(s, len, lxk::charsetData(h, ctx));
  }
  static uint64_t join(const uint8_t* first, uint64_t kept, uint64_t len, const uint8_t* second,
                       uint64_t secondLen, const CharsetHandle* h, NlsContext* ctx) {
    const CharsetData* d = lxk::charsetData(h, ctx);
    return kept < len && lxk::edit::withoutHighHalf(first, len, d) == kept &&
                   lxk::edit::opensWithLowHalf(second, secondLen, d)
               ? len
               : kept;
  }
};
struct Utf8Chars : MultibyteHalves {
  static uint64_t keep(const uint8_t* s, uint64_t len, bool cut, const CharsetHandle* h,
                       NlsContext* ctx) {
    const uint64_t k = static_cast<uint64_t>(lxptmutf8(s, s + len) - s);
    return cut ? dropHalf(s, k, h, ctx) : k;
  }
};
struct MultibyteChars : MultibyteHalves {
  static uint64_t keep(const uint8_t* s, uint64_t len, bool cut, const CharsetHandle* h,
                       NlsContext* ctx) {
    const uint64_t k = static_cast<uint64_t>(lxptmult(s, len, h, ctx) - s);
    return cut ? dropHalf(s, k, h, ctx) : k;
  }
};

inline void reportCut(uint32_t* errorCode, NlsContext* ctx) {
  if (errorCode) *errorCode = LXK_ERR_OUTPUT_CUT;
  ctx->status = LXK_STATUS_OUTPUT_CUT;
}

// The byte-copying paths: each string is kept up to its last boundary. Once the first
// string was cut the second is dropped, so the result stays a prefix of the concatenation.
template <class Units>
uint64_t concatCopy(uint8_t* out, uint64_t cap, const uint8_t* first, uint64_t firstLen,
                    bool firstCut, const uint8_t* second, uint64_t secondLen, uint32_t* errorCode,
                    const CharsetHandle* h, NlsContext* ctx) {
  uint64_t kept1 = firstLen ? Units::keep(first, firstLen, firstCut, h, ctx) : 0;
  if (!firstCut) kept1 = Units::join(first, kept1, firstLen, second, secondLen, h, ctx);
  lxk::edit::copyBytes(out, first, kept1);
  if (firstCut) return kept1;
  const uint64_t room = cap - kept1;
  bool secondCut = false;
  if (secondLen > room) {
    reportCut(errorCode, ctx);
    secondLen = room;
    secondCut = true;
  }
  const uint64_t kept2 = secondLen ? Units::keep(second, secondLen, secondCut, h, ctx) : 0;
  // A cut that keeps nothing of the second string ends the result with the first, which
  // then gives up a high half too (its low half may open the second string).
  if (secondCut && kept2 == 0) return Units::dropHalf(out, kept1, h, ctx);
  lxk::edit::copyBytes(out + kept1, second, kept2);
  return kept1 + kept2;
}

// Shift-sensitive sets: the strings' characters are written with the shift bytes the
// output needs (shift bytes between the strings merge), and the result is closed with the
// shift-in byte, for which room is always kept. A character that does not fit is a cut,
// and nothing after it is written.
[[gnu::noinline]] uint64_t concatShift(uint8_t* out, uint64_t cap, const uint8_t* first,
                                       uint64_t firstLen, const uint8_t* second, uint64_t secondLen,
                                       uint32_t* errorCode, const CharsetHandle* h,
                                       NlsContext* ctx) {
  lxk::edit::ShiftWriter w(out, cap, h);
  if (!w.append(first, 0, firstLen, 0) || !w.append(second, 0, secondLen, 0))
    reportCut(errorCode, ctx);
  return w.close();
}

// The multibyte sets: the UTF-8 family by its own boundary rule, the others by the library.
[[gnu::noinline]] uint64_t concatMultibyte(uint8_t* out, uint64_t cap, const uint8_t* first,
                                           uint64_t firstLen, bool firstCut, const uint8_t* second,
                                           uint64_t secondLen, uint32_t* errorCode,
                                           const CharsetHandle* h, NlsContext* ctx) {
  const CharsetData* d = lxk::charsetData(h, ctx);
  if ((d->dataFlags & LXK_DF_UTF8_FAMILY) || d->charsetId == LXK_ID_AL32UTF8)
    return concatCopy<Utf8Chars>(out, cap, first, firstLen, firstCut, second, secondLen, errorCode,
                                 h, ctx);
  return concatCopy<MultibyteChars>(out, cap, first, firstLen, firstCut, second, secondLen,
                                    errorCode, h, ctx);
}

// Everything but the single-byte case of short strings that fit.
[[gnu::noinline]] uint64_t concatGeneral(uint8_t* out, uint64_t cap, const uint8_t* first,
                                         uint64_t firstLen, const uint8_t* second,
                                         uint64_t secondLen, uint32_t* errorCode,
                                         const CharsetHandle* h, NlsContext* ctx) {
  const uint32_t cs = h->csFlags;
  if ((cs & LXK_CS_SHIFT_SENSITIVE) && !(cs & (LXK_CS_SINGLE_BYTE | LXK_CS_UTF16_BE))) {
    // The shift bytes of the output need not be those of the input, so only the writer
    // can tell whether the result fits.
    if (errorCode) *errorCode = 0;
    return concatShift(out, cap, first, firstLen, second, secondLen, errorCode, h, ctx);
  }
  bool firstCut = false;
  if (firstLen > cap) {
    reportCut(errorCode, ctx);
    firstLen = cap;
    firstCut = true;
  } else if (errorCode) {
    *errorCode = 0;
  }
  if (cs & LXK_CS_SINGLE_BYTE)
    return concatCopy<SingleByteUnits>(out, cap, first, firstLen, firstCut, second, secondLen,
                                       errorCode, h, ctx);
  if (cs & LXK_CS_UTF16_BE)
    return concatCopy<Utf16Units>(out, cap, first, firstLen, firstCut, second, secondLen, errorCode,
                                  h, ctx);
  return concatMultibyte(out, cap, first, firstLen, firstCut, second, secondLen, errorCode, h, ctx);
}

}  // namespace

extern "C" {

LXK_EXPORT uint64_t lxkConcat(void* outV, uint64_t cap, const void* firstV, uint64_t firstLen,
                              const void* secondV, uint64_t secondLen, uint32_t* errorCode,
                              const CharsetHandle* h, NlsContext* ctx) {
  // The error code and the context stay in their argument slots until read: loaded up front
  // for the call to concatGeneral they would cost every short call two register saves.
  asm("" : "+m"(errorCode), "+m"(ctx));
  const uint64_t either = firstLen | secondLen;
  if (either == 0) return 0;
  auto* out = static_cast<uint8_t*>(outV);
  const auto* first = static_cast<const uint8_t*>(firstV);
  const auto* second = static_cast<const uint8_t*>(secondV);
  // A single-byte set with room for both strings of up to 64 bytes: two inline copies.
  if ((h->csFlags & LXK_CS_SINGLE_BYTE) && either <= 64 && firstLen + secondLen <= cap) {
    if (errorCode) *errorCode = 0;
    lxk::edit::copyShort(out, first, firstLen);
    lxk::edit::copyShort(out + firstLen, second, secondLen);
    return firstLen + secondLen;
  }
  return concatGeneral(out, cap, first, firstLen, second, secondLen, errorCode, h, ctx);
}

}  // extern "C"
