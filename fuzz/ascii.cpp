// ASCII and CHR in every set, and the UTF-8 check against a naive validator: CHR stays
// within its capacity, and ASCII of what CHR wrote gives the code back where the bytes
// are one well-formed character.
#include "fuzz.h"

using namespace lxkfuzz;

namespace {

// The offset of the first byte that begins no well-formed UTF-8 sequence.
uint64_t naiveUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n;
    uint32_t c, min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, c = b & 0x07, min = 0x10000;
    } else {
      return i;
    }
    if (i + n > s.size()) return i;
    for (size_t k = 1; k < n; ++k) {
      const uint8_t t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return i;
      c = c << 6 | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return i;
    i += n;
  }
  return s.size();
}

// The bytes are one well-formed character of the set.
bool oneCharacter(const Session& ss, const std::string& b) {
  std::string u(4 * b.size() + 4, '\0');
  uint64_t n = 0;
  if (lxnToUtf8(&ss.handle, b.data(), b.size(), u.data(), u.size(), &n, nullptr) != LXN_OK)
    return false;
  uint64_t starts = 0;
  for (uint64_t i = 0; i < n; ++i) starts += (static_cast<uint8_t>(u[i]) & 0xC0) != 0x80;
  return starts == 1;
}

}  // namespace

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  const uint32_t code = in.u32() >> (in.byte() & 31);
  const uint64_t cap = in.byte() & 15;
  const std::string s = ss.arg(in);
  const Heap h(s);
  Unchanged keep(ss.handle);
  lxkAscii(h.data(), h.size(), &ss.handle, &ss.ctx);

  Out out(cap);
  const uint64_t n = lxkChr(out.data(), out.capacity(), code, &ss.handle, &ss.ctx);
  FUZZ_CHECK(out.guardIntact());
  FUZZ_CHECK(n <= cap);
  if (n > 0 && n <= 4 && oneCharacter(ss, out.str(n))) {
    const Heap c(out.str(n));
    const uint32_t back = lxkAscii(c.data(), c.size(), &ss.handle, &ss.ctx);
    // Only a code whose bytes are the character's own, big-endian, comes back.
    uint32_t bytes = 0;
    for (uint64_t i = 0; i < n; ++i) bytes = bytes << 8 | c.data()[i];
    if (bytes == code) FUZZ_CHECK(back == code);
  }

  const std::string raw = in.rest();
  const Heap r(raw);
  FUZZ_CHECK(lxkUtf8Check(r.data(), r.size()) == naiveUtf8(raw));
}
