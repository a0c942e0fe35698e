// Inline access to the records: the set data behind a handle, its class table, and the
// inline character step every kernel uses to walk a string.
#ifndef LXK_FRAME_ACCESS_H
#define LXK_FRAME_ACCESS_H

#include <stdint.h>

#include "frame/nls.h"
#include "lxk/records.h"

namespace lxk {

inline const CharsetData* charsetData(const CharsetHandle* h, const NlsContext* ctx) {
  return ctx->tables->charsetDataTable[h->tableIndex];
}

inline const CharsetData* const* charsetDataTable(const NlsContext* ctx) {
  return ctx->tables->charsetDataTable;
}

inline const CharClassTable* classTable(const CharsetHandle* h, const NlsContext* ctx) {
  return reinterpret_cast<const CharClassTable*>(
      reinterpret_cast<const uint8_t*>(charsetData(h, ctx)) + h->classTableOffset);
}

// Byte length of a character by its lead byte's class entry.
inline uint32_t classWidth(const CharClassTable* t, uint8_t lead) {
  return (t->entry[lead] & 3u) + 1u;
}

inline uint64_t remaining(const CharCursor* c) {
  return static_cast<uint64_t>(c->start + c->length - c->pos);
}

inline bool atEnd(const CharCursor* c) {
  return c->length <= static_cast<uint64_t>(c->pos - c->start);
}

// Steps the cursor over one character and returns its width. Single-byte sets step one
// byte; shift-sensitive strings step through the NLS library; otherwise the class table
// gives the width, which is left in shiftState. A character cut short by the end of the
// string advances one byte and reports width 0, which ends the walk.
inline uint32_t step(CharCursor* c, const CharClassTable* t) {
  if (c->handle->csFlags & LXK_CS_SINGLE_BYTE) {
    ++c->pos;
    return 1;
  }
  if (c->shiftSensitive) return static_cast<uint32_t>(lxmfwtx(c, t));
  uint32_t w = classWidth(t, *c->pos);
  c->shiftState = w;
  if (w > remaining(c)) {
    ++c->pos;
    return 0;
  }
  c->pos += w;
  return w;
}

}  // namespace lxk

#endif  // LXK_FRAME_ACCESS_H
