// What the extension's files share: the REGEXP functions' argument places, the SQLSTATE of
// an engine code and the kernels' interrupt poll.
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

// The kernels' interrupt poll (lxnSetInterrupt): nonzero, and the call noted as stopped,
// when PostgreSQL has a cancel or termination pending. takeInterrupt answers whether the
// current call was stopped and clears that.
int pollInterrupts(void*);
bool takeInterrupt();

}  // namespace lxkpg

#endif  // LXK_HOST_POSTGRES_PG_H
