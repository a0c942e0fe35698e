// Sessions and handle queries: opening by name and id, errors, the list of sets, UTF-8 in
// and out against ICU, concurrent opening, and the queries and switches on a handle.
#include <string.h>

#include <memory>
#include <thread>
#include <utility>

#include "charset_support.h"
#include "frame/access.h"
#include "frame/nls.h"
#include "lxk/session.h"

namespace lxktest {
namespace {

TEST(Session, OpenByNameAndId) {
  CharsetHandle h;
  NlsContext c;
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
    const char* name = lxnCharsetName(i);
    ASSERT_NE(name, nullptr);
    memset(&c, 0x5A, sizeof c);
    ASSERT_EQ(lxnOpen(name, nullptr, &h, &c), LXN_OK) << name;
    const Charset& s = *lxnls::charsetByIndex(i);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(c.tables, lxnls::globalArea());
    EXPECT_EQ(lxk::charsetData(&h, &c), s.data);
    EXPECT_EQ(h.classTableOffset, 140u);
    EXPECT_EQ(lxk::classTable(&h, &c), &s.data->classTable);
    EXPECT_EQ(h.csFlags, s.csFlags);
    EXPECT_EQ(h.tableIndex, i);
    EXPECT_EQ(h.collationId, 0);
    EXPECT_EQ(h.csFlags2, 0u);
    EXPECT_EQ(h.maxCharWidth, s.maxCharWidth);
    EXPECT_STREQ(lxnHandleCharsetName(&h), name);
    EXPECT_STREQ(lxnHandleCollation(&h), "");
    CharsetHandle byId;
    ASSERT_EQ(lxnOpenById(lxnCharsetId(i), "", &byId, &c), LXN_OK);
    EXPECT_EQ(memcmp(&h, &byId, sizeof h), 0) << name;
    // Names are case-insensitive; a decimal id names its set too.
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(tolower(ch));
    EXPECT_EQ(lxnOpen(lower.c_str(), nullptr, &byId, &c), LXN_OK);
    EXPECT_EQ(lxnOpen(std::to_string(lxnCharsetId(i)).c_str(), nullptr, &byId, &c), LXN_OK);
    EXPECT_EQ(byId.tableIndex, i);
  }
  EXPECT_EQ(lxnCharsetName(lxnCharsetCount()), nullptr);
  EXPECT_EQ(lxnCharsetId(lxnCharsetCount()), 0u);
}

TEST(Session, Errors) {
  CharsetHandle h;
  NlsContext c;
  EXPECT_EQ(lxnOpen("NO-SUCH-SET", nullptr, &h, &c), LXN_UNKNOWN_CHARSET);
  EXPECT_EQ(lxnOpen("", nullptr, &h, &c), LXN_UNKNOWN_CHARSET);
  EXPECT_EQ(lxnOpen(nullptr, nullptr, &h, &c), LXN_UNKNOWN_CHARSET);
  EXPECT_EQ(lxnOpen("99999", nullptr, &h, &c), LXN_UNKNOWN_CHARSET);
  EXPECT_EQ(lxnOpen("12345678901234567890", nullptr, &h, &c), LXN_UNKNOWN_CHARSET);
  EXPECT_EQ(lxnOpenById(4242, nullptr, &h, &c), LXN_UNKNOWN_CHARSET);
  EXPECT_EQ(lxnOpen("AL32UTF8", "not a collation tag!", &h, &c), LXN_UNKNOWN_COLLATION);
  EXPECT_STRNE(lxnErrorMessage(LXN_UNKNOWN_CHARSET), lxnErrorMessage(LXN_UNKNOWN_COLLATION));
  for (int code = LXN_OK; code <= LXN_NO_ROOM; ++code) EXPECT_GT(strlen(lxnErrorMessage(code)), 0u);
  // Aliases users write.
  EXPECT_EQ(lxnOpen("utf-8", nullptr, &h, &c), LXN_OK);
  EXPECT_EQ(lxhcsn(&h, &c), LXK_ID_AL32UTF8);
  EXPECT_EQ(lxnOpen("UTF8", nullptr, &h, &c), LXN_OK);
  EXPECT_EQ(lxhcsn(&h, &c), LXK_ID_UTF8);
}

// UTF-8 into every set and back, against ICU; then the failures with their offsets.
class Utf8InOut : public EverySet {};

TEST_P(Utf8InOut, AgainstIcu) {
  const Charset& s = cs();
  CharsetHandle h;
  NlsContext c;
  ASSERT_EQ(lxnOpen(s.name, nullptr, &h, &c), LXN_OK);
  std::mt19937 rng(GetParam() + 99);
  std::vector<UChar32> cps = repertoire(s);
  Icu utf8("UTF-8");
  for (int round = 0; round < 20; ++round) {
    std::u16string text = generate(cps, rng, 1 + rng() % 20);
    std::string in, ref;
    ASSERT_TRUE(utf8.fromU(text, in));
    ASSERT_TRUE(lxnls::encode(s, text.data(), text.size(), ref));
    std::vector<uint8_t> out(4 * in.size() + 4);
    uint64_t n = 0, off = 0;
    ASSERT_EQ(lxnFromUtf8(&h, in.data(), in.size(), out.data(), out.size(), &n, &off), LXN_OK);
    ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(n)), ref);
    if (s.icuName && icuBased(s)) {
      std::string icuRef;
      ASSERT_TRUE(Icu(s.icuName).fromU(text, icuRef));
      ASSERT_EQ(ref, icuRef);
    }
    std::vector<uint8_t> back(4 * n + 4);
    uint64_t m = 0;
    ASSERT_EQ(lxnToUtf8(&h, out.data(), n, back.data(), back.size(), &m, &off), LXN_OK);
    ASSERT_EQ(std::string(back.begin(), back.begin() + static_cast<long>(m)), in);
    // Too little room reports the room needed.
    if (n > 0) {
      uint64_t need = 0;
      ASSERT_EQ(lxnFromUtf8(&h, in.data(), in.size(), out.data(), n - 1, &need, &off), LXN_NO_ROOM);
      ASSERT_EQ(need, n);
    }
  }
  uint8_t out[64];
  uint64_t n, off = 77;
  // Not UTF-8: the offset of the first bad byte.
  EXPECT_EQ(lxnFromUtf8(&h, "ab\xC3", 3, out, sizeof out, &n, &off), LXN_INVALID_INPUT);
  EXPECT_EQ(off, 2u);
  // A character the set cannot hold (a supplementary one, held only by the Unicode sets).
  const char* emoji = "a\xF0\x9F\x98\x80";
  int rc = lxnFromUtf8(&h, emoji, 5, out, sizeof out, &n, &off);
  if (s.kind == Kind::SingleByte || s.kind == Kind::Multibyte || s.kind == Kind::ShiftEbcdic ||
      s.kind == Kind::Ucs2) {
    EXPECT_EQ(rc, LXN_UNREPRESENTABLE);
    EXPECT_EQ(off, 1u);
  } else {
    EXPECT_EQ(rc, LXN_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, Utf8InOut, ::testing::ValuesIn(allSets()), setName);

TEST(Session, ToUtf8ReportsBadBytes) {
  CharsetHandle h;
  NlsContext c;
  uint8_t out[64];
  uint64_t n, off;
  ASSERT_EQ(lxnOpen("SHIFT_JIS", nullptr, &h, &c), LXN_OK);
  EXPECT_EQ(lxnToUtf8(&h, "AB\x82", 3, out, sizeof out, &n, &off), LXN_INVALID_INPUT);
  EXPECT_EQ(off, 2u);
  ASSERT_EQ(lxnOpen("IBM930", nullptr, &h, &c), LXN_OK);
  EXPECT_EQ(lxnToUtf8(&h, "\xC1\x0E\x40", 3, out, sizeof out, &n, &off), LXN_INVALID_INPUT);
  EXPECT_EQ(off, 1u);
  // A U+FFFD the text holds is no error.
  ASSERT_EQ(lxnOpen("AL32UTF8", nullptr, &h, &c), LXN_OK);
  EXPECT_EQ(lxnToUtf8(&h, "\xEF\xBF\xBD", 3, out, sizeof out, &n, &off), LXN_OK);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(lxnToUtf8(&h, nullptr, 0, out, sizeof out, &n, &off), LXN_OK);
  EXPECT_EQ(n, 0u);
}

// Any number of threads open sessions at once, the first of them building the registry.
TEST(Session, ConcurrentOpen) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
          CharsetHandle h;
          NlsContext c;
          if (lxnOpen(lxnCharsetName((i + static_cast<uint32_t>(t)) % lxnCharsetCount()), nullptr,
                      &h, &c) != LXN_OK) {
            ++failures[t];
            continue;
          }
          const char16_t text[] = u"A\u3042";
          std::string enc;
          lxnls::Utf16Text back;
          const lxnls::Charset& s = *lxnls::charsetOf(&h);
          if (lxnls::encode(s, text, 2, enc)) {
            lxnls::decode(s, bytes(enc), enc.size(), back);
            if (back.units != std::u16string(text, 2)) ++failures[t];
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// ---- Handle queries ----

TEST(Handle, Queries) {
  NlsContext c;
  CharsetHandle h;
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
    const Charset& s = *lxnls::charsetByIndex(i);
    ASSERT_EQ(lxnOpen(s.name, nullptr, &h, &c), LXN_OK);
    SCOPED_TRACE(s.name);
    EXPECT_EQ(lxhcsn(&h, &c), s.id);
    EXPECT_EQ(lxhci2h(s.id, &c), s.data);
    uint32_t error = 7;
    EXPECT_EQ(lxpe2i(s.id, lxk::charsetDataTable(&c), 2, &error, 0), h.tableIndex);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(lxpe2i(s.id, lxk::charsetDataTable(&c), 2, nullptr, 0), h.tableIndex);
    // EBCDIC base and space.
    bool ebcdic = s.kind == Kind::Utfe || s.kind == Kind::ShiftEbcdic ||
                  (s.kind == Kind::SingleByte && !(s.csFlags & LXK_CS_ASCII_BASED));
    EXPECT_EQ(lxhebc(&h, &c) != 0, ebcdic);
    char16_t space = u' ';
    std::string enc;
    ASSERT_TRUE(lxnls::encode(s, &space, 1, enc));
    uint8_t buf[8];
    memset(buf, 0xAA, sizeof buf);
    uint64_t n = lxhlinfo(&h, 110, buf, 6, &c);
    ASSERT_EQ(n, enc.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), enc);
    EXPECT_EQ(buf[n], 0);
    EXPECT_EQ(buf[6], 0xAA);
    EXPECT_EQ(enc[0], ebcdic ? '\x40' : (s.kind == Kind::Utf16LE ? ' ' : enc[0]));
    EXPECT_EQ(lxhlinfo(&h, 110, buf, enc.size() - 1, &c), 0u);
    EXPECT_EQ(lxhlinfo(&h, 1, buf, 6, &c), 0u);
  }
  uint32_t error = 0;
  EXPECT_EQ(lxhci2h(4242, &c), nullptr);
  uint32_t bad = lxpe2i(4242, lxk::charsetDataTable(&c), 2, &error, 0);
  EXPECT_EQ(error, 1u);
  EXPECT_EQ(lxpe2i(4242, lxk::charsetDataTable(&c), 2, nullptr, 0), bad);
  EXPECT_EQ(lxpcset(bad, &h, &c), 0);
}

// lxpcset switches the set and keeps the collation; a byte copy of a handle works alike.
TEST(Handle, SwitchSet) {
  NlsContext c;
  CharsetHandle h;
  ASSERT_EQ(lxnOpen("AL32UTF8", nullptr, &h, &c), LXN_OK);
  int dummy;
  h.nlsCollation = &dummy;
  h.collationId = 7;
  h.csFlags2 = 0x120;
  CharsetHandle saved = h;
  uint32_t idx = lxpe2i(LXK_ID_AL16UTF16, lxk::charsetDataTable(&c), 2, nullptr, 0);
  ASSERT_EQ(lxpcset(idx, &h, &c), 1);
  EXPECT_EQ(lxhcsn(&h, &c), LXK_ID_AL16UTF16);
  EXPECT_EQ(h.csFlags, static_cast<uint32_t>(LXK_CS_UTF16 | LXK_CS_UTF16_BE));
  EXPECT_EQ(h.tableIndex, idx);
  EXPECT_EQ(h.maxCharWidth, 2);
  EXPECT_EQ(h.nlsCollation, &dummy);
  EXPECT_EQ(h.collationId, 7);
  EXPECT_EQ(h.csFlags2, 0x120u);
  ASSERT_EQ(lxpcset(saved.tableIndex, &h, &c), 1);
  EXPECT_EQ(memcmp(&h, &saved, sizeof h), 0);
  CharsetHandle copy;
  memcpy(&copy, &h, sizeof copy);
  EXPECT_EQ(lxhcsn(&copy, &c), LXK_ID_AL32UTF8);
  // An unknown index leaves the handle as it was.
  EXPECT_EQ(lxpcset(0xFFFF, &h, &c), 0);
  EXPECT_EQ(memcmp(&h, &saved, sizeof h), 0);
  // lxhnmod with the collation in force or none.
  EXPECT_EQ(lxhnmod(&h, 7, 79, 0, &c), 1);
  EXPECT_EQ(h.collationId, 7);
  EXPECT_EQ(lxhnmod(&h, 0, 79, 0, &c), 1);
  EXPECT_EQ(h.collationId, 0);
  EXPECT_EQ(h.nlsCollation, nullptr);
  EXPECT_EQ(h.csFlags2, 0u);
  EXPECT_EQ(lxhnmod(&h, 0, 12, 0, &c), 0);
}

// Records filled by another copy of the platform (a program that links it statically
// beside liblxk.so) point into that copy's registry. Every operation handed such set data
// refuses it with status 32 rather than answering for a set without wildcard forms or
// composition; a handle that points at a foreign registry entry names no set.
TEST(Session, RecordsOfAnotherCopyAreRefused) {
  for (const char* name : {"UTF32", "AL16UTF16LE", "SHIFT_JIS", "AL32UTF8"}) {
    SCOPED_TRACE(name);
    CharsetHandle h;
    NlsContext c;
    ASSERT_EQ(lxnOpen(name, nullptr, &h, &c), LXN_OK);
    const CharsetData* own = lxk::charsetData(&h, &c);
    auto foreign = std::make_unique<CharsetData>(*own);
    uint8_t out[16];
    const uint8_t text[] = {0, 0, 0, 'A'};
    uint16_t units[2];
    c.status = 0;
    EXPECT_GT(lxcss2m(own, out, 0x25, &c) & 0xFFFF, 0u);
    EXPECT_GT(lxcsCompose(own, out, text, sizeof text, &c, sizeof out), 0u);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(lxcss2m(foreign.get(), out, 0x25, &c), 0u);
    EXPECT_EQ(std::exchange(c.status, 0), 32u);
    EXPECT_EQ(lxcsCompose(foreign.get(), out, text, sizeof text, &c, sizeof out), 0u);
    EXPECT_EQ(std::exchange(c.status, 0), 32u);
    EXPECT_EQ(lxgt2u(units, 2, text, foreign.get(), 1, 0, &c), 0u);
    EXPECT_EQ(std::exchange(c.status, 0), 32u);
    EXPECT_EQ(lxgcnv(out, foreign.get(), sizeof out, text, own, sizeof text, &c), 0u);
    EXPECT_EQ(std::exchange(c.status, 0), 32u);
    EXPECT_EQ(lxgcnv(out, own, sizeof out, text, foreign.get(), sizeof text, &c), 0u);
    EXPECT_EQ(std::exchange(c.status, 0), 32u);
    if (strcmp(name, "SHIFT_JIS") == 0) {  // the converter of the sets ICU codes
      EXPECT_GT(lxcsu2mx(own, out, 'A', 1, &c), 0u);
      EXPECT_EQ(c.status, 0u);
      EXPECT_EQ(lxcsu2mx(foreign.get(), out, 'A', 1, &c), 0u);
      EXPECT_EQ(std::exchange(c.status, 0), 32u);
    }
    // A table that is not this registry's gives no index.
    const CharsetData* table[1] = {foreign.get()};
    uint32_t error = 0;
    EXPECT_EQ(lxpe2i(lxhcsn(&h, &c), table, 2, &error, 0), 0xFFFFu);
    EXPECT_EQ(error, 1u);

    auto entry = std::make_unique<lxnls::Charset>(*lxnls::charsetOf(&h));
    CharsetHandle copied = h;
    copied.nlsCharset = entry.get();
    EXPECT_EQ(lxnls::charsetOf(&copied), nullptr);
    EXPECT_STREQ(lxnHandleCharsetName(&copied), "");
    EXPECT_EQ(lxhcsn(&copied, &c), 0u);
  }
}

}  // namespace
}  // namespace lxktest
