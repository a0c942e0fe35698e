// REPLACE: chooses between the core library's byte-wise replacement and the NLS library's
// character- and collation-aware one, and turns their truncation signals into status 6.
// A call that names a character set switches the caller's handle to it for the duration
// of the call; the handle is restored byte for byte on every path.
#include <string.h>

#include "frame/access.h"
#include "frame/interrupt.h"
#include "lxk/lxk.h"

namespace {

[[gnu::always_inline]] inline uint64_t replace(void* out, uint64_t outCap, const void* src,
                                               uint64_t srcLength, const void* search,
                                               uint64_t searchLength, const void* replacement,
                                               uint64_t replacementLength, uint16_t charsetId,
                                               uint32_t* errorCode, CharsetHandle* handle,
                                               NlsContext* ctx) {
  ctx->status = LXK_STATUS_OK;
  // The caller's handle as it came in: the switch back below restores these bytes even
  // when the remembered id does not map back (ids the signed 16-bit form cannot carry).
  CharsetHandle saved;
  int16_t previousId = 0;
  if (charsetId != 0) {
    memcpy(&saved, handle, sizeof saved);
    previousId = static_cast<int16_t>(lxhcsn(handle, ctx));
    uint32_t error = 0;
    uint32_t index = lxpe2i(charsetId, lxk::charsetDataTable(ctx), 2, &error, 0);
    if (error != 0 || lxpcset(index, handle, ctx) == 0) {
      memcpy(handle, &saved, sizeof saved);
      ctx->status = LXK_STATUS_OK;
      if (errorCode) *errorCode = LXK_ERR_UNSUPPORTED_CHARSET;
      return 0;
    }
  }

  uint64_t result;
  if ((handle->csFlags & LXK_CS_SINGLE_BYTE) && handle->collationId == 0 &&
      (handle->csFlags2 & LXK_CS2_COMPARISON_MODE) == 0) {
    uint64_t cut = 0;
    result = lstcpyr(out, outCap, src, srcLength, search, searchLength, replacement,
                     replacementLength, &cut);
    if (cut != 0) ctx->status = LXK_STATUS_OUTPUT_CUT;
  } else {
    uint32_t flags =
        (handle->csFlags2 & LXK_CS2_LINGUISTIC_MATCH) ? 0x20000802u : uint32_t{LXK_NLS_DEFAULT};
    result = lxsRepStr(out, outCap, src, srcLength, search, searchLength, replacement,
                       replacementLength, flags, handle, ctx);
    if (ctx->processedLength != srcLength) ctx->status = LXK_STATUS_OUTPUT_CUT;
  }

  if (charsetId != 0) {
    uint32_t ignored = 0;
    uint32_t status = ctx->status;
    lxpcset(lxpe2i(static_cast<uint16_t>(previousId), lxk::charsetDataTable(ctx), 2, &ignored, 0),
            handle, ctx);
    memcpy(handle, &saved, sizeof saved);
    ctx->status = status;
  }
  return result;
}

// A long source on a handle with an interrupt poll: the replacement in its scope; a stopped
// one's output means nothing. Apart, so that the entry only jumps here.
[[gnu::noinline]] uint64_t replacePolled(void* out, uint64_t outCap, const void* src,
                                         uint64_t srcLength, const void* search,
                                         uint64_t searchLength, const void* replacement,
                                         uint64_t replacementLength, uint16_t charsetId,
                                         uint32_t* errorCode, CharsetHandle* handle,
                                         NlsContext* ctx) {
  return lxk::polled(handle, srcLength, ctx, uint64_t{0}, [&] {
    return replace(out, outCap, src, srcLength, search, searchLength, replacement,
                   replacementLength, charsetId, errorCode, handle, ctx);
  });
}

}  // namespace

extern "C" LXK_EXPORT uint64_t lxkReplace(void* out, uint64_t outCap, const void* src,
                                          uint64_t srcLength, const void* search,
                                          uint64_t searchLength, const void* replacement,
                                          uint64_t replacementLength, uint16_t charsetId,
                                          uint32_t* errorCode, CharsetHandle* handle,
                                          NlsContext* ctx) {
  if (lxk::pollable(handle, srcLength)) [[unlikely]]
    return replacePolled(out, outCap, src, srcLength, search, searchLength, replacement,
                         replacementLength, charsetId, errorCode, handle, ctx);
  return replace(out, outCap, src, srcLength, search, searchLength, replacement, replacementLength,
                 charsetId, errorCode, handle, ctx);
}
