// Shared by the byte finder's tests: a body run in each vector form of the finder.
#ifndef LXK_TESTS_SEARCH_INSTR_ISA_H
#define LXK_TESTS_SEARCH_INSTR_ISA_H

#include <gtest/gtest.h>

#include "search/instr_find.h"

namespace instrtest {

// Runs the body once with each vector form the CPU has, then goes back to the widest.
template <class Body>
void forEachIsa(Body body) {
  using lxk::instr::Isa;
  for (Isa isa : {Isa::kSse2, Isa::kAvx2}) {
    if (lxk::instr::useIsa(isa) != isa) continue;
    SCOPED_TRACE(static_cast<int>(isa));
    body();
  }
  lxk::instr::useIsa(Isa::kAvx2);
}

}  // namespace instrtest

#endif
