// lxoSchPat: the next binary occurrence of a needle at a character boundary of the
// haystack. In a shift-sensitive string the haystack is walked character by character
// from the cursor (shift bytes switch the state and are no candidates), and an occurrence
// is a run of characters equal to the needle's, each in the same mode with the same data
// bytes, wherever either string places its shift bytes: 0E 45 62 0F 0E 45 66 0F holds the
// needle 0E 45 62 45 66, and C1 0E 0F C2 holds C1 C2. So a double-byte needle is found
// inside a longer double-byte run, never at an odd byte of one, and never in single-byte
// text with the same bytes. Elsewhere the needle's bytes follow a character start (a
// needle whose last character is cut short, only at the end).
#include <string.h>

#include "cursor_units.h"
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
  if (nl == 0) return -1;

  const bool single = haystack->singleByte || (handle->csFlags & LXK_CS_SINGLE_BYTE);
  const bool shifting = !single && haystack->shiftSensitive;
  const CharsetData* data = ctx->tables->charsetDataTable[handle->tableIndex];
  const CharClassTable* classes = reinterpret_cast<const CharClassTable*>(
      reinterpret_cast<const uint8_t*>(data) + handle->classTableOffset);

  const uint8_t* p = from;
  uint32_t state = haystack->shiftState;
  if (shifting) {
    lxnls::cur::SetInfo info;
    if (!lxnls::cur::setInfo(handle, &info)) return -1;
    // The needle's characters: at least one, and their bytes bound where a start can be.
    const lxnls::cur::ShiftChars needleChars{&info, n, n + nl, needle->shiftState ? 1u : 0u};
    lxnls::cur::ShiftChars count = needleChars;
    uint64_t dataBytes = 0;
    for (auto c = count.next(); c.len; c = count.next()) dataBytes += c.len;
    if (dataBytes == 0) return -1;
    lxnls::cur::ShiftChars at{&info, p, end, state ? 1u : 0u};
    for (;;) {
      at.p = lxnls::cur::passShifts(info, at.p, end, &at.state);
      if (static_cast<uint64_t>(end - at.p) < dataBytes) break;
      lxnls::cur::ShiftChars h = at;
      const int r = lxnls::cur::matchShiftChars(h, needleChars);
      if (r < 0) break;
      if (r > 0) {
        haystack->pos = const_cast<uint8_t*>(at.p);
        haystack->shiftState = at.state;
        return static_cast<int64_t>(at.p - from);
      }
      if (at.next().len == 0) break;
    }
    return -1;
  }
  if (nl > len) return -1;
  // A needle whose last character is cut short matches only the haystack's own cut tail:
  // anywhere else the same bytes begin a longer character.
  bool cut = false;
  if (!single) {
    uint64_t o = 0;
    while (o < nl) o += (classes->entry[n[o]] & 3u) + 1u;
    cut = o != nl;
  }
  while (p < end) {
    if (static_cast<uint64_t>(end - p) < nl) break;
    if (*p == n[0] && memcmp(p, n, nl) == 0 && (!cut || p + nl == end)) {
      haystack->pos = const_cast<uint8_t*>(p);
      return static_cast<int64_t>(p - from);
    }
    const uint64_t w = single ? 1 : (classes->entry[*p] & 3u) + 1u;
    if (w > static_cast<uint64_t>(end - p)) break;
    p += w;
  }
  return -1;
}
