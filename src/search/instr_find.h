// Byte-level occurrence finding for INSTR: the first (or last) offset in a range of
// starts at which the needle's bytes occur. A vector filter on the needle's first and last
// bytes picks the few starts worth comparing; every load lies inside [h, h + the last
// start + needle length), so nothing beyond the given bytes is ever read.
#ifndef LXK_SEARCH_INSTR_FIND_H
#define LXK_SEARCH_INSTR_FIND_H

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lxk::instr {

constexpr uint64_t kNone = ~uint64_t{0};

// The vector forms of the filter, narrowest first; the widest the CPU has is used.
enum class Isa { kSse2, kAvx2 };
// Uses isa, or the widest the CPU has when it lacks isa, and returns the one used (so that
// tests check the narrower forms on a wider CPU). Not for use while searches run.
Isa useIsa(Isa isa);

// findForward past the head below.
uint64_t findForwardPast(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                         uint64_t nl);

// First start s in [from, last] with h[s .. s + nl) == n[0 .. nl); kNone when none.
// Requires nl >= 1 and last + nl <= the haystack's length. A one-byte needle is looked for
// in the first 16 starts here, in one compare: a common byte is mostly found there, sooner
// than a call would return.
inline uint64_t findForward(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                            uint64_t nl) {
#if defined(__SSE2__)
  if (nl == 1 && from <= last && last - from >= 15) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + from));
    const auto m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(n[0])))));
    if (m) return from + static_cast<unsigned>(__builtin_ctz(m));
    from += 16;
    if (from > last) return kNone;
  }
#endif
  return findForwardPast(h, from, last, n, nl);
}
// Last start s in [lowest, from] with h[s .. s + nl) == n; kNone when none. Requires
// nl >= 1 and from + nl <= the haystack's length.
uint64_t findBackward(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                      uint64_t nl);

// The occurrence-th offset s in [from, last] with h[s] == b, counted up from from (a
// one-byte needle: every such byte is an occurrence); kNone when there are fewer, or when
// occurrence is 0. Requires last < the haystack's length; bytes of the haystack below from
// may be read, none past last.
uint64_t findByteForward(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                         uint64_t occurrence);
// The same in [lowest, from], counted down from from.
uint64_t findByteBackward(const uint8_t* h, uint64_t lowest, uint64_t from, uint8_t b,
                          uint64_t occurrence);

}  // namespace lxk::instr

#endif  // LXK_SEARCH_INSTR_FIND_H
