// TRIM, LPAD, RPAD and CONCAT: results within the capacity, zero-copy TRIM results inside
// the source, and CONCAT with room for both strings equal to the two strings one after the
// other where both are well formed and no shift state joins them.
#include "fuzz.h"

using namespace lxkfuzz;

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  const uint8_t which = in.byte();
  const uint64_t cap = capacity(in);
  const std::string a = ss.arg(in), b = ss.arg(in);
  const Heap ha(a), hb(b);
  Out out(cap);
  Unchanged keep(ss.handle);
  uint32_t error = 0;
  switch (which % 3) {
    case 0: {
      static const uint32_t kTrim[] = {LXK_TRIM_LEADING, LXK_TRIM_TRAILING, LXK_TRIM_BOTH,
                                       LXK_TRIM_LEADING | LXK_TRIM_TRAILING};
      uint32_t options = kTrim[(which >> 2) & 3];
      if (which & 0x10) options |= LXK_TRIM_SPACE_EQUIVALENTS;
      const bool noSet = which & 0x20;
      const bool copy = which & 0x40;
      uint64_t n = ~0ull;
      const void* r = lxkTrim(&n, copy ? out.data() : nullptr, copy ? out.capacity() : 0, ha.data(),
                              ha.size(), noSet ? nullptr : hb.data(), noSet ? 0 : hb.size(),
                              options, &error, &ss.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      if (r && copy && out.capacity() > 0 && r == out.data())
        FUZZ_CHECK(n <= cap);
      else if (r)
        FUZZ_CHECK(ha.holds(r, n));
      break;
    }
    case 1: {
      const uint64_t target = in.byte() & 0x7F;
      const uint32_t options = (which & 4) ? LXK_PAD_LEFT : 0;
      const uint64_t n = lxkPad(out.data(), out.capacity(), ha.data(), ha.size(), hb.data(),
                                hb.size(), target, options, &error, &ss.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      FUZZ_CHECK(n <= cap);
      break;
    }
    default: {
      const uint64_t n = lxkConcat(out.data(), out.capacity(), ha.data(), ha.size(), hb.data(),
                                   hb.size(), &error, &ss.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      FUZZ_CHECK(n <= cap);
      if (!ss.has(LXK_CS_SHIFT_SENSITIVE) && cap >= a.size() + b.size() && ss.wellFormed(a) &&
          ss.wellFormed(b))
        FUZZ_CHECK(out.str(n) == a + b);
      break;
    }
  }
}
