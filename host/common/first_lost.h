// The first character a conversion would lose, as convert_check_at answers it: the shortest
// prefix of whole units (characters under 'byte') that the conversion test itself calls
// lost, so that the position and the test never disagree.
#ifndef LXK_HOST_COMMON_FIRST_LOST_H
#define LXK_HOST_COMMON_FIRST_LOST_H

#include <stdint.h>

#include "lxk/lxk.h"
#include "session.h"

namespace lxkcommon {

// The byte length of the first k units.
inline uint64_t unitPrefix(const uint8_t* p, uint64_t n, uint64_t k, uint32_t options,
                           const CharsetHandle* h, NlsContext* ctx) {
  uint64_t len = 0;
  const int32_t units = k > INT32_MAX ? INT32_MAX : static_cast<int32_t>(k);
  lxkSubstr(&len, nullptr, 0, p, n, 1, units, options, nullptr, h, ctx);
  return len;
}

// p[0, n), the session's bytes, is lost as a whole in target. at receives the 1-based
// position of its first lost unit in the session's unit or, under 'byte', the 1-based byte
// where the first lost character starts. test(len, result) runs the conversion test on the
// first len bytes; false from it (its failure set) ends the search with false.
//
// The shortest lost prefix in bytes (a prefix cut inside a character ends the test's walk
// before it), searched from the end of the leading ASCII run (which the test skips between
// ASCII-compatible sets) by widening steps and then halving, gives the candidate unit; the
// prefix tests of whole units before and through it decide. Where they do not agree with
// it, halving over units decides.
template <class Test>
bool firstLost(Session& s, const CharsetData* target, const uint8_t* p, uint64_t n, Test&& test,
               int64_t& at) {
  const bool bytes = s.semantics == Semantics::Byte;
  const uint32_t options = bytes ? 0 : unitOptions(s);
  const CharsetHandle* h = &s.handle;
  NlsContext* ctx = &s.ctx;
  const bool asciiSafe =
      s.hasData(LXK_DF_ASCII_COMPATIBLE) && (target->dataFlags & LXK_DF_ASCII_COMPATIBLE);
  uint64_t lo = 0, hi = n;  // bytes: the first lo are not lost, the first hi are
  if (asciiSafe)
    while (lo < n && p[lo] < 0x80) ++lo;
  // The first loss mostly lies near the start: the character at lo first (lost, it is the
  // candidate), then widening steps find a short window that halving narrows.
  uint64_t first = 0;
  bool found = false;
  if (lxkSubstr(&first, nullptr, 0, p + lo, n - lo, 1, 1, 0, nullptr, h, ctx) && first &&
      lo + first < hi) {
    int32_t m = 0;
    if (!test(lo + first, m)) return false;
    found = m < 0;
    // Counted in characters, the lo bytes before it (ASCII, or none) are lo units: the
    // prefix of lo units is not lost and that of lo + 1 units was just tested lost.
    if (found && options == 0) {
      at = static_cast<int64_t>(lo) + 1;
      return true;
    }
    (found ? hi : lo) = lo + first;
  }
  for (uint64_t step = 4; !found && hi - lo > step; step *= 2) {
    int32_t m = 0;
    if (!test(lo + step, m)) return false;
    if (m < 0) {
      hi = lo + step;
      break;
    }
    lo += step;
  }
  while (!found && hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    int32_t m = 0;
    if (!test(mid, m)) return false;
    (m < 0 ? hi : lo) = mid;
  }
  // The last unit of the lost prefix, and where it stands in the whole string.
  uint64_t lastLen = 0;
  const uint8_t* last = lxkSubstr(&lastLen, nullptr, 0, p, hi, -1, 1, options, nullptr, h, ctx);
  if (last && lastLen) {
    const int64_t k = lxkInstr(p, n, last, lastLen, 1, 1, options, h, ctx);
    uint64_t unitLen = 0;
    const uint8_t* unit = k > 0 && k <= INT32_MAX
                              ? lxkSubstr(&unitLen, nullptr, 0, p, n, static_cast<int32_t>(k), 1,
                                          options, nullptr, h, ctx)
                              : nullptr;
    if (unit && unitLen) {
      const uint64_t start = static_cast<uint64_t>(unit - p);
      // A prefix already tested is not tested again.
      int32_t before = 0, through = start + unitLen == hi ? -1 : 0;
      if (start != lo && !test(start, before)) return false;
      if (start + unitLen != hi && !test(start + unitLen, through)) return false;
      if (before >= 0 && through < 0) {
        at = bytes ? static_cast<int64_t>(start) + 1 : k;
        return true;
      }
    }
  }
  uint64_t ulo = 0, uhi = n;  // units: the first ulo are not lost, the first uhi are
  while (uhi - ulo > 1) {
    const uint64_t mid = ulo + (uhi - ulo) / 2;
    int32_t m = 0;
    if (!test(unitPrefix(p, n, mid, options, h, ctx), m)) return false;
    (m < 0 ? uhi : ulo) = mid;
  }
  at = static_cast<int64_t>(bytes ? unitPrefix(p, n, uhi - 1, options, h, ctx) + 1 : uhi);
  return true;
}

}  // namespace lxkcommon

#endif  // LXK_HOST_COMMON_FIRST_LOST_H
