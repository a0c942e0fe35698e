// Shared machinery of the SQLite extension: the per-connection session (character set,
// collation, length semantics), argument conversion into the session's set, results back
// out, and registration of each subsystem's SQL functions.
#ifndef LXK_HOST_H
#define LXK_HOST_H

#include <sqlite3.h>
#include <stdint.h>

#include <string>

#include "lxk/records.h"

namespace lxkhost {

enum class Semantics { Char, Byte, CodePoint, Composed, CodeUnit };

// What a connection has in force; one per connection, passed as the functions' user data.
struct Session {
  CharsetHandle handle{};
  NlsContext ctx{};
  std::string charset;    // canonical set name
  std::string collation;  // BCP 47 tag, empty for binary
  Semantics semantics = Semantics::Char;
  bool linguistic() const { return !collation.empty(); }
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

// An integer argument that must fit the kernels' signed or unsigned 32-bit range; sets an
// SQL error naming the function and argument otherwise. NULL gives isNull.
bool argInt32(sqlite3_context* c, sqlite3_value* v, const char* what, int32_t& out, bool& isNull);
bool argUInt32(sqlite3_context* c, sqlite3_value* v, const char* what, uint32_t& out,
               bool& isNull);

// Returns bytes in the session's set: as a BLOB when asBlob, else converted to UTF-8 TEXT.
void resultBytes(sqlite3_context* c, const void* p, uint64_t n, bool asBlob);

// Sets an SQL error "fn: message".
void error(sqlite3_context* c, const char* fn, const std::string& message);

// Each subsystem's file registers its functions through one of these at static start-up.
using RegisterFn = int (*)(sqlite3* db, Session* s);
struct Registrar {
  explicit Registrar(RegisterFn fn);
};

}  // namespace lxkhost

#endif  // LXK_HOST_H
