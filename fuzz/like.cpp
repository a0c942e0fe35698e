// LIKE and the pattern prefix. Besides the sanitizers: a well-formed string matches itself
// as a pattern without an escape under binary comparison; the caller's skip table changes no
// answer; a pattern that passed validation gives the same answer with validation skipped; the
// prefix stays within the pattern's length and, in single-byte sets under binary comparison,
// decides the predicate as LIKE does.
#include "fuzz.h"

using namespace lxkfuzz;

namespace {

int wildcard(const Session& s, char c) {
  std::string b;
  if (!s.fromUtf8(std::string(1, c), b) || b.size() != 1) return -1;
  return static_cast<unsigned char>(b[0]);
}

// The Quick Search shifts for a pattern head % L % tail (L without wildcard or escape
// bytes, at least one byte), as a caller builds them; false for any other shape.
bool skipTable(const std::string& p, int pc, int us, int esc, int32_t* table) {
  size_t percents[3], count = 0;
  for (size_t i = 0; i < p.size() && count < 3; ++i) {
    const int b = static_cast<unsigned char>(p[i]);
    if (b == esc) {
      ++i;
      continue;
    }
    if (b == pc) percents[count++] = i;
  }
  if (pc < 0 || count != 2 || percents[1] <= percents[0] + 1) return false;
  const size_t from = percents[0] + 1, n = percents[1] - from;
  for (size_t i = from; i < from + n; ++i) {
    const int b = static_cast<unsigned char>(p[i]);
    if (b == pc || b == us || b == esc) return false;
  }
  for (int i = 0; i < 256; ++i) table[i] = static_cast<int32_t>(n) + 1;
  for (size_t i = 0; i < n; ++i) table[static_cast<unsigned char>(p[from + i])] = int32_t(n - i);
  return true;
}

int32_t like(const Heap& s, const Heap& p, const Heap* e, const int32_t* skip, uint32_t options,
             uint32_t& status, Session& ss) {
  Unchanged keep(ss.handle);
  uint8_t f1 = 0xEE, f2 = 0xEE;
  status = 0xDEAD;
  const int32_t r =
      lxkLike(s.data(), s.size(), p.data(), p.size(), e ? e->data() : nullptr, e ? e->size() : 0,
              &f1, 0, &f2, 0, skip, options, &status, &ss.handle, &ss.ctx);
  FUZZ_CHECK(r == 0 || r == 1);
  FUZZ_CHECK(f1 == 0 && f2 == 0);
  FUZZ_CHECK(status == 0 || status == LXK_LIKE_MALFORMED || status == LXK_LIKE_BAD_ESCAPE);
  return r;
}

}  // namespace

void lxkfuzz::fuzzOne(Input& in, Session& ss) {
  const uint8_t o = in.byte();
  uint32_t options = 0;
  if (o & 1) options |= LXK_OPT_LINGUISTIC;
  if (o & 2) options |= LXK_OPT_BYTEWISE;
  if (o & 4) options |= LXK_OPT_CODEPOINTS;
  if (o & 8) options |= LXK_OPT_COMPOSED;
  const uint8_t escKind = in.byte();
  const Heap str(ss.arg(in)), pat(ss.arg(in));
  std::string escBytes;
  if (escKind & 1) {
    if (!ss.fromUtf8(escKind & 2 ? "\\" : "#", escBytes)) escBytes = "\\";
  } else if (escKind & 2) {
    escBytes = ss.arg(in);
  }
  const bool hasEsc = (escKind & 3) != 0;
  const Heap esc(escBytes);
  const Heap* e = hasEsc ? &esc : nullptr;

  uint32_t status = 0;
  const int32_t r = like(str, pat, e, nullptr, options, status, ss);
  if (status == 0) {
    uint32_t st2 = 0;
    FUZZ_CHECK(like(str, pat, e, nullptr, options | LXK_OPT_ESCAPES_VALID, st2, ss) == r);
  }

  // The caller's skip table, where a caller passes one: byte-wise matching.
  const bool byteWise = ss.has(LXK_CS_SINGLE_BYTE) || (options & LXK_OPT_BYTEWISE);
  int32_t table[256];
  const int pc = wildcard(ss, '%'), us = wildcard(ss, '_');
  const int eb = hasEsc && esc.size() == 1 ? esc.data()[0] : -1;
  const std::string p(reinterpret_cast<const char*>(pat.data()), pat.size());
  if (byteWise && status == 0 && skipTable(p, pc, us, eb, table)) {
    uint32_t st2 = 0;
    FUZZ_CHECK(like(str, pat, e, table, options, st2, ss) == r);
    FUZZ_CHECK(st2 == status);
  }

  // x LIKE x, no escape, for well-formed non-empty x, under binary comparison (a
  // linguistic match need not begin at a combining mark that follows a wildcard).
  const std::string s(reinterpret_cast<const char*>(str.data()), str.size());
  if (!s.empty() && ss.binary() && !(options & LXK_OPT_LINGUISTIC) && ss.wellFormed(s)) {
    uint32_t st2 = 0;
    FUZZ_CHECK(like(str, str, nullptr, nullptr, options, st2, ss) == 1);
  }

  // The prefix: into a head of patLen + 1 bytes.
  {
    Unchanged keep(ss.handle);
    Out head(pat.size() + 1);
    uint64_t headBytes = ~0ull, headChars = ~0ull;
    uint8_t shape = 0xEE;
    uint32_t error = 0xDEAD;
    const int32_t decides = lxkLikPatPref(
        pat.data(), pat.size(), e ? e->data() : nullptr, e ? e->size() : 0, head.data(),
        head.capacity(), &headBytes, &headChars, &shape, &error, &ss.handle, &ss.ctx);
    FUZZ_CHECK(head.guardIntact());
    FUZZ_CHECK(decides == 0 || decides == 1);
    if (decides) {
      // In a shift-sensitive set a head that ends in double-byte mode gets its shift-in.
      FUZZ_CHECK(headBytes <= pat.size() + (ss.has(LXK_CS_SHIFT_SENSITIVE) ? 1 : 0));
      FUZZ_CHECK(headChars <= headBytes);
      FUZZ_CHECK(shape == 0x01 || shape == 0x06);
      if (ss.has(LXK_CS_SINGLE_BYTE) && ss.binary() && !(options & LXK_OPT_LINGUISTIC) &&
          status == 0 && str.size() > 0) {
        const std::string h = head.str(headBytes);
        const bool want = shape == 0x01 ? s == h : s.compare(0, h.size(), h) == 0;
        FUZZ_CHECK(r == static_cast<int32_t>(want));
      }
    }
  }
}
