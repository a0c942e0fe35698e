// INSTR's search variants, one per character-set class and unit. lxkInstr's head checks
// the arguments, trims a linguistic needle and picks one of these; each returns the
// 1-based position of the occurrence in its unit, or 0.
#ifndef LXK_SEARCH_INSTR_H
#define LXK_SEARCH_INSTR_H

#include <stdint.h>

#include "lxk/records.h"

namespace lxk::instr {

// The arguments after the head: needle trimmed, position and occurrence nonzero, both
// strings nonempty.
struct Args {
  const uint8_t* haystack;
  uint64_t haystackLength;
  const uint8_t* needle;
  uint64_t needleLength;
  int32_t position;
  uint64_t occurrence;
  uint32_t options;
  bool linguistic;
  const CharsetHandle* handle;
  NlsContext* ctx;
};

}  // namespace lxk::instr

// Byte search (csFlags 0x200, options 0x40, 0x10000).
int64_t lxkInstrSB(const lxk::instr::Args& a);
// UTF-8 family with positions in bytes (option 0x10).
int64_t lxkInstrU8Byte(const lxk::instr::Args& a);
// UTF-8 family in characters, code points (0x2000), composed characters (0x4000).
int64_t lxkInstrU8(const lxk::instr::Args& a);
int64_t lxkInstrU8Cp(const lxk::instr::Args& a);
int64_t lxkInstrU8Cc(const lxk::instr::Args& a);
// UTF-16 in code units (bytes with 0x10), code points, composed characters.
int64_t lxkInstrU16(const lxk::instr::Args& a);
int64_t lxkInstrU16Cp(const lxk::instr::Args& a);
int64_t lxkInstrU16Cc(const lxk::instr::Args& a);
// Shift-sensitive sets, through cursors (characters, or bytes with 0x10).
int64_t lxkInstrMBCursor(const lxk::instr::Args& a);
// Generic multibyte sets: characters, bytes (0x10), units of 0x1000 in UTF-32 sets.
int64_t lxkInstrMB(const lxk::instr::Args& a);

#endif  // LXK_SEARCH_INSTR_H
