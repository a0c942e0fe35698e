// substr, replace and translate in the session's character set, collation and length
// semantics.
#include <stdint.h>

#include <string>

#include "host.h"

namespace lxkhost {

namespace {

// Reads the string arguments, the first in place and the others (search strings, lists)
// as constants; false when one failed (error set) or is NULL (result NULL).
bool readStrings(Call& call, sqlite3_value** argv, int n, const char* const* names, Arg* out,
                 bool& anyBlob) {
  anyBlob = false;
  for (int i = 0; i < n; ++i) {
    if (!(i == 0 ? stringArg(call, argv[0], names[0], 0, out[0])
                 : constantArg(call, argv, i, names[i], out[i])))
      return false;
    anyBlob |= out[i].isBlob;
  }
  for (int i = 0; i < n; ++i)
    if (out[i].isNull) {
      sqlite3_result_null(call.c);
      return false;
    }
  return true;
}

}  // namespace

void fnSubstr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "substr", [&](Call& call) {
    Session& s = call.s;
    Arg str;
    if (!stringArg(call, argv[0], "string", 0, str)) return;
    int64_t position = 0, length = INT32_MAX;
    bool nullPosition = false, nullLength = false;
    if (!int64Arg(call, argv[1], "position", position, nullPosition)) return;
    if (argc > 2 && !int64Arg(call, argv[2], "length", length, nullLength)) return;
    if (str.isNull || nullPosition || nullLength) return sqlite3_result_null(c);
    if (length < 0) return call.fail("length", "must not be negative");
    // No string SQLite holds has 2^31 units: a later start finds nothing, a longer length
    // takes the rest, and a start further back than that is before every string's start.
    if (position > INT32_MAX) return result(call, "", 0, str.isBlob);
    if (position < INT32_MIN) position = INT32_MIN;
    if (length > INT32_MAX) length = INT32_MAX;
    const uint32_t options = lxkcommon::unitOptions(s);
    const bool bytes = (options & LXK_OPT_BYTES) || s.has(LXK_CS_SINGLE_BYTE);
    // 'byte' semantics may cut characters: its result is checked.
    const bool check = s.semantics == Semantics::Byte;
    // In place only where the bytes there are the result by themselves: never in a
    // shift-sensitive set (they may lack their shift-out byte), never where byte
    // semantics pad cut characters in a multibyte set.
    const bool inPlace = !s.has(LXK_CS_SHIFT_SENSITIVE) && (!bytes || s.has(LXK_CS_SINGLE_BYTE));
    uint64_t n = 0;
    uint32_t reserved = 0;
    const auto pos = static_cast<int32_t>(position);
    const auto len = static_cast<int32_t>(length);
    if (inPlace) {
      const uint8_t* p = lxkSubstr(&n, nullptr, 0, str.ptr(), str.size(), pos, len, options,
                                   &reserved, &s.handle, &s.ctx);
      return result(call, p, p ? n : 0, str.isBlob, check);
    }
    Output out(call, str.isBlob);
    const uint64_t bound = lxkcommon::substrBound(str.size());
    uint8_t* room = out.room(bound);
    if (!room) return;
    lxkSubstr(&n, room, bound, str.ptr(), str.size(), pos, len, options, &reserved, &s.handle,
              &s.ctx);
    out.finish(n, check);
  });
}

void fnReplace(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "replace", [&](Call& call) {
    Session& s = call.s;
    static const char* const names[] = {"string", "search string", "replacement"};
    Arg a[3];
    bool blob = false;
    if (!readStrings(call, argv, argc, names, a, blob)) return;
    const uint64_t repLength = argc > 2 ? a[2].size() : 0;
    uint64_t bound = 0;
    if (!lxkcommon::replaceBound(s, a[0].size(), a[1].size(), repLength, bound))
      return call.tooBig();
    Output out(call, blob);
    uint64_t n = 0;
    const bool ok = runSized(
        call, out, bound, n,
        [&](uint8_t* p, uint64_t cap, bool& cut) {
          s.ctx.status = 0;
          uint32_t errorCode = 0;
          const uint64_t r = lxkReplace(p, cap, a[0].ptr(), a[0].size(), a[1].ptr(), a[1].size(),
                                        argc > 2 ? a[2].ptr() : nullptr, repLength, 0, &errorCode,
                                        &s.handle, &s.ctx);
          cut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
          return r;
        },
        a[0].size() + a[0].size() / 8 + 64);  // a replacement seldom grows text by more
    if (ok) out.finish(n);
  });
}

void fnTranslate(sqlite3_context* c, int argc, sqlite3_value** argv) {
  run(c, "translate", [&](Call& call) {
    Session& s = call.s;
    static const char* const names[] = {"string", "from", "to"};
    Arg a[3];
    bool blob = false;
    if (!readStrings(call, argv, argc, names, a, blob)) return;
    uint64_t bound = 0;
    if (!lxkcommon::translateBound(s, a[0].size(), bound)) return call.tooBig();
    Output out(call, blob);
    uint64_t n = 0;
    const bool ok = runSized(call, out, bound, n, [&](uint8_t* p, uint64_t cap, bool& cut) {
      const int64_t r = lxkTranslate(p, cap, a[0].ptr(), a[0].size(), a[1].ptr(), a[1].size(),
                                     a[2].ptr(), a[2].size(), &s.handle, &s.ctx);
      cut = s.ctx.status == LXK_STATUS_OUTPUT_CUT;
      return static_cast<uint64_t>(r);
    });
    if (ok) out.finish(n);
  });
}

}  // namespace lxkhost
