// Cursors over every registered set against ICU used directly: opening, character steps,
// skips by characters, code points and composed characters, the code of each character and
// writing it back, on generated text (with redundant shift bytes in the shift-sensitive
// sets); hand cases of shift sequences; codes, wildcard forms and character equality.
#include "cursor_support.h"
#include "frame/access.h"

namespace cursortest {
namespace {

class CursorSet : public ::testing::TestWithParam<uint32_t> {
 protected:
  Session s{lxnCharsetName(GetParam())};
};

// Text of the set and its bytes; in a shift-sensitive set each piece is encoded on its own
// and stray shift bytes are put between pieces, so that runs open and close everywhere.
bool makeText(const Session& s, TextMaker& tm, size_t items, Bytes& bytes) {
  bytes.clear();
  if (!s.shift()) return encodeText(*s.cs, tm.text(items), bytes);
  for (size_t i = 0; i < items; ++i) {
    Bytes piece;
    if (!encodeText(*s.cs, tm.text(1), piece)) return false;
    bytes += piece;
    switch (tm.rng()() % 6) {
      case 0:
        bytes += '\x0F';
        break;
      case 1:
        bytes += "\x0E\x0F";
        break;
      case 2:
        bytes += "\x0F\x0E\x0F";
        break;
    }
  }
  return true;
}

uint64_t bigEndian(const Bytes& b, const Span& sp) {
  uint64_t v = 0;
  for (uint32_t i = sp.start; i < sp.end; ++i) v = (v << 8) | static_cast<uint8_t>(b[i]);
  return v;
}

TEST_P(CursorSet, StepsAndSkipsMatchIcu) {
  TextMaker tm(*s.cs, GetParam() * 7919u + 3);
  const CharClassTable* table = lxk::classTable(&s.h, &s.ctx);
  bool inlineStepIsChar = s.cs->kind != Kind::Utf16LE;  // its class table steps code units
  for (int round = 0; round < 30; ++round) {
    Bytes bytes;
    ASSERT_TRUE(makeText(s, tm, 1 + tm.rng()() % 20, bytes));
    Decoded d = decodeText(*s.cs, bytes);
    ASSERT_TRUE(d.ok) << hex(bytes);
    std::vector<Span> spans = charSpans(*s.cs, bytes, d);
    Exact buf(bytes);
    size_t len = bytes.size();
    SCOPED_TRACE(hex(bytes));

    // Opening passes the leading shift bytes; each step lands on the next character.
    CharCursor c, inl;
    uint64_t taken = lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
    lxmopen(buf.data(), len, &inl, &s.h, &s.ctx, 0);
    EXPECT_EQ(taken, restAt(spans, 0, len));
    for (size_t k = 0; k <= spans.size(); ++k) {
      ASSERT_EQ(c.pos - c.start, restAt(spans, k, len)) << "character " << k;
      if (inlineStepIsChar) {
        ASSERT_EQ(inl.pos, c.pos);
      }
      if (k == spans.size()) break;
      if (s.shift()) {
        ASSERT_EQ(c.shiftState != 0, spans[k].doubleByte);
      }
      EXPECT_EQ(lxmc2wx(&c, &s.ctx), bigEndian(bytes, spans[k]));
      uint64_t w = lxmfwdx(&c, &s.ctx);
      EXPECT_EQ(w, restAt(spans, k + 1, len) - restAt(spans, k, len));
      EXPECT_EQ(s.ctx.status, 0u);
      if (inlineStepIsChar) {
        EXPECT_EQ(lxk::step(&inl, table), w);
      }
    }
    EXPECT_EQ(lxmfwdx(&c, &s.ctx), 0u);
    EXPECT_EQ(s.ctx.status, uint32_t{LXK_STATUS_BEYOND_STRING});
    EXPECT_EQ(lxmfwtx(&c, table), 0u);
    EXPECT_EQ(c.pos - c.start, static_cast<ptrdiff_t>(len));

    // Skips by each unit, from the start, all or nothing.
    struct Case {
      uint32_t flags;
      std::vector<size_t> starts;  // unit starts as character indexes, then the end
    };
    std::vector<size_t> chars;
    for (size_t k = 0; k <= spans.size(); ++k) chars.push_back(k);
    std::vector<Case> cases = {{0x20001000, chars},
                               {0x20002000, codePointStarts(d, spans)},
                               {0x20004000, clusterStarts(d, spans)},
                               {0x4000, clusterStarts(d, spans)}};
    cases[2].starts.insert(cases[2].starts.begin(), 0);
    cases[3].starts.insert(cases[3].starts.begin(), 0);
    for (const Case& cs : cases) {
      SCOPED_TRACE(cs.flags);
      if (s.utf16() && cs.flags == 0x20001000) continue;  // code units: see below
      size_t units = cs.starts.size() - 1;
      EXPECT_EQ(lxsCntChar(buf.data(), len, cs.flags, &s.h, &s.ctx), units);
      EXPECT_EQ(s.ctx.processedLength, len);
      for (size_t n = 0; n <= units + 1; ++n) {
        lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
        uint8_t* before = c.pos;
        uint64_t got = lxoSkip(&c, n, cs.flags, &s.ctx);
        if (n > units) {
          EXPECT_EQ(got, 0u);
          EXPECT_EQ(s.ctx.status, uint32_t{LXK_STATUS_BEYOND_STRING});
          EXPECT_EQ(c.pos, before);
          continue;
        }
        EXPECT_EQ(s.ctx.status, 0u);
        EXPECT_EQ(c.pos - c.start, restAt(spans, cs.starts[n], len)) << n << " units";
        EXPECT_EQ(got, static_cast<uint64_t>(c.pos - before));
        // The same one unit at a time.
        if (n == units) {
          lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
          for (size_t i = 0; i < units; ++i) {
            lxoSkip(&c, 1, cs.flags, &s.ctx);
            ASSERT_EQ(c.pos - c.start, restAt(spans, cs.starts[i + 1], len)) << "unit " << i;
          }
        }
        // Byte extent of n units: up to the end of the n-th one's own bytes.
        uint64_t extent = n == 0 ? 0 : n == units ? len : spans[cs.starts[n] - 1].end;
        EXPECT_EQ(lxsCntByte(buf.data(), len, n, cs.flags, &s.h, &s.ctx), extent);
      }
    }
    if (s.utf16()) {
      EXPECT_EQ(lxsCntChar(buf.data(), len, 0x20001000, &s.h, &s.ctx), len / 2);
      lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
      EXPECT_EQ(lxoSkip(&c, len / 2, 0x20000000, &s.ctx), len);
      EXPECT_EQ(lxsCntChar(buf.data(), len, 0, &s.h, &s.ctx), codePointStarts(d, spans).size() - 1);
    } else {
      EXPECT_EQ(lxsCntChar(buf.data(), len, 0, &s.h, &s.ctx), spans.size());
    }

    // Writing each character's code rebuilds the text.
    Bytes out(len + 2, '\0');
    CharCursor w;
    EXPECT_EQ(lxmopen(out.data(), out.size(), &w, &s.h, &s.ctx, 1), 0u);
    for (const Span& sp : spans) {
      uint64_t code = bigEndian(bytes, sp);
      uint8_t* at = w.pos;
      uint64_t n = lxoWriWChar(&w, static_cast<uint32_t>(code), 0x40800000, &s.ctx);
      ASSERT_GT(n, 0u) << "code " << std::hex << code;
      ASSERT_EQ(n, static_cast<uint64_t>(w.pos - at));
    }
    if (w.shiftSensitive && w.shiftState) *w.pos++ = s.h.shiftInByte;
    out.resize(static_cast<size_t>(w.pos - w.start));
    Decoded back = decodeText(*s.cs, out);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.units, d.units);
  }
}

// Cut characters, invalid lead bytes and stray shift bytes: every walk ends inside the
// bytes, and every unit count agrees with stepping that unit one at a time.
TEST_P(CursorSet, BadBytesStayInside) {
  std::mt19937 rng(GetParam() + 17);
  TextMaker tm(*s.cs, GetParam() + 5);
  const CharClassTable* table = lxk::classTable(&s.h, &s.ctx);
  for (int round = 0; round < 60; ++round) {
    Bytes bytes;
    if (round % 2) {
      ASSERT_TRUE(encodeText(*s.cs, tm.text(1 + rng() % 6), bytes));
      for (int i = bytes.empty() ? 0 : rng() % 3; i > 0; --i)
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      bytes.resize(rng() % (bytes.size() + 1));
    } else {
      static const uint8_t picks[] = {0x0E, 0x0F, 0xC3, 0xED, 0xF0, 0xD8, 0xDC, 0x81,
                                      0x8E, 0x8F, 0xA0, 0xFF, 0x41, 0x00, 0x80, 0xBF};
      for (int i = rng() % 12; i > 0; --i) {
        bytes += static_cast<char>(rng() % 2 ? picks[rng() % sizeof picks] : rng());
      }
    }
    for (size_t len = 0; len <= bytes.size(); ++len) {
      Exact buf(bytes, len);
      SCOPED_TRACE(hex(buf.data(), len));
      for (uint32_t flags : {0x20001000u, 0x20002000u, 0x20004000u, 0u, 0x8000u}) {
        uint64_t units = lxsCntChar(buf.data(), len, flags, &s.h, &s.ctx);
        uint64_t processed = s.ctx.processedLength;
        ASSERT_LE(processed, len);
        CharCursor c;
        lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
        uint64_t steps = 0, passed = c.pos - c.start;
        while (uint64_t n = lxoSkip(&c, 1, flags, &s.ctx)) {
          passed += n;
          ++steps;
          ASSERT_LE(passed, len);
        }
        if (flags != 0x8000u) {
          EXPECT_EQ(steps, units) << "flags " << std::hex << flags;
        }
        if (units) {
          EXPECT_EQ(passed, processed);
        }
        EXPECT_LE(lxsCntByte(buf.data(), len, units + 1, flags, &s.h, &s.ctx), len);
      }
      CharCursor c;
      lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0);
      for (size_t guard = 0; !lxk::atEnd(&c); ++guard) {
        ASSERT_LE(guard, len);
        // Reading the character at the cursor stays inside the bytes (the sanitizer build
        // checks), and a character equals itself exactly when it is whole.
        lxmc2wx(&c, &s.ctx);
        lxmctex(&c, 0x25, &s.ctx);
        CharCursor probe = c;
        bool whole = lxmfwdx(&probe, &s.ctx) != 0;
        EXPECT_EQ(lxmbteqx(&c, &c, nullptr, nullptr) != 0, whole);
        if (c.shiftSensitive) {
          lxmfwtx(&c, table);
        } else {
          lxk::step(&c, table);
        }
        ASSERT_LE(c.pos, c.start + len);
      }
      const uint8_t* e = lxptmult(buf.data(), len, &s.h, &s.ctx);
      EXPECT_TRUE(e >= buf.data() && e <= buf.data() + len);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, CursorSet, ::testing::ValuesIn(allSets()), setName);

// Shift sequences in IBM930: what opening takes, each step's bytes and mode after it, the
// characters counted and the byte extents of the first n characters.
TEST(ShiftSequences, StepsCountsAndExtents) {
  Session s("IBM930");
  const CharClassTable* table = lxk::classTable(&s.h, &s.ctx);
  struct Case {
    Bytes bytes;
    uint64_t opened;
    uint32_t stateAfterOpen;
    std::vector<std::pair<uint64_t, uint32_t>> steps;  // bytes passed, mode after
    std::vector<uint64_t> extents;                     // lxsCntByte for n = 1, 2, ...
  };
  std::vector<Case> cases = {
      {bytesOf({0x0E, 0x42, 0xC1, 0x0F}), 1, 1, {{3, 0}}, {4}},
      {bytesOf({0x0E}), 1, 1, {}, {}},
      {bytesOf({0x0F}), 1, 0, {}, {}},
      {bytesOf({0x0E, 0x0F, 0xC1}), 2, 0, {{1, 0}}, {3}},
      {bytesOf({0xC1, 0x0E, 0x42, 0xC1}), 0, 0, {{2, 1}, {2, 1}}, {1, 4}},
      {bytesOf({0xC1, 0x0E, 0x42, 0xC1, 0x0F}), 0, 0, {{2, 1}, {3, 0}}, {1, 5}},
      {bytesOf({0x0E, 0x42, 0xC1, 0x0F, 0x0E, 0x42, 0xC2, 0x0F}), 1, 1, {{4, 1}, {3, 0}}, {3, 8}},
      {bytesOf({0x0E, 0x42, 0x0F, 0xC1}), 1, 1, {{2, 0}, {1, 0}}, {2, 4}},  // shift byte in a pair
      {bytesOf({0x0F, 0x0F, 0x0E, 0x0E, 0x42, 0xC1}), 4, 1, {{2, 1}}, {6}},
      {bytesOf({0xC1, 0x0F, 0xC2}), 0, 0, {{2, 0}, {1, 0}}, {1, 3}},
      {bytesOf({0x0E, 0x42}), 1, 1, {}, {}},  // cut double-byte character
      {bytesOf({0xC1, 0x0E, 0x42}), 0, 0, {{2, 1}}, {1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(hex(k.bytes));
    Exact buf(k.bytes);
    size_t len = k.bytes.size();
    CharCursor c;
    EXPECT_EQ(lxmopen(buf.data(), len, &c, &s.h, &s.ctx, 0), k.opened);
    EXPECT_EQ(c.shiftState, k.stateAfterOpen);
    CharCursor t = c;
    for (auto [n, state] : k.steps) {
      EXPECT_EQ(lxmfwtx(&t, table), n);
      EXPECT_EQ(t.shiftState, state);
    }
    EXPECT_EQ(lxmfwtx(&t, table), 0u);
    EXPECT_EQ(t.pos, t.start + len);  // a cut character is passed, never read beyond
    EXPECT_EQ(lxsCntChar(buf.data(), len, 0x20001000, &s.h, &s.ctx), k.steps.size());
    for (size_t n = 0; n < k.extents.size(); ++n) {
      EXPECT_EQ(lxsCntByte(buf.data(), len, n + 1, 0x20000000, &s.h, &s.ctx), k.extents[n]);
    }
    EXPECT_EQ(lxoCntChar(&c, len, 0x20001000, &s.ctx), k.steps.size());
  }
  // A cursor opened in double-byte mode reads pairs from its first byte.
  Bytes pair = bytesOf({0x42, 0xC1, 0x0F, 0xC1});
  CharCursor c;
  EXPECT_EQ(lxmvopen(pair.data(), pair.size(), &c, &s.h, &s.ctx, 1), 0u);
  EXPECT_EQ(lxmc2wx(&c, &s.ctx), 0x42C1u);
  EXPECT_EQ(lxoCntChar(&c, pair.size(), 0x20001000, &s.ctx), 2u);
  EXPECT_EQ(lxoCntByte(&c, pair.size(), 1, 0x20000000, &s.ctx), 2u);
}

// The code of a character is its own bytes read as one big-endian number.
TEST(Lxmc2wx, Numbering) {
  struct Case {
    const char* set;
    Bytes bytes;
    std::vector<uint64_t> codes;  // of the characters, stepping with lxmfwdx
  };
  std::vector<Case> cases = {
      {"AL32UTF8", bytesOf({0xC3, 0xA9, 0x41}), {50089, 0x41}},
      {"AL32UTF8", bytesOf({0xF0, 0x9F, 0x98, 0x80}), {0xF09F9880}},
      {"UTF8", bytesOf({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), {0xEDA0BD, 0xEDB880}},
      {"AL16UTF16", bytesOf({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}), {0x41, 0xD83DDE00}},
      {"AL16UTF16LE", bytesOf({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}), {0x4100, 0x3DD800DE}},
      {"UTF32", bytesOf({0x00, 0x01, 0xF6, 0x00}), {0x1F600}},
      {"UCS2", bytesOf({0x00, 0xE9}), {0xE9}},
      {"IBM930", bytesOf({0xC1, 0x0E, 0x45, 0x41, 0x0F, 0xC2}), {0xC1, 0x4541, 0xC2}},
      {"SHIFT_JIS", bytesOf({0x82, 0xA0, 0x41}), {0x82A0, 0x41}},
      {"EUC-JP", bytesOf({0x8F, 0xB0, 0xA1}), {0x8FB0A1}},
      {"ISO-8859-1", bytesOf({0xE9}), {0xE9}},
      {"AL32UTF8", bytesOf({0xC3}), {0xC3}},  // cut: the bytes there are
  };
  for (const Case& k : cases) {
    Session s(k.set);
    SCOPED_TRACE(std::string(k.set) + " " + hex(k.bytes));
    CharCursor c;
    lxmopen(k.bytes.data(), k.bytes.size(), &c, &s.h, &s.ctx, 0);
    for (uint64_t code : k.codes) {
      EXPECT_EQ(lxmc2wx(&c, &s.ctx), code);
      lxmfwdx(&c, &s.ctx);
    }
    EXPECT_EQ(lxmc2wx(&c, &s.ctx), 0u);
  }
}

// Writing codes: the shift bytes a mode change needs, never past the cursor's length, and
// nothing for a code the set has no room or form for.
TEST(LxoWriWChar, ShiftBytesAndRoom) {
  Session s("IBM930");
  Bytes out(8, '\0');
  CharCursor w;
  lxmopen(out.data(), out.size(), &w, &s.h, &s.ctx, 1);
  EXPECT_EQ(lxoWriWChar(&w, 0xC1, 0x40800000, &s.ctx), 1u);
  EXPECT_EQ(lxoWriWChar(&w, 0x4541, 0x40800000, &s.ctx), 3u);
  EXPECT_EQ(lxoWriWChar(&w, 0x4542, 0x40800000, &s.ctx), 2u);
  EXPECT_EQ(lxoWriWChar(&w, 0xC2, 0x40800000, &s.ctx), 2u);
  EXPECT_EQ(lxoWriWChar(&w, 0x0E, 0x40800000, &s.ctx), 0u);    // a shift byte is no character
  EXPECT_EQ(lxoWriWChar(&w, 0x4543, 0x40800000, &s.ctx), 0u);  // 3 bytes needed, 0 left
  EXPECT_EQ(hex(out), "C1 0E 45 41 45 42 0F C2");
  EXPECT_EQ(w.shiftState, 0u);

  Bytes small(2, '\0');
  lxmopen(small.data(), small.size(), &w, &s.h, &s.ctx, 1);
  EXPECT_EQ(lxoWriWChar(&w, 0x4541, 0x40800000, &s.ctx), 0u);  // the shift-out counts
  EXPECT_EQ(w.pos, w.start);

  struct Case {
    const char* set;
    uint32_t code;
    Bytes bytes;  // empty: nothing written
  };
  std::vector<Case> cases = {
      {"AL32UTF8", 0xC3A9, bytesOf({0xC3, 0xA9})},
      {"AL16UTF16", 0x41, bytesOf({0x00, 0x41})},
      {"AL16UTF16", 0xD83DDE00, bytesOf({0xD8, 0x3D, 0xDE, 0x00})},
      {"UTF32", 0x41, bytesOf({0x00, 0x00, 0x00, 0x41})},
      {"SHIFT_JIS", 0x123456, Bytes()},
      {"SHIFT_JIS", 0x82A0, bytesOf({0x82, 0xA0})},
  };
  for (const Case& k : cases) {
    Session t(k.set);
    Bytes buf(4, '\0');
    lxmopen(buf.data(), buf.size(), &w, &t.h, &t.ctx, 1);
    uint64_t n = lxoWriWChar(&w, k.code, 0x40800000, &t.ctx);
    EXPECT_EQ(buf.substr(0, n), k.bytes) << k.set;
  }
}

// The wide forms of '%', '_' and the space count as those characters in every set that
// has them; other characters do not.
TEST(Lxmctex, WideForms) {
  for (uint32_t i = 0; i < lxnCharsetCount(); ++i) {
    Session s(lxnCharsetName(i));
    SCOPED_TRACE(s.cs->name);
    uint32_t space = (s.h.csFlags & LXK_CS_ASCII_BASED) ? 0x20 : 0x40;
    if (s.cs->kind == Kind::Utf16BE || s.cs->kind == Kind::Utf16LE || s.cs->kind == Kind::Ucs2 ||
        s.cs->kind == Kind::Utf32) {
      space = 0x20;
    }
    struct Case {
      std::u16string text;
      uint32_t code;
      int expected;
    };
    // Sets without one-byte characters have their own '%' as the only multibyte form.
    bool noOneByte = s.utf16() || s.cs->kind == Kind::Ucs2 || s.cs->kind == Kind::Utf32;
    int wide = noOneByte ? 0 : 1;
    std::vector<Case> cases = {{u"\uFF05", 0x25, wide}, {u"\uFF3F", 0x5F, wide},
                               {u"\uFF05", 0x5F, 0},    {u"\u3000", space, wide},
                               {u"\u4E00", 0x25, 0},    {u"\u3000", 0x25, 0}};
    if (noOneByte) cases.push_back({u"%", 0x25, 1});
    if (noOneByte) cases.push_back({u"_", 0x5F, 1});
    for (const Case& k : cases) {
      Bytes b;
      if (!encodeText(*s.cs, k.text, b)) continue;
      CharCursor c;
      lxmopen(b.data(), b.size(), &c, &s.h, &s.ctx, 0);
      EXPECT_EQ(lxmctex(&c, k.code, &s.ctx) != 0, k.expected != 0)
          << hex(b) << " code " << std::hex << k.code;
    }
  }
}

TEST(Lxmbteqx, SameBytesSameMode) {
  Session s("IBM930");
  const CharClassTable* table = lxk::classTable(&s.h, &s.ctx);
  Bytes a = bytesOf({0x0E, 0x42, 0xC1, 0x0F});
  Bytes b = bytesOf({0xC1, 0x0E, 0x42, 0xC1, 0x0F});
  Bytes sb = bytesOf({0x42, 0xC1});
  CharCursor ca, cb, cs;
  lxmopen(a.data(), a.size(), &ca, &s.h, &s.ctx, 0);
  lxmopen(b.data(), b.size(), &cb, &s.h, &s.ctx, 0);
  lxmopen(sb.data(), sb.size(), &cs, &s.h, &s.ctx, 0);
  EXPECT_FALSE(lxmbteqx(&ca, &cb, table, nullptr));  // 42C1 against C1
  lxmfwtx(&cb, table);
  uint8_t* at = cb.pos;
  EXPECT_TRUE(lxmbteqx(&ca, &cb, table, nullptr));
  EXPECT_EQ(cb.pos, at);                             // the cursors do not move
  EXPECT_FALSE(lxmbteqx(&ca, &cs, table, nullptr));  // the same bytes in single-byte mode

  Session u("AL32UTF8");
  const CharClassTable* ut = lxk::classTable(&u.h, &u.ctx);
  Bytes x = bytesOf({0xC3, 0xA9}), y = bytesOf({0xC3, 0xA9, 0x41}), cut = bytesOf({0xC3});
  CharCursor cx, cy, cc;
  lxmopen(x.data(), x.size(), &cx, &u.h, &u.ctx, 0);
  lxmopen(y.data(), y.size(), &cy, &u.h, &u.ctx, 0);
  lxmopen(cut.data(), cut.size(), &cc, &u.h, &u.ctx, 0);
  EXPECT_TRUE(lxmbteqx(&cx, &cy, ut, nullptr));
  EXPECT_FALSE(lxmbteqx(&cc, &cc, ut, nullptr));
}

// Windows of composed characters grow and restart at cluster boundaries; small windows give
// what one whole-string pass of ICU gives.
TEST(Composed, SmallWindowsAgreeWithIcu) {
  for (const char* set : {"AL32UTF8", "UTF8", "AL16UTF16", "IBM930", "UTFE"}) {
    Session s(set);
    TextMaker tm(*s.cs, 99);
    lxnls::cur::SetInfo info;
    ASSERT_TRUE(lxnls::cur::setInfo(&s.h, &info));
    for (int round = 0; round < 20; ++round) {
      Bytes bytes;
      ASSERT_TRUE(encodeText(*s.cs, tm.text(30), bytes));
      Decoded d = decodeText(*s.cs, bytes);
      std::vector<Span> spans = charSpans(*s.cs, bytes, d);
      std::vector<size_t> starts = clusterStarts(d, spans);
      for (size_t window : {1u, 5u, 16u, 40u}) {
        Exact buf(bytes);
        CharCursor c;
        lxmopen(buf.data(), bytes.size(), &c, &s.h, &s.ctx, 0);
        lxnls::cur::Scan scan(info, lxnls::cur::Unit::Composed, c.pos, buf.data() + bytes.size(),
                              c.shiftState, window);
        for (size_t k : starts) {
          ASSERT_TRUE(scan.next()) << set << " " << hex(bytes);
          ASSERT_EQ(scan.pos - buf.data(), restAt(spans, k, bytes.size()))
              << set << " window " << window << " " << hex(bytes);
        }
        EXPECT_FALSE(scan.next());
      }
    }
  }
}

// Composed steps over random code points of every grapheme break class (controls, marks,
// viramas and consonants, Thai, Hangul jamo and syllables, prepended concatenation marks,
// regional indicators, emoji with modifiers and joiners) against ICU's break iterator.
TEST(Composed, RandomBreakClassesAgreeWithIcu) {
  static const std::pair<UChar32, UChar32> ranges[] = {
      {0x41, 0x5A},       {0x0D, 0x0D},     {0x0A, 0x0A},       {0x01, 0x1F},
      {0x300, 0x36F},     {0x900, 0x97F},   {0x9BC, 0x9CD},     {0xE00, 0xE5B},
      {0x1100, 0x11FF},   {0xAC00, 0xAC1F}, {0x600, 0x605},     {0xD4E, 0xD4E},
      {0x1F1E6, 0x1F1FF}, {0x200C, 0x200D}, {0x1F466, 0x1F469}, {0x1F3FB, 0x1F3FF},
      {0xFE00, 0xFE0F},   {0x2764, 0x2764}, {0xE0020, 0xE007F}, {0x4E00, 0x4E10},
      {0x915, 0x939},     {0x94D, 0x94D},   {0x9CD, 0x9CD},     {0x995, 0x9B9}};
  std::mt19937 rng(2024);
  UErrorCode e = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), e));
  for (const char* set : {"AL32UTF8", "AL16UTF16", "AL16UTF16LE"}) {
    Session s(set);
    for (int round = 0; round < 300; ++round) {
      std::u16string text;
      for (int i = 0; i < 24; ++i) {
        const auto& r = ranges[rng() % (sizeof ranges / sizeof ranges[0])];
        append(text, r.first + static_cast<UChar32>(rng() % (r.second - r.first + 1)));
      }
      Bytes bytes;
      ASSERT_TRUE(encodeText(*s.cs, text, bytes));
      Decoded d = decodeText(*s.cs, bytes);
      std::vector<Span> spans = charSpans(*s.cs, bytes, d);
      Exact buf(bytes);
      CharCursor c;
      lxmopen(buf.data(), bytes.size(), &c, &s.h, &s.ctx, 0);
      for (size_t k : clusterStarts(d, spans)) {
        ASSERT_NE(lxoSkip(&c, 1, 0x4000, &s.ctx), 0u) << set << " " << hex(bytes);
        ASSERT_EQ(c.pos - c.start, restAt(spans, k, bytes.size())) << set << " " << hex(bytes);
      }
      EXPECT_EQ(lxoSkip(&c, 1, 0x4000, &s.ctx), 0u);
    }
  }
}

}  // namespace
}  // namespace cursortest
