// instr(s, sub [, position [, occurrence]]): the position of the occurrence-th occurrence
// of sub in s, searching forward from position (default 1) or, for a negative position,
// backward from that far from the end; 0 when there is none. Positions are in the
// session's length semantics; matching follows its collation.
#include <stdint.h>

#include "host.h"
#include "lxk/lxk.h"

namespace lxkhost {
namespace {

void instr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "instr", [&] {
    Bytes s, sub;
    if (!argBytes(c, argv[0], "instr: string", s)) return;
    if (!argBytes(c, argv[1], "instr: search string", sub)) return;
    int32_t position = 1;
    uint32_t occurrence = 1;
    bool nullPosition = false, nullOccurrence = false;
    if (argc > 2 && !argInt32(c, argv[2], "instr: position", position, nullPosition)) return;
    if (argc > 3) {
      sqlite3_value* v = argv[3];
      if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) < 1) {
        error(c, "instr", "occurrence must be at least 1");
        return;
      }
      if (!argUInt32(c, v, "instr: occurrence", occurrence, nullOccurrence)) return;
      if (!nullOccurrence && occurrence < 1) {
        error(c, "instr", "occurrence must be at least 1");
        return;
      }
    }
    if (s.isNull || sub.isNull || nullPosition || nullOccurrence) {
      sqlite3_result_null(c);
      return;
    }
    Session& ss = session(c);
    const int64_t r = lxkInstr(s.ptr(), s.size(), sub.ptr(), sub.size(), position, occurrence,
                               unitOptions(ss), &ss.handle, &ss.ctx);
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
