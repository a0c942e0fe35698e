// The SQLite side of the host: calls, arguments, results, errors.
#include "host.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

namespace lxkhost {

using lxkcommon::Fault;
using lxkcommon::TextError;

// SQLite copies the message, so the local string may end with this call.
void Call::fail(const char* argument, const std::string& what, int code) {
  const std::string text = lxkcommon::message(fn, argument, what);
  sqlite3_result_error(c, text.c_str(), static_cast<int>(text.size()));
  // The code has to follow the text, because sqlite3_result_error resets the code to SQLITE_ERROR.
  // The message set above stays.
  if (code != SQLITE_ERROR) sqlite3_result_error_code(c, code);
}

void Call::noMemory() {
  sqlite3_result_error_nomem(c);
}

void Call::tooBig() {
  fail("result", lxkcommon::tooLarge(lengthLimit()), SQLITE_TOOBIG);
}

void Call::keep(int arg, void* p, void (*drop)(void*)) {
  if (nKept_ == static_cast<int>(sizeof kept_ / sizeof *kept_)) return drop(p);
  kept_[nKept_++] = {arg, p, drop};
}

// From sqlite3_set_auxdata on, SQLite owns each pointer and may run its drop function at once.
// Setting the count to zero keeps a second call from handing over the same pointers again.
void Call::handOverKept() {
  for (int i = 0; i < nKept_; ++i) sqlite3_set_auxdata(c, kept_[i].arg, kept_[i].p, kept_[i].drop);
  nKept_ = 0;
}

uint64_t Call::lengthLimit() const {
  // A new limit of -1 leaves the connection's limit as it is and returns the current value.
  return static_cast<uint64_t>(
      sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LENGTH, -1));
}

namespace {

// Reports why text could not be taken in or out.
void textFailure(Call& call, const char* name, const TextError& e, const void* p, uint64_t n,
                 const char* what) {
  if (e.fault == Fault::NoMemory) return call.noMemory();
  call.fail(name, lxkcommon::textFault(call.s, e, p, n, what));
}

}  // namespace

// NULL and BLOB are settled in the switch without conversion. TEXT and numbers go on as text, so
// the integer 42 is taken as the string "42".
bool takeArg(Call& call, sqlite3_value* v, const char* name, int slot, Arg& out) {
  out = Arg{};
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      out.isNull = true;
      return true;
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(v);
      const int n = sqlite3_value_bytes(v);
      // SQLite also returns a null pointer for an empty BLOB, so null means a failed allocation
      // only when the length is above zero.
      if (n > 0 && !p) {
        call.noMemory();
        return false;
      }
      out.isBlob = true;
      // An empty BLOB gets a pointer to a literal, so that p is never null for a value that is not
      // NULL.
      out.p = n > 0 ? static_cast<const uint8_t*>(p) : reinterpret_cast<const uint8_t*>("");
      out.n = static_cast<uint64_t>(n);
      return true;
    }
    default:
      break;
  }
  // The text is fetched before its length: this call may convert the value, and
  // sqlite3_value_bytes then counts the UTF-8 bytes it produced.
  const uint8_t* p = sqlite3_value_text(v);
  const uint64_t n = static_cast<uint64_t>(sqlite3_value_bytes(v));
  if (!p) {
    if (n != 0) {
      call.noMemory();
      return false;
    }
    p = reinterpret_cast<const uint8_t*>("");
  }
  lxkcommon::Buffer& buf = slot < 0 ? call.s.scratch : call.s.arguments[slot];
  lxkcommon::Bytes b;
  TextError e;
  if (!lxkcommon::textIn(call.s, p, n, buf, b, e)) {
    textFailure(call, name, e, p, n, "the UTF-8 text");
    return false;
  }
  out.p = b.p;
  out.n = b.n;
  return true;
}

namespace {
// The empty Extra for a cache that keeps only the converted bytes.
struct Nothing {};
}  // namespace

bool convertedArg(Call& call, sqlite3_value** argv, int i, const char* name, Arg& out) {
  // Only TEXT goes through the cache. A BLOB or NULL needs no conversion, and a number is
  // converted anew in each call.
  if (sqlite3_value_type(argv[i]) != SQLITE_TEXT)
    return stringArg(call, argv[i], name, i < Session::kArgumentBuffers ? i : -1, out);
  // The bytes are kept in the cache, which lives until the call ends (Call::keep) and then
  // while SQLite keeps it: out stays valid for the call.
  Cached<Nothing> cache(call, argv, i);
  // There is nothing to analyse and no other argument to compare, so a kept entry is reused
  // whenever its epoch equals the session's.
  const Analysed<Nothing>* a = cache.get(
      name, [](Analysed<Nothing>&) { return true; }, [](const Analysed<Nothing>&) { return true; });
  if (!a) return false;
  out = a->arg();
  return true;
}

namespace {

// The integer an argument holds; false when it holds none. Integers, floats with an
// integral value and TEXT holding a decimal integer count; tooLarge is set for decimal
// text beyond 64 bits.
bool integerOf(sqlite3_value* v, int type, int64_t& out, bool& tooLarge) {
  tooLarge = false;
  switch (type) {
    case SQLITE_INTEGER:
      out = sqlite3_value_int64(v);
      return true;
    // 3.0 gives 3, while 2.5, NaN and the infinities are refused.
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(v);
      // 2^63 is exactly representable; every integral double in [-2^63, 2^63) fits.
      if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 &&
          d < 9223372036854775808.0) {
        out = static_cast<int64_t>(d);
        return true;
      }
      return false;
    }
    case SQLITE_TEXT: {
      const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
      if (!t) return false;
      const char* p = t;
      while (*p == ' ') ++p;
      // A digit must follow the optional sign directly. This refuses an empty string or a lone
      // sign, and also a leading tab, which strtoll would skip. For " -12 ", p stops at the minus,
      // digits at the 1, and the trailing space is skipped after the conversion.
      const char* digits = p + (*p == '+' || *p == '-');
      if (*digits < '0' || *digits > '9') return false;
      // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
      // look like an overflow here.
      errno = 0;
      char* end = nullptr;
      const long long x = strtoll(p, &end, 10);
      while (*end == ' ') ++end;
      // Text such as "12abc" or "1.5" ends here, before tooLarge can be set, and is reported as
      // not an integer rather than as out of range.
      if (*end != '\0') return false;
      tooLarge = errno == ERANGE;
      out = x;
      return !tooLarge;
    }
    default:
      return false;
  }
}

}  // namespace

// An integer argument within [lo, hi]; false with the error set otherwise.
bool rangedArg(Call& call, sqlite3_value* v, const char* name, int64_t lo, int64_t hi, int64_t& out,
               bool& isNull) {
  const int type = sqlite3_value_type(v);
  isNull = type == SQLITE_NULL;
  // NULL counts as success and leaves out unchanged, so callers have to look at isNull before they
  // use the value.
  if (isNull) return true;
  bool tooLarge = false;
  if (!integerOf(v, type, out, tooLarge)) {
    if (!tooLarge) {
      call.fail(name, "must be an integer");
      return false;
    }
    // The message quotes the argument's own text, since out holds only the 64-bit limit at which
    // strtoll stopped.
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    call.fail(name, lxkcommon::outOfRange(lxkcommon::escaped(t, strlen(t)), lo, hi));
    return false;
  }
  if (out >= lo && out <= hi) return true;
  call.fail(name, lxkcommon::outOfRange(std::to_string(out), lo, hi));
  return false;
}

uint8_t* Output::room(uint64_t bound) {
  // A result may be empty, but room() must still return a real pointer, because callers take null
  // for a failed allocation.
  if (bound == 0) bound = 1;
  // A TEXT result in another set is converted from the session's buffer; the same buffer
  // serves a short result, which SQLite copies.
  const bool converted = !asBlob_ && !call_.s.utf8;
  if (converted || bound <= kShort) {
    uint8_t* p = call_.s.output.room(bound);
    if (!p) call_.noMemory();
    return p;
  }
  // A second request, as runSized makes after a cut, discards the first block with its contents;
  // the kernel then writes its result again from the start.
  sqlite3_free(owned_);
  owned_ = static_cast<uint8_t*>(sqlite3_malloc64(bound));
  if (!owned_) call_.noMemory();
  return owned_;
}

// The extra byte lets runSized tell a result that just fits from one that is too long: an output
// that reaches most() is refused.
uint64_t Output::most() const {
  const uint64_t limit = call_.lengthLimit();
  if (asBlob_ || call_.s.utf8) return limit + 1;
  // A UTF-8 character takes at least one byte; in the set at most its widest form and a
  // shift byte on either side.
  const uint64_t widest = call_.s.data()->maxEncodedWidth > call_.s.handle.maxCharWidth
                              ? call_.s.data()->maxEncodedWidth
                              : call_.s.handle.maxCharWidth;
  // With a limit of 10 bytes and a widest character of 3, this gives 11 * 5 = 55.
  return (limit + 1) * (widest + 2);
}

void Output::finish(uint64_t n, bool check) {
  // Without owned_ the kernel wrote into the session's buffer. Asking for no more than it already
  // holds has to return the same memory with the bytes still in it.
  if (!owned_) return result(call_, call_.s.output.room(n ? n : 1), n, asBlob_, check);
  // On this and the other early return owned_ stays set, and the destructor frees it.
  if (n > call_.lengthLimit()) return call_.tooBig();
  // owned_ is used only for BLOB results and AL32UTF8 sessions, so text that gets here can be
  // checked as UTF-8 without conversion.
  if (!asBlob_ && check) {
    const uint64_t bad = lxkUtf8Check(owned_, n);
    if (bad != n) {
      const TextError e{Fault::NotInSet, bad};
      return call_.fail("result", lxkcommon::textFault(call_.s, e, owned_, n, "the result") +
                                      "; pass BLOB arguments to get the bytes");
    }
  }
  uint8_t* p = owned_;
  // sqlite3_free goes along as the destructor, so SQLite frees the block even if it refuses the
  // result. Clearing owned_ first prevents a second free in ~Output.
  owned_ = nullptr;
  if (asBlob_)
    sqlite3_result_blob64(call_.c, p, n, sqlite3_free);
  else
    sqlite3_result_text64(call_.c, reinterpret_cast<const char*>(p), n, sqlite3_free, SQLITE_UTF8);
}

void convertedResult(Call& call, const void* p, uint64_t n, bool asBlob, bool check) {
  // SQLite would turn a null pointer into an SQL NULL; an empty result has to stay an empty string
  // or BLOB.
  if (!p) p = "";
  // Text still to be converted is left out here, because the limit applies to its UTF-8 length,
  // which is known only after textOut.
  if ((asBlob || call.s.utf8) && n > call.lengthLimit()) return call.tooBig();
  if (asBlob) return sqlite3_result_blob64(call.c, p, n, SQLITE_TRANSIENT);
  const auto* bytes = static_cast<const uint8_t*>(p);
  if (call.s.utf8) {
    if (check) {
      const uint64_t bad = lxkUtf8Check(bytes, n);
      if (bad != n) {
        const TextError e{Fault::NotInSet, bad};
        return call.fail("result", lxkcommon::textFault(call.s, e, bytes, n, "the result") +
                                       "; pass BLOB arguments to get the bytes");
      }
    }
    return sqlite3_result_text64(call.c, static_cast<const char*>(p), n, SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
  }
  // Converted into the session's text buffer when short, else into memory SQLite takes
  // over.
  uint8_t* owned = nullptr;
  bool large = false;
  auto room = [&](uint64_t capacity) -> uint8_t* {
    // large records where the latest request was placed, which decides below how the result is
    // handed over.
    large = capacity > Output::kShort;
    if (!large) return call.s.text.room(capacity);
    sqlite3_free(owned);
    owned = static_cast<uint8_t*>(sqlite3_malloc64(capacity));
    return owned;
  };
  uint64_t written = 0;
  TextError e;
  if (!lxkcommon::textOut(call.s, bytes, n, room, written, e)) {
    // Until SQLite takes the block over, each way out has to free it; sqlite3_free ignores null
    // when the short buffer was used.
    sqlite3_free(owned);
    if (e.fault == Fault::NoMemory) return call.noMemory();
    return call.fail("result", lxkcommon::textFault(call.s, e, bytes, n, "the result") +
                                   "; pass BLOB arguments to get the bytes");
  }
  if (written > call.lengthLimit()) {
    sqlite3_free(owned);
    return call.tooBig();
  }
  // The short form lies in a buffer that later calls reuse, so SQLite must copy it. room(1) is
  // asked only for the buffer's address.
  if (!large)
    return sqlite3_result_text64(call.c, reinterpret_cast<const char*>(call.s.text.room(1)),
                                 written, SQLITE_TRANSIENT, SQLITE_UTF8);
  sqlite3_result_text64(call.c, reinterpret_cast<const char*>(owned), written, sqlite3_free,
                        SQLITE_UTF8);
}

}  // namespace lxkhost
