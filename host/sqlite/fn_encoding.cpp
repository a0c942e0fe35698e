// The encoding functions:
//   asciistr(s [, source_set])   s with every non-ASCII character (and the backslash) as
//                                \XXXX UTF-16 escapes; source_set 'AL16UTF16' or 'UTF8'
//                                names the set a BLOB (or the converted TEXT) is in
//   unistr(s)                    the inverse: \XXXX and \\ read back, as TEXT
//   convert_check(s, target_set [, 'ignore_trailing'])
//                                the conversion test: 0 unchanged, the converted length
//                                when bytes change, minus it when a character is lost
//   convert_check_at(s, target_set)
//                                the position (session's unit) of the first character
//                                the conversion would lose, 0 when none is
//   nls_convert(s, target_set)   the converted bytes as a BLOB, a character the target
//                                cannot hold as the target's replacement
// NULL in, NULL out; an unknown set or a pair the test does not take is an error.
#include <string.h>

#include <string>
#include <vector>

#include "host.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace lxkhost {
namespace {

const char* textOf(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// A set named by an argument, with a handle and context of its own.
struct NamedSet {
  CharsetHandle handle{};
  NlsContext ctx{};
  std::string name;
  uint32_t id = 0;
  const CharsetData* data() const { return ctx.tables->charsetDataTable[handle.tableIndex]; }
};

bool argSet(sqlite3_context* c, sqlite3_value* v, const char* fn, const char* what, NamedSet& out,
            bool& isNull) {
  isNull = sqlite3_value_type(v) == SQLITE_NULL;
  if (isNull) return true;
  const std::string name = textOf(v);
  if (lxnOpen(name.c_str(), nullptr, &out.handle, &out.ctx) != LXN_OK) {
    error(c, fn, std::string(what) + ": unknown character set '" + name + "'");
    return false;
  }
  out.name = lxnHandleCharsetName(&out.handle);
  out.id = out.data()->charsetId;
  return true;
}

// asciistr: the kernel's output is ASCII bytes, or the session's own characters in a set
// that is not ASCII-compatible; either way the result is ASCII TEXT.
void asciistr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "asciistr", [&] {
    Session& s = session(c);
    NamedSet src;
    bool nullSet = false;
    if (argc > 1 && !argSet(c, argv[1], "asciistr", "source_set", src, nullSet)) return;
    const bool named = argc > 1 && !nullSet;
    if (named && src.id != LXK_ID_AL16UTF16 && src.id != LXK_ID_UTF8) {
      error(c, "asciistr", "source_set: must be AL16UTF16 or UTF8 (got '" + src.name + "')");
      return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && nullSet)) {
      sqlite3_result_null(c);
      return;
    }
    Bytes b;
    if (named && sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
      // TEXT into the named set.
      const char* t = textOf(argv[0]);
      const uint64_t n = static_cast<uint64_t>(sqlite3_value_bytes(argv[0]));
      b.data.resize(4 * n + 4);
      uint64_t len = 0, at = 0;
      if (lxnFromUtf8(&src.handle, t, n, b.data.data(), b.data.size(), &len, &at) != LXN_OK) {
        error(c, "asciistr", "string: not valid UTF-8 (byte " + std::to_string(at) + ")");
        return;
      }
      b.data.resize(len);
    } else if (!argBytes(c, argv[0], "asciistr: string", b)) {
      return;
    }
    std::string out(10 * b.size() + 16, '\0');
    uint32_t err = 0;
    s.ctx.status = 0;
    const int64_t n = lxkAsciistr(out.data(), out.size(), b.ptr(), b.size(), named ? src.id : 0,
                                  &err, &s.handle, &s.ctx);
    if (s.ctx.status == LXK_STATUS_INVALID_DATA) {
      error(c, "asciistr", "string: holds a character with no UTF-16 form");
      return;
    }
    out.resize(static_cast<size_t>(n));
    const CharsetData* d = s.data();
    const bool ownChars =
        !named && !(d->dataFlags & LXK_DF_ASCII_COMPATIBLE) && d->charsetId != LXK_ID_AL16UTF16;
    if (ownChars && !b.isBlob) {
      std::string text;
      if (!toUtf8(s, out.data(), out.size(), text)) {
        error(c, "asciistr", "internal error");
        return;
      }
      out.swap(text);
    }
    if (b.isBlob)
      sqlite3_result_blob64(c, out.data(), out.size(), SQLITE_TRANSIENT);
    else
      sqlite3_result_text64(c, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// The 1-based character position of the first malformed escape in UTF-8 text.
uint64_t badEscapeAt(const char* t, uint64_t n) {
  auto hex = [](char x) {
    return (x >= '0' && x <= '9') || (x >= 'A' && x <= 'F') || (x >= 'a' && x <= 'f');
  };
  uint64_t pos = 1;
  for (uint64_t i = 0; i < n; ++pos) {
    if (t[i] == '\\') {
      if (i + 1 < n && t[i + 1] == '\\') {
        i += 2, ++pos;
        continue;
      }
      if (i + 4 < n && hex(t[i + 1]) && hex(t[i + 2]) && hex(t[i + 3]) && hex(t[i + 4])) {
        i += 5, pos += 4;
        continue;
      }
      return pos;
    }
    const uint8_t b = static_cast<uint8_t>(t[i]);
    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  }
  return 0;
}

void unistr(sqlite3_context* c, int, sqlite3_value** argv) {
  guard(c, "unistr", [&] {
    Bytes b;
    if (!argBytes(c, argv[0], "unistr: string", b)) return;
    if (b.isNull) {
      sqlite3_result_null(c);
      return;
    }
    Session& s = session(c);
    std::string out(3 * b.size() + 16, '\0');
    uint32_t err = 0;
    const uint64_t n = lxkUnistr(out.data(), out.size(), b.ptr(), b.size(), LXK_ID_UTF8, &err,
                                 &s.handle, &s.handle, &s.ctx);
    if (err == LXK_ERR_MALFORMED_ESCAPE) {
      std::string where;
      if (!b.isBlob) {
        const uint64_t at = badEscapeAt(textOf(argv[0]), sqlite3_value_bytes(argv[0]));
        if (at) where = " at character " + std::to_string(at);
      }
      error(c, "unistr",
            "string: malformed escape" + where +
                " (a backslash takes four hexadecimal digits or "
                "a second backslash)");
      return;
    }
    if (err) {
      error(c, "unistr", "string: cannot be converted (error " + std::to_string(err) + ")");
      return;
    }
    out.resize(n);
    if (b.isBlob) {
      sqlite3_result_blob64(c, out.data(), out.size(), SQLITE_TRANSIENT);
      return;
    }
    // The UTF8 set's six-byte pairs become UTF-8 characters.
    NlsContext ctx{};
    CharsetHandle h{};
    lxnOpenById(LXK_ID_UTF8, nullptr, &h, &ctx);
    std::string text(out.size() + 4, '\0');
    uint64_t len = 0, at = 0;
    if (lxnToUtf8(&h, out.data(), out.size(), text.data(), text.size(), &len, &at) != LXN_OK) {
      error(
          c, "unistr",
          "string: an escape is half of a surrogate pair (output byte " + std::to_string(at) + ")");
      return;
    }
    sqlite3_result_text64(c, text.data(), len, SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// The conversion test's arguments: the string in the session's set and the target.
struct CheckArgs {
  Bytes s;
  NamedSet target;
  bool isNull = false;
};

bool checkArgs(sqlite3_context* c, sqlite3_value** argv, const char* fn, CheckArgs& a) {
  bool nullSet = false;
  if (!argBytes(c, argv[0], (std::string(fn) + ": string").c_str(), a.s)) return false;
  if (!argSet(c, argv[1], fn, "target_set", a.target, nullSet)) return false;
  a.isNull = a.s.isNull || nullSet;
  return true;
}

// NULL for a NULL argument, 0 for an empty string: true when that answered the call.
bool trivial(sqlite3_context* c, const CheckArgs& a) {
  if (a.isNull) {
    sqlite3_result_null(c);
    return true;
  }
  if (a.s.size() == 0) {
    sqlite3_result_int(c, 0);
    return true;
  }
  return false;
}

// Runs the test; false (with the error set) for a pair it does not take.
bool runCheck(sqlite3_context* c, const char* fn, Session& s, const CheckArgs& a, uint64_t len,
              uint8_t mode, int32_t& result) {
  result = lxkCSConvTest(a.target.data(), a.s.ptr(), s.data(), len, mode, &s.ctx);
  if (s.ctx.status == LXK_STATUS_CONV_TEST_UNSUPPORTED) {
    error(
        c, fn,
        "target_set: the conversion from " + s.charset + " to " + a.target.name + " is not tested");
    return false;
  }
  return true;
}

void convertCheck(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "convert_check", [&] {
    CheckArgs a;
    if (!checkArgs(c, argv, "convert_check", a)) return;
    uint8_t mode = 0;
    if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
      if (sqlite3_stricmp(textOf(argv[2]), "ignore_trailing") != 0) {
        error(c, "convert_check",
              std::string("option: must be 'ignore_trailing' (got '") + textOf(argv[2]) + "')");
        return;
      }
      mode = 1;
    }
    if (trivial(c, a)) return;
    Session& s = session(c);
    int32_t r = 0;
    if (runCheck(c, "convert_check", s, a, a.s.size(), mode, r)) sqlite3_result_int(c, r);
  });
}

// The first lost character: the shortest prefix of whole units (characters under 'byte')
// that the test calls lost, found by bisection with the test itself.
void convertCheckAt(sqlite3_context* c, int, sqlite3_value** argv) {
  guard(c, "convert_check_at", [&] {
    CheckArgs a;
    if (!checkArgs(c, argv, "convert_check_at", a)) return;
    if (trivial(c, a)) return;
    Session& s = session(c);
    int32_t r = 0;
    if (!runCheck(c, "convert_check_at", s, a, a.s.size(), 0, r)) return;
    if (r >= 0) {
      sqlite3_result_int(c, 0);
      return;
    }
    const bool bytes = s.semantics == Semantics::Byte;
    const uint32_t options = bytes ? 0 : unitOptions(s);
    // The byte length of the first k units.
    auto prefix = [&](uint64_t k) {
      uint64_t len = 0;
      const int32_t units = k > INT32_MAX ? INT32_MAX : static_cast<int32_t>(k);
      lxkSubstr(&len, nullptr, 0, a.s.ptr(), a.s.size(), 1, units, options, nullptr, &s.handle,
                &s.ctx);
      return len;
    };
    uint64_t lo = 0, hi = a.s.size();  // prefix(lo) is not lost, prefix(hi) is
    while (hi - lo > 1) {
      const uint64_t mid = lo + (hi - lo) / 2;
      int32_t m = 0;
      if (!runCheck(c, "convert_check_at", s, a, prefix(mid), 0, m)) return;
      (m < 0 ? hi : lo) = mid;
    }
    sqlite3_result_int64(c, static_cast<int64_t>(bytes ? prefix(hi - 1) + 1 : hi));
  });
}

// Converts in whole runs with a session API conversion; where a character does not
// convert, appends sub and goes on after it (skip gives its length by its first byte).
template <class Skip>
std::string convertRuns(int (*fn)(const CharsetHandle*, const void*, uint64_t, void*, uint64_t,
                                  uint64_t*, uint64_t*),
                        const CharsetHandle* h, const std::string& in, const std::string& sub,
                        Skip skip) {
  std::string out, piece;
  const char* p = in.data();
  uint64_t left = in.size();
  while (left) {
    piece.assign(4 * left + 4, '\0');
    uint64_t len = 0, at = 0;
    if (fn(h, p, left, piece.data(), piece.size(), &len, &at) == LXN_OK) {
      out.append(piece.data(), len);
      break;
    }
    if (at) {
      fn(h, p, at, piece.data(), piece.size(), &len, nullptr);
      out.append(piece.data(), len);
    }
    if (at >= left) break;
    out += sub;
    const uint64_t w = skip(static_cast<uint8_t>(p[at]));
    if (at + w > left) break;
    p += at + w;
    left -= at + w;
  }
  return out;
}

// nls_convert: whole runs by the session API, a character the target cannot hold (or bytes
// the session's set cannot decode) as the target's replacement.
void nlsConvert(sqlite3_context* c, int, sqlite3_value** argv) {
  guard(c, "nls_convert", [&] {
    CheckArgs a;
    if (!checkArgs(c, argv, "nls_convert", a)) return;
    if (a.isNull) {
      sqlite3_result_null(c);
      return;
    }
    Session& s = session(c);
    const NamedSet& t = a.target;
    // The target's replacement: U+FFFD where it holds it, else its replacement character.
    std::string repl(16, '\0');
    uint64_t rn = 0;
    if (lxnFromUtf8(&t.handle, "\xEF\xBF\xBD", 3, repl.data(), repl.size(), &rn, nullptr) ==
        LXN_OK) {
      repl.resize(rn);
    } else {
      const uint32_t v = t.data()->singleByteReplacement ? t.data()->singleByteReplacement
                                                         : t.data()->replacementChar;
      const int w = v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
      repl.clear();
      for (int k = w; k-- > 0;) repl.push_back(static_cast<char>(v >> (8 * k)));
    }
    // Decode to UTF-8, each undecodable byte as U+FFFD; encode, each character the target
    // cannot hold as its replacement.
    const std::string text = convertRuns(lxnToUtf8, &s.handle, a.s.data, "\xEF\xBF\xBD",
                                         [](uint8_t) { return uint64_t{1}; });
    const std::string out = convertRuns(lxnFromUtf8, &t.handle, text, repl, [](uint8_t lead) {
      return uint64_t{lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u};
    });
    sqlite3_result_blob64(c, out.data(), out.size(), SQLITE_TRANSIENT);
  });
}

int registerEncoding(sqlite3* db, Session* s) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  int rc = createFunction(db, s, "asciistr", 1, flags, asciistr);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "asciistr", 2, flags, asciistr);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "unistr", 1, flags, unistr);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "convert_check", 2, flags, convertCheck);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "convert_check", 3, flags, convertCheck);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "convert_check_at", 2, flags, convertCheckAt);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "nls_convert", 2, flags, nlsConvert);
  return rc;
}

const Registrar kRegisterEncoding(registerEncoding);

}  // namespace
}  // namespace lxkhost
