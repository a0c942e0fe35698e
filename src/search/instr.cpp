// lxkInstr: the head (argument checks, the linguistic needle trim) and the dispatch over
// the character-set classes.
#include "search/instr.h"

#include "frame/access.h"
#include "frame/interrupt.h"
#include "frame/nls.h"
#include "lxk/lxk.h"
#include "search/instr_plan.h"

namespace {

constexpr uint32_t kOptByteSearch = 0x10000;

bool linguisticRequired(const CharsetHandle* h) {
  return (h->collationId != 0 || (h->csFlags2 & LXK_CS2_COMPARISON_MODE) != 0) &&
         (h->csFlags2 & LXK_CS2_LINGUISTIC_MATCH) != 0;
}

bool isByteSearch(const CharsetHandle* h, uint32_t options) {
  return (h->csFlags & LXK_CS_BYTE_IS_CHAR) || (options & (kOptByteSearch | LXK_OPT_BYTEWISE));
}

[[gnu::always_inline]] inline int64_t searchGeneral(const void* haystack, uint64_t haystackLength,
                                                    const void* needle, uint64_t needleLength,
                                                    int32_t position, uint64_t occurrence,
                                                    uint32_t options, const CharsetHandle* handle,
                                                    NlsContext* ctx) {
  const bool byteSearch = isByteSearch(handle, options);
  const CharsetData* data = lxk::charsetData(handle, ctx);

  // A start beyond the haystack's bytes rules the search out in every unit.
  const int64_t p = position;
  if ((p > 0 && haystackLength < static_cast<uint64_t>(p)) ||
      (p < 0 && haystackLength < static_cast<uint64_t>(-p)))
    return 0;

  lxk::instr::Args a{static_cast<const uint8_t*>(haystack),
                     haystackLength,
                     static_cast<const uint8_t*>(needle),
                     needleLength,
                     position,
                     occurrence,
                     options,
                     linguisticRequired(handle),
                     handle,
                     ctx};

  // Linguistic matching takes part only with the needle's significant stretch.
  if (a.linguistic && a.needleLength > 0) {
    uint32_t first = 0, last = 0;
    lxpLinTrimPunc(a.needle, a.needleLength, 0, &first, &last, handle, ctx);
    const uint32_t trimmed = last - first + 1;
    if (first >= a.needleLength || trimmed > a.needleLength - first) return 0;
    a.needle += first;
    a.needleLength = trimmed;
  }
  if (position == 0 || occurrence == 0 || a.needleLength == 0 || haystackLength == 0) return 0;

  if (byteSearch) return lxkInstrSB(a);
  if ((options & LXK_OPT_BYTES) && (data->dataFlags & LXK_DF_UTF8_FAMILY)) return lxkInstrU8Byte(a);
  if (data->dataFlags & LXK_DF_UTF8_FAMILY) {
    if (options & LXK_OPT_COMPOSED) return lxkInstrU8Cc(a);
    if (options & LXK_OPT_CODEPOINTS) return lxkInstrU8Cp(a);
    return lxkInstrU8(a);
  }
  if (handle->csFlags & LXK_CS_UTF16_BE) {
    if (options & LXK_OPT_COMPOSED) return lxkInstrU16Cc(a);
    if (options & LXK_OPT_CODEPOINTS) return lxkInstrU16Cp(a);
    return lxkInstrU16(a);
  }
  if (handle->csFlags & LXK_CS_SHIFT_SENSITIVE) return lxkInstrMBCursor(a);
  return lxkInstrMB(a);
}

// Every search but binary byte search forward, out of line so that the head of that one
// saves no registers and tail-calls the finder. Its candidate loops ask the interrupt poll:
// a long haystack on a handle with a poll is searched in its scope, and a stopped search
// finds nothing.
[[gnu::noinline]] int64_t instrGeneral(const void* haystack, uint64_t haystackLength,
                                       const void* needle, uint64_t needleLength, int32_t position,
                                       uint64_t occurrence, uint32_t options,
                                       const CharsetHandle* handle, NlsContext* ctx) {
  auto call = [&] {
    return searchGeneral(haystack, haystackLength, needle, needleLength, position, occurrence,
                         options, handle, ctx);
  };
  if (lxk::pollable(handle, haystackLength))
    return lxk::polled(handle, haystackLength, ctx, int64_t{0}, call);
  return call();
}

}  // namespace

namespace lxk::instr {
namespace {

// Past the first occurrence, apart so that the search for the first saves no registers.
[[gnu::noinline]] int64_t byteForwardMany(const uint8_t* h, uint64_t hl, const uint8_t* n,
                                          uint64_t nl, uint64_t from, uint64_t occurrence) {
  if (nl == 1) {
    // Every byte equal to the needle's is an occurrence: counted in one pass.
    const uint64_t hit = findByteForward(h, from, hl - 1, n[0], occurrence);
    return hit == kNone ? 0 : static_cast<int64_t>(hit) + 1;
  }
  Env e{};
  e.h = h;
  e.hl = hl;
  e.n = n;
  e.nl = nl;
  e.occurrence = occurrence;
  const Hit r = searchForward<ByteFwd, BytesTest>(e, from, 0, lastFit(e), occurrence);
  return r.found ? static_cast<int64_t>(r.off) + 1 : 0;
}

}  // namespace

int64_t byteForward(const uint8_t* h, uint64_t hl, const uint8_t* n, uint64_t nl, uint64_t from,
                    uint64_t occurrence) {
  if (nl > hl || from > hl - nl) return 0;
  if (occurrence != 1) return byteForwardMany(h, hl, n, nl, from, occurrence);
  const uint64_t hit = findForward(h, from, hl - nl, n, nl);
  return hit == kNone ? 0 : static_cast<int64_t>(hit) + 1;
}

// Backward from |position| bytes before the end (position < 0), a one-byte needle: counted
// down, but the first occurrence in 64 bytes or more as the finder takes it (memrchr, a
// little faster than the count where the bytes stream from L2). Out of line, so that the
// head tail-calls it.
[[gnu::noinline]] int64_t byteBackward1(const uint8_t* h, uint64_t hl, const uint8_t* n,
                                        int32_t position, uint64_t occurrence) {
  const uint64_t start = magnitude(position);
  if (hl < start || occurrence == 0) return 0;
  const uint64_t last = hl - start;
  const uint64_t hit = occurrence == 1 && last >= 63
                           ? findBackward(h, 0, last, n, 1)
                           : findByteBackward(h, 0, last, n[0], occurrence);
  return hit == kNone ? 0 : static_cast<int64_t>(hit) + 1;
}

}  // namespace lxk::instr

extern "C" LXK_EXPORT int64_t lxkInstr(const void* haystack, uint64_t haystackLength,
                                       const void* needle, uint64_t needleLength, int32_t position,
                                       uint64_t occurrence, uint32_t options,
                                       const CharsetHandle* handle, NlsContext* ctx) {
  // The most frequent search, binary byte search forward, before anything else is read.
  if (isByteSearch(handle, options) && position > 0 && !linguisticRequired(handle)) {
    if (haystackLength < static_cast<uint64_t>(position) || occurrence == 0 || needleLength == 0)
      return 0;
    return lxk::instr::byteForward(static_cast<const uint8_t*>(haystack), haystackLength,
                                   static_cast<const uint8_t*>(needle), needleLength,
                                   static_cast<uint64_t>(position) - 1, occurrence);
  }
  // So is a one-byte needle backward.
  if (position < 0 && needleLength == 1 && isByteSearch(handle, options) &&
      !linguisticRequired(handle))
    return lxk::instr::byteBackward1(static_cast<const uint8_t*>(haystack), haystackLength,
                                     static_cast<const uint8_t*>(needle), position, occurrence);
  return instrGeneral(haystack, haystackLength, needle, needleLength, position, occurrence, options,
                      handle, ctx);
}
