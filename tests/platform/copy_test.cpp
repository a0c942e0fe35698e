// Copies at every capacity from 0 to past the full length, in every set: the result is the
// longest prefix of whole characters that fits (with its closing shift-in byte, where one
// is needed), decoded by ICU to a prefix of the text, and no byte lands past the capacity
// (the buffers are exactly that large, so the sanitizer build sees any overflow).
#include "cursor_support.h"

namespace cursortest {
namespace {

class CopySet : public ::testing::TestWithParam<uint32_t> {
 protected:
  Session s{lxnCharsetName(GetParam())};

  // Text of the set, pieces encoded one by one (so that shift-sensitive text has runs
  // that open and close between pieces).
  Bytes make(TextMaker& tm, size_t items) {
    Bytes bytes, piece;
    for (size_t i = 0; i < items; ++i) {
      EXPECT_TRUE(encodeText(*s.cs, tm.text(1), piece));
      bytes += piece;
    }
    return bytes;
  }

  // The characters at the start of the text that out decodes to (out closed by a shift-in
  // byte when it is left in double-byte mode); -1 when it is not such a prefix.
  long prefixChars(const Bytes& out, const Decoded& d, const std::vector<Span>& spans) {
    Decoded o = decodeText(*s.cs, out);
    if (!o.ok || o.units != d.units.substr(0, o.units.size())) return -1;
    for (size_t k = 0; k <= spans.size(); ++k) {
      size_t units = k < spans.size() ? spans[k].firstUnit : d.units.size();
      if (units == o.units.size()) return static_cast<long>(k);
    }
    return -1;
  }

  // Bytes the next character needs after output ending in the given mode.
  uint64_t need(const Span& sp, bool doubleByte) const {
    return sp.end - sp.start + (s.shift() && sp.doubleByte != doubleByte ? 1 : 0);
  }
};

TEST_P(CopySet, EveryCapacityGivesAWellFormedPrefix) {
  TextMaker tm(*s.cs, GetParam() * 101u + 9);
  for (int round = 0; round < 8; ++round) {
    Bytes bytes = make(tm, 1 + tm.rng()() % 8);
    Decoded d = decodeText(*s.cs, bytes);
    ASSERT_TRUE(d.ok);
    std::vector<Span> chars = charSpans(*s.cs, bytes, d);
    std::vector<Span> spans = cutSpans(*s.cs, d, chars);
    Exact src(bytes);
    size_t len = bytes.size();
    for (size_t cap = 0; cap <= len + 1; ++cap) {
      SCOPED_TRACE(hex(bytes) + " cap " + std::to_string(cap));
      std::unique_ptr<uint8_t[]> out(new uint8_t[cap ? cap : 1]);

      // lxsCpStr: the whole string when it fits, else whole characters closed in
      // single-byte mode.
      s.ctx.status = 0;
      uint64_t n = lxsCpStr(out.get(), cap, src.data(), len, 0x20000000, &s.h, &s.ctx);
      ASSERT_LE(n, cap);
      Bytes got(reinterpret_cast<char*>(out.get()), n);
      if (len <= cap) {
        EXPECT_EQ(got, bytes);
        EXPECT_EQ(s.ctx.status, 0u);
      } else {
        size_t k = 0;
        while (k < spans.size() && spans[k].end + (spans[k].doubleByte ? 1 : 0) <= cap) ++k;
        Bytes want = bytes.substr(0, k ? spans[k - 1].end : 0);
        if (k && spans[k - 1].doubleByte) want += '\x0F';
        EXPECT_EQ(hex(got), hex(want));
        EXPECT_EQ(s.ctx.status, k < spans.size() ? uint32_t{LXK_STATUS_OUTPUT_CUT} : 0u);
      }

      // lxoCpStr: as many whole characters as fit, shift bytes included in the count.
      CharCursor w, r;
      lxmopen(out.get(), cap, &w, &s.h, &s.ctx, 1);
      uint64_t opened = lxmopen(src.data(), len, &r, &s.h, &s.ctx, 0);
      n = lxoCpStr(&w, cap, &r, len - opened, 0x20000000, &s.ctx);
      ASSERT_LE(n, cap);
      ASSERT_EQ(n, static_cast<uint64_t>(w.pos - w.start));
      Bytes copied(reinterpret_cast<char*>(out.get()), n);
      Bytes closed = copied + (w.shiftState ? "\x0F" : "");
      long k = prefixChars(closed, d, spans);
      ASSERT_GE(k, 0) << hex(closed);
      EXPECT_EQ(r.pos - r.start, restAt(spans, static_cast<size_t>(k), len));
      if (static_cast<size_t>(k) < spans.size()) {
        EXPECT_GT(n + need(spans[k], w.shiftState != 0), cap);  // the next one did not fit
      }

      // lxoCpChar, one character at a time, gives the same bytes, or in UTF8 and UTFE
      // possibly one half of a pair more.
      lxmopen(out.get(), cap, &w, &s.h, &s.ctx, 1);
      lxmopen(src.data(), len, &r, &s.h, &s.ctx, 0);
      uint64_t total = 0;
      while (uint64_t c = lxoCpChar(&w, cap, &r, 0xFFFFFFFF, 0x40000000, &s.ctx)) total += c;
      Bytes single(reinterpret_cast<char*>(out.get()), total);
      if (spans.size() == chars.size()) {
        EXPECT_EQ(single, copied);
      } else {
        EXPECT_EQ(single.substr(0, copied.size()), copied);
        EXPECT_EQ(single, bytes.substr(0, single.size()));
        EXPECT_LE(single.size() - copied.size(), 4u);
      }
    }
  }
}

// Two strings copied one after the other to a write cursor: the second continues in the
// mode the first left, and the pair is cut at whole characters within the capacity.
TEST_P(CopySet, CopiesToACursorJoin) {
  TextMaker tm(*s.cs, GetParam() * 977u + 5);
  for (int round = 0; round < 8; ++round) {
    Bytes first = make(tm, 1 + tm.rng()() % 5), second = make(tm, 1 + tm.rng()() % 5);
    Decoded d = decodeText(*s.cs, first + second);
    std::vector<Span> spans = cutSpans(*s.cs, d, charSpans(*s.cs, first + second, d));
    Exact a(first), b(second);
    size_t len = first.size() + second.size();
    for (size_t cap = 0; cap <= len + 1; ++cap) {
      SCOPED_TRACE(hex(first) + " | " + hex(second) + " cap " + std::to_string(cap));
      std::unique_ptr<uint8_t[]> out(new uint8_t[cap ? cap : 1]);
      CharCursor w;
      lxmopen(out.get(), cap, &w, &s.h, &s.ctx, 1);
      s.ctx.status = 0;
      uint64_t n = lxoCpToOp(&w, cap, a.data(), first.size(), 0x20000000, &s.ctx);
      // The second string follows only a first copied whole (else the pair is no prefix).
      bool firstCut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
      if (!firstCut) n += lxoCpToOp(&w, cap - n, b.data(), second.size(), 0x20000000, &s.ctx);
      ASSERT_LE(n, cap);
      ASSERT_EQ(n, static_cast<uint64_t>(w.pos - w.start));
      Bytes copied(reinterpret_cast<char*>(out.get()), n);
      if (s.shift()) {
        EXPECT_EQ(copied.find("\x0F\x0E"), Bytes::npos) << hex(copied);
      }
      long k = prefixChars(copied + (w.shiftState ? "\x0F" : ""), d, spans);
      ASSERT_GE(k, 0) << hex(copied);
    }
  }
}

// lxoCpDisp copies the longest run of whole characters that fits both the columns and the
// room (a byte kept free for the closing shift-in in double-byte mode).
TEST_P(CopySet, DisplayCopiesFitColumnsAndRoom) {
  TextMaker tm(*s.cs, GetParam() * 389u + 1);
  for (int round = 0; round < 6; ++round) {
    Bytes bytes = make(tm, 1 + tm.rng()() % 7);
    Decoded d = decodeText(*s.cs, bytes);
    ASSERT_TRUE(d.ok);
    std::vector<Span> spans = cutSpans(*s.cs, d, charSpans(*s.cs, bytes, d));
    std::vector<uint32_t> cols = spanColumns(d, spans);
    uint64_t total = 0;
    for (uint32_t c : cols) total += c;
    Exact src(bytes);
    size_t len = bytes.size();
    for (uint64_t budget = 0; budget <= total + 1; ++budget) {
      for (size_t room : {len + 2, len / 2, size_t{3}}) {
        SCOPED_TRACE(hex(bytes) + " columns " + std::to_string(budget) + " room " +
                     std::to_string(room));
        std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
        CharCursor w, r;
        lxmopen(out.get(), room, &w, &s.h, &s.ctx, 1);
        uint64_t opened = lxmopen(src.data(), len, &r, &s.h, &s.ctx, 0);
        s.ctx.status = 0;
        uint64_t n = lxoCpDisp(&w, room, &r, len - opened, budget, 0x20000000, &s.ctx);
        ASSERT_EQ(n, static_cast<uint64_t>(w.pos - w.start));
        Bytes copied(reinterpret_cast<char*>(out.get()), n);
        Bytes closed = copied + (w.shiftState ? "\x0F" : "");
        ASSERT_LE(closed.size(), room);
        long k = prefixChars(closed, d, spans);
        ASSERT_GE(k, 0) << hex(closed);
        EXPECT_EQ(r.pos - r.start, restAt(spans, static_cast<size_t>(k), len));
        uint64_t used = 0;
        for (long i = 0; i < k; ++i) used += cols[i];
        EXPECT_LE(used, budget);
        if (static_cast<size_t>(k) < spans.size()) {
          const Span& next = spans[k];
          bool fitsColumns = used + cols[k] <= budget;
          uint64_t needBytes = n + need(next, w.shiftState != 0) + (next.doubleByte ? 1 : 0);
          EXPECT_TRUE(!fitsColumns || needBytes > room);
          EXPECT_EQ(s.ctx.status, fitsColumns ? uint32_t{LXK_STATUS_OUTPUT_CUT} : 0u);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, CopySet, ::testing::ValuesIn(allSets()), setName);

// Shift-sensitive cuts by hand: a cut in double-byte mode ends with the shift-in byte, a cut
// right after a shift-out byte leaves it out, and a cut character is never copied.
TEST(ShiftCopies, CutsAreClosed) {
  Session s("IBM930");
  Bytes src = bytesOf({0xC1, 0x0E, 0x45, 0x41, 0x45, 0x42, 0x0F, 0xC2});
  struct Case {
    uint64_t cap;
    Bytes out;
  };
  std::vector<Case> cases = {
      {0, Bytes()},
      {1, bytesOf({0xC1})},
      {2, bytesOf({0xC1})},
      {3, bytesOf({0xC1})},
      {4, bytesOf({0xC1})},
      {5, bytesOf({0xC1, 0x0E, 0x45, 0x41, 0x0F})},
      {6, bytesOf({0xC1, 0x0E, 0x45, 0x41, 0x0F})},
      {7, bytesOf({0xC1, 0x0E, 0x45, 0x41, 0x45, 0x42, 0x0F})},
      {8, src},
  };
  for (const Case& k : cases) {
    Bytes out(k.cap, '\0');
    uint64_t n = lxsCpStr(out.data(), k.cap, src.data(), src.size(), 0x20000000, &s.h, &s.ctx);
    EXPECT_EQ(hex(out.substr(0, n)), hex(k.out)) << "cap " << k.cap;
  }
  Bytes cut = bytesOf({0xC1, 0x0E, 0x45});  // a cut double-byte character
  Bytes out(8, '\0');
  EXPECT_EQ(lxsCpStr(out.data(), 8, cut.data(), cut.size(), 0x20000000, &s.h, &s.ctx), 1u);
  // A copy to a cursor writes no closing shift-in: that is the caller's.
  CharCursor w, r;
  lxmopen(out.data(), 8, &w, &s.h, &s.ctx, 1);
  Bytes dbl = bytesOf({0x0E, 0x45, 0x41, 0x0F});
  uint64_t opened = lxmopen(dbl.data(), dbl.size(), &r, &s.h, &s.ctx, 0);
  EXPECT_EQ(lxoCpStr(&w, 8, &r, dbl.size() - opened, 0x20000000, &s.ctx), 3u);
  EXPECT_EQ(w.shiftState, 1u);
  EXPECT_EQ(r.pos, r.start + dbl.size());
  // Copies never clear a status left by the caller.
  s.ctx.status = LXK_STATUS_OUTPUT_CUT;
  lxoCpToOp(&w, 5, dbl.data(), dbl.size(), 0x20000000, &s.ctx);
  EXPECT_EQ(s.ctx.status, uint32_t{LXK_STATUS_OUTPUT_CUT});
}

}  // namespace
}  // namespace cursortest
