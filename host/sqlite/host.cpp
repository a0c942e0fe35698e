// The host machinery: sessions, argument and result conversion, registration.
#include "host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "lxk/session.h"

namespace lxkhost {

namespace {

constexpr uint32_t kAl32Utf8 = 873;

// Offset of the first byte that does not begin a well-formed UTF-8 sequence (no overlong
// forms, no surrogates, nothing above U+10FFFF), or n when all n bytes are well formed.
uint64_t firstInvalidUtf8(const uint8_t* s, uint64_t n) {
  uint64_t i = 0;
  while (i < n) {
    uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    uint32_t len;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (n - i < len) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (uint32_t k = 2; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return i;
    i += len;
  }
  return n;
}

// The code point of the well-formed UTF-8 sequence at s[i].
uint32_t codePointAt(const uint8_t* s, uint64_t n, uint64_t i) {
  if (i >= n) return 0;
  uint8_t b = s[i];
  if (b < 0x80) return b;
  uint32_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  uint32_t cp = b & (0x3F >> (len - 1));
  for (uint32_t k = 1; k < len && i + k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
  return cp;
}

std::string hexCode(uint32_t cp) {
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", cp);
  return buf;
}

// "what message", where what names the function and argument ("instr: occurrence"), or
// the message alone.
std::string about(const char* what, const std::string& message) {
  return what && *what ? std::string(what) + " " + message : message;
}

bool isSet(const Session& s, uint32_t csFlag) {
  return (s.handle.csFlags & csFlag) != 0;
}
bool hasData(const Session& s, uint32_t dataFlag) {
  return (s.data()->dataFlags & dataFlag) != 0;
}

std::vector<RegisterFn>& registry() {
  static std::vector<RegisterFn> fns;
  return fns;
}

void releaseSession(void* p) {
  Session* s = static_cast<Session*>(p);
  if (--s->refs == 0) delete s;
}

// Converts with one of the platform's converters, growing the buffer when the first guess
// is too small.
template <class Convert>
int convert(Convert&& fn, uint64_t n, std::string& out, uint64_t* errorOffset) {
  out.resize(2 * n + 8);
  uint64_t written = 0, offset = 0;
  int rc = fn(out.data(), out.size(), &written, &offset);
  if (rc == LXN_NO_ROOM) {
    out.resize(written);
    rc = fn(out.data(), out.size(), &written, &offset);
  }
  if (rc != LXN_OK) {
    out.clear();
    if (errorOffset) *errorOffset = offset;
    return rc;
  }
  out.resize(written);
  return LXN_OK;
}

}  // namespace

Session& session(sqlite3_context* c) {
  return *static_cast<Session*>(sqlite3_user_data(c));
}

void error(sqlite3_context* c, const char* fn, const std::string& message) {
  std::string text = fn && *fn ? std::string(fn) + ": " + message : message;
  sqlite3_result_error(c, text.c_str(), static_cast<int>(text.size()));
}

bool argBytes(sqlite3_context* c, sqlite3_value* v, Bytes& out) {
  return argBytes(c, v, nullptr, out);
}

bool argBytes(sqlite3_context* c, sqlite3_value* v, const char* what, Bytes& out) {
  out.data.clear();
  out.isNull = out.isBlob = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      out.isNull = true;
      return true;
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(v);
      int n = sqlite3_value_bytes(v);
      if (n > 0 && !p) {
        sqlite3_result_error_nomem(c);
        return false;
      }
      out.isBlob = true;
      if (n > 0) out.data.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      return true;
    }
    default:
      break;
  }
  const uint8_t* p = sqlite3_value_text(v);
  uint64_t n = static_cast<uint64_t>(sqlite3_value_bytes(v));
  if (!p) {
    if (n == 0) return true;
    sqlite3_result_error_nomem(c);
    return false;
  }
  uint64_t bad = firstInvalidUtf8(p, n);
  if (bad != n) {
    error(c, nullptr,
          about(what ? what : "text", "is not valid UTF-8 (byte " + std::to_string(bad) + ")"));
    return false;
  }
  Session& s = session(c);
  if (s.data()->charsetId == kAl32Utf8) {
    out.data.assign(reinterpret_cast<const char*>(p), n);
    return true;
  }
  uint64_t offset = 0;
  int rc =
      convert([&](char* buf, uint64_t cap, uint64_t* written,
                  uint64_t* off) { return lxnFromUtf8(&s.handle, p, n, buf, cap, written, off); },
              n, out.data, &offset);
  if (rc == LXN_OK) return true;
  std::string where = " (byte " + std::to_string(offset) + ")";
  if (rc == LXN_UNREPRESENTABLE)
    error(c, nullptr,
          about(what ? what : "text", "holds " + hexCode(codePointAt(p, n, offset)) + where +
                                          ", which " + s.charset + " cannot represent"));
  else
    error(c, nullptr, about(what ? what : "text", std::string(lxnErrorMessage(rc)) + where));
  return false;
}

namespace {

// Reads an integer argument as a 64-bit value; false with the error set when it is not one.
bool argInt64(sqlite3_context* c, sqlite3_value* v, const char* what, int64_t& out, bool& isNull) {
  isNull = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      isNull = true;
      return true;
    case SQLITE_INTEGER:
      out = sqlite3_value_int64(v);
      return true;
    case SQLITE_FLOAT: {
      double d = sqlite3_value_double(v);
      // 2^63 is exactly representable; every integral double in [-2^63, 2^63) fits.
      if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 &&
          d < 9223372036854775808.0) {
        out = static_cast<int64_t>(d);
        return true;
      }
      break;
    }
    case SQLITE_TEXT: {
      const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
      if (!t) break;
      const char* p = t;
      while (*p == ' ') ++p;
      const char* digits = p + (*p == '+' || *p == '-');
      if (*digits < '0' || *digits > '9') break;
      errno = 0;
      char* end = nullptr;
      long long x = strtoll(p, &end, 10);
      while (*end == ' ') ++end;
      if (*end != '\0') break;
      if (errno == ERANGE) {
        error(c, nullptr, about(what, std::string("value ") + t + " is out of range"));
        return false;
      }
      out = x;
      return true;
    }
    default:
      break;
  }
  error(c, nullptr, about(what, "must be an integer"));
  return false;
}

}  // namespace

bool argInt32(sqlite3_context* c, sqlite3_value* v, const char* what, int32_t& out, bool& isNull) {
  int64_t x = 0;
  if (!argInt64(c, v, what, x, isNull)) return false;
  if (isNull) return true;
  if (x < INT32_MIN || x > INT32_MAX) {
    error(
        c, nullptr,
        about(what, "value " + std::to_string(x) + " is out of range (-2147483648 to 2147483647)"));
    return false;
  }
  out = static_cast<int32_t>(x);
  return true;
}

bool argUInt32(sqlite3_context* c, sqlite3_value* v, const char* what, uint32_t& out,
               bool& isNull) {
  int64_t x = 0;
  if (!argInt64(c, v, what, x, isNull)) return false;
  if (isNull) return true;
  if (x < 0 || x > static_cast<int64_t>(UINT32_MAX)) {
    error(c, nullptr,
          about(what, "value " + std::to_string(x) + " is out of range (0 to 4294967295)"));
    return false;
  }
  out = static_cast<uint32_t>(x);
  return true;
}

bool toUtf8(const Session& s, const void* p, uint64_t n, std::string& out, uint64_t* errorOffset) {
  if (s.data()->charsetId == kAl32Utf8) {
    uint64_t bad = firstInvalidUtf8(static_cast<const uint8_t*>(p), n);
    if (bad != n) {
      if (errorOffset) *errorOffset = bad;
      return false;
    }
    out.assign(static_cast<const char*>(p), n);
    return true;
  }
  return convert([&](char* buf, uint64_t cap, uint64_t* written,
                     uint64_t* off) { return lxnToUtf8(&s.handle, p, n, buf, cap, written, off); },
                 n, out, errorOffset) == LXN_OK;
}

void resultBytes(sqlite3_context* c, const void* p, uint64_t n, bool asBlob) {
  static const char empty[1] = {0};
  if (!p) p = empty;
  if (asBlob) {
    sqlite3_result_blob64(c, p, n, SQLITE_TRANSIENT);
    return;
  }
  const Session& s = session(c);
  std::string text;
  uint64_t offset = 0;
  if (!toUtf8(s, p, n, text, &offset)) {
    error(c, nullptr,
          "the result is not valid " + s.charset + " text (byte " + std::to_string(offset) +
              "); pass BLOB arguments to get the bytes");
    return;
  }
  sqlite3_result_text64(c, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// ---- Length semantics ----

const char* semanticsName(Semantics s) {
  switch (s) {
    case Semantics::Char:
      return "char";
    case Semantics::Byte:
      return "byte";
    case Semantics::CodePoint:
      return "codepoint";
    case Semantics::Composed:
      return "composed";
    case Semantics::CodeUnit:
      return "codeunit";
  }
  return "char";
}

bool parseSemantics(const char* text, Semantics& out) {
  static const Semantics all[] = {Semantics::Char, Semantics::Byte, Semantics::CodePoint,
                                  Semantics::Composed, Semantics::CodeUnit};
  for (Semantics s : all) {
    if (strcasecmp(text, semanticsName(s)) == 0) {
      out = s;
      return true;
    }
  }
  return false;
}

bool unicodeClass(const Session& s) {
  return isSet(s, LXK_CS_UTF16_BE) || hasData(s, LXK_DF_UTF8_FAMILY);
}

bool noOneByteCharacters(const Session& s) {
  return isSet(s, LXK_CS_UTF16) || hasData(s, LXK_DF_UTF32) ||
         (isSet(s, LXK_CS_FIXED_WIDTH) && s.handle.maxCharWidth > 1);
}

std::string semanticsNote(const Session& s) {
  const std::string& cs = s.charset;
  switch (s.semantics) {
    case Semantics::Char:
      return "";
    case Semantics::Byte:
      if (isSet(s, LXK_CS_SINGLE_BYTE))
        return "no effect in " + cs + ": every character is one byte";
      if (noOneByteCharacters(s))
        return "LIKE refuses it in " + cs + ", which has no one-byte characters";
      return "";
    case Semantics::CodePoint:
      if (s.data()->charsetId == kAl32Utf8)
        return "no effect in " + cs + ": its characters are code points";
      if (!unicodeClass(s))
        return "no effect in " + cs + ": code points apply to the UTF-8 and UTF-16 sets";
      return "";
    case Semantics::Composed:
      if (!unicodeClass(s))
        return "no effect in " + cs + ": composed characters apply to the UTF-8 and UTF-16 sets";
      return "";
    case Semantics::CodeUnit:
      if (hasData(s, LXK_DF_UTF32)) return "";
      if (isSet(s, LXK_CS_UTF16))
        return "no effect in " + cs + ": its characters are UTF-16 code units";
      return "no effect in " + cs + ": UTF-16 code units apply to the UTF-32 set";
  }
  return "";
}

uint32_t unitOptions(const Session& s) {
  switch (s.semantics) {
    case Semantics::Char:
      return 0;
    case Semantics::Byte:
      return LXK_OPT_BYTES;
    case Semantics::CodePoint:
      return LXK_OPT_CODEPOINTS;
    case Semantics::Composed:
      return LXK_OPT_COMPOSED;
    case Semantics::CodeUnit:
      return hasData(s, LXK_DF_UTF32) ? LXK_OPT_UNITS : 0;
  }
  return 0;
}

// ---- Registration ----

Registrar::Registrar(RegisterFn fn) {
  registry().push_back(fn);
}

int createFunction(sqlite3* db, Session* s, const char* name, int nArg, int flags,
                   void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
  // SQLite calls the destructor also when the registration fails, so the reference is
  // taken first in every case.
  ++s->refs;
  return sqlite3_create_function_v2(db, name, nArg, flags, s, fn, nullptr, nullptr, releaseSession);
}

int initConnection(sqlite3* db, char** errorMessage) {
  // SQLite refuses to replace its own functions (upper, like, ...) while a statement runs,
  // which is the case when SQL calls load_extension(). Refuse before registering anything,
  // so that the connection is never left with half of the extension.
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
    if (sqlite3_stmt_busy(st)) {
      if (errorMessage)
        *errorMessage = sqlite3_mprintf(
            "lxk: cannot load while a statement is running on this connection (SQLite then "
            "refuses to replace its own functions); load it with .load or "
            "sqlite3_load_extension() between statements, not with SQL load_extension()");
      return SQLITE_ERROR;
    }
  }
  Session* s = new (std::nothrow) Session;
  if (!s) return SQLITE_NOMEM;
  s->refs = 1;  // held while the functions are registered
  int rc = lxnOpen("AL32UTF8", nullptr, &s->handle, &s->ctx);
  if (rc != LXN_OK) {
    if (errorMessage)
      *errorMessage =
          sqlite3_mprintf("lxk: cannot open the AL32UTF8 session: %s", lxnErrorMessage(rc));
    releaseSession(s);
    return SQLITE_ERROR;
  }
  s->charset = lxnHandleCharsetName(&s->handle);
  rc = registerCore(db, s);
  for (size_t i = 0; rc == SQLITE_OK && i < registry().size(); ++i) rc = registry()[i](db, s);
  if (rc != SQLITE_OK && errorMessage)
    *errorMessage =
        sqlite3_mprintf("lxk: cannot register the SQL functions: %s", sqlite3_errmsg(db));
  releaseSession(s);
  return rc;
}

}  // namespace lxkhost
