// instr(s, sub [, position [, occurrence]]): the position of the occurrence-th occurrence
// of sub in s, searching forward from position (default 1) or, for a negative position,
// backward from that far from the end; 0 when there is none. Positions are in the
// session's length semantics; matching follows its collation. A NULL argument gives NULL;
// an occurrence below 1 is an error.
#include <stdint.h>

#include <string>

#include "host.h"

namespace lxkhost {

void fnInstr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "instr", [&](Call& call) {
    Arg s, sub;
    if (!stringArg(call, argv[0], "string", 0, s)) return;
    if (!constantArg(call, argv, 1, "search string", sub)) return;
    // No string SQLite holds is 2^31 bytes long, so a position beyond the 32-bit range
    // finds nothing and is clamped, not refused.
    int64_t position = 1, occurrence = 1;
    bool nullPosition = false, nullOccurrence = false;
    if (argc > 2 && !int64Arg(call, argv[2], "position", position, nullPosition)) return;
    if (argc > 3) {
      if (!int64Arg(call, argv[3], "occurrence", occurrence, nullOccurrence)) return;
      if (!nullOccurrence && occurrence < 1)
        return call.fail("occurrence",
                         "must be at least 1 (got " + std::to_string(occurrence) + ")");
    }
    if (s.isNull || sub.isNull || nullPosition || nullOccurrence) return sqlite3_result_null(c);
    if (position > INT32_MAX) position = INT32_MAX;
    if (position < INT32_MIN) position = INT32_MIN;
    Session& ss = call.s;
    const int64_t r = lxkInstr(s.ptr(), s.size(), sub.ptr(), sub.size(),
                               static_cast<int32_t>(position), static_cast<uint64_t>(occurrence),
                               lxkcommon::unitOptions(ss), &ss.handle, &ss.ctx);
    sqlite3_result_int64(c, r);
  });
}

}  // namespace lxkhost
