// LPAD and RPAD: a string brought to a number of display columns by copies of a pad string
// on the left or the right, or cut down to it. In single-byte sets a column is a byte; in
// the others the NLS library counts and copies columns.
#include <string.h>

#include <algorithm>

#include "edit/copy_fill.h"
#include "edit/halves.h"
#include "edit/shift.h"
#include "frame/access.h"
#include "frame/interrupt.h"
#include "frame/nls.h"
#include "lxk/lxk.h"

namespace {

using lxk::edit::copyBytes;
using lxk::edit::fillPattern;

// The set's space and the default pad: fixed-width and UTF-16 sets have no one-byte space,
// so their space comes from the library, maxCharWidth bytes long.
struct Space {
  uint8_t bytes[8] = {};
  uint64_t len = 1;
};

Space defaultSpace(const CharsetHandle* h, NlsContext* ctx) {
  Space s;
  if ((h->csFlags & (LXK_CS_FIXED_WIDTH | LXK_CS_UTF16)) && !(h->csFlags & LXK_CS_BYTE_IS_CHAR)) {
    lxhlinfo(h, 110, s.bytes, 6, ctx);
    s.len = h->maxCharWidth > 6 ? 6 : h->maxCharWidth;
  } else {
    s.bytes[0] = lxk::edit::spaceByte(h, ctx);
  }
  return s;
}

// The source cut to t bytes, or padded to t bytes on the left or the right; t is the target
// already limited by the capacity and pad a pattern of padLen >= 1 bytes. Sizes are 64-bit,
// so no source length can make the pad area negative. Six arguments, so that the entry
// hands them over in registers.
template <bool Left>
[[gnu::noinline]] uint64_t padSingleByte(uint8_t* out, uint64_t t, const uint8_t* src,
                                         uint64_t srcLen, const uint8_t* pad, uint64_t padLen) {
  if (srcLen >= t) {  // nothing to add: the source cut to t bytes
    copyBytes(out, src, t);
    return t;
  }
  const uint64_t n = t - srcLen;
  if (Left) {
    copyBytes(out + n, src, srcLen);
    fillPattern(out, n, pad, padLen);
  } else {
    copyBytes(out, src, srcLen);
    fillPattern(out + srcLen, n, pad, padLen);
  }
  return t;
}

inline uint64_t roomAt(const CharCursor& c) {
  const uint64_t used = static_cast<uint64_t>(c.pos - c.start);
  return c.length > used ? c.length - used : 0;
}

inline uint64_t less(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

// What a string writes to a write cursor that copies its characters: the characters' bytes
// and the shift bytes between them, one more where the first character's mode is not the
// cursor's (the copies write shift bytes only in front of characters, so runs join across
// copies), and the mode it leaves. Outside the shift-sensitive sets: its bytes.
struct Written {
  uint64_t bytes = 0;
  bool shift = false, any = false;
  uint32_t first = 0, last = 0;

  Written(const uint8_t* s, uint64_t n, const CharsetHandle* h, uint64_t plain)
      : bytes(plain), shift(h->csFlags & LXK_CS_SHIFT_SENSITIVE) {
    if (!shift) return;
    bytes = 0;
    lxk::edit::ShiftWalk walk(s, n, h);
    lxk::edit::ShiftChar c;
    while (walk.next(c)) {
      if (any && c.doubleByte != (last != 0)) ++bytes;
      if (!any) first = c.doubleByte;
      any = true;
      last = c.doubleByte;
      bytes += c.end - c.begin;
    }
  }
  uint64_t after(uint32_t state) const { return bytes + (any && first != (state != 0)); }
  uint32_t leaves(uint32_t state) const { return any ? last : state != 0; }
};

uint64_t padCursors(uint8_t* out, uint64_t outCap, const uint8_t* src, uint64_t srcLen,
                    const uint8_t* pad, uint64_t padLen, uint64_t target, bool left,
                    uint32_t* errorCode, const CharsetHandle* h, NlsContext* ctx) {
  const Space space = defaultSpace(h, ctx);
  if (padLen == 0) {
    pad = space.bytes;
    padLen = space.len;
  }
  // The library's copies report characters left out for want of room with status 6: a
  // result cut so gets no pad after a cut source and no last space. The status this call
  // found stays unless a copy was cut.
  const uint32_t entryStatus = ctx->status;
  ctx->status = LXK_STATUS_OK;
  auto cut = [ctx] { return ctx->status == LXK_STATUS_OUTPUT_CUT; };
  CharCursor wc, sc, pc;
  lxmopen(out, outCap, &wc, h, ctx, 1);
  // UCS2's characters are its 16-bit units, so a copy cut at a column or at the room can
  // end on the high half of a pair: it gives that half up.
  const bool units = (h->csFlags & LXK_CS_FIXED_WIDTH) && (h->csFlags & LXK_CS_UTF16);
  auto wholePairs = [&](const uint8_t* from) {
    if (units)
      wc.pos = const_cast<uint8_t*>(from) + lxk::edit::withoutHighUnit(from, wc.pos - from);
  };
  const uint64_t s0 = lxmopen(src, srcLen, &sc, h, ctx, 0);
  const uint64_t srcBody = srcLen > s0 ? srcLen - s0 : 0;
  // Columns still wanted (none when the source has as many as the target or more); the
  // room is always taken from the write cursor.
  const uint64_t srcCols = lxsCntDisp(src, srcLen, LXK_NLS_DEFAULT, h, ctx);
  uint64_t cols = srcCols < target ? target - srcCols : 0;
  // The pad's width also decides below whether a last column takes a space.
  const uint64_t padWidth = lxsCntDisp(pad, padLen, LXK_NLS_DEFAULT, h, ctx);
  if (cols == 0) {
    const uint8_t* from = wc.pos;
    lxoCpDisp(&wc, roomAt(wc), &sc, srcBody, target, LXK_NLS_DEFAULT, ctx);
    wholePairs(from);
  } else {
    if (!left) {
      const uint8_t* from = wc.pos;
      lxoCpStr(&wc, roomAt(wc), &sc, srcBody, LXK_NLS_DEFAULT, ctx);
      if (cut()) wholePairs(from);
    }
    if (cut()) cols = 0;  // RPAD of a source that did not fit: the source's start alone
    const uint64_t p = padWidth ? padWidth : 1;
    const uint64_t p0 = lxmopen(pad, padLen, &pc, h, ctx, 0);
    const uint64_t padBody = padLen > p0 ? padLen - p0 : 0;
    // What must still fit after pad written in a mode: LPAD's source, which comes after
    // the pad, and the closing shift-in byte.
    const Written srcOut(src, srcLen, h, srcLen), padOut(pad, padLen, h, padBody);
    auto rest = [&](uint32_t state) {
      const uint64_t source = left ? srcOut.after(state) : 0;
      const uint32_t end = left ? srcOut.leaves(state) : state != 0;
      return source + (srcOut.shift && end);
    };
    lxk::InterruptPoll poll;
    while (padBody && p <= cols && !poll.passed(padBody)) {
      const uint32_t st = wc.shiftState;
      if (roomAt(wc) < padOut.after(st) + rest(padOut.leaves(st))) break;
      const uint8_t* from = wc.pos;
      lxoCpStr(&wc, roomAt(wc), &pc, padBody, LXK_NLS_DEFAULT, ctx);
      pc.pos = const_cast<uint8_t*>(pad) + p0;
      pc.shiftState = p0 != 0;
      cols -= p;
      if (wc.pos == from) break;  // a pad of a character cut short alone copies nothing
    }
    if (cols > 0 && padBody) {
      // The part of the pad that fits in the columns left; taken back and copied again
      // within less room when the mode it leaves needs more after it.
      const CharCursor before = wc;
      lxoCpDisp(&wc, less(roomAt(wc), std::min(rest(0), rest(1))), &pc, padBody, cols,
                LXK_NLS_DEFAULT, ctx);
      if (wc.pos != before.pos && roomAt(wc) < rest(wc.shiftState)) {
        wc = before;
        pc.pos = const_cast<uint8_t*>(pad) + p0;
        pc.shiftState = p0 != 0;
        lxoCpDisp(&wc, less(roomAt(wc), std::max(rest(0), rest(1))), &pc, padBody, cols,
                  LXK_NLS_DEFAULT, ctx);
      }
      wholePairs(before.pos);
    }
    if (left) {
      const uint8_t* from = wc.pos;
      lxoCpStr(&wc, roomAt(wc), &sc, srcBody, LXK_NLS_DEFAULT, ctx);
      if (cut()) wholePairs(from);
    }
  }
  if (wc.shiftSensitive == 1 && wc.shiftState) {
    if (roomAt(wc) == 0) {
      if (errorCode) *errorCode = LXK_ERR_OUTPUT_CUT;
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      return 0;
    }
    *wc.pos++ = h->shiftInByte;
    wc.shiftState = 0;
  }
  uint64_t len = static_cast<uint64_t>(wc.pos - wc.start);
  const bool wasCut = cut();
  if (!wasCut) ctx->status = entryStatus;
  // A last column no pad character could fill takes one space.
  if (padWidth && !wasCut && outCap - len >= space.len &&
      lxsCntDisp(out, len, LXK_NLS_DEFAULT, h, ctx) < target) {
    if (left) {
      memmove(out + space.len, out, len);
      memcpy(out, space.bytes, space.len);
    } else {
      memcpy(out + len, space.bytes, space.len);
    }
    len += space.len;
  }
  return len;
}

// A long result on a handle with an interrupt poll: a stopped pad's output means nothing.
[[gnu::noinline]] uint64_t padMultibyte(uint8_t* out, uint64_t outCap, const uint8_t* src,
                                        uint64_t srcLen, const uint8_t* pad, uint64_t padLen,
                                        uint64_t target, bool left, uint32_t* errorCode,
                                        const CharsetHandle* h, NlsContext* ctx) {
  auto call = [=] {
    return padCursors(out, outCap, src, srcLen, pad, padLen, target, left, errorCode, h, ctx);
  };
  if (lxk::pollable(h, outCap)) return lxk::polled(h, outCap, ctx, uint64_t{0}, call);
  return call();
}

}  // namespace

extern "C" {

// Aligned to a cache line, so that the lean case does not move with the code before it.
[[gnu::aligned(64)]] LXK_EXPORT uint64_t lxkPad(void* out, uint64_t outCap, const void* src,
                                                uint64_t srcLen, const void* pad, uint64_t padLen,
                                                uint64_t target, uint32_t options,
                                                uint32_t* errorCode, const CharsetHandle* h,
                                                NlsContext* ctx) {
  // The error code and the context, which only the multibyte sets need, stay in their
  // argument slots until read: loaded up front for the call to padMultibyte they would cost
  // every single-byte call register saves and restores.
  asm("" : "+m"(errorCode), "+m"(ctx));
  if (target == 0 || outCap == 0) return 0;
  const bool left = options & LXK_PAD_LEFT;
  auto* o = static_cast<uint8_t*>(out);
  const auto* s = static_cast<const uint8_t*>(src);
  const auto* p = static_cast<const uint8_t*>(pad);
  const uint32_t cs = h->csFlags;
  if (cs & LXK_CS_SINGLE_BYTE) {
    // The default pad is the set's one-byte space.
    static constexpr uint8_t kSpace[2] = {0x40, 0x20};
    if (padLen == 0) {
      p = &kSpace[(cs & LXK_CS_ASCII_BASED) != 0];
      padLen = 1;
    }
    const uint64_t t = target < outCap ? target : outCap;
    // The lean case: a source of 8 to 64 bytes and fewer than 8 bytes to add, from a pad of
    // at most 8 bytes. The pad bytes are one word, stored whole before the source is copied
    // over its other bytes: on the left at the start, on the right shifted up to end the
    // result (no test of the number of bytes to add, and no load of the source's last bytes
    // to merge with them). The output must not overlap the source.
    if (lxk::edit::kLittleEndian && t - srcLen - 1 < 7 && srcLen - 8 <= 56 && padLen <= 8)
        [[likely]] {
      const uint64_t n = t - srcLen;
      const uint64_t w = lxk::edit::patternWord(p, padLen);
      if (left) {
        lxk::edit::store(o, w);
        lxk::edit::copyShort(o + n, s, srcLen);
      } else {
        lxk::edit::store(o + t - 8, w << (8 * (8 - n)));
        lxk::edit::copyShort(o, s, srcLen);
      }
      return t;
    }
    return left ? padSingleByte<true>(o, t, s, srcLen, p, padLen)
                : padSingleByte<false>(o, t, s, srcLen, p, padLen);
  }
  return padMultibyte(o, outCap, s, srcLen, p, padLen, target, left, errorCode, h, ctx);
}

}  // extern "C"
