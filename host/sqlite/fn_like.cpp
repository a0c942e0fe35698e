// The LIKE operator and like_prefix over lxkLike and lxkLikPatPref, in the session's set,
// collation and length semantics.
//
//   x LIKE p [ESCAPE e]   SQLite calls like(p, x [, e])
//   like_prefix(p [, e])  the literal head of p, its byte and character lengths and the
//                         pattern's shape, as JSON text
#include <stdio.h>
#include <string.h>

#include <string>

#include "host.h"

namespace lxkhost {
namespace {

using lxkcommon::likeByteWise;
using lxkcommon::likeOptions;
using lxkcommon::noOneByteCharacters;

// The argument's bytes as UTF-8 text (a BLOB is decoded from the session's set); false
// when they are not valid there.
bool utf8Of(Session& s, const Arg& a, std::string& out) {
  if (s.utf8) {
    if (a.isBlob && lxkUtf8Check(a.ptr(), a.size()) != a.size()) return false;
    out.assign(reinterpret_cast<const char*>(a.ptr()), a.size());
    return true;
  }
  lxkcommon::Bytes text;
  lxkcommon::TextError e;
  if (!lxkcommon::textOut(s, a.ptr(), a.size(), s.text, text, e)) return false;
  out.assign(reinterpret_cast<const char*>(text.p), text.n);
  return true;
}

uint64_t codePoints(const std::string& utf8) {
  uint64_t n = 0;
  for (unsigned char b : utf8) n += (b & 0xC0) != 0x80;
  return n;
}

enum class Matcher { SingleByte, Utf16, Utf16Points, Utf8, Composed, OneByteEscape, NoEscape };

// Which escape the matcher the kernel will pick can honour.
Matcher matcherOf(const Session& s) {
  if (likeByteWise(s)) return Matcher::SingleByte;
  const bool composed = s.semantics == Semantics::Composed;
  const bool points = s.semantics == Semantics::CodePoint;
  if (s.has(LXK_CS_UTF16_BE))
    return composed ? Matcher::Composed : points ? Matcher::Utf16Points : Matcher::Utf16;
  if (s.hasData(LXK_DF_UTF8_FAMILY)) return composed ? Matcher::Composed : Matcher::Utf8;
  if (noOneByteCharacters(s)) return Matcher::NoEscape;
  return Matcher::OneByteEscape;
}

// What is wrong with the escape (exactly one character, of a width the matcher takes), or
// "" when nothing is. text is its UTF-8 form.
std::string escapeProblem(Session& s, const Arg& e, std::string& text) {
  if (!utf8Of(s, e, text) || codePoints(text) != 1) return "must be a single character";
  const uint64_t n = e.size();
  bool ok = true;
  const char* need = "";
  switch (matcherOf(s)) {
    case Matcher::SingleByte:
    case Matcher::Utf8:
    case Matcher::OneByteEscape:
      ok = n == 1;
      need = "a one-byte character";
      break;
    case Matcher::Utf16:
      ok = n == 2;
      need = "one UTF-16 code unit";
      break;
    case Matcher::Utf16Points:
      ok = n == 2 || n == 4;
      need = "one code point";
      break;
    case Matcher::Composed:
      ok = n >= 1;
      break;
    case Matcher::NoEscape:
      return "not available in " + s.charset + ", which has no one-byte characters";
  }
  if (ok) return "";
  return std::string("must be ") + need + " in " + s.charset +
         (s.semantics == Semantics::Byte ? " with 'byte' semantics" : "");
}

// Whether the fullwidth percent sign is a "%" to the matcher the session's set and
// semantics pick (it is in the Unicode classes and in multibyte sets that have it as their
// second form; a literal elsewhere): asked of the kernel itself.
bool fullwidthPercentIsWildcard(Session& s, uint32_t options) {
  uint8_t pct[16], x[16];
  uint64_t np = 0, nx = 0;
  if (lxnFromUtf8(&s.handle, "\xEF\xBC\x85", 3, pct, sizeof pct, &np, nullptr) != LXN_OK ||
      lxnFromUtf8(&s.handle, "x", 1, x, sizeof x, &nx, nullptr) != LXN_OK)
    return false;
  return lxkLike(x, nx, pct, np, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, options, nullptr,
                 &s.handle, &s.ctx) == 1;
}

// '' LIKE p holds exactly when p is empty or made of unescaped '%' only (pattern and
// escape in UTF-8): an escaped '%' is a literal, which '' does not hold.
bool onlyPercents(Session& s, uint32_t options, const std::string& pattern,
                  const std::string& escape) {
  int fullwidth = -1;  // not asked yet
  for (size_t i = 0; i < pattern.size();) {
    if (!escape.empty() && pattern.compare(i, escape.size(), escape) == 0) return false;
    if (pattern[i] == '%') {
      ++i;
      continue;
    }
    if (pattern.compare(i, 3, "\xEF\xBC\x85") != 0) return false;
    if (fullwidth < 0) fullwidth = fullwidthPercentIsWildcard(s, options) ? 1 : 0;
    if (!fullwidth) return false;
    i += 3;
  }
  return true;
}

// The set's own byte for a one-byte wildcard ('%' is 0x6C in EBCDIC), or -1.
int wildcardByte(Session& s, char c) {
  uint8_t b[8];
  uint64_t n = 0;
  if (lxnFromUtf8(&s.handle, &c, 1, b, sizeof b, &n, nullptr) != LXN_OK || n != 1) return -1;
  return b[0];
}

// What a constant pattern is analysed into, with the escape it was analysed under.
struct PatternAnalysis {
  std::string escapeBytes;
  bool hasEscape = false;
  std::string escapeError;  // what is wrong with the escape, "" when nothing
  bool empty = false;       // '' LIKE p holds
  bool emptyKnown = false;  // empty was worked out (it needs the pattern checked first)
  bool usable = false;      // the skip table serves the pattern
  int32_t table[256];
};

// Fills the Quick Search table for a byte-wise pattern of the shape head % L % tail, L at
// least one byte holding no wildcard or escape byte.
void buildSkip(PatternAnalysis& a, Session& s, const std::string& p) {
  const int pc = wildcardByte(s, '%'), us = wildcardByte(s, '_');
  const bool hasEsc = a.hasEscape && a.escapeBytes.size() == 1;
  const int e = hasEsc ? static_cast<unsigned char>(a.escapeBytes[0]) : -1;
  size_t percents[3];
  size_t count = 0;
  for (size_t i = 0; i < p.size() && count < 3; ++i) {
    const int b = static_cast<unsigned char>(p[i]);
    if (b == e) {
      ++i;
      continue;
    }
    if (b == pc) percents[count++] = i;
  }
  a.usable = false;
  if (pc < 0 || count != 2 || percents[1] <= percents[0] + 1) return;
  const size_t from = percents[0] + 1, n = percents[1] - from;
  for (size_t i = from; i < from + n; ++i) {
    const int b = static_cast<unsigned char>(p[i]);
    if (b == pc || b == us || b == e) return;
  }
  for (int32_t& v : a.table) v = static_cast<int32_t>(n) + 1;
  for (size_t i = 0; i < n; ++i)
    a.table[static_cast<unsigned char>(p[from + i])] = static_cast<int32_t>(n - i);
  a.usable = true;
}

// Turns the kernel's status word into an SQL error; false when it reported one.
bool statusChecked(Call& call, uint32_t status) {
  if (status == LXK_LIKE_MALFORMED) {
    call.fail("pattern", "malformed: the escape character must be followed by '%', '_' or itself");
    return false;
  }
  if (status == LXK_LIKE_BAD_ESCAPE) {
    call.fail("escape", "refused (a broken surrogate pair)");
    return false;
  }
  return true;
}
inline bool statusOk(Call& call, uint32_t status) {
  return status == 0 || statusChecked(call, status);
}

// The pattern against an empty string: the kernel answers 0 for an empty string, while SQL
// wants '' LIKE '%' to hold. The pattern is still checked, by matching it against a
// one-character string.
bool emptyMatches(Call& call, const Arg& p, const Arg* e, uint32_t options, bool& holds) {
  Session& s = call.s;
  std::string text, escape;
  if (!utf8Of(s, p, text)) {
    call.fail("pattern", "not valid " + s.charset + " text");
    return false;
  }
  if (e && !utf8Of(s, *e, escape)) {
    call.fail("escape", "must be a single character");
    return false;
  }
  uint8_t one[16];
  uint64_t n = 0;
  uint32_t status = 0;
  if (lxnFromUtf8(&s.handle, "x", 1, one, sizeof one, &n, nullptr) == LXN_OK)
    lxkLike(one, n, p.ptr(), p.size(), e ? e->ptr() : nullptr, e ? e->size() : 0, nullptr, 0,
            nullptr, 0, nullptr, options, &status, &s.handle, &s.ctx);
  if (!statusOk(call, status)) return false;
  holds = onlyPercents(s, options, text, escape);
  return true;
}

}  // namespace

void fnLike(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "like", [&](Call& call) {
    Session& s = call.s;
    if (s.semantics == Semantics::Byte && noOneByteCharacters(s))
      return call.fail(nullptr, "'byte' semantics is not available in " + s.charset +
                                    ", which has no one-byte characters");
    const bool hasEscape = argc == 3;
    Arg x, e, p;
    if (!stringArg(call, argv[1], "string", 1, x)) return;
    if (hasEscape && !stringArg(call, argv[2], "escape", 2, e)) return;
    const uint32_t options = likeOptions(s);
    const bool byteWise = likeByteWise(s) && !(options & LXK_OPT_LINGUISTIC);

    // A pattern is analysed once per statement where there is something to keep: its
    // conversion, the escape's check, the skip table. Elsewhere it is used in place.
    Cached<PatternAnalysis> cache(call, argv, 0);
    const PatternAnalysis* analysis = nullptr;
    if (!s.utf8 || hasEscape || byteWise) {
      auto analyse = [&](Analysed<PatternAnalysis>& a) {
        a.extra.hasEscape = hasEscape && !e.isNull;
        if (a.extra.hasEscape) {
          a.extra.escapeBytes.assign(reinterpret_cast<const char*>(e.ptr()), e.size());
          std::string text;
          a.extra.escapeError = escapeProblem(s, e, text);
        }
        if (byteWise && !a.isNull && a.extra.escapeError.empty()) buildSkip(a.extra, s, a.bytes);
        return true;
      };
      auto fits = [&](const Analysed<PatternAnalysis>& a) {
        const bool withEscape = hasEscape && !e.isNull;
        return a.extra.hasEscape == withEscape &&
               (!withEscape || (a.extra.escapeBytes.size() == e.size() &&
                                memcmp(a.extra.escapeBytes.data(), e.ptr(), e.size()) == 0));
      };
      const Analysed<PatternAnalysis>* a = cache.get("pattern", analyse, fits);
      if (!a) return;
      p = a->arg();
      analysis = &a->extra;
    } else if (!stringArg(call, argv[0], "pattern", 0, p)) {
      return;
    }
    if (p.isNull || x.isNull || (hasEscape && e.isNull)) return sqlite3_result_null(c);
    if (analysis && !analysis->escapeError.empty())
      return call.fail("escape", analysis->escapeError);

    if (x.size() == 0 || p.size() == 0) {
      if (p.size() == 0) return sqlite3_result_int(c, x.size() == 0 ? 1 : 0);
      bool holds = false;
      if (!emptyMatches(call, p, hasEscape ? &e : nullptr, options, holds)) return;
      return sqlite3_result_int(c, holds ? 1 : 0);
    }
    uint32_t status = 0;
    const int r = lxkLike(x.ptr(), x.size(), p.ptr(), p.size(), hasEscape ? e.ptr() : nullptr,
                          hasEscape ? e.size() : 0, nullptr, 0, nullptr, 0,
                          analysis && analysis->usable ? analysis->table : nullptr, options,
                          &status, &s.handle, &s.ctx);
    if (!statusOk(call, status)) return;
    sqlite3_result_int(c, r);
  });
}

namespace {

void jsonString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 0x20) {
      static const char* d = "0123456789abcdef";
      out += "\\u00";
      out += d[ch >> 4];
      out += d[ch & 15];
    } else {
      out += char(ch);
    }
  }
  out += '"';
}

const char* shapeName(uint8_t shape) {
  switch (shape) {
    case 0x01:
      return "exact";
    case 0x06:
      return "prefix";
    case 0x0A:
      return "prefix_one";
    case 0x10:
      return "prefix_more";
    case 0x20:
      return "leading_wildcard";
    case 0x40:
      return "wildcards_only";
  }
  return "unknown";
}

// Why the head alone does not settle the predicate.
std::string prefixReason(const Session& s, uint8_t shape) {
  if (shape & 0x05)
    return "under the collation " + s.collation +
           " strings equal to the head need not begin with its bytes, so the head is no byte "
           "range";
  switch (shape) {
    case 0x0A:
      return "a '_' follows the head";
    case 0x10:
      return "more pattern follows the first wildcard";
    case 0x20:
      return "the pattern begins with a wildcard";
  }
  return "the pattern is made of wildcards only";
}

const char* const kMalformed =
    "malformed: the escape character must be followed by '%', '_' or itself";

// Reports a pattern the kernel could not analyse. 256 means a malformed escape sequence
// or, in shift-sensitive sets, a character that cannot be copied into the head (one cut
// short, or not valid in the set): LIKE's own validation of the escapes tells them apart.
void prefixFailure(Call& call, const Arg& p, const Arg* e, uint32_t err) {
  Session& s = call.s;
  if (err == LXK_LIKE_BAD_ESCAPE) return call.fail("pattern", kMalformed);
  if (err != LXK_LIKE_MALFORMED) return call.fail("pattern", "cannot be analysed");
  if (!s.has(LXK_CS_SHIFT_SENSITIVE)) return call.fail("pattern", kMalformed);
  if (e) {
    uint32_t status = 0;
    NlsContext ctx = s.ctx;
    lxkLike("a", 1, p.ptr(), p.size(), e->ptr(), e->size(), nullptr, 0, nullptr, 0, nullptr, 0,
            &status, &s.handle, &ctx);
    if (status == LXK_LIKE_MALFORMED) return call.fail("pattern", kMalformed);
  }
  call.fail("pattern",
            "holds a character that cannot be copied into the head (cut short, or "
            "not valid in " +
                s.charset + ")");
}

// The composed characters of the head, counted as SUBSTR counts them under 'composed'.
uint64_t composedCharacters(Session& s, const std::string& head) {
  uint64_t count = 0;
  uint32_t reserved = 0;
  for (int32_t k = 1;; ++k) {
    uint64_t n = 0;
    lxkSubstr(&n, nullptr, 0, head.data(), head.size(), k, 1, LXK_OPT_COMPOSED, &reserved,
              &s.handle, &s.ctx);
    if (n == 0) return count;
    ++count;
  }
}

}  // namespace

void fnLikePrefix(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "like_prefix", [&](Call& call) {
    Session& s = call.s;
    Arg p, e;
    if (!stringArg(call, argv[0], "pattern", 0, p)) return;
    if (argc == 2 && !stringArg(call, argv[1], "escape", 1, e)) return;
    if (p.isNull || (argc == 2 && e.isNull)) return sqlite3_result_null(c);
    if (argc == 2) {
      std::string text;
      const std::string problem = escapeProblem(s, e, text);
      if (!problem.empty()) return call.fail("escape", problem);
    }
    std::string head(p.size() + 8, '\0');
    uint64_t headBytes = 0, headChars = 0;
    uint8_t shape = 0;
    uint32_t err = 0;
    const int r = lxkLikPatPref(p.ptr(), p.size(), argc == 2 ? e.ptr() : nullptr,
                                argc == 2 ? e.size() : 0, head.data(), head.size(), &headBytes,
                                &headChars, &shape, &err, &s.handle, &s.ctx);
    if (shape == 0) return prefixFailure(call, p, argc == 2 ? &e : nullptr, err);
    head.resize(headBytes);
    // The kernel counts characters of the set; under 'composed' the head counts composed
    // characters, as LIKE's '_' does.
    if (s.semantics == Semantics::Composed && headBytes > 0 && lxkcommon::unicodeClass(s))
      headChars = composedCharacters(s, head);
    Arg h;
    h.p = reinterpret_cast<const uint8_t*>(head.data());
    h.n = head.size();
    h.isBlob = true;
    std::string text, json = "{\"head\":";
    if (utf8Of(s, h, text))
      jsonString(json, text);
    else
      json += "null";
    static const char* d = "0123456789ABCDEF";
    std::string hexHead;
    for (unsigned char b : head) {
      hexHead += d[b >> 4];
      hexHead += d[b & 15];
    }
    json += ",\"head_hex\":\"" + hexHead + "\"";
    json += ",\"head_bytes\":" + std::to_string(headBytes);
    json += ",\"head_chars\":" + std::to_string(headChars);
    char code[8];
    snprintf(code, sizeof code, "0x%02X", shape);
    json += std::string(",\"shape\":\"") + code + "\",\"shape_name\":\"" + shapeName(shape) + "\"";
    json += std::string(",\"decides\":") + (r ? "true" : "false");
    if (!r) {
      json += ",\"reason\":";
      jsonString(json, prefixReason(s, shape));
    }
    json += "}";
    sqlite3_result_text64(c, json.data(), json.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

}  // namespace lxkhost
