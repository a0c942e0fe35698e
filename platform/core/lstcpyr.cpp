// Byte-wise replacement of every occurrence of a search string, left to right, occurrences
// not overlapping. The output is the longest prefix of the full result that fits in the
// capacity; *cut tells whether anything was left out. No character-set knowledge: every
// byte is a character here.
#include <string.h>

#include "frame/interrupt.h"
#include "frame/nls.h"

namespace {

// Next occurrence of the needle in [p, end), or null.
inline const uint8_t* findNeedle(const uint8_t* p, const uint8_t* end, const uint8_t* needle,
                                 uint64_t needleLength) {
  if (static_cast<uint64_t>(end - p) < needleLength) return nullptr;
  if (needleLength == 1) return static_cast<const uint8_t*>(memchr(p, needle[0], end - p));
  return static_cast<const uint8_t*>(memmem(p, end - p, needle, needleLength));
}

// Appends n bytes within the room; returns false when they did not all fit.
inline bool put(uint8_t*& o, uint8_t* oEnd, const uint8_t* p, uint64_t n) {
  uint64_t room = static_cast<uint64_t>(oEnd - o);
  if (n > room) {
    if (room) memcpy(o, p, room);
    o = oEnd;
    return false;
  }
  if (n) memcpy(o, p, n);
  o += n;
  return true;
}

}  // namespace

extern "C" uint64_t lstcpyr(void* out, uint64_t outCap, const void* src, uint64_t srcLength,
                            const void* search, uint64_t searchLength, const void* replacement,
                            uint64_t replacementLength, uint64_t* cut) {
  if (cut) *cut = 0;
  if (!out) outCap = 0;
  if (!src) srcLength = 0;
  if (!replacement) replacementLength = 0;
  uint8_t* o = static_cast<uint8_t*>(out);
  uint8_t* oEnd = o + outCap;
  const uint8_t* p = static_cast<const uint8_t*>(src);
  const uint8_t* end = p + srcLength;
  const uint8_t* needle = static_cast<const uint8_t*>(search);
  const uint8_t* rep = static_cast<const uint8_t*>(replacement);
  bool whole = true;
  if (needle && searchLength) {
    lxk::InterruptPoll poll;  // counts the bytes of each occurrence and its replacement
    for (const uint8_t* hit; whole && !poll.passed(searchLength + replacementLength + 1) &&
                             (hit = findNeedle(p, end, needle, searchLength));) {
      whole =
          put(o, oEnd, p, static_cast<uint64_t>(hit - p)) && put(o, oEnd, rep, replacementLength);
      p = hit + searchLength;
    }
  }
  if (whole) whole = put(o, oEnd, p, static_cast<uint64_t>(end - p));
  if (!whole && cut) *cut = 1;
  return static_cast<uint64_t>(o - static_cast<uint8_t*>(out));
}
