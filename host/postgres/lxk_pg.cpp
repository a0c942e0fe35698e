// The PostgreSQL extension: every kernel as a function in schema lxk, on the session of the
// GUCs lxk.charset, lxk.collation and lxk.semantics, or on a set and collation given as
// arguments. What does not depend on PostgreSQL (semantics, option words, sizing,
// conversion, error texts) is in host/common.
//
// PostgreSQL reports errors by longjmp, which runs no C++ destructor. So every function
// works in three steps: arguments are fetched and detoasted (in the database's encoding,
// converted to UTF-8) by code that holds no C++ object; the kernels run in a block that
// never raises a PostgreSQL error and catches every C++ exception, and that leaves its
// outcome in plain data (a failure as an SQLSTATE and a message); only then is the result
// made or the error raised.
extern "C" {
// clang-format off
#include "postgres.h"
// clang-format on
#include "access/detoast.h"
#include "catalog/pg_type.h"
#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "nodes/primnodes.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/memutils.h"
}

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "first_lost.h"
#include "lxk/lxk.h"
#include "lxk/session.h"
#include "messages.h"
#include "pg.h"
#include "regexp.h"
#include "session.h"
#include "sizing.h"
#include "text.h"

extern "C" {
PG_MODULE_MAGIC;
void _PG_init(void);
}

namespace {

using lxkcommon::Bytes;
using lxkcommon::Fault;
using lxkcommon::Semantics;
using lxkcommon::Session;
using lxkcommon::TextError;

// ---- GUCs and the session cache ----

char* gCharset = nullptr;
char* gCollation = nullptr;
char* gSemantics = nullptr;

bool checkCharset(char** value, void**, GucSource) {
  CharsetHandle h{};
  NlsContext c{};
  const int rc = lxnOpen(*value ? *value : "", nullptr, &h, &c);
  if (rc == LXN_OK) return true;
  GUC_check_errdetail("%s", lxnErrorMessage(rc));
  return false;
}

bool checkCollation(char** value, void**, GucSource) {
  if (!*value || !**value) return true;
  CharsetHandle h{};
  NlsContext c{};
  const int rc = lxnOpen("AL32UTF8", *value, &h, &c);
  if (rc == LXN_OK) return true;
  GUC_check_errdetail("%s", lxnErrorMessage(rc));
  return false;
}

bool checkSemantics(char** value, void**, GucSource) {
  Semantics s;
  if (*value && lxkcommon::parseSemantics(*value, s)) return true;
  GUC_check_errdetail("expected 'char', 'byte', 'codepoint', 'composed' or 'codeunit'");
  return false;
}

// Moves whenever a GUC of lxk is assigned or a cached session is replaced: what a call site
// kept (see Site) is good only while it stands still.
uint64_t gEpoch = 1;

void gucChanged(const char*, void*) {
  ++gEpoch;
}

// The limits of every regular-expression match: the engine's steps, about a millisecond
// each, and its backtracking stack in kB.
int gRegexpTime = 2000;
int gRegexpStack = 8192;

// The kernels' interrupt poll: a cancel or termination PostgreSQL has received stops the
// kernel that is running (the flags are set by its signal handlers). The poll only reads
// them and notes that it stopped the call; the error is raised once the kernel is left.
bool gInterrupted = false;
using lxkpg::pollInterrupts;
}  // namespace

int lxkpg::pollInterrupts(void*) {
  if (!InterruptPending || !(QueryCancelPending || ProcDiePending) ||
      !INTERRUPTS_CAN_BE_PROCESSED())
    return 0;
  gInterrupted = true;
  return 1;
}

bool lxkpg::takeInterrupt() {
  const bool stopped = gInterrupted;
  gInterrupted = false;
  return stopped;
}

namespace {

// Sessions of this backend, one per (set, collation, semantics) in use, reused from call to
// call; the oldest is replaced when all are taken.
struct Cached {
  std::string key;
  std::unique_ptr<Session> session;
};
constexpr int kSessions = 8;
Cached gSessions[kSessions];
int gNextSlot = 0;

// The failure of the current call: an SQLSTATE and the message, raised once the C++ work
// is over.
int gCode = 0;
std::string gMessage;

bool fail(int code, const std::string& text) {
  gCode = code;
  gMessage = text;
  return false;
}

// The session for a set, collation and semantics, opened on first use; null with the
// failure set when they cannot be opened. Never raises.
Session* sessionFor(const char* charset, const char* collation, const char* semantics) noexcept {
  try {
    std::string key = std::string(charset) + '\0' + collation + '\0' + semantics;
    for (Cached& c : gSessions)
      if (c.session && c.key == key) return c.session.get();
    Semantics sem;
    if (!lxkcommon::parseSemantics(semantics, sem))
      return fail(ERRCODE_INVALID_PARAMETER_VALUE,
                  std::string("semantics: unknown '") +
                      lxkcommon::escaped(semantics, strlen(semantics)) + "'"),
             nullptr;
    auto s = std::make_unique<Session>();
    std::string message;
    if (!lxkcommon::openSession(*s, charset, collation, sem, message))
      return fail(ERRCODE_INVALID_PARAMETER_VALUE, message), nullptr;
    lxnSetInterrupt(&s->handle, pollInterrupts, nullptr);
    Cached& slot = gSessions[gNextSlot];
    gNextSlot = (gNextSlot + 1) % kSessions;
    if (slot.session) ++gEpoch;
    slot.key = std::move(key);
    slot.session = std::move(s);
    return slot.session.get();
  } catch (...) {
    return fail(ERRCODE_OUT_OF_MEMORY, "out of memory"), nullptr;
  }
}

[[noreturn]] void raise() {
  ereport(ERROR, (errcode(gCode), errmsg("%s", gMessage.c_str())));
  pg_unreachable();
}

// What decides a LIKE pattern without escape: the bytes of the string it needs (-1: all),
// and, when the pattern is a literal head and one final '%' under binary comparison, the
// head (headLength -1 when there is none or it is long): then the string matches exactly
// when it begins with the head's bytes.
struct LikeHead {
  int64_t want;
  int headLength;
  uint8_t head[64];
};

// A character set named by an argument (asciistr's source, the conversion test's target).
struct NamedSet {
  CharsetHandle handle;
  NlsContext ctx;
  const char* name;
  uint32_t id;
  const CharsetData* data() const { return ctx.tables->charsetDataTable[handle.tableIndex]; }
};

// Argument i of the call is a constant of the plan (possibly relabelled to another type).
bool argIsConst(FmgrInfo* f, int i) {
  Node* expr = f->fn_expr;
  List* args = nullptr;
  if (expr && IsA(expr, FuncExpr))
    args = reinterpret_cast<FuncExpr*>(expr)->args;
  else if (expr && IsA(expr, OpExpr))
    args = reinterpret_cast<OpExpr*>(expr)->args;
  if (!args || i >= list_length(args)) return false;
  Node* a = static_cast<Node*>(list_nth(args, i));
  if (IsA(a, RelabelType)) a = reinterpret_cast<Node*>(reinterpret_cast<RelabelType*>(a)->arg);
  return IsA(a, Const);
}

// The database's encoding, which a backend never changes: read at the first call.
int gEncoding = -1;

int databaseEncoding() {
  if (gEncoding < 0) gEncoding = GetDatabaseEncoding();
  return gEncoding;
}

// What a call site keeps from call to call in flinfo->fn_extra (in the function's memory
// context, zeroed when made): the session it found, good while gEpoch has not moved and, for
// the forms with the set and collation as arguments, while those arguments are the ones it
// was found for (kept when they are short; longer ones are looked up on every call).
struct CachedPattern;

struct Site {
  uint64_t epoch;
  Session* s;
  int setLength, collationLength;
  char set[64], collation[64];
  // The analysis (see likeHead) of the LIKE pattern likeKey[0, likeKeyLength), made under
  // epoch likeEpoch.
  uint64_t likeEpoch;
  int likeKeyLength;
  uint8_t likeKey[64];
  int patternConst;  // 0: not asked yet, 1: the pattern is a constant of the plan, -1: not
  LikeHead like;
  // The set named by the last call's set argument (its name namedText[0, namedLength)).
  int namedLength;
  char namedText[64];
  NamedSet named;
  CachedPattern* pattern;  // REGEXP's compiled pattern (see patternCache)
};

Site* siteOf(FunctionCallInfo fcinfo) {
  FmgrInfo* f = fcinfo->flinfo;
  if (!f->fn_extra) f->fn_extra = MemoryContextAllocZero(f->fn_mcxt, sizeof(Site));
  return static_cast<Site*>(f->fn_extra);
}

// The text argument is the one kept in kept[0, length).
bool sameText(const text* t, const char* kept, int length) {
  return VARSIZE_ANY_EXHDR(t) == static_cast<size_t>(length) &&
         memcmp(VARDATA_ANY(t), kept, length) == 0;
}

void keepText(const text* t, char* kept, int& length) {
  const size_t n = VARSIZE_ANY_EXHDR(t);
  length = n < 64 ? static_cast<int>(n) : -1;
  if (length >= 0) memcpy(kept, VARDATA_ANY(t), n);
}

// Text PostgreSQL made in the database's encoding was verified when it was made, and the
// conversion to UTF-8 writes only valid UTF-8: such text is not checked again. Only a
// SQL_ASCII database holds bytes nobody checked.
bool verifiedText() {
  return databaseEncoding() != PG_SQL_ASCII;
}

// The block Call::palloc gave last in the current call, from its varlena header on.
void* gLastBlock = nullptr;

// The longest value PostgreSQL holds.
constexpr uint64_t kLimit = MaxAllocSize - VARHDRSZ;

// ---- One call ----

// A string argument as fetched: UTF-8 text (converted from the database's encoding) or the
// bytes of a bytea.
struct Str {
  const uint8_t* p = nullptr;
  uint64_t n = 0;
};

// A text or bytea value, detoasted; text in a database whose encoding is not UTF-8 is
// converted to UTF-8 (an error of the conversion is raised there).
Str toUtf8(const char* p, int n) {
  char* q = pg_server_to_any(p, n, PG_UTF8);
  if (q != p) n = static_cast<int>(strlen(q));
  return {reinterpret_cast<const uint8_t*>(q), static_cast<uint64_t>(n)};
}

inline Str fetch(Datum d, bool binary) {
  struct varlena* v = reinterpret_cast<struct varlena*>(DatumGetPointer(d));
  if (VARATT_IS_EXTERNAL(v) || VARATT_IS_COMPRESSED(v)) v = PG_DETOAST_DATUM_PACKED(d);
  const char* p = VARDATA_ANY(v);
  const int n = VARSIZE_ANY_EXHDR(v);
  if (!binary && databaseEncoding() != PG_UTF8) return toUtf8(p, n);
  return {reinterpret_cast<const uint8_t*>(p), static_cast<uint64_t>(n)};
}

// ---- Slices ----
//
// Where a function needs only the start of a value stored out of line or compressed, only
// that start is fetched (and decompressed). That is done where the answer cannot depend on
// the rest and no error the whole value would raise can be missed:
// - bytea arguments, which are never checked, in sets without shift states (where every
//   character takes at most the set's widest width in bytes);
// - text in a UTF-8 database under an AL32UTF8 session: PostgreSQL verified the text when
//   it was made and nothing is converted, so the rest holds no error to report. Under any
//   other session the whole text is converted, so that a character the set cannot hold is
//   refused wherever it lies, as the SQLite host refuses it.
// Units must have a bounded width: characters, code points or bytes, not composed
// characters.

// The widest unit in bytes, or 0 when no slice may serve this call.
uint64_t sliceWidth(const Session& s, bool binary) {
  if (s.has(LXK_CS_SHIFT_SENSITIVE) || s.semantics == Semantics::Composed) return 0;
  if (binary) {
    const uint64_t widest = s.data()->maxEncodedWidth > s.handle.maxCharWidth
                                ? s.data()->maxEncodedWidth
                                : s.handle.maxCharWidth;
    return widest ? widest : 1;
  }
  if (!s.utf8 || databaseEncoding() != PG_UTF8) return 0;
  return static_cast<uint64_t>(pg_database_encoding_max_length());
}

// The value's first `want` bytes when it is stored out of line or compressed and longer,
// fetched from its slices without reading the rest; text is cut to whole characters. Else
// the whole value (see fetch). want < 0: the whole value.
Str fetchHead(Datum d, bool binary, int64_t want) {
  const struct varlena* raw = reinterpret_cast<const struct varlena*>(DatumGetPointer(d));
  if (want < 0 || want >= INT32_MAX || !(VARATT_IS_EXTERNAL(raw) || VARATT_IS_COMPRESSED(raw)) ||
      static_cast<uint64_t>(want) >= toast_raw_datum_size(d) - VARHDRSZ)
    return fetch(d, binary);
  struct varlena* v = PG_DETOAST_DATUM_SLICE(d, 0, static_cast<int32>(want));
  const char* p = VARDATA_ANY(v);
  int n = VARSIZE_ANY_EXHDR(v);
  if (!binary) n = pg_mbcliplen(p, n, n);
  return {reinterpret_cast<const uint8_t*>(p), static_cast<uint64_t>(n)};
}

// The bytes a slice must hold for `units` units of width w, and a unit more so that the
// last one wanted is never the last one read; -1 when that is out of range.
int64_t sliceFor(uint64_t units, uint64_t w) {
  if (w == 0 || units >= (uint64_t{1} << 32)) return -1;
  return static_cast<int64_t>((units + 1) * w);
}

// What a function gives back: a string (text as UTF-8, or bytes), an integer, a boolean or
// NULL.
struct Result {
  enum Kind { Null, String, Int, Bool } kind = Null;
  const uint8_t* p = nullptr;
  uint64_t n = 0;
  int64_t i = 0;
};

struct Call {
  Call(FunctionCallInfo f, const char* name, bool isBytea) : fcinfo(f), fn(name), binary(isBytea) {}
  FunctionCallInfo fcinfo;
  const char* fn;
  bool binary;  // string arguments and results are bytea
  Session* s = nullptr;
  Result r;
  bool converted = false;  // an argument was converted into the session's buffers

  // The string argument i (see fetch).
  Str str(int i) const { return fetch(PG_GETARG_DATUM(i), binary); }
  int64_t integer(int i) const { return PG_GETARG_INT64(i); }

  // The session: of the last two arguments (set and collation, 'char' semantics) when the
  // function has explicitAt + 2 arguments, else of the GUCs. Raises when they cannot be
  // opened.
  void open(int explicitAt) {
    // Cancel and statement_timeout are seen here, before the kernels run, and by the kernels'
    // interrupt poll in a long call.
    CHECK_FOR_INTERRUPTS();
    gInterrupted = false;
    gLastBlock = nullptr;
    Site* site = siteOf(fcinfo);
    if (explicitAt >= 0 && PG_NARGS() == explicitAt + 2) {
      const text* set = PG_GETARG_TEXT_PP(explicitAt);
      const text* collation = PG_GETARG_TEXT_PP(explicitAt + 1);
      if (site->s && site->epoch == gEpoch && sameText(set, site->set, site->setLength) &&
          sameText(collation, site->collation, site->collationLength)) {
        s = site->s;
        return;
      }
      s = sessionFor(text_to_cstring(set), text_to_cstring(collation), "char");
      if (!s) raise();
      keepText(set, site->set, site->setLength);
      keepText(collation, site->collation, site->collationLength);
    } else {
      if (site->s && site->epoch == gEpoch) {
        s = site->s;
        return;
      }
      s = sessionFor(gCharset ? gCharset : "AL32UTF8", gCollation ? gCollation : "",
                     gSemantics ? gSemantics : "char");
      if (!s) raise();
    }
    site->s = s;
    site->epoch = gEpoch;
  }

  // Runs the kernels' part: body(Call&) returns false with the failure set. Nothing in it
  // may raise a PostgreSQL error; C++ exceptions end here.
  template <class Body>
  bool run(Body&& body) noexcept {
    bool ok = false;
    try {
      ok = body(*this);
    } catch (const std::bad_alloc&) {
      ok = fail(ERRCODE_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
      ok = fail(ERRCODE_INTERNAL_ERROR, lxkcommon::message(fn, nullptr, "internal error"));
    }
    if (s && converted) s->shrinkBuffers();
    return ok;
  }

  bool failArg(int code, const char* argument, const std::string& what) {
    return fail(code, lxkcommon::message(fn, argument, what));
  }
  bool tooBig() {
    return failArg(ERRCODE_PROGRAM_LIMIT_EXCEEDED, "result", lxkcommon::tooLarge(kLimit));
  }
  bool noMemory() { return fail(ERRCODE_OUT_OF_MEMORY, "out of memory"); }
  bool textFailure(const char* name, const TextError& e, const void* p, uint64_t n,
                   const char* what) {
    if (e.fault == Fault::NoMemory) return noMemory();
    const int code = e.fault == Fault::Unrepresentable ? ERRCODE_UNTRANSLATABLE_CHARACTER
                                                       : ERRCODE_CHARACTER_NOT_IN_REPERTOIRE;
    return failArg(code, name, lxkcommon::textFault(*s, e, p, n, what));
  }

  // The argument as bytes of the session's set: a bytea as it is, text converted (in an
  // AL32UTF8 session checked and used in place) into the buffer of slot.
  bool in(const Str& a, int slot, const char* name, Bytes& out) {
    if (binary || (s->utf8 && verifiedText())) {
      out = {a.p, a.n};
      return true;
    }
    return convertIn(a, slot, name, out);
  }
  [[gnu::noinline]] bool convertIn(const Str& a, int slot, const char* name, Bytes& out) {
    TextError e;
    converted = true;
    if (!verifiedText()) {
      if (lxkcommon::textIn(*s, a.p, a.n, s->arguments[slot], out, e)) return true;
    } else if (lxkcommon::convertIn(*s, a.p, a.n, s->arguments[slot], out, e)) {
      return true;
    }
    return textFailure(name, e, a.p, a.n, "the UTF-8 text");
  }

  // Memory for a result, in the call's memory context, with room for a varlena header
  // before it (a result that fills it from its start becomes the value in place); null
  // when it ran out. Never raises: the largest room asked for (one byte past the longest
  // value, to tell a result too large) is past MaxAllocSize with its header.
  static uint8_t* palloc(uint64_t n) {
    gLastBlock = palloc_extended(n + VARHDRSZ, MCXT_ALLOC_NO_OOM | MCXT_ALLOC_HUGE);
    return gLastBlock ? static_cast<uint8_t*>(gLastBlock) + VARHDRSZ : nullptr;
  }

  // The result: bytes of the session's set, as a bytea or converted to UTF-8 text (checked
  // in an AL32UTF8 session when check says the kernel may have cut a character).
  bool string(const uint8_t* p, uint64_t n, bool check = false) {
    r.kind = Result::String;
    if (binary || s->utf8) {
      if (!binary && check && lxkUtf8Check(p, n) != n)
        return failArg(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE, "result",
                       "not valid UTF-8 text; use the bytea form");
      r.p = p;
      r.n = n;
      return true;
    }
    uint64_t written = 0;
    uint8_t* at = nullptr;
    TextError e;
    if (!lxkcommon::textOut(
            *s, p, n, [&](uint64_t capacity) { return at = palloc(capacity); }, written, e))
      return textFailure("result", e, p, n, "the result");
    r.p = at;
    r.n = written;
    return true;
  }

  // Runs a kernel into room for its longest result, bound, or for the most PostgreSQL
  // holds when bound is larger: a result cut there is too big. run(out, capacity, cut)
  // returns the length written and sets cut when the kernel cut it.
  // raw: the bytes are left where they were written, not made the result.
  template <class Kernel>
  bool sized(uint64_t bound, Kernel&& kernel, bool check = false, bool raw = false) {
    const uint64_t most = kLimit + 1;
    const uint64_t capacity = bound > most ? most : bound;
    uint8_t* p = palloc(capacity);
    if (!p) return noMemory();
    bool cut = false;
    const uint64_t n = kernel(p, capacity, cut);
    if (cut || n >= most) {
      if (capacity < bound || n >= most) return tooBig();
      return failArg(ERRCODE_INTERNAL_ERROR, nullptr,
                     "internal error: the result did not fit its bound");
    }
    return raw || string(p, n, check);
  }

  // Hands the result to PostgreSQL, or raises the failure. A call the interrupt poll stopped
  // raises the interrupt, whatever the kernel answered.
  Datum finish(bool ok) {
    if (gInterrupted) {
      gInterrupted = false;
      CHECK_FOR_INTERRUPTS();
      ereport(ERROR,
              (errcode(ERRCODE_QUERY_CANCELED), errmsg("canceling statement due to an interrupt")));
    }
    if (!ok) raise();
    switch (r.kind) {
      case Result::Null:
        PG_RETURN_NULL();
      case Result::Int:
        PG_RETURN_INT64(r.i);
      case Result::Bool:
        PG_RETURN_BOOL(r.i != 0);
      case Result::String:
        break;
    }
    const char* p = reinterpret_cast<const char*>(r.p);
    uint64_t n = r.n;
    if (n > kLimit) {
      tooBig();
      raise();
    }
    if (!binary && databaseEncoding() != PG_UTF8) {
      const char* q = pg_any_to_server(p, static_cast<int>(n), PG_UTF8);
      if (q != p) n = strlen(q);
      p = q;
    } else if (gLastBlock && r.p == static_cast<uint8_t*>(gLastBlock) + VARHDRSZ) {
      bytea* v = static_cast<bytea*>(gLastBlock);
      SET_VARSIZE(v, n + VARHDRSZ);
      PG_RETURN_POINTER(v);
    }
    bytea* v = static_cast<bytea*>(::palloc(n + VARHDRSZ));
    SET_VARSIZE(v, n + VARHDRSZ);
    memcpy(VARDATA(v), p, n);
    PG_RETURN_POINTER(v);
  }
};

// ---- The functions ----

enum class Case { Upper, Lower, Initcap };

// A function of one string argument: body(Call&, Session&, Bytes&) on its bytes in the
// session's set; units: how many units from its start the function reads (kAll: all).
constexpr uint64_t kAll = UINT64_MAX;

template <class Body>
Datum oneString(FunctionCallInfo fcinfo, const char* fn, bool binary, int explicitAt, Body&& body,
                uint64_t units = kAll) {
  Call c(fcinfo, fn, binary);
  c.open(explicitAt);
  const Str a = fetchHead(PG_GETARG_DATUM(0), binary,
                          units == kAll ? -1 : sliceFor(units, sliceWidth(*c.s, binary)));
  return c.finish(c.run([&](Call& c) {
    Bytes b;
    return c.in(a, 0, "string", b) && body(c, *c.s, b);
  }));
}

Datum caseFn(FunctionCallInfo fcinfo, const char* fn, bool binary, Case which) {
  return oneString(fcinfo, fn, binary, 1, [&](Call& c, Session& s, const Bytes& b) {
    uint64_t bound = 0;
    if (!lxkcommon::caseBound(s, b.n, bound)) return c.tooBig();
    return c.sized(bound, [&](uint8_t* p, uint64_t cap, bool& cut) {
      s.ctx.status = 0;
      uint64_t r;
      if (which == Case::Initcap) {
        uint32_t err = 0;
        r = lxkInitcap(p, cap, b.p, b.n, &err, &s.handle, &s.ctx);
      } else {
        r = lxkToUL(p, cap, b.p, b.n, lxkcommon::caseOptions(s, which == Case::Upper), nullptr,
                    &s.handle, &s.ctx);
      }
      cut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
      return r;
    });
  });
}

// '' LIKE p holds exactly when p is made of unescaped '%' only (in the set's own '%').
bool onlyPercents(Session& s, const Bytes& p, const Bytes* e) {
  uint8_t pct[8];
  uint64_t n = 0;
  if (lxnFromUtf8(&s.handle, "%", 1, pct, sizeof pct, &n, nullptr) != LXN_OK || n == 0)
    return false;
  for (uint64_t i = 0; i < p.n; i += n) {
    if (e && e->n && p.n - i >= e->n && memcmp(p.p + i, e->p, e->n) == 0) return false;
    if (p.n - i < n || memcmp(p.p + i, pct, n) != 0) return false;
  }
  return true;
}

// The bytes of the string LIKE needs for a pattern without escape: for a literal head and
// one final '%' under binary comparison only the head's bytes decide (a character more is
// read); -1 for the whole string. A collation may find strings equal to the head that
// are longer than it (ignorable characters), so it always takes the whole string.
LikeHead likeHead(Session& s, bool binary, const Str& p) {
  LikeHead r{-1, -1, {}};
  const uint64_t w = sliceWidth(s, binary);
  // 'byte' semantics in a set without one-byte characters is refused by the call itself.
  if (w == 0 || s.linguistic() || p.n == 0 ||
      (s.semantics == Semantics::Byte && lxkcommon::noOneByteCharacters(s)))
    return r;
  // Where a slice may serve, text is the set's bytes as it stands (AL32UTF8).
  uint8_t* head = static_cast<uint8_t*>(palloc_extended(p.n + 1, MCXT_ALLOC_NO_OOM));
  if (!head) return r;
  uint64_t headBytes = 0, headChars = 0;
  uint8_t shape = 0;
  uint32_t err = 0;
  const int32_t decides = lxkLikPatPref(p.p, p.n, nullptr, 0, head, p.n + 1, &headBytes, &headChars,
                                        &shape, &err, &s.handle, &s.ctx);
  if (decides && shape == 0x06 && headBytes < INT32_MAX) {
    r.want = static_cast<int64_t>(headBytes + w);
    if (headBytes <= sizeof r.head) {
      r.headLength = static_cast<int>(headBytes);
      memcpy(r.head, head, headBytes);
    }
  }
  pfree(head);
  return r;
}

Datum likeFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "like", binary);
  c.open(3);
  const bool hasEscape = PG_NARGS() >= 3;
  Site* site = siteOf(fcinfo);
  // A constant of the plan is the pattern of every call: once analysed, it is not fetched
  // again.
  if (site->patternConst == 0) site->patternConst = argIsConst(fcinfo->flinfo, 1) ? 1 : -1;
  const bool analysed = !hasEscape && site->patternConst > 0 && site->likeEpoch == gEpoch;
  Str p = analysed ? Str{} : c.str(1);
  int64_t want = -1;
  const LikeHead* known = nullptr;
  if (analysed) {
    want = site->like.want;
    if (site->like.headLength >= 0) known = &site->like;
  } else if (!hasEscape) {
    // Else the analysis is kept for the pattern it was made for: the same call site may see
    // other patterns (a column, or a PL/pgSQL variable in an expression it reuses).
    if (p.n > sizeof site->likeKey) {
      want = likeHead(*c.s, binary, p).want;
    } else {
      if (site->likeEpoch != gEpoch || site->likeKeyLength != static_cast<int>(p.n) ||
          memcmp(site->likeKey, p.p, p.n) != 0) {
        site->like = likeHead(*c.s, binary, p);
        site->likeEpoch = gEpoch;
        memcpy(site->likeKey, p.p, p.n);
        site->likeKeyLength = static_cast<int>(p.n);
      }
      want = site->like.want;
      if (site->like.headLength >= 0) known = &site->like;
    }
  }
  const Str x = fetchHead(PG_GETARG_DATUM(0), binary, want);
  if (known) {
    c.r.kind = Result::Bool;
    c.r.i = x.n >= static_cast<uint64_t>(known->headLength) &&
            memcmp(x.p, known->head, known->headLength) == 0;
    return c.finish(true);
  }
  if (analysed) p = c.str(1);
  const Str e = hasEscape ? c.str(2) : Str{};
  return c.finish(c.run([&](Call& c) {
    Session& s = *c.s;
    if (s.semantics == Semantics::Byte && lxkcommon::noOneByteCharacters(s))
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, nullptr,
                       "'byte' semantics is not available in " + s.charset +
                           ", which has no one-byte characters");
    if (hasEscape && !c.binary) {
      uint64_t points = 0;
      for (uint64_t i = 0; i < e.n; ++i) points += (e.p[i] & 0xC0) != 0x80;
      if (points != 1)
        return c.failArg(ERRCODE_INVALID_ESCAPE_SEQUENCE, "escape", "must be a single character");
    }
    Bytes bx, bp, be;
    if (!c.in(x, 0, "string", bx) || !c.in(p, 1, "pattern", bp)) return false;
    if (hasEscape && !c.in(e, 2, "escape", be)) return false;
    const uint32_t options = lxkcommon::likeOptions(s);
    c.r.kind = Result::Bool;
    if (bp.n == 0) {
      c.r.i = bx.n == 0;
      return true;
    }
    // The kernel answers 0 for an empty string: the pattern is still checked on a string
    // of one character.
    const bool empty = bx.n == 0;
    uint8_t one[8];
    uint64_t oneLength = 0;
    if (empty) {
      if (lxnFromUtf8(&s.handle, "a", 1, one, sizeof one, &oneLength, nullptr) != LXN_OK)
        oneLength = 0;
      bx = {one, oneLength};
    }
    uint32_t status = 0;
    const int r = lxkLike(bx.p, bx.n, bp.p, bp.n, hasEscape ? be.p : nullptr, hasEscape ? be.n : 0,
                          nullptr, 0, nullptr, 0, nullptr, options, &status, &s.handle, &s.ctx);
    if (status == LXK_LIKE_BAD_ESCAPE)
      return c.failArg(ERRCODE_INVALID_ESCAPE_SEQUENCE, "escape",
                       "must be a single character the matcher takes in " + s.charset);
    if (status != 0)
      return c.failArg(ERRCODE_INVALID_ESCAPE_SEQUENCE, "pattern",
                       "malformed: the escape character must be followed by '%', '_' or itself");
    c.r.i = empty ? onlyPercents(s, bp, hasEscape ? &be : nullptr) : r;
    return true;
  }));
}

// Positions and lengths come as bigint: values beyond the kernels' 32-bit range are
// clamped where no string PostgreSQL holds can tell the difference.
int32_t clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

Datum instrFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "instr", binary);
  c.open(4);
  const Str a = c.str(0), b = c.str(1);
  const int64_t position = PG_NARGS() > 2 ? c.integer(2) : 1;
  const int64_t occurrence = PG_NARGS() > 3 ? c.integer(3) : 1;
  return c.finish(c.run([&](Call& c) {
    if (occurrence < 1)
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "occurrence",
                       "must be at least 1 (got " + std::to_string(occurrence) + ")");
    Bytes x, y;
    if (!c.in(a, 0, "string", x) || !c.in(b, 1, "search string", y)) return false;
    Session& s = *c.s;
    c.r.kind = Result::Int;
    c.r.i = lxkInstr(x.p, x.n, y.p, y.n, clamp32(position), static_cast<uint64_t>(occurrence),
                     lxkcommon::unitOptions(s), &s.handle, &s.ctx);
    return true;
  }));
}

Datum substrFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "substr", binary);
  c.open(3);
  const int64_t position = c.integer(1);
  const int64_t length = PG_NARGS() > 2 ? c.integer(2) : INT32_MAX;
  // From a position at the start or after it, position - 1 + length units are all it reads.
  const bool head = PG_NARGS() > 2 && position >= 0 && position <= INT32_MAX && length >= 0;
  const Str a =
      fetchHead(PG_GETARG_DATUM(0), binary,
                head ? sliceFor(static_cast<uint64_t>(position ? position - 1 : 0) + length,
                                lxkcommon::unitOptions(*c.s) & ~(LXK_OPT_BYTES | LXK_OPT_CODEPOINTS)
                                    ? 0
                                    : sliceWidth(*c.s, binary))
                     : -1);
  return c.finish(c.run([&](Call& c) {
    if (length < 0)
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "length", "must not be negative");
    Bytes x;
    if (!c.in(a, 0, "string", x)) return false;
    if (position > INT32_MAX) return c.string(x.p, 0);
    Session& s = *c.s;
    const uint32_t options = lxkcommon::unitOptions(s);
    // 'byte' semantics may cut characters: its result is checked.
    const bool check = s.semantics == Semantics::Byte;
    const uint64_t bound = lxkcommon::substrBound(x.n);
    uint8_t* room = Call::palloc(bound);
    if (!room) return c.noMemory();
    uint64_t n = 0;
    uint32_t reserved = 0;
    lxkSubstr(&n, room, bound, x.p, x.n, clamp32(position), clamp32(length), options, &reserved,
              &s.handle, &s.ctx);
    return c.string(room, n, check);
  }));
}

// The string arguments 0 to count - 1 as bytes of the session's set.
bool strings(Call& c, const Str* a, int count, const char* const* names, Bytes* out) {
  for (int i = 0; i < count; ++i)
    if (!c.in(a[i], i, names[i], out[i])) return false;
  return true;
}

Datum replaceFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "replace", binary);
  c.open(3);
  const int count = PG_NARGS() >= 3 ? 3 : 2;
  Str a[3];
  for (int i = 0; i < count; ++i) a[i] = c.str(i);
  return c.finish(c.run([&](Call& c) {
    static const char* const names[] = {"string", "search string", "replacement"};
    Bytes b[3];
    if (!strings(c, a, count, names, b)) return false;
    Session& s = *c.s;
    uint64_t bound = 0;
    if (!lxkcommon::replaceBound(s, b[0].n, b[1].n, b[2].n, bound)) return c.tooBig();
    return c.sized(bound, [&](uint8_t* p, uint64_t cap, bool& cut) {
      uint32_t err = 0;
      s.ctx.status = 0;
      const uint64_t r =
          lxkReplace(p, cap, b[0].p, b[0].n, b[1].p, b[1].n, count > 2 ? b[2].p : nullptr, b[2].n,
                     0, &err, &s.handle, &s.ctx);
      cut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
      return r;
    });
  }));
}

Datum translateFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "translate", binary);
  c.open(3);
  const Str a[3] = {c.str(0), c.str(1), c.str(2)};
  return c.finish(c.run([&](Call& c) {
    static const char* const names[] = {"string", "from", "to"};
    Bytes b[3];
    if (!strings(c, a, 3, names, b)) return false;
    Session& s = *c.s;
    uint64_t bound = 0;
    if (!lxkcommon::translateBound(s, b[0].n, bound)) return c.tooBig();
    return c.sized(bound, [&](uint8_t* p, uint64_t cap, bool& cut) {
      s.ctx.status = 0;
      const int64_t r =
          lxkTranslate(p, cap, b[0].p, b[0].n, b[1].p, b[1].n, b[2].p, b[2].n, &s.handle, &s.ctx);
      cut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
      return static_cast<uint64_t>(r);
    });
  }));
}

Datum trimFn(FunctionCallInfo fcinfo, bool binary, const char* fn, uint32_t options) {
  Call c(fcinfo, fn, binary);
  c.open(2);
  const bool hasSet = PG_NARGS() >= 2;
  const Str a = c.str(0);
  const Str t = hasSet ? c.str(1) : Str{};
  return c.finish(c.run([&](Call& c) {
    Bytes x, set;
    if (!c.in(a, 0, "string", x) || (hasSet && !c.in(t, 1, "set", set))) return false;
    if (hasSet && set.n == 0) return c.string(x.p, x.n);
    Session& s = *c.s;
    // Shift-sensitive results are always copied: the kept part may need its shift bytes.
    uint8_t* room = nullptr;
    uint64_t cap = 0;
    if (s.has(LXK_CS_SHIFT_SENSITIVE)) {
      cap = x.n + 2;
      if (!(room = Call::palloc(cap))) return c.noMemory();
    }
    uint64_t len = 0;
    uint32_t err = 0;
    const void* r = lxkTrim(&len, room, cap, x.p, x.n, hasSet ? set.p : nullptr, set.n, options,
                            &err, &s.handle, &s.ctx);
    if (err == LXK_ERR_TRIM_CUT)
      return c.failArg(ERRCODE_INTERNAL_ERROR, nullptr,
                       "internal error: the result did not fit its bound");
    return c.string(static_cast<const uint8_t*>(r), len);
  }));
}

Datum padFn(FunctionCallInfo fcinfo, bool binary, const char* fn, bool left) {
  Call c(fcinfo, fn, binary);
  c.open(3);
  const bool hasPad = PG_NARGS() >= 3;
  const Str a = c.str(0);
  const int64_t target = c.integer(1);
  const Str d = hasPad ? c.str(2) : Str{};
  return c.finish(c.run([&](Call& c) {
    Bytes x, pad;
    if (!c.in(a, 0, "string", x) || (hasPad && !c.in(d, 2, "pad", pad))) return false;
    if (target <= 0) return c.string(x.p, 0);
    if (static_cast<uint64_t>(target) > kLimit) return c.tooBig();
    Session& s = *c.s;
    // Nothing to pad with: only the cut to target columns applies. A character takes at
    // most two columns, so from 2 * bytes columns on nothing is cut; below, the string
    // padded with spaces holds the whole string at its end (lpad) or start exactly when it
    // was not cut.
    const bool noPad = hasPad && pad.n == 0;
    if (noPad && static_cast<uint64_t>(target) >= 2 * x.n) return c.string(x.p, x.n);
    uint64_t bound = 0;
    if (!lxkcommon::padBound(s, x.n, pad.n, static_cast<uint64_t>(target), bound))
      return c.tooBig();
    uint8_t* written = nullptr;
    uint64_t length = 0;
    auto kernel = [&](uint8_t* p, uint64_t cap, bool& cut) {
      uint32_t err = 0;
      written = p;
      length =
          lxkPad(p, cap, x.p, x.n, noPad ? nullptr : pad.p, pad.n, static_cast<uint64_t>(target),
                 left ? LXK_PAD_LEFT : 0, &err, &s.handle, &s.ctx);
      cut = err == LXK_ERR_OUTPUT_CUT;
      return length;
    };
    if (!noPad) return c.sized(bound, kernel);
    if (!c.sized(bound, kernel, false, true)) return false;
    if (length >= x.n && memcmp(written + (left ? length - x.n : 0), x.p, x.n) == 0)
      return c.string(x.p, x.n);
    return c.string(written, length);
  }));
}

// concat(VARIADIC parts): the parts one after another, NULL parts skipped.
Datum concatFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "concat", binary);
  c.open(-1);
  if (PG_ARGISNULL(0)) PG_RETURN_NULL();
  ArrayType* array = PG_GETARG_ARRAYTYPE_P(0);
  Datum* items = nullptr;
  bool* nulls = nullptr;
  int count = 0;
  deconstruct_array(array, binary ? BYTEAOID : TEXTOID, -1, false, TYPALIGN_INT, &items, &nulls,
                    &count);
  Str* parts = static_cast<Str*>(::palloc0(sizeof(Str) * (count + 1)));
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    if (nulls[i]) continue;
    parts[taken++] = fetch(items[i], binary);
  }
  return c.finish(c.run([&](Call& c) {
    Session& s = *c.s;
    Bytes acc{reinterpret_cast<const uint8_t*>(""), 0};
    for (int i = 0; i < taken; ++i) {
      Bytes b;
      const std::string name = "argument " + std::to_string(i + 1);
      // The first part stays where it was taken; later ones take the other slot.
      if (!c.in(parts[i], acc.n ? 1 : 0, name.c_str(), b)) return false;
      if (b.n == 0) continue;
      if (acc.n == 0) {
        acc = b;
        continue;
      }
      const uint64_t bound = lxkcommon::concatBound(s, acc.n, b.n);
      if (bound > kLimit + 16) return c.tooBig();
      uint8_t* out = Call::palloc(bound);
      if (!out) return c.noMemory();
      uint32_t err = 0;
      const uint64_t n = lxkConcat(out, bound, acc.p, acc.n, b.p, b.n, &err, &s.handle, &s.ctx);
      if (err == LXK_ERR_OUTPUT_CUT)
        return c.failArg(ERRCODE_INTERNAL_ERROR, nullptr,
                         "internal error: the result did not fit its bound");
      acc = {out, n};
    }
    return c.string(acc.p, acc.n);
  }));
}

Datum asciiFn(FunctionCallInfo fcinfo, bool binary) {
  return oneString(
      fcinfo, "ascii", binary, 1,
      [&](Call& c, Session& s, const Bytes& b) {
        const uint32_t code = lxkAscii(b.p, b.n, &s.handle, &s.ctx);
        if (code == 0) {
          // The kernel also answers 0 when there is no complete first character: a real
          // character 0 is the set's encoding of code 0 at the start of the string.
          uint8_t zero[16];
          const uint64_t k = lxkChr(zero, sizeof zero, 0, &s.handle, &s.ctx);
          if (k == 0 || b.n < k || memcmp(b.p, zero, k) != 0) return true;  // NULL
        }
        c.r.kind = Result::Int;
        c.r.i = code;
        return true;
      },
      1);
}

// chr(n): the character with code n in the session's set; the bytea form gives its bytes
// even where they are no text of the set.
Datum chrFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "chr", binary);
  c.open(1);
  const int64_t code = c.integer(0);
  return c.finish(c.run([&](Call& c) {
    Session& s = *c.s;
    if (code < 0 || code > UINT32_MAX)
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "code",
                       lxkcommon::outOfRange(std::to_string(code), 0, UINT32_MAX));
    uint8_t* out = Call::palloc(16);
    if (!out) return c.noMemory();
    const uint64_t n = lxkChr(out, 16, static_cast<uint32_t>(code), &s.handle, &s.ctx);
    if (n == 0)
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "code",
                       std::to_string(code) + " cannot be written in " + s.charset);
    return c.string(out, n, true);
  }));
}

// The last set named at a call site is kept in its Site (the name when it is short).
bool setArg(Call& c, const Str& a, const char* argument, NamedSet& out) {
  Site* site = static_cast<Site*>(c.fcinfo->flinfo->fn_extra);
  if (site->namedLength > 0 && a.n == static_cast<uint64_t>(site->namedLength) &&
      memcmp(a.p, site->namedText, a.n) == 0) {
    out = site->named;
    return true;
  }
  const std::string given(reinterpret_cast<const char*>(a.p), a.n);
  if (given.find('\0') != std::string::npos ||
      lxnOpen(given.c_str(), nullptr, &out.handle, &out.ctx) != LXN_OK)
    return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, argument,
                     "unknown character set '" + lxkcommon::escaped(a.p, a.n) + "'");
  out.name = lxnHandleCharsetName(&out.handle);
  out.id = out.data()->charsetId;
  if (a.n > 0 && a.n <= sizeof site->namedText) {
    site->named = out;
    memcpy(site->namedText, a.p, a.n);
    site->namedLength = static_cast<int>(a.n);
  }
  return true;
}

// asciistr(s [, source_set]): every non-ASCII character (and the backslash) as \XXXX.
Datum asciistrFn(FunctionCallInfo fcinfo, bool binary) {
  Call c(fcinfo, "asciistr", binary);
  c.open(-1);
  const bool named = PG_NARGS() > 1;
  const Str a = c.str(0);
  const Str set = named ? fetch(PG_GETARG_DATUM(1), false) : Str{};
  return c.finish(c.run([&](Call& c) {
    Session& s = *c.s;
    NamedSet src{};
    if (named) {
      if (!setArg(c, set, "source_set", src)) return false;
      if (src.id != LXK_ID_AL16UTF16 && src.id != LXK_ID_UTF8)
        return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "source_set",
                         std::string("must be AL16UTF16 or UTF8 (got '") + src.name + "')");
    }
    Bytes b;
    if (named && !c.binary) {
      uint8_t* converted = Call::palloc(4 * a.n + 4);
      if (!converted) return c.noMemory();
      uint64_t len = 0, at = 0;
      if (lxnFromUtf8(&src.handle, a.p, a.n, converted, 4 * a.n + 4, &len, &at) != LXN_OK)
        return c.failArg(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE, "string",
                         "not valid UTF-8 at byte " + std::to_string(at) + " of the UTF-8 text");
      b = {converted, len};
    } else if (!c.in(a, 0, "string", b)) {
      return false;
    }
    uint64_t bound = 0;
    if (__builtin_mul_overflow(b.n, 10, &bound) || bound > kLimit) return c.tooBig();
    uint8_t* out = Call::palloc(bound + 16);
    if (!out) return c.noMemory();
    uint32_t err = 0;
    s.ctx.status = 0;
    const int64_t n =
        lxkAsciistr(out, bound + 16, b.p, b.n, named ? src.id : 0, &err, &s.handle, &s.ctx);
    if (s.ctx.status == LXK_STATUS_INVALID_DATA)
      return c.failArg(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE, "string",
                       "holds a character with no UTF-16 form");
    // In sets that are not ASCII-compatible the escapes are the set's own characters.
    if (!named && !s.hasData(LXK_DF_ASCII_COMPATIBLE) && s.charsetId() != LXK_ID_AL16UTF16)
      return c.string(out, static_cast<uint64_t>(n));
    c.r.kind = Result::String;
    c.r.p = out;
    c.r.n = static_cast<uint64_t>(n);
    return true;
  }));
}

// unistr(s): every \XXXX read as one UTF-16 code unit and \\ as a backslash, in UTF-8 (the
// bytea form: the bytes of the set UTF8).
Datum unistrFn(FunctionCallInfo fcinfo, bool binary) {
  return oneString(fcinfo, "unistr", binary, -1, [&](Call& c, Session& s, const Bytes& b) {
    uint64_t bound = 0;
    if (__builtin_mul_overflow(b.n, 3, &bound) || bound > kLimit) return c.tooBig();
    uint8_t* out = Call::palloc(bound + 16);
    if (!out) return c.noMemory();
    uint32_t err = 0;
    const uint64_t n =
        lxkUnistr(out, bound + 16, b.p, b.n, LXK_ID_UTF8, &err, &s.handle, &s.handle, &s.ctx);
    if (err == LXK_ERR_MALFORMED_ESCAPE)
      return c.failArg(ERRCODE_INVALID_ESCAPE_SEQUENCE, "string",
                       "malformed escape (a backslash takes four hexadecimal digits or a second "
                       "backslash)");
    if (err)
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "string",
                       "cannot be converted (error " + std::to_string(err) + ")");
    c.r.kind = Result::String;
    if (c.binary) {
      c.r.p = out;
      c.r.n = n;
      return true;
    }
    NlsContext ctx{};
    CharsetHandle h{};
    lxnOpenById(LXK_ID_UTF8, nullptr, &h, &ctx);
    uint8_t* text = Call::palloc(n + 4);
    if (!text) return c.noMemory();
    uint64_t len = 0, at = 0;
    if (lxnToUtf8(&h, out, n, text, n + 4, &len, &at) != LXN_OK)
      return c.failArg(
          ERRCODE_CHARACTER_NOT_IN_REPERTOIRE, "string",
          "an escape is half of a surrogate pair (byte " + std::to_string(at) + " of the result)");
    c.r.p = text;
    c.r.n = len;
    return true;
  });
}

// The conversion test of the string (the first len bytes) into target; false with the
// failure set for a pair the kernel does not test.
bool convTest(Call& c, const NamedSet& target, const Bytes& b, uint64_t len, uint8_t mode,
              int32_t& result) {
  Session& s = *c.s;
  result = lxkCSConvTest(target.data(), b.p, s.data(), len, mode, &s.ctx);
  if (s.ctx.status != LXK_STATUS_CONV_TEST_UNSUPPORTED) return true;
  return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "target_set",
                   "the conversion from " + s.charset + " to " + target.name + " is not tested");
}

// convert_check(s, target_set [, 'ignore_trailing']): 0 when converting s into target_set
// keeps every byte, the converted length when bytes change without loss, minus that length
// when a character would be lost. convert_check_at(s, target_set): the position of the
// first character lost, 0 when none is.
Datum convertCheckFn(FunctionCallInfo fcinfo, bool binary, bool at) {
  Call c(fcinfo, at ? "convert_check_at" : "convert_check", binary);
  c.open(-1);
  const Str a = c.str(0);
  const Str set = fetch(PG_GETARG_DATUM(1), false);
  const Str option = PG_NARGS() > 2 ? fetch(PG_GETARG_DATUM(2), false) : Str{};
  const bool hasOption = PG_NARGS() > 2;
  return c.finish(c.run([&](Call& c) {
    Session& s = *c.s;
    NamedSet target{};
    if (!setArg(c, set, "target_set", target)) return false;
    uint8_t mode = 0;
    if (hasOption) {
      if (option.n != 15 ||
          strncasecmp(reinterpret_cast<const char*>(option.p), "ignore_trailing", 15) != 0)
        return c.failArg(
            ERRCODE_INVALID_PARAMETER_VALUE, "option",
            "must be 'ignore_trailing' (got '" + lxkcommon::escaped(option.p, option.n) + "')");
      mode = 1;
    }
    Bytes b;
    if (!c.in(a, 0, "string", b)) return false;
    c.r.kind = Result::Int;
    c.r.i = 0;
    if (b.n == 0) return true;
    int32_t r = 0;
    if (!convTest(c, target, b, b.n, mode, r)) return false;
    if (!at) {
      c.r.i = r;
      return true;
    }
    if (r >= 0) return true;
    auto test = [&](uint64_t len, int32_t& m) { return convTest(c, target, b, len, 0, m); };
    return lxkcommon::firstLost(s, target.data(), b.p, b.n, test, c.r.i);
  }));
}

// ---- REGEXP ----

// The compiled pattern of one call site, kept with its Site and reused while the session
// (under the same gEpoch) is the one it was compiled under, and the pattern holds the rest.
struct CachedPattern {
  lxkpg::SitePattern p;
  Session* s;
  uint64_t epoch;
};

// The call site's pattern, made on its first call (outside the kernels' block: it may
// raise).
CachedPattern* patternCache(FunctionCallInfo fcinfo) {
  Site* site = siteOf(fcinfo);
  if (site->pattern) return site->pattern;
  MemoryContext m = fcinfo->flinfo->fn_mcxt;
  auto* c = static_cast<CachedPattern*>(MemoryContextAllocZero(m, sizeof(CachedPattern)));
  lxkpg::attach(c->p, m);
  site->pattern = c;
  return c;
}

using lxkpg::Roles;

enum class Op { Like, Count, Instr, Substr, Replace };

using lxkpg::sqlstateOf;
}  // namespace

int lxkpg::sqlstateOf(int32_t code) {
  switch (code) {
    case LXK_RE_ERR_NO_MEMORY:
      return ERRCODE_OUT_OF_MEMORY;
    case LXK_RE_ERR_TIME_LIMIT:
    case LXK_RE_ERR_STACK_LIMIT:
      return ERRCODE_PROGRAM_LIMIT_EXCEEDED;
    case LXK_RE_ERR_DATA:
      return ERRCODE_CHARACTER_NOT_IN_REPERTOIRE;
    default:
      return ERRCODE_INVALID_REGULAR_EXPRESSION;
  }
}

void lxkpg::attach(SitePattern& p, MemoryContext m) {
  p.callback.func = release;
  p.callback.arg = &p;
  MemoryContextRegisterResetCallback(m, &p.callback);
}

void lxkpg::release(void* pattern) {
  SitePattern* p = static_cast<SitePattern*>(pattern);
  if (p->compiled) lxkRegexpFree(&p->rec, 0, nullptr, nullptr);
  p->compiled = false;
}

bool lxkpg::holds(const SitePattern& p, uint32_t time, uint32_t stack, const void* pattern,
                  uint64_t patternLength, const void* flags, uint64_t flagsLength) {
  return p.compiled && p.key && p.time == time && p.stack == stack &&
         p.patternLength == patternLength && p.flagsLength == flagsLength &&
         memcmp(p.key, pattern, patternLength) == 0 &&
         memcmp(p.key + patternLength, flags, flagsLength) == 0;
}

void lxkpg::keep(SitePattern& p, MemoryContext m, uint32_t time, uint32_t stack,
                 const void* pattern, uint64_t patternLength, const void* flags,
                 uint64_t flagsLength) {
  p.compiled = true;
  p.time = time;
  p.stack = stack;
  if (p.key) pfree(p.key);
  p.key = static_cast<uint8_t*>(MemoryContextAllocExtended(m, patternLength + flagsLength + 1,
                                                           MCXT_ALLOC_NO_OOM | MCXT_ALLOC_HUGE));
  if (!p.key) return;
  if (patternLength) memcpy(p.key, pattern, patternLength);
  if (flagsLength) memcpy(p.key + patternLength, flags, flagsLength);
  p.patternLength = patternLength;
  p.flagsLength = flagsLength;
}

namespace {

void* regexpAlloc(void*, uint64_t n) {
  return palloc_extended(n ? n : 1, MCXT_ALLOC_NO_OOM | MCXT_ALLOC_HUGE);
}

// regexp_like(s, pat [, flags]), regexp_count(s, pat [, position [, flags]]),
// regexp_instr(s, pat [, position [, occurrence [, return_option [, flags [, subexpr]]]]]),
// regexp_substr(s, pat [, position [, occurrence [, flags [, subexpr]]]]),
// regexp_replace(s, pat [, replacement [, position [, occurrence [, flags]]]]).
// The pattern is compiled once per call site while it stays the same (CachedPattern).
template <Op op>
Datum regexpFn(FunctionCallInfo fcinfo, bool binary, const char* fn, const Roles& a) {
  Call c(fcinfo, fn, binary);
  c.open(-1);
  CachedPattern* cache = patternCache(fcinfo);
  const int argc = PG_NARGS();
  auto has = [&](int i) { return i >= 0 && i < argc; };
  // regexp_replace is not STRICT: a NULL replacement removes the matches.
  for (int i = 0; i < argc; ++i)
    if (i != a.replacement && PG_ARGISNULL(i)) PG_RETURN_NULL();
  const Str str = c.str(0), pat = c.str(1);
  const bool withReplacement = has(a.replacement) && !PG_ARGISNULL(a.replacement);
  const Str rep = withReplacement ? c.str(a.replacement) : Str{};
  const Str flags = has(a.flags) ? fetch(PG_GETARG_DATUM(a.flags), false) : Str{};
  const int64_t position = has(a.position) ? c.integer(a.position) : 1;
  const int64_t occurrence = has(a.occurrence)   ? c.integer(a.occurrence)
                             : op == Op::Replace ? 0
                                                 : 1;
  const int64_t returnOption = has(a.returnOption) ? c.integer(a.returnOption) : 0;
  const int64_t subexpr = has(a.subexpr) ? c.integer(a.subexpr) : 0;
  return c.finish(c.run([&](Call& c) {
    auto atLeast = [&](const char* name, int64_t v, int64_t minimum) {
      if (v >= minimum) return true;
      return c.failArg(
          ERRCODE_INVALID_PARAMETER_VALUE, name,
          "must be at least " + std::to_string(minimum) + " (got " + std::to_string(v) + ")");
    };
    auto clampU = [](int64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); };
    if (!atLeast("position", position, 1) ||
        !atLeast("occurrence", occurrence, op == Op::Replace ? 0 : 1) ||
        !atLeast("return option", returnOption, 0) || !atLeast("subexpression", subexpr, 0))
      return false;
    if (subexpr > 9)
      return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "subexpression",
                       "must be at most 9 (got " + std::to_string(subexpr) + ")");
    for (uint64_t i = 0; i < flags.n; ++i)
      if (flags.p[i] == 0 || !strchr("cinmx", flags.p[i]))
        return c.failArg(ERRCODE_INVALID_PARAMETER_VALUE, "match parameter",
                         "invalid letter '" + lxkcommon::escaped(flags.p + i, 1) +
                             "' (expected c, i, n, m or x)");
    Bytes x, p, r;
    if (!c.in(str, 0, "string", x) || !c.in(pat, 1, "pattern", p)) return false;
    if (withReplacement && !c.in(rep, 2, "replacement", r)) return false;
    Session& s = *c.s;
    const char* limits = "lxk.regexp_time_limit and lxk.regexp_stack_limit";
    const uint32_t time = static_cast<uint32_t>(gRegexpTime);
    const uint32_t stack = static_cast<uint32_t>(gRegexpStack) * 1024u;
    CachedPattern& k = *cache;
    if (!(k.s == &s && k.epoch == gEpoch &&
          lxkpg::holds(k.p, time, stack, p.p, p.n, flags.p, flags.n))) {
      lxkpg::release(&k.p);
      const RegexpSettings settings{nullptr, nullptr, time, stack};
      const int32_t rc =
          lxkRegexpComp(&k.p.rec, p.p, p.n, 0, flags.p, flags.n, 0, &settings, &s.handle, &s.ctx);
      if (rc != 0)
        return c.failArg(sqlstateOf(rc), "pattern",
                         rc == LXK_RE_ERR_DATA ? std::string("not text of the character set")
                                               : lxkcommon::engineMessage(rc, limits));
      lxkpg::keep(k.p, c.fcinfo->flinfo->fn_mcxt, time, stack, p.p, p.n, flags.p, flags.n);
      k.s = &s;
      k.epoch = gEpoch;
    }
    RegexpPattern& rec = k.p.rec;
    auto status = [&]() {
      const int32_t code = lxkcommon::engineCode(s.ctx.status);
      if (code == 0) return true;
      return c.failArg(sqlstateOf(code), "string", lxkcommon::engineMessage(code, limits));
    };
    s.ctx.status = 0;
    const uint32_t pos = clampU(position), occ = clampU(occurrence);
    const uint16_t sub = static_cast<uint16_t>(subexpr);
    if constexpr (op == Op::Like) {
      c.r.i = lxkRegexpLike(&rec, x.p, x.n, &s.handle, &s.ctx);
      c.r.kind = Result::Bool;
      return status();
    } else if constexpr (op == Op::Count) {
      c.r.i = static_cast<int64_t>(lxkRegexpCount(&rec, x.p, x.n, pos, &s.handle, &s.ctx));
      c.r.kind = Result::Int;
      return status();
    } else if constexpr (op == Op::Instr) {
      c.r.i = static_cast<int64_t>(lxkRegexpInstrNSub(&rec, x.p, x.n, pos, occ, sub,
                                                      static_cast<uint16_t>(clampU(returnOption)),
                                                      &s.handle, &s.ctx));
      c.r.kind = Result::Int;
      return status();
    } else if constexpr (op == Op::Substr) {
      uint8_t* at = nullptr;
      uint64_t n = lxkRegexpSubstrNSub(&rec, &at, 0, x.p, x.n, pos, occ, sub, &s.handle, &s.ctx);
      if (!status()) return false;
      if (!at && s.ctx.status == LXK_STATUS_OUTPUT_CUT) {
        // No pointer keeps a double-byte run's shift state: a copy, with room for the
        // shift-out and shift-in it may add.
        at = Call::palloc(x.n + 4);
        if (!at) return c.noMemory();
        s.ctx.status = 0;
        n = lxkRegexpSubstrNSub(&rec, &at, x.n + 4, x.p, x.n, pos, occ, sub, &s.handle, &s.ctx);
        if (!status()) return false;
      }
      // No match is NULL; an empty match is '' (the pointer tells them apart).
      if (!at) return true;
      return c.string(at, n);
    } else {
      uint8_t* out = nullptr;
      const uint64_t n = lxkRegexpReplace(&rec, &out, 0, x.p, x.n, withReplacement ? r.p : nullptr,
                                          withReplacement ? r.n : 0, pos, occ, regexpAlloc, nullptr,
                                          &s.handle, &s.ctx);
      if (!status()) return false;
      if (!out) return c.noMemory();
      return c.string(out, n);
    }
  }));
}

using lxkpg::kCount;
using lxkpg::kInstr;
using lxkpg::kLike;
using lxkpg::kReplace;
using lxkpg::kSubstr;

}  // namespace

// Entry points: NAME for text, NAME_bytea for bytea, both running call (on fcinfo and
// binary).
#define LXK_PG_FN(name, call)            \
  extern "C" {                           \
  PG_FUNCTION_INFO_V1(name);             \
  PG_FUNCTION_INFO_V1(name##_bytea);     \
  }                                      \
  Datum name(PG_FUNCTION_ARGS) {         \
    const bool binary = false;           \
    return call;                         \
  }                                      \
  Datum name##_bytea(PG_FUNCTION_ARGS) { \
    const bool binary = true;            \
    return call;                         \
  }

LXK_PG_FN(lxk_pg_upper, caseFn(fcinfo, "upper", binary, Case::Upper))
LXK_PG_FN(lxk_pg_lower, caseFn(fcinfo, "lower", binary, Case::Lower))
LXK_PG_FN(lxk_pg_initcap, caseFn(fcinfo, "initcap", binary, Case::Initcap))
LXK_PG_FN(lxk_pg_like, likeFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_instr, instrFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_substr, substrFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_replace, replaceFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_translate, translateFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_trim, trimFn(fcinfo, binary, "trim", 0x3))
LXK_PG_FN(lxk_pg_ltrim, trimFn(fcinfo, binary, "ltrim", 0x1))
LXK_PG_FN(lxk_pg_rtrim, trimFn(fcinfo, binary, "rtrim", 0x2))
LXK_PG_FN(lxk_pg_lpad, padFn(fcinfo, binary, "lpad", true))
LXK_PG_FN(lxk_pg_rpad, padFn(fcinfo, binary, "rpad", false))
LXK_PG_FN(lxk_pg_concat, concatFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_ascii, asciiFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_chr, chrFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_asciistr, asciistrFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_unistr, unistrFn(fcinfo, binary))
LXK_PG_FN(lxk_pg_convert_check, convertCheckFn(fcinfo, binary, false))
LXK_PG_FN(lxk_pg_convert_check_at, convertCheckFn(fcinfo, binary, true))
LXK_PG_FN(lxk_pg_regexp_like, regexpFn<Op::Like>(fcinfo, binary, "regexp_like", kLike))
LXK_PG_FN(lxk_pg_regexp_count, regexpFn<Op::Count>(fcinfo, binary, "regexp_count", kCount))
LXK_PG_FN(lxk_pg_regexp_instr, regexpFn<Op::Instr>(fcinfo, binary, "regexp_instr", kInstr))
LXK_PG_FN(lxk_pg_regexp_substr, regexpFn<Op::Substr>(fcinfo, binary, "regexp_substr", kSubstr))
LXK_PG_FN(lxk_pg_regexp_replace, regexpFn<Op::Replace>(fcinfo, binary, "regexp_replace", kReplace))

void _PG_init(void) {
  DefineCustomStringVariable("lxk.charset", "Character set of lxk's functions' strings.",
                             "A set name or decimal id, such as AL32UTF8 or JA16SJIS.", &gCharset,
                             "AL32UTF8", PGC_USERSET, 0, checkCharset, gucChanged, nullptr);
  DefineCustomStringVariable("lxk.collation", "Collation of lxk's functions.",
                             "A BCP 47 tag such as de or fr-u-ks-level1; empty for binary.",
                             &gCollation, "", PGC_USERSET, 0, checkCollation, gucChanged, nullptr);
  DefineCustomStringVariable("lxk.semantics", "Length semantics of lxk's functions.",
                             "char, byte, codepoint, composed or codeunit.", &gSemantics, "char",
                             PGC_USERSET, 0, checkSemantics, gucChanged, nullptr);
  DefineCustomIntVariable("lxk.regexp_time_limit",
                          "Time limit of every regular-expression match, in engine steps.",
                          "An engine step is about a millisecond.", &gRegexpTime, 2000, 1, INT_MAX,
                          PGC_USERSET, 0, nullptr, nullptr, nullptr);
  DefineCustomIntVariable(
      "lxk.regexp_stack_limit", "Backtracking stack of every regular-expression match.", nullptr,
      &gRegexpStack, 8192, 1, INT_MAX / 1024, PGC_USERSET, GUC_UNIT_KB, nullptr, nullptr, nullptr);
  MarkGUCPrefixReserved("lxk");
}
