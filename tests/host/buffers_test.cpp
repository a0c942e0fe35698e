// The session's conversion buffers: one that grew past what a session keeps is given back
// at the end of the call, whichever it is; the others keep their room from call to call.
#include <gtest/gtest.h>

#include <vector>

#include "session.h"

namespace {

using lxkcommon::Buffer;
using lxkcommon::Session;

std::vector<Buffer*> buffersOf(Session& s) {
  std::vector<Buffer*> all = {&s.scratch, &s.output, &s.text};
  for (Buffer& b : s.arguments) all.push_back(&b);
  return all;
}

TEST(SessionBuffers, LargeOnesGivenBack) {
  Session s;
  const std::vector<Buffer*> all = buffersOf(s);
  for (size_t large = 0; large < all.size(); ++large) {
    SCOPED_TRACE(large);
    for (Buffer* b : all) ASSERT_NE(b->room(100), nullptr);
    uint8_t* p = all[large]->room(Buffer::kKeep + 1);
    ASSERT_NE(p, nullptr);
    p[Buffer::kKeep] = 1;
    s.shrinkBuffers();
    for (size_t k = 0; k < all.size(); ++k)
      if (k == large)
        EXPECT_EQ(all[k]->capacity(), 0u);
      else
        EXPECT_GE(all[k]->capacity(), 100u);
    // Room within what a buffer has is not growth: nothing more is given back.
    ASSERT_NE(all[large]->room(Buffer::kKeep), nullptr);
    ASSERT_NE(all[large]->room(10), nullptr);
    s.shrinkBuffers();
    EXPECT_EQ(all[large]->capacity(), Buffer::kKeep);
  }
}

}  // namespace
