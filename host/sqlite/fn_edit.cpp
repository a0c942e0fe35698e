// upper, lower, initcap, trim, ltrim, rtrim, lpad, rpad and concat in the session's
// character set and collation.
//
// NULL handling: a NULL string, trim set, pad or length gives NULL, except in concat,
// which skips NULL arguments (concat of only NULLs is ''). An empty trim set trims
// nothing and an empty pad pads nothing (the string is still cut to n columns); a length
// n of 0 or less gives ''. Any BLOB argument makes the result a BLOB.
#include <string.h>

#include <string>
#include <vector>

#include "frame/nls.h"
#include "host.h"
#include "lxk/lxk.h"

namespace lxkhost {

namespace {

bool anyBlob(std::initializer_list<const Bytes*> args) {
  for (const Bytes* b : args)
    if (b && b->isBlob) return true;
  return false;
}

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

// trim(s [, set]), ltrim(s [, set]), rtrim(s [, set]): characters of set (default the
// space) removed from both ends, the start or the end.
template <uint32_t Options>
void trimFn(sqlite3_context* c, int argc, sqlite3_value** argv) {
  const char* fn = Options == 0x3 ? "trim" : Options == 0x1 ? "ltrim" : "rtrim";
  guard(c, fn, [&] {
    Bytes src, set;
    if (!argBytes(c, argv[0], fn, src)) return;
    if (argc > 1 && !argBytes(c, argv[1], (std::string(fn) + ": set").c_str(), set)) return;
    if (src.isNull || set.isNull) {
      sqlite3_result_null(c);
      return;
    }
    const bool asBlob = anyBlob({&src, argc > 1 ? &set : nullptr});
    if (argc > 1 && set.size() == 0) {
      resultBytes(c, src.ptr(), src.size(), asBlob);
      return;
    }
    Session& s = session(c);
    uint64_t len = 0;
    uint32_t err = 0;
    // Shift-sensitive results are always copied: the kept part may need its shift bytes.
    std::string out;
    if (s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE) out.resize(src.size() + 2);
    const void* r = lxkTrim(&len, out.empty() ? nullptr : out.data(), out.size(), src.ptr(),
                            src.size(), argc > 1 ? set.ptr() : nullptr, argc > 1 ? set.size() : 0,
                            Options, &err, &s.handle, &s.ctx);
    if (err == LXK_ERR_TRIM_CUT) {
      error(c, fn, "result too large");
      return;
    }
    resultBytes(c, r ? r : "", len, asBlob);
  });
}

// lpad(s, n [, pad]), rpad(s, n [, pad]): s padded on the left or right with copies of
// pad (default the space) to n display columns, or cut to n.
template <bool Left>
void padFn(sqlite3_context* c, int argc, sqlite3_value** argv) {
  const char* fn = Left ? "lpad" : "rpad";
  guard(c, fn, [&] {
    Bytes src, pad;
    int32_t n = 0;
    bool nNull = false;
    if (!argBytes(c, argv[0], fn, src)) return;
    if (!argInt32(c, argv[1], (std::string(fn) + ": length").c_str(), n, nNull)) return;
    if (argc > 2 && !argBytes(c, argv[2], (std::string(fn) + ": pad").c_str(), pad)) return;
    if (src.isNull || nNull || pad.isNull) {
      sqlite3_result_null(c);
      return;
    }
    const bool asBlob = anyBlob({&src, argc > 2 ? &pad : nullptr});
    if (n <= 0) {
      resultBytes(c, "", 0, asBlob);
      return;
    }
    Session& s = session(c);
    uint64_t target = static_cast<uint64_t>(n);
    const bool noPad = argc > 2 && pad.size() == 0;
    if (noPad) {
      // Nothing to pad with: only the cut to n columns applies. Columns as lxkPad counts
      // them: in a single-byte set every byte is one, a soft hyphen too.
      const uint64_t cols =
          (s.handle.csFlags & LXK_CS_SINGLE_BYTE)
              ? src.size()
              : lxsCntDisp(src.ptr(), src.size(), LXK_NLS_DEFAULT, &s.handle, &s.ctx);
      if (cols <= target) {
        resultBytes(c, src.ptr(), src.size(), asBlob);
        return;
      }
    }
    // Each column takes at most one copy of the pad (or one character), and shift-sensitive
    // sets may add shift bytes around each.
    const uint64_t width = s.handle.maxCharWidth ? s.handle.maxCharWidth : 1;
    uint64_t per = argc > 2 && pad.size() > width ? pad.size() : width;
    if (s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE) per += 2;
    const uint64_t limit = lengthLimit(c);
    // Every column takes at least one byte, so a result of more columns than the length
    // limit allows is refused before any buffer is made.
    if (target > limit) {
      error(c, fn, "result too large");
      return;
    }
    uint64_t cap = src.size() + target * per + 16;
    if (s.handle.csFlags & LXK_CS_SINGLE_BYTE) cap = target;
    const bool clamped = cap > limit + 1;
    if (clamped) cap = limit + 1;
    std::string out(cap, '\0');
    uint32_t err = 0;
    const uint64_t len =
        lxkPad(out.data(), out.size(), src.ptr(), src.size(), argc > 2 ? pad.ptr() : nullptr,
               argc > 2 ? pad.size() : 0, target, Left ? LXK_PAD_LEFT : 0, &err, &s.handle, &s.ctx);
    if (err == LXK_ERR_OUTPUT_CUT || len > limit || (clamped && len == cap)) {
      error(c, fn, "result too large");
      return;
    }
    resultBytes(c, out.data(), len, asBlob);
  });
}

// concat(a, b, ...): the arguments one after another; NULL arguments are skipped.
void concatFn(sqlite3_context* c, int argc, sqlite3_value** argv) {
  guard(c, "concat", [&] {
    if (argc == 0) {
      error(c, "concat", "needs at least one argument");
      return;
    }
    Session& s = session(c);
    const bool shift = s.handle.csFlags & LXK_CS_SHIFT_SENSITIVE;
    std::string acc, next;
    bool asBlob = false;
    for (int i = 0; i < argc; ++i) {
      Bytes b;
      if (!argBytes(c, argv[i], "concat", b)) return;
      if (b.isNull) continue;
      asBlob |= b.isBlob;
      if (b.size() == 0) continue;
      if (acc.empty()) {
        acc = b.data;
        continue;
      }
      next.resize(acc.size() + b.size() + (shift ? 4 : 0));
      uint32_t err = 0;
      const uint64_t n = lxkConcat(next.data(), next.size(), acc.data(), acc.size(), b.ptr(),
                                   b.size(), &err, &s.handle, &s.ctx);
      if (err == LXK_ERR_OUTPUT_CUT) {
        error(c, "concat", "result too large");
        return;
      }
      next.resize(n);
      acc.swap(next);
    }
    if (acc.size() > lengthLimit(c)) {
      error(c, "concat", "result too large");
      return;
    }
    resultBytes(c, acc.data(), acc.size(), asBlob);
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
  for (int n = 1; n <= 2; ++n) {
    add("trim", n, trimFn<0x3>);
    add("ltrim", n, trimFn<0x1>);
    add("rtrim", n, trimFn<0x2>);
  }
  for (int n = 2; n <= 3; ++n) {
    add("lpad", n, padFn<true>);
    add("rpad", n, padFn<false>);
  }
  add("concat", -1, concatFn);
  return rc;
}

const Registrar registrar(registerEdit);

}  // namespace

}  // namespace lxkhost
