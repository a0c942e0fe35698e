// REGEXP: compile, the reuse test, and every form over strings, with and without output
// buffers; in fixed-width sets the large-object forms, read and written through
// callbacks over the same bytes, answer as the plain forms do.
#include <stdlib.h>

#include <algorithm>

#include "fuzz.h"

using namespace lxkfuzz;

namespace {

// A request for zero bytes still asks malloc for one, so a null return means failure and not an
// empty result. The blocks come from malloc, which is why the replace case may release them with
// free().
void* allocate(void*, uint64_t n) {
  return malloc(n ? n : 1);
}

// One object is the context of all three callbacks: reads come from source and writes collect in
// dest. width is a divisor in lengthLob, so it must not be zero.
struct Lob {
  const Heap* source;
  uint64_t width;
  std::string dest;
};

// count is the wish on entry and the delivery on return. With a source of 10 bytes, offset 8,
// count 6 and bufferSize 4, k falls to 4, then to the 2 bytes left. At or past the end it reports
// 0 bytes and still returns 0.
uint16_t readLob(uint64_t offset, uint64_t* count, void* buffer, uint64_t bufferSize, void* context,
                 uint64_t) {
  const Lob* l = static_cast<const Lob*>(context);
  const uint64_t n = l->source->size();
  uint64_t k = std::min(*count, bufferSize);
  // The end test comes first because n - offset is unsigned and would wrap for an offset past n.
  k = offset >= n ? 0 : std::min(k, n - offset);
  if (k) memcpy(buffer, l->source->data() + offset, k);
  *count = k;
  return 0;
}

// dest grows to the furthest byte written and never shrinks. Writes may overlap or leave a gap,
// which resize fills with zero bytes.
uint16_t writeLob(uint64_t offset, uint64_t* count, void* buffer, uint64_t bufferSize,
                  void* context, uint64_t) {
  Lob* l = static_cast<Lob*>(context);
  FUZZ_CHECK(*count <= bufferSize);
  if (offset + *count > l->dest.size()) l->dest.resize(offset + *count);
  if (*count) memcpy(l->dest.data() + offset, buffer, *count);
  return 0;
}

uint16_t lengthLob(void* context, uint64_t* bytes, uint64_t* chars) {
  const Lob* l = static_cast<const Lob*>(context);
  *bytes = l->source->size();
  *chars = l->source->size() / l->width;
  return 0;
}

}  // namespace

// The values are drawn from the input in a fixed order, so moving or adding a read gives every
// stored input another meaning.
void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  const uint8_t letters = in.byte();
  std::string params;
  // Bits 0 to 4 each add one letter: 0x05 gives "cn". Bit 7 adds an arbitrary byte, so unknown
  // letters and embedded zeros reach the compiler too.
  for (int i = 0; i < 5; ++i)
    if (letters & (1 << i)) params += "cinmx"[i];
  if (letters & 0x80) params += static_cast<char>(in.byte());
  // The low three bits pick the form, with 4 to 7 all going to replace; bit 7 is also the return
  // option of case 2, and the high nibble plus one is the first field of access. 0x93 runs substr
  // with 10 there.
  const uint8_t which = in.byte();
  const uint32_t position = static_cast<uint32_t>(in.small() & 7);
  const uint32_t occurrence = in.byte() & 3;
  const uint16_t sub = in.byte() & 3;
  const uint64_t cap = capacity(in);
  const Heap pat(ss.arg(in));
  const std::string subject = ss.arg(in);
  const Heap s(subject), rep(ss.arg(in));

  RegexpSettings settings{allocate, nullptr, 20, 256 * 1024};
  RegexpPattern re{};
  int32_t rc;
  {
    Unchanged keep(ss.handle);
    rc = lxkRegexpComp(&re, pat.data(), pat.size(), 0, params.data(), params.size(), 0, &settings,
                       &ss.handle, &ss.ctx);
  }
  if (rc != 0) {
    FUZZ_CHECK(rc < 0 && rc >= -15);
    FUZZ_CHECK(lxkRegexpErr(rc) != 0);
    // A failed compile is released as well, so both exits free the pattern.
    lxkRegexpFree(&re, 0, &ss.handle, &ss.ctx);
    return;
  }
  // The same arguments must be reusable unless 'x' is present. The string is searched because 'x'
  // can come from bit 4 or from the arbitrary byte.
  FUZZ_CHECK(lxkRegexpReusable(&re, pat.data(), pat.size(), 0, params.data(), params.size(), 0,
                               &settings, &ss.handle) == (params.find('x') == std::string::npos));
  Unchanged keep(ss.handle);
  // The large-object forms take position 0 as 1, the plain forms rule it out.
  const bool lob = position > 0 && ss.has(LXK_CS_FIXED_WIDTH) && ss.handle.maxCharWidth > 0 &&
                   s.size() % ss.handle.maxCharWidth == 0 && ss.wellFormed(subject);
  Lob l{&s, lob ? ss.handle.maxCharWidth : 1u, {}};
  const LobAccess access{uint64_t(1u + (which >> 4)), readLob, &l, writeLob, &l, lengthLob};
  // The status is set to 0 before a plain call, so what compiling left behind does not count.
  // Results are compared only when both calls left it at 0.
  auto clean = [&] { return ss.ctx.status == 0; };
  switch (which & 7) {
    case 0: {
      ss.ctx.status = 0;
      const int32_t r = lxkRegexpLike(&re, s.data(), s.size(), &ss.handle, &ss.ctx);
      FUZZ_CHECK(r == 0 || r == 1);
      if (lob && clean()) {
        const int32_t rl = lxkRegexpLikeLob(&re, &access, &ss.handle, &ss.ctx);
        if (clean()) FUZZ_CHECK(rl == r);
      }
      break;
    }
    case 1: {
      ss.ctx.status = 0;
      const uint64_t r = lxkRegexpCount(&re, s.data(), s.size(), position, &ss.handle, &ss.ctx);
      // An empty match can stand before each byte and at the end, so "abc" allows up to 4.
      FUZZ_CHECK(r <= s.size() + 1);
      if (lob && clean()) {
        const uint64_t rl = lxkRegexpCountLob(&re, &access, position, &ss.handle, &ss.ctx);
        if (clean()) FUZZ_CHECK(rl == r);
      }
      break;
    }
    case 2: {
      ss.ctx.status = 0;
      const uint16_t ret = which >> 7;
      const uint64_t r = lxkRegexpInstrNSub(&re, s.data(), s.size(), position, occurrence, sub, ret,
                                            &ss.handle, &ss.ctx);
      FUZZ_CHECK(r <= s.size() + 1);
      if (lob && clean()) {
        const uint64_t rl = lxkRegexpInstrLobNSub(&re, &access, position, occurrence, sub, ret,
                                                  &ss.handle, &ss.ctx);
        if (clean()) FUZZ_CHECK(rl == r);
      }
      break;
    }
    case 3: {
      ss.ctx.status = 0;
      uint8_t* z = nullptr;
      const uint64_t zn = lxkRegexpSubstrNSub(&re, &z, 0, s.data(), s.size(), position, occurrence,
                                              sub, &ss.handle, &ss.ctx);
      if (zn) FUZZ_CHECK(z && s.holds(z, zn));
      // The buffered call below works on the same context, so this call's outcome is kept for the
      // large-object comparison.
      const bool zclean = clean();
      Out out(cap);
      uint8_t* o = out.data();
      const uint64_t n = lxkRegexpSubstrNSub(&re, &o, out.capacity(), s.data(), s.size(), position,
                                             occurrence, sub, &ss.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      if (cap == 0)  // no capacity: a pointer into the string, as without a buffer
        FUZZ_CHECK(n == 0 || s.holds(o, n));
      else
        FUZZ_CHECK(n <= cap);
      if (lob && zclean) {
        ss.ctx.status = 0;
        const uint64_t rl =
            lxkRegexpSubstrLobNSub(&re, &access, position, occurrence, sub, &ss.handle, &ss.ctx);
        if (clean()) {
          FUZZ_CHECK(rl == zn);
          // dest needs no clearing first, since one input runs a single large-object form.
          FUZZ_CHECK(l.dest == std::string(reinterpret_cast<const char*>(z), zn));
        }
      }
      break;
    }
    default: {
      ss.ctx.status = 0;
      uint8_t* a = nullptr;
      const uint64_t an =
          lxkRegexpReplace(&re, &a, 0, s.data(), s.size(), rep.data(), rep.size(), position,
                           occurrence, nullptr, nullptr, &ss.handle, &ss.ctx);
      const bool aclean = clean();
      std::string replaced;
      // Copied before the block is freed, because the large-object result is compared with it at
      // the end of the case.
      if (a) replaced.assign(reinterpret_cast<const char*>(a), an);
      free(a);
      Out out(cap);
      uint8_t* o = out.data();
      const uint64_t n =
          lxkRegexpReplace(&re, &o, out.capacity(), s.data(), s.size(), rep.data(), rep.size(),
                           position, occurrence, nullptr, nullptr, &ss.handle, &ss.ctx);
      FUZZ_CHECK(out.guardIntact());
      // The pointer tells who owns the result: still out's block, and there is nothing to free;
      // changed, and it must be freed here.
      if (o != out.data())
        free(o);  // no capacity: the result went into memory from the pattern's allocFn
      else
        FUZZ_CHECK(n <= cap);
      if (lob && aclean) {
        ss.ctx.status = 0;
        const uint64_t rl = lxkRegexpReplaceLob(&re, &access, rep.data(), rep.size(), position,
                                                occurrence, &ss.handle, &ss.ctx);
        if (clean()) {
          FUZZ_CHECK(rl == an);
          FUZZ_CHECK(l.dest == replaced);
        }
      }
      break;
    }
  }
  lxkRegexpFree(&re, 0, &ss.handle, &ss.ctx);
}
