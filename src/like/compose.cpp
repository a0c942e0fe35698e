// Composed-character comparisons shared by the composed-character LIKE matchers and INSTR.
// Both compose their inputs (NFC, through lxcsCompose) into areas on the stack. NFC at most
// triples the length of a text, so an area of 3 * length + 8 bytes always holds the result;
// an input whose area would exceed kMaxArea is refused (unequal, no match) rather than
// composed into an area that could be overrun.
#include <string.h>

#include "frame/access.h"
#include "frame/nls.h"
#include "like/like.h"

namespace {

constexpr uint64_t kMaxArea = 4096;

inline uint64_t areaFor(uint64_t len) {
  return 3 * len + 8;
}

}  // namespace

int lxkCmpComposed(const uint8_t* a, uint64_t aLen, const uint8_t* b, uint64_t bLen,
                   const CharsetHandle* h, NlsContext* ctx) {
  // Identical bytes compose identically; this also settles long identical inputs.
  if (aLen == bLen && (aLen == 0 || memcmp(a, b, aLen) == 0)) return 1;
  if (aLen == 0 || bLen == 0) return 0;
  const uint64_t capA = areaFor(aLen), capB = areaFor(bLen);
  if (capA > kMaxArea || capB > kMaxArea) return 0;
  uint8_t ca[kMaxArea], cb[kMaxArea];
  const CharsetData* cs = lxk::charsetData(h, ctx);
  const uint64_t la = lxcsCompose(cs, ca, a, aLen, ctx, capA);
  const uint64_t lb = lxcsCompose(cs, cb, b, bLen, ctx, capB);
  if (la == 0 || lb == 0 || la > capA || lb > capB) return 0;
  return la == lb && memcmp(ca, cb, la) == 0 ? 1 : 0;
}

int lxkLinMatchComposed(const uint8_t* a, uint64_t aLen, const uint8_t* b, uint64_t bLen,
                        uint32_t* count, uint32_t* consumed, const CharsetHandle* h,
                        NlsContext* ctx) {
  if (aLen == 0) return 0;
  const uint64_t capA = areaFor(aLen), capB = areaFor(bLen);
  if (capA > kMaxArea || capB > kMaxArea) return 0;
  uint8_t ca[kMaxArea], cb[kMaxArea];
  const CharsetData* cs = lxk::charsetData(h, ctx);
  const uint64_t la = lxcsCompose(cs, ca, a, aLen, ctx, capA);
  if (la == 0 || la > capA) return 0;
  uint64_t lb = 0;
  if (bLen > 0) {
    lb = lxcsCompose(cs, cb, b, bLen, ctx, capB);
    if (lb == 0 || lb > capB) return 0;
  }
  return lxpLinMatch(cb, lb, ca, la, count, consumed, 0x10800, h, ctx) != 0 ? 1 : 0;
}
