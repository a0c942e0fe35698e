// TRANSLATE: every source character found in the from-list becomes the to-list character
// at the same index, or goes when the to-list is shorter; the first occurrence in the
// from-list decides. Sets in which a byte is a character use a 256-entry byte map (large
// work) or a direct search of the from-list (small work); other sets walk cursors; a
// handle that requires linguistic comparison takes the linguistic walk.
#include "search/translate.h"

#include <string.h>

#include "frame/access.h"
#include "frame/interrupt.h"
#include "frame/simd.h"

#if defined(LXK_X86_FORMS)
#include <immintrin.h>
#endif

#include "lxk/lxk.h"
#include "search/substr.h"

namespace {

using lxk::ShiftChar;

// Work (source bytes times from-list bytes) from which the byte map pays for itself.
constexpr uint64_t kByteMapWork = 300;

enum : uint8_t { kRemove = 0, kReplace = 1, kKeep = 2 };

// Maps n bytes through a one-to-one byte map.
void mapBytesScalar(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map) {
  uint64_t i = 0;
  // Eight bytes a step: one load, eight lookups, one store.
  for (; i + 8 <= n; i += 8) {
    uint8_t in[8], mapped[8];
    memcpy(in, src + i, 8);
    for (int k = 0; k < 8; ++k) mapped[k] = map[in[k]];
    memcpy(out + i, mapped, 8);
  }
  for (; i < n; ++i) out[i] = map[src[i]];
}

#if defined(LXK_X86_FORMS)
// The same 32 bytes at a time: the map is the identity outside the rows of 16 byte
// values (same high nibble) that the from-list touches, and each such row is one
// 16-entry shuffle table, applied where a byte's high nibble selects it.
__attribute__((target("avx2"))) void mapBytesAvx2(uint8_t* out, const uint8_t* src, uint64_t n,
                                                  const uint8_t* map) {
  __m256i rowTable[16], rowHigh[16];
  int rows = 0;
  for (int h = 0; h < 16; ++h) {
    bool identity = true;
    for (int k = 0; k < 16; ++k) identity &= map[16 * h + k] == 16 * h + k;
    if (identity) continue;
    rowTable[rows] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + 16 * h)));
    rowHigh[rows] = _mm256_set1_epi8(static_cast<char>(16 * h));
    ++rows;
  }
  const __m256i low = _mm256_set1_epi8(0x0F);
  uint64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i index = _mm256_and_si256(v, low);
    __m256i high = _mm256_andnot_si256(low, v);
    __m256i r = v;
    for (int k = 0; k < rows; ++k)
      r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(rowTable[k], index),
                             _mm256_cmpeq_epi8(high, rowHigh[k]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
  }
  mapBytesScalar(out + i, src + i, n - i, map);
}
#endif

void mapBytes(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map) {
  if (n >= 256) return lxk::simd::active().mapBytes(out, src, n, map);
  mapBytesScalar(out, src, n, map);
}

}  // namespace

namespace lxk::simd {
template <>
void mapBytes<Form::kPortable>(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map) {
  mapBytesScalar(out, src, n, map);
}
#if defined(LXK_X86_FORMS)
template <>
void mapBytes<Form::kSse2>(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map) {
  mapBytesScalar(out, src, n, map);
}
template <>
void mapBytes<Form::kAvx2>(uint8_t* out, const uint8_t* src, uint64_t n, const uint8_t* map) {
  mapBytesAvx2(out, src, n, map);
}
#endif
}  // namespace lxk::simd

namespace {

int64_t translateByteMap(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t len,
                         const uint8_t* from, uint64_t fromLength, const uint8_t* to,
                         uint64_t toLength, NlsContext* ctx) {
  uint8_t map[256], state[256], keep[256];
  for (unsigned b = 0; b < 256; ++b) {
    map[b] = static_cast<uint8_t>(b);
    state[b] = kKeep;
  }
  bool removes = false;
  for (uint64_t i = 0; i < fromLength; ++i) {
    uint8_t b = from[i];
    if (state[b] != kKeep) continue;
    if (i < toLength) {
      map[b] = to[i];
      state[b] = kReplace;
    } else {
      state[b] = kRemove;
      removes = true;
    }
  }
  if (!removes) {
    uint64_t n = len < cap ? len : cap;
    mapBytes(out, src, n, map);
    if (n < len) ctx->status = LXK_STATUS_OUTPUT_CUT;
    return static_cast<int64_t>(n);
  }
  for (unsigned b = 0; b < 256; ++b) keep[b] = state[b] != kRemove;
  // Chunks no longer than the room left: every byte of a chunk can be stored before
  // the count of kept bytes decides whether it stays.
  uint64_t o = 0, i = 0;
  while (i < len) {
    uint64_t room = cap - o;
    if (room == 0) {
      for (; i < len; ++i)
        if (keep[src[i]]) {
          ctx->status = LXK_STATUS_OUTPUT_CUT;
          break;
        }
      break;
    }
    uint64_t chunk = len - i < room ? len - i : room;
    for (uint64_t e = i + chunk; i < e; ++i) {
      uint8_t b = src[i];
      out[o] = map[b];
      o += keep[b];
    }
  }
  return static_cast<int64_t>(o);
}

int64_t translateDirect(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t len,
                        const uint8_t* from, uint64_t fromLength, const uint8_t* to,
                        uint64_t toLength, NlsContext* ctx) {
  uint64_t o = 0;
  for (uint64_t i = 0; i < len; ++i) {
    uint8_t b = src[i];
    const uint8_t* hit = static_cast<const uint8_t*>(memchr(from, b, fromLength));
    if (hit) {
      uint64_t k = static_cast<uint64_t>(hit - from);
      if (k >= toLength) continue;
      b = to[k];
    }
    if (o == cap) {
      ctx->status = LXK_STATUS_OUTPUT_CUT;
      break;
    }
    out[o++] = b;
  }
  return static_cast<int64_t>(o);
}

// Whether the character at a cursor is a single byte (not double-byte mode, not a
// multibyte class entry, not UTF-16), and that byte.
inline bool singleByteAt(const CharCursor* c, const CharsetHandle* h, const CharClassTable* t,
                         uint8_t* byte) {
  if (h->csFlags & LXK_CS_UTF16) return false;
  if (c->shiftSensitive) {
    ShiftChar sc = lxk::shiftCharAt(c, h);
    *byte = sc.width ? *sc.p : 0;
    return sc.width == 1 && !sc.doubleByte;
  }
  *byte = *c->pos;
  return c->singleByte || (t->entry[*c->pos] & 3) == 0;
}

// Width of the library's character at a cursor, the cursor left where it is; 0 when no
// whole character is left.
inline uint64_t libraryWidth(const CharCursor* c, NlsContext* ctx) {
  if (lxk::atEnd(c)) return 0;
  CharCursor k = *c;
  return lxmfwdx(&k, ctx);
}

// The walk's characters. In UTF-16 sets they are the library's (a surrogate pair whole,
// as lxoCpChar copies it), so that no pair is split into halves that translate apart;
// elsewhere the inline step's.
struct Walker {
  const CharsetHandle* h;
  const CharClassTable* t;
  NlsContext* ctx;
  bool utf16;

  bool whole(const CharCursor* c) const {
    if (utf16) return libraryWidth(c, ctx) != 0;
    if (lxk::atEnd(c)) return false;
    if (c->shiftSensitive) return lxk::shiftCharAt(c, h).width != 0;
    if (c->singleByte) return true;
    return lxk::classWidth(t, *c->pos) <= lxk::remaining(c);
  }
  uint64_t step(CharCursor* c) const { return utf16 ? lxmfwdx(c, ctx) : lxk::step(c, t); }
  // Whether the from-list character equals the source character.
  bool same(const CharCursor* f, const CharCursor* s) const {
    if (utf16) {
      uint64_t w = libraryWidth(f, ctx);
      return w && w == libraryWidth(s, ctx) && memcmp(f->pos, s->pos, w) == 0;
    }
    uint8_t fb = 0, sb = 0;
    if (!singleByteAt(f, h, t, &fb)) return lxmbteqx(f, s, t, lxk::charsetDataTable(ctx)) != 0;
    return singleByteAt(s, h, t, &sb) && fb == sb;
  }
};

// A character cut short by the end of the source stays as its bytes are, as REPLACE keeps
// it (no whole from-list character can equal it); in a shift-sensitive set in its mode,
// with room kept for the closing shift-in. False when it does not fit.
bool copyCutTail(CharCursor* w, const CharCursor* s, const CharsetHandle* h) {
  const uint8_t* p = s->pos;
  bool dbl = false;
  if (s->shiftSensitive) {
    const ShiftChar c = lxk::shiftCharAt(s, h);
    p = c.p;
    dbl = c.doubleByte;
  }
  const uint64_t n = static_cast<uint64_t>(s->start + s->length - p);
  if (n == 0) return true;
  const bool shifts = w->shiftSensitive != 0;
  const bool switchTo = shifts && dbl != (w->shiftState != 0);
  if (lxk::remaining(w) < n + (switchTo ? 1 : 0) + (shifts && dbl ? 1 : 0)) return false;
  if (switchTo) *w->pos++ = dbl ? h->shiftOutByte : h->shiftInByte;
  if (shifts) w->shiftState = dbl ? 1 : 0;
  memcpy(w->pos, p, n);
  w->pos += n;
  return true;
}

// Multibyte sets: cursors over the source, the from-list and the to-list, characters
// copied whole into the output cursor (which bounds every copy). The walk goes to the end
// of the source; the from-list and to-list index by the same steps.
int64_t translateCursor(uint8_t* out, uint64_t cap, const uint8_t* src, uint64_t len,
                        const uint8_t* from, uint64_t fromLength, const uint8_t* to,
                        uint64_t toLength, const CharsetHandle* h, NlsContext* ctx) {
  const Walker walk{h, lxk::classTable(h, ctx), ctx, (h->csFlags & LXK_CS_UTF16) != 0};
  CharCursor s, w;
  lxmopen(src, len, &s, h, ctx, 0);
  lxmopen(out, cap, &w, h, ctx, 1);
  bool full = false;
  lxk::InterruptPoll poll;  // counts the from-list's bytes tried
  while (!full && walk.whole(&s) && !poll.passed(fromLength + 1)) {
    CharCursor f;
    lxmopen(from, fromLength, &f, h, ctx, 0);
    uint64_t k = 0;
    bool found = false;
    while (walk.whole(&f)) {
      if (walk.same(&f, &s)) {
        found = true;
        break;
      }
      if (walk.step(&f) == 0) break;
      ++k;
    }
    if (!found) {
      full = lxoCpChar(&w, cap, &s, 0xFFFFFFFFu, 0x40000000u, ctx) == 0;
      continue;
    }
    CharCursor tc;
    lxmopen(to, toLength, &tc, h, ctx, 0);
    for (uint64_t i = 0; i < k && walk.whole(&tc); ++i)
      if (walk.step(&tc) == 0) break;
    if (walk.whole(&tc) && lxoCpChar(&w, cap, &tc, 0xFFFFFFFFu, 0x40000000u, ctx) == 0) {
      full = true;
      continue;
    }
    walk.step(&s);
  }
  if (!full && !copyCutTail(&w, &s, h)) full = true;
  if (!lxk::closeShiftRun(&w, h)) full = true;
  ctx->status = full ? LXK_STATUS_OUTPUT_CUT : LXK_STATUS_OK;
  return static_cast<int64_t>(w.pos - w.start);
}

[[gnu::always_inline]] inline int64_t translate(void* outBuffer, uint64_t outCapacity,
                                                const void* source, uint64_t sourceLength,
                                                const void* fromList, uint64_t fromLength,
                                                const void* toList, uint64_t toLength,
                                                const CharsetHandle* h, NlsContext* ctx) {
  ctx->status = LXK_STATUS_OK;
  uint8_t* out = static_cast<uint8_t*>(outBuffer);
  const uint8_t* src = static_cast<const uint8_t*>(source);
  const uint8_t* from = static_cast<const uint8_t*>(fromList);
  const uint8_t* to = static_cast<const uint8_t*>(toList);
  if (!src || sourceLength == 0) return 0;
  // Without a buffer nothing fits; the cursors and copies still get a valid address.
  uint8_t none = 0;
  if (!out) {
    out = &none;
    outCapacity = 0;
  }
  if (!to) toLength = 0;
  if (!from || fromLength == 0) {
    uint64_t n = lxsCpStr(out, outCapacity, src, sourceLength, LXK_NLS_DEFAULT, h, ctx);
    if (n < sourceLength) ctx->status = LXK_STATUS_OUTPUT_CUT;
    return static_cast<int64_t>(n);
  }
  if ((h->collationId != 0 || (h->csFlags2 & LXK_CS2_COMPARISON_MODE)) &&
      (h->csFlags2 & LXK_CS2_LINGUISTIC_MATCH))
    return lxkTranslateLing(out, outCapacity, src, sourceLength, from, fromLength, to, toLength, h,
                            ctx);
  if (!(h->csFlags & LXK_CS_BYTE_IS_CHAR))
    return translateCursor(out, outCapacity, src, sourceLength, from, fromLength, to, toLength, h,
                           ctx);
  // Work is compared without overflow: sourceLength * fromLength >= 300.
  if (sourceLength >= kByteMapWork || sourceLength * fromLength >= kByteMapWork ||
      fromLength >= kByteMapWork)
    return translateByteMap(out, outCapacity, src, sourceLength, from, fromLength, to, toLength,
                            ctx);
  return translateDirect(out, outCapacity, src, sourceLength, from, fromLength, to, toLength, ctx);
}

// A long source on a handle with an interrupt poll: the walk in its scope; a stopped one's
// output means nothing. Apart, so that the entry only jumps here.
[[gnu::noinline]] int64_t translatePolled(void* outBuffer, uint64_t outCapacity, const void* source,
                                          uint64_t sourceLength, const void* fromList,
                                          uint64_t fromLength, const void* toList,
                                          uint64_t toLength, const CharsetHandle* h,
                                          NlsContext* ctx) {
  return lxk::polled(h, sourceLength, ctx, int64_t{0}, [&] {
    return translate(outBuffer, outCapacity, source, sourceLength, fromList, fromLength, toList,
                     toLength, h, ctx);
  });
}

}  // namespace

extern "C" LXK_EXPORT int64_t lxkTranslate(void* outBuffer, uint64_t outCapacity,
                                           const void* source, uint64_t sourceLength,
                                           const void* fromList, uint64_t fromLength,
                                           const void* toList, uint64_t toLength,
                                           const CharsetHandle* h, NlsContext* ctx) {
  if (lxk::pollable(h, sourceLength)) [[unlikely]]
    return translatePolled(outBuffer, outCapacity, source, sourceLength, fromList, fromLength,
                           toList, toLength, h, ctx);
  return translate(outBuffer, outCapacity, source, sourceLength, fromList, fromLength, toList,
                   toLength, h, ctx);
}
