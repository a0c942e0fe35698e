// The REGEXP functions in the session's set and collation:
//   regexp_like(s, pat [, flags])
//   regexp_count(s, pat [, position [, flags]])
//   regexp_instr(s, pat [, position [, occurrence [, return_option [, flags [, subexpr]]]]])
//   regexp_substr(s, pat [, position [, occurrence [, flags [, subexpr]]]])
//   regexp_replace(s, pat [, replacement [, position [, occurrence [, flags]]]])
//   regexp(pat, s), which SQLite calls for "s REGEXP pat"
//   nls_regexp_limits([time [, stack]])
// and the same five over a stored BLOB of UTF-16 (big-endian) text, read in chunks through
// sqlite3_blob_open/sqlite3_blob_read without loading it:
//   regexp_like_blob(table, column, rowid, pat [, flags [, schema]]), regexp_count_blob,
//   regexp_instr_blob, regexp_substr_blob, regexp_replace_blob (their own arguments after pat
//   as in the plain forms, then schema).
// The compiled pattern is kept per statement (sqlite3_get_auxdata), reused while the
// session, the limits and the flags allow it.
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host.h"
#include "lxk/session.h"
#include "regexp.h"

namespace lxkhost {
namespace {

using lxkcommon::engineCode;
using lxkcommon::engineMessage;

// A compiled pattern as a statement keeps it.
struct Compiled {
  RegexpPattern rec{};
  std::string pattern, flags;
  uint64_t epoch = 0;
  uint16_t tableIndex = 0;
  RegexpLimits limits;
  ~Compiled() { lxkRegexpFree(&rec, 0, nullptr, nullptr); }
};

void dropCompiled(void* p) {
  delete static_cast<Compiled*>(p);
}

// The match parameters (ASCII letters whatever the set), checked here so that the message
// can name the letter.
bool flagsArg(Call& call, sqlite3_value* v, std::string& out, bool& isNull) {
  isNull = sqlite3_value_type(v) == SQLITE_NULL;
  out.clear();
  if (isNull) return true;
  const unsigned char* t = sqlite3_value_text(v);
  const int n = sqlite3_value_bytes(v);
  if (!t && n) return call.noMemory(), false;
  out.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == 0 || !strchr("cinmx", out[i])) {
      call.fail("match parameter", "invalid letter '" + lxkcommon::escaped(&out[i], 1) +
                                       "' (expected c, i, n, m or x)");
      return false;
    }
  return true;
}

// The compiled pattern for this row: the statement's when the session, limits, pattern
// and flags allow it, else compiled now and handed to SQLite. Null with the error set when
// the pattern does not compile.
const Compiled* compiled(Call& call, int patternArg, const Arg& pattern, const std::string& flags,
                         const CharsetHandle& handle, NlsContext& ctx) {
  const RegexpLimits limits = call.s.regexpLimits;
  auto* kept = static_cast<Compiled*>(sqlite3_get_auxdata(call.c, patternArg));
  if (kept && kept->epoch == call.s.epoch && kept->tableIndex == handle.tableIndex &&
      kept->limits.time == limits.time && kept->limits.stack == limits.stack &&
      kept->pattern.size() == pattern.n && !memcmp(kept->pattern.data(), pattern.p, pattern.n) &&
      (kept->flags == flags || lxkRegexpReusable(&kept->rec, pattern.p, pattern.n, 0, flags.data(),
                                                 flags.size(), 0, nullptr, &handle)))
    return kept;
  // Owned here until SQLite takes it: copying the pattern or compiling it may throw bad_alloc.
  std::unique_ptr<Compiled> fresh(new Compiled);
  fresh->pattern.assign(reinterpret_cast<const char*>(pattern.p), pattern.n);
  fresh->flags = flags;
  fresh->epoch = call.s.epoch;
  fresh->tableIndex = handle.tableIndex;
  fresh->limits = limits;
  const RegexpSettings settings{nullptr, nullptr, limits.time, limits.stack};
  const int32_t rc = lxkRegexpComp(&fresh->rec, pattern.p, pattern.n, 0, flags.data(), flags.size(),
                                   0, &settings, &handle, &ctx);
  if (rc != 0) {
    if (rc == LXK_RE_ERR_NO_MEMORY) return call.noMemory(), nullptr;
    call.fail("pattern",
              rc == LXK_RE_ERR_DATA ? "not text of the character set" : engineMessage(rc));
    return nullptr;
  }
  // SQLite owns it from here: it frees it when the statement ends, after this row when the
  // pattern is not constant, or at once when it cannot keep it.
  Compiled* owned = fresh.release();
  sqlite3_set_auxdata(call.c, patternArg, owned, dropCompiled);
  if (sqlite3_get_auxdata(call.c, patternArg) != owned) {
    call.noMemory();
    return nullptr;
  }
  return owned;
}

// A count argument with a minimum; values beyond 32 bits are clamped (no string is that
// long). False with the error set when it is not an integer or below the minimum.
bool countArg(Call& call, sqlite3_value* v, const char* name, int64_t minimum, uint32_t& out,
              bool& isNull) {
  int64_t x = 0;
  if (!int64Arg(call, v, name, x, isNull)) return false;
  if (isNull) return true;
  if (x < minimum) {
    call.fail(name,
              "must be at least " + std::to_string(minimum) + " (got " + std::to_string(x) + ")");
    return false;
  }
  out = x > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(x);
  return true;
}

// Turns an engine status left by a kernel into an SQL error; false when there was one.
bool checkStatus(Call& call, const NlsContext& ctx, const char* argument) {
  const int32_t code = engineCode(ctx.status);
  if (code == 0) return true;
  if (code == LXK_RE_ERR_NO_MEMORY) return call.noMemory(), false;
  call.fail(argument, engineMessage(code));
  return false;
}

// Where each argument of a function sits (-1: it has none).
struct Roles {
  int string, pattern, position = -1, occurrence = -1, returnOption = -1, flags = -1, subexpr = -1,
                       replacement = -1;
};

struct Values {
  Arg rep;
  std::string flags;
  uint32_t position = 1, occurrence = 1, returnOption = 0, subexpr = 0;
  bool anyNull = false;
};

// Reads the arguments after the string and the pattern (the replacement too when asked).
bool readValues(Call& call, int argc, sqlite3_value** argv, const Roles& a, Values& k,
                bool replacement = true) {
  bool isNull = false;
  auto has = [&](int i) { return i >= 0 && i < argc; };
  if (replacement && has(a.replacement) &&
      !stringArg(call, argv[a.replacement], "replacement", 2, k.rep))
    return false;
  if (has(a.position)) {
    if (!countArg(call, argv[a.position], "position", 1, k.position, isNull)) return false;
    k.anyNull |= isNull;
  }
  if (a.replacement >= 0) k.occurrence = 0;
  if (has(a.occurrence)) {
    const int64_t minimum = a.replacement >= 0 ? 0 : 1;
    if (!countArg(call, argv[a.occurrence], "occurrence", minimum, k.occurrence, isNull))
      return false;
    k.anyNull |= isNull;
  }
  if (has(a.returnOption)) {
    if (!countArg(call, argv[a.returnOption], "return option", 0, k.returnOption, isNull))
      return false;
    k.anyNull |= isNull;
  }
  if (has(a.subexpr)) {
    if (!countArg(call, argv[a.subexpr], "subexpression", 0, k.subexpr, isNull)) return false;
    if (k.subexpr > 9)
      return call.fail("subexpression",
                       "must be at most 9 (got " + std::to_string(k.subexpr) + ")"),
             false;
    k.anyNull |= isNull;
  }
  if (has(a.flags)) {
    if (!flagsArg(call, argv[a.flags], k.flags, isNull)) return false;
    k.anyNull |= isNull;
  }
  return true;
}

enum class Op { Like, Count, Instr, Substr, Replace };

void* hostAlloc(void*, uint64_t n) {
  return sqlite3_malloc64(n);
}

// The plain forms on a string in the session's set.
template <Op op>
void plain(sqlite3_context* c, int argc, sqlite3_value** argv, const char* fn, const Roles& a) {
  run(c, fn, [&](Call& call) {
    Session& s = call.s;
    Arg str, pat;
    Values k;
    if (!stringArg(call, argv[a.string], "string", 0, str)) return;
    if (!stringArg(call, argv[a.pattern], "pattern", 1, pat)) return;
    if (!readValues(call, argc, argv, a, k)) return;
    if (str.isNull || pat.isNull || k.anyNull) return sqlite3_result_null(c);
    const Compiled* p = compiled(call, a.pattern, pat, k.flags, s.handle, s.ctx);
    if (!p) return;
    s.ctx.status = 0;
    const uint16_t sub = static_cast<uint16_t>(k.subexpr);
    if constexpr (op == Op::Like) {
      const int32_t r = lxkRegexpLike(&p->rec, str.p, str.n, &s.handle, &s.ctx);
      if (checkStatus(call, s.ctx, "string")) sqlite3_result_int(c, r);
    } else if constexpr (op == Op::Count) {
      const uint64_t r = lxkRegexpCount(&p->rec, str.p, str.n, k.position, &s.handle, &s.ctx);
      if (checkStatus(call, s.ctx, "string")) sqlite3_result_int64(c, static_cast<int64_t>(r));
    } else if constexpr (op == Op::Instr) {
      const uint64_t r =
          lxkRegexpInstrNSub(&p->rec, str.p, str.n, k.position, k.occurrence, sub,
                             static_cast<uint16_t>(k.returnOption), &s.handle, &s.ctx);
      if (checkStatus(call, s.ctx, "string")) sqlite3_result_int64(c, static_cast<int64_t>(r));
    } else if constexpr (op == Op::Substr) {
      uint8_t* out = nullptr;
      uint64_t r = lxkRegexpSubstrNSub(&p->rec, &out, 0, str.p, str.n, k.position, k.occurrence,
                                       sub, &s.handle, &s.ctx);
      if (!checkStatus(call, s.ctx, "string")) return;
      if (!out && s.ctx.status == LXK_STATUS_OUTPUT_CUT) {
        // No pointer keeps a double-byte run's shift state: a copy, with room for the
        // shift-out and shift-in it may add.
        std::string buf(str.n + 4, '\0');
        out = reinterpret_cast<uint8_t*>(buf.data());
        r = lxkRegexpSubstrNSub(&p->rec, &out, buf.size(), str.p, str.n, k.position, k.occurrence,
                                sub, &s.handle, &s.ctx);
        if (checkStatus(call, s.ctx, "string")) result(call, buf.data(), r, str.isBlob);
        return;
      }
      // No match is NULL; an empty match is '' (the pointer tells them apart).
      if (!out) return sqlite3_result_null(c);
      result(call, out, r, str.isBlob);
    } else {
      uint8_t* out = nullptr;
      const bool none = k.rep.isNull || a.replacement >= argc;
      const uint64_t r = lxkRegexpReplace(&p->rec, &out, 0, str.p, str.n, none ? nullptr : k.rep.p,
                                          none ? 0 : k.rep.n, k.position, k.occurrence, hostAlloc,
                                          nullptr, &s.handle, &s.ctx);
      if (checkStatus(call, s.ctx, "string") && out)
        result(call, out, r, str.isBlob || (!none && k.rep.isBlob));
      sqlite3_free(out);
    }
  });
}

// ---- Large objects ----

struct Blob {
  sqlite3_blob* blob = nullptr;
  int size = 0;
  int failed = 0;   // the SQLite code of the first failed read
  std::string out;  // what writeFn received
  ~Blob() {
    if (blob) sqlite3_blob_close(blob);
  }
};

uint16_t blobRead(uint64_t offset, uint64_t* count, void* buffer, uint64_t bufferSize,
                  void* context, uint64_t) {
  Blob& b = *static_cast<Blob*>(context);
  const uint64_t size = static_cast<uint64_t>(b.size);
  const uint64_t n = offset >= size ? 0 : std::min({*count, bufferSize, size - offset});
  if (n) {
    const int rc = sqlite3_blob_read(b.blob, buffer, static_cast<int>(n), static_cast<int>(offset));
    if (rc != SQLITE_OK) {
      if (!b.failed) b.failed = rc;
      return 1;
    }
  }
  *count = n;
  return 0;
}

uint16_t blobWrite(uint64_t offset, uint64_t* count, void* buffer, uint64_t, void* context,
                   uint64_t) {
  Blob& b = *static_cast<Blob*>(context);
  if (offset + *count > b.out.size()) b.out.resize(offset + *count);
  if (*count) memcpy(b.out.data() + offset, buffer, *count);
  return 0;
}

uint16_t blobLength(void* context, uint64_t* bytes, uint64_t* chars) {
  const Blob& b = *static_cast<const Blob*>(context);
  *bytes = static_cast<uint64_t>(b.size);
  *chars = *bytes / 2;
  return 0;
}

// An identifier quoted for SQL ("" inside doubled), so that no name changes the statement.
std::string quoted(const char* name) {
  std::string q = "\"";
  for (const char* p = name; *p; ++p) q += *p == '"' ? std::string("\"\"") : std::string(1, *p);
  return q + "\"";
}

// Opens the BLOB at (schema, table, column, rowid); false with the error set (or the
// result NULL) when it is not a stored BLOB.
bool openBlob(Call& call, sqlite3_value** argv, int schemaArg, int argc, Blob& b) {
  for (int i = 0; i < 3; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(call.c), false;
  const char* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const char* column = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const char* schema = schemaArg < argc && sqlite3_value_type(argv[schemaArg]) != SQLITE_NULL
                           ? reinterpret_cast<const char*>(sqlite3_value_text(argv[schemaArg]))
                           : "main";
  if (!table || !column || !schema) return call.noMemory(), false;
  if (sqlite3_value_type(argv[2]) != SQLITE_INTEGER)
    return call.fail("rowid", "must be an integer"), false;
  const sqlite3_int64 rowid = sqlite3_value_int64(argv[2]);
  sqlite3* db = sqlite3_context_db_handle(call.c);
  const std::string where =
      lxkcommon::escaped(table, strlen(table)) + "." + lxkcommon::escaped(column, strlen(column));
  // The value's type in that row: a BLOB holds UTF-16 bytes as stored; TEXT is refused.
  const std::string sql = "SELECT typeof(" + quoted(column) + ") FROM " + quoted(schema) + "." +
                          quoted(table) + " WHERE rowid = ?1";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    call.fail("table", "cannot read " + where + ": " + sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_int64(st, 1, rowid);
  const int rc = sqlite3_step(st);
  const std::string type = rc == SQLITE_ROW && sqlite3_column_text(st, 0)
                               ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                               : "";
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW)
    return call.fail("rowid", "no row " + std::to_string(rowid) + " in " + where), false;
  if (type == "null") return sqlite3_result_null(call.c), false;
  if (type != "blob")
    return call.fail("column", where + " holds " + type + ", not a BLOB of UTF-16 text"), false;
  if (sqlite3_blob_open(db, schema, table, column, rowid, 0, &b.blob) != SQLITE_OK)
    return call.fail("table", std::string("cannot open the BLOB: ") + sqlite3_errmsg(db)), false;
  b.size = sqlite3_blob_bytes(b.blob);
  if (b.size % 2)
    return call.fail("column", where + " holds an odd number of bytes, not UTF-16 text"), false;
  return true;
}

// UTF-8 TEXT (or a BLOB, taken as UCS2 bytes) in the UCS2 set of the LOB forms.
bool ucs2Arg(Call& call, sqlite3_value* v, const char* name, const CharsetHandle& h,
             std::string& out, bool& isNull) {
  isNull = sqlite3_value_type(v) == SQLITE_NULL;
  if (isNull) return true;
  const void* t =
      sqlite3_value_type(v) == SQLITE_BLOB ? sqlite3_value_blob(v) : sqlite3_value_text(v);
  const uint64_t n = static_cast<uint64_t>(sqlite3_value_bytes(v));
  if (!t && n) return call.noMemory(), false;
  if (sqlite3_value_type(v) == SQLITE_BLOB) return out.assign(static_cast<const char*>(t), n), true;
  out.assign(4 * n + 4, '\0');
  uint64_t m = 0;
  if (lxnFromUtf8(&h, t, n, out.data(), out.size(), &m, nullptr) != LXN_OK)
    return call.fail(name, "not valid UTF-8, or a character UCS2 does not have"), false;
  out.resize(m);
  return true;
}

// The LOB forms: the pattern compiled for a UCS2 handle under the session's collation.
template <Op op>
void lob(sqlite3_context* c, int argc, sqlite3_value** argv, const char* fn, const Roles& a,
         int schemaArg) {
  run(c, fn, [&](Call& call) {
    Session& s = call.s;
    CharsetHandle h{};
    NlsContext ctx{};
    if (lxnOpen("UCS2", s.collation.empty() ? nullptr : s.collation.c_str(), &h, &ctx) != LXN_OK)
      return call.fail(nullptr, "the UCS2 set is not available");
    std::string patBytes, repBytes;
    bool patNull = false, repNull = true;
    if (!ucs2Arg(call, argv[a.pattern], "pattern", h, patBytes, patNull)) return;
    if (a.replacement >= 0 && a.replacement < argc &&
        !ucs2Arg(call, argv[a.replacement], "replacement", h, repBytes, repNull))
      return;
    Values k;
    if (!readValues(call, argc, argv, a, k, false)) return;
    if (patNull || k.anyNull) return sqlite3_result_null(c);
    Blob b;
    if (!openBlob(call, argv, schemaArg, argc, b)) return;
    Arg pat;
    pat.p = reinterpret_cast<const uint8_t*>(patBytes.data());
    pat.n = patBytes.size();
    const Compiled* p = compiled(call, a.pattern, pat, k.flags, h, ctx);
    if (!p) return;
    LobAccess access{4096, blobRead, &b, blobWrite, &b, blobLength};
    ctx.status = 0;
    const uint16_t sub = static_cast<uint16_t>(k.subexpr);
    auto done = [&]() {
      if (b.failed == SQLITE_ABORT)
        return call.fail(nullptr, "the row changed while it was read"), false;
      return checkStatus(call, ctx, "column");
    };
    if constexpr (op == Op::Like) {
      const int32_t r = lxkRegexpLikeLob(&p->rec, &access, &h, &ctx);
      if (done()) sqlite3_result_int(c, r);
    } else if constexpr (op == Op::Count) {
      const uint64_t r = lxkRegexpCountLob(&p->rec, &access, k.position, &h, &ctx);
      if (done()) sqlite3_result_int64(c, static_cast<int64_t>(r));
    } else if constexpr (op == Op::Instr) {
      const uint64_t r = lxkRegexpInstrLobNSub(&p->rec, &access, k.position, k.occurrence, sub,
                                               static_cast<uint16_t>(k.returnOption), &h, &ctx);
      if (done()) sqlite3_result_int64(c, static_cast<int64_t>(r));
    } else if constexpr (op == Op::Substr) {
      const uint64_t r =
          lxkRegexpSubstrLobNSub(&p->rec, &access, k.position, k.occurrence, sub, &h, &ctx);
      if (!done()) return;
      // No output is no match or an empty one: where the match starts tells them apart.
      if (r == 0 && b.out.empty()) {
        const uint64_t at =
            lxkRegexpInstrLobNSub(&p->rec, &access, k.position, k.occurrence, sub, 0, &h, &ctx);
        if (!done()) return;
        if (at == 0) return sqlite3_result_null(c);
      }
      sqlite3_result_blob64(c, b.out.data(), b.out.size(), SQLITE_TRANSIENT);
    } else {
      lxkRegexpReplaceLob(&p->rec, &access, repNull ? nullptr : repBytes.data(),
                          repNull ? 0 : repBytes.size(), k.position, k.occurrence, &h, &ctx);
      if (done()) sqlite3_result_blob64(c, b.out.data(), b.out.size(), SQLITE_TRANSIENT);
    }
  });
}

// Argument roles: string, pattern, position, occurrence, return option, flags, subexpr,
// replacement. The LOB forms put table, column and rowid in front and the schema last.
constexpr Roles kLike{0, 1, -1, -1, -1, 2};
constexpr Roles kCount{0, 1, 2, -1, -1, 3};
constexpr Roles kInstr{0, 1, 2, 3, 4, 5, 6};
constexpr Roles kSubstr{0, 1, 2, 3, -1, 4, 5};
constexpr Roles kReplace{0, 1, 3, 4, -1, 5, -1, 2};
constexpr Roles kRegexp{1, 0};
constexpr Roles onBlob(Roles a) {
  auto up = [](int i) { return i < 0 ? i : i + 2; };
  return Roles{-1,          up(a.pattern), up(a.position),   up(a.occurrence), up(a.returnOption),
               up(a.flags), up(a.subexpr), up(a.replacement)};
}

}  // namespace

void fnRegexpLike(sqlite3_context* c, int n, sqlite3_value** v) {
  plain<Op::Like>(c, n, v, "regexp_like", kLike);
}
void fnRegexpCount(sqlite3_context* c, int n, sqlite3_value** v) {
  plain<Op::Count>(c, n, v, "regexp_count", kCount);
}
void fnRegexpInstr(sqlite3_context* c, int n, sqlite3_value** v) {
  plain<Op::Instr>(c, n, v, "regexp_instr", kInstr);
}
void fnRegexpSubstr(sqlite3_context* c, int n, sqlite3_value** v) {
  plain<Op::Substr>(c, n, v, "regexp_substr", kSubstr);
}
void fnRegexpReplace(sqlite3_context* c, int n, sqlite3_value** v) {
  plain<Op::Replace>(c, n, v, "regexp_replace", kReplace);
}
void fnRegexp(sqlite3_context* c, int n, sqlite3_value** v) {
  plain<Op::Like>(c, n, v, "regexp", kRegexp);
}
// The schema is the last argument a LOB form takes.
void fnRegexpLikeBlob(sqlite3_context* c, int n, sqlite3_value** v) {
  lob<Op::Like>(c, n, v, "regexp_like_blob", onBlob(kLike), 5);
}
void fnRegexpCountBlob(sqlite3_context* c, int n, sqlite3_value** v) {
  lob<Op::Count>(c, n, v, "regexp_count_blob", onBlob(kCount), 6);
}
void fnRegexpInstrBlob(sqlite3_context* c, int n, sqlite3_value** v) {
  lob<Op::Instr>(c, n, v, "regexp_instr_blob", onBlob(kInstr), 9);
}
void fnRegexpSubstrBlob(sqlite3_context* c, int n, sqlite3_value** v) {
  lob<Op::Substr>(c, n, v, "regexp_substr_blob", onBlob(kSubstr), 8);
}
void fnRegexpReplaceBlob(sqlite3_context* c, int n, sqlite3_value** v) {
  lob<Op::Replace>(c, n, v, "regexp_replace_blob", onBlob(kReplace), 8);
}

// nls_regexp_limits([time [, stack]]): sets the connection's limits (NULL keeps one) and
// returns them as JSON.
void fnRegexpLimits(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "nls_regexp_limits", [&](Call& call) {
    RegexpLimits l = call.s.regexpLimits;
    const char* names[2] = {"time", "stack"};
    uint32_t* fields[2] = {&l.time, &l.stack};
    for (int i = 0; i < argc; ++i) {
      bool isNull = false;
      uint32_t x = 0;
      if (!countArg(call, argv[i], names[i], 1, x, isNull)) return;
      if (!isNull) *fields[i] = x;
    }
    call.s.regexpLimits = l;
    const std::string json =
        "{\"time\":" + std::to_string(l.time) + ",\"stack\":" + std::to_string(l.stack) + "}";
    sqlite3_result_text(c, json.c_str(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
  });
}

}  // namespace lxkhost
