// The host's interrupt poll stops the kernels' long loops early, reports it, and costs a
// short call nothing: a poll that answers 1 stops the call at its first question, one that
// answers 0 leaves the answer as it was.
#include "frame/interrupt.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "lxk/lxk.h"
#include "lxk/session.h"

namespace {

struct Poll {
  int stopAt = 0;  // the question answered 1 (0: never)
  int asked = 0;
};

int answer(void* context) {
  Poll* p = static_cast<Poll*>(context);
  return ++p->asked == p->stopAt;
}

std::string repeat(const char* s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

class Interrupt : public ::testing::Test {
 public:
  void open(const char* charset, const char* collation = nullptr) {
    ASSERT_EQ(lxnOpen(charset, collation, &h, &ctx), LXN_OK);
    ASSERT_EQ(lxnSetInterrupt(&h, answer, &poll), LXN_OK);
  }
  // UTF-8 text in the handle's set, in an exact-size heap buffer.
  std::vector<uint8_t> in(const std::string& utf8) {
    std::vector<uint8_t> out(4 * utf8.size() + 4);
    uint64_t n = 0;
    EXPECT_EQ(lxnFromUtf8(&h, utf8.data(), utf8.size(), out.data(), out.size(), &n, nullptr),
              LXN_OK);
    out.resize(n);
    out.shrink_to_fit();
    return out;
  }
  CharsetHandle h{};
  NlsContext ctx{};
  Poll poll;
};

// A LIKE that tries every start: each '_b' fails on the 'a's, and the pattern matches only
// the "ab" run at the end. The pattern is longer than the fast paths take.
TEST_F(Interrupt, LikeStopsEveryPlan) {
  struct Case {
    const char* charset;
    const char* collation;
    size_t as;  // 'a's before the run
  } cases[] = {
      {"AL32UTF8", nullptr, 5u << 20},   // the binary plan over UTF-8 characters
      {"LATIN1", nullptr, 5u << 20},     // the binary plan over bytes
      {"AL16UTF16", nullptr, 3u << 20},  // the binary plan over UTF-16 units
      {"SHIFT_JIS", nullptr, 5u << 20},  // the forward plan
      {"AL32UTF8", "de", 5u << 20},      // the linguistic plan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " " + (c.collation ? c.collation : ""));
    open(c.charset, c.collation);
    const std::vector<uint8_t> s = in(std::string(c.as, 'a') + repeat("ab", 40));
    const std::vector<uint8_t> p = in("%" + repeat("_b", 40) + "%");
    auto like = [&] {
      uint32_t status = 0;
      ctx.status = 0;
      return lxkLike(s.data(), s.size(), p.data(), p.size(), nullptr, 0, nullptr, 0, nullptr, 0,
                     nullptr, 0, &status, &h, &ctx);
    };
    poll = {0, 0};
    EXPECT_EQ(like(), 1);
    EXPECT_GE(poll.asked, 1);
    EXPECT_EQ(ctx.status, 0u);
    poll = {1, 0};
    EXPECT_EQ(like(), 0);
    EXPECT_EQ(poll.asked, 1);
    EXPECT_EQ(ctx.status, uint32_t{LXK_STATUS_INTERRUPTED});
  }
}

constexpr size_t kPairs = 3u << 20;  // "ab" repeated: 6 MiB

int64_t replaceA(Interrupt& t, const std::string& ab, std::vector<uint8_t>& out) {
  out.resize(3 * kPairs);
  uint32_t err = 0;
  return static_cast<int64_t>(lxkReplace(out.data(), out.size(), ab.data(), ab.size(), "a", 1, "xy",
                                         2, 0, &err, &t.h, &t.ctx));
}

// The last of the occurrences of "ba" in "ab"...
int64_t lastBA(Interrupt& t, const std::string& ab, std::vector<uint8_t>&) {
  return lxkInstr(ab.data(), ab.size(), "ba", 2, 1, kPairs - 1, 0, &t.h, &t.ctx);
}

// Both ends of "ab"... "x" "ab"... trimmed of the set "ab", in the fixture's set: "x" is left.
int64_t trimAB(Interrupt& t, const std::string&, std::vector<uint8_t>&) {
  static std::map<std::string, std::vector<uint8_t>> sources;  // converted once a set
  std::vector<uint8_t>& src = sources[lxnHandleCharsetName(&t.h)];
  if (src.empty()) src = t.in(repeat("ab", kPairs / 2) + "x" + repeat("ab", kPairs / 2));
  const std::vector<uint8_t> set = t.in("ab");
  uint64_t n = 0;
  uint32_t err = 0;
  const void* r = lxkTrim(&n, nullptr, 0, src.data(), src.size(), set.data(), set.size(),
                          LXK_TRIM_LEADING | LXK_TRIM_TRAILING, &err, &t.h, &t.ctx);
  return r ? static_cast<int64_t>(n) : 0;
}

// The other kernels with long walks, each on a source of a chunk and more: the answer with
// a poll that never stops them, then stopped at the first question (REPLACE in a
// single-byte set by the core library's byte-wise replacement).
TEST_F(Interrupt, KernelsStop) {
  const std::string ab = repeat("ab", kPairs);
  struct Case {
    const char* name;
    const char* charset;
    int64_t expected;
    int64_t (*run)(Interrupt& t, const std::string& ab, std::vector<uint8_t>& out);
  } cases[] = {
      {"instr, the last of many occurrences", "AL32UTF8", 2 * int64_t{kPairs - 1}, lastBA},
      {"instr backward", "SHIFT_JIS", 2,
       [](Interrupt& t, const std::string& ab, std::vector<uint8_t>&) {
         return lxkInstr(ab.data(), ab.size(), "ba", 2, -1, kPairs - 1, 0, &t.h, &t.ctx);
       }},
      {"translate", "AL32UTF8", int64_t{kPairs},
       [](Interrupt& t, const std::string& ab, std::vector<uint8_t>& out) {
         out.resize(ab.size());
         return lxkTranslate(out.data(), out.size(), ab.data(), ab.size(), "ab", 2, "c", 1, &t.h,
                             &t.ctx);
       }},
      {"lpad", "AL32UTF8", int64_t{2 * kPairs + 2},
       [](Interrupt& t, const std::string&, std::vector<uint8_t>& out) {
         out.resize(2 * kPairs + 2);
         uint32_t err = 0;
         return static_cast<int64_t>(lxkPad(out.data(), out.size(), "ab", 2, "xy", 2,
                                            2 * kPairs + 2, LXK_PAD_LEFT, &err, &t.h, &t.ctx));
       }},
      {"replace by characters", "AL32UTF8", int64_t{3 * kPairs}, replaceA},
      {"replace by bytes", "LATIN1", int64_t{3 * kPairs}, replaceA},
      {"trim by class-table characters", "AL32UTF8", 1, trimAB},
      {"trim by fixed-width units", "AL16UTF16", 2, trimAB},
      {"trim with shifts", "IBM930", 1, trimAB},
  };
  std::vector<uint8_t> out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.charset);
    poll = {0, 0};
    ctx.status = 0;
    EXPECT_EQ(c.run(*this, ab, out), c.expected);
    EXPECT_GE(poll.asked, 1);
    EXPECT_EQ(ctx.status, 0u);
    poll = {1, 0};
    EXPECT_EQ(c.run(*this, ab, out), 0);
    EXPECT_EQ(poll.asked, 1);
    EXPECT_EQ(ctx.status, uint32_t{LXK_STATUS_INTERRUPTED});
  }
}

// UTF-8 into a set and back, a piece of 4 MiB at a time: the same bytes as the unit converted
// alone and repeated (pieces cut inside a character would differ), the offsets of faults past
// the first piece, and a poll asked between pieces.
TEST_F(Interrupt, ConversionFromUtf8InPieces) {
  auto convert = [&](const std::string& utf8, std::vector<uint8_t>& out, uint64_t* at) {
    out.assign(4 * utf8.size() + 4, 0);
    uint64_t n = 0;
    const int rc =
        lxnFromUtf8(&h, utf8.data(), utf8.size(), out.data(), out.size(), &n, at ? at : &n);
    out.resize(rc == LXN_OK ? n : 0);
    return rc;
  };
  // Units whose length puts a piece's end inside a character, in UTF-8 or in the set.
  struct Case {
    const char* charset;
    const char* unit;
  } cases[] = {{"SHIFT_JIS", "日本語abc"},
               {"SHIFT_JIS", "a日本語"},
               {"AL16UTF16", "a\U0001F600"},
               {"BIG5", "a中文"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    open(c.charset);
    poll = {0, 0};
    const std::string unit = c.unit;
    std::vector<uint8_t> one, all;
    ASSERT_EQ(convert(unit, one, nullptr), LXN_OK);
    const size_t times = (9u << 20) / unit.size();
    ASSERT_EQ(convert(repeat(c.unit, times), all, nullptr), LXN_OK);
    ASSERT_EQ(all.size(), one.size() * times);
    for (size_t i = 0; i < times; ++i)
      ASSERT_EQ(memcmp(all.data() + i * one.size(), one.data(), one.size()), 0) << i;
    EXPECT_EQ(poll.asked, 2);
    // And back, in pieces of the set's characters.
    std::string back(4 * all.size() + 4, '\0');
    uint64_t n = 0;
    ASSERT_EQ(lxnToUtf8(&h, all.data(), all.size(), back.data(), back.size(), &n, nullptr), LXN_OK);
    back.resize(n);
    EXPECT_TRUE(back == repeat(c.unit, times));
    EXPECT_GE(poll.asked, 3);
    poll = {1, 0};
    EXPECT_EQ(convert(repeat(c.unit, times), all, nullptr), LXN_INTERRUPTED);
    EXPECT_EQ(poll.asked, 1);
  }
  open("SHIFT_JIS");
  const size_t piece = 4u << 20;
  uint64_t at = 0;
  std::vector<uint8_t> out;
  EXPECT_EQ(convert(std::string(5u << 20, 'a') + "\u0E01", out, &at), LXN_UNREPRESENTABLE);
  EXPECT_EQ(at, 5u << 20);
  // A character across the piece's end, then a byte that begins nothing.
  EXPECT_EQ(convert(std::string(piece - 1, 'a') + "\U0001F600\xFF", out, &at), LXN_INVALID_INPUT);
  EXPECT_EQ(at, piece + 3);
  // Continuation bytes across it.
  EXPECT_EQ(convert(std::string(piece - 2, 'a') + std::string(8, '\x80') + "b", out, &at),
            LXN_INVALID_INPUT);
  EXPECT_EQ(at, piece - 2);
}

TEST_F(Interrupt, ShortCallsAreNotAsked) {
  open("AL32UTF8");
  poll = {1, 0};
  const std::vector<uint8_t> s = in(std::string(lxk::kInterruptChunk - 100, 'a') + "ab");
  const std::vector<uint8_t> p = in("%" + repeat("_b", 40) + "%");
  uint32_t status = 0;
  EXPECT_EQ(lxkLike(s.data(), s.size(), p.data(), 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                    &status, &h, &ctx),
            1);
  EXPECT_EQ(poll.asked, 0);
}

// A catastrophic pattern under a time limit it would not reach: the poll stops it, asked
// about once an engine step.
TEST_F(Interrupt, RegexpStopsInTheMatch) {
  open("AL32UTF8");
  RegexpPattern rec{};
  const RegexpSettings settings{nullptr, nullptr, 2000000000u, 0};
  const char pat[] = "^(a+)+$";
  ASSERT_EQ(lxkRegexpComp(&rec, pat, 7, 0, nullptr, 0, 0, &settings, &h, &ctx), 0);
  const std::vector<uint8_t> s = in(std::string(40, 'a') + "b");
  poll = {3, 0};
  EXPECT_EQ(lxkRegexpLike(&rec, s.data(), s.size(), &h, &ctx), 0);
  EXPECT_EQ(poll.asked, 3);
  EXPECT_EQ(ctx.status, uint32_t{LXK_STATUS_REGEXP} - LXK_RE_ERR_INTERRUPTED);
  const std::vector<uint8_t> t = in("aaa");
  poll = {0, 0};
  EXPECT_EQ(lxkRegexpLike(&rec, t.data(), t.size(), &h, &ctx), 1);
  EXPECT_EQ(ctx.status, 0u);
  lxkRegexpFree(&rec, 0, &h, &ctx);
}

}  // namespace
