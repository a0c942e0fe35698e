// lxsRepStr: replaces every occurrence of a search string, aware of the character set
// (an occurrence starts and ends on character boundaries, and in shift-sensitive sets
// compares characters in their mode) and, with flag 0x800, of the collation (occurrences
// are found by the collation-aware anchored match). The output is cut on a character
// boundary; processedLength receives the source bytes whose result was written whole.
#include <string.h>

#include <algorithm>
#include <vector>

#include "frame/nls.h"
#include "internal.h"

namespace {

using lxnls::Charset;
using lxnls::Kind;

constexpr uint32_t kCollationAware = 0x800;

// One character of a string: where it starts, its data bytes (in shift-sensitive sets
// without the shift bytes before it) and its mode.
struct Token {
  uint64_t offset;  // first byte, shift bytes included
  const uint8_t* data;
  uint32_t length;  // data bytes; 0 for a run of shift bytes at the end
  bool doubleByte;
};

void tokenize(const Charset& cs, const uint8_t* s, uint64_t n, std::vector<Token>& out) {
  out.clear();
  if (cs.kind == Kind::SingleByte) {
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) out.push_back(Token{i, s + i, 1, false});
    return;
  }
  if (cs.kind == Kind::ShiftEbcdic) {
    bool dbl = false;
    uint64_t i = 0;
    while (i < n) {
      uint64_t first = i;
      while (i < n && (s[i] == cs.shiftOutByte || s[i] == cs.shiftInByte))
        dbl = s[i++] == cs.shiftOutByte;
      if (i == n) {
        out.push_back(Token{first, s + i, 0, dbl});
        break;
      }
      uint64_t w = dbl ? std::min<uint64_t>(cs.maxCharWidth ? cs.maxCharWidth : 2, n - i) : 1;
      out.push_back(Token{first, s + i, static_cast<uint32_t>(w), dbl});
      i += w;
    }
    return;
  }
  lxnls::Utf16Text text;
  lxnls::decode(cs, s, n, text);
  uint64_t prev = UINT64_MAX;
  for (size_t u = 0; u + 1 < text.offsets.size(); ++u) {
    uint64_t off = text.offsets[u];
    if (off == prev) continue;
    out.push_back(Token{off, s + off, 0, false});
    prev = off;
  }
  uint64_t decoded = text.offsets.empty() ? 0 : text.offsets.back();
  if (decoded < n) out.push_back(Token{decoded, s + decoded, 0, false});
  for (size_t i = 0; i < out.size(); ++i) {
    uint64_t end = i + 1 < out.size() ? out[i + 1].offset : n;
    out[i].length = static_cast<uint32_t>(end - out[i].offset);
  }
}

inline bool sameToken(const Token& a, const Token& b) {
  return a.length == b.length && a.doubleByte == b.doubleByte &&
         memcmp(a.data, b.data, a.length) == 0;
}

// Appends characters within the capacity; in shift-sensitive sets switches modes where
// needed and keeps room for the closing shift-in byte.
struct Writer {
  uint8_t* out;
  uint64_t cap;
  const Charset& cs;
  uint64_t n = 0;
  bool doubleByte = false;

  bool put(const Token& t) {
    if (t.length == 0) return true;
    bool shifts = cs.kind == Kind::ShiftEbcdic;
    uint64_t need = t.length;
    if (shifts) need += (t.doubleByte != doubleByte ? 1 : 0) + (t.doubleByte ? 1 : 0);
    if (need > cap - n) return false;
    if (shifts && t.doubleByte != doubleByte)
      out[n++] = t.doubleByte ? cs.shiftOutByte : cs.shiftInByte;
    memcpy(out + n, t.data, t.length);
    n += t.length;
    doubleByte = t.doubleByte;
    return true;
  }
  void close() {
    if (doubleByte) out[n++] = cs.shiftInByte;
    doubleByte = false;
  }
};

// Index of the token starting at byte offset off, or tokens.size() when none does.
size_t tokenAt(const std::vector<Token>& tokens, uint64_t off) {
  auto it = std::lower_bound(tokens.begin(), tokens.end(), off,
                             [](const Token& t, uint64_t o) { return t.offset < o; });
  if (it == tokens.end() || it->offset != off) return tokens.size();
  return static_cast<size_t>(it - tokens.begin());
}

// Finds occurrences one after the other; returns the number of source tokens an
// occurrence at token i covers, 0 when none starts there.
struct Matcher {
  const Charset& cs;
  const uint8_t* src;
  uint64_t srcLength;
  const std::vector<Token>& source;
  const std::vector<Token>& search;
  const uint8_t* needle;
  uint64_t needleLength;
  bool linguistic;
  const CharsetHandle* handle;
  NlsContext* ctx;
  // Linguistic: the offset of the next possible occurrence the search form reported.
  uint64_t nextCandidate = 0;
  bool haveCandidate = false;
  bool noMore = false;

  size_t binaryAt(size_t i) const {
    if (search.empty() || source.size() - i < search.size()) return 0;
    for (size_t j = 0; j < search.size(); ++j)
      if (!sameToken(source[i + j], search[j])) return 0;
    return search.size();
  }

  size_t linguisticAt(size_t i) {
    if (noMore || needleLength == 0) return 0;
    const Token& t = source[i];
    uint64_t rest = srcLength - t.offset;
    uint32_t before = 0, matched = 0;
    if (cs.kind == Kind::ShiftEbcdic) {
      // Cursors carry the mode the character starts in; the bytes an opening steps over
      // (a leading shift byte) are no longer under the cursor.
      CharCursor sc, nc;
      const uint64_t left = srcLength - static_cast<uint64_t>(t.data - src);
      const uint64_t sourceOpened = lxmvopen(t.data, left, &sc, handle, ctx, t.doubleByte ? 1 : 0);
      const uint64_t needleOpened = lxmopen(needle, needleLength, &nc, handle, ctx, 0);
      if (sourceOpened >= left || needleOpened >= needleLength) return 0;
      if (lxpoLinDirMatch(&sc, left - sourceOpened, &nc, needleLength - needleOpened, &before,
                          &matched, 0, handle, ctx) == 0)
        return 0;
      matched += static_cast<uint32_t>(t.data - src - t.offset + sourceOpened);
    } else {
      // The search form finds where the next occurrence may start; the anchored match
      // there gives its length.
      if (t.offset < nextCandidate) return 0;
      if (!haveCandidate || t.offset > nextCandidate) {
        uint32_t offset = 0, second = 0;
        if (lxpLinMatch(src + t.offset, rest, needle, needleLength, &offset, &second, 0x800, handle,
                        ctx) == 0) {
          noMore = true;
          return 0;
        }
        nextCandidate = t.offset + offset;
        haveCandidate = true;
        if (nextCandidate > t.offset) return 0;
      }
      haveCandidate = false;  // used up: the next character searches again
      if (lxpLinDirMatch(src + t.offset, rest, needle, needleLength, &before, &matched, 0, handle,
                         ctx) == 0)
        return 0;
    }
    if (matched == 0 || matched > rest) return 0;
    size_t end = matched == rest ? source.size() : tokenAt(source, t.offset + matched);
    if (end == source.size() && matched != rest) return 0;  // ends inside a character
    return end - i;
  }

  size_t at(size_t i) { return linguistic ? linguisticAt(i) : binaryAt(i); }
};

}  // namespace

extern "C" uint64_t lxsRepStr(void* out, uint64_t outCap, const void* src, uint64_t srcLength,
                              const void* search, uint64_t searchLength, const void* replacement,
                              uint64_t replacementLength, uint32_t flags,
                              const CharsetHandle* handle, NlsContext* ctx) {
  ctx->status = LXK_STATUS_OK;
  ctx->processedLength = 0;
  const Charset* cs = lxnls::charsetOf(handle);
  if (!cs) {
    ctx->status = LXK_STATUS_INVALID_DATA;
    return 0;
  }
  if (!out) outCap = 0;
  if (!src) srcLength = 0;
  if (!search) searchLength = 0;
  if (!replacement) replacementLength = 0;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  std::vector<Token> source, needle, rep;
  tokenize(*cs, s, srcLength, source);
  tokenize(*cs, static_cast<const uint8_t*>(search), searchLength, needle);
  tokenize(*cs, static_cast<const uint8_t*>(replacement), replacementLength, rep);
  // Shift bytes alone make no character to search for.
  while (!needle.empty() && needle.back().length == 0) needle.pop_back();

  Writer w{static_cast<uint8_t*>(out), outCap, *cs};
  Matcher m{*cs,          s,
            srcLength,    source,
            needle,       static_cast<const uint8_t*>(search),
            searchLength, (flags & kCollationAware) != 0 && searchLength != 0,
            handle,       ctx};
  if (m.linguistic) needle.clear();
  bool searching = m.linguistic || !needle.empty();
  uint64_t processed = 0;
  bool whole = true;
  for (size_t i = 0; i < source.size() && whole;) {
    size_t covered = searching ? m.at(i) : 0;
    if (covered == 0) {
      whole = w.put(source[i]);
      if (whole) processed = i + 1 < source.size() ? source[i + 1].offset : srcLength;
      ++i;
      continue;
    }
    for (const Token& t : rep)
      if (!(whole = w.put(t))) break;
    i += covered;
    if (whole) processed = i < source.size() ? source[i].offset : srcLength;
  }
  w.close();
  ctx->status = LXK_STATUS_OK;
  ctx->processedLength = whole ? srcLength : processed;
  return w.n;
}
