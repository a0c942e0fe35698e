// The SQLite side of the extension: the connection's session, string and integer arguments
// as the kernels take them, results handed back to SQLite, SQL errors, and the table of SQL
// functions. What does not depend on SQLite (semantics, option words, sizing, conversion,
// error texts) is in host/common.
//
// Every file of the extension includes this header, which routes the sqlite3_* calls
// through the routine table SQLite hands to the entry point (sqlite3ext.h), so that the
// module binds to whichever SQLite library loaded it.
#ifndef LXK_HOST_H
#define LXK_HOST_H

#include <sqlite3ext.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <string>

#include "lxk/lxk.h"
#include "messages.h"
#include "session.h"
#include "sizing.h"
#include "text.h"

SQLITE_EXTENSION_INIT3

namespace lxkhost {

using lxkcommon::Semantics;

// The limits on every regular-expression match (nls_regexp_limits): the engine's steps,
// about a millisecond each, and its backtracking stack in bytes.
struct RegexpLimits {
  uint32_t time = 2000;
  uint32_t stack = 8u << 20;
};

// What a connection has in force; one per connection, passed as the functions' user data.
struct Session : lxkcommon::Session {
  int refs = 0;  // functions registered with this session as user data (see registerAll)
  RegexpLimits regexpLimits;
};

// One call of an SQL function: its context, the connection's session and the function's
// name, which every error message starts with.
struct Call {
  Call(sqlite3_context* ctx, const char* name)
      : c(ctx), s(*static_cast<Session*>(sqlite3_user_data(ctx))), fn(name) {}
  sqlite3_context* c;
  Session& s;
  const char* fn;

  // An SQL error "fn: argument: what" (no argument: "fn: what"), with SQLite's code.
  void fail(const char* argument, const std::string& what, int code = SQLITE_ERROR);
  void noMemory();
  // The result would pass SQLite's length limit: SQLITE_TOOBIG.
  void tooBig();
  uint64_t lengthLimit() const;

  // Hands p to SQLite as argument arg's auxiliary data (sqlite3_set_auxdata) when the call
  // ends: SQLite may drop it at once (when it runs out of memory), and nothing of the call
  // may use it after that.
  void keep(int arg, void* p, void (*drop)(void*));
  // Hands over what keep() was given; run() does so after the function's body.
  void handOver() {
    if (nKept_) handOverKept();
  }

 private:
  void handOverKept();
  struct Kept {
    int arg;
    void* p;
    void (*drop)(void*);
  };
  Kept kept_[8];
  int nKept_ = 0;
};

// A string argument as bytes in the session's set. TEXT is UTF-8: in an AL32UTF8 session
// it is SQLite's own buffer, checked once; elsewhere it is converted into the session's
// buffer for the slot (each argument of one call takes its own slot, from 0 to
// kArgumentBuffers - 1; -1 is the scratch buffer, for bytes copied out at once). BLOB is
// taken as it is. isNull for NULL.
struct Arg {
  const uint8_t* p = nullptr;
  uint64_t n = 0;
  bool isNull = false;
  bool isBlob = false;
  const uint8_t* ptr() const { return p; }
  uint64_t size() const { return n; }
};
// False with the SQL error set when the argument cannot be taken.
bool takeArg(Call& call, sqlite3_value* v, const char* name, int slot, Arg& out);
inline bool stringArg(Call& call, sqlite3_value* v, const char* name, int slot, Arg& out) {
  // The common case, well-formed TEXT in an AL32UTF8 session, without a call; takeArg
  // serves every other and reports what is wrong.
  if (call.s.utf8 && sqlite3_value_type(v) == SQLITE_TEXT) {
    const uint8_t* p = sqlite3_value_text(v);
    const uint64_t n = static_cast<uint64_t>(sqlite3_value_bytes(v));
    if (p && lxkUtf8Check(p, n) == n) {
      out = Arg{};
      out.p = p;
      out.n = n;
      return true;
    }
  }
  return takeArg(call, v, name, slot, out);
}

// An argument that is usually the same in every row (a search string, a trim set, a pad),
// whose bytes the kernel only reads: in an AL32UTF8 session, and for a BLOB, the same as
// stringArg (a check costs less than a cache); elsewhere converted once per statement
// while it stays the same and the session does not change (convertedArg).
bool convertedArg(Call& call, sqlite3_value** argv, int i, const char* name, Arg& out);
inline bool constantArg(Call& call, sqlite3_value** argv, int i, const char* name, Arg& out) {
  if (call.s.utf8)
    return stringArg(call, argv[i], name, i < Session::kArgumentBuffers ? i : -1, out);
  return convertedArg(call, argv, i, name, out);
}

// What a constant argument was converted and analysed into, kept by SQLite with the
// statement while the argument stays the same (sqlite3_get_auxdata); an Extra records the
// analysis. Created fresh when SQLite has none or the session changed since; handed to
// SQLite when the call ends (Call::keep).
template <class Extra>
struct Analysed {
  uint64_t epoch = 0;
  bool isNull = false, isBlob = false;
  std::string bytes;
  Extra extra{};
  Arg arg() const {
    Arg a;
    a.p = reinterpret_cast<const uint8_t*>(bytes.data());
    a.n = bytes.size();
    a.isNull = isNull;
    a.isBlob = isBlob;
    return a;
  }
};
template <class Extra>
class Cached {
 public:
  Cached(Call& call, sqlite3_value** argv, int i) : call_(call), argv_(argv), i_(i) {}
  Cached(const Cached&) = delete;
  Cached& operator=(const Cached&) = delete;
  ~Cached() {
    if (fresh_) call_.keep(i_, fresh_, drop);
  }
  // The argument converted (analyse(Analysed&) fills in the Extra of a fresh one, false
  // with the SQL error set when the argument is refused); null with the SQL error set when
  // it cannot be taken. A kept one is used when fits(const Analysed&) holds: the analysis
  // may depend on other arguments.
  template <class Analyse, class Fits>
  const Analysed<Extra>* get(const char* name, Analyse&& analyse, Fits&& fits) {
    auto* kept = static_cast<Analysed<Extra>*>(sqlite3_get_auxdata(call_.c, i_));
    if (kept && kept->epoch == call_.s.epoch && fits(*kept)) return kept;
    // Owned here until it is kept: copying the bytes or the analysis may throw bad_alloc.
    std::unique_ptr<Analysed<Extra>> fresh(new Analysed<Extra>);
    fresh->epoch = call_.s.epoch;
    Arg a;
    if (stringArg(call_, argv_[i_], name, -1, a)) {
      fresh->isNull = a.isNull;
      fresh->isBlob = a.isBlob;
      fresh->bytes.assign(reinterpret_cast<const char*>(a.p), a.n);
      if (analyse(*fresh)) {
        delete fresh_;
        return fresh_ = fresh.release();
      }
    }
    return nullptr;
  }

 private:
  static void drop(void* p) { delete static_cast<Analysed<Extra>*>(p); }
  Call& call_;
  sqlite3_value** argv_;
  int i_;
  Analysed<Extra>* fresh_ = nullptr;
};

// An integer argument that must fit the kernels' signed or unsigned 32-bit range; sets an
// SQL error naming the function and argument otherwise ("instr: occurrence: must be an
// integer"). NULL gives isNull. Integers, floats with an integral value and TEXT holding a
// decimal integer are accepted; nothing is truncated or wraps around.
// An INTEGER within [lo, hi] is taken inline; rangedArg serves every other value and
// reports what is wrong.
bool rangedArg(Call& call, sqlite3_value* v, const char* name, int64_t lo, int64_t hi, int64_t& out,
               bool& isNull);
template <class T>
[[gnu::always_inline]] inline bool integerArg(Call& call, sqlite3_value* v, const char* name,
                                              int64_t lo, int64_t hi, T& out, bool& isNull) {
  int64_t x = 0;
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    x = sqlite3_value_int64(v);
    if (x >= lo && x <= hi) {
      isNull = false;
      out = static_cast<T>(x);
      return true;
    }
  }
  if (!rangedArg(call, v, name, lo, hi, x, isNull)) return false;
  if (!isNull) out = static_cast<T>(x);
  return true;
}
inline bool int32Arg(Call& call, sqlite3_value* v, const char* name, int32_t& out, bool& isNull) {
  return integerArg(call, v, name, INT32_MIN, INT32_MAX, out, isNull);
}
inline bool uint32Arg(Call& call, sqlite3_value* v, const char* name, uint32_t& out, bool& isNull) {
  return integerArg(call, v, name, 0, UINT32_MAX, out, isNull);
}
// The same as a 64-bit value, for positions and lengths that the host clamps.
inline bool int64Arg(Call& call, sqlite3_value* v, const char* name, int64_t& out, bool& isNull) {
  return integerArg(call, v, name, INT64_MIN, INT64_MAX, out, isNull);
}

// Where a kernel writes its result: a short one in the session's buffer, returned with
// SQLITE_TRANSIENT; a long one in memory that SQLite takes over. In a session whose set is
// not AL32UTF8 a TEXT result is converted to UTF-8 on the way out.
class Output {
 public:
  // Results that may take up to this many bytes are copied by SQLite into the value it
  // reuses from row to row, which costs less than memory it must free after each row.
  static constexpr uint64_t kShort = 16 * 1024;
  Output(Call& call, bool asBlob) : call_(call), asBlob_(asBlob) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (owned_) sqlite3_free(owned_);
  }
  // At least bound writable bytes; null with SQLITE_NOMEM set.
  uint8_t* room(uint64_t bound);
  // One byte more than the longest kernel output that can become a result within SQLite's
  // length limit: the limit itself for UTF-8 and BLOB results, more in a set whose
  // characters may take more bytes than their UTF-8 form.
  uint64_t most() const;
  // Hands the first n bytes written to SQLite. check: the kernel may make ill-formed text
  // out of well-formed text (the result is checked before it is returned as TEXT).
  void finish(uint64_t n, bool check = false);

 private:
  Call& call_;
  bool asBlob_;
  uint8_t* owned_ = nullptr;  // sqlite3_malloc64'd
};

// Runs a kernel into room for its longest result, bound, or for the most that can still
// become a result within SQLite's length limit when bound is larger: a result cut there is
// too big. run(out, capacity, cut) returns the length written and sets cut when the kernel
// cut it. False with the error set.
//
// likely, when given, is the size results nearly always fit: room for it comes first where
// the result gets memory of its own, so that a long result is written once into memory of
// about its size, which SQLite takes over (room for a bound several times the string makes
// the allocator hand back and fault in fresh pages row after row). The bound only when
// that was cut.
template <class Run>
bool runSized(Call& call, Output& out, uint64_t bound, uint64_t& n, Run&& run,
              uint64_t likely = UINT64_MAX) {
  const uint64_t most = out.most();
  if (likely < bound && likely < most && bound > Output::kShort) {
    uint8_t* p = out.room(likely);
    if (!p) return false;
    bool cut = false;
    n = run(p, likely, cut);
    if (!cut) return true;
  }
  const uint64_t capacity = bound > most ? most : bound;
  uint8_t* p = out.room(capacity);
  if (!p) return false;
  bool cut = false;
  n = run(p, capacity, cut);
  if (!cut && n < most) return true;
  if (capacity < bound || n >= most)
    call.tooBig();
  else
    call.fail(nullptr, "internal error: the result did not fit its bound");
  return false;
}

// A result that lies elsewhere (in an argument, or in a local buffer): copied by SQLite;
// converted to UTF-8 when it is TEXT in a set other than AL32UTF8, and checked first where
// check says so. UTF-8 text as it stands is handed over inline, the rest by
// convertedResult.
void convertedResult(Call& call, const void* p, uint64_t n, bool asBlob, bool check);
inline void result(Call& call, const void* p, uint64_t n, bool asBlob, bool check = false) {
  if (asBlob || !call.s.utf8 || check) return convertedResult(call, p, n, asBlob, check);
  if (n > call.lengthLimit()) return call.tooBig();
  sqlite3_result_text64(call.c, p ? static_cast<const char*>(p) : "", n, SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

// Runs the body of an SQL function so that nothing throws into SQLite (an allocation
// failure becomes SQLITE_NOMEM), and gives back the session's buffers that grew large.
template <class F>
void run(sqlite3_context* c, const char* fn, F&& body) {
  Call call(c, fn);
  try {
    body(call);
  } catch (const std::bad_alloc&) {
    call.noMemory();
  } catch (...) {
    call.fail(nullptr, "internal error");
  }
  call.handOver();
  call.s.shrinkBuffers();
}

// ---- The SQL functions ----
using SqlFn = void (*)(sqlite3_context*, int, sqlite3_value**);
// One entry of the table in ext.cpp: a name, the argument counts it takes (maxArgs -1:
// any number from minArgs), the function, and whether SQL in views, triggers and the
// schema may call it (false: only top-level SQL).
struct FunctionEntry {
  const char* name;
  int minArgs, maxArgs;
  SqlFn fn;
  bool innocuous = true;
};

// ext.cpp
void nlsSession(sqlite3_context*, int, sqlite3_value**);
void nlsCharsets(sqlite3_context*, int, sqlite3_value**);
void nlsEncode(sqlite3_context*, int, sqlite3_value**);
void nlsDecode(sqlite3_context*, int, sqlite3_value**);
void fnAscii(sqlite3_context*, int, sqlite3_value**);
void fnChr(sqlite3_context*, int, sqlite3_value**);
// fn_like.cpp
void fnLike(sqlite3_context*, int, sqlite3_value**);
void fnLikePrefix(sqlite3_context*, int, sqlite3_value**);
// fn_instr.cpp
void fnInstr(sqlite3_context*, int, sqlite3_value**);
// fn_search.cpp
void fnSubstr(sqlite3_context*, int, sqlite3_value**);
void fnReplace(sqlite3_context*, int, sqlite3_value**);
void fnTranslate(sqlite3_context*, int, sqlite3_value**);
// fn_edit.cpp
void fnUpper(sqlite3_context*, int, sqlite3_value**);
void fnLower(sqlite3_context*, int, sqlite3_value**);
void fnInitcap(sqlite3_context*, int, sqlite3_value**);
void fnTrim(sqlite3_context*, int, sqlite3_value**);
void fnLtrim(sqlite3_context*, int, sqlite3_value**);
void fnRtrim(sqlite3_context*, int, sqlite3_value**);
void fnLpad(sqlite3_context*, int, sqlite3_value**);
void fnRpad(sqlite3_context*, int, sqlite3_value**);
void fnConcat(sqlite3_context*, int, sqlite3_value**);
// fn_encoding.cpp
void fnAsciistr(sqlite3_context*, int, sqlite3_value**);
void fnUnistr(sqlite3_context*, int, sqlite3_value**);
void fnConvertCheck(sqlite3_context*, int, sqlite3_value**);
void fnConvertCheckAt(sqlite3_context*, int, sqlite3_value**);
void fnNlsConvert(sqlite3_context*, int, sqlite3_value**);
// fn_regexp.cpp
void fnRegexpLike(sqlite3_context*, int, sqlite3_value**);
void fnRegexpCount(sqlite3_context*, int, sqlite3_value**);
void fnRegexpInstr(sqlite3_context*, int, sqlite3_value**);
void fnRegexpSubstr(sqlite3_context*, int, sqlite3_value**);
void fnRegexpReplace(sqlite3_context*, int, sqlite3_value**);
void fnRegexp(sqlite3_context*, int, sqlite3_value**);
void fnRegexpLimits(sqlite3_context*, int, sqlite3_value**);
void fnRegexpLikeBlob(sqlite3_context*, int, sqlite3_value**);
void fnRegexpCountBlob(sqlite3_context*, int, sqlite3_value**);
void fnRegexpInstrBlob(sqlite3_context*, int, sqlite3_value**);
void fnRegexpSubstrBlob(sqlite3_context*, int, sqlite3_value**);
void fnRegexpReplaceBlob(sqlite3_context*, int, sqlite3_value**);

// Sets up a connection: a fresh session (AL32UTF8, binary, 'char') and every function of
// the table.
int initConnection(sqlite3* db, char** errorMessage);

}  // namespace lxkhost

// The entry points: the one SQLite derives from the file name lxksqlite.so, and the
// generic one.
extern "C" {
int sqlite3_lxksqlite_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api);
int sqlite3_extension_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api);
}

#endif  // LXK_HOST_H
