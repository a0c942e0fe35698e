// instr(s, sub [, position [, occurrence]]): the position of the occurrence-th occurrence
// of sub in s, searching forward from position (default 1) or, for a negative position,
// backward from that far from the end; 0 when there is none. Positions are in the
// session's length semantics; matching follows its collation. A NULL argument gives NULL;
// an occurrence below 1 is an error.
#include <stdint.h>

#include <string>

#include "host.h"
#include "lxk/lxk.h"

namespace lxkhost {
namespace {

// An integer argument as a 64-bit value. INTEGER values are taken as they are (no string
// SQLite holds is 2^31 bytes long, so a position beyond the 32-bit range finds nothing and
// is clamped, not refused); floats with an integral value and decimal text go through
// argInt32, which names the argument in its error.
bool argWide(sqlite3_context* c, sqlite3_value* v, const char* what, int64_t& out, bool& isNull) {
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    isNull = false;
    out = sqlite3_value_int64(v);
    return true;
  }
  int32_t x = 0;
  if (!argInt32(c, v, what, x, isNull)) return false;
  out = x;
  return true;
}

void instr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "instr", [&] {
    Bytes s, sub;
    if (!argBytes(c, argv[0], "instr: string", s)) return;
    if (!argBytes(c, argv[1], "instr: search string", sub)) return;
    int64_t position = 1, occurrence = 1;
    bool nullPosition = false, nullOccurrence = false;
    if (argc > 2 && !argWide(c, argv[2], "instr: position", position, nullPosition)) return;
    if (argc > 3) {
      if (!argWide(c, argv[3], "instr: occurrence", occurrence, nullOccurrence)) return;
      if (!nullOccurrence && occurrence < 1) {
        error(c, "instr", "occurrence must be at least 1 (got " + std::to_string(occurrence) + ")");
        return;
      }
    }
    if (s.isNull || sub.isNull || nullPosition || nullOccurrence) {
      sqlite3_result_null(c);
      return;
    }
    if (position > INT32_MAX) position = INT32_MAX;
    if (position < INT32_MIN) position = INT32_MIN;
    Session& ss = session(c);
    const int64_t r =
        lxkInstr(s.ptr(), s.size(), sub.ptr(), sub.size(), static_cast<int32_t>(position),
                 static_cast<uint64_t>(occurrence), unitOptions(ss), &ss.handle, &ss.ctx);
    sqlite3_result_int64(c, r);
  });
}

int registerInstr(sqlite3* db, Session* s) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  int rc = SQLITE_OK;
  for (int n = 2; n <= 4 && rc == SQLITE_OK; ++n)
    rc = createFunction(db, s, "instr", n, flags, instr);
  return rc;
}

const Registrar kRegisterInstr(registerInstr);

}  // namespace
}  // namespace lxkhost
