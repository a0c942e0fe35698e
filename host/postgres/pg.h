// What the extension's files share: the REGEXP functions' argument places, the SQLSTATE of
// an engine code, a call site's compiled pattern and the kernels' interrupt poll.
#ifndef LXK_HOST_POSTGRES_PG_H
#define LXK_HOST_POSTGRES_PG_H

#include <stdint.h>

namespace lxkpg {

// Where each argument of a REGEXP function sits after the string and the pattern (-1: it
// has none).
struct Roles {
  int position = -1, occurrence = -1, returnOption = -1, flags = -1, subexpr = -1, replacement = -1;
};
constexpr Roles kLike{-1, -1, -1, 2};
constexpr Roles kCount{2, -1, -1, 3};
constexpr Roles kInstr{2, 3, 4, 5, 6};
constexpr Roles kSubstr{2, 3, -1, 4, 5};
constexpr Roles kReplace{3, 4, -1, 5, -1, 2};

// The SQLSTATE of a regular-expression engine code.
int sqlstateOf(int32_t code);

// A pattern compiled at a call site, kept in the function's memory (fn_mcxt) with what it
// was compiled from: the limits, the pattern's bytes and the flags. attach registers a
// reset callback on that memory, so that the pattern is freed however the query ends.
// (postgres.h and lxk's headers come before this one.)
struct SitePattern {
  RegexpPattern rec;
  bool compiled;
  uint32_t time, stack;
  uint8_t* key;  // the pattern's bytes, then the flags (null: nothing to reuse)
  uint64_t patternLength, flagsLength;
  MemoryContextCallback callback;
};
void attach(SitePattern& p, MemoryContext m);
// Frees the compiled pattern (the reset callback's form).
void release(void* pattern);
// True when p was compiled from these.
bool holds(const SitePattern& p, uint32_t time, uint32_t stack, const void* pattern,
           uint64_t patternLength, const void* flags, uint64_t flagsLength);
// Marks p compiled (its rec just made) from these, keeping them in m for holds; without
// memory for them the pattern serves this call only.
void keep(SitePattern& p, MemoryContext m, uint32_t time, uint32_t stack, const void* pattern,
          uint64_t patternLength, const void* flags, uint64_t flagsLength);

// The kernels' interrupt poll (lxnSetInterrupt): nonzero, and the call noted as stopped,
// when PostgreSQL has a cancel or termination pending. takeInterrupt answers whether the
// current call was stopped and clears that.
int pollInterrupts(void*);
bool takeInterrupt();

}  // namespace lxkpg

#endif  // LXK_HOST_POSTGRES_PG_H
