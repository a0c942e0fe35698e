// upper, lower and initcap in the session's character set and collation. A NULL string
// gives NULL; a BLOB argument gives a BLOB.
#include <string.h>

#include <string>
#include <vector>

#include "frame/nls.h"
#include "host.h"
#include "lxk/lxk.h"

namespace lxkhost {

namespace {

uint64_t lengthLimit(sqlite3_context* c) {
  return static_cast<uint64_t>(
      sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LENGTH, -1));
}

// Room a case conversion may need: full mappings give at most three characters for one,
// and shift-sensitive sets may add a shift byte on either side of each.
uint64_t caseCapacity(const Session& s, uint64_t n) {
  const uint64_t per = (s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE) ? 9 : 3;
  return n * per + 16;
}

// upper(s), lower(s), initcap(s).
template <int Which>
void caseFn(sqlite3_context* c, int, sqlite3_value** argv) {
  static const char* const names[] = {"upper", "lower", "initcap"};
  const char* fn = names[Which];
  guard(c, fn, [&] {
    Bytes b;
    if (!argBytes(c, argv[0], fn, b)) return;
    if (b.isNull) {
      sqlite3_result_null(c);
      return;
    }
    Session& s = session(c);
    uint64_t cap = caseCapacity(s, b.size());
    if (cap > lengthLimit(c) * 3 + 16) cap = lengthLimit(c) * 3 + 16;
    std::string out(cap ? cap : 1, '\0');
    uint64_t n;
    s.ctx.status = 0;
    if (Which == 2) {
      uint32_t err = 0;
      n = lxkInitcap(out.data(), out.size(), b.ptr(), b.size(), &err, &s.handle, &s.ctx);
    } else {
      uint32_t options = Which == 0 ? LXK_CASE_UPPER : LXK_CASE_LOWER;
      if (s.linguistic()) options |= LXK_CASE_LINGUISTIC;
      n = lxkToUL(out.data(), out.size(), b.ptr(), b.size(), options, nullptr, &s.handle, &s.ctx);
    }
    if (s.ctx.status == LXK_STATUS_OUTPUT_CUT) {
      error(c, fn, "result too large");
      return;
    }
    resultBytes(c, out.data(), n, b.isBlob);
  });
}

int registerEdit(sqlite3* db, Session* s) {
  // Every function depends on the session: not deterministic.
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  int rc = SQLITE_OK;
  auto add = [&](const char* name, int nArg, void (*f)(sqlite3_context*, int, sqlite3_value**)) {
    if (rc == SQLITE_OK) rc = createFunction(db, s, name, nArg, flags, f);
  };
  add("upper", 1, caseFn<0>);
  add("lower", 1, caseFn<1>);
  add("initcap", 1, caseFn<2>);
  return rc;
}

const Registrar registrar(registerEdit);

}  // namespace

}  // namespace lxkhost
