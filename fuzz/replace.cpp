// REPLACE and TRANSLATE: results within the capacity, the handle restored after REPLACE
// switched it to another set, and TRANSLATE in sets whose bytes are characters, under
// binary comparison, against a naive translation.
#include "fuzz.h"

using namespace lxkfuzz;

namespace {

// Each source byte: the to-list byte at its first index in the from-list, dropped when the
// to-list is shorter, kept when it is not in the from-list; cut at the capacity.
std::string naiveTranslate(const std::string& s, const std::string& from, const std::string& to,
                           uint64_t cap) {
  if (from.empty()) return s.substr(0, cap);
  std::string out;
  for (char c : s) {
    if (out.size() >= cap) break;
    const size_t i = from.find(c);
    if (i == std::string::npos)
      out += c;
    else if (i < to.size())
      out += to[i];
  }
  return out;
}

}  // namespace

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  const uint8_t which = in.byte();
  const uint64_t cap = capacity(in);
  uint16_t charsetId = 0;
  if (which & 2) charsetId = static_cast<uint16_t>(lxnCharsetId(in.byte() % lxnCharsetCount()));
  if ((which & 6) == 6) charsetId = static_cast<uint16_t>(in.u16());
  const std::string src = ss.arg(in), a = ss.arg(in), b = ss.arg(in);
  const Heap hs(src), ha(a), hb(b);
  Out out(cap);
  if (which & 1) {
    uint32_t error = 0;
    uint64_t n;
    {
      Unchanged keep(ss.handle);
      n = lxkReplace(out.data(), out.capacity(), hs.data(), hs.size(), ha.data(), ha.size(),
                     hb.data(), hb.size(), charsetId, &error, &ss.handle, &ss.ctx);
    }
    FUZZ_CHECK(out.guardIntact());
    FUZZ_CHECK(n <= cap);
    FUZZ_CHECK(error == 0 || error == LXK_ERR_UNSUPPORTED_CHARSET);
    if (error) FUZZ_CHECK(n == 0);
    return;
  }
  int64_t n;
  {
    Unchanged keep(ss.handle);
    n = lxkTranslate(out.data(), out.capacity(), hs.data(), hs.size(), ha.data(), ha.size(),
                     hb.data(), hb.size(), &ss.handle, &ss.ctx);
  }
  FUZZ_CHECK(out.guardIntact());
  FUZZ_CHECK(n >= 0 && static_cast<uint64_t>(n) <= cap);
  if (ss.has(LXK_CS_BYTE_IS_CHAR) && ss.binary())
    FUZZ_CHECK(out.str(static_cast<uint64_t>(n)) == naiveTranslate(src, a, b, cap));
}
