// Shared machinery of the SQLite extension: the per-connection session (character set,
// collation, length semantics), argument conversion into the session's set, results back
// out, and registration of each subsystem's SQL functions.
//
// Every file of the extension includes this header, which routes the sqlite3_* calls
// through the routine table SQLite hands to the entry point (sqlite3ext.h), so that the
// module binds to whichever SQLite library loaded it.
#ifndef LXK_HOST_H
#define LXK_HOST_H

#include <sqlite3ext.h>
#include <stdint.h>

#include <new>
#include <string>

#include "lxk/records.h"

SQLITE_EXTENSION_INIT3

namespace lxkhost {

enum class Semantics { Char, Byte, CodePoint, Composed, CodeUnit };

// What a connection has in force; one per connection, passed as the functions' user data.
struct Session {
  CharsetHandle handle{};
  NlsContext ctx{};
  std::string charset;    // canonical set name
  std::string collation;  // BCP 47 tag, empty for binary
  Semantics semantics = Semantics::Char;
  int refs = 0;  // functions registered with this session as user data (see createFunction)
  bool linguistic() const { return !collation.empty(); }
  const CharsetData* data() const { return ctx.tables->charsetDataTable[handle.tableIndex]; }
};

// The session of the connection the function runs on.
Session& session(sqlite3_context* c);

// A string argument as bytes in the session's set: TEXT is converted from UTF-8, BLOB is
// taken as it is. On failure the SQL error is already set and false is returned.
struct Bytes {
  std::string data;
  bool isNull = false;
  bool isBlob = false;
  const uint8_t* ptr() const { return reinterpret_cast<const uint8_t*>(data.data()); }
  uint64_t size() const { return data.size(); }
};
bool argBytes(sqlite3_context* c, sqlite3_value* v, Bytes& out);
// The same, with the function and argument named in error messages: what "instr: needle"
// gives "instr: needle is not valid UTF-8 (byte 3)".
bool argBytes(sqlite3_context* c, sqlite3_value* v, const char* what, Bytes& out);

// An integer argument that must fit the kernels' signed or unsigned 32-bit range; sets an
// SQL error naming the function and argument otherwise: what "instr: occurrence" gives
// "instr: occurrence must be an integer". NULL gives isNull. Integers, floats with an integral
// value and TEXT holding a decimal integer are accepted; nothing is truncated or wraps around.
bool argInt32(sqlite3_context* c, sqlite3_value* v, const char* what, int32_t& out, bool& isNull);
bool argUInt32(sqlite3_context* c, sqlite3_value* v, const char* what, uint32_t& out, bool& isNull);

// Returns bytes in the session's set: as a BLOB when asBlob, else converted to UTF-8 TEXT.
// Bytes that are not valid in the set raise an SQL error (a BLOB argument gets them as
// they are).
void resultBytes(sqlite3_context* c, const void* p, uint64_t n, bool asBlob);

// Converts bytes in the session's set to UTF-8. False when they are not valid in the set;
// then *errorOffset (when given) is the byte offset of the first bad character.
bool toUtf8(const Session& s, const void* p, uint64_t n, std::string& out,
            uint64_t* errorOffset = nullptr);

// Sets an SQL error "fn: message".
void error(sqlite3_context* c, const char* fn, const std::string& message);

// Runs the body of an SQL function so that nothing throws into SQLite: an allocation
// failure becomes SQLITE_NOMEM, any other exception an SQL error naming fn.
template <class F>
void guard(sqlite3_context* c, const char* fn, F&& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(c);
  } catch (...) {
    error(c, fn, "internal error");
  }
}

// ---- Length semantics ----
const char* semanticsName(Semantics s);
// Parses 'char', 'byte', 'codepoint', 'composed', 'codeunit' (case-insensitive).
bool parseSemantics(const char* text, Semantics& out);
// The session's set is in a Unicode class whose kernels honour code points and composed
// characters: the UTF-8 family or big-endian UTF-16.
bool unicodeClass(const Session& s);
// The set has no one-byte characters (UTF-16, UCS-2, UTF-32): byte-wise LIKE is refused.
bool noOneByteCharacters(const Session& s);
// Empty when the session's semantics changes what the kernels do in its set; otherwise a
// short note saying why it does not.
std::string semanticsNote(const Session& s);
// The option bits of the session's semantics for the positions and lengths of INSTR and
// SUBSTR: 'byte' 0x10, 'codepoint' 0x2000, 'composed' 0x4000, 'codeunit' 0x1000 in the
// UTF-32 set (elsewhere code units are the set's characters or do not apply: 0).
uint32_t unitOptions(const Session& s);

// ---- Registration ----
// Each subsystem's file registers its functions through one of these at static start-up.
// The functions run, in no fixed order, for every connection the extension is loaded on.
using RegisterFn = int (*)(sqlite3* db, Session* s);
struct Registrar {
  explicit Registrar(RegisterFn fn);
};

// sqlite3_create_function_v2 with the session as user data, holding a reference on it so
// that the session lives as long as one of its functions is registered. Returns SQLite's
// result code.
int createFunction(sqlite3* db, Session* s, const char* name, int nArg, int flags,
                   void (*fn)(sqlite3_context*, int, sqlite3_value**));

// Registers nls_session, nls_charsets, nls_encode, nls_decode, ascii and chr (ext.cpp).
int registerCore(sqlite3* db, Session* s);

// Sets up a connection: a fresh session (AL32UTF8, binary, 'char') and every function.
int initConnection(sqlite3* db, char** errorMessage);

}  // namespace lxkhost

// The entry points: the one SQLite derives from the file name lxksqlite.so, and the
// generic one.
extern "C" {
int sqlite3_lxksqlite_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api);
int sqlite3_extension_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api);
}

#endif  // LXK_HOST_H
