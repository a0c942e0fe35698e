// lxkLike: clears the out-parameters, settles binary or linguistic comparison, and picks
// one of eighteen matchers by the class of the set and the unit of the option word. The
// matchers are thin instantiations of the three plans in plan.h over the unit policies in
// units.h.
#include "like/like.h"

#include <string.h>

#include "frame/access.h"
#include "frame/nls.h"
#include "frame/simd.h"
#include "like/literals.h"
#include "like/plan.h"
#include "like/units.h"
#include "lxk/lxk.h"

#if defined(LXK_SSE2)
#include <immintrin.h>
#endif

namespace lxk::like {

bool ebcdicWildcards(const CharsetHandle* h) {
  return (h->csFlags & (LXK_CS_ASCII_BASED | LXK_CS_UTF16 | LXK_CS_FIXED_WIDTH)) == 0;
}

namespace {

inline bool escapeInForce(const uint8_t* esc, uint32_t escLen) {
  return esc != nullptr && escLen != 0;
}

inline int refuse(uint32_t* status) {
  if (status) *status = LXK_LIKE_BAD_ESCAPE;
  return 0;
}

ByteUnits byteUnits(const uint8_t* esc, uint32_t escLen, uint8_t percent, uint8_t underscore) {
  const bool on = escapeInForce(esc, escLen);
  return ByteUnits{percent, underscore, on, on ? esc[0] : uint8_t(0)};
}

ByteUnits byteUnits(const uint8_t* esc, uint32_t escLen, const CharsetHandle* h) {
  const bool e = ebcdicWildcards(h);
  return byteUnits(esc, escLen, e ? 0x6C : 0x25, e ? 0x6D : 0x5F);
}

// UTF-16 code points: an escape shorter than one unit, or one that begins with a surrogate
// without being a well-formed pair, is refused.
bool u16EscapeRefused(const uint8_t* esc, uint32_t escLen) {
  if (escLen < 2) return true;
  if (esc[0] < 0xD8 || esc[0] > 0xDF) return false;
  return !(escLen >= 4 && highSurrogate(esc[0]) && lowSurrogate(esc[2]));
}

// UTF-8 composed characters: an escape that begins a broken six-byte pair is refused.
bool u8EscapeRefused(const uint8_t* esc, uint32_t escLen) {
  if (escLen < 4 || esc[0] != 0xED) return false;
  if ((esc[1] >> 4) == 0xB) return true;
  if ((esc[1] >> 4) == 0xA) return !surrogatePair(esc, 0, escLen);
  return false;
}

template <class U>
U u8Units(const uint8_t* esc, uint32_t escLen, const CharsetHandle* h, NlsContext* ctx) {
  U u;
  u.table = classTable(h, ctx);
  u.utfe = charsetData(h, ctx)->charsetId == LXK_ID_UTFE;
  u.esc = esc != nullptr && escLen == 1;  // only a one-byte escape is in force
  u.e = u.esc ? esc[0] : 0;
  return u;
}

// Odd trailing bytes of UTF-16 text are outside the unit structure: they are left out.
inline uint32_t even(uint32_t n) {
  return n & ~1u;
}

MbPolicy mbPolicy(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m, const uint8_t* esc,
                  uint32_t escLen, const CharsetHandle* h, NlsContext* ctx) {
  const CharClassTable* t = classTable(h, ctx);
  MbPolicy f{{s, n, t}, {p, m, t}, {}, Escape(esc, escLen), h, ctx};
  const CharsetData* cs = charsetData(h, ctx);
  if (cs->charsetId == LXK_ID_UTFE) {
    f.w.p1 = 0x6C;
    f.w.u1 = 0x6D;
    const uint8_t p2[4] = {0xDD, 0x73, 0x67, 0x46}, u2[4] = {0xDD, 0x73, 0x68, 0x73};
    memcpy(f.w.p2, p2, 4);
    memcpy(f.w.u2, u2, 4);
    f.w.p2len = f.w.u2len = 4;
  } else {
    uint8_t buf[16];
    f.w.p2len = minu(lxcss2m(cs, buf, 0x25, ctx) & 0xFFFF, 4);
    memcpy(f.w.p2, buf, f.w.p2len);
    f.w.u2len = minu(lxcss2m(cs, buf, 0x5F, ctx) & 0xFFFF, 4);
    memcpy(f.w.u2, buf, f.w.u2len);
  }
  return f;
}

CursorPolicy cursorPolicy(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                          const uint8_t* esc, uint32_t escLen, const CharsetHandle* h,
                          NlsContext* ctx) {
  CursorPolicy f{};
  f.sb = s;
  f.sn = n;
  f.pb = p;
  f.pn = m;
  f.table = classTable(h, ctx);
  const bool e = ebcdicWildcards(h);
  f.pc = e ? 0x6C : 0x25;
  f.us = e ? 0x6D : 0x5F;
  f.e = Escape(esc, escLen);
  f.h = h;
  f.ctx = ctx;
  lxmopen(s, n, &f.s0, h, ctx, 0);
  lxmopen(p, m, &f.p0, h, ctx, 0);
  return f;
}

// The answer of a composed-character matcher: 0 with LXK_STATUS_INVALID_DATA where a
// composition could not be made.
int composedAnswer(const ComposedPolicy& f, int r) {
  if (!f.failed) return r;
  f.ctx->status = LXK_STATUS_INVALID_DATA;
  return 0;
}

ComposedPolicy composedPolicy(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                              const uint8_t* esc, uint32_t escLen, bool utf16,
                              const CharsetHandle* h, NlsContext* ctx) {
  ComposedPolicy f{};
  f.s.b = s;
  f.s.n = n;
  f.s.ctx = ctx;
  f.p.b = p;
  f.p.n = m;
  f.p.ctx = ctx;
  f.utf16 = utf16;
  f.readStatus = utf16;
  f.utfe = !utf16 && charsetData(h, ctx)->charsetId == LXK_ID_UTFE;
  f.e = Escape(esc, escLen);
  f.h = h;
  f.ctx = ctx;
  lxmopen(s, n, &f.s.c, h, ctx, 0);
  lxmopen(p, m, &f.p.c, h, ctx, 0);
  return f;
}

}  // namespace

uint32_t ComposedPolicy::originalBytes(Pos r, uint32_t composed) const {
  for (uint32_t x = r; x < s.end;) {
    sNext(x);
    const uint32_t len = minu(x, s.n) - r;
    const uint64_t got = composedLength(s.b + r, len, h, ctx);
    if (got == 0) {
      failed = true;
      return 0;
    }
    if (got == composed) return len;
    if (got > composed) return 0;
  }
  return 0;
}

}  // namespace lxk::like

using namespace lxk::like;

// ---- Single byte ----

int lxkLikeSB(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
              uint32_t escLen, const int32_t* skip, uint32_t options, uint32_t* status,
              uint8_t percent, uint8_t underscore) {
  return binaryPlan(byteUnits(esc, escLen, percent, underscore), s, sLen, p, pLen, skip, options,
                    status);
}

int lxkLikeSBLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                  const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                  const CharsetHandle* h, NlsContext* ctx) {
  return lingPlan(byteUnits(esc, escLen, h), s, sLen, p, pLen, options, status, h, ctx);
}

// ---- UTF-16 ----

namespace {

// Code units: shorter than a unit gives 0, an odd pattern is malformed.
bool u16UnitsRejected(uint32_t sLen, uint32_t pLen, uint32_t* status, int& result) {
  result = 0;
  if (sLen < 2 || pLen < 2) return true;
  if (pLen & 1) {
    if (status) *status = LXK_LIKE_MALFORMED;
    return true;
  }
  return false;
}

U16Units u16Units(const uint8_t* esc, uint32_t escLen) {
  U16Units u;
  u.e = Escape(esc, escLen >= 2 ? 2 : 0);  // the first two bytes of the escape
  return u;
}

U16Points u16Points(const uint8_t* esc, uint32_t escLen) {
  U16Points u;
  u.e = Escape(esc, escLen);
  return u;
}

bool u16PointEscapeRefused(const uint8_t* esc, uint32_t escLen, uint32_t options) {
  return escapeInForce(esc, escLen) && !(options & LXK_OPT_ESCAPES_VALID) &&
         u16EscapeRefused(esc, escLen);
}

}  // namespace

int lxkLikeU16(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
               uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle*,
               NlsContext*) {
  int result;
  if (u16UnitsRejected(sLen, pLen, status, result)) return result;
  return binaryPlan(u16Units(esc, escLen), s, even(sLen), p, pLen, nullptr, options, status);
}

int lxkLikeU16Ling(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                   const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                   const CharsetHandle* h, NlsContext* ctx) {
  int result;
  if (u16UnitsRejected(sLen, pLen, status, result)) return result;
  return lingPlan(u16Units(esc, escLen), s, even(sLen), p, pLen, options, status, h, ctx);
}

int lxkLikeU16Cp(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                 const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status) {
  if (u16PointEscapeRefused(esc, escLen, options)) return refuse(status);
  return binaryPlan(u16Points(esc, escLen), s, even(sLen), p, even(pLen), nullptr, options, status);
}

int lxkLikeU16CpLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                     const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                     const CharsetHandle* h, NlsContext* ctx) {
  if (u16PointEscapeRefused(esc, escLen, options)) return refuse(status);
  return lingPlan(u16Points(esc, escLen), s, even(sLen), p, even(pLen), options, status, h, ctx);
}

int lxkLikeU16Cc(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                 const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                 const CharsetHandle* h, NlsContext* ctx) {
  ComposedPolicy f = composedPolicy(s, even(sLen), p, even(pLen), esc, escLen, true, h, ctx);
  return composedAnswer(f, forwardPlan(f, options, status));
}

int lxkLikeU16CcLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                     const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                     const CharsetHandle* h, NlsContext* ctx) {
  ComposedPolicy f = composedPolicy(s, even(sLen), p, even(pLen), esc, escLen, true, h, ctx);
  return composedAnswer(f, forwardLingPlan(f, options, status));
}

// ---- Varying-width multibyte ----

int lxkLikeMB(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
              uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle* h,
              NlsContext* ctx) {
  MbPolicy f = mbPolicy(s, sLen, p, pLen, esc, escLen, h, ctx);
  return forwardPlan(f, options, status);
}

int lxkLikeMBLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                  const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                  const CharsetHandle* h, NlsContext* ctx) {
  MbPolicy f = mbPolicy(s, sLen, p, pLen, esc, escLen, h, ctx);
  return forwardLingPlan(f, options, status);
}

int lxkLikeMBCursor(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                    const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                    const CharsetHandle* h, NlsContext* ctx) {
  CursorPolicy f = cursorPolicy(s, sLen, p, pLen, esc, escLen, h, ctx);
  return forwardPlan(f, options, status);
}

int lxkLikeMBCursorLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                        const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                        const CharsetHandle* h, NlsContext* ctx) {
  CursorPolicy f = cursorPolicy(s, sLen, p, pLen, esc, escLen, h, ctx);
  return forwardLingPlan(f, options, status);
}

// ---- UTF-8 family ----

int lxkLikeU8(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
              uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle* h,
              NlsContext* ctx) {
  return binaryPlan(u8Units<U8Chars>(esc, escLen, h, ctx), s, sLen, p, pLen, nullptr, options,
                    status);
}

int lxkLikeU8Cp(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx) {
  return binaryPlan(u8Units<U8Points>(esc, escLen, h, ctx), s, sLen, p, pLen, nullptr, options,
                    status);
}

// In linguistic comparison both length semantics match by code points.
int lxkLikeU8Ling(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                  const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                  const CharsetHandle* h, NlsContext* ctx) {
  return lingPlan(u8Units<U8Points>(esc, escLen, h, ctx), s, sLen, p, pLen, options, status, h,
                  ctx);
}

int lxkLikeU8CpLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                    const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                    const CharsetHandle* h, NlsContext* ctx) {
  return lxkLikeU8Ling(s, sLen, p, pLen, esc, escLen, options, status, h, ctx);
}

namespace {

bool u8ComposedEscapeRefused(const uint8_t* esc, uint32_t escLen, uint32_t options) {
  return escapeInForce(esc, escLen) && !(options & LXK_OPT_ESCAPES_VALID) &&
         u8EscapeRefused(esc, escLen);
}

}  // namespace

int lxkLikeU8Cc(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx) {
  if (u8ComposedEscapeRefused(esc, escLen, options)) return refuse(status);
  ComposedPolicy f = composedPolicy(s, sLen, p, pLen, esc, escLen, false, h, ctx);
  return composedAnswer(f, forwardPlan(f, options, status));
}

int lxkLikeU8CcLing(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                    const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                    const CharsetHandle* h, NlsContext* ctx) {
  if (u8ComposedEscapeRefused(esc, escLen, options)) return refuse(status);
  ComposedPolicy f = composedPolicy(s, sLen, p, pLen, esc, escLen, false, h, ctx);
  return composedAnswer(f, forwardLingPlan(f, options, status));
}

// ---- The entry ----

namespace {

// Single-byte matching: every byte a unit, by the set or by the option word.
inline bool byteUnits(const CharsetHandle* h, uint32_t options) {
  return (h->csFlags & LXK_CS_SINGLE_BYTE) || (options & LXK_OPT_BYTEWISE);
}

// The entry's fast path, in SSE2 (and AVX2) vectors: the portable build takes the plans.
#if defined(LXK_SSE2)
inline uint64_t lowBits64(uint32_t k) {
  return k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
}

inline uint32_t firstBit(uint64_t v) {
  return static_cast<uint32_t>(__builtin_ctzll(v));
}

// Patterns of ASCII literal bytes and '%' only, in a shape that needs no unit walk:
// L, L%, %L and %L% (any number of '%' at either end), the literal being p[a, z). For
// single-byte ASCII-based matching and for UTF-8 characters these give the answer of the
// binary plan with a byte compare or one byte search: an ASCII pattern byte equals a
// string unit only where the string holds that same byte as a one-byte character. Returns
// -1 where that is not so. suffixOk: the last character of the string is found by its
// start byte alone (not so for code points, whose back step takes whole four-byte forms).
[[gnu::always_inline]] inline int literalShape(const uint8_t* s, uint32_t n, const uint8_t* p,
                                               uint32_t m, uint32_t a, uint32_t z,
                                               const int32_t* skip, bool suffixOk) {
  const bool lead = a != 0, trail = z != m;
  const uint32_t l = z - a;
  if (l == 0) return 1;  // '%' only, and the string is not empty
  if (!lead && !trail) return n == l && sameLiteral(s, p, l);
  if (!lead) return n >= l && sameLiteral(s, p, l);
  if (!trail) {
    if (!suffixOk) return -1;
    return n >= l && sameLiteral(s + n - l, p + a, l);
  }
  if (l >= n) return l == n && sameLiteral(s, p + a, l);  // one window, the table's too
  // The caller's table serves '%L%' alone, as in the binary plan, and is read only where
  // quickSearch takes its shifts (fewWindows). Elsewhere its search is the one below. It
  // reports only windows it has compared, so a short row that holds no occurrence is
  // answered without it.
  if (skip != nullptr && fewWindows(n, l) && a == 1 && z == m - 1) {
    if (n <= kBlock && findShort(s, n, p + a, l) < 0) return 0;
    return quickSearchFew(s, n, p + a, l, skip) >= 0;
  }
  if (n <= kBlock) return findShort(s, n, p + a, l) >= 0;
  return findBytes(s, n, p + a, l) >= 0;
}

// The first byte of p[x, m) that is not '%', or m.
inline uint32_t pastPercents(const uint8_t* p, uint32_t x, uint32_t m) {
  for (; x < m; x += kBlock) {
    const uint32_t k = minu(m - x, kBlock);
    const __m128i v = loadUpTo(p + x, k);
    const uint32_t other = ~maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x25))) & lowBits(k);
    if (other != 0) return x + static_cast<uint32_t>(__builtin_ctz(other));
  }
  return m;
}

// literalShape for a pattern too long for the bit masks, read a vector at a time (out of
// line: the plain literals are read at the entry).
[[gnu::noinline]] int longLiteral(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                                  const int32_t* skip, bool suffixOk) {
  const uint32_t a = pastPercents(p, 0, m), z = plainEnd(p, a, m, 0x25, 0x5F, 0x5F, true);
  if (pastPercents(p, z, m) != m) return -1;
  return literalShape(s, n, p, m, a, z, skip, suffixOk);
}

// Short patterns are read once, a vector at a time, into bit masks (bit i for byte i).
constexpr uint32_t kShortPattern = 64;

struct PatternBits {
  uint64_t pct = 0, und = 0, high = 0;  // '%', '_', bytes of 0x80 and above
  uint64_t esc = 0;                     // the escape in force
};

// How the set and the option word have the pattern read.
struct FastMode {
  bool sb;         // single-byte matching: every byte a unit
  bool points;     // UTF-8 code points
  uint8_t pc, us;  // the one-byte wildcards
  bool escOn;
  uint8_t e;
};

// The pattern read by the ASCII wildcards with no escape in force.
constexpr FastMode kAsciiWildcards{false, false, 0x25, 0x5F, false, 0};

[[gnu::always_inline]] inline PatternBits bitsOf(__m128i v, uint32_t k, uint8_t pc, uint8_t us,
                                                 bool escOn, uint8_t e) {
  const uint32_t live = lowBits(k);
  PatternBits b;
  b.pct = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(pc)))) & live;
  b.und = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(us)))) & live;
  b.high = maskOf(v);
  if (escOn) b.esc = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(e)))) & live;
  return b;
}

// The pattern's bits a vector at a time; past the first vector the last one ends with the
// pattern, its lanes over bytes already read giving the same bits again.
[[gnu::always_inline]] inline PatternBits patternBits(const uint8_t* p, uint32_t m, FastMode f) {
  if (m < kBlock) return bitsOf(loadShort(p, m), m, f.pc, f.us, f.escOn, f.e);
  PatternBits b;
  for (uint32_t x = 0;; x += kBlock) {
    if (x + kBlock > m) x = m - kBlock;
    const PatternBits c = bitsOf(load(p + x), kBlock, f.pc, f.us, f.escOn, f.e);
    b.pct |= c.pct << x;
    b.und |= c.und << x;
    b.high |= c.high << x;
    b.esc |= c.esc << x;
    if (x + kBlock == m) return b;
  }
}

// No byte of the string is 0x80 or above.
inline bool asciiOnly(const uint8_t* s, uint32_t n) {
  __m128i acc = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + kBlock <= n; x += kBlock) acc = _mm_or_si128(acc, load(s + x));
  if (x < n) acc = _mm_or_si128(acc, n >= kBlock ? load(s + n - kBlock) : loadShort(s, n));
  return maskOf(acc) == 0;
}

// Bit i set when byte i of a and of q are equal, for i < k <= 16.
inline uint32_t equalLanes(const uint8_t* a, const uint8_t* q, uint32_t k) {
  const __m128i x = loadUpTo(a, k);
  const __m128i y = loadUpTo(q, k);
  return maskOf(_mm_cmpeq_epi8(x, y));
}

// The k <= 64 bytes at a are those at q, except where bit i of wild stands for a '_'. No
// branch on the bytes: a row's mismatch at a varying place costs no misprediction.
inline bool sameMasked(const uint8_t* a, const uint8_t* q, uint32_t k, uint64_t wild) {
  if (k <= kBlock) {
    const uint32_t live = lowBits(k);
    return ((equalLanes(a, q, k) | static_cast<uint32_t>(wild)) & live) == live;
  }
  uint32_t miss = 0;
  uint32_t i = 0;
  for (; i + kBlock <= k; i += kBlock)
    miss |= ~(equalLanes(a + i, q + i, kBlock) | static_cast<uint32_t>(wild >> i)) & 0xFFFF;
  if (i < k) {
    const uint32_t b = k - kBlock;
    miss |= ~(equalLanes(a + b, q + b, kBlock) | static_cast<uint32_t>(wild >> b)) & 0xFFFF;
  }
  return miss == 0;
}

// The leftmost start in hay of the k pattern bytes q with '_' at the bits of wild (none
// above k), or -1: its first literal run is searched, the rest compared in place.
inline int64_t findMasked(const uint8_t* hay, uint32_t hl, const uint8_t* q, uint32_t k,
                          uint64_t wild) {
  if (wild == 0) return findBytes(hay, hl, q, k);
  if (k > hl) return -1;
  const uint32_t o = firstBit(~wild);
  if (o >= k) return 0;  // '_' only
  const uint64_t after = wild >> o;
  const uint32_t run = after ? firstBit(after) : k - o;
  for (uint32_t B = 0; B + k <= hl;) {
    // Starts B .. hl - k: the run starts o bytes later.
    const int64_t at = findBytes(hay + B + o, hl - k - B + run, q + o, run);
    if (at < 0) return -1;
    const uint32_t c = B + static_cast<uint32_t>(at);
    if (sameMasked(hay + c, q, k, wild)) return c;
    B = c + 1;
  }
  return -1;
}

// Bit j set when hay[j] is c, for j < hl <= 64.
inline uint64_t equalMask(const uint8_t* hay, uint32_t hl, uint8_t c) {
  const __m128i v = _mm_set1_epi8(static_cast<char>(c));
  uint64_t mask = 0;
  for (uint32_t x = 0; x < hl; x += kBlock)
    mask |= uint64_t(maskOf(_mm_cmpeq_epi8(loadUpTo(hay + x, hl - x), v))) << x;
  return mask & lowBits64(hl);
}

// findMasked for a string end se <= 64: the leftmost start j in r .. se - k, or -1. The
// starts whose first and last literal bytes fit are found at once as bits of a word.
inline int64_t findMaskedShort(const uint8_t* s, uint32_t r, uint32_t se, const uint8_t* q,
                               uint32_t k, uint64_t wild) {
  if (r + k > se) return -1;
  const uint64_t lit = ~wild & lowBits64(k);
  if (lit == 0) return r;  // '_' only
  const uint32_t f = firstBit(lit), l = 63 - static_cast<uint32_t>(__builtin_clzll(lit));
  uint64_t cand = lowBits64(se - k + 1) & ~lowBits64(r);
  cand &= equalMask(s, se, q[f]) >> f;
  if (l != f) cand &= equalMask(s, se, q[l]) >> l;
  if ((lit & ~(uint64_t(1) << f) & ~(uint64_t(1) << l)) == 0)  // no other literal
    return cand ? static_cast<int64_t>(firstBit(cand)) : -1;
  for (; cand != 0; cand &= cand - 1) {
    const uint32_t j = firstBit(cand);
    if (sameMasked(s + j, q, k, wild)) return j;
  }
  return -1;
}

// The binary plan where every unit the pattern meets is one byte: the head and the tail
// compared in place, each segment between two '%' found at its leftmost place after the
// one before. The caller's table serves a plain L between single '%', where the binary
// plan takes it.
int bytePlan(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m, const int32_t* skip,
             uint64_t pct, uint64_t und) {
  if (pct == 0) return n == m && sameMasked(s, p, m, und) ? 1 : 0;
  const uint32_t h = firstBit(pct), last = 63 - static_cast<uint32_t>(__builtin_clzll(pct));
  const uint32_t t = last + 1, tl = m - t;
  if (n < h + tl) return 0;
  if (!sameMasked(s, p, h, und)) return 0;
  if (tl != 0 && !sameMasked(s + n - tl, p + t, tl, und >> t)) return 0;
  const uint32_t se = n - tl;
  uint32_t x = h + 1;
  while (x < last && ((pct >> x) & 1)) ++x;
  if (x >= last) return 1;
  if (skip != nullptr) {
    const uint32_t z = x + firstBit(pct >> x), k = z - x;
    if (x == h + 1 && z == last && ((und >> x) & lowBits64(k)) == 0)
      return quickSearch(s + h, se - h, p + x, k, skip) >= 0 ? 1 : 0;
  }
  for (uint32_t r = h;;) {
    const uint32_t z = x + firstBit(pct >> x), k = z - x;
    const uint64_t wild = (und >> x) & lowBits64(k);
    if (se <= 64) {
      const int64_t at = findMaskedShort(s, r, se, p + x, k, wild);
      if (at < 0) return 0;
      r = static_cast<uint32_t>(at) + k;
    } else {
      const int64_t at = findMasked(s + r, se - r, p + x, k, wild);
      if (at < 0) return 0;
      r += static_cast<uint32_t>(at) + k;
    }
    x = z + 1;
    while (x < last && ((pct >> x) & 1)) ++x;
    if (x >= last) return 1;
  }
}

// A row of at most 16 * B bytes in B vectors of 16 bytes: vector i holds the bytes from
// 16 * i, the last one those that end the row (at last), whole loads inside the row, the
// overlap giving the same bits twice. Only a row shorter than a vector is gathered (zeros
// past it). B is fixed per instantiation, so that the loops over the vectors unroll.
template <uint32_t B>
struct Sse2Row {
  static_assert(B >= 1 && B <= 4);
  __m128i v[B];
  uint32_t last;  // the place of the last vector's first byte

  [[gnu::always_inline]] void read(const uint8_t* s, uint32_t n) {
    last = B == 1 ? 0 : n - kBlock;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < B; ++i) v[i] = B == 1 ? loadUpTo(s, n) : load(s + at(i));
  }
  [[gnu::always_inline]] uint32_t at(uint32_t i) const {
    return i + 1 < B ? i * kBlock : last;
  }
  // Bit j set where byte j is c.
  [[gnu::always_inline]] uint64_t equal(uint8_t c) const {
    const __m128i b = _mm_set1_epi8(static_cast<char>(c));
    uint64_t m = maskOf(_mm_cmpeq_epi8(v[0], b));
#pragma GCC unroll 4
    for (uint32_t i = 1; i < B; ++i) m |= uint64_t(maskOf(_mm_cmpeq_epi8(v[i], b))) << at(i);
    return m;
  }
  // The bytes of 0x80 and above, and the continuation bytes (10xxxxxx).
  [[gnu::always_inline]] void marks(uint64_t& high, uint64_t& cont) const {
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i tail = _mm_set1_epi8(static_cast<char>(0x80));
    high = cont = 0;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < B; ++i) {
      high |= uint64_t(maskOf(v[i])) << at(i);
      cont |= uint64_t(maskOf(_mm_cmpeq_epi8(_mm_and_si128(v[i], top), tail))) << at(i);
    }
  }
};

// A row of 17 to 32 bytes (B = 1) or 33 to 64 bytes (B = 2) in 32-byte vectors, for
// processors with AVX2: one compare and one mask a vector, where 16-byte vectors take two
// or four. For B = 1 the vector is the row's first 16 bytes and its last 16; for B = 2 its
// first 32 and its last 32. Reached only through rowPlanAvx2, which inlines these.
template <uint32_t B>
struct Avx2Row {
  static_assert(B == 1 || B == 2);
  __m256i v[B];
  uint32_t last;  // the place of the last half (B = 1) or vector (B = 2)

  [[gnu::target("avx2")]] void read(const uint8_t* s, uint32_t n) {
    if (B == 1) {
      last = n - kBlock;
      v[0] = _mm256_set_m128i(load(s + last), load(s));
    } else {
      last = n - 2 * kBlock;
      v[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      v[B - 1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + last));
    }
  }
  // The row's bits from the 32-bit masks of its vectors.
  [[gnu::target("avx2")]] uint64_t place(uint32_t m0, uint32_t m1) const {
    if (B == 1) return (m0 & 0xFFFFu) | uint64_t(m0 >> 16) << last;
    return m0 | uint64_t(m1) << last;
  }
  [[gnu::target("avx2")]] static uint32_t maskOf(__m256i x) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(x));
  }
  [[gnu::target("avx2")]] uint64_t equal(uint8_t c) const {
    const __m256i b = _mm256_set1_epi8(static_cast<char>(c));
    const uint32_t m0 = maskOf(_mm256_cmpeq_epi8(v[0], b));
    return place(m0, B == 1 ? 0 : maskOf(_mm256_cmpeq_epi8(v[B - 1], b)));
  }
  [[gnu::target("avx2")]] static uint32_t tails(__m256i x) {
    return maskOf(_mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xC0))),
                                    _mm256_set1_epi8(static_cast<char>(0x80))));
  }
  [[gnu::target("avx2")]] void marks(uint64_t& high, uint64_t& cont) const {
    high = place(maskOf(v[0]), B == 1 ? 0 : maskOf(v[B - 1]));
    cont = place(tails(v[0]), B == 1 ? 0 : tails(v[B - 1]));
  }
};

// A row's vectors (R, one of the two above) and its bytes as bit masks (bit i for byte i):
// its bytes of 0x80 and above, its continuation bytes and its unit starts.
template <class R>
struct RowBits {
  R row;
  uint32_t n;
  uint64_t high, cont, start;
};

// The n bytes at s (as many as R holds) and, with units, their high and continuation
// bytes; the starts are every byte, or with units the bytes that are no continuation bytes.
template <class R>
[[gnu::always_inline]] inline void rowBits(const uint8_t* s, uint32_t n, RowBits<R>& r,
                                           bool units) {
  r.row.read(s, n);
  r.high = r.cont = 0;
  r.n = n;
  if (units) r.row.marks(r.high, r.cont);
  r.start = lowBits64(n) & ~r.cont;
}

// The row is one that the forward walk of the binary plan takes unit by unit as its start
// bits say: every unit a start byte followed by exactly the continuation bytes its class
// width asks for (cut at the end of the row), as unitBytes requires. An ASCII byte is a
// one-byte unit.
template <class R>
inline bool unitsValid(const uint8_t* s, uint32_t n, const CharClassTable* t, const RowBits<R>& r) {
  uint64_t want = 0;
  for (uint64_t lead = r.high & ~r.cont; lead != 0; lead &= lead - 1) {
    const uint32_t i = firstBit(lead);
    want |= ((uint64_t(1) << (lxk::classWidth(t, s[i]) - 1)) - 1) << i << 1;
  }
  return (want & lowBits64(n)) == r.cont;
}

// Bit j set when byte j of the row is c (in a gathered row, zero lanes past it are no unit
// start, and no match that ends before the row's end reaches them, so the caller's start
// bits leave them out).
template <class R>
[[gnu::always_inline]] inline uint64_t rowEqual(const RowBits<R>& r, uint8_t c) {
  return r.row.equal(c);
}

// The k >= 1 pattern bytes q ('_' at the bits of wild) matched from each unit start in at
// at once: the starts of the units where a match ends, as bits. Where every byte is a unit
// (kBytes) byte o of a match is the start's bit o on, and the literal bytes' masks are
// independent of each other. Else the pattern bytes are ASCII, and a step to the next unit
// moves each bit one byte on and, where that lands on continuation bytes, carries it past
// their run to the next start.
template <bool kBytes, class R>
inline uint64_t walkUnits(const RowBits<R>& r, uint64_t at, const uint8_t* q, uint32_t k,
                          uint64_t wild) {
  if (kBytes) {
    for (uint32_t o = 0; o < k; ++o)
      if (!((wild >> o) & 1)) at &= rowEqual(r, q[o]) >> o;
    return (at << (k - 1)) & r.start;
  }
  for (uint32_t o = 0;;) {
    if (!((wild >> o) & 1)) at &= rowEqual(r, q[o]);
    if (++o == k) return at;
    const uint64_t x = at << 1;
    at = (x | ((x & r.cont) + r.cont)) & r.start;
  }
}

// The positions above the one bit b.
inline uint64_t above(uint64_t b) {
  return ~((b << 1) - 1);
}

// The byte plan on a row's bit masks, its units found by their start bits: the head from the
// first unit, the tail ending with the last, each segment between two '%' at its leftmost
// place after the one before and before the tail. pct and und as for bytePlan.
template <bool kBytes, class R>
int maskPlan(const RowBits<R>& r, const uint8_t* p, uint32_t m, uint64_t pct, uint64_t und) {
  const uint64_t first = r.start & (0 - r.start);
  if (pct == 0) {  // every unit: the match ends at the last start
    const uint64_t e = walkUnits<kBytes, R>(r, first, p, m, und);
    return e != 0 && (r.start & above(e)) == 0;
  }
  const uint32_t h = firstBit(pct);
  const uint32_t last =
      (pct >> (m - 1)) & 1 ? m - 1 : 63 - static_cast<uint32_t>(__builtin_clzll(pct));
  const uint32_t t = last + 1, tl = m - t;
  uint64_t free = ~uint64_t(0);  // the starts after the head and the segments so far
  if (h != 0) {
    const uint64_t e = walkUnits<kBytes, R>(r, first, p, h, und);
    if (e == 0) return 0;
    free = above(e);
  }
  uint64_t before = ~uint64_t(0);  // the starts before the tail
  if (tl != 0) {
    uint64_t t0;  // the tail's first unit
    if (kBytes) {
      if (tl > r.n) return 0;
      t0 = uint64_t(1) << (r.n - tl);
    } else {
      uint64_t s = r.start;
      for (uint32_t i = 1; i < tl && s != 0; ++i) s ^= uint64_t(1) << (63 - __builtin_clzll(s));
      if (s == 0) return 0;
      t0 = uint64_t(1) << (63 - __builtin_clzll(s));
    }
    if ((t0 & free) == 0 || walkUnits<kBytes, R>(r, t0, p + t, tl, und >> t) == 0) return 0;
    before = t0 - 1;
  }
  for (uint32_t x = h + 1;;) {
    while (x < last && ((pct >> x) & 1)) ++x;
    if (x >= last) return 1;
    const uint32_t z = x + firstBit(pct >> x), k = z - x;
    const uint64_t e = walkUnits<kBytes, R>(r, r.start & free, p + x, k, und >> x) & before;
    if (e == 0) return 0;
    free = above(e & (0 - e));
    x = z + 1;
  }
}

// The set's and the option word's reading of the pattern (the class was settled by the
// caller: single-byte matching or the UTF-8 family without UTFE).
FastMode fastMode(const uint8_t* e, uint32_t el, uint32_t options, const CharsetHandle* h) {
  FastMode f{};
  f.sb = byteUnits(h, options);
  f.points = !f.sb && (options & LXK_OPT_CODEPOINTS);
  const bool eb = f.sb && ebcdicWildcards(h);
  f.pc = eb ? 0x6C : 0x25;
  f.us = eb ? 0x6D : 0x5F;
  f.escOn = f.sb ? !(e == nullptr || el == 0) : (e != nullptr && el == 1);
  f.e = f.escOn ? e[0] : 0;
  return f;
}

// Rows of UTF-8 characters up to this length are read as one byte a unit for the byte plan.
constexpr uint32_t kUnitRow = 128;

// The units of a UTF-8 row by the class table, one byte each in out (room for n + 16): a
// one-byte ASCII unit as itself (ASCII bytes are one-byte units in the UTF-8 family without
// UTFE), any other unit as its first byte, 0x80 or above, which no ASCII pattern byte
// equals. Vectors of the row are copied as they come, so that a unit's first byte is in
// place before it is passed. The count, or -1 where a unit does not begin with a start byte or
// holds one after its first byte: there the back step of the tail could measure other
// units than this forward walk.
int32_t unitBytes(const uint8_t* s, uint32_t n, const CharClassTable* t, uint8_t* out) {
  uint32_t k = 0;
  for (uint32_t x = 0; x < n;) {
    const uint32_t r = n - x;
    const __m128i v = loadUpTo(s + x, r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
    const uint32_t high = maskOf(v);  // none past r: loadUpTo fills zeros
    const uint32_t j = high ? static_cast<uint32_t>(__builtin_ctz(high)) : minu(r, kBlock);
    k += j;
    x += j;
    if (!high) continue;
    // The unit at x: a start byte, then continuation bytes only (bytes of the word cont
    // are zero where they are continuation bytes, 10xxxxxx), without a branch on its width.
    const uint32_t left = n - x, l = minu(lxk::classWidth(t, s[x]), left);
    const uint64_t w = left >= 4 ? lxk::load<uint32_t>(s + x) : lxk::loadWord(s + x, left);
    const uint64_t cont = (w & 0xC0C0C0C0u) ^ 0x80808080u;
    const uint64_t inner = ((uint64_t(1) << (8 * l)) - 1) & ~uint64_t(0xFF);
    if ((cont & 0xFF) == 0 || (cont & inner) != 0) return -1;
    ++k;  // its first byte is out[k] already
    x += l;
  }
  return static_cast<int32_t>(k);
}

// The mask plan on a row held in R: by its unit starts where units asks for them (the
// pattern has '_', or a tail under code points) and the row is not ASCII, else byte for
// byte.
template <class R>
inline int rowPlan(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m, bool units,
                   bool points, uint64_t pct, uint64_t und, const CharsetHandle* h,
                   NlsContext* ctx) {
  RowBits<R> r;
  rowBits(s, n, r, units);
  if (units && r.high != 0) {
    if (points || !unitsValid(s, n, lxk::classTable(h, ctx), r)) return -1;
    return maskPlan<false>(r, p, m, pct, und);
  }
  r.start = lowBits64(n);  // every byte a unit
  return maskPlan<true>(r, p, m, pct, und);
}

// Rows of UTF-8 characters are walked by their units where the pattern has '_' or, under
// code points, a tail (their back step takes whole four-byte forms); pct and und as for
// bytePlan.
inline bool unitsWanted(bool sb, bool points, uint64_t pct, uint64_t und, uint32_t m) {
  const bool tail = pct != 0 && !((pct >> (m - 1)) & 1);
  return !sb && (und != 0 || (points && tail));
}

// The mask plan in 32-byte vectors on a row of 17 to 64 bytes, the whole plan inlined
// (flatten) so that it runs in AVX2 throughout. The arguments as for bitsPlan.
[[gnu::target("avx2,bmi,bmi2,lzcnt"), gnu::flatten, gnu::noinline]] int rowPlanAvx2(
    const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m, bool sb, bool points, uint64_t pct,
    uint64_t und, const CharsetHandle* h, NlsContext* ctx) {
  const bool units = unitsWanted(sb, points, pct, und, m);
  if (n <= 2 * kBlock) return rowPlan<Avx2Row<1>>(s, n, p, m, units, points, pct, und, h, ctx);
  return rowPlan<Avx2Row<2>>(s, n, p, m, units, points, pct, und, h, ctx);
}

// bitsPlan in 16-byte vectors, and on rows without the mask plan.
[[gnu::noinline]] int bitsPlanOther(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                                    const int32_t* skip, bool sb, bool points, uint64_t pct,
                                    uint64_t und, const CharsetHandle* h, NlsContext* ctx) {
  const bool units = unitsWanted(sb, points, pct, und, m);
  if (n <= 64 && skip == nullptr) {
    if (n <= kBlock) return rowPlan<Sse2Row<1>>(s, n, p, m, units, points, pct, und, h, ctx);
    if (n <= 2 * kBlock) return rowPlan<Sse2Row<2>>(s, n, p, m, units, points, pct, und, h, ctx);
    if (n <= 3 * kBlock) return rowPlan<Sse2Row<3>>(s, n, p, m, units, points, pct, und, h, ctx);
    return rowPlan<Sse2Row<4>>(s, n, p, m, units, points, pct, und, h, ctx);
  }
  if (units && !asciiOnly(s, n)) {
    if (points || n > kUnitRow) return -1;
    uint8_t unitRow[kUnitRow + kBlock];
    const int32_t k = unitBytes(s, n, lxk::classTable(h, ctx), unitRow);
    if (k < 0) return -1;
    return bytePlan(unitRow, static_cast<uint32_t>(k), p, m, nullptr, pct, und);
  }
  return bytePlan(s, n, p, m, skip, pct, und);
}

// The byte plan where it gives the binary plan's answer, else -1, for a short pattern read
// into its '%' and '_' bits, without an escape byte and, in UTF-8 text, ASCII (an ASCII
// pattern byte equals a string unit only where the string holds that same byte as a
// one-byte character); skip only for single-byte matching. The row is taken byte for byte
// where it is ASCII, or where unitsWanted says no; else, for characters, by its unit starts
// (rows of up to 64 bytes) or as its units (unitBytes). The mask plan in 32-byte vectors is
// chosen here, before the call to the other forms: their frame costs more than its work.
[[gnu::always_inline]] inline int bitsPlan(const lxk::simd::Kernels* forms, const uint8_t* s,
                                           uint32_t n, const uint8_t* p, uint32_t m,
                                           const int32_t* skip, bool sb, bool points, uint64_t pct,
                                           uint64_t und, const CharsetHandle* h, NlsContext* ctx) {
  if (n > kBlock && n <= 64 && skip == nullptr &&
      (forms ? *forms : lxk::simd::active()).form == lxk::simd::Form::kAvx2)
    return rowPlanAvx2(s, n, p, m, sb, points, pct, und, h, ctx);
  return bitsPlanOther(s, n, p, m, skip, sb, points, pct, und, h, ctx);
}

// shapedPlan for a pattern read by the set's wildcards and the escape in force.
[[gnu::noinline]] int shapedPlan(const lxk::simd::Kernels* forms, const uint8_t* s, uint32_t n,
                                 const uint8_t* p, uint32_t m, const uint8_t* e, uint32_t el,
                                 const int32_t* skip, uint32_t options, const CharsetHandle* h,
                                 NlsContext* ctx) {
  if (m > kShortPattern) return -1;
  const FastMode f = fastMode(e, el, options, h);
  const PatternBits b = patternBits(p, m, f);
  if (b.esc != 0 || (!f.sb && b.high != 0)) return -1;
  return bitsPlan(forms, s, n, p, m, f.sb ? skip : nullptr, f.sb, f.points, b.pct, b.und, h, ctx);
}

// The 15 or more bytes p[a, z) (z >= 16) hold no '%', '_' or byte of 0x80 and above: a
// vector at a time, the last one ending with them (the first one too where they are fewer).
inline bool plainLiteral(const uint8_t* p, uint32_t a, uint32_t z) {
  const __m128i pc = _mm_set1_epi8(0x25), us = _mm_set1_epi8(0x5F);
  auto stops = [&](const uint8_t* q) { return runStops(load(q), pc, us, us, true); };
  const uint32_t l = z - a;
  if (l < kBlock) return (stops(p + z - kBlock) >> (kBlock - l)) == 0;
  uint32_t st = stops(p + z - kBlock);
  for (uint32_t x = a; x + kBlock < z; x += kBlock) st |= stops(p + x);
  return st == 0;
}

// The literal of a pattern of at most 64 bytes in one of the literal shapes: [a, z) are its
// bytes that are not '%', one run of ASCII bytes other than '_'. False for other patterns.
// b gets the pattern's bits by the ASCII wildcards either way.
[[gnu::always_inline]] inline bool literalRun(const uint8_t* p, uint32_t m, uint32_t& a,
                                              uint32_t& z, PatternBits& b) {
  b = patternBits(p, m, kAsciiWildcards);
  if ((b.und | b.high) != 0) return false;
  const uint64_t pct = b.pct;
  const uint64_t lit = ~pct & lowBits64(m);
  if (lit == 0) {  // '%' only
    a = z = 0;
    return true;
  }
  // One run of literal bytes from a: run + 1 is a power of two (0 for a run of 64). Its
  // end by a trailing-zero count, not a bit scan from the top, which is slow here.
  a = firstBit(lit);
  const uint64_t run = lit >> a, next = run + 1;
  if ((run & next) != 0) return false;
  z = next == 0 ? 64 : a + firstBit(next);
  return true;
}

// The answer of the binary plan for patterns that need no unit walk, or -1: the literal
// shapes first, then short patterns by the byte plan.
[[gnu::always_inline]] inline int fastPlan(const lxk::simd::Kernels* forms, const uint8_t* s,
                                           uint32_t n, const uint8_t* p, uint32_t m,
                                           const uint8_t* e, uint32_t el, const int32_t* skip,
                                           uint32_t options, const CharsetHandle* h,
                                           NlsContext* ctx) {
  const bool sb = byteUnits(h, options);
  const bool points = (options & LXK_OPT_CODEPOINTS) != 0;
  if (!sb) {
    if ((options & LXK_OPT_COMPOSED) || (h->csFlags & LXK_CS_UTF16_BE) ||
        !(h->csFlags & LXK_CS_ASCII_BASED))
      return -1;
    const CharsetData* cs = lxk::charsetData(h, ctx);
    if (!(cs->dataFlags & LXK_DF_UTF8_FAMILY) || cs->charsetId == LXK_ID_UTFE) return -1;
  }
  if ((e == nullptr || el == 0) && (h->csFlags & LXK_CS_ASCII_BASED)) {
    // A pattern longer than a vector that is a plain literal with one '%' or none at either
    // end is read as that literal alone, without the pattern's bits.
    uint32_t a = 0, z = 0;
    const bool plain = m > kBlock && plainLiteral(p, a = p[0] == 0x25, z = m - (p[m - 1] == 0x25));
    if (!plain && m > kShortPattern) {
      const int r = longLiteral(s, n, p, m, sb ? skip : nullptr, sb || !points);
      if (r >= 0) return r;
    } else {
      PatternBits b;  // read with the ASCII wildcards, no escape in force
      if (!plain && !literalRun(p, m, a, z, b)) {
        if (!sb && b.high != 0) return -1;
        return bitsPlan(forms, s, n, p, m, sb ? skip : nullptr, sb, points, b.pct, b.und, h, ctx);
      }
      const int r = literalShape(s, n, p, m, a, z, sb ? skip : nullptr, sb || !points);
      if (r >= 0) return r;
    }
  }
  return shapedPlan(forms, s, n, p, m, e, el, skip, options, h, ctx);
}
#endif  // LXK_SSE2

// The nine rows: the matcher by the class of the set and the unit of the option word. Out
// of line, so that the entry and its early exits stay small.
[[gnu::noinline]] int dispatch(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                               const uint8_t* e, uint32_t el, const int32_t* skipTable,
                               uint32_t options, uint32_t* status, const CharsetHandle* h,
                               NlsContext* ctx) {
  const bool ling = (options & LXK_OPT_LINGUISTIC) != 0;
  const bool sb = byteUnits(h, options);
  if (sb) {
    if (ling) return lxkLikeSBLing(s, n, p, m, e, el, options, status, h, ctx);
    const bool eb = ebcdicWildcards(h);
    return lxkLikeSB(s, n, p, m, e, el, skipTable, options, status, eb ? 0x6C : 0x25,
                     eb ? 0x6D : 0x5F);
  }
  if (h->csFlags & LXK_CS_UTF16_BE) {
    if (options & LXK_OPT_COMPOSED)
      return (ling ? lxkLikeU16CcLing : lxkLikeU16Cc)(s, n, p, m, e, el, options, status, h, ctx);
    if (options & LXK_OPT_CODEPOINTS)
      return ling ? lxkLikeU16CpLing(s, n, p, m, e, el, options, status, h, ctx)
                  : lxkLikeU16Cp(s, n, p, m, e, el, options, status);
    return (ling ? lxkLikeU16Ling : lxkLikeU16)(s, n, p, m, e, el, options, status, h, ctx);
  }
  if (lxk::charsetData(h, ctx)->dataFlags & LXK_DF_UTF8_FAMILY) {
    if (options & LXK_OPT_COMPOSED)
      return (ling ? lxkLikeU8CcLing : lxkLikeU8Cc)(s, n, p, m, e, el, options, status, h, ctx);
    if (options & LXK_OPT_CODEPOINTS)
      return (ling ? lxkLikeU8CpLing : lxkLikeU8Cp)(s, n, p, m, e, el, options, status, h, ctx);
    return (ling ? lxkLikeU8Ling : lxkLikeU8)(s, n, p, m, e, el, options, status, h, ctx);
  }
  if (h->csFlags & LXK_CS_SHIFT_SENSITIVE)
    return (ling ? lxkLikeMBCursorLing : lxkLikeMBCursor)(s, n, p, m, e, el, options, status, h,
                                                          ctx);
  return (ling ? lxkLikeMBLing : lxkLikeMB)(s, n, p, m, e, el, options, status, h, ctx);
}

// The entry, with the mask plan in the vectors of forms (null: the active form's).
[[gnu::always_inline]] inline int32_t entry(const lxk::simd::Kernels* forms, const void* str,
                                            uint64_t strLen, const void* pat, uint64_t patLen,
                                            const void* esc, uint64_t escLen, uint8_t* flag1,
                                            uint8_t* flag2, const int32_t* skipTable,
                                            uint32_t options, uint32_t* status,
                                            const CharsetHandle* h, NlsContext* ctx) {
  if (status) *status = 0;
  if (flag1) *flag1 = 0;
  if (flag2) *flag2 = 0;
  if (str == nullptr || strLen == 0 || pat == nullptr || patLen == 0) return 0;
  if (strLen > UINT32_MAX || patLen > UINT32_MAX) return 0;  // beyond the matchers' lengths
  if ((h->collationId != 0 || (h->csFlags2 & LXK_CS2_COMPARISON_MODE) != 0) &&
      (h->csFlags2 & LXK_CS2_LINGUISTIC_MATCH) != 0)
    options |= LXK_OPT_LINGUISTIC;
  const bool ling = (options & LXK_OPT_LINGUISTIC) != 0;
  const uint8_t* s = static_cast<const uint8_t*>(str);
  const uint8_t* p = static_cast<const uint8_t*>(pat);
  const uint8_t* e = static_cast<const uint8_t*>(esc);
  const uint32_t n = static_cast<uint32_t>(strLen), m = static_cast<uint32_t>(patLen);
  const uint32_t el = static_cast<uint32_t>(escLen);

#if defined(LXK_SSE2)
  if (!ling) {
    const int r = fastPlan(forms, s, n, p, m, e, el, skipTable, options, h, ctx);
    if (r >= 0) return r;
  }
#else
  (void)forms;
  (void)ling;
#endif
  return dispatch(s, n, p, m, e, el, skipTable, options, status, h, ctx);
}

}  // namespace

int32_t lxk::like::likeInForm(const lxk::simd::Kernels& k, const void* str, uint64_t strLen,
                              const void* pat, uint64_t patLen, const void* esc, uint64_t escLen,
                              uint8_t* flag1, uint8_t* flag2, const int32_t* skipTable,
                              uint32_t options, uint32_t* status, const CharsetHandle* h,
                              NlsContext* ctx) {
  return entry(&k, str, strLen, pat, patLen, esc, escLen, flag1, flag2, skipTable, options, status,
               h, ctx);
}

int32_t lxkLike(const void* str, uint64_t strLen, const void* pat, uint64_t patLen, const void* esc,
                uint64_t escLen, uint8_t* flag1, uint64_t, uint8_t* flag2, uint64_t,
                const int32_t* skipTable, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx) {
  return entry(nullptr, str, strLen, pat, patLen, esc, escLen, flag1, flag2, skipTable, options,
               status, h, ctx);
}
