// convert_check_at's search against halving over whole-unit prefixes with the conversion
// test: random strings with a lost character at every position, in several source sets and
// targets, under character, code point, composed and byte semantics.
#include "first_lost.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"
#include "session.h"

namespace {

using lxkcommon::Semantics;
using lxkcommon::Session;

struct Set {
  CharsetHandle h{};
  NlsContext ctx{};
  const CharsetData* data() const { return ctx.tables->charsetDataTable[h.tableIndex]; }
};

bool open(const char* name, Set& s) {
  return lxnOpen(name, nullptr, &s.h, &s.ctx) == LXN_OK;
}

// The answer by halving over whole units, each prefix's byte length from SUBSTR.
int64_t reference(const uint8_t* p, uint64_t n, Session& s, const CharsetData* target) {
  const bool bytes = s.semantics == Semantics::Byte;
  const uint32_t options = bytes ? 0 : lxkcommon::unitOptions(s);
  auto prefix = [&](uint64_t k) {
    uint64_t len = 0;
    const int32_t units = k > INT32_MAX ? INT32_MAX : static_cast<int32_t>(k);
    lxkSubstr(&len, nullptr, 0, p, n, 1, units, options, nullptr, &s.handle, &s.ctx);
    return len;
  };
  uint64_t lo = 0, hi = n;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    (lxkCSConvTest(target, p, s.data(), prefix(mid), 0, &s.ctx) < 0 ? hi : lo) = mid;
  }
  return static_cast<int64_t>(bytes ? prefix(hi - 1) + 1 : hi);
}

// Characters most targets keep, and characters some lose (supplementary ones, a combining
// mark, U+FFFD, CJK, Cyrillic, Latin-1 letters, the euro sign).
const char* const kKept[] = {"a", "Z", "0", " ", "~", "é", "ü"};
const char* const kLossy[] = {"€", "中", "日", "д", "Ж", "\xCC\x81",
                              "😀", "𝄞",  "�",  "ß", "ō", "\xE2\x80\x94"};

// The character's bytes in the set (empty when it has none).
std::string inSet(const Set& s, const char* utf8) {
  std::string out(64, '\0');
  uint64_t len = 0;
  if (lxnFromUtf8(&s.h, utf8, strlen(utf8), out.data(), out.size(), &len, nullptr) != LXN_OK)
    return {};
  out.resize(len);
  return out;
}

TEST(FirstLost, AgreesWithHalvingOverUnits) {
  const char* const sources[] = {"AL32UTF8",     "UTF8",       "SHIFT_JIS", "AL16UTF16",
                                 "WINDOWS-1251", "ISO-8859-1", "IBM037"};
  const char* const targets[] = {"ISO-8859-1", "WINDOWS-1251", "SHIFT_JIS", "US7ASCII",
                                 "AL16UTF16",  "IBM037",       "AL32UTF8",  "UTF8"};
  const Semantics semantics[] = {Semantics::Char, Semantics::CodePoint, Semantics::Composed,
                                 Semantics::Byte};
  std::mt19937 rng(20);
  int compared = 0;
  for (const char* sourceName : sources) {
    Set src;
    ASSERT_TRUE(open(sourceName, src)) << sourceName;
    Session sessions[4];
    for (int k = 0; k < 4; ++k) {
      std::string message;
      ASSERT_TRUE(lxkcommon::openSession(sessions[k], sourceName, nullptr, semantics[k], message))
          << message;
    }
    std::vector<std::string> kept, lossy;
    for (const char* c : kKept)
      if (std::string b = inSet(src, c); !b.empty()) kept.push_back(b);
    for (const char* c : kLossy)
      if (std::string b = inSet(src, c); !b.empty()) lossy.push_back(b);
    for (const char* targetName : targets) {
      Set tgt;
      ASSERT_TRUE(open(targetName, tgt)) << targetName;
      const std::string probe = kept[0];
      lxkCSConvTest(tgt.data(), probe.data(), src.data(), probe.size(), 0, &src.ctx);
      if (src.ctx.status == LXK_STATUS_CONV_TEST_UNSUPPORTED) continue;
      for (int round = 0; round < 200; ++round) {
        // Up to 24 characters, a lossy one at position at, others lossy now and then;
        // now and then a long ASCII run, a cut last character or a stray byte.
        const int len = 1 + static_cast<int>(rng() % 24);
        const int at = static_cast<int>(rng() % len);
        std::string s;
        if (rng() % 4 == 0) s.append(rng() % 40, 'x');
        for (int i = 0; i < len; ++i) {
          const bool loss = i == at || rng() % 6 == 0;
          const auto& pool = loss && !lossy.empty() ? lossy : kept;
          s += pool[rng() % pool.size()];
        }
        if (rng() % 8 == 0) s.insert(rng() % s.size(), 1, static_cast<char>(0x80 + rng() % 0x80));
        if (rng() % 8 == 0 && s.size() > 1) s.pop_back();
        const uint64_t n = s.size();
        std::unique_ptr<uint8_t[]> p(new uint8_t[n]);
        memcpy(p.get(), s.data(), n);
        if (lxkCSConvTest(tgt.data(), p.get(), src.data(), n, 0, &src.ctx) >= 0) continue;
        for (Session& session : sessions) {
          const int64_t want = reference(p.get(), n, session, tgt.data());
          int64_t got = -1;
          auto test = [&](uint64_t k, int32_t& r) {
            r = lxkCSConvTest(tgt.data(), p.get(), session.data(), k, 0, &session.ctx);
            return true;
          };
          ASSERT_TRUE(lxkcommon::firstLost(session, tgt.data(), p.get(), n, test, got));
          ASSERT_EQ(got, want) << lxkcommon::describe(session) << " to " << targetName
                               << ", string " << ::testing::PrintToString(s);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000) << compared;
}

// A test that fails (a pair the host refuses) ends the search with false, at whichever
// call it fails.
TEST(FirstLost, FailingTestEndsTheSearch) {
  Session session;
  std::string message;
  ASSERT_TRUE(lxkcommon::openSession(session, "AL32UTF8", nullptr, Semantics::Char, message));
  Set tgt;
  ASSERT_TRUE(open("ISO-8859-1", tgt));
  const std::string s =
      "abc\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
      "def";
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  // Lost from the third euro sign on.
  int calls = 0, failAt = 0;
  auto test = [&](uint64_t len, int32_t& r) {
    r = len >= 12 ? -1 : 0;
    return ++calls != failAt;
  };
  int64_t at = 0;
  ASSERT_TRUE(lxkcommon::firstLost(session, tgt.data(), p, s.size(), test, at));
  EXPECT_EQ(at, 6);
  const int all = calls;
  ASSERT_GT(all, 2);
  for (failAt = 1; failAt <= all; ++failAt) {
    calls = 0;
    EXPECT_FALSE(lxkcommon::firstLost(session, tgt.data(), p, s.size(), test, at));
    EXPECT_EQ(calls, failAt);
  }
}

}  // namespace
