// The extension's entry points, the table of its SQL functions, and the core functions:
// nls_session, nls_charsets, nls_encode, nls_decode, ascii and chr.
//
// Adding an SQL function: write it in the file of its subsystem, host/sqlite/fn_<name>.cpp
// (the build picks up every host/sqlite/*.cpp), as
//     void fnX(sqlite3_context* c, int argc, sqlite3_value** argv) { run(c, "x", ...); }
// declare it in host.h and add its line to kFunctions below. The functions take their
// arguments with stringArg/constantArg/int32Arg (host.h) and return through Output or
// result, so that TEXT, BLOB, integer and error rules are the same everywhere.
#include <string.h>

#include <mutex>

#include "host.h"
#include "lxk/session.h"

SQLITE_EXTENSION_INIT1

namespace lxkhost {

namespace {

// Every SQL function of the extension. None is SQLITE_DETERMINISTIC: each answer depends
// on the connection's session, which nls_session changes (README, Sessions). nls_session
// changes connection state, so only top-level SQL may call it.
const FunctionEntry kFunctions[] = {
    {"nls_session", 0, -1, nlsSession, false},
    {"nls_charsets", 0, 0, nlsCharsets},
    {"nls_encode", 1, 1, nlsEncode},
    {"nls_decode", 1, 1, nlsDecode},
    {"ascii", 1, 1, fnAscii},
    {"chr", 1, 1, fnChr},
    {"like", 2, 3, fnLike},
    {"like_prefix", 1, 2, fnLikePrefix},
    {"instr", 2, 4, fnInstr},
    {"substr", 2, 3, fnSubstr},
    {"replace", 2, 3, fnReplace},
    {"translate", 3, 3, fnTranslate},
    {"upper", 1, 1, fnUpper},
    {"lower", 1, 1, fnLower},
    {"initcap", 1, 1, fnInitcap},
    {"trim", 1, 2, fnTrim},
    {"ltrim", 1, 2, fnLtrim},
    {"rtrim", 1, 2, fnRtrim},
    {"lpad", 2, 3, fnLpad},
    {"rpad", 2, 3, fnRpad},
    {"concat", 0, -1, fnConcat},
    {"asciistr", 1, 2, fnAsciistr},
    {"unistr", 1, 1, fnUnistr},
    {"convert_check", 2, 3, fnConvertCheck},
    {"convert_check_at", 2, 2, fnConvertCheckAt},
    {"nls_convert", 2, 2, fnNlsConvert},
    {"regexp_like", 2, 3, fnRegexpLike},
    {"regexp_count", 2, 4, fnRegexpCount},
    {"regexp_instr", 2, 7, fnRegexpInstr},
    {"regexp_substr", 2, 6, fnRegexpSubstr},
    {"regexp_replace", 2, 6, fnRegexpReplace},
    {"regexp", 2, 2, fnRegexp},
    {"nls_regexp_limits", 0, 2, fnRegexpLimits, false},
    {"regexp_like_blob", 4, 6, fnRegexpLikeBlob, false},
    {"regexp_count_blob", 4, 7, fnRegexpCountBlob, false},
    {"regexp_instr_blob", 4, 10, fnRegexpInstrBlob, false},
    {"regexp_substr_blob", 4, 9, fnRegexpSubstrBlob, false},
    {"regexp_replace_blob", 4, 9, fnRegexpReplaceBlob, false},
};

void releaseSession(void* p) {
  Session* s = static_cast<Session*>(p);
  if (--s->refs == 0) delete s;
}

// Registers one name and argument count with the session as user data, holding a
// reference on it, so that the session lives as long as one of its functions is registered.
int registerOne(sqlite3* db, Session* s, const FunctionEntry& f, int nArg) {
  const int flags = SQLITE_UTF8 | (f.innocuous ? SQLITE_INNOCUOUS : SQLITE_DIRECTONLY);
  // SQLite calls the destructor also when the registration fails, so the reference is
  // taken first in every case.
  ++s->refs;
  return sqlite3_create_function_v2(db, f.name, nArg, flags, s, f.fn, nullptr, nullptr,
                                    releaseSession);
}

int registerAll(sqlite3* db, Session* s) {
  for (const FunctionEntry& f : kFunctions) {
    int rc = SQLITE_OK;
    if (f.maxArgs < 0)
      rc = registerOne(db, s, f, -1);
    else
      for (int n = f.minArgs; n <= f.maxArgs && rc == SQLITE_OK; ++n) rc = registerOne(db, s, f, n);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

const char* textOf(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

// nls_session([charset [, collation [, semantics]]]): sets what the connection has in
// force and describes it. A NULL or absent charset keeps the current set; an absent,
// NULL or empty collation means binary; an absent or NULL semantics means 'char'. With no
// argument nothing changes. Nothing changes either when an argument is refused.
void nlsSession(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "nls_session", [&](Call& call) {
    Session& s = call.s;
    if (argc > 3)
      return call.fail(nullptr, "takes at most 3 arguments: charset, collation, semantics");
    if (argc > 0) {
      std::string charset = s.charset;
      if (sqlite3_value_type(argv[0]) != SQLITE_NULL) charset = textOf(argv[0]);
      std::string collation;
      if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) collation = textOf(argv[1]);
      Semantics semantics = Semantics::Char;
      if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL &&
          !lxkcommon::parseSemantics(textOf(argv[2]), semantics)) {
        const char* t = textOf(argv[2]);
        return call.fail("semantics",
                         "unknown semantics '" + lxkcommon::escaped(t, strlen(t)) +
                             "' (use 'char', 'byte', 'codepoint', 'composed' or 'codeunit')");
      }
      std::string why;
      if (!lxkcommon::openSession(s, charset.c_str(), collation.c_str(), semantics, why))
        return call.fail(nullptr, why);
    }
    const std::string d = lxkcommon::describe(s);
    sqlite3_result_text64(c, d.data(), d.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// nls_charsets(): the names of the registered sets, as a JSON array.
void nlsCharsets(sqlite3_context* c, int, sqlite3_value**) {
  run(c, "nls_charsets", [&](Call&) {
    std::string json = "[";
    for (uint32_t i = 0, n = lxnCharsetCount(); i < n; ++i) {
      if (i) json += ",";
      json += "\"";
      for (const char* p = lxnCharsetName(i); *p; ++p) {
        if (*p == '"' || *p == '\\') json += '\\';
        json += *p;
      }
      json += "\"";
    }
    json += "]";
    sqlite3_result_text64(c, json.data(), json.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// nls_encode(s): s in the session's set, as a BLOB (a BLOB stays as it is).
void nlsEncode(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "nls_encode", [&](Call& call) {
    Arg b;
    if (!stringArg(call, argv[0], "string", 0, b)) return;
    if (b.isNull) return sqlite3_result_null(c);
    result(call, b.ptr(), b.size(), true);
  });
}

// nls_decode(b): bytes in the session's set as TEXT; an error when they are not valid there.
void nlsDecode(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "nls_decode", [&](Call& call) {
    Arg b;
    if (!stringArg(call, argv[0], "bytes", 0, b)) return;
    if (b.isNull) return sqlite3_result_null(c);
    result(call, b.ptr(), b.size(), false, true);
  });
}

// ascii(s): the code of the first character of s in the session's set (its encoded bytes
// as a big-endian number). NULL for NULL, for an empty string and for a string without a
// complete first character.
void fnAscii(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "ascii", [&](Call& call) {
    Arg b;
    if (!stringArg(call, argv[0], "string", 0, b)) return;
    if (b.isNull) return sqlite3_result_null(c);
    Session& s = call.s;
    const uint32_t code = lxkAscii(b.ptr(), b.size(), &s.handle, &s.ctx);
    if (code == 0) {
      // The kernel also answers 0 when there is no complete first character: a real
      // character 0 is the set's encoding of code 0 at the start of the string.
      uint8_t zero[16];
      const uint64_t k = lxkChr(zero, sizeof zero, 0, &s.handle, &s.ctx);
      if (k == 0 || b.size() < k || memcmp(b.ptr(), zero, k) != 0) return sqlite3_result_null(c);
    }
    sqlite3_result_int64(c, code);
  });
}

// chr(n): the character whose code is n in the session's set. TEXT when its bytes are a
// valid string of the set (so they convert to UTF-8), else a BLOB of the bytes, so that
// ascii(chr(n)) = n for every code the set holds.
void fnChr(sqlite3_context* c, int, sqlite3_value** argv) {
  run(c, "chr", [&](Call& call) {
    uint32_t code = 0;
    bool isNull = false;
    if (!uint32Arg(call, argv[0], "code", code, isNull)) return;
    if (isNull) return sqlite3_result_null(c);
    Session& s = call.s;
    uint8_t out[16];
    const uint64_t n = lxkChr(out, sizeof out, code, &s.handle, &s.ctx);
    if (n == 0)
      return call.fail("code", std::to_string(code) + " cannot be written in " + s.charset);
    // CHR can write bytes that are no text of the set: checked here, and returned as a
    // BLOB then.
    if (s.utf8) {
      if (lxkUtf8Check(out, n) != n) return sqlite3_result_blob64(c, out, n, SQLITE_TRANSIENT);
      return result(call, out, n, false);
    }
    lxkcommon::Bytes text;
    lxkcommon::TextError e;
    if (!lxkcommon::textOut(s, out, n, s.text, text, e))
      return sqlite3_result_blob64(c, out, n, SQLITE_TRANSIENT);
    sqlite3_result_text64(c, reinterpret_cast<const char*>(text.p), text.n, SQLITE_TRANSIENT,
                          SQLITE_UTF8);
  });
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
  std::string why;
  if (!lxkcommon::openSession(*s, "AL32UTF8", nullptr, Semantics::Char, why)) {
    if (errorMessage)
      *errorMessage = sqlite3_mprintf("lxk: cannot open the AL32UTF8 session: %s", why.c_str());
    releaseSession(s);
    return SQLITE_ERROR;
  }
  const int rc = registerAll(db, s);
  if (rc != SQLITE_OK && errorMessage)
    *errorMessage =
        sqlite3_mprintf("lxk: cannot register the SQL functions: %s", sqlite3_errmsg(db));
  releaseSession(s);
  return rc;
}

}  // namespace lxkhost

// The entry point SQLite derives from the file name lxksqlite.so, and the generic one.
extern "C" __attribute__((visibility("default"))) int sqlite3_lxksqlite_init(
    sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
  // Every connection hands over the same routine table: stored once, so that connections
  // loading the extension on several threads at once do not race on it.
  static std::once_flag stored;
  std::call_once(stored, [api] { SQLITE_EXTENSION_INIT2(api); });
  try {
    return lxkhost::initConnection(db, errorMessage);
  } catch (...) {
    return SQLITE_NOMEM;
  }
}

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(
    sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
  return sqlite3_lxksqlite_init(db, errorMessage, api);
}
