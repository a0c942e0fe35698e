// lxoSchPat: the next binary occurrence of a needle at a character boundary of the
// haystack, in the same shift state. The haystack is walked character by character from
// the cursor (shift bytes switch the state and are no candidates); a candidate matches
// when the state there is the needle cursor's starting state and the needle's bytes
// follow. So a double-byte needle is found inside a longer double-byte run, and never at
// an odd byte of one.
#include <string.h>

#include "frame/nls.h"
#include "lxk/records.h"

extern "C" int64_t lxoSchPat(CharCursor* haystack, uint64_t haystackLength, CharCursor* needle,
                             uint64_t needleLength, uint32_t /*flags*/, NlsContext* ctx) {
  const CharsetHandle* handle = haystack->handle;
  const uint8_t* const from = haystack->pos;
  const uint64_t avail = static_cast<uint64_t>(haystack->start + haystack->length - from);
  const uint64_t len = haystackLength < avail ? haystackLength : avail;
  const uint8_t* const end = from + len;
  const uint8_t* const n = needle->pos;
  const uint64_t nl = needleLength;
  if (nl == 0 || nl > len) return -1;

  const bool single = haystack->singleByte || (handle->csFlags & LXK_CS_SINGLE_BYTE);
  const bool shifting = !single && haystack->shiftSensitive;
  const uint8_t si = handle->shiftInByte, so = handle->shiftOutByte;
  const CharsetData* data = ctx->tables->charsetDataTable[handle->tableIndex];
  const CharClassTable* classes = reinterpret_cast<const CharClassTable*>(
      reinterpret_cast<const uint8_t*>(data) + handle->classTableOffset);
  const uint32_t dbWidth = handle->maxCharWidth ? handle->maxCharWidth : 2;
  const bool wantDouble = needle->shiftState != 0;

  const uint8_t* p = from;
  uint32_t state = haystack->shiftState;
  while (p < end) {
    if (shifting) {
      if (*p == so) {
        state = 1;
        ++p;
        continue;
      }
      if (*p == si) {
        state = 0;
        ++p;
        continue;
      }
    }
    if (static_cast<uint64_t>(end - p) < nl) break;
    if (*p == n[0] && (!shifting || (state != 0) == wantDouble) && memcmp(p, n, nl) == 0) {
      haystack->pos = const_cast<uint8_t*>(p);
      if (shifting) haystack->shiftState = state;
      return static_cast<int64_t>(p - from);
    }
    uint64_t w;
    if (single)
      w = 1;
    else if (shifting)
      w = state ? dbWidth : 1;
    else
      w = (classes->entry[*p] & 3u) + 1u;
    if (w > static_cast<uint64_t>(end - p)) break;
    p += w;
  }
  return -1;
}
