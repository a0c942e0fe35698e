// The one CPU dispatch of the kernels: each vector form of the few loops that gain from
// wide vectors (the byte finder, the one-byte count, SUBSTR's UTF-8 block walk, TRANSLATE's
// byte map, the UTF-8 check, the case maps of ASCII runs and of UTF-8 text, the conversion
// test's passes over UTF-8) is a table of function pointers, and one table is chosen at the
// first call that needs it: the widest form the processor has, or the one the environment
// variable LXK_FORCE_SIMD names ("portable", "sse2", "avx2") where the processor has that
// one. Tests call every form's table directly (kernelsOf), so that nothing switched at run
// time is shared between threads.
//
// The x86-64 forms are compiled only for an x86-64 target and not with LXK_SIMD_PORTABLE
// (the build option LXK_SIMD=OFF); the portable form is plain C++ and is compiled always.
// LXK_SSE2 tells the short inline paths elsewhere that SSE2 is theirs to use.
#ifndef LXK_FRAME_SIMD_H
#define LXK_FRAME_SIMD_H

#include <stdint.h>

#include "lxk/records.h"

#if defined(__x86_64__) && !defined(LXK_SIMD_PORTABLE)
#define LXK_X86_FORMS 1
#define LXK_SSE2 1
#endif

namespace lxk {

struct Utf8Shape;
struct BlockEnds;

namespace simd {

// What the conversion test's count of well-formed UTF-8 adds up (conv_blocks.cpp).
struct Utf8Counts {
  uint64_t chars = 0;  // characters
  uint64_t four = 0;   // of them, four-byte characters
  bool fffd = false;   // EF BF BD (U+FFFD) is among them
};

// Narrowest first. kAvx2 asks for AVX2 with BMI1, BMI2 and POPCNT, which every processor
// with AVX2 has beside it.
enum class Form : uint8_t { kPortable, kSse2, kAvx2 };
constexpr Form kForms[] = {Form::kPortable, Form::kSse2, Form::kAvx2};

struct Kernels {
  Form form;
  const char* name;
  // The first start s in [from, last] with h[s, s + nl) == n[0, nl), or kNone; nl >= 1 and
  // last + nl <= the haystack's length.
  uint64_t (*findForward)(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n,
                          uint64_t nl);
  // The last start s in [lowest, from] with h[s, s + nl) == n, or kNone; nl >= 1 and
  // from + nl <= the haystack's length.
  uint64_t (*findBackward)(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                           uint64_t nl);
  // The occurrence-th offset in [from, last] holding b, counted up from from (or, backward,
  // down from last), or kNone; kNone for occurrence 0. Reads no byte past last; bytes below
  // from may be read.
  uint64_t (*countForward)(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                           uint64_t occurrence);
  uint64_t (*countBackward)(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                            uint64_t occurrence);
  // SUBSTR's block walk (substr_walk.cpp): from p, while whole blocks and their look-ahead
  // lie before limit and a block's worth of the count is still wanted, well-formed blocks
  // counted by their lead bytes, others stepped plainly, then the last block looked at
  // as blockEndsUtf8 does; p and walked left where it stops.
  void (*walkUtf8)(const uint8_t*& p, const uint8_t* limit, uint64_t count, uint64_t& walked,
                   const CharClassTable* t, const Utf8Shape& shape);
  // SUBSTR's look at the first block of a walk (substr_walk.cpp): how many of the walks
  // of k0 and of k1 characters from p (0, 1 or 2) the 64 bytes from p up to limit tell
  // the ends of.
  int (*blockEndsUtf8)(const uint8_t* p, const uint8_t* limit, uint64_t k0, uint64_t k1,
                       const Utf8Shape& shape, BlockEnds& ends);
  // n bytes from src to out through a 256-entry byte map.
  void (*mapBytes)(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map);
  // lxkUtf8Check (utf8_check.cpp): the offset of the first byte of p[0, n) that begins no
  // well-formed UTF-8 sequence, or n.
  uint64_t (*utf8Check)(const uint8_t* p, uint64_t n);
  // The simple case map of the ASCII run at the start of src[0, n) (case_ascii.cpp): the
  // letters in [lo, lo + 25] ('a' or 'A') flipped by bit 0x20 into out; returns the run's
  // length. May write out[0, n) past the run too, each byte there the source's as it is or
  // mapped the same way, so out is src or a buffer of its own with room for n bytes.
  uint64_t (*caseAscii)(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo);
  // The conversion test's pass into a single-byte target (conv_blocks.cpp): the length of
  // the longest prefix of s[0, n) made of ASCII bytes and of two-byte UTF-8 characters whose
  // lead lies in [base, base + 3] (a range inside C2-DF) and whose bit (lead - base) * 64 +
  // (trail & 0x3F) is set in the 256-bit map (bit k & 7 of byte k >> 3); twoByte gains the
  // number of two-byte characters in that prefix.
  uint64_t (*passTwoByte)(const uint8_t* s, uint64_t n, const uint8_t* map, uint8_t base,
                          uint64_t& twoByte);
  // Adds to c the counts of the n bytes at s, which are well-formed UTF-8.
  void (*countUtf8)(const uint8_t* s, uint64_t n, Utf8Counts& c);
  // The simple UPPER (upper) or LOWER of AL32UTF8 text from src[i], a character boundary,
  // a vector a step while a step's characters are all ones whose mappings keep lengths
  // (ASCII, Latin-1, the pairs of U+014A..U+0177, Cyrillic U+0400..U+047F, three-byte
  // characters of blocks without mappings); src[k] mapped to out[k - i], so out lies apart
  // from src with room for length - i bytes. Returns where it stopped: a character boundary
  // (i itself for the portable form and below 17 bytes), or length.
  uint64_t (*caseUtf8)(uint8_t* out, const uint8_t* src, uint64_t length, uint64_t i, bool upper);
};

// Each form's entries, instantiated for the forms the build has (by the files that hold
// the loops).
template <Form F>
uint64_t findForward(const uint8_t* h, uint64_t from, uint64_t last, const uint8_t* n, uint64_t nl);
template <Form F>
uint64_t findBackward(const uint8_t* h, uint64_t lowest, uint64_t from, const uint8_t* n,
                      uint64_t nl);
template <Form F>
uint64_t countForward(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                      uint64_t occurrence);
template <Form F>
uint64_t countBackward(const uint8_t* h, uint64_t from, uint64_t last, uint8_t b,
                       uint64_t occurrence);
template <Form F>
void walkUtf8(const uint8_t*& p, const uint8_t* limit, uint64_t count, uint64_t& walked,
              const CharClassTable* t, const Utf8Shape& shape);
template <Form F>
int blockEndsUtf8(const uint8_t* p, const uint8_t* limit, uint64_t k0, uint64_t k1,
                  const Utf8Shape& shape, BlockEnds& ends);
template <Form F>
void mapBytes(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map);
template <Form F>
uint64_t utf8Check(const uint8_t* p, uint64_t n);
template <Form F>
uint64_t caseAscii(uint8_t* out, const uint8_t* src, uint64_t n, uint8_t lo);
template <Form F>
uint64_t passTwoByte(const uint8_t* s, uint64_t n, const uint8_t* map, uint8_t base,
                     uint64_t& twoByte);
template <Form F>
void countUtf8(const uint8_t* s, uint64_t n, Utf8Counts& c);
template <Form F>
uint64_t caseUtf8(uint8_t* out, const uint8_t* src, uint64_t length, uint64_t i, bool upper);

// The table of a form, or null where the build or the processor lacks it.
const Kernels* kernelsOf(Form f);

// The table of the form named forced where the processor has it, else the widest.
const Kernels& pick(const char* forced);

// The table in force, chosen at the first call: pick(getenv("LXK_FORCE_SIMD")).
const Kernels& choose();
extern const Kernels* gChosen;  // null until the first choice; written once, same value
inline const Kernels& active() {
  const Kernels* k = __atomic_load_n(&gChosen, __ATOMIC_ACQUIRE);
  return k ? *k : choose();
}

}  // namespace simd
}  // namespace lxk

#endif  // LXK_FRAME_SIMD_H
