// The conversion test with the rank of its from-Unicode rows counted as the given vector
// form's processors allow (lxkCSConvTest passes the form in force); tests run each form.
#ifndef LXK_ENCODING_CONVTEST_H
#define LXK_ENCODING_CONVTEST_H

#include <stdint.h>

#include "frame/simd.h"
#include "lxk/records.h"

namespace lxk::encoding {

int32_t convTest(simd::Form form, const CharsetData* target, const void* source,
                 const CharsetData* sourceData, uint64_t sourceLength, uint8_t mode,
                 NlsContext* ctx);

}  // namespace lxk::encoding

#endif  // LXK_ENCODING_CONVTEST_H
