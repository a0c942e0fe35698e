// Composed-character comparisons shared by the composed-character LIKE matchers and INSTR.
// Both compose their inputs (NFC, through lxcsCompose) into areas sized from the inputs: NFC
// at most triples the length of a text, so an area of 3 * length + 8 bytes always holds the
// result. Areas up to kStackArea bytes live on the stack, larger ones (a cluster of hundreds
// of combining marks) on the heap. When an area cannot be had, or the composition fails,
// the helpers answer 0 and leave LXK_STATUS_INVALID_DATA in the context, so that the caller
// can tell a failure from a mismatch.
#include <string.h>

#include <memory>
#include <new>

#include "frame/access.h"
#include "frame/nls.h"
#include "like/like.h"

namespace lxk::like {
namespace {

constexpr uint64_t kStackArea = 4096;

// A composition area of at least cap bytes.
class Area {
 public:
  explicit Area(uint64_t cap) : cap_(cap) {
    if (cap > kStackArea) heap_.reset(new (std::nothrow) uint8_t[cap]);
  }
  bool ok() const { return cap_ <= kStackArea || heap_ != nullptr; }
  uint8_t* data() { return heap_ ? heap_.get() : stack_; }
  uint64_t cap() const { return cap_; }

 private:
  uint64_t cap_;
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t stack_[kStackArea];
};

// Composes in into the area; the composed length, or 0 with the status set on failure.
uint64_t compose(const CharsetHandle* h, NlsContext* ctx, Area& area, const uint8_t* in,
                 uint64_t len) {
  uint64_t got = 0;
  if (area.ok()) got = lxcsCompose(lxk::charsetData(h, ctx), area.data(), in, len, ctx, area.cap());
  if (got == 0 || got > area.cap()) {
    if (ctx) ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  if (ctx) ctx->status = LXK_STATUS_OK;
  return got;
}

}  // namespace

uint64_t composedLength(const uint8_t* in, uint64_t len, const CharsetHandle* h, NlsContext* ctx) {
  Area a(areaFor(len));
  return compose(h, ctx, a, in, len);
}

}  // namespace lxk::like

using lxk::like::Area;
using lxk::like::areaFor;
using lxk::like::compose;

int lxkCmpComposed(const uint8_t* a, uint64_t aLen, const uint8_t* b, uint64_t bLen,
                   const CharsetHandle* h, NlsContext* ctx) {
  // Identical bytes compose identically; this also settles long identical inputs.
  if (aLen == bLen && (aLen == 0 || memcmp(a, b, aLen) == 0)) return 1;
  if (aLen == 0 || bLen == 0) return 0;
  Area ca(areaFor(aLen)), cb(areaFor(bLen));
  const uint64_t la = compose(h, ctx, ca, a, aLen);
  if (la == 0) return 0;
  const uint64_t lb = compose(h, ctx, cb, b, bLen);
  if (lb == 0) return 0;
  return la == lb && memcmp(ca.data(), cb.data(), la) == 0 ? 1 : 0;
}

int lxkLinMatchComposed(const uint8_t* a, uint64_t aLen, const uint8_t* b, uint64_t bLen,
                        uint32_t* count, uint32_t* consumed, const CharsetHandle* h,
                        NlsContext* ctx) {
  if (aLen == 0) return 0;
  Area ca(areaFor(aLen)), cb(areaFor(bLen));
  const uint64_t la = compose(h, ctx, ca, a, aLen);
  if (la == 0) return 0;
  uint64_t lb = 0;
  if (bLen > 0) {
    lb = compose(h, ctx, cb, b, bLen);
    if (lb == 0) return 0;
  }
  return lxpLinMatch(cb.data(), lb, ca.data(), la, count, consumed, 0x10800, h, ctx) != 0 ? 1 : 0;
}
