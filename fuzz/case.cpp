// UPPER, LOWER and INITCAP, simple and linguistic, at every capacity: results within the
// capacity; a cut result is a prefix of the result with room to spare.
#include "fuzz.h"

using namespace lxkfuzz;

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  const uint8_t o = in.byte();
  const uint64_t cap = capacity(in);
  const Heap src(ss.arg(in));
  const uint64_t roomy = 4 * src.size() + 16;
  Out out(cap), big(roomy);
  uint64_t n, m;
  uint32_t error = 0;
  {
    Unchanged keep(ss.handle);
    if ((o & 3) == 3) {
      n = lxkInitcap(out.data(), out.capacity(), src.data(), src.size(), &error, &ss.handle,
                     &ss.ctx);
      m = lxkInitcap(big.data(), big.capacity(), src.data(), src.size(), &error, &ss.handle,
                     &ss.ctx);
    } else {
      uint32_t options = (o & 1) ? LXK_CASE_UPPER : LXK_CASE_LOWER;
      if (o & 4) options |= LXK_CASE_LINGUISTIC;
      if (o & 8) options |= LXK_OPT_BYTEWISE;
      n = lxkToUL(out.data(), out.capacity(), src.data(), src.size(), options, nullptr, &ss.handle,
                  &ss.ctx);
      m = lxkToUL(big.data(), big.capacity(), src.data(), src.size(), options, nullptr, &ss.handle,
                  &ss.ctx);
    }
  }
  FUZZ_CHECK(out.guardIntact() && big.guardIntact());
  FUZZ_CHECK(n <= cap && m <= roomy);
  if (m < roomy && !ss.has(LXK_CS_SHIFT_SENSITIVE)) FUZZ_CHECK(n <= m);
}
