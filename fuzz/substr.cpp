// SUBSTR with and without an output buffer: the copy stays within its capacity, the
// zero-copy result lies inside the source, and where neither shift state nor a cut
// character is involved a copy with room for the whole source equals the zero-copy result
// (in malformed text the two may end a cut character differently).
#include "fuzz.h"

using namespace lxkfuzz;

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  static const uint32_t kOptions[] = {0,
                                      LXK_OPT_BYTES,
                                      LXK_OPT_BYTES | 0x20,
                                      LXK_OPT_BYTEWISE,
                                      LXK_OPT_UNITS,
                                      LXK_OPT_CODEPOINTS,
                                      LXK_OPT_COMPOSED,
                                      LXK_OPT_CODEPOINTS | 0x20};
  const uint32_t options = kOptions[in.byte() & 7];
  const int32_t position = in.small();
  const int32_t length = in.small();
  const uint64_t cap = capacity(in);
  const std::string text = ss.arg(in);
  const Heap src(text);

  uint64_t zlen = ~0ull;
  const uint8_t* z;
  {
    Unchanged keep(ss.handle);
    z = lxkSubstr(&zlen, nullptr, 0, src.data(), src.size(), position, length, options, nullptr,
                  &ss.handle, &ss.ctx);
  }
  if (z)
    FUZZ_CHECK(src.holds(z, zlen));
  else
    FUZZ_CHECK(zlen == 0);

  Out out(cap);
  uint64_t clen = ~0ull;
  const uint8_t* c;
  {
    Unchanged keep(ss.handle);
    c = lxkSubstr(&clen, out.data(), out.capacity(), src.data(), src.size(), position, length,
                  options, nullptr, &ss.handle, &ss.ctx);
  }
  FUZZ_CHECK(out.guardIntact());
  FUZZ_CHECK(clen <= cap);
  if (c) FUZZ_CHECK(c == out.data() || src.holds(c, clen));

  if (!ss.has(LXK_CS_SHIFT_SENSITIVE) && !(options & (LXK_OPT_BYTES | 0x20)) && z &&
      cap >= src.size() && c == out.data() && ss.wellFormed(text))
    FUZZ_CHECK(clen == zlen && memcmp(c, z, zlen) == 0);
}
