// The REGEXP kernels: compile, reuse test, release, error map, and LIKE, COUNT, INSTR,
// SUBSTR and REPLACE over strings and over large objects read through callbacks. The
// engine (lxreg*) matches; these functions turn SQL positions into byte offsets, walk
// over empty matches, pick sub-expressions, and manage output memory. No failure reads as
// "no match": an engine error, a limit, a failed allocation or callback gives the form's 0
// with status LXK_STATUS_REGEXP - code in the context.
#include <string.h>

#include <algorithm>

#include "frame/access.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

// Cleared from the compiled flags before the reuse test compares them, so a pattern compiled with
// one of these bits can still match a request without it. The request's own flags are compared
// unmasked.
constexpr uint32_t kIgnoredFlags = 0x20 | 0x40 | 0x100;
// Bytes of the work buffer REPLACE starts with when the caller supplies none. When the source
// comes back unchanged and is longer than this, a buffer of its exact length takes over.
constexpr uint64_t kReplaceBuffer = 32767;

// Engine errors are negative, so the subtraction raises the status: code -3 gives
// LXK_STATUS_REGEXP + 3. Returning 0 lets callers write "return fail(...)"; bool functions add ",
// false" with the comma operator.
uint64_t fail(NlsContext* ctx, int32_t code) {
  if (ctx) ctx->status = static_cast<uint32_t>(LXK_STATUS_REGEXP - code);
  return 0;
}

// The match-parameter letters as flag bits; false for any other byte. Of c and i the
// later wins.
bool letters(const void* params, uint64_t count, bool allowX, uint32_t* bits) {
  const uint8_t* p = static_cast<const uint8_t*>(params);
  // Null with a count of 0 means no letters and leaves all bits clear; null with a count would be
  // read through, so it is refused.
  if (!p && count) return false;
  // The case bit is kept apart because a later letter replaces it, while the others accumulate:
  // "cin" gives case-insensitive plus dot-newline, "ic" gives case-sensitive.
  uint32_t caseBit = 0, other = 0;
  for (uint64_t i = 0; i < count; ++i) {
    switch (p[i]) {
      case 'c':
        caseBit = LXK_RE_CASE_SENSITIVE;
        break;
      case 'i':
        caseBit = LXK_RE_CASE_INSENSITIVE;
        break;
      case 'n':
        other |= LXK_RE_DOT_NEWLINE;
        break;
      case 'm':
        other |= LXK_RE_MULTILINE;
        break;
      case 'x':
        // Compiling accepts x but the reuse test does not, so a request with x always reads as not
        // reusable.
        if (!allowX) return false;
        other |= LXK_RE_EXTENDED;
        break;
      default:
        return false;
    }
  }
  *bits = caseBit | other;
  return true;
}

// Whether the string has at least position characters: the string ends before the
// position-th character exactly when counting that many reports status 14. This reads the
// first position characters only, where counting them all would read the whole string.
bool reaches(const void* s, uint64_t length, uint32_t position, const CharsetHandle* h,
             NlsContext* ctx) {
  // The count is dropped; the status left in ctx is the answer, so ctx must not be null. With
  // "abc", position 3 reaches and position 4 does not.
  lxsCntByte(s, length, position, LXK_NLS_DEFAULT, h, ctx);
  return ctx->status != LXK_STATUS_BEYOND_STRING;
}

// Plain forms: the byte offset of a 1-based position; false when the position rules the
// call out (0, or beyond the string).
bool startOffset(const void* s, uint64_t length, uint32_t position, const CharsetHandle* h,
                 NlsContext* ctx, uint64_t* offset) {
  // The cheap tests come first, so ctx is not touched for position 0 or a null string. The offset
  // then counts the characters before the position: position 3 in a two-byte fixed-width set gives
  // 4.
  if (position == 0 || !s || !reaches(s, length, position, h, ctx)) return false;
  *offset = position > 1 ? lxsCntByte(s, length, position - 1, LXK_NLS_DEFAULT, h, ctx) : 0;
  return true;
}

// What the large-object forms agree on before the engine runs: the handle (a private copy
// under the pattern's collation override), the start offset and the source's length.
struct LobStart {
  // Go: handle and start are ready for the engine. RuledOut: the answer is 0, and if the cause was
  // a failure the status is already set. Beyond: the position lies past the length that lengthFn
  // gave, which REPLACE answers with a plain copy and the other forms with 0.
  enum Result { Go, RuledOut, Beyond };
  // With a collation override, handle points at this member, so the object has to stay in place
  // until the engine call is over; a copied LobStart would still point into the original.
  CharsetHandle copy;
  const CharsetHandle* handle = nullptr;
  uint64_t start = 0;
  uint64_t byteLength = 0;
  bool lengthKnown = false;

  Result open(const RegexpPattern* pattern, const LobAccess* lob, uint32_t position,
              const CharsetHandle* h, NlsContext* ctx) {
    if (!lob || !pattern || !h) return RuledOut;
    // A zero chunk size would make moveLob take chunks of 0 bytes and loop forever.
    if (lob->chunkSize == 0 || !lob->readFn) {
      fail(ctx, LXK_RE_ERR_DATA);
      return RuledOut;
    }
    handle = h;
    // Without lengthFn no position can be found beyond the end, and the engine simply starts at
    // the computed offset.
    if (lob->lengthFn) {
      uint64_t chars = 0;
      if (lob->lengthFn(lob->readContext, &byteLength, &chars) != 0) {
        fail(ctx, LXK_RE_ERR_DATA);
        return RuledOut;
      }
      lengthKnown = true;
      // Position 0, which LIKE passes, is never beyond, while position 1 of an empty object is (1
      // > 0). This returns before the fixed-width test, so REPLACE can copy such a source whatever
      // its character set.
      if (position > chars) return Beyond;
    }
    if (pattern->collationOverride) {
      // The override is applied to a copy, so the caller's handle keeps its own collation for
      // other uses.
      memcpy(&copy, h, sizeof copy);
      if (!lxhnmod(&copy, pattern->collationOverride, 79, 0, ctx)) {
        fail(ctx, LXK_RE_ERR_DATA);
        return RuledOut;
      }
      handle = &copy;
    }
    if (!(handle->csFlags & LXK_CS_FIXED_WIDTH)) {
      fail(ctx, LXK_RE_ERR_DATA);  // the large-object forms need a fixed-width set
      return RuledOut;
    }
    // Fixed width turns the position into bytes by multiplication: width 2 and position 5 give 8.
    // The max lifts LIKE's 0 to 1 so that the subtraction cannot wrap, and the product is formed
    // in 64 bits.
    start = uint64_t{handle->maxCharWidth} * (std::max<uint32_t>(position, 1) - 1);
    return Go;
  }
};

// Reads count bytes at offset, advancing by what each read returns; false on a failure or
// when the data ends first.
bool readAll(const LobAccess* lob, uint64_t offset, uint8_t* buffer, uint64_t count) {
  // A count of 0 succeeds without calling the callback.
  uint64_t got = 0;
  while (got < count) {
    uint64_t n = count - got;
    // n goes in as the bytes wanted and comes back as the bytes read. A short read continues where
    // it stopped; 0 would loop without progress and more than was asked would push got past count,
    // so both count as failures.
    if (lob->readFn(offset + got, &n, buffer + got, count - got, lob->readContext, 0) != 0 ||
        n == 0 || n > count - got)
      return false;
    got += n;
  }
  return true;
}

// The counterpart of readAll, with the same rule for the n that comes back: short writes continue,
// 0 or too many fail. The cast is there because the callback takes a non-const pointer. The caller
// must have checked writeFn.
bool writeAll(const LobAccess* lob, uint64_t offset, const uint8_t* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    uint64_t n = count - done;
    if (lob->writeFn(offset + done, &n, const_cast<uint8_t*>(buffer + done), count - done,
                     lob->writeContext, 0) != 0 ||
        n == 0 || n > count - done)
      return false;
    done += n;
  }
  return true;
}

// Moves source bytes [from, from + count) to the destination at 0, in chunks of
// chunkSize through a buffer from lxldalc; false (status set) on any failure.
bool moveLob(const LobAccess* lob, uint64_t from, uint64_t count, NlsContext* ctx) {
  if (!lob->writeFn) return fail(ctx, LXK_RE_ERR_DATA), false;
  uint8_t* buffer = static_cast<uint8_t*>(lxldalc(nullptr, lob->chunkSize));
  if (!buffer) return fail(ctx, LXK_RE_ERR_NO_MEMORY), false;
  bool ok = true;
  for (uint64_t done = 0; ok && done < count;) {
    // A count of 10 with chunks of 4 moves 4, 4 and 2 bytes. Reads and writes alternate, so after
    // a failure the chunks already written stay in the destination.
    const uint64_t n = std::min(lob->chunkSize, count - done);
    ok = readAll(lob, from + done, buffer, n) && writeAll(lob, done, buffer, n);
    done += n;
  }
  lxldfre(nullptr, buffer);
  if (!ok) fail(ctx, LXK_RE_ERR_DATA);
  return ok;
}

// COUNT from a byte offset, without overlap; after an empty match the next search starts
// one character later. In shift-sensitive sets one cursor walks forward with the matches.
uint64_t countFrom(const RegexpPattern* pattern, const uint8_t* s, uint64_t length,
                   const LobAccess* lob, uint64_t offset, const CharsetHandle* h, NlsContext* ctx) {
  // In a shift-sensitive string the character at a byte offset cannot be measured without the
  // shift state built up from the start. Keeping one cursor for the whole count avoids walking
  // from the start again after every empty match.
  const bool shifted = !lob && (h->csFlags & LXK_CS_SHIFT_SENSITIVE);
  const uint32_t utf16 = (h->csFlags & LXK_CS_UTF16_BE) ? 1 : 0;
  CharCursor cursor;
  const CharClassTable* table = nullptr;
  if (shifted) {
    lxmopen(s, length, &cursor, h, ctx, 0);
    table = lxk::classTable(h, ctx);
  }
  // One scan for the count's searches, given back on every way out.
  struct Scan {
    RegexpScan scan{};
    ~Scan() { lxregmatchend(&scan); }
  } scan;
  uint64_t count = 0, matchStart = 0, matchEnd = 0;
  uint16_t continuation = 0;
  for (;;) {
    // continuation is 1 only when the previous round stepped over a character that lxregmatchknl
    // accepted; each new match clears it.
    const int32_t rc = lxregmatch(pattern, s, length, lob, offset, continuation, &matchStart,
                                  &matchEnd, &scan.scan, 0, h, ctx);
    // The matches counted so far are discarded: a failed count is 0 with a status, not a partial
    // number.
    if (rc < 0) return 0;  // the engine left its status
    if (rc != LXK_RE_FOUND) return count;
    ++count;
    continuation = 0;
    offset = matchEnd;
    // After a non-empty match the search resumes at its end, so "aa" in "aaa" counts once: the
    // match covers 0 to 2 and the next search starts at 2.
    if (matchStart != matchEnd) continue;
    // An empty match: step over the character at its position.
    uint8_t character[10];
    const uint8_t* c;
    uint64_t width;
    if (lob) {
      width = h->maxCharWidth;
      // The character is read into the 10-byte buffer above, so a wider one is refused; a width of
      // 0 would leave offset where it is and find the same empty match again.
      if (width == 0 || width > sizeof character) return fail(ctx, LXK_RE_ERR_DATA);
      uint64_t n = width;
      if (lob->readFn(matchEnd, &n, character, sizeof character, lob->readContext, 0) != 0)
        return fail(ctx, LXK_RE_ERR_DATA);
      // Fewer bytes than one character mean nothing is left to step over; the count so far is
      // returned without an error.
      if (n < width) break;  // the end of the data
      c = character;
    } else if (shifted) {
      // Brings the cursor up to the match, reading shift bytes on the way. It resumes where the
      // last empty match left it, since matches are met from left to right.
      while (!lxk::atEnd(&cursor) && static_cast<uint64_t>(cursor.pos - s) < matchEnd)
        if (lxk::step(&cursor, table) == 0) break;
      if (lxk::atEnd(&cursor)) break;
      const uint8_t* before = cursor.pos;
      // A cursor that did not advance would repeat the same empty match without end, so the count
      // stops here.
      if (lxmfwdx(&cursor, ctx) == 0 || cursor.pos <= before) break;
      // Measured from matchEnd rather than from before, so that matchEnd + width is exactly the
      // cursor's place even if the walk above stopped past matchEnd.
      width = static_cast<uint64_t>(cursor.pos - s) - matchEnd;
      c = s + matchEnd;
    } else {
      // An empty match at the very end has already been counted, and no character follows it.
      if (matchEnd >= length) break;
      width = lxsCntByte(s + matchEnd, length - matchEnd, 1, LXK_NLS_DEFAULT, h, ctx);
      if (width == 0) break;
      c = s + matchEnd;
    }
    if (lxregmatchknl(c, width, utf16)) {
      continuation = 1;
      // Stepping over the last character of a string in this case ends the count with no further
      // search at the end position. For a large object the end is not known here, so the loop goes
      // on.
      if (!lob && matchEnd + width >= length) break;
    }
    offset = matchEnd + width;
  }
  return count;
}

// Returns the position the engine reports for the chosen occurrence: its start, or its end when
// returnOption is nonzero. 0 stands for no match, for arguments out of range and for failures,
// which the status tells apart. The pattern must not be null.
uint64_t instrFrom(const RegexpPattern* pattern, const void* s, uint64_t length,
                   const LobAccess* lob, uint64_t offset, uint32_t occurrence,
                   uint16_t subexpression, uint16_t returnOption, const CharsetHandle* h,
                   NlsContext* ctx) {
  if (occurrence == 0 || subexpression > 9 || subexpression > pattern->subexpressionCount) return 0;
  SubexpressionSlot* slots = nullptr;
  // Sub-expression 0 is the whole match, which matchStart and matchEnd already deliver, so slots
  // are allocated only for 1 to 9.
  if (subexpression > 0) {
    slots = static_cast<SubexpressionSlot*>(
        lxldalc(nullptr, sizeof(SubexpressionSlot) * LXK_REGEXP_SLOTS));
    if (!slots) return fail(ctx, LXK_RE_ERR_NO_MEMORY);
  }
  uint64_t matchStart = 0, matchEnd = 0;
  const int32_t rc = lxregexec(pattern, s, length, lob, offset, occurrence, &matchStart, &matchEnd,
                               LXK_RE_MODE_POSITIONS, slots, slots ? LXK_REGEXP_SLOTS : 0, h, ctx);
  uint64_t result = 0;
  if (rc == LXK_RE_FOUND) {
    // A match does not mean that each group took part: for (a)|(b) matching "a", sub-expression 2
    // stays unmatched and the result is 0.
    if (!slots) {
      result = returnOption ? matchEnd : matchStart;
    } else if (slots[subexpression].matched) {
      result = returnOption ? slots[subexpression].endPosition : slots[subexpression].startPosition;
    }
  }
  lxldfre(nullptr, slots);
  return result;
}

// Must hold before subexpression is used as an index into the slots. It reads the pattern, so the
// null test has to come first.
bool subexpressionAllowed(const RegexpPattern* pattern, uint32_t occurrence,
                          uint16_t subexpression) {
  return occurrence != 0 && subexpression <= 9 && subexpression <= pattern->subexpressionCount;
}

// A pointer into a shift-sensitive string is a string of its own only when it starts in
// single-byte mode and leaves no double-byte run open.
bool pointable(const uint8_t* p, uint64_t n, const SubexpressionSlot& slot,
               const CharsetHandle* h) {
  if (!(h->csFlags & LXK_CS_SHIFT_SENSITIVE)) return true;
  // Bit 0 of shiftFlags says the sub-match begins in double-byte mode; the shift-out that opened
  // the run lies before p and would be lost.
  if (slot.shiftFlags & 1) return false;
  // Follows the shift bytes to see which mode the sub-match ends in: a shift-out, two bytes and a
  // shift-in end in single-byte mode, while the same bytes without the shift-in do not.
  bool dbcs = false;
  for (uint64_t i = 0; i < n; ++i) {
    if (p[i] == h->shiftOutByte) dbcs = true;
    if (p[i] == h->shiftInByte) dbcs = false;
  }
  return !dbcs;
}

// The sub-match of a shift-sensitive set copied with its shift bytes, closed by a shift-in
// that always has room; status 6 on a cut.
uint64_t copyShifted(uint8_t* out, uint64_t capacity, const uint8_t* p, uint64_t n, uint32_t state,
                     const CharsetHandle* h, NlsContext* ctx) {
  // The lambda reopens both cursors at their beginnings, so it can run a second time and overwrite
  // the first attempt. cut is kept across both runs.
  CharCursor w, r;
  bool cut = false;
  auto copy = [&](uint64_t room) {
    lxmopen(out, room, &w, h, ctx, 1);
    lxmvopen(p, n, &r, h, ctx, state);
    // Cleared so that the test below sees the status of this copy alone.
    ctx->status = 0;
    lxoCpStr(&w, room, &r, n, LXK_NLS_DEFAULT, ctx);
    cut = cut || ctx->status == LXK_STATUS_OUTPUT_CUT || !lxk::atEnd(&r);
  };
  copy(capacity);
  // The output is full while still in double-byte mode, with no byte left for the shift-in.
  // Copying again with one byte less makes the room, at the cost of the last character, hence the
  // cut. Capacity is at least 1 here, because the caller handles 0 separately.
  if (w.shiftState && static_cast<uint64_t>(w.pos - out) >= capacity) {
    cut = true;
    copy(capacity - 1);
  }
  if (w.shiftState) {
    w.shiftState = 0;
    *w.pos++ = h->shiftInByte;
  }
  // Replaces whatever the copies left, so a result that fits ends with status 0.
  ctx->status = cut ? LXK_STATUS_OUTPUT_CUT : 0;
  return static_cast<uint64_t>(w.pos - out);
}

}  // namespace

extern "C" {

int32_t lxkRegexpComp(RegexpPattern* pattern, const void* patternBytes, uint64_t patternLength,
                      uint16_t collationOverride, const void* params, uint64_t paramCount,
                      uint32_t baseFlags, const RegexpSettings* settings,
                      const CharsetHandle* handle, NlsContext* ctx) {
  uint32_t bits = 0;
  if (!letters(params, paramCount, true, &bits)) {
    // On bad letters the engine is not called, so the pattern is zeroed here rather than left with
    // old or uninitialised contents.
    if (pattern) memset(pattern, 0, sizeof *pattern);
    fail(ctx, LXK_RE_ERR_MATCH_PARAM);
    return LXK_RE_ERR_MATCH_PARAM;
  }
  return lxregcomp(pattern, patternBytes, patternLength, collationOverride,
                   baseFlags | LXK_RE_BASE | bits, settings, handle, ctx);
}

// Compares flags, collation override and the handle's collation, but not the pattern text, whose
// arguments are ignored: the caller must know that the text is unchanged. Letters are compared as
// bits, so "ci" and "i" are equal.
int32_t lxkRegexpReusable(const RegexpPattern* pattern, const void*, uint64_t, uint16_t collation,
                          const void* params, uint64_t paramCount, uint32_t baseFlags,
                          const RegexpSettings*, const CharsetHandle* handle) {
  uint32_t bits = 0;
  if (!pattern || !handle || !letters(params, paramCount, false, &bits)) return 0;
  return (pattern->compiledFlags & ~kIgnoredFlags) == (bits | baseFlags | LXK_RE_BASE) &&
         pattern->collationOverride == collation &&
         pattern->compiledCollationId == handle->collationId;
}

int32_t lxkRegexpFree(RegexpPattern* pattern, uint32_t flags, const CharsetHandle* handle,
                      NlsContext* ctx) {
  return lxregfree(pattern, flags, handle, ctx);
}

// Turns an engine code into the error number to raise, indexed by the negated code: -3 gives 12724
// and -14 gives 1760. 0 and 1 are ordinary outcomes and give 0; anything outside the table gives
// 12722.
int32_t lxkRegexpErr(int32_t code) {
  static const int32_t kMap[16] = {0,     12722, 12723, 12724, 12725, 12726, 12725, 12726,
                                   12727, 12728, 12729, 12730, 12731, 12732, 1760,  12733};
  if (code == 0 || code == 1) return 0;
  if (code < 0 && code >= -15) return kMap[-code];
  return 12722;
}

// Looks for one occurrence from the start and asks for no positions. An engine error also returns
// 0, so the caller has to look at the status to tell it from no match.
int32_t lxkRegexpLike(const RegexpPattern* pattern, const void* string, uint64_t length,
                      const CharsetHandle* handle, NlsContext* ctx) {
  return lxregexec(pattern, string, length, nullptr, 0, 1, nullptr, nullptr, LXK_RE_MODE_OFFSETS,
                   nullptr, 0, handle, ctx) == LXK_RE_FOUND;
}

int32_t lxkRegexpLikeLob(const RegexpPattern* pattern, const LobAccess* lob,
                         const CharsetHandle* handle, NlsContext* ctx) {
  LobStart ls;
  // LIKE has no position: an empty LOB is not ruled out.
  if (ls.open(pattern, lob, 0, handle, ctx) != LobStart::Go) return 0;
  return lxregexec(pattern, nullptr, 0, lob, 0, 1, nullptr, nullptr, LXK_RE_MODE_OFFSETS, nullptr,
                   0, ls.handle, ctx) == LXK_RE_FOUND;
}

uint64_t lxkRegexpCount(const RegexpPattern* pattern, const void* string, uint64_t length,
                        uint32_t position, const CharsetHandle* handle, NlsContext* ctx) {
  uint64_t offset;
  if (!startOffset(string, length, position, handle, ctx, &offset)) return 0;
  return countFrom(pattern, static_cast<const uint8_t*>(string), length, nullptr, offset, handle,
                   ctx);
}

uint64_t lxkRegexpCountLob(const RegexpPattern* pattern, const LobAccess* lob, uint32_t position,
                           const CharsetHandle* handle, NlsContext* ctx) {
  LobStart ls;
  // A position beyond the end counts 0, just like a call that is ruled out.
  if (ls.open(pattern, lob, position, handle, ctx) != LobStart::Go) return 0;
  return countFrom(pattern, nullptr, 0, lob, ls.start, ls.handle, ctx);
}

uint64_t lxkRegexpInstrNSub(const RegexpPattern* pattern, const void* string, uint64_t length,
                            uint32_t position, uint32_t occurrence, uint16_t subexpression,
                            uint16_t returnOption, const CharsetHandle* handle, NlsContext* ctx) {
  uint64_t offset;
  if (!pattern || !startOffset(string, length, position, handle, ctx, &offset)) return 0;
  return instrFrom(pattern, string, length, nullptr, offset, occurrence, subexpression,
                   returnOption, handle, ctx);
}

uint64_t lxkRegexpInstrLobNSub(const RegexpPattern* pattern, const LobAccess* lob,
                               uint32_t position, uint32_t occurrence, uint16_t subexpression,
                               uint16_t returnOption, const CharsetHandle* handle,
                               NlsContext* ctx) {
  // Tested before open, so occurrence 0 calls none of the object's callbacks.
  if (occurrence == 0) return 0;
  LobStart ls;
  if (ls.open(pattern, lob, position, handle, ctx) != LobStart::Go) return 0;
  return instrFrom(pattern, nullptr, 0, lob, ls.start, occurrence, subexpression, returnOption,
                   ls.handle, ctx);
}

// Has two ways to deliver. With capacity 0 or a null *out, *out is pointed into the source string,
// which the caller must keep alive and must not free through it. Otherwise the sub-match is copied
// into the caller's buffer. The result is the length in bytes, 0 also for an empty sub-match.
uint64_t lxkRegexpSubstrNSub(const RegexpPattern* pattern, uint8_t** out, uint64_t capacity,
                             const void* string, uint64_t length, uint32_t position,
                             uint32_t occurrence, uint16_t subexpression,
                             const CharsetHandle* handle, NlsContext* ctx) {
  uint64_t offset;
  if (!pattern || !out || !startOffset(string, length, position, handle, ctx, &offset)) return 0;
  if (!subexpressionAllowed(pattern, occurrence, subexpression)) return 0;
  SubexpressionSlot slots[LXK_REGEXP_SLOTS];
  if (lxregexec(pattern, string, length, nullptr, offset, occurrence, nullptr, nullptr,
                LXK_RE_MODE_OFFSETS, slots, LXK_REGEXP_SLOTS, handle, ctx) != LXK_RE_FOUND)
    return 0;
  // Slot 0 holds the whole match, so sub-expression 0 needs no case of its own.
  const SubexpressionSlot& slot = slots[subexpression];
  if (!slot.matched) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(string) + slot.startOffset;
  const uint64_t n = slot.endOffset - slot.startOffset;
  if (capacity == 0 || !*out) {
    if (!pointable(p, n, slot, handle)) {
      // A length of 0 with this status, unlike a plain 0, tells the caller to call again with a
      // buffer.
      ctx->status = LXK_STATUS_OUTPUT_CUT;  // no pointer can keep the shift state: copy
      return 0;
    }
    *out = const_cast<uint8_t*>(p);
    return n;
  }
  uint8_t* o = *out;
  uint64_t written;
  if (handle->csFlags & LXK_CS_SHIFT_SENSITIVE) {
    written = copyShifted(o, capacity, p, n, slot.shiftFlags & 1, handle, ctx);
  } else if (n > capacity) {
    // The copy is limited to capacity, and the status is set after it because n > capacity already
    // means a cut.
    written = lxsCpStr(o, capacity, p, n, LXK_NLS_DEFAULT, handle, ctx);
    ctx->status = LXK_STATUS_OUTPUT_CUT;
  } else {
    memcpy(o, p, n);
    written = n;
  }
  // Up to two zero bytes follow the result where there is room, and they are not counted: with
  // capacity 5 and 4 bytes written only one fits, and a full buffer gets none.
  if (written < capacity) o[written] = 0;
  if (written + 1 < capacity) o[written + 1] = 0;
  return written;
}

uint64_t lxkRegexpSubstrLobNSub(const RegexpPattern* pattern, const LobAccess* lob,
                                uint32_t position, uint32_t occurrence, uint16_t subexpression,
                                const CharsetHandle* handle, NlsContext* ctx) {
  if (occurrence == 0) return 0;
  LobStart ls;
  if (ls.open(pattern, lob, position, handle, ctx) != LobStart::Go) return 0;
  // Comes after open because it reads the pattern, which open has tested for null.
  if (!subexpressionAllowed(pattern, occurrence, subexpression)) return 0;
  if (!lob->writeFn) return fail(ctx, LXK_RE_ERR_DATA);
  SubexpressionSlot slots[LXK_REGEXP_SLOTS];
  const int32_t rc = lxregexec(pattern, nullptr, 0, lob, ls.start, occurrence, nullptr, nullptr,
                               LXK_RE_MODE_OFFSETS, slots, LXK_REGEXP_SLOTS, ls.handle, ctx);
  if (rc < 0) return 0;
  // No match is still reported to the destination, by a write of 0 bytes at offset 0; an engine
  // error returns above without any write.
  if (rc != LXK_RE_FOUND || !slots[subexpression].matched) {
    uint64_t none = 0;
    uint8_t empty = 0;
    if (lob->writeFn(0, &none, &empty, 0, lob->writeContext, 0) != 0) fail(ctx, LXK_RE_ERR_DATA);
    return 0;
  }
  const SubexpressionSlot& slot = slots[subexpression];
  const uint64_t n = slot.endOffset - slot.startOffset;
  // The engine ran in offsets mode, so the slot holds byte offsets, which is what moveLob takes.
  if (!moveLob(lob, slot.startOffset, n, ctx)) return 0;
  return n;
}

// Builds the result in work, which is either the caller's buffer or a temporary one. A temporary
// result is then copied into memory from the caller's allocator, or else the pattern's, and that
// block is handed over through *out.
uint64_t lxkRegexpReplace(const RegexpPattern* pattern, uint8_t** out, uint64_t capacity,
                          const void* string, uint64_t length, const void* replacement,
                          uint64_t replacementLength, uint32_t position, uint32_t occurrence,
                          LxkAllocFn allocFn, void* allocContext, const CharsetHandle* handle,
                          NlsContext* ctx) {
  if (!string || !out || !pattern) return 0;
  const bool callers = capacity != 0 && *out != nullptr;
  uint8_t* work = callers ? *out : static_cast<uint8_t*>(lxldalc(nullptr, kReplaceBuffer));
  uint64_t size = callers ? capacity : kReplaceBuffer;
  if (!work) return fail(ctx, LXK_RE_ERR_NO_MEMORY);
  uint64_t n;
  if (position >= 1 && reaches(string, length, position, handle, ctx)) {
    const uint64_t offset =
        position > 1 ? lxsCntByte(string, length, position - 1, LXK_NLS_DEFAULT, handle, ctx) : 0;
    // work goes in by address and is freed below through the same variable, so the buffer it holds
    // after the call is the one released. An allocator is passed only for the temporary buffer;
    // the caller's has a fixed size.
    const int64_t r = lxregreplace(pattern, &work, size, string, length, nullptr, replacement,
                                   replacementLength, offset, occurrence, nullptr, 0,
                                   callers ? nullptr : lxldalc, nullptr, handle, ctx);
    // *out has not been changed at this point, and the engine's status stays for the caller.
    if (r < 0) {
      if (!callers) lxldfre(nullptr, work);
      return 0;
    }
    n = static_cast<uint64_t>(r);
  } else if (callers) {
    // The string unchanged, cut at a character boundary when it does not fit.
    ctx->status = 0;
    n = length <= size ? length
                       : lxsCpStr(work, size, string, length, LXK_NLS_DEFAULT, handle, ctx);
    if (length <= size && length) memcpy(work, string, length);
    if (length > size) ctx->status = LXK_STATUS_OUTPUT_CUT;
  } else {
    // A string of 40000 bytes does not fit in the 32767 of the first buffer. Nothing has been
    // written there yet, so it is freed before the larger one is requested.
    if (length > size) {
      lxldfre(nullptr, work);
      work = static_cast<uint8_t*>(lxldalc(nullptr, length));
      if (!work) return fail(ctx, LXK_RE_ERR_NO_MEMORY);
    }
    if (length) memcpy(work, string, length);
    n = length;
    // The position test may have left the beyond-string status, but returning the string unchanged
    // is a success.
    ctx->status = 0;
  }
  if (callers) return n;
  // Function and context are chosen by the same test, so an allocator is not called with the other
  // one's context.
  LxkAllocFn fn = allocFn ? allocFn : pattern->allocFn;
  void* fnContext = allocFn ? allocContext : pattern->allocContext;
  // At least one byte is requested, so an empty result still gives a non-null *out. Having no
  // allocator at all ends in the same out-of-memory error as a failed allocation.
  uint8_t* mem = fn ? static_cast<uint8_t*>(fn(fnContext, std::max<uint64_t>(n, 1))) : nullptr;
  if (!mem) {
    lxldfre(nullptr, work);
    return fail(ctx, LXK_RE_ERR_NO_MEMORY);
  }
  if (n) memcpy(mem, work, n);
  lxldfre(nullptr, work);
  *out = mem;
  return n;
}

uint64_t lxkRegexpReplaceLob(const RegexpPattern* pattern, const LobAccess* lob,
                             const void* replacement, uint64_t replacementLength, uint32_t position,
                             uint32_t occurrence, const CharsetHandle* handle, NlsContext* ctx) {
  LobStart ls;
  const LobStart::Result r = ls.open(pattern, lob, position, handle, ctx);
  if (r == LobStart::RuledOut) return 0;
  // Nothing can be replaced past the end, so the whole source is copied to the destination.
  // byteLength is valid here because Beyond arises only after lengthFn has filled it.
  if (r == LobStart::Beyond) {
    if (!moveLob(lob, 0, ls.byteLength, ctx)) return 0;
    ctx->status = 0;
    return ls.byteLength;
  }
  // No buffer and no allocator are passed: the result goes out through the large object's
  // callbacks, and n is its length or a negative error.
  const int64_t n =
      lxregreplace(pattern, nullptr, 0, nullptr, 0, lob, replacement, replacementLength, ls.start,
                   occurrence, nullptr, 0, nullptr, nullptr, ls.handle, ctx);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

}  // extern "C"
