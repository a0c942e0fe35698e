// The floor of bench_edit's row benchmarks: functions with the argument lists of the
// kernel entries that do only the copy each benchmark's rows ask for. They live in an
// object of their own and are never inlined, so that a row through one costs the call and
// the copy, which is what a per-row entry cannot go below. The copies are inline (a call
// to memcpy would be a second call per row, which no entry pays). bench/edit.cpp declares
// them.
#include <stdint.h>
#include <string.h>

#include "edit/copy_fill.h"
#include "lxk/records.h"

namespace lxkfloor {

namespace {

// The kernels' own short copy (overlapping word moves, no call); memcpy past 64 bytes.
inline void copyInline(void* out, const void* src, uint64_t n) {
  if (n > 64)
    memcpy(out, src, n);
  else
    lxk::edit::copyShort(static_cast<uint8_t*>(out), static_cast<const uint8_t*>(src), n);
}

}  // namespace

// TRIM of the benchmark's rows: two leading spaces and one trailing one.
[[gnu::noinline]] const void* trim(uint64_t* outLen, void* out, uint64_t, const void* src,
                                   uint64_t srcLen, const void*, uint64_t, uint32_t, uint32_t*,
                                   const CharsetHandle*, NlsContext*) {
  copyInline(out, static_cast<const char*>(src) + 2, srcLen - 3);
  *outLen = srcLen - 3;
  return out;
}

[[gnu::noinline]] uint64_t concat(void* out, uint64_t, const void* first, uint64_t firstLen,
                                  const void* second, uint64_t secondLen, uint32_t*,
                                  const CharsetHandle*, NlsContext*) {
  copyInline(out, first, firstLen);
  copyInline(static_cast<char*>(out) + firstLen, second, secondLen);
  return firstLen + secondLen;
}

// The row and target - srcLen bytes of the pad's copies, on the left (options 1) or the
// right.
[[gnu::noinline]] uint64_t pad(void* out, uint64_t, const void* src, uint64_t srcLen,
                               const void* pad, uint64_t padLen, uint64_t target, uint32_t options,
                               uint32_t*, const CharsetHandle*, NlsContext*) {
  char* o = static_cast<char*>(out);
  const char* p = static_cast<const char*>(pad);
  const uint64_t n = target - srcLen;
  char* fill = options & 1 ? o : o + srcLen;
  copyInline(options & 1 ? o + n : o, src, srcLen);
  for (uint64_t i = 0, j = 0; i < n; ++i, j = j + 1 == padLen ? 0 : j + 1) fill[i] = p[j];
  return target;
}

// SUBSTR in bytes from a position of at least 1.
[[gnu::noinline]] const uint8_t* substr(uint64_t* outLength, void* out, uint64_t,
                                        const void* source, uint64_t sourceLength, int32_t position,
                                        int32_t length, uint32_t, uint32_t*, const CharsetHandle*,
                                        NlsContext*) {
  const uint64_t start = static_cast<uint64_t>(position) - 1;
  const uint64_t rest = sourceLength - start;
  const uint64_t n = rest < static_cast<uint64_t>(length) ? rest : static_cast<uint64_t>(length);
  copyInline(out, static_cast<const uint8_t*>(source) + start, n);
  *outLength = n;
  return static_cast<uint8_t*>(out);
}

}  // namespace lxkfloor
