// The UTF-8 check: the offset of the first byte that does not begin a well-formed UTF-8
// sequence (no overlong form, no surrogate, nothing above U+10FFFF, nothing cut short), or
// the length when every byte is well formed. lxkUtf8Check (lxk.h) is the one entry; it
// takes the widest form the CPU runs, chosen at its first call. The forms are declared here
// so that the tests run each of them.
#ifndef LXK_FRAME_UTF8_CHECK_H
#define LXK_FRAME_UTF8_CHECK_H

#include <stdint.h>

#include "lxk/lxk.h"

namespace lxk::frame {

// Eight bytes a step over ASCII, one sequence at a time elsewhere; any target.
uint64_t utf8CheckPortable(const uint8_t* p, uint64_t n);

#if defined(__x86_64__)
// Sixteen bytes a step over ASCII (SSE2, every x86-64 CPU), one sequence at a time elsewhere.
uint64_t utf8CheckSse2(const uint8_t* p, uint64_t n);
// Every byte by 32-byte vectors (AVX2): each byte classified with its three predecessors by
// nibble lookups, so that mixed text runs as fast as ASCII; the sequence walk only places
// an error once a block has one, and checks the last bytes.
uint64_t utf8CheckAvx2(const uint8_t* p, uint64_t n);
// Whether this CPU and its operating system run the AVX2 form.
bool utf8CheckHasAvx2();
#endif

}  // namespace lxk::frame

#endif  // LXK_FRAME_UTF8_CHECK_H
