// substr, replace and translate in the session's character set, collation and length
// semantics.
#include <limits.h>
#include <string.h>

#include <string>

#include "host.h"
#include "lxk/lxk.h"

namespace lxkhost {
namespace {

// Largest output any of these functions is asked to build.
uint64_t lengthLimit(sqlite3_context* c) {
  return static_cast<uint64_t>(
      sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LENGTH, -1));
}

// Reads the string arguments; false when one failed (error set) or is NULL (result NULL).
bool readStrings(sqlite3_context* c, sqlite3_value** argv, int n, const char* const* names,
                 Bytes* out, bool& anyBlob) {
  anyBlob = false;
  for (int i = 0; i < n; ++i) {
    if (!argBytes(c, argv[i], names[i], out[i])) return false;
    if (out[i].isNull) {
      sqlite3_result_null(c);
      return false;
    }
    anyBlob |= out[i].isBlob;
  }
  return true;
}

void fnSubstr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "substr", [&] {
    Session& s = session(c);
    Bytes str;
    if (!argBytes(c, argv[0], "substr: string", str)) return;
    int32_t position = 0, length = INT32_MAX;
    bool nullPosition = false, nullLength = false;
    if (!argInt32(c, argv[1], "substr: position", position, nullPosition)) return;
    if (argc > 2 && !argInt32(c, argv[2], "substr: length", length, nullLength)) return;
    if (str.isNull || nullPosition || nullLength) return sqlite3_result_null(c);
    if (length < 0) return error(c, "substr", "length must not be negative");
    uint32_t options = unitOptions(s);
    bool bytes = (options & LXK_OPT_BYTES) || (s.handle.csFlags & LXK_CS_SINGLE_BYTE);
    // In place only where the bytes there are the result by themselves: never in a
    // shift-sensitive set (they may lack their shift-out byte), never where byte
    // semantics pad cut characters in a multibyte set.
    bool inPlace = !(s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE) &&
                   (!bytes || (s.handle.csFlags & LXK_CS_SINGLE_BYTE));
    uint64_t n = 0;
    uint32_t reserved = 0;
    if (inPlace) {
      const uint8_t* p = lxkSubstr(&n, nullptr, 0, str.ptr(), str.size(), position, length, options,
                                   &reserved, &s.handle, &s.ctx);
      return resultBytes(c, p, p ? n : 0, str.isBlob);
    }
    // A substring is never longer than the string, plus a shift-out and a shift-in.
    std::string out(str.size() + 2, '\0');
    lxkSubstr(&n, out.data(), out.size(), str.ptr(), str.size(), position, length, options,
              &reserved, &s.handle, &s.ctx);
    resultBytes(c, out.data(), n, str.isBlob);
  });
}

// Runs a kernel into a buffer of a first guess; while the output was cut, runs it again
// with four times the room, up to the bound (the longest result possible). False with
// the error set when the room needed is beyond SQLite's length limit or the kernel
// refused the call.
template <class Run>
bool sizedRun(sqlite3_context* c, const char* fn, uint64_t bound, uint64_t guess, std::string& out,
              Run&& run) {
  uint64_t size = guess < bound ? guess : bound;
  for (;;) {
    out.assign(size, '\0');
    if (!run(out)) {
      error(c, fn, "character set not supported");
      return false;
    }
    if (session(c).ctx.status != LXK_STATUS_OUTPUT_CUT) return true;
    if (size >= bound || size > lengthLimit(c) + 64) break;
    size = bound / 4 < size ? bound : size * 4;
  }
  error(c, fn, "result too large");
  return false;
}

// The longest result of replacing in a string of n bytes: every occurrence covers at
// least one character (linguistic matching) or the search string's bytes (binary), and
// in a shift-sensitive set each may add a shift-out and a shift-in byte.
bool replaceBound(const Session& s, uint64_t n, uint64_t searchLength, uint64_t repLength,
                  uint64_t& bound) {
  bool shifts = (s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE) != 0;
  uint64_t minMatch = s.linguistic() ? 1 : searchLength;
  if (minMatch == 0) {
    bound = n + (shifts ? 2 : 0);
    return true;
  }
  uint64_t occurrences = n / minMatch;
  uint64_t perOccurrence = repLength + (shifts ? 2 : 0);
  uint64_t grown = 0;
  if (__builtin_mul_overflow(occurrences, perOccurrence, &grown)) return false;
  return !__builtin_add_overflow(grown, n + 2, &bound);
}

void fnReplace(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "replace", [&] {
    Session& s = session(c);
    static const char* const names[] = {"replace: string", "replace: search",
                                        "replace: replacement"};
    Bytes a[3];
    bool blob = false;
    if (!readStrings(c, argv, argc, names, a, blob)) return;
    uint64_t bound = 0;
    if (!replaceBound(s, a[0].size(), a[1].size(), argc > 2 ? a[2].size() : 0, bound))
      return error(c, "replace", "result too large");
    uint64_t n = 0;
    auto run = [&](std::string& out) {
      uint32_t errorCode = 0;
      n = lxkReplace(out.data(), out.size(), a[0].ptr(), a[0].size(), a[1].ptr(), a[1].size(),
                     argc > 2 ? a[2].ptr() : nullptr, argc > 2 ? a[2].size() : 0, 0, &errorCode,
                     &s.handle, &s.ctx);
      return errorCode == 0;
    };
    std::string out;
    if (!sizedRun(c, "replace", bound, 2 * a[0].size() + 64, out, run)) return;
    resultBytes(c, out.data(), n, blob);
  });
}

void fnTranslate(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "translate", [&] {
    Session& s = session(c);
    static const char* const names[] = {"translate: string", "translate: from", "translate: to"};
    Bytes a[3];
    bool blob = false;
    if (!readStrings(c, argv, argc, names, a, blob)) return;
    // Each source byte may become the widest character of the set, with a shift-out and
    // a shift-in around it in a shift-sensitive set.
    uint64_t widest = s.data()->maxEncodedWidth > s.handle.maxCharWidth ? s.data()->maxEncodedWidth
                                                                        : s.handle.maxCharWidth;
    if (s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE) widest += 2;
    uint64_t bound = 0;
    if (__builtin_mul_overflow(a[0].size(), widest, &bound) ||
        __builtin_add_overflow(bound, 8, &bound))
      return error(c, "translate", "result too large");
    uint64_t n = 0;
    auto run = [&](std::string& out) {
      n = static_cast<uint64_t>(lxkTranslate(out.data(), out.size(), a[0].ptr(), a[0].size(),
                                             a[1].ptr(), a[1].size(), a[2].ptr(), a[2].size(),
                                             &s.handle, &s.ctx));
      return true;
    };
    std::string out;
    if (!sizedRun(c, "translate", bound, 2 * a[0].size() + 64, out, run)) return;
    resultBytes(c, out.data(), n, blob);
  });
}

int registerSearch(sqlite3* db, Session* s) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  int rc = SQLITE_OK;
  if (rc == SQLITE_OK) rc = createFunction(db, s, "substr", 2, flags, fnSubstr);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "substr", 3, flags, fnSubstr);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "replace", 2, flags, fnReplace);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "replace", 3, flags, fnReplace);
  if (rc == SQLITE_OK) rc = createFunction(db, s, "translate", 3, flags, fnTranslate);
  return rc;
}

const Registrar registrar(registerSearch);

}  // namespace
}  // namespace lxkhost
