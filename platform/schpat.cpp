// lxoSchPat: the next binary occurrence of a needle at a character boundary of the
// haystack. In a shift-sensitive string the haystack is walked character by character
// from the cursor (shift bytes switch the state and are no candidates), and an occurrence
// is a run of characters equal to the needle's, each in the same mode with the same data
// bytes, wherever either string places its shift bytes: 0E 45 62 0F 0E 45 66 0F holds the
// needle 0E 45 62 45 66, and C1 0E 0F C2 holds C1 C2. So a double-byte needle is found
// inside a longer double-byte run, never at an odd byte of one, and never in single-byte
// text with the same bytes. Elsewhere the needle's bytes follow a character start.
#include <string.h>

#include "frame/nls.h"
#include "lxk/records.h"

namespace {

// The characters of a shift-sensitive string: shift bytes before a character set its mode;
// a double-byte character cut short by the end is the bytes that are left.
struct ShiftChars {
  const uint8_t* p;
  const uint8_t* end;
  uint32_t state;
  uint8_t so, si;
  uint32_t width;  // of a double-byte character

  // The next character's data bytes and mode; false when only shift bytes are left.
  bool next(const uint8_t** data, uint64_t* length, uint32_t* mode) {
    for (; p < end && (*p == so || *p == si); ++p) state = *p == so ? 1 : 0;
    if (p >= end) return false;
    const uint64_t left = static_cast<uint64_t>(end - p);
    *length = state ? (width < left ? width : left) : 1;
    *data = p;
    *mode = state;
    p += *length;
    return true;
  }
};

// Whether the needle's characters follow at a character start in the given state: 1 yes,
// 0 no, -1 when the haystack ends first (no later start can hold them either).
int shiftMatchAt(ShiftChars h, ShiftChars n) {
  for (;;) {
    const uint8_t *nd, *hd;
    uint64_t nl, hl;
    uint32_t nm, hm;
    if (!n.next(&nd, &nl, &nm)) return 1;
    if (!h.next(&hd, &hl, &hm)) return -1;
    if (nm != hm || nl != hl || memcmp(nd, hd, nl) != 0) return 0;
  }
}

}  // namespace

extern "C" int64_t lxoSchPat(CharCursor* haystack, uint64_t haystackLength, CharCursor* needle,
                             uint64_t needleLength, uint32_t /*flags*/, NlsContext* ctx) {
  const CharsetHandle* handle = haystack->handle;
  const uint8_t* const from = haystack->pos;
  const uint64_t avail = static_cast<uint64_t>(haystack->start + haystack->length - from);
  const uint64_t len = haystackLength < avail ? haystackLength : avail;
  const uint8_t* const end = from + len;
  const uint8_t* const n = needle->pos;
  const uint64_t nl = needleLength;
  if (nl == 0) return -1;

  const bool single = haystack->singleByte || (handle->csFlags & LXK_CS_SINGLE_BYTE);
  const bool shifting = !single && haystack->shiftSensitive;
  const uint8_t si = handle->shiftInByte, so = handle->shiftOutByte;
  const CharsetData* data = ctx->tables->charsetDataTable[handle->tableIndex];
  const CharClassTable* classes = reinterpret_cast<const CharClassTable*>(
      reinterpret_cast<const uint8_t*>(data) + handle->classTableOffset);
  const uint32_t dbWidth = handle->maxCharWidth ? handle->maxCharWidth : 2;

  const uint8_t* p = from;
  uint32_t state = haystack->shiftState;
  if (shifting) {
    // Characters of the needle: at least one, and its data bytes bound where a start can be.
    const ShiftChars needleChars{n, n + nl, needle->shiftState ? 1u : 0u, so, si, dbWidth};
    ShiftChars count = needleChars;
    const uint8_t* d;
    uint64_t dl, dataBytes = 0;
    uint32_t m;
    while (count.next(&d, &dl, &m)) dataBytes += dl;
    if (dataBytes == 0) return -1;
    ShiftChars at{p, end, state ? 1u : 0u, so, si, dbWidth};
    for (;;) {
      for (; at.p < end && (*at.p == so || *at.p == si); ++at.p) at.state = *at.p == so ? 1 : 0;
      if (static_cast<uint64_t>(end - at.p) < dataBytes) break;
      const int r = shiftMatchAt(at, needleChars);
      if (r < 0) break;
      if (r > 0) {
        haystack->pos = const_cast<uint8_t*>(at.p);
        haystack->shiftState = at.state;
        return static_cast<int64_t>(at.p - from);
      }
      if (!at.next(&d, &dl, &m)) break;
    }
    return -1;
  }
  if (nl > len) return -1;
  while (p < end) {
    if (static_cast<uint64_t>(end - p) < nl) break;
    if (*p == n[0] && memcmp(p, n, nl) == 0) {
      haystack->pos = const_cast<uint8_t*>(p);
      return static_cast<int64_t>(p - from);
    }
    const uint64_t w = single ? 1 : (classes->entry[*p] & 3u) + 1u;
    if (w > static_cast<uint64_t>(end - p)) break;
    p += w;
  }
  return -1;
}
