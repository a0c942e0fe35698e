// lxkLike: clears the out-parameters, settles binary or linguistic comparison, and picks
// one of eighteen matchers by the class of the set and the unit of the option word. The
// matchers are thin instantiations of the three plans in plan.h over the unit policies in
// units.h.
#include "like/like.h"

#include <string.h>

#include "frame/access.h"
#include "frame/interrupt.h"
#include "frame/nls.h"
#include "frame/simd.h"
#include "like/byte_plan.h"
#include "like/literal_plan.h"
#include "like/literals.h"
#include "like/plan.h"
#include "like/units.h"
#include "lxk/lxk.h"

#if defined(LXK_SSE2)
#include <immintrin.h>
#endif

namespace lxk::like {

// Answers one LIKE test. lxkLike clears the results, rejects empty or oversized input and settles
// linguistic comparison; in SSE2 builds a binary comparison then tries fastPlan, where -1 means
// that it has no answer. What is left goes through dispatch, which adds the interrupt poll where
// it applies, to rows, which picks the matcher. A matcher turns the escape and the set into a
// units or policy value and hands it to a plan. A refused escape or pattern also answers 0, so
// only the status tells it from a mismatch; the composed matchers report failed compositions in
// the context's status.
bool ebcdicWildcards(const CharsetHandle* h) {
  // One of the three flags is enough for the ASCII wildcards, so a UTF-16 or fixed-width set
  // without the ASCII flag still uses 0x25 and 0x5F. A set with none of them gets 0x6C and 0x6D.
  return (h->csFlags & (LXK_CS_ASCII_BASED | LXK_CS_UTF16 | LXK_CS_FIXED_WIDTH)) == 0;
}

namespace {

// A null pointer and a zero length both mean that there is no escape. Callers that read esc[0]
// behind this test rely on both halves of it.
inline bool escapeInForce(const uint8_t* esc, uint32_t escLen) {
  return esc != nullptr && escLen != 0;
}

inline int refuse(uint32_t* status) {
  // The answer is the same 0 as for a mismatch, so a caller that passes no status cannot tell the
  // two apart.
  if (status) *status = LXK_LIKE_BAD_ESCAPE;
  return 0;
}

ByteUnits byteUnits(const uint8_t* esc, uint32_t escLen, uint8_t percent, uint8_t underscore) {
  const bool on = escapeInForce(esc, escLen);
  // Only the first byte of a longer escape counts, the rest is ignored. esc[0] is read only when
  // the escape is in force, so a null esc is not touched.
  return ByteUnits{percent, underscore, on, on ? esc[0] : uint8_t(0)};
}

ByteUnits byteUnits(const uint8_t* esc, uint32_t escLen, const CharsetHandle* h) {
  const bool e = ebcdicWildcards(h);
  // Takes the wildcards from the set, for callers that are not handed them as lxkLikeSB is.
  // fastMode and rows make the same choice, and the three must agree.
  return byteUnits(esc, escLen, e ? 0x6C : 0x25, e ? 0x6D : 0x5F);
}

// UTF-16 code points: an escape shorter than one unit, or one that begins with a surrogate
// without being a well-formed pair, is refused.
bool u16EscapeRefused(const uint8_t* esc, uint32_t escLen) {
  // Settles the length before esc[0] is read. The text is big-endian, so esc[0] is the high byte
  // of the first unit: 00 5C passes the next test as an ordinary unit, while D8 3D alone goes on
  // to the pair test and is refused for its length.
  if (escLen < 2) return true;
  if (esc[0] < 0xD8 || esc[0] > 0xDF) return false;
  // The length test has to come first, as it guards the read of esc[2], the high byte of the
  // second unit.
  return !(escLen >= 4 && highSurrogate(esc[0]) && lowSurrogate(esc[2]));
}

// UTF-8 composed characters: an escape that begins a broken six-byte pair is refused.
bool u8EscapeRefused(const uint8_t* esc, uint32_t escLen) {
  if (escLen < 4 || esc[0] != 0xED) return false;
  // ED B0..BF is the three-byte form of a low surrogate, which cannot begin a pair, so it is
  // refused without looking further.
  if ((esc[1] >> 4) == 0xB) return true;
  // ED A0..AF is a high surrogate and is accepted only with its low half behind it. Second bytes
  // below A0 are ordinary characters, as in ED 9F BF for U+D7FF, and fall through to the last
  // return.
  if ((esc[1] >> 4) == 0xA) return !surrogatePair(esc, 0, escLen);
  return false;
}

// Serves both U8Chars and U8Points, which take the same fields here and differ in what they count
// as one unit.
template <class U>
U u8Units(const uint8_t* esc, uint32_t escLen, const CharsetHandle* h, NlsContext* ctx) {
  U u;
  u.table = classTable(h, ctx);
  u.utfe = charsetData(h, ctx)->charsetId == LXK_ID_UTFE;
  // A two-byte escape is switched off here, not cut to its first byte as byteUnits does. fastMode
  // makes the same el == 1 test for UTF-8; if the two differed, the fast path and the plans would
  // read one pattern in two ways.
  u.esc = esc != nullptr && escLen == 1;  // only a one-byte escape is in force
  u.e = u.esc ? esc[0] : 0;
  return u;
}

// Odd trailing bytes of UTF-16 text are outside the unit structure: they are left out.
inline uint32_t even(uint32_t n) {
  // Clears the lowest bit: 7 becomes 6, and 1 becomes 0, so a plan can be given an empty text.
  return n & ~1u;
}

// Builds the policy for both multibyte matchers, with each wildcard in two spellings: one byte in
// p1 and u1, and up to four bytes in p2 and u2 with their lengths. Outside UTFE only the second
// spelling is set here; p1 and u1 keep what the empty initializer gives them.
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
    // Both conversions write to this buffer, so the percent form has to be copied out before the
    // underscore is converted.
    uint8_t buf[16];
    // The low 16 bits of the result are taken as the length and capped at 4, the most that the
    // UTFE branch stores in the same field, so the copy below cannot run past it.
    f.w.p2len = minu(lxcss2m(cs, buf, 0x25, ctx) & 0xFFFF, 4);
    memcpy(f.w.p2, buf, f.w.p2len);
    f.w.u2len = minu(lxcss2m(cs, buf, 0x5F, ctx) & 0xFFFF, 4);
    memcpy(f.w.u2, buf, f.w.u2len);
  }
  return f;
}

// Reads both texts through cursors opened at their first byte, for sets where a byte's meaning
// depends on the shift state before it. The wildcards are single bytes chosen by the set, as for
// single-byte matching.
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
  // failed is kept apart from the context's status because compose writes LXK_STATUS_OK on each
  // success: a later composition would wipe out an earlier failure. The status is therefore set
  // again here, after the plan has ended.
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
  // The charset id is looked up only for the UTF-8 family; for UTF-16 the test stops at the flag.
  f.utfe = !utf16 && charsetData(h, ctx)->charsetId == LXK_ID_UTFE;
  f.e = Escape(esc, escLen);
  f.h = h;
  f.ctx = ctx;
  lxmopen(s, n, &f.s.c, h, ctx, 0);
  lxmopen(p, m, &f.p.c, h, ctx, 0);
  return f;
}

}  // namespace

// Finds how many original bytes from r compose to the given length, by composing ever longer
// prefixes from r. For the UTF-8 bytes 65 CC 81 and composed = 2, the prefix of 1 byte composes to
// 1 and the loop goes on; the prefix of 3 bytes composes to C3 A9, so the answer is 3. Each step
// composes again from r, so long runs cost more than linear time.
uint32_t ComposedPolicy::originalBytes(Pos r, uint32_t composed) const {
  for (uint32_t x = r; x < s.end;) {
    sNext(x);
    // Capping x at s.n keeps the prefix inside the text even where a step lands past its end.
    const uint32_t len = minu(x, s.n) - r;
    const uint64_t got = composedLength(s.b + r, len, h, ctx);
    if (got == 0) {
      // The 0 returned here also stands for "no prefix fits", so this flag is what lets
      // composedAnswer report a failure.
      failed = true;
      return 0;
    }
    if (got == composed) return len;
    // Past the wanted length the search gives up; longer prefixes are not tried.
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
  // The wildcards come from the caller, so no handle is needed. This is the one matcher that
  // passes a skip table on; the other users of binaryPlan give it a null one.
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
  // Set before the tests so that each rejection leaves 0 in result; the returned bool only tells
  // the caller to stop.
  result = 0;
  if (sLen < 2 || pLen < 2) return true;
  // Comes after the length test, so a pattern of 1 byte gives a plain 0 while one of 3 bytes is
  // reported as malformed. An odd string is no error: the callers trim it with even().
  if (pLen & 1) {
    if (status) *status = LXK_LIKE_MALFORMED;
    return true;
  }
  return false;
}

U16Units u16Units(const uint8_t* esc, uint32_t escLen) {
  U16Units u;
  // Lengths 0 and 1 become 0, which leaves no escape; 2 and above become 2, so of a surrogate pair
  // only the first half is used.
  u.e = Escape(esc, escLen >= 2 ? 2 : 0);  // the first two bytes of the escape
  return u;
}

U16Points u16Points(const uint8_t* esc, uint32_t escLen) {
  U16Points u;
  // The escape is passed whole, as a code point may take four bytes. The matchers run
  // u16PointEscapeRefused before they come here.
  u.e = Escape(esc, escLen);
  return u;
}

bool u16PointEscapeRefused(const uint8_t* esc, uint32_t escLen, uint32_t options) {
  // The in-force test must come first, since u16EscapeRefused would refuse an absent escape for
  // its length. With LXK_OPT_ESCAPES_VALID the caller vouches for the escape and its form is not
  // examined.
  return escapeInForce(esc, escLen) && !(options & LXK_OPT_ESCAPES_VALID) &&
         u16EscapeRefused(esc, escLen);
}

}  // namespace

// The handle and context are unused, as code units need no set data. They stay in the signature so
// that rows can choose between this and lxkLikeU16Ling in one conditional expression.
int lxkLikeU16(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen, const uint8_t* esc,
               uint32_t escLen, uint32_t options, uint32_t* status, const CharsetHandle*,
               NlsContext*) {
  int result;
  if (u16UnitsRejected(sLen, pLen, status, result)) return result;
  // Only the string is trimmed: an odd pattern has already been rejected above.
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
  // Unlike code-unit matching, an odd pattern is not malformed here: 3 bytes are matched as 2.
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
  // composedAnswer takes f by reference and reads failed in its body, by which time the plan in
  // the second argument has run. Passing f by value could copy the flag before the plan sets it.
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
  // The arguments are those of lxkLikeMB and only the policy differs, so the same forward plan
  // works over cursors.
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
  // Kept as a function of its own so that rows can pair each UTF-8 unit with a linguistic matcher
  // in the same way.
  return lxkLikeU8Ling(s, sLen, p, pLen, esc, escLen, options, status, h, ctx);
}

namespace {

bool u8ComposedEscapeRefused(const uint8_t* esc, uint32_t escLen, uint32_t options) {
  // Composed matching takes escapes of more than one byte, so their form matters here. The other
  // UTF-8 matchers ignore an escape that is not exactly one byte and have nothing to refuse.
  return escapeInForce(esc, escLen) && !(options & LXK_OPT_ESCAPES_VALID) &&
         u8EscapeRefused(esc, escLen);
}

}  // namespace

int lxkLikeU8Cc(const uint8_t* s, uint32_t sLen, const uint8_t* p, uint32_t pLen,
                const uint8_t* esc, uint32_t escLen, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx) {
  if (u8ComposedEscapeRefused(esc, escLen, options)) return refuse(status);
  // Passing false for utf16 leaves readStatus off and makes composedPolicy check for UTFE.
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
  // The option wins over the set, so a UTF-8 or UTF-16 text can be matched byte by byte. fastPlan
  // and rows both ask this function and so agree on the class.
  return (h->csFlags & LXK_CS_SINGLE_BYTE) || (options & LXK_OPT_BYTEWISE);
}

// The entry's fast path (literal_plan.h, byte_plan.h), in SSE2 vectors: the portable build
// takes the plans.
#if defined(LXK_SSE2)
// The answer of the binary plan for patterns that need no unit walk, or -1: the literal
// shapes first, then short patterns by the byte plan.
[[gnu::always_inline]] inline int fastPlan(const uint8_t* s, uint32_t n, const uint8_t* p,
                                           uint32_t m, const uint8_t* e, uint32_t el,
                                           const int32_t* skip, uint32_t options,
                                           const CharsetHandle* h, NlsContext* ctx) {
  const bool sb = byteUnits(h, options);
  const bool points = (options & LXK_OPT_CODEPOINTS) != 0;
  if (!sb) {
    // Flags at hand are tested before the set's data is fetched. Composed matching and UTF-16 need
    // more than byte compares, and a set that is not ASCII-based has other wildcards than those
    // read below.
    if ((options & LXK_OPT_COMPOSED) || (h->csFlags & LXK_CS_UTF16_BE) ||
        !(h->csFlags & LXK_CS_ASCII_BASED))
      return -1;
    const CharsetData* cs = lxk::charsetData(h, ctx);
    if (!(cs->dataFlags & LXK_DF_UTF8_FAMILY) || cs->charsetId == LXK_ID_UTFE) return -1;
  }
  // With no escape and an ASCII-based set the wildcards are known to be 0x25 and 0x5F, so fastMode
  // can be skipped. Other sets, and patterns given with an escape, go straight to shapedPlan.
  if ((e == nullptr || el == 0) && (h->csFlags & LXK_CS_ASCII_BASED)) {
    // A pattern longer than a vector that is a plain literal with one '%' or none at either
    // end is read as that literal alone, without the pattern's bits.
    uint32_t a = 0, z = 0;
    // a and z bound the literal without its outer '%': for '%', 18 letters and '%', m is 20, a is
    // 1 and z is 19. The length test comes first, so for patterns of up to 16 bytes both are still
    // 0 when literalRun gets them.
    const bool plain = m > kBlock && plainLiteral(p, a = p[0] == 0x25, z = m - (p[m - 1] == 0x25));
    if (!plain && m > kShortPattern) {
      // A -1 from here falls through to shapedPlan, which declines patterns of this length, so the
      // plans take over.
      const int r = longLiteral(s, n, p, m, sb ? skip : nullptr, sb || !points);
      if (r >= 0) return r;
    } else {
      PatternBits b;  // read with the ASCII wildcards, no escape in force
      if (!plain && !literalRun(p, m, a, z, b)) {
        // In UTF-8 a byte of 0x80 or above is part of a longer character, which the byte plan does
        // not walk. In single-byte matching it is a unit like any other.
        if (!sb && b.high != 0) return -1;
        // Even a -1 is returned at once, as shapedPlan would read the same bits and come to the
        // same end.
        return bitsPlan(s, n, p, m, sb ? skip : nullptr, sb, points, b.pct, b.und);
      }
      const int r = literalShape(s, n, p, m, a, z, sb ? skip : nullptr, sb || !points);
      if (r >= 0) return r;
    }
  }
  return shapedPlan(s, n, p, m, sb, e, el, skip, options, h);
}
#endif  // LXK_SSE2

// The nine rows: the matcher by the class of the set and the unit of the option word.
int rows(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m, const uint8_t* e, uint32_t el,
         const int32_t* skipTable, uint32_t options, uint32_t* status, const CharsetHandle* h,
         NlsContext* ctx) {
  const bool ling = (options & LXK_OPT_LINGUISTIC) != 0;
  const bool sb = byteUnits(h, options);
  // Tested before the set's encoding, which is how the bytewise option takes effect on multibyte
  // sets.
  if (sb) {
    if (ling) return lxkLikeSBLing(s, n, p, m, e, el, options, status, h, ctx);
    const bool eb = ebcdicWildcards(h);
    return lxkLikeSB(s, n, p, m, e, el, skipTable, options, status, eb ? 0x6C : 0x25,
                     eb ? 0x6D : 0x5F);
  }
  if (h->csFlags & LXK_CS_UTF16_BE) {
    // Composed is tested before code points, here and for UTF-8, so it wins when both bits are
    // set.
    if (options & LXK_OPT_COMPOSED)
      return (ling ? lxkLikeU16CcLing : lxkLikeU16Cc)(s, n, p, m, e, el, options, status, h, ctx);
    // Two separate calls, because lxkLikeU16Cp takes no handle or context and its type differs
    // from the linguistic one.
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
  // From here on the unit bits no longer affect the choice of matcher; what separates these sets
  // is whether reading them needs a shift state.
  if (h->csFlags & LXK_CS_SHIFT_SENSITIVE)
    return (ling ? lxkLikeMBCursorLing : lxkLikeMBCursor)(s, n, p, m, e, el, options, status, h,
                                                          ctx);
  return (ling ? lxkLikeMBLing : lxkLikeMB)(s, n, p, m, e, el, options, status, h, ctx);
}

// The rows, out of line so that the entry and its early exits stay small. Their plans' start
// loops ask the interrupt poll (the fast path's are single passes); a string of a chunk or
// more on a handle with a poll runs in its scope, and a stopped match answers 0.
[[gnu::noinline]] int dispatch(const uint8_t* s, uint32_t n, const uint8_t* p, uint32_t m,
                               const uint8_t* e, uint32_t el, const int32_t* skipTable,
                               uint32_t options, uint32_t* status, const CharsetHandle* h,
                               NlsContext* ctx) {
  // Captures copies of the pointers, so a matcher still writes to the caller's own status. The
  // polled and the direct path run this same call.
  auto call = [=] { return rows(s, n, p, m, e, el, skipTable, options, status, h, ctx); };
  if (lxk::pollable(h, n)) return lxk::polled(h, n, ctx, 0, call);
  return call();
}

}  // namespace

int32_t lxkLike(const void* str, uint64_t strLen, const void* pat, uint64_t patLen, const void* esc,
                uint64_t escLen, uint8_t* flag1, uint64_t, uint8_t* flag2, uint64_t,
                const int32_t* skipTable, uint32_t options, uint32_t* status,
                const CharsetHandle* h, NlsContext* ctx) {
  // Cleared ahead of the early returns, so that empty or oversized input also leaves clean
  // results. The two flags are not written again after this.
  if (status) *status = 0;
  if (flag1) *flag1 = 0;
  if (flag2) *flag2 = 0;
  // An empty string matches nothing, not even the pattern '%'.
  if (str == nullptr || strLen == 0 || pat == nullptr || patLen == 0) return 0;
  // Must precede the casts below: a length of 2^32 + 1 would otherwise be cut to 1 and match on
  // the first byte alone.
  if (strLen > UINT32_MAX || patLen > UINT32_MAX) return 0;  // beyond the matchers' lengths
  // A collation or the comparison mode is not enough alone; the linguistic-match flag must be set
  // too. The option is only ever added, so a caller that set it itself keeps it.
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
    const int r = fastPlan(s, n, p, m, e, el, skipTable, options, h, ctx);
    // 0 and 1 are final answers. fastPlan is not given the status, so whatever it answers leaves
    // the status at 0.
    if (r >= 0) return r;
  }
#else
  (void)ling;
#endif
  return dispatch(s, n, p, m, e, el, skipTable, options, status, h, ctx);
}
