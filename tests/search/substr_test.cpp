// SUBSTR against a slow reference over the characters of generated strings, in every
// registered class, in character and byte semantics, with every capacity from 0 to the
// full length and without a buffer; then the hand cases.
#include "search/substr.h"

#include <climits>
#include <memory>

#include "common/names.h"
#include "frame/each_form.h"
#include "search/substr_fixture.h"

namespace lxktest {
namespace {

// Units of the character semantics as the reference sees them: AL16UTF16 counts code
// units; other sets count what their class table calls a character (a shift-sensitive
// character whole).
Chars elements(const Set& s, const Chars& cs, bool codeUnits) {
  const CharClassTable& t = s.data()->classTable;
  Chars out;
  for (const Ch& c : cs) {
    if (s.shifts()) {
      out.push_back(c);
      continue;
    }
    for (size_t i = 0; i < c.bytes.size();) {
      size_t w = codeUnits ? 2 : (t.entry[static_cast<uint8_t>(c.bytes[i])] & 3u) + 1u;
      out.push_back(Ch{c.bytes.substr(i, w), false});
      i += w;
    }
  }
  return out;
}

int64_t normalise(int32_t position, uint64_t count) {
  int64_t p = position == 0 ? 1 : position;
  if (p < 0) p += static_cast<int64_t>(count) + 1;
  return p;
}

// Character semantics over elements.
std::string refChars(const Set& s, const Chars& e, int32_t position, int32_t length, uint64_t cap) {
  int64_t p = normalise(position, e.size());
  if (p < 1 || static_cast<uint64_t>(p) > e.size()) return "";
  uint64_t start = static_cast<uint64_t>(p - 1);
  uint64_t n = std::min<uint64_t>(e.size() - start, length > 0 ? length : 0);
  return fitPrefix(s, Chars(e.begin() + start, e.begin() + start + n), cap);
}

// UTF-32 under option 0x1000: a supplementary character counts two units; one whose
// second unit is the start position is not taken.
std::string refUnits(const Chars& e, int32_t position, int32_t length, uint64_t cap) {
  uint64_t total = 0;
  for (const Ch& c : e) total += static_cast<uint8_t>(c.bytes[1]) != 0 ? 2 : 1;
  int64_t p = normalise(position, total);
  if (p < 1) return "";
  uint64_t t = p > 1 ? static_cast<uint64_t>(p) : 0, u = 0, taken = 0;
  std::string out;
  for (const Ch& c : e) {
    uint64_t k = static_cast<uint8_t>(c.bytes[1]) != 0 ? 2 : 1;
    u += k;
    if (u > t || (u == t && k != 2)) {
      if (taken + k > static_cast<uint64_t>(std::max(length, 0)) || out.size() + 4 > cap) break;
      out += c.bytes;
      taken += k;
    }
  }
  return out;
}

// Byte semantics: characters wholly in the byte range are copied, the bytes of cut ones
// become spaces (dropped under option 0x20); sets of whole 16- or 32-bit units round the
// range to whole units. A capacity cut turns a character it cuts into spaces too.
std::string refBytes(const Set& s, const Chars& e, const std::string& src, int32_t position,
                     int32_t length, uint32_t options, uint64_t cap) {
  int64_t p = normalise(position, src.size());
  if (p < 1 || static_cast<uint64_t>(p) > src.size()) return "";
  uint64_t start = static_cast<uint64_t>(p - 1);
  uint64_t n = std::min<uint64_t>(src.size() - start, length > 0 ? length : 0);
  uint32_t cs = s.h.csFlags;
  if ((cs & (LXK_CS_SINGLE_BYTE | LXK_CS_SHIFT_SENSITIVE)) || (options & 0x40))
    return src.substr(start, std::min(n, cap));
  if (cs & (LXK_CS_UTF16 | LXK_CS_FIXED_WIDTH)) {
    uint64_t unit = (cs & LXK_CS_UTF16) ? 2 : s.h.maxCharWidth;
    uint64_t bump = std::min<uint64_t>((unit - start % unit) % unit, n);
    n -= bump;
    n -= n % unit;
    return src.substr(start + bump, std::min(n, cap - cap % unit));
  }
  char space = (cs & LXK_CS_ASCII_BASED) ? ' ' : '\x40';
  bool pad = !(options & 0x20);
  std::string full;
  std::vector<size_t> charStarts, charEnds;  // of whole characters in full
  uint64_t off = 0;
  for (const Ch& c : e) {
    uint64_t a = off, b = off + c.bytes.size();
    off = b;
    uint64_t lo = std::max(a, start), hi = std::min(b, start + n);
    if (lo >= hi) continue;
    if (lo == a && hi == b) {
      charStarts.push_back(full.size());
      full += c.bytes;
      charEnds.push_back(full.size());
    } else if (pad) {
      full.append(hi - lo, space);
    }
  }
  if (full.size() <= cap) return full;
  std::string out = full.substr(0, cap);
  for (size_t i = 0; i < charStarts.size(); ++i)
    if (charStarts[i] < cap && charEnds[i] > cap) {
      if (pad)
        for (size_t k = charStarts[i]; k < cap; ++k) out[k] = space;
      else
        out.resize(charStarts[i]);
    }
  return out;
}

struct Call {
  std::string bytes;
  const uint8_t* result;
  uint64_t length;
};

// Runs lxkSubstr into a buffer of exactly cap bytes (so that the sanitizer sees any byte
// past it); cap 0 still passes a buffer.
Call run(Set& s, const std::string& src, int32_t position, int32_t length, uint32_t options,
         uint64_t cap) {
  std::vector<uint8_t> buf(cap ? cap : 1, 0xEE);
  uint64_t n = 12345;
  uint32_t reserved = 7;
  const uint8_t* r = lxkSubstr(&n, buf.data(), cap, src.data(), src.size(), position, length,
                               options, &reserved, &s.h, &s.ctx);
  EXPECT_EQ(reserved, 0u);
  EXPECT_EQ(r, buf.data());
  EXPECT_LE(n, cap);
  if (cap == 0) {
    EXPECT_EQ(buf[0], 0xEE);
  }
  return Call{std::string(reinterpret_cast<char*>(buf.data()), std::min<uint64_t>(n, cap)), r, n};
}

bool unicodeSkipSet(const Set& s) {
  uint32_t id = s.data()->charsetId;
  return id == LXK_ID_AL16UTF16 || id == LXK_ID_AL32UTF8 || id == LXK_ID_UTFE ||
         (s.data()->dataFlags & LXK_DF_SKIP_UNITS);
}

class SubstrAllSets : public ::testing::TestWithParam<const char*> {};

TEST_P(SubstrAllSets, MatchesReferenceAtEveryPositionLengthAndCapacity) {
  Set s = openSet(GetParam());
  Chars rep = repertoire(s);
  ASSERT_GE(rep.size(), 3u);
  bool al16 = s.data()->charsetId == LXK_ID_AL16UTF16;
  std::vector<uint32_t> optionSets = {0, 0x10, 0x30, 0x40};
  if (unicodeSkipSet(s) && !s.shifts()) {
    optionSets.push_back(0x2000);
    optionSets.push_back(0x4000);
  }
  bool utf32 = (s.data()->dataFlags & LXK_DF_UTF32) != 0;
  if (utf32) optionSets.push_back(0x1000);
  Gen g;
  for (size_t count = 0; count <= 8; ++count) {
    for (int rep3 = 0; rep3 < 3; ++rep3) {
      Chars cs = g.pick(rep, count);
      std::string src = join(s, cs);
      for (uint32_t options : optionSets) {
        bool bytes = (options & 0x50) || (s.h.csFlags & LXK_CS_SINGLE_BYTE);
        bool skip = (options & 0x6000) && !bytes;
        Chars e = elements(s, cs, al16 && !bytes && !skip);
        if (skip) e = cs;
        uint64_t units = bytes ? src.size() : e.size();
        if (options == 0x1000) {
          units = 0;
          for (const Ch& c : e) units += static_cast<uint8_t>(c.bytes[1]) ? 2 : 1;
        }
        auto reference = [&](int32_t p, int32_t l, uint64_t cap) {
          if (options == 0x1000) return refUnits(e, p, l, cap);
          if (bytes) return refBytes(s, elements(s, cs, false), src, p, l, options, cap);
          // Code points and composed characters are cut whole (a six-byte pair of
          // UTF8 or UTFE among them).
          return refChars(s, e, p, l, cap);
        };
        std::vector<int32_t> positions = {0, INT32_MIN, INT32_MAX, -INT32_MAX};
        for (int64_t p = -static_cast<int64_t>(units) - 2; p <= static_cast<int64_t>(units) + 2;
             ++p)
          positions.push_back(static_cast<int32_t>(p));
        std::vector<int32_t> lengths = {0, 1, 2, 3, static_cast<int32_t>(units), INT32_MAX, -1};
        for (int32_t p : positions) {
          for (int32_t l : lengths) {
            SCOPED_TRACE(::testing::Message()
                         << s.name << " src " << hex(src) << " options 0x" << std::hex << options
                         << std::dec << " position " << p << " length " << l);
            std::string want = reference(p, l, UINT64_MAX);
            Call got = run(s, src, p, l, options, src.size() + 4);
            if (s.shifts() && !bytes) {
              Chars split, wantSplit;
              ASSERT_TRUE(splitShift(s, got.bytes, split)) << hex(got.bytes);
              ASSERT_TRUE(splitShift(s, want, wantSplit));
              EXPECT_EQ(split, wantSplit) << hex(got.bytes) << " want " << hex(want);
            } else {
              EXPECT_EQ(hex(got.bytes), hex(want));
            }
            // Without a buffer, where the result is whole in itself: the bytes in place.
            bool inPlace =
                !s.shifts() && (!bytes || (s.h.csFlags & LXK_CS_SINGLE_BYTE) || (options & 0x40) ||
                                (s.h.csFlags & (LXK_CS_UTF16 | LXK_CS_FIXED_WIDTH)));
            if (inPlace) {
              uint64_t n = 999;
              const uint8_t* r = lxkSubstr(&n, nullptr, 0, src.data(), src.size(), p, l, options,
                                           nullptr, &s.h, &s.ctx);
              if (n) {
                const uint8_t* base = reinterpret_cast<const uint8_t*>(src.data());
                ASSERT_TRUE(r >= base && r + n <= base + src.size());
                EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(r), n)), hex(want));
              } else {
                EXPECT_EQ(want, "");
              }
            }
          }
        }
        // Every capacity from 0 to past the full length: a well-formed prefix within it.
        for (int k = 0; k < 3 && units; ++k) {
          int32_t p = g.range(-static_cast<int>(units), static_cast<int>(units));
          int32_t l = g.range(0, static_cast<int>(units) + 1);
          std::string full = reference(p, l, UINT64_MAX);
          for (uint64_t cap = 0; cap <= full.size() + 1; ++cap) {
            SCOPED_TRACE(::testing::Message()
                         << s.name << " src " << hex(src) << " options 0x" << std::hex << options
                         << std::dec << " position " << p << " length " << l << " cap " << cap);
            Call got = run(s, src, p, l, options, cap);
            std::string want = reference(p, l, cap);
            if (s.shifts() && !bytes) {
              Chars split, wantSplit;
              ASSERT_TRUE(splitShift(s, got.bytes, split)) << hex(got.bytes);
              ASSERT_TRUE(splitShift(s, want, wantSplit));
              EXPECT_EQ(split, wantSplit);
            } else {
              EXPECT_EQ(hex(got.bytes), hex(want));
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SubstrAllSets, ::testing::ValuesIn(allSets()), [](const auto& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

struct Case {
  const char* set;
  std::string src;
  int32_t position, length;
  uint32_t options;
  uint64_t cap;
  std::string want;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.set << ": substr of " << hex(c.src) << " from " << c.position << " for " << c.length
      << ", options " << c.options << ", capacity " << c.cap;
}

class SubstrCases : public ::testing::TestWithParam<Case> {};

TEST_P(SubstrCases, GivesTheBytes) {
  const Case& c = GetParam();
  Set s = openSet(c.set);
  Call got = run(s, c.src, c.position, c.length, c.options, c.cap);
  EXPECT_EQ(hex(got.bytes), hex(c.want));
}

INSTANTIATE_TEST_SUITE_P(
    Hand, SubstrCases,
    ::testing::Values(
        // A cut continuation byte becomes a space (0x40 in an EBCDIC-based set), or goes.
        Case{"AL32UTF8",
             "a\xC3\xA9"
             "b",
             3, 2, 0x10, 16, " b"},
        Case{"AL32UTF8",
             "a\xC3\xA9"
             "b",
             3, 2, 0x30, 16, "b"},
        Case{"AL32UTF8",
             "ab\xC3\xA9"
             "cd",
             4, 2, 0x10, 16, " c"},
        // Never more spaces than the range holds, nor than the capacity.
        Case{"AL32UTF8", "\xE6\x97\xA5", 2, 1, 0x10, 16, " "},
        Case{"SHIFT_JIS",
             "a\x93\xfa"
             "b",
             3, 1, 0x10, 16, " "},
        Case{"SHIFT_JIS", "\x93\xfa\x96\x7b", 2, 3, 0x10, 1, " "},
        Case{"UTFE", "\x81\xb8\x41\x81", 2, 2, 0x10, 16, "\x40\x40"},
        // Single-byte: position -1 is the last byte; -5 of 4 bytes is empty.
        Case{"US7ASCII", "abcd", -1, 5, 0, 16, "d"}, Case{"US7ASCII", "abcd", -5, 5, 0, 16, ""},
        Case{"US7ASCII", "abcd", 0, 2, 0, 16, "ab"},
        // AL16UTF16: position 2, length 3 starts at byte 2 and delivers 2 bytes.
        Case{"AL16UTF16", std::string("\0a\0b\0c", 6), 2, 3, 0x10, 16, std::string("\0b", 2)},
        // Whole units in AL16UTF16LE, UCS-2 and UTF-32: the range rounds, no spaces.
        Case{"AL16UTF16LE", std::string("a\0b\0c\0", 6), 2, 3, 0x10, 16, std::string("b\0", 2)},
        Case{"AL16UTF16LE", std::string("a\0b\0c\0", 6), 1, 4, 0x10, 3, std::string("a\0", 2)},
        Case{"UCS2", std::string("\0a\0b\0c", 6), 3, 4, 0x10, 16, std::string("\0b\0c", 4)},
        // Code points and composed characters do not apply in AL16UTF16LE: a negative
        // position counts code units from the end there too (Y, sigma, a pair, Y).
        Case{"AL16UTF16LE", std::string("Y\0\xA3\x03\x3D\xD8\x00\xDEY\0", 10), -4, 9, 0x2000, 16,
             std::string("\xA3\x03\x3D\xD8\x00\xDEY\0", 8)},
        Case{"AL16UTF16LE", std::string("Y\0\xA3\x03\x3D\xD8\x00\xDEY\0", 10), -2, 9, 0x4000, 16,
             std::string("\x00\xDEY\0", 4)},
        Case{"AL16UTF16LE", std::string("Y\0\xA3\x03\x3D\xD8\x00\xDEY\0", 10), -5, 2, 0x2000, 16,
             std::string("Y\0\xA3\x03", 4)},
        Case{"UTF32", std::string("\0\0\0a\0\0\0b", 8), 2, 6, 0x10, 16, ""},
        Case{"UTF32", std::string("\0\0\0a\0\0\0b", 8), 2, 7, 0x10, 16, std::string("\0\0\0b", 4)},
        // Shift-sensitive: a full buffer in double-byte mode gives up its last character
        // for the shift-in byte.
        Case{"IBM930", "\x0e\x45\x41\x45\x42\x0f", 1, 2, 0, 5, "\x0e\x45\x41\x0f"},
        Case{"IBM930", "\x0e\x45\x41\x45\x42\x0f", 1, 2, 0, 6, "\x0e\x45\x41\x45\x42\x0f"},
        Case{"IBM930", "\x0e\x45\x41\x45\x42\x0f", 1, 2, 0, 3, ""},
        Case{"IBM930", "\xc1\x0e\x45\x41\x0f\xc2", 2, 2, 0, 16, "\x0e\x45\x41\x0f\xc2"},
        // Character semantics: the rest when the length exceeds it.
        Case{"SHIFT_JIS",
             "a\x93\xfa"
             "b",
             2, 100, 0, 16,
             "\x93\xfa"
             "b"},
        // A cut last character is not delivered.
        Case{"AL32UTF8", "ab\xE6\x97", 2, 5, 0, 16, "b"},
        Case{"SHIFT_JIS", "ab\x93", 2, 5, 0, 16, "b"}),
    // The set, the source, the position and length (m for minus), the options and capacity.
    [](const ::testing::TestParamInfo<Case>& i) {
      const Case& c = i.param;
      auto num = [](int32_t v) {
        return v < 0 ? "m" + std::to_string(-int64_t{v}) : std::to_string(v);
      };
      return fixture::unique(
          fixture::caseName({c.set, c.src, "from " + num(c.position), "for " + num(c.length),
                             "o" + std::to_string(c.options), "cap " + std::to_string(c.cap)}),
          i.index);
    });

TEST(Substr, EmptyResultsAndPointers) {
  Set s = openSet("AL32UTF8");
  const char* src = "abc";
  uint64_t n = 9;
  uint32_t reserved = 5;
  // Length 0: an empty result that points at the start position.
  const uint8_t* r = lxkSubstr(&n, nullptr, 0, src, 3, 2, 0, 0, &reserved, &s.h, &s.ctx);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(r, reinterpret_cast<const uint8_t*>(src) + 1);
  EXPECT_EQ(reserved, 0u);
  // A start before the string: null.
  r = lxkSubstr(&n, nullptr, 0, src, 3, -4, 1, 0, &reserved, &s.h, &s.ctx);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(n, 0u);
  // Null or empty source, capacity 0 with a buffer: the buffer back, nothing written.
  uint8_t buf[1] = {0xEE};
  n = 9;
  EXPECT_EQ(lxkSubstr(&n, buf, 1, nullptr, 3, 1, 1, 0, &reserved, &s.h, &s.ctx), buf);
  EXPECT_EQ(n, 0u);
  n = 9;
  EXPECT_EQ(lxkSubstr(&n, buf, 0, src, 3, 1, 1, 0, &reserved, &s.h, &s.ctx), buf);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], 0xEE);
}

// One call on a copy of src in a heap block of exactly its size, into a buffer of exactly
// cap bytes (none when cap is UINT64_MAX) filled with 0xEE, so that the sanitizer sees a
// read or write past either: the whole buffer, the result as an offset into the buffer or
// the source, the length and the reserved word. nullSource passes a null source with the
// string's length.
struct Outcome {
  std::string buffer;
  ptrdiff_t result;
  bool inBuffer;
  uint64_t length;
  uint32_t reserved;
  bool operator==(const Outcome& o) const {
    return buffer == o.buffer && result == o.result && inBuffer == o.inBuffer &&
           length == o.length && reserved == o.reserved;
  }
};

template <typename F>
Outcome callInto(F f, Set& s, const std::string& src, int32_t position, int32_t length,
                 uint32_t options, uint64_t cap, bool nullSource = false) {
  bool buffered = cap != UINT64_MAX;
  std::vector<uint8_t> buf(buffered && cap ? cap : 1, 0xEE);
  uint8_t* out = buffered ? buf.data() : nullptr;
  uint64_t n = 12345;
  uint32_t reserved = 7;
  std::unique_ptr<uint8_t[]> block(new uint8_t[src.size()]);
  memcpy(block.get(), src.data(), src.size());
  const uint8_t* base = block.get();
  const uint8_t* r = f(&n, out, buffered ? cap : 0, nullSource ? nullptr : base, src.size(),
                       position, length, options, &reserved, &s.h, &s.ctx);
  Outcome o;
  o.buffer.assign(reinterpret_cast<const char*>(buf.data()), buf.size());
  o.inBuffer = buffered && r == out;
  o.result = !r ? PTRDIFF_MIN : o.inBuffer ? 0 : r - base;
  o.length = n;
  o.reserved = reserved;
  return o;
}

// The entry's short path for plain bytes against the general dispatch, over random rows
// of 0 to 80 bytes (whole and cut characters of multibyte sets, raw bytes), positions and
// lengths at and around every limit, each capacity from 0 to past the length and no
// buffer, with and without option 0x20. The sets: ASCII and EBCDIC single-byte, UTF-8
// and UTF-EBCDIC (cut characters padded with 0x20 or 0x40), double-byte, shift-sensitive
// EBCDIC and UTF-16. Sets and options the short path does not take must reach the
// general dispatch unchanged.
TEST(Substr, PlainEntryMatchesTheGeneralDispatch) {
  Gen g;
  for (const char* name :
       {"US7ASCII", "IBM037", "AL32UTF8", "UTFE", "SHIFT_JIS", "IBM930", "EUC-JP", "AL16UTF16"}) {
    Set s = openSet(name);
    Chars rep = repertoire(s);
    // A null source, with and without a length.
    for (uint32_t options : {0x00u, 0x10u, 0x40u})
      for (uint64_t cap : {UINT64_MAX, uint64_t{0}, uint64_t{2}, uint64_t{8}})
        for (const char* src : {"", "abc"}) {
          Outcome fast = callInto(lxkSubstr, s, src, 1, 2, options, cap, true);
          Outcome general = callInto(lxk::substrGeneral, s, src, 1, 2, options, cap, true);
          EXPECT_TRUE(fast == general) << name << " options 0x" << std::hex << options;
        }
    for (int len = 0; len <= 80; ++len) {
      // A row of characters cut to len bytes (so that the range often cuts one), or raw
      // bytes.
      std::string src;
      if (len % 3 != 2) {
        while (src.size() < static_cast<size_t>(len)) src += join(s, g.pick(rep, 4));
        src.resize(len);
      } else {
        for (int i = 0; i < len; ++i) src.push_back(static_cast<char>(g.range(0, 255)));
      }
      const int32_t l = len;
      std::vector<int32_t> positions = {0,
                                        1,
                                        -1,
                                        l,
                                        -l,
                                        l + 1,
                                        -(l + 1),
                                        l + 2,
                                        -(l + 2),
                                        INT32_MIN,
                                        INT32_MAX,
                                        -INT32_MAX,
                                        g.range(-l - 3, l + 3)};
      for (uint32_t options : {0x00u, 0x10u, 0x30u, 0x40u, 0x60u, 0x50u, 0x70u, 0x2010u}) {
        for (int32_t p : positions) {
          // Bytes from the start position to the end (0 when it lies outside).
          int64_t start = p > 0 ? int64_t{p} - 1 : p < 0 ? l + int64_t{p} : 0;
          int32_t rest = start >= 0 && start < l ? static_cast<int32_t>(l - start) : 0;
          std::vector<int32_t> lengths = {0,        1,         -1,        rest - 1,         rest,
                                          rest + 1, INT32_MAX, INT32_MIN, g.range(0, l + 2)};
          for (int32_t n : lengths) {
            std::vector<uint64_t> caps = {UINT64_MAX,
                                          0,
                                          1,
                                          static_cast<uint64_t>(rest),
                                          static_cast<uint64_t>(rest) + 1,
                                          static_cast<uint64_t>(g.range(0, l + 1))};
            if (rest > 0) caps.push_back(static_cast<uint64_t>(rest) - 1);
            if (n == lengths.back() || n == INT32_MAX)
              for (uint64_t c = 0; c <= static_cast<uint64_t>(l) + 1; ++c) caps.push_back(c);
            for (uint64_t cap : caps) {
              Outcome fast = callInto(lxkSubstr, s, src, p, n, options, cap);
              Outcome general = callInto(lxk::substrGeneral, s, src, p, n, options, cap);
              ASSERT_TRUE(fast == general)
                  << name << " src " << hex(src) << " options 0x" << std::hex << options << std::dec
                  << " position " << p << " length " << n << " cap " << static_cast<int64_t>(cap)
                  << ": " << hex(fast.buffer) << "/" << fast.result << "/" << fast.length
                  << " against " << hex(general.buffer) << "/" << general.result << "/"
                  << general.length;
            }
          }
        }
      }
    }
  }
}

// The block-wise walk over long UTF-8 text against the plain step, on valid text and on
// text with invalid bytes placed at every offset of a block.
TEST(Substr, LongUtf8WalkMatchesThePlainStep) {
  Set s = openSet("AL32UTF8");
  Chars rep = repertoire(s);
  Gen g;
  std::string base = join(s, g.pick(rep, 600));
  std::vector<std::string> texts = {base};
  for (const char* bad : {"\x80", "\xC0", "\xC1", "\xF5", "\xFF", "\xE6\x97", "\xC3"})
    for (size_t at : {0, 1, 31, 63, 64, 65, 127, 200})
      texts.push_back(base.substr(0, at) + bad + base.substr(at));
  const CharClassTable* t = &s.data()->classTable;
  for (const std::string& text : texts) {
    // The plain step's character starts.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size();) {
      size_t w = (t->entry[static_cast<uint8_t>(text[i])] & 3u) + 1u;
      if (i + w > text.size()) break;
      starts.push_back(i);
      i += w;
    }
    for (size_t p : {size_t{1}, size_t{17}, size_t{64}, starts.size() / 3, starts.size() - 5}) {
      for (size_t l : {size_t{1}, size_t{40}, starts.size() / 3, starts.size()}) {
        uint64_t n = 0;
        const uint8_t* r =
            lxkSubstr(&n, nullptr, 0, text.data(), text.size(), static_cast<int32_t>(p),
                      static_cast<int32_t>(l), 0, nullptr, &s.h, &s.ctx);
        size_t b = starts[p - 1];
        size_t e = p - 1 + l < starts.size() ? starts[p - 1 + l] : text.size();
        if (p - 1 + l >= starts.size()) {
          size_t last = starts.back();
          e = last + ((t->entry[static_cast<uint8_t>(text[last])] & 3u) + 1u);
        }
        ASSERT_EQ(r - reinterpret_cast<const uint8_t*>(text.data()), static_cast<ptrdiff_t>(b))
            << "p " << p << " l " << l;
        ASSERT_EQ(n, e - b) << "p " << p << " l " << l;
      }
    }
  }
}

// Each block form (every vector form the processor has, and the portable one) walks exactly
// the plain step's characters, on valid text and on text with bad bytes at block edges,
// in both sets of the UTF-8 family.
TEST(Substr, EveryBlockFormWalksThePlainStep) {
  for (const char* name : {"AL32UTF8", "UTF8"}) {
    Set s = openSet(name);
    Chars rep = repertoire(s);
    Gen g;
    std::string base = join(s, g.pick(rep, 500));
    std::vector<std::string> texts = {base};
    for (const char* bad : {"\x80", "\xC1", "\xF5", "\xE6\x97", "\xF0\x9F\x98"})
      for (size_t at : {0, 62, 63, 64, 66, 191})
        texts.push_back(base.substr(0, at) + bad + base.substr(at));
    const CharClassTable* t = &s.data()->classTable;
    for (const std::string& text : texts) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
      const uint8_t* end = p + text.size();
      for (uint64_t count : {16, 17, 100, 333, 1000, 5000}) {
        lxk::Walk plain = lxk::walkChars(p, end, count, t, false);
        formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
          lxk::Walk w = lxk::walkChars(p, end, count, t, true, forms);
          EXPECT_EQ(w.end - p, plain.end - p) << name << " count " << count;
          EXPECT_EQ(w.count, plain.count) << name << " count " << count;
        });
      }
    }
  }
}

// Short walks (the look at one block, and the ASCII runs) against the plain step: texts of
// 0 to 80 bytes, mostly ASCII or mostly not, with a bad byte, a cut character or a stray
// continuation byte at every offset; every start, count and limit, in each form, and the
// span of two walks against two plain walks.
TEST(Substr, ShortWalksMatchThePlainStep) {
  for (const char* name : {"AL32UTF8", "UTF8"}) {
    Set s = openSet(name);
    Chars rep = repertoire(s);
    Chars ascii;
    for (const Ch& c : rep)
      if (c.bytes.size() == 1 && static_cast<uint8_t>(c.bytes[0]) < 0x80) ascii.push_back(c);
    const CharClassTable* t = &s.data()->classTable;
    Gen g;
    std::vector<std::string> texts;
    for (int len : {0, 1, 3, 7, 15, 16, 17, 31, 40, 63, 64, 65, 66, 67, 80}) {
      for (int kind = 0; kind < 2; ++kind) {
        std::string base;
        while (base.size() < static_cast<size_t>(len))
          base += join(s, g.pick(kind ? rep : ascii, 1));
        base.resize(len);
        texts.push_back(base);
        for (const char* bad : {"\x80", "\xC1", "\xF5", "\xE6\x97", "\xD0"})
          for (int at = 0; at <= len; at += 1 + len / 12)
            texts.push_back((base.substr(0, at) + bad + base.substr(at)).substr(0, len + 1));
      }
    }
    for (const std::string& text : texts) {
      std::unique_ptr<uint8_t[]> block(new uint8_t[text.size()]);
      memcpy(block.get(), text.data(), text.size());
      const uint8_t* p = block.get();
      for (size_t from = 0; from < text.size() && from < 3; ++from) {
        for (size_t to = from; to <= text.size(); to += 1 + (to - from) / 2) {
          const uint8_t* limit = p + to;
          for (uint64_t count : {0, 1, 2, 4, 10, 14, 15, 16, 17, 40, 64, 100}) {
            SCOPED_TRACE(::testing::Message() << name << " text " << hex(text) << " from " << from
                                              << " to " << to << " count " << count);
            const lxk::Walk plain = lxk::walkChars(p + from, limit, count, t, false);
            formtest::forEachForm([&](const lxk::simd::Kernels& forms) {
              const lxk::Walk w = lxk::walkChars(p + from, limit, count, t, true, forms);
              ASSERT_EQ(w.end - p, plain.end - p) << forms.name;
              ASSERT_EQ(w.count, plain.count) << forms.name;
              for (uint64_t take : {0, 1, 10, 50}) {
                const lxk::Span span = lxk::walkSpan(p + from, limit, count, take, t, true, forms);
                const lxk::Walk body = plain.count < count
                                           ? lxk::Walk{plain.end, 0}
                                           : lxk::walkChars(plain.end, limit, take, t, false);
                ASSERT_EQ(span.head.end - p, plain.end - p) << forms.name << " take " << take;
                ASSERT_EQ(span.head.count, plain.count) << forms.name << " take " << take;
                ASSERT_EQ(span.body.end - p, body.end - p) << forms.name << " take " << take;
                ASSERT_EQ(span.body.count, body.count) << forms.name << " take " << take;
              }
            });
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace lxktest
