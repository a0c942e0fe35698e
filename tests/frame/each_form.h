// Shared by the tests of the vector forms: a body run with each form's table the processor
// has, called directly (nothing switched while other tests run).
#ifndef LXK_TESTS_FRAME_EACH_FORM_H
#define LXK_TESTS_FRAME_EACH_FORM_H

#include <gtest/gtest.h>

#include "frame/simd.h"

namespace formtest {

template <class Body>
void forEachForm(Body body) {
  for (lxk::simd::Form f : lxk::simd::kForms) {
    const lxk::simd::Kernels* k = lxk::simd::kernelsOf(f);
    if (k == nullptr) continue;
    SCOPED_TRACE(k->name);
    body(*k);
  }
}

}  // namespace formtest

#endif
