// The LIKE operator and like_prefix over lxkLike and lxkLikPatPref, in the session's set,
// collation and length semantics.
//
//   x LIKE p [ESCAPE e]   SQLite calls like(p, x [, e])
//   like_prefix(p [, e])  the literal head of p, its byte and character lengths and the
//                         pattern's shape, as JSON text
#include <string.h>

#include <memory>
#include <string>

#include "frame/nls.h"
#include "host.h"
#include "like/like.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace lxkhost {
namespace {

uint64_t codePoints(const std::string& utf8) {
  uint64_t n = 0;
  for (unsigned char b : utf8) n += (b & 0xC0) != 0x80;
  return n;
}

// The argument as UTF-8 text (a BLOB is decoded from the session's set).
bool textOf(const Session& s, const Bytes& b, sqlite3_value* v, std::string& out) {
  if (!b.isBlob) {
    const unsigned char* t = sqlite3_value_text(v);
    out.assign(t ? reinterpret_cast<const char*>(t) : "", sqlite3_value_bytes(v));
    return true;
  }
  return toUtf8(s, b.ptr(), b.size(), out);
}

enum class Matcher { SingleByte, Utf16, Utf16Points, Utf8, Composed, OneByteEscape, NoEscape };

bool byteWise(const Session& s) {
  return (s.handle.csFlags & LXK_CS_SINGLE_BYTE) || s.semantics == Semantics::Byte;
}

// Which escape the matcher the kernel will pick can honour.
Matcher matcherOf(const Session& s) {
  if (byteWise(s)) return Matcher::SingleByte;
  const bool composed = s.semantics == Semantics::Composed;
  const bool points = s.semantics == Semantics::CodePoint;
  if (s.handle.csFlags & LXK_CS_UTF16_BE)
    return composed ? Matcher::Composed : points ? Matcher::Utf16Points : Matcher::Utf16;
  if (s.data()->dataFlags & LXK_DF_UTF8_FAMILY) return composed ? Matcher::Composed : Matcher::Utf8;
  if (noOneByteCharacters(s)) return Matcher::NoEscape;
  return Matcher::OneByteEscape;
}

// Checks the escape: exactly one character, of a width the matcher takes. Sets the SQL
// error and returns false otherwise.
bool checkEscape(sqlite3_context* c, const char* fn, const Session& s, const Bytes& e,
                 sqlite3_value* v) {
  std::string text;
  if (!textOf(s, e, v, text) || codePoints(text) != 1) {
    error(c, fn, "ESCAPE expression must be a single character");
    return false;
  }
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
      error(c, fn,
            "ESCAPE is not available in " + s.charset + ", which has no one-byte characters");
      return false;
  }
  if (!ok) {
    error(c, fn,
          std::string("the escape must be ") + need + " in " + s.charset +
              (s.semantics == Semantics::Byte ? " with 'byte' semantics" : ""));
    return false;
  }
  return true;
}

// The Quick Search table of a single-byte pattern head % L % tail, kept per statement.
struct SkipCache {
  std::string pattern, escape;
  bool usable = false;
  int32_t table[256];
};

void dropSkipCache(void* p) {
  delete static_cast<SkipCache*>(p);
}

// Fills the cache for the pattern: usable when the pattern has exactly the shape
// head % L % tail, L at least one byte holding no wildcard or escape byte.
void buildSkip(SkipCache& sc, const Session& s) {
  const bool eb = lxk::like::ebcdicWildcards(&s.handle);
  const char pc = eb ? 0x6C : 0x25, us = eb ? 0x6D : 0x5F;
  const std::string& p = sc.pattern;
  const bool hasEsc = !sc.escape.empty();
  const char e = hasEsc ? sc.escape[0] : 0;
  size_t percents[3];
  size_t count = 0;
  for (size_t i = 0; i < p.size() && count < 3; ++i) {
    if (hasEsc && p[i] == e) {
      ++i;
      continue;
    }
    if (p[i] == pc) percents[count++] = i;
  }
  sc.usable = false;
  if (count != 2 || percents[1] <= percents[0] + 1) return;
  const size_t a = percents[0] + 1, n = percents[1] - a;
  for (size_t i = a; i < a + n; ++i)
    if (p[i] == pc || p[i] == us || (hasEsc && p[i] == e)) return;
  for (int32_t& v : sc.table) v = static_cast<int32_t>(n) + 1;
  for (size_t i = 0; i < n; ++i)
    sc.table[static_cast<unsigned char>(p[a + i])] = static_cast<int32_t>(n - i);
  sc.usable = true;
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

// '' LIKE p holds exactly when p is empty or made of '%' only (patternText is UTF-8).
bool onlyPercents(Session& s, uint32_t options, const std::string& patternText) {
  int fullwidth = -1;  // not asked yet
  for (size_t i = 0; i < patternText.size();) {
    if (patternText[i] == '%') {
      ++i;
      continue;
    }
    if (patternText.compare(i, 3, "\xEF\xBC\x85") != 0) return false;
    if (fullwidth < 0) fullwidth = fullwidthPercentIsWildcard(s, options) ? 1 : 0;
    if (!fullwidth) return false;
    i += 3;
  }
  return true;
}

uint32_t likeOptions(const Session& s) {
  uint32_t o = s.linguistic() ? LXK_OPT_LINGUISTIC : 0;
  switch (s.semantics) {
    case Semantics::CodePoint:
      o |= LXK_OPT_CODEPOINTS;
      break;
    case Semantics::Composed:
      o |= LXK_OPT_COMPOSED;
      break;
    case Semantics::Byte:
      o |= LXK_OPT_BYTEWISE;
      break;
    default:
      break;
  }
  return o;
}

// Turns the kernel's status word into an SQL error; false when it reported one.
bool reportStatus(sqlite3_context* c, uint32_t status) {
  if (status == LXK_LIKE_MALFORMED) {
    error(c, "like",
          "malformed pattern: the escape character must be followed by '%', '_' or itself");
    return false;
  }
  if (status == LXK_LIKE_BAD_ESCAPE) {
    error(c, "like", "the escape character is refused (a broken surrogate pair)");
    return false;
  }
  return true;
}

void likeFn(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "like", [&] {
    Session& s = session(c);
    Bytes p, x, e;
    if (!argBytes(c, argv[0], "like: pattern", p)) return;
    if (!argBytes(c, argv[1], "like: string", x)) return;
    if (argc == 3 && !argBytes(c, argv[2], "like: escape", e)) return;
    if (p.isNull || x.isNull || (argc == 3 && e.isNull)) {
      sqlite3_result_null(c);
      return;
    }
    if (s.semantics == Semantics::Byte && noOneByteCharacters(s)) {
      error(c, "like",
            "'byte' semantics is not available in " + s.charset +
                ", which has no one-byte characters");
      return;
    }
    if (argc == 3 && !checkEscape(c, "like", s, e, argv[2])) return;
    const uint32_t options = likeOptions(s);

    // The kernel answers 0 for an empty string or pattern; SQL wants '' LIKE '%' to hold.
    // The pattern is still checked, by matching it against a one-character string.
    if (x.size() == 0 || p.size() == 0) {
      if (p.size() == 0) {
        sqlite3_result_int(c, x.size() == 0 ? 1 : 0);
        return;
      }
      std::string text;
      if (!textOf(s, p, argv[0], text)) {
        error(c, "like", "the pattern is not valid " + s.charset + " text");
        return;
      }
      uint8_t one[16];
      uint64_t n = 0;
      uint32_t status = 0;
      if (lxnFromUtf8(&s.handle, "x", 1, one, sizeof one, &n, nullptr) == LXN_OK)
        lxkLike(one, n, p.ptr(), p.size(), argc == 3 ? e.ptr() : nullptr, argc == 3 ? e.size() : 0,
                nullptr, 0, nullptr, 0, nullptr, options, &status, &s.handle, &s.ctx);
      if (!reportStatus(c, status)) return;
      sqlite3_result_int(c, onlyPercents(s, options, text) ? 1 : 0);
      return;
    }

    // Single-byte binary matching: the skip table of a constant pattern, once per statement.
    std::unique_ptr<SkipCache> fresh;
    const int32_t* skip = nullptr;
    if (byteWise(s) && !(options & LXK_OPT_LINGUISTIC)) {
      auto* sc = static_cast<SkipCache*>(sqlite3_get_auxdata(c, 0));
      if (sc && sc->pattern == p.data && sc->escape == e.data) {
        if (sc->usable) skip = sc->table;
      } else {
        fresh.reset(new SkipCache);
        fresh->pattern = p.data;
        fresh->escape = e.data;
        buildSkip(*fresh, s);
        if (fresh->usable) skip = fresh->table;
      }
    }

    uint32_t status = 0;
    const int r = lxkLike(x.ptr(), x.size(), p.ptr(), p.size(), argc == 3 ? e.ptr() : nullptr,
                          argc == 3 ? e.size() : 0, nullptr, 0, nullptr, 0, skip, options, &status,
                          &s.handle, &s.ctx);
    if (fresh) sqlite3_set_auxdata(c, 0, fresh.release(), dropSkipCache);
    if (!reportStatus(c, status)) return;
    sqlite3_result_int(c, r);
  });
}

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

// The message for a pattern the kernel could not analyse. 256 means a malformed escape
// sequence or, in shift-sensitive sets, a character that cannot be copied into the head (one
// cut short, or not valid in the set): LIKE's own validation of the escapes tells them apart.
std::string prefixFailure(Session& s, const Bytes& p, const Bytes* e, uint32_t err) {
  const char* malformedEscape =
      "malformed pattern: the escape character must be followed by '%', '_' or itself";
  if (err == LXK_LIKE_BAD_ESCAPE) return malformedEscape;
  if (err != LXK_LIKE_MALFORMED) return "the pattern cannot be analysed";
  if (!(s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE)) return malformedEscape;
  if (e) {
    uint32_t status = 0;
    NlsContext ctx = s.ctx;
    lxkLike("a", 1, p.ptr(), p.size(), e->ptr(), e->size(), nullptr, 0, nullptr, 0, nullptr, 0,
            &status, &s.handle, &ctx);
    if (status == LXK_LIKE_MALFORMED) return malformedEscape;
  }
  return "pattern: holds a character that cannot be copied into the head (cut short, or not "
         "valid in " +
         s.charset + ")";
}

void likePrefix(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "like_prefix", [&] {
    Session& s = session(c);
    Bytes p, e;
    if (!argBytes(c, argv[0], "like_prefix: pattern", p)) return;
    if (argc == 2 && !argBytes(c, argv[1], "like_prefix: escape", e)) return;
    if (p.isNull || (argc == 2 && e.isNull)) {
      sqlite3_result_null(c);
      return;
    }
    if (argc == 2 && !checkEscape(c, "like_prefix", s, e, argv[1])) return;
    std::string head(p.size() + 8, '\0');
    uint64_t headBytes = 0, headChars = 0;
    uint8_t shape = 0;
    uint32_t err = 0;
    const int r = lxkLikPatPref(p.ptr(), p.size(), argc == 2 ? e.ptr() : nullptr,
                                argc == 2 ? e.size() : 0, head.data(), head.size(), &headBytes,
                                &headChars, &shape, &err, &s.handle, &s.ctx);
    if (shape == 0) {
      error(c, "like_prefix", prefixFailure(s, p, argc == 2 ? &e : nullptr, err));
      return;
    }
    head.resize(headBytes);
    // The kernel counts characters of the set; under 'composed' the head counts composed
    // characters, as LIKE's '_' does.
    if (s.semantics == Semantics::Composed && headBytes > 0 &&
        ((s.handle.csFlags & LXK_CS_UTF16_BE) || (s.data()->dataFlags & LXK_DF_UTF8_FAMILY)))
      headChars = lxsCntChar(head.data(), headBytes, 0x20004000, &s.handle, &s.ctx);
    std::string text, json = "{\"head\":";
    if (toUtf8(s, head.data(), head.size(), text))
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

int registerLike(sqlite3* db, Session* s) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  int rc = createFunction(db, s, "like", 2, flags, likeFn);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "like", 3, flags, likeFn);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "like_prefix", 1, flags, likePrefix);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "like_prefix", 2, flags, likePrefix);
  return rc;
}

const Registrar kLike(registerLike);

}  // namespace
}  // namespace lxkhost
