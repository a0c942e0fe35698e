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

#include "first_lost.h"
#include "host.h"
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
  std::string given;  // the argument's text
  uint32_t id = 0;
  bool isNull = false;
  const CharsetData* data() const { return ctx.tables->charsetDataTable[handle.tableIndex]; }
};

bool setArg(Call& call, sqlite3_value* v, const char* argument, NamedSet& out) {
  out.isNull = sqlite3_value_type(v) == SQLITE_NULL;
  if (out.isNull) return true;
  const char* name = textOf(v);
  if (lxnOpen(name, nullptr, &out.handle, &out.ctx) != LXN_OK) {
    call.fail(argument, "unknown character set '" +
                            lxkcommon::escaped(name, static_cast<uint64_t>(strlen(name))) + "'");
    return false;
  }
  out.name = lxnHandleCharsetName(&out.handle);
  out.id = out.data()->charsetId;
  return true;
}

// The same for argument i, opened once per statement while it names the same set (kept
// with the statement by sqlite3_set_auxdata).
bool constantSetArg(Call& call, sqlite3_value** argv, int i, const char* argument, NamedSet& out) {
  const char* given = textOf(argv[i]);
  const auto* kept = static_cast<const NamedSet*>(sqlite3_get_auxdata(call.c, i));
  if (kept && sqlite3_value_type(argv[i]) != SQLITE_NULL && kept->given == given) {
    out = *kept;
    return true;
  }
  if (!setArg(call, argv[i], argument, out)) return false;
  if (!out.isNull) {
    out.given = given;
    sqlite3_set_auxdata(call.c, i, new NamedSet(out),
                        [](void* p) { delete static_cast<NamedSet*>(p); });
  }
  return true;
}

// ASCII bytes as TEXT (or a BLOB).
void asciiResult(Call& call, const std::string& bytes, bool asBlob) {
  if (bytes.size() > call.lengthLimit()) return call.tooBig();
  if (asBlob) return sqlite3_result_blob64(call.c, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  sqlite3_result_text64(call.c, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

// asciistr: the kernel writes ASCII bytes, or the session's own characters in a set that is
// not ASCII-compatible; either way the result is ASCII TEXT.
void fnAsciistr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "asciistr", [&](Call& call) {
    Session& s = call.s;
    NamedSet src;
    if (argc > 1 && !constantSetArg(call, argv, 1, "source_set", src)) return;
    const bool named = argc > 1 && !src.isNull;
    if (named && src.id != LXK_ID_AL16UTF16 && src.id != LXK_ID_UTF8)
      return call.fail("source_set", "must be AL16UTF16 or UTF8 (got '" + src.name + "')");
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || src.isNull) return sqlite3_result_null(c);
    std::string converted;
    Arg a;
    if (named && sqlite3_value_type(argv[0]) != SQLITE_BLOB) {
      // TEXT into the named set.
      const char* t = textOf(argv[0]);
      const uint64_t n = static_cast<uint64_t>(sqlite3_value_bytes(argv[0]));
      converted.resize(4 * n + 4);
      uint64_t len = 0, at = 0;
      if (lxnFromUtf8(&src.handle, t, n, converted.data(), converted.size(), &len, &at) != LXN_OK)
        return call.fail("string",
                         "not valid UTF-8 at byte " + std::to_string(at) + " of the UTF-8 text");
      a.p = reinterpret_cast<const uint8_t*>(converted.data());
      a.n = len;
    } else if (!stringArg(call, argv[0], "string", 0, a)) {
      return;
    }
    std::string out(10 * a.size() + 16, '\0');
    uint32_t err = 0;
    s.ctx.status = 0;
    const int64_t n = lxkAsciistr(out.data(), out.size(), a.ptr(), a.size(), named ? src.id : 0,
                                  &err, &s.handle, &s.ctx);
    if (s.ctx.status == LXK_STATUS_INVALID_DATA)
      return call.fail("string", "holds a character with no UTF-16 form");
    out.resize(static_cast<size_t>(n));
    const bool ownChars =
        !named && !s.hasData(LXK_DF_ASCII_COMPATIBLE) && s.charsetId() != LXK_ID_AL16UTF16;
    if (ownChars) return result(call, out.data(), out.size(), a.isBlob);
    asciiResult(call, out, a.isBlob);
  });
}

namespace {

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

}  // namespace

void fnUnistr(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "unistr", [&](Call& call) {
    Arg a;
    if (!stringArg(call, argv[0], "string", 0, a)) return;
    if (a.isNull) return sqlite3_result_null(c);
    Session& s = call.s;
    std::string out(3 * a.size() + 16, '\0');
    uint32_t err = 0;
    const uint64_t n = lxkUnistr(out.data(), out.size(), a.ptr(), a.size(), LXK_ID_UTF8, &err,
                                 &s.handle, &s.handle, &s.ctx);
    if (err == LXK_ERR_MALFORMED_ESCAPE) {
      std::string where;
      if (!a.isBlob) {
        const uint64_t at = badEscapeAt(textOf(argv[0]), sqlite3_value_bytes(argv[0]));
        if (at) where = " at character " + std::to_string(at);
      }
      return call.fail("string", "malformed escape" + where +
                                     " (a backslash takes four hexadecimal digits or a second "
                                     "backslash)");
    }
    if (err) return call.fail("string", "cannot be converted (error " + std::to_string(err) + ")");
    out.resize(n);
    if (a.isBlob) return result(call, out.data(), out.size(), true);
    // The UTF8 set's six-byte pairs become UTF-8 characters.
    NlsContext ctx{};
    CharsetHandle h{};
    lxnOpenById(LXK_ID_UTF8, nullptr, &h, &ctx);
    std::string text(out.size() + 4, '\0');
    uint64_t len = 0, at = 0;
    if (lxnToUtf8(&h, out.data(), out.size(), text.data(), text.size(), &len, &at) != LXN_OK)
      return call.fail("string", "an escape is half of a surrogate pair (byte " +
                                     std::to_string(at) + " of the result)");
    text.resize(len);
    asciiResult(call, text, false);
  });
}

namespace {

// The conversion test's arguments: the string in the session's set and the target.
struct CheckArgs {
  Arg s;
  NamedSet target;
  bool isNull() const { return s.isNull || target.isNull; }
};

bool checkArgs(Call& call, sqlite3_value** argv, CheckArgs& a) {
  return stringArg(call, argv[0], "string", 0, a.s) &&
         constantSetArg(call, argv, 1, "target_set", a.target);
}

// NULL for a NULL argument, 0 for an empty string: true when that answered the call.
bool trivial(Call& call, const CheckArgs& a) {
  if (a.isNull()) {
    sqlite3_result_null(call.c);
    return true;
  }
  if (a.s.size() == 0) {
    sqlite3_result_int(call.c, 0);
    return true;
  }
  return false;
}

// Runs the test on the first len bytes; false (with the error set) for a pair it does not
// take.
bool runCheck(Call& call, const CheckArgs& a, uint64_t len, uint8_t mode, int32_t& result) {
  Session& s = call.s;
  result = lxkCSConvTest(a.target.data(), a.s.ptr(), s.data(), len, mode, &s.ctx);
  if (s.ctx.status != LXK_STATUS_CONV_TEST_UNSUPPORTED) return true;
  call.fail("target_set",
            "the conversion from " + s.charset + " to " + a.target.name + " is not tested");
  return false;
}

}  // namespace

void fnConvertCheck(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "convert_check", [&](Call& call) {
    CheckArgs a;
    if (!checkArgs(call, argv, a)) return;
    uint8_t mode = 0;
    if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
      const char* option = textOf(argv[2]);
      if (sqlite3_stricmp(option, "ignore_trailing") != 0)
        return call.fail("option", "must be 'ignore_trailing' (got '" +
                                       lxkcommon::escaped(option, strlen(option)) + "')");
      mode = 1;
    }
    if (trivial(call, a)) return;
    int32_t r = 0;
    if (runCheck(call, a, a.s.size(), mode, r)) sqlite3_result_int(c, r);
  });
}

// The first lost character: the shortest prefix of whole units (characters under 'byte')
// that the test calls lost.
void fnConvertCheckAt(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "convert_check_at", [&](Call& call) {
    CheckArgs a;
    if (!checkArgs(call, argv, a) || trivial(call, a)) return;
    Session& s = call.s;
    int32_t r = 0;
    if (!runCheck(call, a, a.s.size(), 0, r)) return;
    if (r >= 0) return sqlite3_result_int(c, 0);
    int64_t at = 0;
    auto test = [&](uint64_t len, int32_t& m) { return runCheck(call, a, len, 0, m); };
    if (lxkcommon::firstLost(s, a.target.data(), a.s.ptr(), a.s.size(), test, at))
      sqlite3_result_int64(c, at);
  });
}

namespace {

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

}  // namespace

// nls_convert: whole runs by the session API, a character the target cannot hold (or bytes
// the session's set cannot decode) as the target's replacement.
void fnNlsConvert(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "nls_convert", [&](Call& call) {
    CheckArgs a;
    if (!checkArgs(call, argv, a)) return;
    if (a.isNull()) return sqlite3_result_null(c);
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
    const std::string in(reinterpret_cast<const char*>(a.s.ptr()), a.s.size());
    const std::string text = convertRuns(lxnToUtf8, &call.s.handle, in, "\xEF\xBF\xBD",
                                         [](uint8_t) { return uint64_t{1}; });
    const std::string out = convertRuns(lxnFromUtf8, &t.handle, text, repl, [](uint8_t lead) {
      return uint64_t{lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u};
    });
    result(call, out.data(), out.size(), true);
  });
}

}  // namespace lxkhost
