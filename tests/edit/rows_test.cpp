// Short rows through the direct paths: TRIM, LPAD/RPAD and CONCAT in single-byte sets
// against plain byte loops, UPPER/LOWER of mostly-ASCII rows in AL32UTF8 against ICU. Random rows
// of 0 to 80 bytes at every alignment, each ending where its allocation ends (so that a read past
// it is caught under ASan), every option, and every capacity from 0 to past the whole result.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "edit_support.h"
#include "frame/nls.h"

using namespace edittest;

namespace {

// A row of n bytes placed at offset `align` of its own allocation, which ends with it.
class Row {
 public:
  Row(const std::string& bytes, size_t align)
      : buf_(new uint8_t[align + bytes.size()]), at_(buf_.get() + align), size_(bytes.size()) {
    memcpy(at_, bytes.data(), size_);
    if (size_ == 0) at_ = nullptr;
  }
  const uint8_t* data() const { return at_; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  uint8_t* at_;
  size_t size_;
};

// Random bytes drawn mostly from `alphabet`, so that runs of the trim or pad bytes occur.
std::string randomBytes(std::mt19937& rng, size_t n, const std::string& alphabet) {
  std::string s(n, '\0');
  for (char& c : s)
    c = rng() % 8 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
  return s;
}

Set singleByte(Class c) {
  Set s = setOf(c);
  EXPECT_FALSE(s.name.empty()) << className(c);
  return s;
}

// ---- TRIM ----

struct TrimRef {
  bool fails = false;  // 256: more than one trim byte under option 0x4
  std::string kept;    // the kept part before any cut
};

// TRIM in a single-byte set by its definition: the trim bytes are the set's bytes (the
// space when there is no set), dropped from the chosen ends.
TrimRef trimReference(const std::string& src, const std::string* set, uint32_t options,
                      uint8_t space) {
  TrimRef r;
  // Space equivalents are dropped without a side bit: 0x10004 is 4.
  if ((options & 0x10000) && !(options & 3)) options &= ~0x10000u;
  std::string bytes = set && !set->empty() ? *set : std::string(1, static_cast<char>(space));
  if (set && set->size() > 1 && (options & 4)) {
    r.fails = true;
    return r;
  }
  const bool leading = options == 4 || (options & 1), trailing = options == 4 || (options & 2);
  size_t b = 0, e = src.size();
  if (leading)
    while (b < e && bytes.find(src[b]) != std::string::npos) ++b;
  if (trailing)
    while (e > b && bytes.find(src[e - 1]) != std::string::npos) --e;
  r.kept = src.substr(b, e - b);
  return r;
}

TEST(Rows, TrimAgainstByteLoop) {
  std::mt19937 rng(11);
  const uint32_t kOptions[] = {0,       1,       2,       3,       4,         5,
                               6,       7,       8,       0x13,    0x14,      0x10001,
                               0x10002, 0x10003, 0x10004, 0x10000, 0x80000004};
  for (Class cls : {Class::SingleAscii, Class::SingleEbcdic}) {
    Set s = singleByte(cls);
    const uint8_t space = (s.h.csFlags & LXK_CS_ASCII_BASED) ? 0x20 : 0x40;
    const std::string sp(1, static_cast<char>(space));
    for (int round = 0; round < 300; ++round) {
      const size_t len = rng() % 81;
      const std::string src = randomBytes(rng, len, sp + sp + sp + "xyab\xE0\xE0");
      // No set, an empty one, one byte (also one with its high bit set), or several.
      const std::string sets[] = {
          "", "x", sp, "\xE0", "xy", "yxa", "xy\x01\x02\x03\x04" + sp + "ab"};
      const int pick = static_cast<int>(rng() % (std::size(sets) + 1));
      const std::string* set = pick == 0 ? nullptr : &sets[pick - 1];
      const uint32_t options = kOptions[rng() % std::size(kOptions)];
      const Row row(src, rng() % 16);
      const TrimRef want = trimReference(src, set, options, space);
      const std::string where = s.name + " row " + hex(src) + " set " + (set ? hex(*set) : "none") +
                                " options " + std::to_string(options);
      for (uint64_t cap = 0; cap <= want.kept.size() + 2; ++cap) {
        // A buffer or none, each with the capacity: either one missing asks for a pointer.
        for (int mode = 0; mode < 4; ++mode) {
          const bool useErr = mode & 1, withOut = !(mode & 2);
          Out o(cap);
          uint64_t len = 99;
          uint32_t err = 77;
          s.ctx.status = 99;
          const void* p = lxkTrim(&len, withOut ? o.data() : nullptr, cap, row.data(), row.size(),
                                  set ? set->data() : nullptr, set ? set->size() : 0, options,
                                  useErr ? &err : nullptr, &s.h, &s.ctx);
          ASSERT_TRUE(o.intact()) << where << " cap " << cap;
          if (len == 99) FAIL() << where << " cap " << cap << ": length not written";
          if (row.size() == 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(len, 0u);
            EXPECT_EQ(s.ctx.status, 0u);
            continue;
          }
          if (want.fails) {
            EXPECT_EQ(p, nullptr) << where;
            EXPECT_EQ(len, 0u) << where;
            if (useErr) {
              EXPECT_EQ(err, 256u) << where;
            }
            EXPECT_EQ(s.ctx.status, 0u) << where;
            continue;
          }
          const bool copying = withOut && cap != 0;
          const bool cut = copying && cap < want.kept.size();
          const std::string got(static_cast<const char*>(p), len);
          EXPECT_EQ(got, cut ? want.kept.substr(0, cap) : want.kept)
              << where << " cap " << cap << " buffer " << withOut;
          if (!copying) {
            // Zero copy: a pointer into the row.
            EXPECT_GE(static_cast<const uint8_t*>(p), row.data()) << where;
            EXPECT_LE(static_cast<const uint8_t*>(p) + len, row.data() + row.size()) << where;
          } else {
            EXPECT_EQ(p, o.data()) << where << " cap " << cap;
          }
          EXPECT_EQ(s.ctx.status, cut ? 6u : 0u) << where << " cap " << cap;
          if (useErr) {
            EXPECT_EQ(err, cut ? 6u : 0u) << where << " cap " << cap;
          }
        }
      }
    }
  }
}

// Long runs of the trim byte on both sides, past a word, with a buffer and without.
TEST(Rows, TrimLongRuns) {
  Set s = singleByte(Class::SingleAscii);
  for (size_t lead = 0; lead <= 20; ++lead) {
    for (size_t mid = 0; mid <= 3; ++mid) {
      for (size_t trail = 0; trail <= 20; ++trail) {
        const std::string src =
            std::string(lead, ' ') + std::string(mid, 'q') + std::string(trail, ' ');
        if (src.empty()) continue;
        const Row row(src, lead % 8);
        for (uint32_t options : {1u, 2u, 3u, 4u}) {
          const std::string want = trimReference(src, nullptr, options, 0x20).kept;
          for (uint64_t cap : {uint64_t{0}, uint64_t{64}}) {
            Out o(cap);
            uint64_t len = 0;
            const void* p = lxkTrim(&len, cap ? o.data() : nullptr, cap, row.data(), row.size(),
                                    nullptr, 0, options, nullptr, &s.h, &s.ctx);
            EXPECT_EQ(std::string(static_cast<const char*>(p), len), want)
                << lead << "+" << mid << "+" << trail << " options " << options << " cap " << cap;
          }
        }
      }
    }
  }
}

// ---- LPAD and RPAD ----

// Padding in a single-byte set by its definition: t = min(target, capacity) bytes, the
// source cut to t or completed with copies of the pad (the space when there is none).
std::string padReference(const std::string& src, const std::string& pad, uint64_t target,
                         uint64_t cap, bool left, uint8_t space) {
  if (target == 0 || cap == 0) return "";
  const uint64_t t = target < cap ? target : cap;
  if (src.size() >= t) return src.substr(0, t);
  const std::string p = pad.empty() ? std::string(1, static_cast<char>(space)) : pad;
  std::string fill;
  for (uint64_t i = 0; fill.size() < t - src.size(); ++i) fill += p[i % p.size()];
  return left ? fill + src : src + fill;
}

TEST(Rows, PadAgainstByteLoop) {
  std::mt19937 rng(12);
  for (Class cls : {Class::SingleAscii, Class::SingleEbcdic}) {
    Set s = singleByte(cls);
    const uint8_t space = (s.h.csFlags & LXK_CS_ASCII_BASED) ? 0x20 : 0x40;
    for (int round = 0; round < 400; ++round) {
      const size_t len = rng() % 81;
      const std::string src = randomBytes(rng, len, "abcde");
      // Pads of 0 (the default) to 5 bytes, sometimes longer than a word.
      const size_t padLen = rng() % 8 ? rng() % 6 : 6 + rng() % 12;
      const std::string pad = randomBytes(rng, padLen, "xyz");
      const uint64_t target = rng() % 4 ? rng() % 100 : rng() % 300;
      const bool left = rng() % 2;
      const Row row(src, rng() % 16);
      const Row padRow(pad, rng() % 16);
      const std::string where = s.name + (left ? " lpad " : " rpad ") + hex(src) + " pad " +
                                hex(pad) + " target " + std::to_string(target);
      const uint64_t full = padReference(src, pad, target, ~uint64_t{0}, left, space).size();
      for (uint64_t cap = 0; cap <= full + 2; ++cap) {
        Out o(cap);
        uint32_t err = 77;
        const uint64_t n = lxkPad(o.data(), cap, row.data(), row.size(), padRow.data(),
                                  padRow.size(), target, left ? 1 : 0, &err, &s.h, &s.ctx);
        ASSERT_TRUE(o.intact()) << where << " cap " << cap;
        EXPECT_EQ(o.str(n), padReference(src, pad, target, cap, left, space))
            << where << " cap " << cap;
        EXPECT_EQ(err, 77u) << where;  // single-byte padding reports nothing
      }
    }
  }
}

// Every source length from 0 to 80 bytes against pads of 0 to 9 distinct bytes (each pad
// and source ending where its allocation ends), targets from one below the source's length
// to nine above it and capacities around each target: the short-row case (8 to 64 source
// bytes, fewer than 8 to add, a pad of up to 8 bytes) and its edges on both sides.
TEST(Rows, PadShortRowSweep) {
  for (Class cls : {Class::SingleAscii, Class::SingleEbcdic}) {
    Set s = singleByte(cls);
    const uint8_t space = (s.h.csFlags & LXK_CS_ASCII_BASED) ? 0x20 : 0x40;
    for (size_t len = 0; len <= 80; ++len) {
      std::string src(len, '\0');
      for (size_t i = 0; i < len; ++i) src[i] = static_cast<char>('a' + i % 26);
      const Row row(src, len % 8);
      for (size_t padLen = 0; padLen <= 9; ++padLen) {
        const std::string pad = std::string("123456789").substr(0, padLen);
        const Row padRow(pad, padLen % 4);
        for (uint64_t target = len ? len - 1 : 0; target <= len + 9; ++target)
          for (uint64_t cap = target ? target - 1 : 0; cap <= target + 1; ++cap)
            for (bool left : {false, true}) {
              Out o(cap);
              const uint64_t n = lxkPad(o.data(), cap, row.data(), row.size(), padRow.data(),
                                        padRow.size(), target, left ? 1 : 0, nullptr, &s.h, &s.ctx);
              ASSERT_TRUE(o.intact())
                  << len << " pad " << padLen << " t" << target << " cap " << cap;
              ASSERT_EQ(o.str(n), padReference(src, pad, target, cap, left, space))
                  << s.name << (left ? " lpad " : " rpad ") << len << " pad " << padLen << " t"
                  << target << " cap " << cap;
            }
      }
    }
  }
}

// ---- CONCAT ----

TEST(Rows, ConcatAgainstByteLoop) {
  std::mt19937 rng(13);
  for (Class cls : {Class::SingleAscii, Class::SingleEbcdic}) {
    Set s = singleByte(cls);
    for (int round = 0; round < 400; ++round) {
      const std::string a = randomBytes(rng, rng() % 81, "abc"),
                        b = randomBytes(rng, rng() % 81, "xyz");
      const Row ra(a, rng() % 16), rb(b, rng() % 16);
      const std::string both = a + b;
      const std::string where = s.name + " " + hex(a) + " + " + hex(b);
      for (uint64_t cap = 0; cap <= both.size() + 2; ++cap) {
        for (bool useErr : {true, false}) {
          Out o(cap);
          uint32_t err = 77;
          s.ctx.status = 99;
          const uint64_t n = lxkConcat(o.data(), cap, ra.data(), ra.size(), rb.data(), rb.size(),
                                       useErr ? &err : nullptr, &s.h, &s.ctx);
          ASSERT_TRUE(o.intact()) << where << " cap " << cap;
          const bool cut = cap < both.size();
          EXPECT_EQ(o.str(n), both.substr(0, cap)) << where << " cap " << cap;
          if (both.empty()) {
            EXPECT_EQ(err, 77u) << where;  // nothing to do: nothing written
            EXPECT_EQ(s.ctx.status, 99u) << where;
            continue;
          }
          if (useErr) {
            EXPECT_EQ(err, cut ? 2u : 0u) << where << " cap " << cap;
          }
          EXPECT_EQ(s.ctx.status, cut ? 6u : 99u) << where << " cap " << cap;
        }
      }
    }
  }
}

// ---- UPPER and LOWER of short mostly-ASCII rows in AL32UTF8 ----

// Simple case mapping by ICU one character at a time, a byte that does not begin a
// well-formed character kept as it is; the output stops before the first character whose
// mapping does not fit in cap bytes (cut set then).
std::string simpleCaseReference(const std::string& src, bool upper, uint64_t cap, bool& cut) {
  std::string out;
  cut = false;
  const auto* s = reinterpret_cast<const uint8_t*>(src.data());
  const int32_t n = static_cast<int32_t>(src.size());
  for (int32_t i = 0; i < n;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    std::string m;
    if (c < 0) {
      i = at + 1;
      m = src.substr(at, 1);
    } else {
      m = utf8Of(static_cast<char32_t>(upper ? u_toupper(c) : u_tolower(c)));
    }
    if (out.size() + m.size() > cap) {
      cut = true;
      break;
    }
    out += m;
  }
  return out;
}

// Whether the simple mapping's output ever runs ahead of the source bytes read so far, which
// an in-place conversion cannot do.
bool outputOvertakes(const std::string& src, bool upper) {
  const auto* s = reinterpret_cast<const uint8_t*>(src.data());
  const int32_t n = static_cast<int32_t>(src.size());
  size_t out = 0;
  for (int32_t i = 0; i < n;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      i = at + 1;
      ++out;
    } else {
      out += utf8Of(static_cast<char32_t>(upper ? u_toupper(c) : u_tolower(c))).size();
    }
    if (out > static_cast<size_t>(i)) return true;
  }
  return false;
}

// lxkToUL on the row at capacity cap against the reference: the output, the status, and
// nothing written past cap.
void expectCase(Set& s, const std::string& src, const Row& row, bool upper, uint64_t cap) {
  const std::string where =
      hex(src) + (upper ? " upper" : " lower") + " cap " + std::to_string(cap);
  bool cut;
  const std::string want = simpleCaseReference(src, upper, cap, cut);
  Out got(cap);
  s.ctx.status = 99;
  const uint64_t n = lxkToUL(cap ? got.data() : nullptr, cap, row.data(), row.size(),
                             upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, nullptr, &s.h, &s.ctx);
  ASSERT_TRUE(got.intact()) << where;
  EXPECT_EQ(got.str(n), want) << where;
  EXPECT_EQ(s.ctx.status, cut ? 6u : 0u) << where;
}

// lxkToUL in place, in a block of exactly the row's size, where the output never grows past
// the source (a mapping that shortens, such as U+017F to 'S', leaves the output behind the
// source bytes still to be read).
void expectCaseInPlace(Set& s, const std::string& src, bool upper) {
  if (outputOvertakes(src, upper)) return;
  bool cut;
  const std::string want = simpleCaseReference(src, upper, ~uint64_t{0}, cut);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[src.size()]);
  memcpy(buf.get(), src.data(), src.size());
  const uint64_t n = lxkToUL(buf.get(), src.size(), buf.get(), src.size(),
                             upper ? LXK_CASE_UPPER : LXK_CASE_LOWER, nullptr, &s.h, &s.ctx);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.get()), n), want)
      << hex(src) << (upper ? " upper" : " lower") << " in place";
}

// The UTF-8 conversion's word-at-a-time ASCII steps against ICU on rows of 0 to 80 bytes:
// ASCII with letters next to the range ends, now and then a two-byte letter or a byte
// that is not UTF-8, at every capacity and in place.
TEST(Rows, Utf8CaseAgainstIcu) {
  Set s;
  ASSERT_TRUE(open("AL32UTF8", s));
  std::mt19937 rng(14);
  for (int round = 0; round < 1500; ++round) {
    const size_t len = rng() % 81;
    std::string src(len, '\0');
    for (char& c : src) c = static_cast<char>(0x20 + rng() % 0x5F);
    for (size_t k = rng() % 4; k > 0 && len; --k) src[rng() % len] = "@[`{AZaz"[rng() % 8];
    // A two-byte letter (U+00C0..U+00FE, some mapping to a different lead byte), or one
    // whose mapping is shorter or longer (so that output and source offsets part).
    static const char32_t kResized[] = {0x131, 0x17F, 0x23F, 0x23A, 0x212A, 0x2C65, 0x2C7E};
    if (len >= 2 && rng() % 3 == 0)
      src.replace(rng() % (len - 1), 2, utf8Of(0xC0 + static_cast<char32_t>(rng() % 0x3F)));
    if (len >= 3 && rng() % 4 == 0) {
      const std::string m = utf8Of(kResized[rng() % std::size(kResized)]);
      src.replace(rng() % (len - m.size() + 1), m.size(), m);
    }
    if (len && rng() % 6 == 0) src[rng() % len] = static_cast<char>(0x80 + rng() % 0x80);
    const bool upper = rng() % 2;
    const Row row(src, rng() % 16);
    for (uint64_t cap = 0; cap <= len + 2; ++cap) expectCase(s, src, row, upper, cap);
    expectCaseInPlace(s, src, upper);
  }
  // A shortening mapping first, then a word whose ASCII bytes stop at a two-byte letter.
  std::string inPlace =
      "\xC5\xBF"
      "abc\xC3\xA9"
      "defghijklmnop";
  const uint64_t n = lxkToUL(inPlace.data(), inPlace.size(), inPlace.data(), inPlace.size(),
                             LXK_CASE_UPPER, nullptr, &s.h, &s.ctx);
  EXPECT_EQ(inPlace.substr(0, n),
            "SABC\xC3\x89"
            "DEFGHIJKLMNOP");
}

// Rows of 1 to 66 bytes of ASCII and two-byte characters C3 xx (every second byte), the
// lengths around the vector sizes of the short-row conversion, with now and then a byte
// sequence it must leave to the general conversion: a C3 cut at the row's end or followed
// by no continuation byte, a lone continuation byte, other lead bytes (U+00B5 and U+0178
// change lead byte, U+0100 is two bytes like the rest), U+00FF (upper-cases to U+0178).
// Each length many times, at capacities around the row's length and in place, every row
// ending where its allocation ends.
TEST(Rows, Utf8CaseShortRowsAgainstIcu) {
  Set s;
  ASSERT_TRUE(open("AL32UTF8", s));
  std::mt19937 rng(15);
  static const char* const kOdd[] = {"\xC3",     "\xC3!",    "\xC3\xC3",    "\x80",
                                     "\xBF",     "\xC2\xB5", "\xC5\xB8",    "\xC4\x80",
                                     "\xC3\xBF", "\xC0\x80", "\xF5",        "\xC3\x9F",
                                     "\xC3\x97", "\xC3\xB7", "\xE2\x84\xAA"};
  for (size_t len = 1; len <= 66; ++len) {
    for (int round = 0; round < 60; ++round) {
      std::string src;
      const int accents = rng() % 4;  // how often a two-byte letter comes (none to dense)
      while (src.size() < len) {
        if (accents && rng() % (2 * accents + 1) == 0) {
          src += '\xC3';
          src += static_cast<char>(0x80 + rng() % 0x40);
        } else {
          src += "@AZ[`az{\x7F"[rng() % 9];
          if (rng() % 2) src.back() = static_cast<char>(0x20 + rng() % 0x5F);
        }
      }
      src.resize(len);  // may cut the last C3 xx after its lead byte
      if (rng() % 5 == 0) {
        const std::string odd = kOdd[rng() % std::size(kOdd)];
        if (odd.size() <= len) src.replace(rng() % (len - odd.size() + 1), odd.size(), odd);
      }
      const bool upper = rng() % 2;
      const Row row(src, rng() % 16);
      for (uint64_t cap : {len - 1, len, len + 1, len + 8, uint64_t{64}, uint64_t{80}})
        expectCase(s, src, row, upper, cap);
      expectCaseInPlace(s, src, upper);
    }
  }
}

}  // namespace
