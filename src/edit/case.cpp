// UPPER, LOWER and INITCAP. The case mapping itself is the NLS library's; these entries
// choose between its length-preserving conversion (lxsCnvSimple, same number of bytes
// out as in) and its full conversion (lxsCnvCase, which may change lengths and is given
// the capacity).
#include "frame/nls.h"
#include "lxk/lxk.h"

extern "C" {

LXK_EXPORT uint64_t lxkToUL(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                            uint32_t options, const void* /*reserved*/, const CharsetHandle* handle,
                            NlsContext* ctx) {
  ctx->status = LXK_STATUS_OK;
  const uint32_t cs = handle->csFlags;
  const bool simple =
      (cs & LXK_CS_BYTE_IS_CHAR) || (!(options & LXK_CASE_LINGUISTIC) &&
                                     ((cs & LXK_CS_SINGLE_BYTE) || (options & LXK_OPT_BYTEWISE)));
  if (simple) {
    uint64_t n = srcLen;
    if (srcLen > outCap) {
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      n = outCap;
    }
    lxsCnvSimple(out, src, n, options | LXK_NLS_DEFAULT, handle, ctx);
    return n;
  }
  // On the full conversion's flag word a set 0x1 asks for simple mappings: the linguistic
  // request is inverted.
  const uint32_t f = (options ^ LXK_CASE_LINGUISTIC) | LXK_NLS_DEFAULT;
  return lxsCnvCase(out, outCap, src, srcLen, f, handle, ctx);
}

LXK_EXPORT uint64_t lxkInitcap(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                               uint32_t* errorCode, const CharsetHandle* handle, NlsContext* ctx) {
  if (out == nullptr || outCap == 0) {
    if (errorCode) *errorCode = LXK_ERR_OUTPUT_CUT;
    ctx->status = LXK_STATUS_OUTPUT_CUT;
    return 0;
  }
  const uint32_t f = uint32_t{LXK_NLS_DEFAULT} | LXK_OPT_BYTEWISE | LXK_CASE_INITCAP;
  if (handle->csFlags & LXK_CS_BYTE_IS_CHAR) {
    uint64_t n = srcLen;
    if (srcLen > outCap) {
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      n = outCap;
    }
    lxsCnvSimple(out, src, n, f, handle, ctx);
    return n;
  }
  return lxsCnvCase(out, outCap, src, srcLen, f, handle, ctx);
}

}  // extern "C"
