// Walking a string of a registered set unit by unit: the one place that knows what a
// character, a code point and a composed character are in each kind of set, and how shift
// bytes sit between characters. Cursors, counts and copies are all built on Scan.
//
// Shift bytes. In a shift-sensitive string a run of shift-out/shift-in bytes sets the mode
// of the characters after it. A cursor never rests on a shift byte: opening a cursor passes
// the shift bytes at the start, and every step passes the character and the shift bytes
// right after it, so that pos is at a character's first byte (or at the end) and
// shiftState is that character's mode. Byte extents of whole characters (lxsCntByte,
// lxoCntByte, lxptmult's cut points) end after the character's own bytes instead: shift
// bytes belong to the character after them, as in the registry's offset maps, except that
// shift bytes ending the string belong to its last character.
//
// Units (selected by the flag word of the call):
// - characters of the set (no unit bit): a byte in single-byte sets, a 2-byte code unit in
//   the UTF-16 sets, one class-table step in the other class-table sets (each half of a
//   six-byte pair in UTF8, each UTF-16 code unit in UTFE), one shift-aware step in the
//   shift-sensitive sets;
// - code points (0x2000): a surrogate pair once in the UTF-16 sets (a high surrogate takes
//   the next unit with it whenever 4 bytes remain, as the kernels' code-point step does);
//   a four-byte sequence, or a six-byte pair, once in UTF8; a pair of UTF-16 code units
//   once in UTFE; in every other set the characters of the set (in AL32UTF8 a six-byte
//   pair is two invalid three-byte sequences, as its class table says);
// - composed characters (0x4000): extended grapheme clusters (ICU), made of whole
//   characters of the set;
// - 0x8000 in the UTF-32 set: one unit per character, two for a supplementary one;
// - flag word 0 in the UTF-16 sets: code points (elsewhere characters).
// A character cut short by the end of the string is never a unit. The whole character of a
// UTF-16 set, which copies and cut points keep together, is a code unit or, from a high
// surrogate, four bytes (as the class table of AL16UTF16 says): the first half of a pair cut
// by the end is a cut character.
#ifndef LXKNLS_CURSOR_UNITS_H
#define LXKNLS_CURSOR_UNITS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "internal.h"
#include "lxk/records.h"

namespace lxnls::cur {

// What the walkers need of a set, taken once per call.
struct SetInfo {
  const Charset* cs = nullptr;
  const CharClassTable* table = nullptr;
  Kind kind = Kind::SingleByte;
  uint8_t shiftOut = 0x0E;
  uint8_t shiftIn = 0x0F;
  uint8_t dbWidth = 2;  // bytes of a character in double-byte mode
};

// False when the handle names no registered set.
bool setInfo(const CharsetHandle* handle, SetInfo* info);

enum class Unit {
  Byte,        // one byte
  Class,       // one class-table step
  Code16,      // one 2-byte UTF-16 code unit
  Pair16BE,    // a UTF-16 code point, big-endian
  Pair16LE,    // a UTF-16 code point, little-endian
  Whole16BE,   // a whole UTF-16 character, big-endian: a high surrogate needs 4 bytes
  Whole16LE,   // a whole UTF-16 character, little-endian
  PairUtf8,    // a code point of UTF8: a four-byte sequence or a six-byte pair once
  WholeUtf8,   // PairUtf8, but a pair or four-byte sequence cut by the end is no unit
  PairUtfe,    // a code point of UTFE: the two four-byte halves of a pair once
  WholeUtfe,   // PairUtfe, but a high half whose low half is cut by the end is no unit
  Shift,       // a character of a shift-sensitive string
  Utf32Units,  // a UTF-32 character, weighing 2 when supplementary
  Decoded,     // a code point found by decoding (UTFE)
  Composed     // an extended grapheme cluster
};

// The unit a flag word asks for in the set.
Unit unitFor(const SetInfo& info, uint32_t flags);
// The set's whole character, the unit of single steps and single-character copies.
Unit charUnit(const SetInfo& info);
// The unit at which string copies and cut points may end: the set's character, except that
// the halves of a surrogate pair in UTF8 and UTFE (characters of their own there) stay
// together, so that a cut string never ends in half a code point.
Unit cutUnit(const SetInfo& info);

inline bool isShift(const SetInfo& info, uint8_t b) {
  return b == info.shiftOut || b == info.shiftIn;
}

// Passes the shift bytes at p, updating the mode.
inline const uint8_t* passShifts(const SetInfo& info, const uint8_t* p, const uint8_t* end,
                                 uint32_t* state) {
  while (p < end && isShift(info, *p)) *state = (*p++ == info.shiftOut) ? 1u : 0u;
  return p;
}

// Width of the character at p in a shift-sensitive string in the given mode (p is not a
// shift byte); 0 when it is cut short by the end. A shift byte inside a double-byte
// character ends it early: the bytes before it make an invalid character of their own.
inline uint32_t shiftCharWidth(const SetInfo& info, const uint8_t* p, const uint8_t* end,
                               uint32_t state) {
  if (!state) return 1;
  uint32_t w = info.dbWidth ? info.dbWidth : 2;
  for (uint32_t i = 1; i < w; ++i) {
    if (p + i >= end) return 0;
    if (isShift(info, p[i])) return i;
  }
  return w;
}

// The characters of a shift-sensitive string in order, with their modes: shift bytes before
// a character set its mode; a double-byte character cut short (by the end, or by a shift
// byte) is the bytes before the cut.
struct ShiftChars {
  struct Char {
    const uint8_t* p;  // its own bytes
    uint32_t len;      // 0: only shift bytes were left
    uint32_t mode;
  };
  const SetInfo* info;
  const uint8_t* p;
  const uint8_t* end;
  uint32_t state = 0;

  Char next() {
    p = passShifts(*info, p, end, &state);
    Char c{p, 0, state};
    if (p >= end) return c;
    uint32_t w = shiftCharWidth(*info, p, end, state);
    if (w == 0) w = static_cast<uint32_t>(end - p);
    c.len = w;
    p += w;
    return c;
  }
};

// Whether the characters of n (at least one) follow in h, each in the same mode with the
// same bytes, wherever either string places its shift bytes: 1, and h is left after them;
// 0 when they do not; -1 when h ends first (no later start can hold them either).
inline int matchShiftChars(ShiftChars& h, ShiftChars n) {
  bool any = false;
  for (;;) {
    const ShiftChars::Char nc = n.next();
    if (nc.len == 0) return any ? 1 : 0;
    const ShiftChars::Char hc = h.next();
    if (hc.len == 0) return -1;
    if (hc.len != nc.len || hc.mode != nc.mode || memcmp(hc.p, nc.p, nc.len) != 0) return 0;
    any = true;
  }
}

// Width of the character at p (not a shift byte) in one of the step units; 0 when no whole
// unit starts there. Every unit but Decoded and Composed.
uint32_t stepWidth(const SetInfo& info, Unit unit, const uint8_t* p, const uint8_t* end,
                   uint32_t state);

// A walk over [pos, end) unit by unit. next() passes one whole unit; it returns false, and
// leaves the walk where it was, when no whole unit is left.
class Scan {
 public:
  // window: the bytes decoded or segmented at a time to start with (composed characters and
  // decoded code points); it grows as needed.
  Scan(const SetInfo& info, Unit unit, const uint8_t* pos, const uint8_t* end, uint32_t state,
       size_t window = 256);
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  bool next();
  // The walk will pass at most n more units: segmentation stops early.
  void expect(uint64_t n) { limit_ = n < kNoLimit - 1 ? static_cast<size_t>(n) + 1 : kNoLimit; }

  const uint8_t* pos;        // after the last unit and the shift bytes after it
  const uint8_t* unitStart;  // first own byte of the last unit (after its shift bytes)
  const uint8_t* unitEnd;    // end of the last unit's own bytes
  uint32_t unitState = 0;    // mode of the last unit's first character
  uint32_t state;            // mode at pos (shift-sensitive strings)
  uint32_t weight = 0;       // what the last unit counts (1, or 2 for Utf32Units)

  // End of the byte extent of the units passed (see the head of this file).
  const uint8_t* extentEnd() const { return pos == end_ ? pos : unitEnd; }

 private:
  struct Mark {
    const uint8_t* lead;  // where the character's leading shift bytes begin
    const uint8_t* own;   // its first own byte (or the end)
    uint32_t state;       // mode at own
  };
  bool fill();
  // Unit boundaries (byte offsets from pos, ascending) of the whole characters up to wEnd,
  // the first limit of them; none when the text cannot be segmented.
  void segment(const uint8_t* wEnd, std::vector<uint32_t>& bounds, size_t limit);
  bool fastCluster();

  const SetInfo& info_;
  Unit unit_;
  Unit char_;
  const uint8_t* end_;
  size_t window_;
  std::vector<Mark> marks_;
  std::vector<Mark> pending_;  // accepted unit ends of the current window, in order
  size_t next_ = 0;
  static constexpr size_t kNoLimit = ~size_t{0};
  size_t limit_ = kNoLimit;  // boundaries worth finding per window
};

// Display columns of a code point: wide and fullwidth characters 2; nonspacing and
// enclosing marks, format characters and conjoining Hangul vowels and finals 0 (decided
// first, as East Asian Width calls many marks ambiguous); every other character 1,
// ambiguous ones included.
uint32_t codePointColumns(int32_t c);

// Display columns of the characters of [p, end), asked for in order by their own bytes.
class Columns {
 public:
  Columns(const SetInfo& info, const uint8_t* p, const uint8_t* end, uint32_t state);
  // Columns of the whole character [a, b), the next one after those asked for before (no
  // character may be passed over); a character that does not decode takes one column.
  uint32_t of(const uint8_t* a, const uint8_t* b);

 private:
  const SetInfo& info_;
  const uint8_t* base_;
  Utf16Text text_;  // the decoded string, for sets not read directly
  bool decoded_ = false;
  size_t next_ = 0;  // next unit of text_
};

// The end of the byte extent of the whole characters in [p, end).
const uint8_t* wholeEnd(const SetInfo& info, const uint8_t* p, const uint8_t* end);

}  // namespace lxnls::cur

#endif  // LXKNLS_CURSOR_UNITS_H
