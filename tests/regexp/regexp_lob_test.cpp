// The large-object forms against the plain forms on the same UCS2 text, read through
// callbacks in chunks of 1, 2, 3 and 4096 bytes (the text's reads also return less than
// asked), with and without lengthFn; callbacks that fail on the first, a middle and the
// last chunk; chunk size 0; the preamble's checks.
#include <algorithm>
#include <string>
#include <vector>

#include "regexp/regexp_support.h"

namespace {

using lxktest::engineCode;
using lxktest::Heap;
using lxktest::Pattern;
using lxktest::Session;

// A LOB over bytes in memory. Each read returns at most 'piece' bytes; the read or write
// numbered failAt (from 1) fails.
struct Lob {
  LobAccess access{};
  std::string data, out;
  // The default leaves reads uncut, because the minimum taken in read() then never comes from
  // piece.
  uint64_t piece = UINT64_MAX;
  // Both counters are raised before they are compared, so they are at least 1 by then and a limit
  // of 0 means no call fails.
  int reads = 0, writes = 0, failAt = 0, failWriteAt = 0;

  Lob(const std::string& bytes, uint64_t chunk, bool withLength = true) : data(bytes) {
    access.chunkSize = chunk;
    access.readFn = read;
    // The static callbacks reach the data, the counters and the output through this pointer, which
    // is the object's address at construction.
    access.readContext = this;
    access.writeFn = write;
    access.writeContext = this;
    access.lengthFn = withLength ? length : nullptr;
  }
  // On entry *count holds the bytes wanted, on return the bytes delivered. With 10 bytes left,
  // 4096 wanted and piece 5, it delivers 5. An offset at or past the end delivers 0 bytes and
  // still succeeds.
  static uint16_t read(uint64_t offset, uint64_t* count, void* buffer, uint64_t size, void* c,
                       uint64_t) {
    Lob& l = *static_cast<Lob*>(c);
    // A failing call is counted too, and returns before it touches the buffer or *count.
    if (++l.reads == l.failAt) return 7;
    // A request larger than the buffer behind it fails the test here.
    EXPECT_LE(*count, size);
    uint64_t n =
        offset >= l.data.size() ? 0 : std::min({*count, size, l.piece, l.data.size() - offset});
    memcpy(buffer, l.data.data() + offset, n);
    *count = n;
    return 0;
  }
  static uint16_t write(uint64_t offset, uint64_t* count, void* buffer, uint64_t, void* c,
                        uint64_t) {
    Lob& l = *static_cast<Lob*>(c);
    if (++l.writes == l.failWriteAt) return 9;
    // The output grows only when a write ends past its present end, so a write inside it
    // overwrites bytes and keeps the length.
    if (offset + *count > l.out.size()) l.out.resize(offset + *count);
    if (*count) memcpy(l.out.data() + offset, buffer, *count);
    return 0;
  }
  // The character count is half the byte count because a UCS2 character takes two bytes.
  static uint16_t length(void* c, uint64_t* bytes, uint64_t* chars) {
    Lob& l = *static_cast<Lob*>(c);
    *bytes = l.data.size();
    *chars = l.data.size() / 2;
    return 0;
  }
};

const char* kTexts[] = {"hello world, hello there", "", "aaa", "xyz é xyz"};
// The patterns include one that matches empty text, an optional group, both anchors, and two that
// look at the character before the match.
const char* kPatterns[] = {"hello", "l+",   "x*",      "(h)(e)?",     "^h",
                           "o$",    "\\bh", "(?<=l)o", "[[:alpha:]]+"};

TEST(RegexpLob, AgreesWithThePlainForms) {
  Session s("UCS2");
  for (const char* text : kTexts) {
    const std::string bytes = s.enc(text);
    Heap h(bytes);
    for (const char* pat : kPatterns) {
      Pattern p(s, pat);
      ASSERT_EQ(p.rc, 0) << pat;
      // Chunks of 1 and 3 bytes split two-byte characters, so a character has to be joined from
      // two reads.
      for (uint64_t chunk : {1, 2, 3, 4096}) {
        for (bool withLength : {true, false}) {
          // Without lengthFn nothing tells that position 1 lies beyond an empty LOB.
          if (!withLength && bytes.empty()) continue;
          SCOPED_TRACE(std::string(pat) + " on " + text + " chunk " + std::to_string(chunk) +
                       (withLength ? "" : " no lengthFn"));
          auto lob = [&] {
            Lob l(bytes, chunk, withLength);
            // Five bytes is an odd length, so these short reads also stop in the middle of a
            // character.
            l.piece = chunk == 4096 ? 5 : UINT64_MAX;  // short reads too
            return l;
          };
          {
            Lob l = lob();
            EXPECT_EQ(lxkRegexpLikeLob(&p.rec, &l.access, &s.h, &s.ctx),
                      lxkRegexpLike(&p.rec, h.data(), h.n, &s.h, &s.ctx));
          }
          // Position 5 lies beyond "aaa", so the two forms must also agree on a start past the
          // end.
          for (uint32_t position : {1u, 2u, 5u}) {
            Lob l = lob();
            const uint64_t want = lxkRegexpCount(&p.rec, h.data(), h.n, position, &s.h, &s.ctx);
            EXPECT_EQ(lxkRegexpCountLob(&p.rec, &l.access, position, &s.h, &s.ctx), want)
                << position;
          }
          for (uint32_t occurrence : {1u, 2u}) {
            // Sub 0 is the whole match. Most of the patterns have no groups, so 1 and 2 also ask
            // for groups that do not exist.
            for (uint16_t sub : {0, 1, 2}) {
              // Ret 0 asks for the position where the match starts, 1 for the position just after
              // it.
              for (uint16_t ret : {0, 1}) {
                Lob l = lob();
                EXPECT_EQ(
                    lxkRegexpInstrLobNSub(&p.rec, &l.access, 1, occurrence, sub, ret, &s.h, &s.ctx),
                    lxkRegexpInstrNSub(&p.rec, h.data(), h.n, 1, occurrence, sub, ret, &s.h,
                                       &s.ctx));
              }
              Lob l = lob();
              uint8_t* out = nullptr;
              // With capacity 0 the plain form points out into the source text instead of
              // allocating, so there is nothing to free.
              const uint64_t n = lxkRegexpSubstrNSub(&p.rec, &out, 0, h.data(), h.n, 1, occurrence,
                                                     sub, &s.h, &s.ctx);
              EXPECT_EQ(lxkRegexpSubstrLobNSub(&p.rec, &l.access, 1, occurrence, sub, &s.h, &s.ctx),
                        n);
              // A null pointer means no match, for which the LOB's output must stay empty.
              EXPECT_EQ(l.out, out ? std::string(reinterpret_cast<char*>(out), n) : "");
            }
          }
          // Occurrence 0 replaces every match.
          for (uint32_t occurrence : {0u, 1u, 2u}) {
            Heap r(s.enc("<\\1>"));
            // The added group gives \1 in the replacement something to refer to; a pattern without
            // groups would end in a back-reference error.
            Pattern g(s, std::string("(") + pat + ")");
            Lob l = lob();
            uint8_t* out = nullptr;
            const uint64_t n = lxkRegexpReplace(&g.rec, &out, 0, h.data(), h.n, r.data(), r.n, 1,
                                                occurrence, nullptr, nullptr, &s.h, &s.ctx);
            EXPECT_EQ(
                lxkRegexpReplaceLob(&g.rec, &l.access, r.data(), r.n, 1, occurrence, &s.h, &s.ctx),
                n);
            EXPECT_EQ(l.out, std::string(reinterpret_cast<char*>(out), n));
            // Unlike SUBSTR, REPLACE allocates its result here, and the caller frees it.
            lxldfre(nullptr, out);
          }
        }
      }
    }
  }
}

// A LOB of several chunks: searches from offsets far in, and patterns that look back across
// a chunk's start.
TEST(RegexpLob, LongTextAcrossChunks) {
  Session s("UCS2");
  std::string text;
  // This makes 429 times "hello " and 2571 times "ab ", which is 10287 characters or 20574 bytes:
  // five full chunks of 4096 and a sixth of 94 bytes.
  for (int i = 0; i < 3000; ++i) text += i % 7 ? "ab " : "hello ";
  const std::string bytes = s.enc(text);
  Heap h(bytes);
  // The text ends in a space, so "ab$" finds nothing, and both forms must say so.
  for (const char* pat : {"\\bhe", "(?<=o )ab", "ab$", "(\\w+) \\1", "l+o"}) {
    Pattern p(s, pat);
    ASSERT_EQ(p.rc, 0) << pat;
    // Position 8000 is byte offset 15998, inside the fourth chunk of 4096.
    for (uint32_t position : {1u, 2000u, 8000u}) {
      Lob l(bytes, 4096);
      EXPECT_EQ(lxkRegexpCountLob(&p.rec, &l.access, position, &s.h, &s.ctx),
                lxkRegexpCount(&p.rec, h.data(), h.n, position, &s.h, &s.ctx))
          << pat << " " << position;
      Lob m(bytes, 3);
      EXPECT_EQ(lxkRegexpInstrLobNSub(&p.rec, &m.access, position, 50, 0, 1, &s.h, &s.ctx),
                lxkRegexpInstrNSub(&p.rec, h.data(), h.n, position, 50, 0, 1, &s.h, &s.ctx))
          << pat << " " << position;
    }
  }
}

TEST(RegexpLob, CallbackFailuresAreErrors) {
  Session s("UCS2");
  // 41 characters are 82 bytes, so chunks of 4 make 20 full ones and a last one of 2 bytes.
  const std::string bytes = s.enc(std::string(40, 'a') + "b");
  Pattern p(s, "a+b"), b(s, "b");
  Heap r(s.enc("x"));
  for (int failAt : {1, 5, 20}) {
    SCOPED_TRACE(failAt);
    Lob l(bytes, 4);
    l.failAt = failAt;
    // Clearing the status keeps an error from an earlier round from satisfying the check below.
    s.ctx.status = 0;
    EXPECT_EQ(lxkRegexpCountLob(&p.rec, &l.access, 1, &s.h, &s.ctx), 0u);
    EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_DATA);
    Lob m(bytes, 4);
    m.failAt = failAt;
    EXPECT_EQ(lxkRegexpReplaceLob(&b.rec, &m.access, r.data(), r.n, 1, 0, &s.h, &s.ctx), 0u);
    EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_DATA);
  }
  // The SUBSTR copy: a read that fails on the first, a middle and the last chunk.
  for (int failAt : {1, 2, 3}) {
    Lob l(bytes, 4);
    // The match is the whole text, so the copy has to go through all 21 chunks.
    ASSERT_EQ(lxkRegexpSubstrLobNSub(&p.rec, &l.access, 1, 1, 0, &s.h, &s.ctx), 82u);
    const int reads = l.reads;  // the engine's reads, then the copy's 21
    Lob m(bytes, 4);
    // The copy's reads are the last 21, so its first is number reads - 20, its tenth reads - 11
    // and its last reads. This relies on both runs making the same engine reads.
    m.failAt = reads - 21 + (failAt == 1 ? 1 : failAt == 2 ? 10 : 21);
    EXPECT_EQ(lxkRegexpSubstrLobNSub(&p.rec, &m.access, 1, 1, 0, &s.h, &s.ctx), 0u);
    EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_DATA) << failAt;
    Lob w(bytes, 4);
    w.failWriteAt = failAt == 1 ? 1 : failAt == 2 ? 10 : 21;
    EXPECT_EQ(lxkRegexpSubstrLobNSub(&p.rec, &w.access, 1, 1, 0, &s.h, &s.ctx), 0u);
    EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_DATA) << failAt;
  }
  // No match: one write of nothing at offset 0.
  Pattern none(s, "zzz");
  Lob l(bytes, 4);
  EXPECT_EQ(lxkRegexpSubstrLobNSub(&none.rec, &l.access, 1, 1, 0, &s.h, &s.ctx), 0u);
  EXPECT_EQ(l.writes, 1);
  // The zero status tells no match from a failed call, which also returns 0.
  EXPECT_EQ(s.ctx.status, 0u);
}

TEST(RegexpLob, Preamble) {
  Session s("UCS2");
  const std::string bytes = s.enc("abcabc");
  Pattern p(s, "b");
  Lob zero(bytes, 0);
  EXPECT_EQ(lxkRegexpCountLob(&p.rec, &zero.access, 1, &s.h, &s.ctx), 0u);
  EXPECT_EQ(engineCode(s.ctx.status), LXK_RE_ERR_DATA);
  EXPECT_EQ(lxkRegexpCountLob(&p.rec, nullptr, 1, &s.h, &s.ctx), 0u);
  Lob l(bytes, 2);
  // Position 0 searches from the start, as 1 does, and finds the first b at 2.
  EXPECT_EQ(lxkRegexpInstrLobNSub(&p.rec, &l.access, 0, 1, 0, 0, &s.h, &s.ctx), 2u);
  // The result counts from the start of the LOB, not from the search position: the b found from 3
  // on is at 5.
  EXPECT_EQ(lxkRegexpInstrLobNSub(&p.rec, &l.access, 3, 1, 0, 0, &s.h, &s.ctx), 5u);
  // Position 7 is one past the six characters.
  EXPECT_EQ(lxkRegexpInstrLobNSub(&p.rec, &l.access, 7, 1, 0, 0, &s.h, &s.ctx), 0u);
  // Beyond the LOB, REPLACE copies it unchanged.
  Heap r(s.enc("x"));
  Lob c(bytes, 4);
  EXPECT_EQ(lxkRegexpReplaceLob(&p.rec, &c.access, r.data(), r.n, 9, 0, &s.h, &s.ctx), 12u);
  EXPECT_EQ(c.out, bytes);
  // A set without fixed-width characters: an error, never a silent 0.
  Session u("AL16UTF16");
  Pattern q(u, "b");
  Lob v(bytes, 2);
  // 0 is also a valid count, so only the status shows that the call was refused.
  EXPECT_EQ(lxkRegexpCountLob(&q.rec, &v.access, 1, &u.h, &u.ctx), 0u);
  EXPECT_EQ(engineCode(u.ctx.status), LXK_RE_ERR_DATA);
  // UTF32 works too.
  Session w("UTF32");
  Pattern x(w, "b");
  // A four-byte character never fits in a chunk of 3, so each one is joined from at least two
  // chunks.
  Lob y(w.enc("abcabc"), 3);
  EXPECT_EQ(lxkRegexpCountLob(&x.rec, &y.access, 1, &w.h, &w.ctx), 2u);
  // From position 3 the next b is at 5, and ret 1 gives the position after it, 6.
  EXPECT_EQ(lxkRegexpInstrLobNSub(&x.rec, &y.access, 3, 1, 0, 1, &w.h, &w.ctx), 6u);
}

}  // namespace
