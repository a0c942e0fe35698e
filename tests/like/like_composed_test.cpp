// lxkCmpComposed and lxkLinMatchComposed: equality and linguistic matching of composed
// forms, with composition areas sized from the input (on the heap beyond what the stack
// holds); nothing is overrun, which the ASan build holds the helpers to.
#include <gtest/gtest.h>

#include <string>

#include "like/like.h"
#include "like_support.h"

namespace {

using namespace liketest;

std::string repeat(const std::string& s, size_t n) {
  std::string o;
  for (size_t i = 0; i < n; ++i) o += s;
  return o;
}

int cmp(const Set& s, const std::string& a, const std::string& b) {
  NlsContext ctx = s.ctx;
  return lxkCmpComposed(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                        reinterpret_cast<const uint8_t*>(b.data()), b.size(), &s.h, &ctx);
}

int linMatch(const Set& s, const std::string& run, const std::string& str, uint32_t* consumed) {
  NlsContext ctx = s.ctx;
  uint32_t count = 0;
  *consumed = 0;
  return lxkLinMatchComposed(reinterpret_cast<const uint8_t*>(run.data()), run.size(),
                             reinterpret_cast<const uint8_t*>(str.data()), str.size(), &count,
                             consumed, &s.h, &ctx);
}

TEST(Composed, EqualWhenTheComposedFormsAre) {
  for (const char* set : {"AL32UTF8", "UTF8", "AL16UTF16"}) {
    const Set s(set);
    ASSERT_TRUE(s.ok) << set;
    const std::string e_acute = enc(s, "\xC3\xA9"), e_comb = enc(s, "e\xCC\x81");
    EXPECT_EQ(cmp(s, e_acute, e_comb), 1) << set;
    EXPECT_EQ(cmp(s, e_comb, e_acute), 1) << set;
    EXPECT_EQ(cmp(s, e_acute, enc(s, "e")), 0) << set;
    EXPECT_EQ(cmp(s, enc(s, "\xC3\xA8"), e_acute), 0) << set;  // same length, other bytes
    EXPECT_EQ(cmp(s, e_acute, ""), 0) << set;
    // U+0958 decomposes under NFC (a composition exclusion): the composed form is longer
    // than the input, and the area is sized for that.
    const std::string qa = enc(s, "\xE0\xA5\x98"),
                      qaDecomposed = enc(s, "\xE0\xA4\x95\xE0\xA4\xBC");
    EXPECT_EQ(cmp(s, qa, qaDecomposed), 1) << set;
    EXPECT_EQ(cmp(s, repeat(qa, 200), repeat(qaDecomposed, 200)), 1) << set;
    // Too long to compose on the stack: composed in an area on the heap.
    const std::string longQa = repeat(qa, 3000);
    EXPECT_EQ(cmp(s, longQa, repeat(qaDecomposed, 3000)), 1) << set;
    EXPECT_EQ(cmp(s, longQa, repeat(qa, 2999) + enc(s, "e")), 0) << set;
    EXPECT_EQ(cmp(s, longQa, longQa), 1) << set;
  }
}

TEST(Composed, LinguisticMatchOfComposedForms) {
  const Set s("AL32UTF8", "und-u-ks-level1");
  ASSERT_TRUE(s.ok);
  uint32_t consumed = 0;
  // The run and the string are composed first: e + U+0301 against an e acute.
  EXPECT_EQ(linMatch(s, "e\xCC\x81", "\xC3\xA9x", &consumed), 1);
  EXPECT_EQ(consumed, 2u);  // in composed bytes
  EXPECT_EQ(linMatch(s, "E", "e\xCC\x81x", &consumed), 1);
  EXPECT_EQ(linMatch(s, "b", "e\xCC\x81x", &consumed), 0);
  EXPECT_EQ(linMatch(s, "", "abc", &consumed), 0);
  const std::string longRun = repeat("\xE0\xA5\x98", 3000);
  EXPECT_EQ(linMatch(s, longRun, longRun, &consumed), 1);  // composed on the heap
}

// One composed character longer than any area on the stack (a letter with 2000 combining
// marks): the matchers compare it by its composed form like any other, in both semantics of
// comparison, with no status.
TEST(Composed, LongCharacter) {
  const std::string marks = repeat("\xCC\x81", 1999), str = "xe\xCC\x81" + marks + "y";
  const std::string pat = "x\xC3\xA9" + marks + "y";
  for (const char* set : {"AL32UTF8", "UTF8", "AL16UTF16"})
    for (const char* coll : {static_cast<const char*>(nullptr), "und-u-ks-level2"}) {
      const Set s(set, coll);
      ASSERT_TRUE(s.ok) << set;
      for (const std::string& p :
           {pat, "%" + pat.substr(1), std::string("x_y"), std::string("x_%")}) {
        NlsContext ctx = s.ctx;
        uint32_t status = 7;
        const std::string a = enc(s, str), b = enc(s, p);
        EXPECT_EQ(lxkLike(a.data(), a.size(), b.data(), b.size(), nullptr, 0, nullptr, 0, nullptr,
                          0, nullptr, LXK_OPT_COMPOSED, &status, &s.h, &ctx),
                  1)
            << set << " " << (coll ? coll : "binary") << " " << p.size();
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(ctx.status, 0u);
      }
    }
}

// The composed-character matchers take a unit from the library's cursor and compare by
// composed form; a pattern without a final '%' must end with the string.
TEST(Composed, Matchers) {
  for (const char* set : {"AL32UTF8", "AL16UTF16"}) {
    const Set s(set);
    ASSERT_TRUE(s.ok) << set;
    auto m = [&](const char* str, const char* pat) {
      return like(s, enc(s, str), enc(s, pat), nullptr, 0, LXK_OPT_COMPOSED).result;
    };
    EXPECT_EQ(m("e\xCC\x81", "_"), 1) << set;
    EXPECT_EQ(m("e\xCC\x81", "\xC3\xA9"), 1) << set;
    EXPECT_EQ(m("xe\xCC\x81", "%\xC3\xA9"), 1) << set;
    EXPECT_EQ(m("xa", "%a"), 1) << set;
    EXPECT_EQ(m("xab", "%a"), 0) << set;
    EXPECT_EQ(m("ab", "a_"), 1) << set;
    EXPECT_EQ(m("e\xCC\x81\xCC\xA3z", "_z"), 1) << set;  // two marks, one character
  }
}

// The escape of the UTF-8 composed-character matchers: a broken six-byte pair is refused
// with 512, unless the caller has validated the escapes.
TEST(Composed, RefusedEscapes) {
  const Set s("UTF8");
  ASSERT_TRUE(s.ok);
  const std::string str = "a%", pat = "a\\%";
  for (const char* esc : {"x:ED B0 80 ED B0 80", "x:ED A0 80 41"}) {
    const std::string e = unhex(esc + 2);
    EXPECT_EQ(like(s, str, pat, e.data(), e.size(), LXK_OPT_COMPOSED).status, 512u) << esc;
    EXPECT_EQ(
        like(s, str, pat, e.data(), e.size(), LXK_OPT_COMPOSED | LXK_OPT_ESCAPES_VALID).status, 0u)
        << esc;
  }
  const std::string pair = unhex("ED A0 BD ED B8 80");
  EXPECT_EQ(like(s, "a%", "a" + pair + "%", pair.data(), pair.size(), LXK_OPT_COMPOSED).result, 1);
}

}  // namespace
