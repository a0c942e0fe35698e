// The byte finder: the first (or last) offset in a range of starts at which a needle's
// bytes occur, and the occurrence-th offset of one byte, in the vector form the dispatch
// chose (frame/simd.h). A vector filter on a few of the needle's bytes picks the few starts
// worth comparing; every load lies inside [h, h + the last start + needle length), so
// nothing beyond the given bytes is ever read.
#ifndef LXK_FRAME_FIND_H
#define LXK_FRAME_FIND_H

#include <stdint.h>

#include "frame/simd.h"

#if defined(LXK_SSE2)
#include <emmintrin.h>
#endif

namespace lxk {

constexpr uint64_t kNone = ~uint64_t{0};

// First start s in [from, last] with h[s .. s + nl) == n[0 .. nl); kNone when none.
// Requires nl >= 1 and last + nl <= the haystack's length. A one-byte needle is looked for
// in the first 16 starts here, in one compare: a common byte is mostly found there, sooner
// than a call would return.
inline uint64_t findForward(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                            uint64_t nl) {
#if defined(LXK_SSE2)
  if (nl == 1 && from <= last && last - from >= 15) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + from));
    const auto m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(n[0])))));
    if (m) return from + static_cast<unsigned>(__builtin_ctz(m));
    from += 16;
    if (from > last) return kNone;
  }
#endif
  return simd::active().findForward(h, from, last, n, nl);
}

// Last start s in [lowest, from] with h[s .. s + nl) == n; kNone when none. Requires
// nl >= 1 and from + nl <= the haystack's length.
inline uint64_t findBackward(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                             uint64_t nl) {
  return simd::active().findBackward(h, lowest, from, n, nl);
}

// The occurrence-th offset s in [from, last] with h[s] == b, counted up from from (a
// one-byte needle: every such byte is an occurrence); kNone when there are fewer, or when
// occurrence is 0. Requires last < the haystack's length; bytes of the haystack below from
// may be read, none past last.
inline uint64_t findByteForward(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                                uint64_t occurrence) {
  return simd::active().countForward(h, from, last, b, occurrence);
}
// The same in [lowest, from], counted down from from.
inline uint64_t findByteBackward(const uint8_t* h, uint64_t lowest, uint64_t from, uint8_t b,
                                 uint64_t occurrence) {
  return simd::active().countBackward(h, lowest, from, b, occurrence);
}

// The leftmost start of the needle in hay (byte-wise), or -1; 0 for an empty needle.
[[gnu::always_inline]] inline int64_t findBytes(const uint8_t* hay, uint32_t hayLen,
                                                const uint8_t* needle, uint32_t needleLen) {
  if (needleLen == 0) return 0;
  if (needleLen > hayLen) return -1;
  const uint64_t at = simd::active().findForward(hay, 0, hayLen - needleLen, needle, needleLen);
  return at == kNone ? -1 : static_cast<int64_t>(at);
}

}  // namespace lxk

#endif  // LXK_FRAME_FIND_H
