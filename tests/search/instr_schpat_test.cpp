// lxoSchPat, the binary search INSTR uses on shift-sensitive and multibyte strings: hits
// only at character boundaries of the haystack and in the needle's shift state.
#include <vector>

#include "frame/nls.h"
#include "search/instr_support.h"

namespace {

using instrtest::bytes;
using instrtest::Session;

// Searches for needle (its opening shift byte taken by its cursor, a closing shift-in left
// out) from byte offset from of haystack, within limit bytes; returns the hit's offset
// from the haystack start, or -1. The cursor must be left at the hit.
int64_t schPat(Session& s, const std::string& hs, uint64_t from, uint64_t limit, std::string n) {
  if (!n.empty() && uint8_t(n.back()) == s.h.shiftInByte) n.pop_back();
  const std::vector<char> h(hs.begin(), hs.end());  // exactly the haystack's bytes
  CharCursor hc, nc;
  lxmopen(h.data(), h.size(), &hc, &s.h, &s.ctx, 0);
  while (static_cast<uint64_t>(hc.pos - hc.start) < from) lxmfwdx(&hc, &s.ctx);
  const uint64_t opened = lxmopen(n.data(), n.size(), &nc, &s.h, &s.ctx, 0);
  const uint8_t* at = hc.pos;
  const int64_t d = lxoSchPat(&hc, limit, &nc, n.size() - opened, 0x20000000, &s.ctx);
  if (d < 0) return -1;
  EXPECT_EQ(hc.pos, at + d) << "the cursor is left at the hit";
  return static_cast<int64_t>(hc.pos - reinterpret_cast<const uint8_t*>(h.data()));
}

TEST(InstrSchPat, ShiftStateAndCharacterBoundaries) {
  Session s("IBM930");
  ASSERT_TRUE(s.ok);
  const std::string h = s.enc("AアイウBイ");  // C1 0E [ア][イ][ウ] 0F C2 0E [イ] 0F
  ASSERT_EQ(h.size(), 14u);
  const std::string i = s.enc("イ");
  EXPECT_EQ(schPat(s, h, 0, h.size(), i), 4);   // inside the longer run
  EXPECT_EQ(schPat(s, h, 5, h.size(), i), 11);  // from the character after it
  EXPECT_EQ(schPat(s, h, 0, 5, i), -1);         // the limit cuts the first hit short
  EXPECT_EQ(schPat(s, h, 0, h.size(), s.enc("B")), 9);
  // Bytes across two double-byte characters (ア's second, イ's first) are no character.
  EXPECT_EQ(schPat(s, h, 0, h.size(), std::string("\x0E") + h.substr(3, 2)), -1);
  // The single-byte reading of a double-byte character's bytes is not found inside it.
  EXPECT_EQ(schPat(s, h, 0, h.size(), h.substr(4, 2)), -1);
  // A double-byte needle is not found in single-byte text with the same bytes.
  const std::string sb = std::string("A") + h.substr(4, 2) + "B";
  EXPECT_EQ(schPat(s, sb, 0, sb.size(), i), -1);
  // A lone shift-out at the end and shift bytes in a row are passed over.
  const std::string odd = std::string("\x0F\x0E\x0E") + h.substr(4, 2) + "\x0F\x0E";
  EXPECT_EQ(schPat(s, odd, 0, odd.size(), i), 3);
}

TEST(InstrSchPat, MultibyteTrailBytesAreNoStarts) {
  Session s("SHIFT_JIS");
  ASSERT_TRUE(s.ok);
  const std::string h = s.enc("ア") + "A" + s.enc("ア");  // 83 41 41 83 41
  EXPECT_EQ(schPat(s, h, 0, h.size(), "A"), 2);
  EXPECT_EQ(schPat(s, h, 3, h.size(), "A"), -1);
  EXPECT_EQ(schPat(s, h, 0, h.size(), bytes({0x83, 0x41})), 0);
  EXPECT_EQ(schPat(s, h, 1, h.size(), bytes({0x83, 0x41})), 3);
  // A lead byte cut short at the end: compared as far as the haystack goes, no further.
  const std::string cut = h + "\x83";
  EXPECT_EQ(schPat(s, cut, 0, cut.size(), bytes({0x83, 0x41, 0x83})), 3);
  EXPECT_EQ(schPat(s, cut, 0, cut.size(), bytes({0x83, 0x41, 0x83, 0x41})), -1);
}

}  // namespace
