// INSTR in every set, unit and direction; byte search under binary comparison is checked
// against a naive search.
#include "fuzz.h"

using namespace lxkfuzz;

namespace {

// Byte search: overlapping occurrences, forward from position or backward from the byte
// that far from the end.
int64_t naive(const std::string& h, const std::string& n, int32_t position, uint64_t occurrence) {
  // In signed 64 bits -p is valid even for the lowest int32_t, and hl - nl may go negative, so a
  // needle longer than the haystack gives the forward loop no step.
  const int64_t hl = static_cast<int64_t>(h.size()), nl = static_cast<int64_t>(n.size());
  int64_t p = position;
  if ((p > 0 && hl < p) || (p < 0 && hl < -p)) return 0;
  if (p == 0 || occurrence == 0 || nl == 0 || hl == 0) return 0;
  uint64_t seen = 0;
  if (p > 0) {
    // Offsets are 0-based, results 1-based. Moving one byte at a time finds overlaps: "aa" in
    // "aaa" from position 1 matches at 1, then at 2.
    for (int64_t c = p - 1; c <= hl - nl; ++c)
      if (h.compare(static_cast<size_t>(c), n.size(), n) == 0 && ++seen == occurrence) return c + 1;
    return 0;
  }
  // A start too near the end moves left until the needle fits: with hl 5, nl 3 and p -1, p becomes
  // -3 and the scan begins at offset 2. A needle longer than the haystack then returns 0 on the
  // next line.
  if (nl > -p) p = -nl;
  if (hl < -p) return 0;
  for (int64_t c = hl + p; c >= 0; --c)
    if (h.compare(static_cast<size_t>(c), n.size(), n) == 0 && ++seen == occurrence) return c + 1;
  return 0;
}

}  // namespace

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  static const uint32_t kOptions[] = {0,
                                      LXK_OPT_BYTES,
                                      LXK_OPT_BYTEWISE,
                                      LXK_OPT_UNITS,
                                      LXK_OPT_CODEPOINTS,
                                      LXK_OPT_COMPOSED,
                                      0x10000,
                                      LXK_OPT_CODEPOINTS | LXK_OPT_BYTES};
  const uint32_t options = kOptions[in.byte() & 7];
  const int32_t position = in.small();
  const uint64_t occurrence = static_cast<uint8_t>(in.byte()) % 5;
  const std::string hs = ss.arg(in), ns = ss.arg(in);
  const Heap hay(hs), needle(ns);
  int64_t r;
  {
    Unchanged keep(ss.handle);
    r = lxkInstr(hay.data(), hay.size(), needle.data(), needle.size(), position, occurrence,
                 options, &ss.handle, &ss.ctx);
  }
  FUZZ_CHECK(r >= 0 && static_cast<uint64_t>(r) <= hay.size());
  if (ss.binary()) {
    // Searched again byte-wise whatever option was drawn, because the naive search counts both
    // position and result in bytes.
    const int64_t b = lxkInstr(hay.data(), hay.size(), needle.data(), needle.size(), position,
                               occurrence, LXK_OPT_BYTEWISE, &ss.handle, &ss.ctx);
    FUZZ_CHECK(b == naive(hs, ns, position, occurrence));
    if (ss.has(LXK_CS_BYTE_IS_CHAR)) FUZZ_CHECK(r == b || options == LXK_OPT_UNITS);
  }
}
