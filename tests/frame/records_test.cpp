// The records are the engine's memory: a handle and a context copied byte for byte, into
// storage of the engine's choosing, serve as the originals did, after those are gone.
#include "lxk/records.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <type_traits>

#include "lxk/lxk.h"
#include "lxk/session.h"

static_assert(std::is_trivially_copyable_v<CharsetHandle> &&
              std::is_standard_layout_v<CharsetHandle>);
static_assert(std::is_trivially_copyable_v<NlsContext> && std::is_standard_layout_v<NlsContext>);

TEST(Records, ByteCopiesServeAsTheOriginals) {
  auto h = std::make_unique<CharsetHandle>();
  auto ctx = std::make_unique<NlsContext>();
  ASSERT_EQ(lxnOpen("shift_jis", "und-u-ks-level2", h.get(), ctx.get()), LXN_OK);
  auto hc = std::make_unique<unsigned char[]>(sizeof(CharsetHandle));
  auto cc = std::make_unique<unsigned char[]>(sizeof(NlsContext));
  memcpy(hc.get(), h.get(), sizeof(CharsetHandle));
  memcpy(cc.get(), ctx.get(), sizeof(NlsContext));
  memset(static_cast<void*>(h.get()), 0xA5, sizeof(CharsetHandle));
  memset(static_cast<void*>(ctx.get()), 0xA5, sizeof(NlsContext));
  h.reset();
  ctx.reset();
  CharsetHandle copy;
  NlsContext copyCtx;
  memcpy(&copy, hc.get(), sizeof copy);
  memcpy(&copyCtx, cc.get(), sizeof copyCtx);
  EXPECT_STREQ(lxnHandleCharsetName(&copy), "SHIFT_JIS");
  EXPECT_STREQ(lxnHandleCollation(&copy), "und-u-ks-level2");
  const char a[] = "\x82\xA0";  // HIRAGANA LETTER A
  EXPECT_EQ(lxkAscii(a, 2, &copy, &copyCtx), 0x82A0u);
}
