// The extension's entry points and its core SQL functions: nls_session, nls_charsets,
// nls_encode, nls_decode, ascii and chr.
//
// Adding SQL functions: each subsystem has its own file host/sqlite/fn_<subsystem>.cpp
// (the build picks up every host/sqlite/*.cpp). It defines
//     int registerX(sqlite3* db, Session* s)
// which calls createFunction (host.h) once per name and argument count, stopping at the
// first result that is not SQLITE_OK, and it registers that function with one line:
//     const Registrar kRegisterX(registerX);
// initConnection runs registerCore below and then every registrar, for each connection the
// extension is loaded on. The functions read the connection's Session through session(c),
// take their arguments with argBytes/argInt32/argUInt32 and return with resultBytes, so
// that TEXT, BLOB and integer rules are the same everywhere (README, Sessions).
#include <string.h>

#include "host.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

SQLITE_EXTENSION_INIT1

namespace lxkhost {

namespace {

std::string describe(const Session& s) {
  std::string d = s.charset + " (" + std::to_string(s.data()->charsetId) + "), collation " +
                  (s.collation.empty() ? std::string("binary") : s.collation) + ", semantics " +
                  semanticsName(s.semantics);
  std::string note = semanticsNote(s);
  if (!note.empty()) d += " (" + note + ")";
  return d;
}

const char* textOf(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// nls_session([charset [, collation [, semantics]]]): sets what the connection has in
// force and describes it. A NULL or absent charset keeps the current set; an absent,
// NULL or empty collation means binary; an absent or NULL semantics means 'char'. With no
// argument nothing changes. Nothing changes either when an argument is refused.
void nlsSession(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "nls_session", [&] {
    Session& s = session(c);
    if (argc > 3) {
      error(c, "nls_session", "takes at most 3 arguments: charset, collation, semantics");
      return;
    }
    if (argc > 0) {
      std::string charset = s.charset;
      if (sqlite3_value_type(argv[0]) != SQLITE_NULL) charset = textOf(argv[0]);
      std::string collation;
      if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) collation = textOf(argv[1]);
      Semantics semantics = Semantics::Char;
      if (argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL &&
          !parseSemantics(textOf(argv[2]), semantics)) {
        error(c, "nls_session",
              std::string("unknown semantics '") + textOf(argv[2]) +
                  "' (use 'char', 'byte', 'codepoint', 'composed' or 'codeunit')");
        return;
      }
      CharsetHandle handle{};
      NlsContext ctx{};
      int rc =
          lxnOpen(charset.c_str(), collation.empty() ? nullptr : collation.c_str(), &handle, &ctx);
      if (rc != LXN_OK) {
        const std::string& name = rc == LXN_UNKNOWN_COLLATION ? collation : charset;
        error(c, "nls_session", std::string(lxnErrorMessage(rc)) + " '" + name + "'");
        return;
      }
      s.handle = handle;
      s.ctx = ctx;
      s.charset = lxnHandleCharsetName(&s.handle);
      s.collation = lxnHandleCollation(&s.handle);
      s.semantics = semantics;
    }
    std::string d = describe(s);
    sqlite3_result_text64(c, d.data(), d.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// nls_charsets(): the names of the registered sets, as a JSON array.
void nlsCharsets(sqlite3_context* c, int, sqlite3_value**) {
  guard(c, "nls_charsets", [&] {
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
  guard(c, "nls_encode", [&] {
    Bytes b;
    if (!argBytes(c, argv[0], "nls_encode: string", b)) return;
    if (b.isNull)
      sqlite3_result_null(c);
    else
      resultBytes(c, b.ptr(), b.size(), true);
  });
}

// nls_decode(b): bytes in the session's set as TEXT; an error when they are not valid there.
void nlsDecode(sqlite3_context* c, int, sqlite3_value** argv) {
  guard(c, "nls_decode", [&] {
    Bytes b;
    if (!argBytes(c, argv[0], "nls_decode: bytes", b)) return;
    if (b.isNull) {
      sqlite3_result_null(c);
      return;
    }
    const Session& s = session(c);
    std::string text;
    uint64_t offset = 0;
    if (!toUtf8(s, b.ptr(), b.size(), text, &offset)) {
      error(c, "nls_decode",
            "bytes are not valid " + s.charset + " text (byte " + std::to_string(offset) + ")");
      return;
    }
    sqlite3_result_text64(c, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// ascii(s): the code of the first character of s in the session's set (its encoded bytes
// as a big-endian number). NULL for NULL, for an empty string and for a string without a
// complete first character.
void ascii(sqlite3_context* c, int, sqlite3_value** argv) {
  guard(c, "ascii", [&] {
    Bytes b;
    if (!argBytes(c, argv[0], "ascii: string", b)) return;
    if (b.isNull) {
      sqlite3_result_null(c);
      return;
    }
    Session& s = session(c);
    uint32_t code = lxkAscii(b.ptr(), b.size(), &s.handle, &s.ctx);
    if (code == 0) {
      // The kernel also answers 0 when there is no complete first character: a real
      // character 0 is the set's encoding of code 0 at the start of the string.
      uint8_t zero[16];
      uint64_t k = lxkChr(zero, sizeof zero, 0, &s.handle, &s.ctx);
      if (k == 0 || b.size() < k || memcmp(b.ptr(), zero, k) != 0) {
        sqlite3_result_null(c);
        return;
      }
    }
    sqlite3_result_int64(c, code);
  });
}

// chr(n): the character whose code is n in the session's set. TEXT when its bytes are a
// valid string of the set (so they convert to UTF-8), else a BLOB of the bytes, so that
// ascii(chr(n)) = n for every code the set holds.
void chr(sqlite3_context* c, int, sqlite3_value** argv) {
  guard(c, "chr", [&] {
    uint32_t code = 0;
    bool isNull = false;
    if (!argUInt32(c, argv[0], "chr: code", code, isNull)) return;
    if (isNull) {
      sqlite3_result_null(c);
      return;
    }
    Session& s = session(c);
    uint8_t out[16];
    uint64_t n = lxkChr(out, sizeof out, code, &s.handle, &s.ctx);
    if (n == 0) {
      error(c, "chr", "code " + std::to_string(code) + " cannot be written in " + s.charset);
      return;
    }
    std::string text;
    if (toUtf8(s, out, n, text))
      sqlite3_result_text64(c, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
      sqlite3_result_blob64(c, out, n, SQLITE_TRANSIENT);
  });
}

}  // namespace

int registerCore(sqlite3* db, Session* s) {
  // The session functions change or read connection state: never deterministic, and
  // nls_session only from top-level SQL (not from views, triggers or schema).
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  int rc = createFunction(db, s, "nls_session", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nlsSession);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "nls_charsets", 0, flags, nlsCharsets);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "nls_encode", 1, flags, nlsEncode);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "nls_decode", 1, flags, nlsDecode);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "ascii", 1, flags, ascii);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "chr", 1, flags, chr);
  return rc;
}

}  // namespace lxkhost

// The entry point SQLite derives from the file name lxksqlite.so, and the generic one.
extern "C" __attribute__((visibility("default"))) int sqlite3_lxksqlite_init(
    sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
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
