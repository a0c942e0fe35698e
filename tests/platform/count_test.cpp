// Counting and whole-character ends: every prefix of generated text in every set against
// the characters ICU finds whole in it; the UTF-32 units of option 0x1000; the cursor
// forms; lxptmutf8 on cut, invalid and six-byte sequences.
#include "cursor_support.h"

namespace cursortest {
namespace {

class CountSet : public ::testing::TestWithParam<uint32_t> {
 protected:
  Session s{lxnCharsetName(GetParam())};
};

// A prefix holds the characters whose own bytes end inside it; counts, byte extents and
// lxptmult stop at the last of them, and nothing beyond the prefix is read.
TEST_P(CountSet, PrefixesCountWholeCharacters) {
  TextMaker tm(*s.cs, GetParam() * 31u + 7);
  for (int round = 0; round < 12; ++round) {
    Bytes bytes;
    ASSERT_TRUE(encodeText(*s.cs, tm.text(1 + tm.rng()() % 12), bytes));
    Decoded d = decodeText(*s.cs, bytes);
    ASSERT_TRUE(d.ok);
    std::vector<Span> spans = charSpans(*s.cs, bytes, d);
    std::vector<Span> cuts = cutSpans(*s.cs, d, spans);
    // The end of the whole spans of a prefix, with shift bytes after them when nothing else
    // follows in the prefix; and the number of those spans.
    auto wholeEnd = [&](const std::vector<Span>& sp, size_t len, size_t* whole, size_t* rest) {
      *whole = 0;
      while (*whole < sp.size() && sp[*whole].end <= len) ++*whole;
      size_t end = *whole ? sp[*whole - 1].end : 0;
      *rest = end;
      while (*rest < len && isShiftByte(*s.cs, static_cast<uint8_t>(bytes[*rest]))) ++*rest;
      return *rest == len && *whole ? len : end;
    };
    for (size_t len = 0; len <= bytes.size(); ++len) {
      Exact buf(bytes, len);
      SCOPED_TRACE(hex(buf.data(), len));
      size_t whole, rest;
      size_t cutEnd = wholeEnd(cuts, len, &whole, &rest);
      EXPECT_EQ(lxptmult(buf.data(), len, &s.h, &s.ctx) - buf.data(),
                static_cast<ptrdiff_t>(cutEnd));
      size_t end = wholeEnd(spans, len, &whole, &rest);
      uint64_t chars = s.utf16() ? len / 2 : whole;
      EXPECT_EQ(lxsCntChar(buf.data(), len, 0x20001000, &s.h, &s.ctx), chars);
      EXPECT_EQ(s.ctx.status, 0u);
      if (!s.utf16()) {
        EXPECT_EQ(s.ctx.processedLength, whole ? rest : 0);
        EXPECT_EQ(lxsCntByte(buf.data(), len, whole, 0x20000000, &s.h, &s.ctx), end);
        EXPECT_EQ(s.ctx.status, 0u);
        lxsCntByte(buf.data(), len, whole + 1, 0x20000000, &s.h, &s.ctx);
        EXPECT_EQ(s.ctx.status, uint32_t{LXK_STATUS_BEYOND_STRING});
      }
    }
  }
}

// The cursor forms count from the cursor, in its mode, within the length given.
TEST_P(CountSet, CursorFormsCountFromTheCursor) {
  TextMaker tm(*s.cs, GetParam() * 13u + 1);
  for (int round = 0; round < 10; ++round) {
    Bytes bytes;
    ASSERT_TRUE(encodeText(*s.cs, tm.text(2 + tm.rng()() % 10), bytes));
    Decoded d = decodeText(*s.cs, bytes);
    std::vector<Span> spans = charSpans(*s.cs, bytes, d);
    Exact buf(bytes);
    size_t len = bytes.size();
    uint32_t unitFlags = s.utf16() ? 0x20002000 : 0x20001000;  // whole characters
    for (size_t k = 0; k <= spans.size(); ++k) {
      CharCursor c;
      lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
      ASSERT_EQ(lxoSkip(&c, k, unitFlags, &s.ctx), restAt(spans, k, len) - restAt(spans, 0, len));
      EXPECT_EQ(lxoCntChar(&c, len, unitFlags, &s.ctx), spans.size() - k);
      EXPECT_EQ(s.ctx.processedLength, len - restAt(spans, k, len));
      if (k + 1 < spans.size()) {
        EXPECT_EQ(lxoCntByte(&c, len, 1, 0x20000000 | (unitFlags & 0x2000), &s.ctx),
                  spans[k].end - spans[k].start);
        // Limited to the bytes of the next character: just that one.
        EXPECT_EQ(lxoCntChar(&c, spans[k].end - spans[k].start, unitFlags, &s.ctx), 1u);
      }
      uint8_t* at = c.pos;
      lxoCntChar(&c, len, 0x20004000, &s.ctx);
      EXPECT_EQ(c.pos, at);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, CountSet, ::testing::ValuesIn(allSets()), setName);

// Option 0x1000 units of the UTF-32 set: one per character, two for a supplementary one.
TEST(Utf32Units, SupplementaryCountsTwice) {
  Session s("UTF32");
  struct Case {
    Bytes bytes;
    uint64_t units;
  };
  std::vector<Case> cases = {
      {bytesOf({0, 0, 0, 0x41}), 1},
      {bytesOf({0, 1, 0xF6, 0}), 2},
      {bytesOf({0, 0, 0, 0x41, 0, 0x10, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}), 4},
      {bytesOf({0, 1, 0xF6}), 0},  // cut
  };
  for (const Case& k : cases) {
    EXPECT_EQ(lxsCntChar(k.bytes.data(), k.bytes.size(), 0x8000, &s.h, &s.ctx), k.units)
        << hex(k.bytes);
    EXPECT_EQ(lxsCntChar(k.bytes.data(), k.bytes.size(), 0x20001000, &s.h, &s.ctx),
              k.bytes.size() / 4);
  }
  // Elsewhere 0x8000 counts characters.
  Session u("AL32UTF8");
  Bytes b = bytesOf({0xF0, 0x9F, 0x98, 0x80, 0x41});
  EXPECT_EQ(lxsCntChar(b.data(), b.size(), 0x8000, &u.h, &u.ctx), 2u);
}

// Code points in the UTF-8 family: a six-byte pair is one in UTF8 and two invalid
// sequences in AL32UTF8; characters count its halves in both.
TEST(CodePoints, SixBytePairs) {
  Bytes pair = bytesOf({0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80, 0x41});
  Session utf8("UTF8"), al32("AL32UTF8");
  EXPECT_EQ(lxsCntChar(pair.data(), pair.size(), 0x20002000, &utf8.h, &utf8.ctx), 2u);
  EXPECT_EQ(lxsCntChar(pair.data(), pair.size(), 0x20001000, &utf8.h, &utf8.ctx), 3u);
  EXPECT_EQ(lxsCntChar(pair.data(), pair.size(), 0x20002000, &al32.h, &al32.ctx), 3u);
  EXPECT_EQ(lxsCntByte(pair.data(), pair.size(), 1, 0x20002000, &utf8.h, &utf8.ctx), 6u);
  // A four-byte sequence in UTF8 is one code point too, though its class table steps bytes.
  Bytes four = bytesOf({0xF0, 0x9F, 0x98, 0x80});
  EXPECT_EQ(lxsCntChar(four.data(), four.size(), 0x20002000, &utf8.h, &utf8.ctx), 1u);
  // UTF-16: a high surrogate takes the next unit with it, as the class table steps.
  Session u16("AL16UTF16");
  Bytes lone = bytesOf({0xD8, 0x00, 0x00, 0x41, 0x00, 0x42});
  EXPECT_EQ(lxsCntChar(lone.data(), lone.size(), 0x20002000, &u16.h, &u16.ctx), 2u);
  EXPECT_EQ(lxsCntChar(lone.data(), lone.size(), 0x20001000, &u16.h, &u16.ctx), 3u);
  EXPECT_EQ(lxsCntChar(lone.data(), 5, 0, &u16.h, &u16.ctx), 1u);  // 00 42 cut short
}

// Display columns of every prefix against ICU's properties of the decoded characters; a
// cut last character takes none.
TEST_P(CountSet, DisplayColumnsMatchIcu) {
  TextMaker tm(*s.cs, GetParam() * 53u + 3);
  for (int round = 0; round < 10; ++round) {
    Bytes bytes;
    ASSERT_TRUE(encodeText(*s.cs, tm.text(1 + tm.rng()() % 12), bytes));
    Decoded d = decodeText(*s.cs, bytes);
    ASSERT_TRUE(d.ok);
    std::vector<Span> spans = cutSpans(*s.cs, d, charSpans(*s.cs, bytes, d));
    std::vector<uint32_t> cols = spanColumns(d, spans);
    for (size_t len = 0; len <= bytes.size(); ++len) {
      Exact buf(bytes, len);
      SCOPED_TRACE(hex(buf.data(), len));
      uint64_t want = 0;
      size_t k = 0;
      for (; k < spans.size() && spans[k].end <= len; ++k) want += cols[k];
      EXPECT_EQ(lxsCntDisp(buf.data(), len, 0x20000000, &s.h, &s.ctx), want);
    }
  }
}

TEST(DisplayColumns, ByCharacterClass) {
  struct Case {
    const char16_t* text;
    uint64_t cols;
  };
  const Case cases[] = {
      {u"a", 1},          {u"\u4E2D", 2},  {u"\uFF21", 2}, {u"e\u0301", 1},
      {u"\u200B", 0},     {u"\u00AD", 0},  {u"\u00B1", 1}, {u"\u1100\u1161\u11A8", 2},
      {u"\U0001F600", 2}, {u"\u3000x", 3}, {u"\u20DD", 0}, {u"", 0},
  };
  for (const char* set : {"AL32UTF8", "UTF8", "AL16UTF16", "AL16UTF16LE", "UTFE", "UTF32"}) {
    Session s(set);
    for (const Case& k : cases) {
      Bytes b;
      ASSERT_TRUE(encodeText(*s.cs, k.text, b));
      EXPECT_EQ(lxsCntDisp(b.data(), b.size(), 0x20000000, &s.h, &s.ctx), k.cols)
          << set << " " << hex(b);
    }
  }
  // Shift bytes take no column; a double-byte character of the mixed sets takes two.
  Session j("IBM930");
  Bytes mixed;
  ASSERT_TRUE(encodeText(*j.cs, u"A\u4E2DB", mixed));
  EXPECT_EQ(lxsCntDisp(mixed.data(), mixed.size(), 0x20000000, &j.h, &j.ctx), 4u);
}

TEST(Lxptmutf8, DropsOnlyACutLastCharacter) {
  struct Case {
    Bytes bytes;
    size_t kept;
  };
  std::vector<Case> cases = {
      {Bytes(), 0},
      {bytesOf({0xC3}), 0},
      {bytesOf({0x61, 0xC3}), 1},
      {bytesOf({0x61, 0xC3, 0xA9}), 3},
      {bytesOf({0x61, 0xE2, 0x82}), 1},
      {bytesOf({0xF0, 0x9F, 0x98}), 0},
      {bytesOf({0xF0, 0x9F, 0x98, 0x80}), 4},
      {bytesOf({0x61, 0x80}), 2},                    // a stray continuation byte is kept
      {bytesOf({0x80, 0x80, 0x80, 0x80}), 4},        // so are many
      {bytesOf({0x61, 0xFF}), 2},                    // and a byte that leads nothing
      {bytesOf({0xC3, 0xA9, 0xA9}), 3},              // a character and a stray byte
      {bytesOf({0x61, 0xC0}), 1},                    // C0 looks like a two-byte lead
      {bytesOf({0xED, 0xA0, 0x80, 0xED, 0xB0}), 3},  // inside the second half of a pair
      {bytesOf({0xED, 0xA0, 0x80}), 3},              // between the halves
  };
  for (const Case& k : cases) {
    Exact buf(k.bytes);
    const uint8_t* e = buf.data() + k.bytes.size();
    EXPECT_EQ(lxptmutf8(buf.data(), e) - buf.data(), static_cast<ptrdiff_t>(k.kept))
        << hex(k.bytes);
  }
  EXPECT_EQ(lxptmutf8(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace cursortest
