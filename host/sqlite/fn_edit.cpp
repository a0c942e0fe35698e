// upper, lower, initcap, trim, ltrim, rtrim, lpad, rpad and concat in the session's
// character set and collation.
//
// NULL handling: a NULL string, trim set, pad or length gives NULL, except in concat,
// which skips NULL arguments (concat of only NULLs is ''). An empty trim set trims
// nothing and an empty pad pads nothing (the string is still cut to n columns); a length
// n of 0 or less gives ''. Any BLOB argument makes the result a BLOB.
#include <string.h>

#include <string>

#include "host.h"

namespace lxkhost {

namespace {

enum class Case { Upper, Lower, Initcap };

// upper(s), lower(s), initcap(s).
void caseFn(sqlite3_context* c, sqlite3_value** argv, const char* fn, Case which) {
  run(c, fn, [&](Call& call) {
    Arg b;
    if (!stringArg(call, argv[0], "string", 0, b)) return;
    if (b.isNull) return sqlite3_result_null(c);
    Session& s = call.s;
    uint64_t bound = 0;
    if (!lxkcommon::caseBound(s, b.size(), bound)) return call.tooBig();
    Output out(call, b.isBlob);
    const auto map = [&](uint8_t* p, uint64_t cap, bool& cut) {
      s.ctx.status = 0;
      uint64_t r;
      if (which == Case::Initcap) {
        uint32_t err = 0;
        r = lxkInitcap(p, cap, b.ptr(), b.size(), &err, &s.handle, &s.ctx);
      } else {
        r = lxkToUL(p, cap, b.ptr(), b.size(), lxkcommon::caseOptions(s, which == Case::Upper),
                    nullptr, &s.handle, &s.ctx);
      }
      cut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
      return r;
    };
    // Case mappings nearly always keep a string's length.
    uint64_t n = 0;
    if (runSized(call, out, bound, n, map, b.size() + b.size() / 16 + 64)) out.finish(n);
  });
}

// trim(s [, set]), ltrim(s [, set]), rtrim(s [, set]): characters of set (default the
// space) removed from both ends, the start or the end.
void trimFn(sqlite3_context* c, int argc, sqlite3_value** argv, const char* fn, uint32_t options) {
  run(c, fn, [&](Call& call) {
    Arg src, set;
    if (!stringArg(call, argv[0], "string", 0, src)) return;
    if (argc > 1 && !constantArg(call, argv, 1, "set", set)) return;
    if (src.isNull || set.isNull) return sqlite3_result_null(c);
    const bool asBlob = src.isBlob || (argc > 1 && set.isBlob);
    if (argc > 1 && set.size() == 0) return result(call, src.ptr(), src.size(), asBlob);
    Session& s = call.s;
    uint64_t len = 0;
    uint32_t err = 0;
    // Shift-sensitive results are always copied: the kept part may need its shift bytes.
    Output out(call, asBlob);
    uint8_t* room = nullptr;
    uint64_t cap = 0;
    if (s.has(LXK_CS_SHIFT_SENSITIVE)) {
      cap = src.size() + 2;
      if (!(room = out.room(cap))) return;
    }
    const void* r = lxkTrim(&len, room, cap, src.ptr(), src.size(), argc > 1 ? set.ptr() : nullptr,
                            argc > 1 ? set.size() : 0, options, &err, &s.handle, &s.ctx);
    if (err == LXK_ERR_TRIM_CUT)
      return call.fail(nullptr, "internal error: the result did not fit its bound");
    if (room && r == room) return out.finish(len);
    result(call, r, len, asBlob);
  });
}

// lpad(s, n [, pad]), rpad(s, n [, pad]): s padded on the left or right with copies of
// pad (default the space) to n display columns, or cut to n.
void padFn(sqlite3_context* c, int argc, sqlite3_value** argv, const char* fn, bool left) {
  run(c, fn, [&](Call& call) {
    Arg src, pad;
    int32_t n = 0;
    bool nNull = false;
    if (!stringArg(call, argv[0], "string", 0, src)) return;
    if (!int32Arg(call, argv[1], "length", n, nNull)) return;
    if (argc > 2 && !constantArg(call, argv, 2, "pad", pad)) return;
    if (src.isNull || nNull || pad.isNull) return sqlite3_result_null(c);
    const bool asBlob = src.isBlob || (argc > 2 && pad.isBlob);
    if (n <= 0) return result(call, "", 0, asBlob);
    Session& s = call.s;
    const uint64_t target = static_cast<uint64_t>(n);
    // Every column takes at least one byte, so a result of more columns than the length
    // limit allows is refused before any buffer is made.
    if (target > call.lengthLimit()) return call.tooBig();
    // Nothing to pad with: only the cut to n columns applies. A character takes at most
    // two columns, so from 2 * bytes columns on nothing is cut; below, the string padded
    // with spaces holds the whole string at its end (lpad) or start exactly when it was not
    // cut.
    const bool noPad = argc > 2 && pad.size() == 0;
    if (noPad && target >= 2 * src.size()) return result(call, src.ptr(), src.size(), asBlob);
    const uint64_t padLength = noPad ? 0 : argc > 2 ? pad.size() : 0;
    uint64_t bound = 0;
    if (!lxkcommon::padBound(s, src.size(), padLength, target, bound)) return call.tooBig();
    Output out(call, asBlob);
    uint64_t len = 0;
    uint8_t* written = nullptr;
    const bool ok = runSized(call, out, bound, len, [&](uint8_t* p, uint64_t cap, bool& cut) {
      uint32_t err = 0;
      written = p;
      const uint64_t r =
          lxkPad(p, cap, src.ptr(), src.size(), noPad ? nullptr : pad.ptr(), padLength, target,
                 left ? LXK_PAD_LEFT : 0, &err, &s.handle, &s.ctx);
      cut = err == LXK_ERR_OUTPUT_CUT;
      return r;
    });
    if (!ok) return;
    if (noPad && len >= src.size() &&
        memcmp(written + (left ? len - src.size() : 0), src.ptr(), src.size()) == 0)
      return result(call, src.ptr(), src.size(), asBlob);
    out.finish(len);
  });
}

}  // namespace

void fnUpper(sqlite3_context* c, int, sqlite3_value** argv) {
  caseFn(c, argv, "upper", Case::Upper);
}
void fnLower(sqlite3_context* c, int, sqlite3_value** argv) {
  caseFn(c, argv, "lower", Case::Lower);
}
void fnInitcap(sqlite3_context* c, int, sqlite3_value** argv) {
  caseFn(c, argv, "initcap", Case::Initcap);
}
void fnTrim(sqlite3_context* c, int argc, sqlite3_value** argv) {
  trimFn(c, argc, argv, "trim", 0x3);
}
void fnLtrim(sqlite3_context* c, int argc, sqlite3_value** argv) {
  trimFn(c, argc, argv, "ltrim", 0x1);
}
void fnRtrim(sqlite3_context* c, int argc, sqlite3_value** argv) {
  trimFn(c, argc, argv, "rtrim", 0x2);
}
void fnLpad(sqlite3_context* c, int argc, sqlite3_value** argv) {
  padFn(c, argc, argv, "lpad", true);
}
void fnRpad(sqlite3_context* c, int argc, sqlite3_value** argv) {
  padFn(c, argc, argv, "rpad", false);
}

// concat(a, b, ...): the arguments one after another; NULL arguments are skipped. Each
// argument is joined to what came before into one of two buffers in turn.
void fnConcat(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "concat", [&](Call& call) {
    if (argc == 0) return call.fail(nullptr, "needs at least one argument");
    Session& s = call.s;
    lxkcommon::Buffer joined[2];
    Arg acc;
    bool asBlob = false;
    int turn = 0;
    for (int i = 0; i < argc; ++i) {
      Arg b;
      const std::string name = "argument " + std::to_string(i + 1);
      // The first part stays where it was taken; later ones take the other slot.
      if (!stringArg(call, argv[i], name.c_str(), acc.n ? 1 : 0, b)) return;
      if (b.isNull) continue;
      asBlob |= b.isBlob;
      if (b.size() == 0) continue;
      if (acc.n == 0) {
        acc = b;
        continue;
      }
      const uint64_t bound = lxkcommon::concatBound(s, acc.size(), b.size());
      uint8_t* out = joined[turn].room(bound);
      if (!out) return call.noMemory();
      uint32_t err = 0;
      const uint64_t n =
          lxkConcat(out, bound, acc.ptr(), acc.size(), b.ptr(), b.size(), &err, &s.handle, &s.ctx);
      if (err == LXK_ERR_OUTPUT_CUT)
        return call.fail(nullptr, "internal error: the result did not fit its bound");
      if (n > call.lengthLimit()) return call.tooBig();
      acc.p = out;
      acc.n = n;
      turn ^= 1;
    }
    result(call, acc.ptr(), acc.size(), asBlob);
  });
}

}  // namespace lxkhost
