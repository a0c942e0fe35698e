#include "lxk/records.h"

#include <gtest/gtest.h>

TEST(Records, HandleIsByteCopyable) {
  CharsetHandle a{};
  a.csFlags = 0x10;
  CharsetHandle b = a;
  EXPECT_EQ(b.csFlags, 0x10u);
}
