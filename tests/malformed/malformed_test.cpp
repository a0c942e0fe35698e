// Malformed input, one policy: a table of malformed strings per set class (characters cut
// short at every prefix length, lengths that make no code unit, bytes that do not decode,
// shift bytes out of place, and the valid characters whose trail byte is 0x5C or 0x5F) run
// through every kernel that takes a string. What each function does with them (keeps,
// drops, rewrites, matches or refuses them) is the README's table "Malformed input": the
// test reads that table and checks every case against it, so the two cannot part.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "conformance/ucd.h"
#include "frame/nls.h"

namespace {

using Bytes = std::string;

Bytes hx(const char* h) {
  Bytes b;
  for (const char* p = h; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    b += static_cast<char>(strtoul(std::string(p, 2).c_str(), nullptr, 16));
    p += 2;
  }
  return b;
}

std::string hexOf(const Bytes& b) {
  std::string out;
  char buf[4];
  for (unsigned char c : b) {
    snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// The kinds of input, the README table's columns in order.
enum Kind { kCut, kOdd, kUndecodable, kSurrogate, kShift, kOddBeforeSi, kTrail, kKinds };

// One malformed piece M in a set, tried at the end of "a" + M and, where it stays what it is
// when more text follows, inside "a" + M + "bbbb". shiftForm: for shift bytes out of place,
// M as a writer that re-shifts its output gives it back.
enum Where { kEnd, kInside, kBoth };
struct Case {
  const char* set;
  Kind kind;
  const char* what;
  const char* bytes;
  Where where;
  const char* shiftForm = "";
};

// Every prefix of these characters, in their sets, is a character cut short at the end.
struct Whole {
  const char* set;
  const char* utf8;
};
const Whole kWhole[] = {
    {"AL32UTF8", "\u00E9"}, {"AL32UTF8", "\u4E2D"},  {"AL32UTF8", "\U0001F600"}, {"UTF8", "\u4E2D"},
    {"UTFE", "\u4E2D"},     {"SHIFT_JIS", "\u4E2D"}, {"EUC-JP", "\u4E02"},       {"GBK", "\u4E2D"},
    {"BIG5", "\u4E2D"},     {"EUC-KR", "\uAC00"},
};

std::vector<Case> cases() {
  static std::vector<std::string> names;  // the generated labels, kept alive
  std::vector<Case> v;
  names.reserve(128);
  for (const Whole& w : kWhole) {
    ucd::Set s;
    EXPECT_TRUE(ucd::open(w.set, s));
    std::string full(16, '\0');
    uint64_t n = 0;
    EXPECT_EQ(lxnFromUtf8(&s.h, w.utf8, strlen(w.utf8), full.data(), full.size(), &n, nullptr),
              LXN_OK);
    full.resize(n);
    for (size_t k = 1; k < full.size(); ++k) {
      std::string h;
      for (size_t i = 0; i < k; ++i) h += hexOf(full.substr(i, 1)) + " ";
      names.push_back("the first " + std::to_string(k) + " bytes of " + hexOf(full));
      names.push_back(h);
      v.push_back({w.set, kCut, names[names.size() - 2].c_str(), names.back().c_str(), kEnd});
    }
  }
  const Case fixed[] = {
      {"AL16UTF16", kCut, "a lone high surrogate at the end", "D8 3D", kEnd},
      {"IBM930", kCut, "half a double-byte character at the end", "0E 45", kEnd},
      {"AL16UTF16", kOdd, "one byte", "00", kEnd},
      {"UTF32", kOdd, "one byte", "00", kEnd},
      {"UTF32", kOdd, "two bytes", "00 00", kEnd},
      {"UTF32", kOdd, "three bytes", "00 00 00", kEnd},
      {"AL32UTF8", kUndecodable, "overlong 2-byte /", "C0 AF", kBoth},
      {"AL32UTF8", kUndecodable, "overlong 3-byte /", "E0 80 AF", kBoth},
      {"AL32UTF8", kUndecodable, "overlong 4-byte /", "F0 80 80 AF", kBoth},
      {"AL32UTF8", kUndecodable, "encoded surrogate", "ED A0 80", kBoth},
      {"AL32UTF8", kUndecodable, "above U+10FFFF", "F4 90 80 80", kBoth},
      {"AL32UTF8", kUndecodable, "lone continuation byte", "80", kBoth},
      {"AL32UTF8", kUndecodable, "byte FF", "FF", kBoth},
      {"UTF8", kUndecodable, "overlong 2-byte /", "C0 AF", kBoth},
      // Halves of surrogate pairs are code units of their own in AL16UTF16 and UTF8; a high
      // one at the very end is a character cut short (above).
      {"UTF8", kSurrogate, "low half before high half", "ED B8 80 ED A0 BD", kInside},
      {"AL16UTF16", kSurrogate, "lone high surrogate", "D8 3D", kInside},
      {"AL16UTF16", kSurrogate, "lone low surrogate", "DE 00", kBoth},
      {"AL16UTF16", kSurrogate, "low surrogate before high", "DE 00 D8 3D", kInside},
      {"UTF32", kUndecodable, "above U+10FFFF", "00 11 00 00", kBoth},
      {"UTF32", kUndecodable, "far above U+10FFFF", "FF FF FF FF", kBoth},
      {"UTF32", kUndecodable, "surrogate", "00 00 D8 00", kBoth},
      {"IBM930", kShift, "SO without SI", "0E 45 5C", kEnd, "0E 45 5C 0F"},
      {"IBM930", kShift, "SI without SO", "0F", kInside, ""},
      {"IBM930", kShift, "SO SO", "0E 0E 45 5C 0F", kBoth, "0E 45 5C 0F"},
      {"IBM930", kOddBeforeSi, "an odd byte before SI", "0E 45 0F", kBoth},
      {"SHIFT_JIS", kTrail, "trail byte 5C", "95 5C", kBoth},
      {"SHIFT_JIS", kTrail, "trail byte 5F", "81 5F", kBoth},
      {"GBK", kTrail, "trail byte 5C", "81 5C", kBoth},
      {"GBK", kTrail, "trail byte 5F", "81 5F", kBoth},
      {"BIG5", kTrail, "trail byte 5C", "A5 5C", kBoth},
  };
  v.insert(v.end(), std::begin(fixed), std::end(fixed));
  return v;
}

// ---- The README's table ----

// Per function and kind: the outcome in every set, and the sets where it is another.
struct Cell {
  std::string outcome;
  std::map<std::string, std::string> bySet;
  std::string in(const std::string& set) const {
    auto it = bySet.find(set);
    return it == bySet.end() ? outcome : it->second;
  }
};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '`')) s.erase(s.begin());
  while (!s.empty() && (s.back() == ' ' || s.back() == '`')) s.pop_back();
  return s;
}

// "dropped; AL16UTF16, UTF32: kept" (a parenthesis after a word is a comment).
Cell parseCell(const std::string& text) {
  Cell c;
  std::stringstream ss(text);
  std::string part;
  bool first = true;
  while (std::getline(ss, part, ';')) {
    if (size_t paren = part.find('('); paren != std::string::npos) part.resize(paren);
    part = trimmed(part);
    if (first) {
      c.outcome = part;
      first = false;
      continue;
    }
    const size_t colon = part.find(':');
    if (colon == std::string::npos) continue;
    const std::string word = trimmed(part.substr(colon + 1));
    std::stringstream sets(part.substr(0, colon));
    std::string set;
    while (std::getline(sets, set, ',')) c.bySet[trimmed(set)] = word;
  }
  return c;
}

// The rows of the table that follows the heading "### Malformed input": function name to
// its cells, one per kind.
std::map<std::string, std::vector<Cell>> readmeTable() {
  std::map<std::string, std::vector<Cell>> rows;
  std::string path = __FILE__;
  path = path.substr(0, path.rfind("/tests/")) + "/README.md";
  std::ifstream f(path);
  std::string line;
  bool in = false;
  while (std::getline(f, line)) {
    if (line.rfind("### Malformed input", 0) == 0) {
      in = true;
      continue;
    }
    if (!in) continue;
    if (line.rfind("#", 0) == 0) break;
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::stringstream ss(line.substr(1));
    std::string cell;
    while (std::getline(ss, cell, '|')) cells.push_back(trimmed(cell));
    if (cells.size() < 1 + kKinds) continue;
    std::vector<Cell> parsed;
    for (int k = 0; k < kKinds; ++k) parsed.push_back(parseCell(cells[1 + k]));
    rows[cells[0]] = parsed;
  }
  return rows;
}

// ---- Running one function on one case ----

struct Session {
  ucd::Set s;
  Bytes enc(const char* utf8) {
    std::string buf(64, '\0');
    uint64_t n = 0;
    EXPECT_EQ(lxnFromUtf8(&s.h, utf8, strlen(utf8), buf.data(), buf.size(), &n, nullptr), LXN_OK);
    return buf.substr(0, n);
  }
};

// kept: the bytes are where they were; dropped: they are gone; rewritten: the shift bytes
// are as a writer that re-shifts gives them (shiftForm).
// In the shift-sensitive sets a kept piece may be followed by the shift-in byte that ends
// it, and a dropped one leave the shift-out byte before it (a string that ends in
// double-byte mode needs no shift-in).
std::string bytesOutcome(const Bytes& out, const Bytes& before, const Bytes& m, const Bytes& after,
                         const Case& c) {
  const bool shift = strcmp(c.set, "IBM930") == 0;
  const Bytes so = hx("0E"), si = hx("0F");
  if (out == before + m + after) return "kept";
  if (c.kind == kShift && out == before + hx(c.shiftForm) + after) return "rewritten";
  if (shift && out == before + m + si + after) return "kept";
  if (out == before + after || (shift && out == before + so + after)) return "dropped";
  return "other " + hexOf(out);
}

// Bytes in a heap block of exactly their size (an empty one too).
using Exact = ucd::Exact;

struct Probe {
  Session& x;
  const Case& c;
  Bytes m, a, post, s;
  bool end;
  // The result for text t: lower case letters a and b, their upper forms A and B.
  Bytes before(const char* t) { return x.enc(t); }
  Bytes after(const char* t) { return end ? Bytes() : x.enc(t); }

  std::string run(const std::string& fn) {
    const Exact in(s);
    const uint64_t cap = 8 * s.size() + 64;
    std::unique_ptr<uint8_t[]> out(new uint8_t[cap]);
    auto got = [&](uint64_t n) { return Bytes(reinterpret_cast<const char*>(out.get()), n); };
    NlsContext& ctx = x.s.ctx;
    CharsetHandle& h = x.s.h;
    ctx.status = 0;
    uint32_t err = 0;
    const Bytes z = x.enc("z"), y = x.enc("y"), star = x.enc("*");
    const Exact ez(z), ey(y), estar(star);
    if (fn == "concat") {
      const uint64_t n =
          lxkConcat(out.get(), cap, in.data(), in.size(), nullptr, 0, &err, &h, &ctx);
      return bytesOutcome(got(n), a, m, post, c);
    }
    if (fn == "upper") {
      const uint64_t n =
          lxkToUL(out.get(), cap, in.data(), in.size(), LXK_CASE_UPPER, nullptr, &h, &ctx);
      return bytesOutcome(got(n), before("A"), m, after("BBBB"), c);
    }
    if (fn == "initcap") {
      const uint64_t n = lxkInitcap(out.get(), cap, in.data(), in.size(), &err, &h, &ctx);
      // Whether the bytes end the word before the b's is the word rule's, not this table's.
      const Bytes r = got(n);
      const std::string word = bytesOutcome(r, before("A"), m, after("bbbb"), c);
      return word.rfind("other", 0) == 0 ? bytesOutcome(r, before("A"), m, after("Bbbb"), c) : word;
    }
    if (fn == "trim" || fn == "ltrim" || fn == "rtrim") {
      uint64_t len = 0;
      const uint32_t o = fn == "trim" ? 4 : fn == "ltrim" ? 1 : 2;
      const void* p =
          lxkTrim(&len, nullptr, 0, in.data(), in.size(), ez.data(), ez.size(), o, &err, &h, &ctx);
      return bytesOutcome(p ? Bytes(static_cast<const char*>(p), len) : Bytes(), a, m, post, c);
    }
    if (fn == "replace") {
      const uint64_t n = lxkReplace(out.get(), cap, in.data(), in.size(), ez.data(), ez.size(),
                                    ey.data(), ey.size(), 0, &err, &h, &ctx);
      return bytesOutcome(got(n), a, m, post, c);
    }
    if (fn == "translate") {
      const int64_t n = lxkTranslate(out.get(), cap, in.data(), in.size(), ez.data(), ez.size(),
                                     ey.data(), ey.size(), &h, &ctx);
      return bytesOutcome(got(n < 0 ? 0 : static_cast<uint64_t>(n)), a, m, post, c);
    }
    if (fn == "substr") {
      uint64_t len = 0;
      const uint8_t* p =
          lxkSubstr(&len, nullptr, 0, in.data(), in.size(), 1, 1000, 0, nullptr, &h, &ctx);
      return bytesOutcome(p ? Bytes(reinterpret_cast<const char*>(p), len) : Bytes(), a, m, post,
                          c);
    }
    if (fn == "rpad" || fn == "lpad") {
      // To three columns more than a and the b's take: the padding is not the question, so
      // only the part before it (rpad) or after it (lpad) is looked at.
      const bool left = fn == "lpad";
      const uint64_t n = lxkPad(out.get(), cap, in.data(), in.size(), estar.data(), estar.size(),
                                20, left ? 1 : 0, &err, &h, &ctx);
      const Bytes r = got(n);
      const bool shift = strcmp(c.set, "IBM930") == 0;
      const std::pair<Bytes, const char*> forms[] = {
          {a + m + post, "kept"},
          {a + hx(c.shiftForm) + post, c.kind == kShift ? "rewritten" : "dropped"},
          {a + m + (shift ? hx("0F") : Bytes()) + post, "kept"},
          {a + post, "dropped"}};
      for (const auto& [form, word] : forms) {
        const Bytes piece = left ? star + form : form + star;
        if (r.size() >= piece.size() &&
            r.compare(left ? r.size() - piece.size() : 0, piece.size(), piece) == 0)
          return word;
      }
      return "other " + hexOf(r);
    }
    if (fn == "instr") {
      // A needle of shift bytes alone holds no character: the first b goes with it.
      const Exact sub(c.kind == kShift && !end ? m + x.enc("b") : m);
      // Searched forward and backward.
      const int64_t at = lxkInstr(in.data(), in.size(), sub.data(), sub.size(), 1, 1, 0, &h, &ctx);
      // (A needle of shift bytes and a b has more than one match inside.)
      const int64_t back = c.kind == kShift && !end ? at
                                                    : lxkInstr(in.data(), in.size(), sub.data(),
                                                               sub.size(), -1, 1, 0, &h, &ctx);
      if (at != back) return "forward " + std::to_string(at) + ", backward " + std::to_string(back);
      return at == 2 ? "matched" : at == 0 ? "unmatched" : "other " + std::to_string(at);
    }
    if (fn == "like") {
      uint32_t st = 0;
      uint8_t f1 = 0, f2 = 0;
      const int32_t k = lxkLike(in.data(), in.size(), in.data(), in.size(), nullptr, 0, &f1, 0, &f2,
                                0, nullptr, 0, &st, &h, &ctx);
      return k == 1 ? "matched" : st == 256 ? "refused" : "unmatched";
    }
    if (fn == "ascii") {
      const Exact first(c.kind == kShift ? m + x.enc("b") : m + post);
      return lxkAscii(first.data(), first.size(), &h, &ctx) ? "code" : "refused";
    }
    if (fn == "asciistr") {
      const int64_t n = lxkAsciistr(out.get(), cap, in.data(), in.size(), 0, &err, &h, &ctx);
      if (n < 0 || ctx.status == LXK_STATUS_INVALID_DATA) return "refused";
      // Compared with the escapes of the text without the piece, or with it rewritten.
      auto escapes = [&](const Bytes& t) {
        const Exact e(t);
        std::unique_ptr<uint8_t[]> o(new uint8_t[cap]);
        const int64_t k = lxkAsciistr(o.get(), cap, e.data(), e.size(), 0, &err, &h, &ctx);
        return Bytes(reinterpret_cast<const char*>(o.get()), k < 0 ? 0 : static_cast<uint64_t>(k));
      };
      const Bytes r = got(static_cast<uint64_t>(n));
      if (c.kind == kShift && r == escapes(a + hx(c.shiftForm) + post)) return "rewritten";
      return r == escapes(a + post) ? "dropped" : "escaped";
    }
    if (fn == "unistr") {
      // Into AL16UTF16: compared with the result for the text without the piece.
      ucd::Set t;
      EXPECT_TRUE(ucd::open("AL16UTF16", t));
      auto unistr = [&](const Bytes& text, bool* failed) {
        const Exact e(text);
        std::unique_ptr<uint8_t[]> o(new uint8_t[cap]);
        uint32_t error = 0;
        ctx.status = 0;
        const uint64_t k = lxkUnistr(o.get(), cap, e.data(), e.size(), 0, &error, &h, &t.h, &ctx);
        *failed = error != 0 || ctx.status != 0;
        return Bytes(reinterpret_cast<const char*>(o.get()), k);
      };
      bool failed = false, ignored = false;
      const Bytes r = unistr(s, &failed);
      if (failed) return "refused";
      if (c.kind == kShift && r == unistr(a + hx(c.shiftForm) + post, &ignored)) return "rewritten";
      // Replaced: by U+FFFD, one a byte (a shift byte goes with the byte after it).
      Bytes replacement;
      for (size_t i = 0; i < m.size(); ++i) {
        replacement += hx("FFFD");
        if (r == unistr(a, &ignored) + replacement + unistr(post, &ignored)) return "replaced";
      }
      return r == unistr(a + post, &ignored) ? "dropped" : "converted";
    }
    if (fn == "convert_check") {
      ucd::Set t;
      EXPECT_TRUE(ucd::open("AL16UTF16", t));
      const int32_t k = lxkCSConvTest(t.data(), in.data(), x.s.data(), in.size(), 0, &ctx);
      if (ctx.status == LXK_STATUS_CONV_TEST_UNSUPPORTED) return "n/a";
      if (ctx.status == LXK_STATUS_CHAR_CUT) return "refused";
      return k < 0 ? "lost" : "kept";
    }
    if (fn == "regexp_replace") {
      RegexpPattern p{};
      if (lxkRegexpComp(&p, ez.data(), ez.size(), 0, nullptr, 0, 0, nullptr, &h, &ctx) != 0)
        return "refused";
      uint8_t* o = nullptr;
      const uint64_t n = lxkRegexpReplace(&p, &o, 0, in.data(), in.size(), ey.data(), ey.size(), 1,
                                          0, nullptr, nullptr, &h, &ctx);
      const std::string r =
          o && ctx.status == 0
              ? bytesOutcome(Bytes(reinterpret_cast<const char*>(o), n), a, m, post, c)
              : "refused";
      lxldfre(nullptr, o);
      lxkRegexpFree(&p, 0, nullptr, nullptr);
      return r;
    }
    return "no such function";
  }
};

const char* const kFunctions[] = {"concat", "upper",         "initcap",       "trim",   "ltrim",
                                  "rtrim",  "replace",       "translate",     "substr", "rpad",
                                  "lpad",   "instr",         "like",          "ascii",  "asciistr",
                                  "unistr", "convert_check", "regexp_replace"};

TEST(Malformed, EveryKernelKeepsTheReadmePolicy) {
  const auto table = readmeTable();
  ASSERT_FALSE(table.empty()) << "README.md has no table under ### Malformed input";
  size_t checked = 0;
  for (const Case& c : cases()) {
    Session x;
    ASSERT_TRUE(ucd::open(c.set, x.s)) << c.set;
    for (bool end : {true, false}) {
      if ((end && c.where == kInside) || (!end && c.where == kEnd)) continue;
      Probe p{x, c, hx(c.bytes), x.enc("a"), end ? Bytes() : x.enc("bbbb"), {}, end};
      p.s = p.a + p.m + p.post;
      for (const char* fn : kFunctions) {
        auto row = table.find(std::string("`") + fn + "`");
        if (row == table.end()) row = table.find(fn);
        ASSERT_NE(row, table.end()) << "README's malformed-input table has no row for " << fn;
        const std::string want = row->second[c.kind].in(c.set);
        const std::string got = p.run(fn);
        EXPECT_EQ(got, want) << fn << " in " << c.set << ": " << c.what << " (" << c.bytes << ") "
                             << (end ? "at the end" : "inside");
        ++checked;
      }
    }
  }
  printf("[ malformed ] %zu function and case pairs checked against the README\n", checked);
}

}  // namespace
