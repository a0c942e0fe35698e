// ASCIISTR, UNISTR and the conversion test between any two registered sets: results within
// the capacity, ASCIISTR's output ASCII in ASCII-compatible sets, and the conversion test
// examines no byte past the source.
#include "fuzz.h"

using namespace lxkfuzz;

// The second session takes the next two input bytes, ahead of the selector and the source, and an
// input whose target set does not open ends here. Bits 0-1 of the selector choose the call, with 2
// and 3 both reaching the conversion test; bits 2-3 choose the id.
void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  Session target;
  if (!target.open(in)) return;
  const uint8_t which = in.byte();
  const uint64_t cap = capacity(in);
  static const uint32_t kIds[] = {0, LXK_ID_AL16UTF16, LXK_ID_UTF8, LXK_ID_AL32UTF8};
  const uint32_t id = kIds[(which >> 2) & 3];
  const Heap src(ss.arg(in));
  Out out(cap);
  Unchanged keep(ss.handle), keepTarget(target.handle);
  uint32_t error = 0;
  switch (which & 3) {
    case 0: {
      const int64_t n = lxkAsciistr(out.data(), out.capacity(), src.data(), src.size(),
                                    id == LXK_ID_AL32UTF8 ? 1 : id, &error, &ss.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      FUZZ_CHECK(n >= 0 && static_cast<uint64_t>(n) <= cap);
      if (ss.data()->dataFlags & LXK_DF_ASCII_COMPATIBLE && id == 0)
        for (int64_t i = 0; i < n; ++i) FUZZ_CHECK(out.data()[i] < 0x80);
      break;
    }
    case 1: {
      // Preset so that a call that reports no error but leaves the count unwritten fails the check
      // below: ~0 exceeds any n within the capacity.
      ss.ctx.charCount = ~0ull;
      const uint64_t n = lxkUnistr(out.data(), out.capacity(), src.data(), src.size(), id, &error,
                                   &ss.handle, &target.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      FUZZ_CHECK(n <= cap);
      FUZZ_CHECK(error == 0 || error == 1 || error == 2 || error == 16);
      if (error == 0) FUZZ_CHECK(ss.ctx.charCount <= n);
      break;
    }
    default: {
      // The preset marks a length the call did not write, which the check accepts beside values up
      // to the source size.
      ss.ctx.processedLength = ~0ull;
      lxkCSConvTest(target.data(), src.data(), ss.data(), src.size(), which & 4 ? 1 : 0, &ss.ctx);
      FUZZ_CHECK(ss.ctx.processedLength <= src.size() || ss.ctx.processedLength == ~0ull);
      break;
    }
  }
}
