// The REGEXP functions over a large object of UTF-16 (big-endian) text, read in chunks
// through the server's large-object functions without loading it:
//   regexp_like_lo(loid, pat [, flags]), regexp_count_lo(loid, pat [, position [, flags]]),
//   regexp_instr_lo(loid, pat [, position [, occurrence [, return_option [, flags [, subexpr]]]]]),
//   regexp_substr_lo(loid, pat [, position [, occurrence [, flags [, subexpr]]]]) (text),
//   regexp_replace_lo(loid, pat [, replacement [, position [, occurrence [, flags]]]]) (bytea
//   of UTF-16BE, as the large object holds it, for lo_from_bytea).
// Positions count UTF-16 units; the pattern is compiled for the UCS2 set under lxk.collation.
//
// The large object is opened by be_lo_open, so that PostgreSQL's own checks apply (a missing
// object is 42704, a reader without SELECT on it 42501 unless lo_compat_privileges). The
// kernel reads through callbacks that never let a PostgreSQL error cross its frames: a read
// that raises is caught in the callback, reported to the kernel as a failed read, and raised
// again once the kernel has returned. Nothing here holds a C++ object while an error may be
// raised.
extern "C" {
// clang-format off
#include "postgres.h"
// clang-format on
#include "fmgr.h"
#include "libpq/be-fsstubs.h"
#include "libpq/libpq-fs.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/fmgrprotos.h"
#include "utils/guc.h"
#include "utils/memutils.h"
}

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "lxk/lxk.h"
#include "lxk/session.h"
#include "messages.h"
#include "pg.h"
#include "regexp.h"

namespace {

// The bytes read at once into a call's window: the kernels ask for small pieces again and
// again (a replacement rereads the text between matches), and every read of the large object
// looks up its pages.
constexpr int kWindow = 65536;

// One call's large object and what the kernel wrote.
struct Lob {
  int fd;
  int64 size;
  int64 at;              // the descriptor's offset
  uint8_t* window;       // kWindow bytes (palloc'd): the object's bytes from windowStart on
  uint64_t windowStart;  // windowLength of them
  uint64_t windowLength;
  ErrorData* failure;  // the error a read raised, raised again after the kernel
  bool noMemory;       // the output could not grow
  uint8_t* out;        // what writeFn received (palloc'd), out[0, outLength)
  uint64_t outLength, outCapacity;
};

// Reads want bytes at offset into `into`; false with the error kept when the server raised
// one, which does not pass the kernel's frames.
bool readAt(Lob& b, uint64_t offset, void* into, int want, int& got) {
  MemoryContext m = CurrentMemoryContext;
  volatile int n = 0;
  PG_TRY();
  {
    CHECK_FOR_INTERRUPTS();
    if (static_cast<uint64_t>(b.at) != offset)
      DirectFunctionCall3(be_lo_lseek64, Int32GetDatum(b.fd), Int64GetDatum(offset),
                          Int32GetDatum(SEEK_SET));
    b.at = static_cast<int64>(offset);
    n = lo_read(b.fd, static_cast<char*>(into), want);
    b.at += n;
  }
  PG_CATCH();
  {
    MemoryContextSwitchTo(m);
    b.failure = CopyErrorData();
    FlushErrorState();
  }
  PG_END_TRY();
  got = n;
  return !b.failure;
}

uint16_t lobRead(uint64_t offset, uint64_t* count, void* buffer, uint64_t bufferSize, void* context,
                 uint64_t) {
  Lob& b = *static_cast<Lob*>(context);
  if (b.failure) return 1;
  const uint64_t size = static_cast<uint64_t>(b.size);
  uint64_t n = offset >= size ? 0 : size - offset;
  if (n > *count) n = *count;
  if (n > bufferSize) n = bufferSize;
  *count = 0;
  if (n == 0) return 0;
  // Served from the window, refilled from offset when it does not hold the first byte
  // asked for (the kernels read on after a short read).
  int got = 0;
  if (offset < b.windowStart || offset >= b.windowStart + b.windowLength) {
    const uint64_t rest = size - offset;
    b.windowLength = 0;
    if (!readAt(b, offset, b.window, rest < kWindow ? static_cast<int>(rest) : kWindow, got))
      return 1;
    b.windowStart = offset;
    b.windowLength = static_cast<uint64_t>(got);
  }
  const uint64_t have = b.windowStart + b.windowLength - offset;
  if (n > have) n = have;
  memcpy(buffer, b.window + (offset - b.windowStart), n);
  *count = n;
  return 0;
}

uint16_t lobWrite(uint64_t offset, uint64_t* count, void* buffer, uint64_t, void* context,
                  uint64_t) {
  Lob& b = *static_cast<Lob*>(context);
  const uint64_t end = offset + *count;
  if (end > b.outCapacity) {
    uint64_t capacity = b.outCapacity ? b.outCapacity * 2 : 4096;
    if (capacity < end) capacity = end;
    void* p = b.out ? repalloc_extended(b.out, capacity, MCXT_ALLOC_NO_OOM | MCXT_ALLOC_HUGE)
                    : palloc_extended(capacity, MCXT_ALLOC_NO_OOM | MCXT_ALLOC_HUGE);
    if (!p) {
      b.noMemory = true;
      return 1;
    }
    b.out = static_cast<uint8_t*>(p);
    b.outCapacity = capacity;
  }
  if (offset > b.outLength) memset(b.out + b.outLength, 0, offset - b.outLength);
  if (*count) memcpy(b.out + offset, buffer, *count);
  if (end > b.outLength) b.outLength = end;
  return 0;
}

uint16_t lobLength(void* context, uint64_t* bytes, uint64_t* chars) {
  const Lob& b = *static_cast<const Lob*>(context);
  *bytes = static_cast<uint64_t>(b.size);
  *chars = *bytes / 2;
  return 0;
}

// "fn: argument: what" in the call's memory context (null when it ran out).
char* messageOf(const char* fn, const char* argument, const char* what, int32_t code = 0) noexcept {
  try {
    const std::string m = lxkcommon::message(
        fn, argument,
        code ? lxkcommon::engineMessage(code, "lxk.regexp_time_limit and lxk.regexp_stack_limit")
             : std::string(what));
    char* p = static_cast<char*>(palloc_extended(m.size() + 1, MCXT_ALLOC_NO_OOM));
    if (p) memcpy(p, m.c_str(), m.size() + 1);
    return p;
  } catch (...) {
    return nullptr;
  }
}

[[noreturn]] void raise(int sqlstate, const char* fn, const char* argument, const char* what,
                        int32_t code = 0) {
  const char* m = messageOf(fn, argument, what, code);
  ereport(ERROR,
          (errcode(m ? sqlstate : ERRCODE_OUT_OF_MEMORY), errmsg("%s", m ? m : "out of memory")));
  pg_unreachable();
}

// Raises the interrupt the poll stopped a kernel for.
[[noreturn]] void stop() {
  lxkpg::takeInterrupt();
  CHECK_FOR_INTERRUPTS();
  ereport(ERROR,
          (errcode(ERRCODE_QUERY_CANCELED), errmsg("canceling statement due to an interrupt")));
  pg_unreachable();
}

// A GUC of lxk as an integer.
uint32_t gucInt(const char* name) {
  const char* v = GetConfigOption(name, false, false);
  return static_cast<uint32_t>(strtoul(v, nullptr, 10));
}

// Text in the database's encoding as UCS2 bytes, in the call's memory context.
void ucs2(const CharsetHandle& h, text* t, const char* fn, const char* name, uint8_t*& out,
          uint64_t& outLength) {
  const char* p = VARDATA_ANY(t);
  int n = VARSIZE_ANY_EXHDR(t);
  const char* u = pg_server_to_any(p, n, PG_UTF8);
  if (u != p) n = static_cast<int>(strlen(u));
  const uint64_t capacity = 2 * static_cast<uint64_t>(n) + 2;
  out = static_cast<uint8_t*>(palloc_extended(capacity, MCXT_ALLOC_HUGE));
  const int rc = lxnFromUtf8(&h, u, static_cast<uint64_t>(n), out, capacity, &outLength, nullptr);
  if (rc == LXN_INTERRUPTED) stop();
  if (rc != LXN_OK)
    raise(ERRCODE_UNTRANSLATABLE_CHARACTER, fn, name, "a character UCS2 does not have");
}

using lxkpg::Roles;
using lxkpg::sqlstateOf;

enum class Op { Like, Count, Instr, Substr, Replace };

int64 integerArg(FunctionCallInfo fcinfo, int i, const char* fn, const char* name, int64 fallback,
                 int64 minimum, int64 maximum = INT64_MAX) {
  if (i < 0 || i >= PG_NARGS()) return fallback;
  const int64 v = PG_GETARG_INT64(i);
  if (v < minimum || v > maximum) {
    char what[96];
    if (v < minimum)
      snprintf(what, sizeof what, "must be at least %lld (got %lld)",
               static_cast<long long>(minimum), static_cast<long long>(v));
    else
      snprintf(what, sizeof what, "must be at most %lld (got %lld)",
               static_cast<long long>(maximum), static_cast<long long>(v));
    raise(ERRCODE_INVALID_PARAMETER_VALUE, fn, name, what);
  }
  return v;
}

// What a call site keeps from call to call in fn_extra (memory of fn_mcxt): the UCS2 handle
// opened under the collation it names and the pattern compiled for it.
struct Site {
  CharsetHandle h;
  NlsContext ctx;
  char* collation;  // null: no handle
  lxkpg::SitePattern pattern;
};

Site& siteOf(FunctionCallInfo fcinfo) {
  FmgrInfo* f = fcinfo->flinfo;
  if (!f->fn_extra) {
    auto* site = static_cast<Site*>(MemoryContextAllocZero(f->fn_mcxt, sizeof(Site)));
    lxkpg::attach(site->pattern, f->fn_mcxt);
    f->fn_extra = site;
  }
  return *static_cast<Site*>(f->fn_extra);
}

template <Op op>
Datum lobFn(FunctionCallInfo fcinfo, const char* fn, const Roles& a) {
  const int argc = PG_NARGS();
  // regexp_replace_lo is not STRICT: a NULL replacement removes the matches.
  for (int i = 0; i < argc; ++i)
    if (i != a.replacement && PG_ARGISNULL(i)) PG_RETURN_NULL();
  CHECK_FOR_INTERRUPTS();
  const Oid loid = PG_GETARG_OID(0);
  const int64 position = integerArg(fcinfo, a.position, fn, "position", 1, 1);
  const int64 occurrence = integerArg(fcinfo, a.occurrence, fn, "occurrence",
                                      op == Op::Replace ? 0 : 1, op == Op::Replace ? 0 : 1);
  const int64 returnOption = integerArg(fcinfo, a.returnOption, fn, "return option", 0, 0);
  const int64 subexpr = integerArg(fcinfo, a.subexpr, fn, "subexpression", 0, 0, 9);
  const char* flags = "";
  if (a.flags >= 0 && a.flags < argc) flags = text_to_cstring(PG_GETARG_TEXT_PP(a.flags));
  for (const char* f = flags; *f; ++f)
    if (!strchr("cinmx", *f)) {
      // A byte outside printable ASCII is shown as \xHH, as the other functions show it.
      const unsigned char c = static_cast<unsigned char>(*f);
      char what[64];
      snprintf(what, sizeof what,
               c >= 0x20 && c < 0x7f ? "invalid letter '%c' (expected c, i, n, m or x)"
                                     : "invalid letter '\\x%02X' (expected c, i, n, m or x)",
               c);
      raise(ERRCODE_INVALID_PARAMETER_VALUE, fn, "match parameter", what);
    }

  Site& site = siteOf(fcinfo);
  const char* collation = GetConfigOption("lxk.collation", false, false);
  if (!collation) collation = "";
  if (!site.collation || strcmp(site.collation, collation) != 0) {
    lxkpg::release(&site.pattern);
    if (site.collation) pfree(site.collation);
    site.collation = nullptr;
    if (lxnOpen("UCS2", *collation ? collation : nullptr, &site.h, &site.ctx) != LXN_OK)
      raise(ERRCODE_INVALID_PARAMETER_VALUE, fn, nullptr, "the UCS2 set is not available");
    lxnSetInterrupt(&site.h, lxkpg::pollInterrupts, nullptr);
    site.collation = MemoryContextStrdup(fcinfo->flinfo->fn_mcxt, collation);
  }
  CharsetHandle& h = site.h;
  NlsContext& ctx = site.ctx;
  uint8_t *pat = nullptr, *rep = nullptr;
  uint64_t patLength = 0, repLength = 0;
  ucs2(h, PG_GETARG_TEXT_PP(1), fn, "pattern", pat, patLength);
  const bool withReplacement =
      a.replacement >= 0 && a.replacement < argc && !PG_ARGISNULL(a.replacement);
  if (withReplacement) ucs2(h, PG_GETARG_TEXT_PP(a.replacement), fn, "replacement", rep, repLength);

  Lob b{};
  b.fd = DatumGetInt32(
      DirectFunctionCall2(be_lo_open, ObjectIdGetDatum(loid), Int32GetDatum(INV_READ)));
  b.size = DatumGetInt64(DirectFunctionCall3(be_lo_lseek64, Int32GetDatum(b.fd), Int64GetDatum(0),
                                             Int32GetDatum(SEEK_END)));
  b.at = b.size;
  // No read asks for more than the object holds from its offset on.
  b.window = static_cast<uint8_t*>(palloc(b.size < kWindow ? b.size + 1 : kWindow));
  if (b.size % 2) {
    DirectFunctionCall1(be_lo_close, Int32GetDatum(b.fd));
    raise(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE, fn, "large object",
          "an odd number of bytes, not UTF-16 text");
  }

  const uint32_t time = gucInt("lxk.regexp_time_limit");
  const uint32_t stack = gucInt("lxk.regexp_stack_limit") * 1024u;
  const uint64_t flagsLength = strlen(flags);
  if (!lxkpg::holds(site.pattern, time, stack, pat, patLength, flags, flagsLength)) {
    lxkpg::release(&site.pattern);
    const RegexpSettings settings{nullptr, nullptr, time, stack};
    const int32_t rc = lxkRegexpComp(&site.pattern.rec, pat, patLength, 0, flags, flagsLength, 0,
                                     &settings, &h, &ctx);
    if (rc != 0)
      raise(sqlstateOf(rc), fn, "pattern", "not text of UCS2", rc == LXK_RE_ERR_DATA ? 0 : rc);
    lxkpg::keep(site.pattern, fcinfo->flinfo->fn_mcxt, time, stack, pat, patLength, flags,
                flagsLength);
  }
  const RegexpPattern& rec = site.pattern.rec;
  lxkpg::takeInterrupt();
  LobAccess access{65536, lobRead, &b, lobWrite, &b, lobLength};
  ctx.status = 0;
  const uint32_t pos = position > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(position);
  const uint32_t occ = occurrence > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(occurrence);
  const uint16_t sub = static_cast<uint16_t>(subexpr);
  const uint16_t ret = returnOption > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(returnOption);
  int64 r = 0;
  bool found = false;
  if constexpr (op == Op::Like)
    r = lxkRegexpLikeLob(&rec, &access, &h, &ctx);
  else if constexpr (op == Op::Count)
    r = static_cast<int64>(lxkRegexpCountLob(&rec, &access, pos, &h, &ctx));
  else if constexpr (op == Op::Instr)
    r = static_cast<int64>(lxkRegexpInstrLobNSub(&rec, &access, pos, occ, sub, ret, &h, &ctx));
  else if constexpr (op == Op::Substr) {
    r = static_cast<int64>(lxkRegexpSubstrLobNSub(&rec, &access, pos, occ, sub, &h, &ctx));
    // An empty output is no match or an empty one: where the match starts tells them apart.
    found = r != 0 || b.outLength != 0;
    if (!found && ctx.status == 0 && !b.failure)
      found = lxkRegexpInstrLobNSub(&rec, &access, pos, occ, sub, 0, &h, &ctx) != 0;
  } else
    lxkRegexpReplaceLob(&rec, &access, withReplacement ? rep : nullptr, repLength, pos, occ, &h,
                        &ctx);

  if (b.failure) ReThrowError(b.failure);
  DirectFunctionCall1(be_lo_close, Int32GetDatum(b.fd));
  if (lxkpg::takeInterrupt()) stop();
  if (b.noMemory) raise(ERRCODE_OUT_OF_MEMORY, fn, nullptr, "out of memory");
  const int32_t code = lxkcommon::engineCode(ctx.status);
  if (code != 0) raise(sqlstateOf(code), fn, "large object", nullptr, code);

  if constexpr (op == Op::Like) {
    PG_RETURN_BOOL(r != 0);
  } else if constexpr (op == Op::Count || op == Op::Instr) {
    PG_RETURN_INT64(r);
  } else if constexpr (op == Op::Substr) {
    // No match is NULL; an empty match is ''.
    if (!found) PG_RETURN_NULL();
    const uint64_t capacity = b.outLength / 2 * 3 + 1;
    char* u = static_cast<char*>(palloc_extended(capacity, MCXT_ALLOC_HUGE));
    uint64_t n = 0;
    const int converted = lxnToUtf8(&h, b.out, b.outLength, u, capacity, &n, nullptr);
    if (converted == LXN_INTERRUPTED) stop();
    if (converted != LXN_OK)
      raise(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE, fn, "result", "not UTF-16 text");
    if (n > MaxAllocSize - VARHDRSZ)
      raise(ERRCODE_PROGRAM_LIMIT_EXCEEDED, fn, "result", "longer than PostgreSQL's 1 GB limit");
    const char* s = pg_any_to_server(u, static_cast<int>(n), PG_UTF8);
    PG_RETURN_TEXT_P(
        cstring_to_text_with_len(s, s == u ? static_cast<int>(n) : static_cast<int>(strlen(s))));
  } else {
    if (b.outLength > MaxAllocSize - VARHDRSZ)
      raise(ERRCODE_PROGRAM_LIMIT_EXCEEDED, fn, "result", "longer than PostgreSQL's 1 GB limit");
    bytea* v = static_cast<bytea*>(palloc_extended(b.outLength + VARHDRSZ, MCXT_ALLOC_HUGE));
    SET_VARSIZE(v, b.outLength + VARHDRSZ);
    if (b.outLength) memcpy(VARDATA(v), b.out, b.outLength);
    PG_RETURN_BYTEA_P(v);
  }
}

}  // namespace

#define LXK_PG_LOB(name, op, roles)         \
  extern "C" {                              \
  PG_FUNCTION_INFO_V1(lxk_pg_##name);       \
  }                                         \
  Datum lxk_pg_##name(PG_FUNCTION_ARGS) {   \
    return lobFn<op>(fcinfo, #name, roles); \
  }

LXK_PG_LOB(regexp_like_lo, Op::Like, lxkpg::kLike)
LXK_PG_LOB(regexp_count_lo, Op::Count, lxkpg::kCount)
LXK_PG_LOB(regexp_instr_lo, Op::Instr, lxkpg::kInstr)
LXK_PG_LOB(regexp_substr_lo, Op::Substr, lxkpg::kSubstr)
LXK_PG_LOB(regexp_replace_lo, Op::Replace, lxkpg::kReplace)
