// TRANSLATE under linguistic comparison: at each source position the from-list
// characters are tried in order with the collation-aware anchored match; the first that
// matches decides, and the source moves on by the bytes the match covers. Status 6 when
// a character does not fit the output.
//
// The match is the anchored search form: the shortest stretch equal to the from-list
// character that begins with a character that is not ignorable, so that ignorable
// characters before or after the character replaced (a soft hyphen) stay. An ignorable
// source character is a character of its own: a from-list character it equals replaces it
// alone.
#include <string.h>

#include "edit/shift.h"
#include "frame/access.h"
#include "frame/interrupt.h"
#include "lxk/lxk.h"
#include "search/translate.h"

namespace {

using lxk::InterruptPoll;
using lxk::ShiftChar;

// The source bytes a match covers, at least one and never past the end.
inline uint64_t advanceBy(uint32_t consumed, uint64_t minimum, uint64_t left) {
  uint64_t n = consumed ? consumed : minimum;
  return n < left ? n : left;
}

constexpr uint32_t kSearchForm = 0x800;

// The anchored search form at s (n bytes left) for the from-list character f (fw bytes),
// on cursors that take no opening bytes; consumed receives the source bytes it covers.
bool matchesAt(const uint8_t* s, uint64_t n, const uint8_t* f, uint64_t fw, uint32_t* consumed,
               const CharsetHandle* h, NlsContext* ctx) {
  CharCursor sc, fc;
  lxmopen(s, n, &sc, h, ctx, 0);
  lxmopen(f, fw, &fc, h, ctx, 0);
  uint32_t before = 0;
  *consumed = 0;
  return lxpoLinDirMatch(&sc, n, &fc, fw, &before, consumed, kSearchForm, h, ctx) == 1;
}

// Whether the w bytes of a character at s collate equal to nothing.
inline bool ignorable(const uint8_t* s, uint64_t w, const CharsetHandle* h, NlsContext* ctx) {
  return lxsCmpStr(s, w, s, 0, 0, h, ctx) == 0;
}

int64_t lingSingleByte(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t len,
                       const uint8_t* from, uint64_t fromLength, const uint8_t* to,
                       uint64_t toLength, const CharsetHandle* h, NlsContext* ctx) {
  uint64_t o = 0;
  InterruptPoll poll;  // counts the from-list's characters tried
  for (uint64_t pos = 0; pos < len && !poll.passed(fromLength + 1);) {
    uint64_t k = 0;
    uint32_t consumed = 0;
    for (; k < fromLength; ++k)
      if (matchesAt(src + pos, len - pos, from + k, 1, &consumed, h, ctx)) break;
    if (k == fromLength && ignorable(src + pos, 1, h, ctx)) {
      for (k = 0; k < fromLength; ++k)
        if (lxsCmpStr(src + pos, 1, from + k, 1, 0, h, ctx) == 0) break;
      consumed = 1;
    }
    if (k < fromLength && k >= toLength) {
      pos += advanceBy(consumed, 1, len - pos);
      continue;
    }
    if (o == cap) {
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      break;
    }
    if (k < fromLength) {
      out[o++] = to[k];
      pos += advanceBy(consumed, 1, len - pos);
    } else {
      out[o++] = src[pos++];
    }
  }
  return static_cast<int64_t>(o);
}

// Steps a cursor on until it has passed at least n bytes (at least one character).
inline void stepBytes(CharCursor* c, uint64_t n, const CharClassTable* t) {
  uint8_t* target = c->pos + n;
  do {
    if (lxk::step(c, t) == 0) break;
  } while (c->pos < target && !lxk::atEnd(c));
}

int64_t lingShift(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t len, const uint8_t* from,
                  uint64_t fromLength, const uint8_t* to, uint64_t toLength, const CharsetHandle* h,
                  NlsContext* ctx) {
  const CharClassTable* t = lxk::classTable(h, ctx);
  lxk::edit::ShiftWriter w(out, cap, h);
  CharCursor s;
  lxmcpen(src, len, &s, h, ctx);
  InterruptPoll poll;
  while (!poll.passed(fromLength + 1)) {
    ShiftChar sc = lxk::shiftCharAt(&s, h);
    if (sc.width == 0) {
      // A character cut short by the end stays as its bytes are.
      const uint64_t left = static_cast<uint64_t>(s.start + s.length - sc.p);
      if (left > 0 && !w.put(sc.p, static_cast<uint32_t>(left), sc.doubleByte))
        ctx->status = LXK_STATUS_OUTPUT_CUT;
      break;
    }
    CharCursor f, tc;
    lxmcpen(from, fromLength, &f, h, ctx);
    lxmcpen(to, toLength, &tc, h, ctx);
    bool matched = false;
    uint32_t consumed = 0;
    // The source character's bytes from the cursor (its shift bytes with it).
    const uint64_t sBytes = static_cast<uint64_t>(sc.p + sc.width - s.pos);
    CharCursor sEmpty = s;
    bool alone = false;  // the source character is ignorable: compared alone
    for (;;) {
      while (lxk::shiftCharAt(&f, h).width != 0) {
        CharCursor sCopy = s, fCopy = f;
        uint32_t before = 0;
        consumed = 0;
        const ShiftChar fch = lxk::shiftCharAt(&f, h);
        const uint32_t fromWidth = fch.doubleByte ? 2 : 1;
        if (alone ? lxoCmpStr(&sCopy, sBytes, &fCopy,
                              static_cast<uint64_t>(fch.p + fch.width - f.pos), 0, ctx) == 0
                  : lxpoLinDirMatch(&sCopy, lxk::remaining(&s), &fCopy, fromWidth, &before,
                                    &consumed, kSearchForm, h, ctx) == 1) {
          matched = true;
          if (alone) consumed = static_cast<uint32_t>(sBytes);
          break;
        }
        if (lxk::step(&f, t) == 0) break;
        if (lxk::shiftCharAt(&tc, h).width != 0) lxk::step(&tc, t);
      }
      if (matched || alone || lxoCmpStr(&sEmpty, sBytes, &sEmpty, 0, 0, ctx) != 0) break;
      alone = true;
      lxmcpen(from, fromLength, &f, h, ctx);
      lxmcpen(to, toLength, &tc, h, ctx);
    }
    bool fits = true;
    if (!matched) {
      fits = w.put(sc.p, sc.width, sc.doubleByte);
      if (fits) lxk::step(&s, t);
    } else {
      ShiftChar tch = lxk::shiftCharAt(&tc, h);
      if (tch.width) fits = w.put(tch.p, tch.width, tch.doubleByte);
      if (fits) stepBytes(&s, consumed, t);
    }
    if (!fits) {
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      break;
    }
  }
  const uint64_t n = w.close();
  if (n < cap) out[n] = 0;
  return static_cast<int64_t>(n);
}

int64_t lingClassTable(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t len,
                       const uint8_t* from, uint64_t fromLength, const uint8_t* to,
                       uint64_t toLength, const CharsetHandle* h, NlsContext* ctx) {
  const CharClassTable* t = &lxk::charsetData(h, ctx)->classTable;
  uint64_t o = 0;
  InterruptPoll poll;
  for (uint64_t pos = 0; pos < len && !poll.passed(fromLength + 1);) {
    uint64_t width = lxk::classWidth(t, src[pos]);
    if (width > len - pos) {
      // A character cut short by the end stays as its bytes are.
      if (len - pos > cap - o) {
        ctx->status = LXK_STATUS_OUTPUT_CUT;
        break;
      }
      memcpy(out + o, src + pos, len - pos);
      o += len - pos;
      break;
    }
    bool matched = false;
    uint32_t consumed = 0;
    uint64_t toOffset = 0;
    // The from-list in order, by the anchored search form or, at an ignorable source
    // character, by equality with that character alone.
    auto tryFrom = [&](bool alone) {
      toOffset = 0;
      for (uint64_t f = 0; f < fromLength;) {
        uint64_t fw = lxk::classWidth(t, from[f]);
        if (fw > fromLength - f) break;
        if (alone ? lxsCmpStr(src + pos, width, from + f, fw, 0, h, ctx) == 0
                  : matchesAt(src + pos, len - pos, from + f, fw, &consumed, h, ctx)) {
          if (alone) consumed = static_cast<uint32_t>(width);
          matched = true;
          return;
        }
        f += fw;
        if (toOffset < toLength) {
          uint64_t tw = lxk::classWidth(t, to[toOffset]);
          toOffset = tw < toLength - toOffset ? toOffset + tw : toLength;
        }
      }
    };
    tryFrom(false);
    if (!matched && ignorable(src + pos, width, h, ctx)) tryFrom(true);
    const uint8_t* piece = src + pos;
    uint64_t pieceLength = width;
    if (matched) {
      pieceLength = 0;
      if (toOffset < toLength) {
        uint64_t tw = lxk::classWidth(t, to[toOffset]);
        if (tw <= toLength - toOffset) {
          piece = to + toOffset;
          pieceLength = tw;
        }
      }
    }
    if (pieceLength > cap - o) {
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      break;
    }
    if (pieceLength) memcpy(out + o, piece, pieceLength);
    o += pieceLength;
    pos += matched ? advanceBy(consumed, width, len - pos) : width;
  }
  return static_cast<int64_t>(o);
}

}  // namespace

int64_t lxkTranslateLing(void* outBuffer, uint64_t outCapacity, const void* source,
                         uint64_t sourceLength, const void* fromList, uint64_t fromLength,
                         const void* toList, uint64_t toLength, const CharsetHandle* h,
                         NlsContext* ctx) {
  uint8_t* out = static_cast<uint8_t*>(outBuffer);
  const uint8_t* src = static_cast<const uint8_t*>(source);
  const uint8_t* from = static_cast<const uint8_t*>(fromList);
  const uint8_t* to = static_cast<const uint8_t*>(toList);
  if (!out) outCapacity = 0;
  if (!to) toLength = 0;
  if (h->csFlags & LXK_CS_SINGLE_BYTE)
    return lingSingleByte(out, outCapacity, src, sourceLength, from, fromLength, to, toLength, h,
                          ctx);
  if (h->csFlags & LXK_CS_SHIFT_SENSITIVE)
    return lingShift(out, outCapacity, src, sourceLength, from, fromLength, to, toLength, h, ctx);
  return lingClassTable(out, outCapacity, src, sourceLength, from, fromLength, to, toLength, h,
                        ctx);
}
