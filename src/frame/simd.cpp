/*
 * Builds one constant table of function pointers per form and picks among them by what the
 * processor reports. The first call of active goes through choose, which has pick try kernelsOf
 * for each form and publishes the result in gChosen for later calls.
 */
#include "frame/simd.h"

#include <stdlib.h>
#include <string.h>

namespace lxk::simd {

namespace {

template <Form F>
constexpr Kernels tableOf(const char* name) {
  // Filled by position, so the order must follow the fields of Kernels; swapping countForward and
  // countBackward, which share a type, would still compile.
  return Kernels{F,
                 name,
                 &findForward<F>,
                 &findBackward<F>,
                 &countForward<F>,
                 &countBackward<F>,
                 &walkUtf8<F>,
                 &blockEndsUtf8<F>,
                 &mapBytes<F>,
                 &utf8Check<F>,
                 &caseAscii<F>,
                 &passTwoByte<F>,
                 &countUtf8<F>,
                 &caseUtf8<F>};
}

constexpr Kernels kPortableTable = tableOf<Form::kPortable>("portable");
#if defined(LXK_X86_FORMS)
constexpr Kernels kSse2Table = tableOf<Form::kSse2>("sse2");
constexpr Kernels kAvx2Table = tableOf<Form::kAvx2>("avx2");
#endif

}  // namespace

const Kernels* gChosen = nullptr;

const Kernels* kernelsOf(Form f) {
  switch (f) {
    case Form::kPortable:
      return &kPortableTable;
#if defined(LXK_X86_FORMS)
    case Form::kSse2:
      return &kSse2Table;  // part of every x86-64
    case Form::kAvx2:
      // Fills the data __builtin_cpu_supports reads, in case this runs before constructors have.
      __builtin_cpu_init();
      if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
        return &kAvx2Table;
      return nullptr;
#endif
    default:
      return nullptr;
  }
}

const Kernels& pick(const char* forced) {
  const Kernels *widest = nullptr, *named = nullptr;
  // kForms runs narrowest first, so the last table found is the widest; the portable one always
  // exists, so widest ends non-null. With "avx2" forced on a processor lacking it, named stays
  // null and the SSE2 table is returned.
  for (Form f : kForms)
    if (const Kernels* t = kernelsOf(f)) {
      widest = t;
      if (forced != nullptr && strcmp(forced, t->name) == 0) named = t;
    }
  return named ? *named : *widest;
}

// Every thread that comes here before the first choice is published makes the same one.
const Kernels& choose() {
  const Kernels& k = pick(getenv("LXK_FORCE_SIMD"));
  // Pairs with the acquire load in active.
  __atomic_store_n(&gChosen, &k, __ATOMIC_RELEASE);
  return k;
}

}  // namespace lxk::simd
