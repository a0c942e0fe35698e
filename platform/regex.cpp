// The regular-expression engine on ICU regex: lxregcomp, lxregexec, lxregmatch,
// lxregmatchknl, lxregreplace, lxregfree, and the working memory lxldalc/lxldfre.
//
// A pattern arrives in the session's set and is decoded to UTF-16 (bytes that do not
// decode are an error, never a substitute), then rewritten from POSIX extended syntax
// with Perl classes into ICU's: a POSIX bracket expression ("[]a]", "[[:digit:]]",
// "[[=a=]]") becomes an ICU set, and under x unescaped white space outside brackets is
// dropped. The compiled icu::RegexPattern is immutable and shared; each operation takes a
// matcher from the pattern's own cache (each concurrent operation needs its own) and gives
// it back; lxregfree empties the cache. Every matcher carries the pattern's time and stack
// limits, so a runaway pattern ends with an error. Matching runs over a UText whose native
// indexes are the source's byte offsets (regex_text.h), searching with find(start) on the
// whole text, so that anchors and look-behind see what lies before the start.
#include <stdlib.h>
#include <string.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "collation.h"
#include "frame/find.h"
#include "frame/nls.h"
#include "regex_text.h"

using namespace lxnls;

namespace {

constexpr uint32_t kDefaultTimeLimit = 2000;              // engine steps
constexpr uint32_t kDefaultStackLimit = 8 * 1024 * 1024;  // bytes
constexpr size_t kIdleMatchers = 16;

// A matcher with what it last worked on: its UText and a whole decoded text keep their
// memory from one operation to the next.
struct Slot {
  icu::RegexMatcher* m = nullptr;
  UText ut = UTEXT_INITIALIZER;
  Utf16Text text;
  // The time limit, kept here rather than in ICU: ICU counts its steps from the matcher's
  // last reset, and a search that goes on from the last match without one has the whole
  // limit from where it starts (steps at its start: base).
  // The handle's interrupt poll is asked at every step too.
  int32_t timeLimit = 0;
  int32_t steps = 0, base = 0;
  LxkInterruptFn interruptFn = nullptr;
  void* interruptContext = nullptr;
  bool interrupted = false;
  static UBool onStep(const void* context, int32_t steps) {
    Slot* slot = static_cast<Slot*>(const_cast<void*>(context));
    slot->steps = steps;
    if (slot->interruptFn && slot->interruptFn(slot->interruptContext)) {
      slot->interrupted = true;
      return false;
    }
    return steps - slot->base < slot->timeLimit;
  }
  // Before a search: one that starts with a reset counts from 0.
  void startSearch(bool reset) {
    if (reset) steps = 0;
    base = steps;
  }
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    delete m;
    utext_close(&ut);
  }
};

struct Compiled {
  icu::RegexPattern* pattern = nullptr;
  int32_t groups = 0;
  // A pattern that is a plain literal, matched case-sensitively: its bytes in the set it
  // was compiled for, searched for as bytes in AL32UTF8 and single-byte texts (where a byte
  // match is a character match); empty otherwise.
  std::string literal;
  // Runs of bytes every match contains (requiredLiterals), in the set it was compiled for:
  // a text that lacks one from the start on has no match, and ICU is not asked.
  std::vector<std::string> required;
  // The run every match starts with (a required run at the pattern's start), or empty: a
  // search tries only where its bytes occur.
  std::string prefix;
  // The pattern starts with '^' (not under m): a match starts at the text's start, where
  // the prefix must be.
  bool anchored = false;
  const Charset* literalSet = nullptr;
  uint32_t timeLimit = kDefaultTimeLimit;
  uint32_t stackLimit = kDefaultStackLimit;
  std::mutex mutex;
  std::vector<Slot*> idle;

  ~Compiled() {
    for (Slot* slot : idle) delete slot;
    delete pattern;
  }
  Slot* acquire(UErrorCode& status) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        Slot* slot = idle.back();
        idle.pop_back();
        return slot;
      }
    }
    Slot* slot = new (std::nothrow) Slot;
    if (!slot) return nullptr;
    slot->m = pattern->matcher(status);
    if (U_FAILURE(status) || !slot->m) {
      delete slot;
      return nullptr;
    }
    slot->timeLimit = static_cast<int32_t>(std::min<uint32_t>(timeLimit, INT32_MAX));
    slot->m->setMatchCallback(Slot::onStep, slot, status);
    slot->m->setStackLimit(static_cast<int32_t>(std::min<uint32_t>(stackLimit, INT32_MAX)), status);
    return slot;
  }
  void release(Slot* slot) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (idle.size() < kIdleMatchers) return idle.push_back(slot);
    }
    delete slot;
  }
};

int32_t codeOf(UErrorCode e) {
  switch (e) {
    case U_MEMORY_ALLOCATION_ERROR:
      return LXK_RE_ERR_NO_MEMORY;
    case U_REGEX_INVALID_BACK_REF:
      return LXK_RE_ERR_BACKREF;
    case U_REGEX_MISMATCHED_PAREN:
      return LXK_RE_ERR_PAREN;
    case U_REGEX_MISSING_CLOSE_BRACKET:
      return LXK_RE_ERR_BRACKET;
    case U_REGEX_LOOK_BEHIND_LIMIT:
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME:
      return LXK_RE_ERR_GROUP;
    case U_REGEX_INVALID_RANGE:
    case U_REGEX_SET_CONTAINS_STRING:
      return LXK_RE_ERR_SET;
    case U_REGEX_PROPERTY_SYNTAX:
    case U_ILLEGAL_ARGUMENT_ERROR:
      return LXK_RE_ERR_CLASS;
    case U_REGEX_BAD_INTERVAL:
    case U_REGEX_MAX_LT_MIN:
    case U_REGEX_NUMBER_TOO_BIG:
      return LXK_RE_ERR_INTERVAL;
    case U_REGEX_PATTERN_TOO_BIG:
      return LXK_RE_ERR_TOO_LONG;
    case U_REGEX_RULE_SYNTAX:
    case U_REGEX_BAD_ESCAPE_SEQUENCE:
    case U_REGEX_UNIMPLEMENTED:
    case U_REGEX_INVALID_FLAG:
      return LXK_RE_ERR_SYNTAX;
    case U_REGEX_TIME_OUT:
    case U_REGEX_STOPPED_BY_CALLER:
      return LXK_RE_ERR_TIME_LIMIT;
    case U_REGEX_STACK_OVERFLOW:
      return LXK_RE_ERR_STACK_LIMIT;
    default:
      return LXK_RE_ERR_INTERNAL;
  }
}

// Writes the status every engine call leaves: 0 for a match or a plain no-match.
int32_t finish(NlsContext* ctx, int32_t code) {
  if (ctx) ctx->status = code < 0 ? static_cast<uint32_t>(LXK_STATUS_REGEXP - code) : 0;
  return code;
}

bool isSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Appends a POSIX bracket expression starting at in[i] ('[') as an ICU set; returns the
// index after it, or 0 when it does not close.
size_t bracket(const std::u16string& in, size_t i, std::u16string& out) {
  const size_t n = in.size();
  out += u'[';
  ++i;
  if (i < n && in[i] == u'^') {
    out += u'^';
    ++i;
  }
  if (i < n && in[i] == u']') {
    out += u"\\]";
    ++i;
  }
  while (i < n && in[i] != u']') {
    const char16_t c = in[i];
    if (c == u'[' && i + 1 < n && (in[i + 1] == u':' || in[i + 1] == u'=' || in[i + 1] == u'.')) {
      const char16_t kind = in[i + 1];
      size_t j = i + 2;
      while (j + 1 < n && !(in[j] == kind && in[j + 1] == u']')) ++j;
      if (j + 1 >= n) return 0;
      if (kind == u':') {
        out += u"[:";
        out.append(in, i + 2, j - i - 2);
        out += u":]";
      } else {
        // An equivalence class or collating element names its characters literally.
        for (size_t k = i + 2; k < j; ++k) {
          if (!u_isalnum(in[k])) out += u'\\';
          out += in[k];
        }
      }
      i = j + 2;
      continue;
    }
    if (c == u'\\' && i + 1 < n) {  // Perl classes and escapes inside brackets
      out += c;
      out += in[i + 1];
      i += 2;
      continue;
    }
    // Characters ICU's sets read as operators or nested sets stand for themselves here.
    if (c == u'[' || c == u'&' || c == u'$' || c == u'{' || c == u'}') out += u'\\';
    out += c;
    ++i;
  }
  if (i >= n) return 0;
  out += u']';
  return i + 1;
}

// POSIX extended syntax (with Perl classes, non-greedy quantifiers, \1 to \9) to ICU's.
int32_t translate(const std::u16string& in, bool extended, std::u16string& out) {
  const size_t n = in.size();
  out.clear();
  out.reserve(n + 8);
  for (size_t i = 0; i < n;) {
    const char16_t c = in[i];
    if (extended && isSpace(c)) {
      ++i;
      continue;
    }
    if (c == u'\\') {
      if (i + 1 >= n) return LXK_RE_ERR_SYNTAX;
      out += c;
      out += in[i + 1];
      i += 2;
      if (U16_IS_LEAD(in[i - 1]) && i < n) out += in[i++];
      continue;
    }
    if (c == u'[') {
      i = bracket(in, i, out);
      if (i == 0) return LXK_RE_ERR_BRACKET;
      continue;
    }
    out += c;
    ++i;
  }
  return 0;
}

// The characters of a set that exactly one byte decodes to (a one-byte character with no
// other one-byte encoding), sorted; built once per set.
const std::vector<char16_t>& uniqueSingles(const Charset& cs) {
  static std::mutex mutex;
  static std::unordered_map<const Charset*, std::vector<char16_t>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(&cs);
  if (it != cache.end()) return it->second;
  std::string bytes;
  for (int b = 0; b < (cs.kind == Kind::Multibyte ? 0x80 : 0x100); ++b)
    if (cs.kind != Kind::ShiftEbcdic || (b != cs.shiftOutByte && b != cs.shiftInByte))
      bytes += static_cast<char>(b);
  Utf16Text singles;
  decode(cs, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), singles);
  std::vector<char16_t> all(singles.units.begin(), singles.units.end()), unique;
  std::sort(all.begin(), all.end());
  for (size_t k = 0; k < all.size(); ++k)
    if ((k == 0 || all[k - 1] != all[k]) && (k + 1 == all.size() || all[k + 1] != all[k]))
      unique.push_back(all[k]);
  return cache.emplace(&cs, std::move(unique)).first->second;
}

// Whether a text of the set holds character u only as the n bytes it has in the pattern,
// so that a text without those bytes cannot hold it. Unicode sets encode each character
// one way (U+FFFD also stands for bytes that do not decode); in the other sets a character
// qualifies when it is one byte that no other byte decodes to (in the multibyte sets an
// ASCII one: no sequence of theirs of two or more bytes decodes to ASCII).
bool onlyEncoding(const Charset& cs, char16_t u, uint64_t n) {
  if (U16_IS_SURROGATE(u) || u == 0xFFFD || u == 0x1A) return false;
  switch (cs.kind) {
    case Kind::Utf8:
    case Kind::Utf8Pairs:
    case Kind::Utf16BE:
    case Kind::Utf16LE:
    case Kind::Ucs2:
    case Kind::Utf32:
      return true;
    case Kind::SingleByte:
    case Kind::ShiftEbcdic:
      break;
    case Kind::Multibyte:
      if (u >= 0x80) return false;
      break;
    default:
      return false;
  }
  if (n != 1) return false;  // in the EBCDIC mixed sets: a double-byte character, or shifts
  const std::vector<char16_t>& unique = uniqueSingles(cs);
  return std::binary_search(unique.begin(), unique.end(), u);
}

// Runs of characters that every match of the pattern (POSIX source, decoded) holds one
// after the other: characters at the top level, outside groups, brackets and escapes, not
// made optional or repeated by a quantifier. None for a pattern with an alternation at the
// top level, inline options, look-around or quoting ("(?", "\Q"). Returns the longest
// few runs, longest first, as the pattern's bytes, and in *prefix the run the pattern
// starts with (after a '^' that starts it, *anchored).
std::vector<std::string> requiredLiterals(const Charset& cs, const Utf16Text& text,
                                          const uint8_t* bytes, std::string* prefix,
                                          bool* anchored) {
  constexpr size_t kMostRuns = 3;
  const std::u16string& u = text.units;
  const std::vector<uint32_t>& off = text.offsets;
  const size_t n = u.size();
  std::u16string scratch;
  size_t runStart = 0, runEnd = 0;
  std::vector<std::string> runs;
  *anchored = n > 0 && u[0] == u'^';
  const size_t firstAt = *anchored ? 1 : 0;
  std::string first;  // the run at the pattern's start
  auto close = [&] {
    if (runEnd <= runStart) return;
    runs.emplace_back(reinterpret_cast<const char*>(bytes) + off[runStart],
                      off[runEnd] - off[runStart]);
    if (runStart == firstAt) first = runs.back();
  };
  int depth = 0;
  for (size_t i = 0; i < n;) {
    const char16_t c = u[i];
    size_t next = i + 1;
    bool literal = false;
    switch (c) {
      case u'\\':
        if (i + 1 < n && u[i + 1] == u'Q') return {};
        next = i + 2;
        break;
      case u'[':
        next = bracket(u, i, scratch);
        if (next == 0) return {};
        break;
      case u'(':
        if (i + 1 < n && u[i + 1] == u'?') return {};
        ++depth;
        break;
      case u')':
        --depth;
        break;
      case u'|':
        if (depth <= 0) return {};
        break;
      case u'{':
        next = u.find(u'}', i);
        if (next == std::u16string::npos) return {};
        ++next;
        [[fallthrough]];
      case u'*':
      case u'?':
        if (runEnd > runStart && runEnd == i) --runEnd;  // the character they apply to
        break;
      case u'+':
      case u'^':
      case u'$':
      case u'.':
      case u'}':
        break;
      default:
        literal = depth == 0 && onlyEncoding(cs, c, off[i + 1] - off[i]);
    }
    if (literal && runEnd == i && runEnd > runStart) {
      runEnd = next;
    } else {
      close();
      runStart = literal ? i : next;
      runEnd = next;
    }
    i = next;
  }
  close();
  std::stable_sort(runs.begin(), runs.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  if (runs.size() > kMostRuns) runs.resize(kMostRuns);
  *prefix = first;
  return runs;
}

Compiled* compiledOf(const RegexpPattern* p) {
  return p ? static_cast<Compiled*>(p->engine) : nullptr;
}

// One matcher over one source for the length of an engine call.
struct Run {
  // Texts up to this many bytes are decoded whole, so that ICU matches them in its
  // UTF-16 fast path; indexes are then UTF-16 units, mapped through the offsets. A scan
  // (one COUNT, which reads on to the end) decodes larger texts whole too, once; a slot
  // gives back what such a text held when it returns to the cache.
  static constexpr uint64_t kWhole = 1024;
  static constexpr uint64_t kWholeScan = 16u << 20;
  static constexpr size_t kKeptUnits = 4096;
  Compiled* compiled = nullptr;
  // What the run was opened on: a scan resumes only on the same source.
  const RegexpPattern* pattern = nullptr;
  const void* string = nullptr;
  uint64_t length = 0;
  const LobAccess* lob = nullptr;
  const CharsetHandle* openedWith = nullptr;
  Slot* slot = nullptr;
  icu::RegexMatcher* m = nullptr;
  RegexSource src;
  UErrorCode status = U_ZERO_ERROR;
  bool whole = false;  // the text is slot->text
  // ICU's indexes where the current match starts and ends (endIndex -1: none).
  int64_t startIndex = -1, endIndex = -1;
  bool endLeft = false;   // the current match is not empty
  bool byPrefix = false;  // searches try where the pattern's prefix occurs (findByPrefix)
  // The literal pattern's search: the current match (start -1: none yet).
  bool literal = false;
  int64_t literalStart = -1, literalEnd = -1, literalFrom = 0;
  // The required literal is absent from this offset on (-1: not known absent): searches
  // from there find nothing, and the matcher is attached only for a search from before.
  int64_t absentFrom = -1;
  int32_t attachError = 0;

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    if (!slot) return;
    if (slot->text.units.capacity() > kKeptUnits) slot->text = Utf16Text();
    compiled->release(slot);
  }

  bool same(const RegexpPattern* p, const void* s, uint64_t n, const LobAccess* l,
            const CharsetHandle* handle) const {
    return p == pattern && s == string && n == length && l == lob && handle &&
           (handle == openedWith || charsetOf(handle) == src.cs);
  }

  // Opens the run for searches from start on.
  int32_t open(const RegexpPattern* pattern_, const void* string_, uint64_t length_,
               const LobAccess* lob_, const CharsetHandle* handle, uint64_t start) {
    pattern = pattern_;
    string = string_;
    length = length_;
    lob = lob_;
    return open(handle, start);
  }

 private:
  // Whether the required runs' bytes may all occur at or after start. In the EBCDIC mixed
  // sets shift bytes can stand between single-byte characters: a text with shift bytes
  // may hold them.
  bool mayHoldRequired(uint64_t start) const {
    const uint64_t len = static_cast<uint64_t>(src.length);
    if (start > len) return false;
    for (const std::string& r : compiled->required) {
      const uint8_t* n = reinterpret_cast<const uint8_t*>(r.data());
      if (len - start >= r.size() &&
          lxk::findForward(src.bytes, start, len - r.size(), n, r.size()) != lxk::kNone)
        continue;
      if (src.cs->kind != Kind::ShiftEbcdic) return false;
      const size_t rest = static_cast<size_t>(len - start);
      return memchr(src.bytes + start, src.cs->shiftOutByte, rest) ||
             memchr(src.bytes + start, src.cs->shiftInByte, rest);
    }
    return true;
  }

  bool startsWithPrefix() const {
    const std::string& p = compiled->prefix;
    return static_cast<uint64_t>(src.length) >= p.size() &&
           memcmp(src.bytes, p.data(), p.size()) == 0;
  }

  int32_t open(const CharsetHandle* handle, uint64_t start) {
    openedWith = handle;
    compiled = compiledOf(pattern);
    src.cs = handle ? charsetOf(handle) : nullptr;
    if (!compiled || !src.cs) return LXK_RE_ERR_DATA;
    if (string) {
      src.bytes = static_cast<const uint8_t*>(string);
      src.length = static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX));
    } else if (lob) {
      if ((src.cs->kind != Kind::Ucs2 && src.cs->kind != Kind::Utf32) || !lob->readFn ||
          lob->chunkSize == 0)
        return LXK_RE_ERR_DATA;
      src.lob = lob;
      uint64_t bytes = 0, chars = 0;
      if (lob->lengthFn) {
        if (lob->lengthFn(lob->readContext, &bytes, &chars) != 0) return LXK_RE_ERR_DATA;
      } else {
        bytes = lobLength(lob);
        if (src.readFailed) return LXK_RE_ERR_DATA;
      }
      src.length = static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX));
    } else if (length != 0) {
      return LXK_RE_ERR_DATA;
    } else {
      static const uint8_t kEmpty[1] = {0};
      src.bytes = kEmpty;  // an empty string
    }
    if (!compiled->literal.empty() && src.bytes && src.cs == compiled->literalSet &&
        (src.cs->kind == Kind::Utf8 || src.cs->kind == Kind::SingleByte)) {
      literal = true;
      return 0;
    }
    // Outside the EBCDIC mixed sets (their shift bytes belong to the character after them),
    // a pattern anchored at the start needs its prefix there and nothing else searched.
    const bool filter = !compiled->required.empty() && src.bytes && src.cs == compiled->literalSet;
    const bool plain = filter && src.cs->kind != Kind::ShiftEbcdic;
    const bool anchored = plain && compiled->anchored;
    if (anchored ? start == 0 && !startsWithPrefix() : filter && !mayHoldRequired(start)) {
      absentFrom = static_cast<int64_t>(start);
      noteRegexPrefiltered();
      return 0;
    }
    byPrefix = plain && !anchored && !compiled->prefix.empty();
    return attach();
  }

  // The matcher and its text.
  int32_t attach() {
    slot = compiled->acquire(status);
    if (!slot) return codeOf(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR);
    m = slot->m;
    slot->interruptFn = openedWith->interruptFn;
    slot->interruptContext = openedWith->interruptContext;
    slot->interrupted = false;
    UText* ut = &slot->ut;
    if (src.bytes && src.cs->kind == Kind::Utf8) {
      utext_openUTF8(ut, reinterpret_cast<const char*>(src.bytes), src.length, &status);
    } else if (src.bytes && static_cast<uint64_t>(src.length) <= kWhole) {
      return openWhole();
    } else {
      openRegexText(ut, &src, &status);
    }
    if (U_FAILURE(status)) return codeOf(status);
    m->reset(ut);
    return 0;
  }

  // The text decoded whole, matched in ICU's UTF-16 fast path.
  int32_t openWhole() {
    whole = true;
    endIndex = -1;  // an index of the text read before, not of this one
    Utf16Text& text = slot->text;
    decode(*src.cs, src.bytes, static_cast<uint64_t>(src.length), text);
    noteRegexBytesDecoded(static_cast<uint64_t>(src.length));
    UText* ut = &slot->ut;
    utext_openUChars(ut, reinterpret_cast<const UChar*>(text.units.data()),
                     static_cast<int64_t>(text.units.size()), &status);
    if (U_FAILURE(status)) return codeOf(status);
    m->reset(ut);
    return 0;
  }

 public:
  // A scan's next search: a chunked text in memory that the scan reads on in is decoded
  // whole from here (the first search, which may be all there is, decodes only what it
  // reads).
  int32_t resume() {
    if (whole || literal || !slot || !src.bytes || src.cs->kind == Kind::Utf8 ||
        static_cast<uint64_t>(src.length) > kWholeScan)
      return 0;
    return openWhole();
  }

  // Without lengthFn, the end of a large object is found by reading it.
  uint64_t lobLength(const LobAccess* lob) {
    uint8_t buffer[4096];
    uint64_t at = 0;
    for (;;) {
      const uint64_t want = std::min<uint64_t>(lob->chunkSize, sizeof buffer);
      uint64_t count = want;
      if (lob->readFn(at, &count, buffer, want, lob->readContext, 0) != 0 || count > want) {
        src.readFailed = true;
        return at;
      }
      if (count == 0) return at;
      at += count;
    }
  }

  // The engine code of what went wrong so far, or 0.
  int32_t failure() const {
    if (attachError) return attachError;
    if (src.readFailed) return LXK_RE_ERR_DATA;
    if (status == U_REGEX_STOPPED_BY_CALLER && slot && slot->interrupted)
      return LXK_RE_ERR_INTERRUPTED;
    return U_FAILURE(status) ? codeOf(status) : 0;
  }

  // The source byte offset of an index of ICU's (-1 stays -1).
  int64_t bytesAt(int64_t i) const {
    if (!whole || i < 0) return i;
    const Utf16Text& text = slot->text;
    return text.offsets[std::min<size_t>(static_cast<size_t>(i), text.units.size())];
  }
  int64_t start64(int32_t group = 0) {
    if (literal) return group == 0 ? literalStart : -1;
    if (group == 0 && endIndex >= 0) return bytesAt(startIndex);
    return bytesAt(m->start64(group, status));
  }
  int64_t end64(int32_t group = 0) {
    if (literal) return group == 0 ? literalEnd : -1;
    if (group == 0 && endIndex >= 0) return bytesAt(endIndex);
    return bytesAt(m->end64(group, status));
  }
  int32_t groups() const { return compiled->groups; }

  // The literal's next occurrence at or after literalFrom.
  bool findLiteral() {
    const std::string& n = compiled->literal;
    const uint64_t from = static_cast<uint64_t>(literalFrom);
    const uint64_t len = static_cast<uint64_t>(src.length);
    const uint64_t at = from <= len && len - from >= n.size()
                            ? lxk::findForward(src.bytes, from, len - n.size(),
                                               reinterpret_cast<const uint8_t*>(n.data()), n.size())
                            : lxk::kNone;
    if (at == lxk::kNone) return false;
    literalStart = static_cast<int64_t>(at);
    literalEnd = literalStart + static_cast<int64_t>(n.size());
    literalFrom = literalEnd;
    return true;
  }

  // A start inside a character moves on to the next character; in the EBCDIC mixed sets a
  // start just after shift bytes belongs to the character they introduce. The result is
  // ICU's index.
  int64_t boundaryAtOrAfter(uint64_t start) {
    int64_t s = static_cast<int64_t>(start);
    if (s <= 0) return 0;
    // A scan's next search starts where the last match ended, on a character boundary (a
    // native index of ICU's; the EBCDIC mixed sets move their shift bytes, see below).
    if (s == endIndex && !whole && src.cs->kind != Kind::ShiftEbcdic) return s;
    if (s >= src.length) return whole ? static_cast<int64_t>(slot->text.units.size()) : s;
    if (src.bytes && src.cs->kind == Kind::ShiftEbcdic) {
      // Shift bytes that end the text belong to no character: the start is the end.
      int64_t t = s;
      while (t < src.length && src.isShiftByte(src.bytes[t])) ++t;
      if (t == src.length) return whole ? static_cast<int64_t>(slot->text.units.size()) : t;
      while (s > 0 && src.isShiftByte(src.bytes[s - 1])) --s;
    }
    if (whole) {
      const std::vector<uint32_t>& offsets = slot->text.offsets;
      // A scan's next search starts where the last match ended: that unit, when it is the
      // first at its offset.
      if (endIndex >= 0 && offsets[static_cast<size_t>(endIndex)] == static_cast<uint32_t>(s) &&
          (endIndex == 0 || offsets[static_cast<size_t>(endIndex) - 1] < static_cast<uint32_t>(s)))
        return endIndex;
      return std::lower_bound(offsets.begin(), offsets.end() - 1, static_cast<uint32_t>(s)) -
             offsets.begin();
    }
    UText* t = m->inputText();
    utext_setNativeIndex(t, s);
    if (utext_getNativeIndex(t) < s) {
      utext_next32(t);
      s = utext_getNativeIndex(t);
    }
    return s;
  }

  // The first match at or after start: true when found.
  bool findFrom(uint64_t start) {
    if (start > static_cast<uint64_t>(src.length)) return false;
    if (literal) {
      literalFrom = static_cast<int64_t>(start);
      return findLiteral();
    }
    if (absentFrom >= 0) {
      if (static_cast<int64_t>(start) >= absentFrom) return false;
      if (!slot) {
        attachError = attach();
        if (attachError) return false;
      }
    }
    if (byPrefix && !whole) return findByPrefix(start);
    const int64_t s = boundaryAtOrAfter(start);
    if (src.readFailed) return false;
    // A search from where the last one's match (not empty) ended goes on from there.
    const bool goOn = s == endIndex && endLeft;
    endIndex = -1;
    slot->startSearch(!goOn);
    const bool found =
        (goOn ? m->find(status) : m->find(s, status)) && !src.readFailed && U_SUCCESS(status);
    if (found) noteEnd();
    return found && U_SUCCESS(status);
  }
  bool findNext() {
    if (literal) return findLiteral();
    if (!slot) return false;
    if (byPrefix && !whole) return findByPrefix(static_cast<uint64_t>(end64()));  // never empty
    endIndex = -1;
    const bool found = m->find(status) && !src.readFailed && U_SUCCESS(status);
    if (found) noteEnd();
    return found && U_SUCCESS(status);
  }
  // A search of a pattern whose matches start with the prefix: ICU tries a match only
  // where the prefix's bytes occur (the first that matches is the leftmost match). The
  // tries share the time limit: the steps of each count against it.
  bool findByPrefix(uint64_t start) {
    const std::string& p = compiled->prefix;
    const uint8_t* n = reinterpret_cast<const uint8_t*>(p.data());
    const uint64_t len = static_cast<uint64_t>(src.length);
    endIndex = -1;
    slot->startSearch(true);
    for (uint64_t from = start; len >= p.size() && from <= len - p.size();) {
      const uint64_t at = lxk::findForward(src.bytes, from, len - p.size(), n, p.size());
      if (at == lxk::kNone) return false;
      const int64_t i = boundaryAtOrAfter(at);
      const int32_t spent = slot->steps - slot->base;
      slot->startSearch(true);
      slot->base = -spent;
      if (m->lookingAt(i, status)) {
        noteEnd();
        return U_SUCCESS(status);
      }
      if (U_FAILURE(status)) return false;
      from = at + 1;
    }
    return false;
  }
  void noteEnd() {
    endIndex = m->end64(status);
    startIndex = m->start64(status);
    endLeft = endIndex > startIndex;
  }

  // A group's byte range with the shift bytes at its edges left out (they belong to the
  // characters around it); false when the group took no part.
  bool range(int32_t group, uint64_t* start, uint64_t* end) {
    int64_t a = start64(group), b = end64(group);
    if (U_FAILURE(status) || a < 0) return false;
    if (src.bytes && src.cs->kind == Kind::ShiftEbcdic) {
      while (a < b && src.isShiftByte(src.bytes[a])) ++a;
      while (b > a && src.isShiftByte(src.bytes[b - 1])) --b;
    }
    *start = static_cast<uint64_t>(a);
    *end = static_cast<uint64_t>(b);
    return true;
  }

  // 1-based character position of a byte offset.
  uint64_t position(uint64_t offset, const CharsetHandle* handle, NlsContext* ctx) {
    if (!src.bytes) return offset / (src.cs->maxCharWidth ? src.cs->maxCharWidth : 1) + 1;
    return lxsCntChar(src.bytes, offset, LXK_NLS_DEFAULT, handle, ctx) + 1;
  }
};

// ---- REPLACE ----

// Where a replacement's result goes: memory (growing through lxldalc, or cut at a
// character boundary in the caller's buffer) or the destination large object.
struct Sink {
  const CharsetHandle* handle;
  NlsContext* ctx;
  // memory
  uint8_t** buffer = nullptr;
  uint64_t capacity = 0;
  LxkAllocFn grow = nullptr;
  void* growContext = nullptr;
  bool cut = false;
  // large object
  const LobAccess* lob = nullptr;
  uint8_t* chunk = nullptr;
  uint64_t filled = 0, offset = 0;
  uint64_t length = 0;  // bytes of the result so far
  int32_t error = 0;

  ~Sink() { lxldfre(nullptr, chunk); }

  bool flush() {
    uint64_t done = 0;
    while (done < filled) {
      uint64_t count = filled - done;
      if (lob->writeFn(offset, &count, chunk + done, filled - done, lob->writeContext, 0) != 0 ||
          count == 0 || count > filled - done) {
        error = LXK_RE_ERR_DATA;
        return false;
      }
      done += count;
      offset += count;
    }
    filled = 0;
    return true;
  }

  // Appends whole characters; false when the result cannot take more.
  bool put(const uint8_t* p, uint64_t n) {
    if (error || cut) return false;
    if (lob) {
      while (n > 0) {
        const uint64_t k = std::min(n, lob->chunkSize - filled);
        memcpy(chunk + filled, p, k);
        filled += k;
        length += k;
        p += k;
        n -= k;
        if (filled == lob->chunkSize && !flush()) return false;
      }
      return true;
    }
    if (n <= capacity - length) {
      if (n) memcpy(*buffer + length, p, n);
      length += n;
      return true;
    }
    if (grow) {
      const uint64_t need = length + n;
      const uint64_t bigger = std::max(need, capacity > UINT64_MAX / 2 ? need : capacity * 2);
      uint8_t* b = need < length ? nullptr : static_cast<uint8_t*>(grow(growContext, bigger));
      if (!b) {
        error = LXK_RE_ERR_NO_MEMORY;
        return false;
      }
      if (length) memcpy(b, *buffer, length);
      lxldfre(nullptr, *buffer);
      *buffer = b;
      capacity = bigger;
      memcpy(*buffer + length, p, n);
      length += n;
      return true;
    }
    const uint64_t room = capacity - length;
    const uint64_t k = room ? static_cast<uint64_t>(lxptmult(p, room, handle, ctx) - p) : 0;
    if (k) memcpy(*buffer + length, p, k);
    length += k;
    cut = true;
    return false;
  }
};

// A replacement string: literal pieces and references to groups 1 to 9. '\1' to '\9' name
// a group, '\\' is one backslash; every other character (a '$' too) stands for itself.
struct Replacement {
  struct Piece {
    int32_t group;      // 0: literal
    uint64_t from, to;  // literal: bytes of the replacement; in units for the UTF-16 form
    size_t u0, u1;      // literal: units of the decoded replacement
  };
  std::vector<Piece> pieces;
  Utf16Text text;
};

int32_t parseReplacement(const Charset& cs, const uint8_t* r, uint64_t n, int32_t groups,
                         Replacement& out) {
  decode(cs, r, n, out.text);
  if (!out.text.valid) return LXK_RE_ERR_DATA;
  const std::u16string& u = out.text.units;
  const std::vector<uint32_t>& off = out.text.offsets;
  size_t litStart = 0;
  auto literal = [&](size_t a, size_t b) {
    if (b > a) out.pieces.push_back({0, off[a], b < u.size() ? off[b] : n, a, b});
  };
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i] != u'\\' || i + 1 >= u.size()) continue;
    const char16_t d = u[i + 1];
    if (d >= u'1' && d <= u'9') {
      if (d - u'0' > groups) return LXK_RE_ERR_BACKREF;
      literal(litStart, i);
      out.pieces.push_back({d - u'0', 0, 0, 0, 0});
      litStart = i + 2;
      ++i;
    } else if (d == u'\\') {
      literal(litStart, i);
      litStart = i + 1;  // the second backslash is the literal one
      ++i;
    }
  }
  literal(litStart, u.size());
  return 0;
}

// Copies source bytes [a, b) into the sink.
bool copySource(Run& run, Sink& sink, uint64_t a, uint64_t b) {
  if (run.src.bytes) return sink.put(run.src.bytes + a, b - a);
  uint8_t buffer[4096];
  while (a < b) {
    const uint64_t n = run.src.read(a, buffer, std::min<uint64_t>(sizeof buffer, b - a));
    if (n == 0) {
      run.src.readFailed = true;
      return false;
    }
    if (!sink.put(buffer, n)) return false;
    a += n;
  }
  return true;
}

// An EBCDIC mixed result assembled from source bytes, kept as they are (bytes that do not
// decode too), and encoded text, each piece in the shift state it needs; it ends in
// single-byte mode.
struct ShiftedBytes {
  const RegexSource& src;
  std::string bytes;
  bool dbcs = false;

  // Source bytes [a, b); the shift bytes it starts with give the state of its first byte
  // and are written only when that state changes.
  void source(uint64_t a, uint64_t b) {
    const Charset& cs = *src.cs;
    while (a < b && src.isShiftByte(src.bytes[a])) ++a;
    if (a >= b) return;
    if ((src.shiftStateAt(a) != 0) != dbcs) {
      dbcs = !dbcs;
      bytes += static_cast<char>(dbcs ? cs.shiftOutByte : cs.shiftInByte);
    }
    bytes.append(reinterpret_cast<const char*>(src.bytes) + a, b - a);
    for (uint64_t i = b; i > a; --i) {
      if (src.isShiftByte(src.bytes[i - 1])) {
        dbcs = src.bytes[i - 1] == cs.shiftOutByte;
        break;
      }
    }
  }
  bool text(const char16_t* units, size_t n) {
    std::string e;
    if (!encode(*src.cs, units, n, e)) return false;
    if (e.empty()) return true;
    const char so = static_cast<char>(src.cs->shiftOutByte);
    if (dbcs && e[0] == so) {
      bytes.append(e, 1);
    } else {
      if (dbcs) bytes += static_cast<char>(src.cs->shiftInByte);
      bytes += e;
    }
    dbcs = false;
    return true;
  }
  void end() {
    if (dbcs) bytes += static_cast<char>(src.cs->shiftInByte);
    dbcs = false;
  }
};

// The EBCDIC mixed sets: the result is built as UTF-16 and encoded once, so that its shift
// bytes are right; a text with bytes that do not decode is assembled from its own bytes
// instead (they stay as they are). A cut keeps whole characters and ends in single-byte
// mode.
int32_t replaceShifted(Run& run, Sink& sink, const Replacement& rep, uint64_t start,
                       uint64_t occurrence) {
  const Charset& cs = *run.src.cs;
  Utf16Text text;
  decode(cs, run.src.bytes, static_cast<uint64_t>(run.src.length), text);
  auto unit = [&](int64_t offset) {
    return static_cast<size_t>(std::lower_bound(text.offsets.begin(), text.offsets.end() - 1,
                                                static_cast<uint32_t>(offset)) -
                               text.offsets.begin());
  };
  std::u16string out;
  ShiftedBytes raw{run.src, {}, false};
  auto source = [&](int64_t a, int64_t b) {
    if (!text.valid) return raw.source(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
    const size_t u = unit(a);
    out.append(text.units, u, unit(b) - u);
  };
  bool encoded = true;
  int64_t last = 0;
  uint64_t k = 0;
  for (bool found = run.findFrom(start); found; found = run.findNext()) {
    ++k;
    if (occurrence != 0 && k != occurrence) continue;
    source(last, run.start64());
    for (const Replacement::Piece& p : rep.pieces) {
      if (p.group == 0) {
        if (text.valid) {
          out.append(rep.text.units, p.u0, p.u1 - p.u0);
        } else {
          encoded = encoded && raw.text(rep.text.units.data() + p.u0, p.u1 - p.u0);
        }
      } else if (run.start64(p.group) >= 0) {
        source(run.start64(p.group), run.end64(p.group));
      }
    }
    last = run.end64();
    if (occurrence != 0) break;
  }
  if (int32_t e = run.failure()) return e;
  source(last, run.src.length);
  raw.end();
  std::string& bytes = raw.bytes;
  if (text.valid) encoded = encode(cs, out.data(), out.size(), bytes);
  if (!encoded) return LXK_RE_ERR_DATA;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (sink.lob || sink.grow || bytes.size() <= sink.capacity) {
    sink.put(b, bytes.size());
    return sink.error;
  }
  // The longest prefix of whole characters that, closed by a shift-in, fits.
  uint64_t best = 0, i = 0;
  bool dbcs = false, bestDbcs = false;
  while (i < bytes.size()) {
    const uint8_t c = b[i];
    if (c == cs.shiftOutByte || c == cs.shiftInByte) {
      dbcs = c == cs.shiftOutByte;
      ++i;
      continue;
    }
    i += dbcs ? 2 : 1;
    if (i > bytes.size() || i + (dbcs ? 1 : 0) > sink.capacity) break;
    best = i;
    bestDbcs = dbcs;
  }
  sink.put(b, best);
  if (bestDbcs) sink.put(&cs.shiftInByte, 1);
  sink.cut = true;
  return 0;
}

int32_t replaceBytes(Run& run, Sink& sink, const Replacement& rep, const uint8_t* r, uint64_t start,
                     uint64_t occurrence) {
  uint64_t last = 0, k = 0;
  bool more = true;
  for (bool found = run.findFrom(start); found && more; found = run.findNext()) {
    ++k;
    if (occurrence != 0 && k != occurrence) continue;
    const uint64_t a = static_cast<uint64_t>(run.start64());
    const uint64_t b = static_cast<uint64_t>(run.end64());
    more = copySource(run, sink, last, a);
    for (size_t i = 0; more && i < rep.pieces.size(); ++i) {
      const Replacement::Piece& p = rep.pieces[i];
      uint64_t g0, g1;
      if (p.group == 0) {
        more = sink.put(r + p.from, p.to - p.from);
      } else if (run.range(p.group, &g0, &g1)) {
        more = copySource(run, sink, g0, g1);
      }
    }
    last = b;
    if (occurrence != 0) break;
  }
  if (int32_t e = run.failure()) return e;
  if (more) copySource(run, sink, last, static_cast<uint64_t>(run.src.length));
  if (int32_t e = run.failure()) return e;
  return sink.error;
}

// lxregmatch's search on an open run: the outputs and the status.
int32_t nextMatch(Run& run, uint64_t start, uint64_t* matchStart, uint64_t* matchEnd,
                  NlsContext* ctx) {
  const bool found = run.findFrom(start);
  if (int32_t e = run.failure()) return finish(ctx, e);
  if (!found) return finish(ctx, LXK_RE_NO_MATCH);
  uint64_t a = 0, b = 0;
  run.range(0, &a, &b);
  if (matchStart) *matchStart = a;
  if (matchEnd) *matchEnd = b;
  return finish(ctx, LXK_RE_FOUND);
}

}  // namespace

// The engine's entries never throw: memory that runs out inside them (the containers, ICU's
// C++ objects) is an engine error like any other (LXK_RE_ERR_NO_MEMORY).
extern "C" {

void* lxldalc(void*, uint64_t size) {
  return malloc(size ? size : 1);
}

void lxldfre(void*, void* block) {
  free(block);
}

int32_t lxregcomp(RegexpPattern* pattern, const void* patternBytes, uint64_t patternLength,
                  uint16_t collationOverride, uint32_t flags, const RegexpSettings* settings,
                  const CharsetHandle* handle, NlsContext* ctx) try {
  if (!pattern) return finish(ctx, LXK_RE_ERR_DATA);
  memset(pattern, 0, sizeof *pattern);
  const Charset* cs = handle ? charsetOf(handle) : nullptr;
  if (!cs || (!patternBytes && patternLength)) return finish(ctx, LXK_RE_ERR_DATA);
  Utf16Text text;
  decode(*cs, static_cast<const uint8_t*>(patternBytes), patternLength, text);
  if (!text.valid) return finish(ctx, LXK_RE_ERR_DATA);
  std::u16string icuPattern;
  if (int32_t e = translate(text.units, (flags & LXK_RE_EXTENDED) != 0, icuPattern))
    return finish(ctx, e);
  uint32_t icuFlags = 0;
  if (flags & LXK_RE_CASE_INSENSITIVE) {
    icuFlags |= UREGEX_CASE_INSENSITIVE;
  } else if (!(flags & LXK_RE_CASE_SENSITIVE)) {
    // Neither letter: a case-insensitive collation (primary or secondary strength) makes
    // the match case-insensitive. Accents still count: ICU regex has no accent folding.
    const Collation* c = collationOf(handle);
    if (c && c->levels <= 2) icuFlags |= UREGEX_CASE_INSENSITIVE;
  }
  if (flags & LXK_RE_DOT_NEWLINE) icuFlags |= UREGEX_DOTALL;
  if (flags & LXK_RE_MULTILINE) icuFlags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse;
  icu::UnicodeString source(false, icuPattern.data(), static_cast<int32_t>(icuPattern.size()));
  if (icuPattern.size() > INT32_MAX) return finish(ctx, LXK_RE_ERR_TOO_LONG);
  icu::RegexPattern* compiled = icu::RegexPattern::compile(source, icuFlags, parse, status);
  if (U_FAILURE(status)) {
    delete compiled;
    return finish(ctx, codeOf(status));
  }
  std::unique_ptr<Compiled> c(new (std::nothrow) Compiled);
  if (!c) {
    delete compiled;
    return finish(ctx, LXK_RE_ERR_NO_MEMORY);
  }
  c->pattern = compiled;
  // release() runs in destructors: its push_back never allocates.
  c->idle.reserve(kIdleMatchers);
  // A plain literal, case-sensitive: searched for as bytes where that is exact.
  if (!(flags & LXK_RE_EXTENDED) && !(icuFlags & UREGEX_CASE_INSENSITIVE) && !text.units.empty() &&
      std::none_of(text.units.begin(), text.units.end(),
                   [](char16_t u) { return u < 0x80 && strchr("\\^$.|?*+()[]{}", u); })) {
    c->literal.assign(static_cast<const char*>(patternBytes), patternLength);
    c->literalSet = cs;
  }
  if (!(flags & LXK_RE_EXTENDED) && !(icuFlags & UREGEX_CASE_INSENSITIVE)) {
    c->required = requiredLiterals(*cs, text, static_cast<const uint8_t*>(patternBytes), &c->prefix,
                                   &c->anchored);
    if (flags & LXK_RE_MULTILINE) c->anchored = false;
    c->literalSet = cs;
  }
  if (settings && settings->timeLimit) c->timeLimit = settings->timeLimit;
  if (settings && settings->stackLimit) c->stackLimit = settings->stackLimit;
  // The first matcher tells the group count and waits in the cache for the first call.
  Slot* first = c->acquire(status);
  if (!first) {
    return finish(ctx, codeOf(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR));
  }
  const int32_t groups = first->m->groupCount();
  c->groups = groups;
  c->release(first);
  pattern->engine = c.release();
  pattern->allocFn = settings && settings->allocFn ? settings->allocFn : lxldalc;
  pattern->allocContext = settings && settings->allocFn ? settings->allocContext : nullptr;
  pattern->subexpressionCount = static_cast<uint16_t>(std::min(groups, 0xFFFF));
  pattern->collationOverride = collationOverride;
  pattern->compiledCollationId = handle->collationId;
  pattern->compiledFlags = flags;
  return finish(ctx, 0);
} catch (const std::bad_alloc&) {
  return finish(ctx, LXK_RE_ERR_NO_MEMORY);
}

int32_t lxregfree(RegexpPattern* pattern, uint32_t, const CharsetHandle*, NlsContext* ctx) {
  if (pattern) {
    delete compiledOf(pattern);
    memset(pattern, 0, sizeof *pattern);
  }
  return finish(ctx, 0);
}

int32_t lxregexec(const RegexpPattern* pattern, const void* string, uint64_t length,
                  const LobAccess* lob, uint64_t start, uint64_t occurrence, uint64_t* matchStart,
                  uint64_t* matchEnd, uint16_t mode, SubexpressionSlot* slots, uint16_t slotCount,
                  const CharsetHandle* handle, NlsContext* ctx) try {
  Run run;
  if (int32_t e = run.open(pattern, string, length, lob, handle, start)) return finish(ctx, e);
  bool found = run.findFrom(start);
  for (uint64_t k = 1; found && k < occurrence; ++k) found = run.findNext();
  if (int32_t e = run.failure()) return finish(ctx, e);
  if (!found) return finish(ctx, LXK_RE_NO_MATCH);
  const bool positions = (mode & LXK_RE_MODE_POSITIONS) != 0;
  uint64_t a = 0, b = 0;
  run.range(0, &a, &b);
  if (slots && slotCount) {
    const int32_t groups = run.groups();
    for (int32_t g = 0; g < slotCount; ++g) {
      SubexpressionSlot& s = slots[g];
      memset(&s, 0, sizeof s);
      uint64_t s0, s1;
      if (g > groups || !run.range(g, &s0, &s1)) continue;
      s.matched = 1;
      s.startOffset = s0;
      s.endOffset = s1;
      if (positions) {
        s.startPosition = run.position(s0, handle, ctx);
        s.endPosition = s1 == s0 ? s.startPosition : run.position(s1, handle, ctx);
      }
      s.shiftFlags = static_cast<uint16_t>(run.src.shiftStateAt(s0) & 1);
    }
  }
  if (int32_t e = run.failure()) return finish(ctx, e);
  if (positions) {
    const uint64_t pa = (matchStart || matchEnd) ? run.position(a, handle, ctx) : 0;
    if (matchStart) *matchStart = pa;
    if (matchEnd) *matchEnd = b == a ? pa : run.position(b, handle, ctx);
  } else {
    if (matchStart) *matchStart = a;
    if (matchEnd) *matchEnd = b;
  }
  return finish(ctx, LXK_RE_FOUND);
} catch (const std::bad_alloc&) {
  return finish(ctx, LXK_RE_ERR_NO_MEMORY);
}

// With a scan, the run (its matcher and its text) stays in the scan while the calls come
// on the same source; a call that starts where the last match ended goes on from there,
// the others search afresh from their start, so the answers are those of a fresh run. A
// run that failed is not kept.
int32_t lxregmatch(const RegexpPattern* pattern, const void* string, uint64_t length,
                   const LobAccess* lob, uint64_t start, uint16_t, uint64_t* matchStart,
                   uint64_t* matchEnd, void* scanArgument, uint16_t, const CharsetHandle* handle,
                   NlsContext* ctx) try {
  RegexpScan* scan = static_cast<RegexpScan*>(scanArgument);
  if (!scan) {
    Run run;
    if (int32_t e = run.open(pattern, string, length, lob, handle, start)) return finish(ctx, e);
    return nextMatch(run, start, matchStart, matchEnd, ctx);
  }
  // The scan's run is owned here until it is handed back (an exception frees it too).
  std::unique_ptr<Run> kept(static_cast<Run*>(scan->state));
  scan->state = nullptr;
  if (kept && !kept->same(pattern, string, length, lob, handle)) kept.reset();
  if (!kept) {
    kept.reset(new Run);
    if (int32_t e = kept->open(pattern, string, length, lob, handle, start)) return finish(ctx, e);
  } else if (int32_t e = kept->resume()) {
    return finish(ctx, e);
  }
  const int32_t rc = nextMatch(*kept, start, matchStart, matchEnd, ctx);
  if (rc >= 0) scan->state = kept.release();
  return rc;
} catch (const std::bad_alloc&) {
  return finish(ctx, LXK_RE_ERR_NO_MEMORY);
}

void lxregmatchend(RegexpScan* scan) {
  if (!scan) return;
  delete static_cast<Run*>(scan->state);
  scan->state = nullptr;
}

int lxregmatchknl(const void* character, uint64_t count, uint32_t utf16) {
  const uint8_t* c = static_cast<const uint8_t*>(character);
  if (!c) return 0;
  if (utf16) return count == 2 && (c[0] & 0xFC) == 0xD8;
  return count == 3 && c[0] == 0xED && c[1] >= 0xA0 && c[1] <= 0xAF;
}

int64_t lxregreplace(const RegexpPattern* pattern, uint8_t** buffer, uint64_t size,
                     const void* string, uint64_t length, const LobAccess* lob,
                     const void* replacement, uint64_t replacementLength, uint64_t start,
                     uint64_t occurrence, void*, uint16_t, LxkAllocFn growFn, void* growContext,
                     const CharsetHandle* handle, NlsContext* ctx) try {
  Run run;
  if (int32_t e = run.open(pattern, string, length, lob, handle, start)) return finish(ctx, e);
  if (!replacement && replacementLength) return finish(ctx, LXK_RE_ERR_DATA);
  Replacement rep;
  if (int32_t e = parseReplacement(*run.src.cs, static_cast<const uint8_t*>(replacement),
                                   replacementLength, run.groups(), rep))
    return finish(ctx, e);
  Sink sink{handle, ctx};
  if (string) {
    if (!buffer || (!*buffer && size)) return finish(ctx, LXK_RE_ERR_DATA);
    sink.buffer = buffer;
    sink.capacity = *buffer ? size : 0;
    sink.grow = growFn;
    sink.growContext = growContext;
  } else {
    if (!lob->writeFn) return finish(ctx, LXK_RE_ERR_DATA);
    sink.lob = lob;
    sink.chunk = static_cast<uint8_t*>(lxldalc(nullptr, lob->chunkSize));
    if (!sink.chunk) return finish(ctx, LXK_RE_ERR_NO_MEMORY);
  }
  const int32_t e = run.src.bytes && run.src.cs->kind == Kind::ShiftEbcdic
                        ? replaceShifted(run, sink, rep, start, occurrence)
                        : replaceBytes(run, sink, rep, static_cast<const uint8_t*>(replacement),
                                       start, occurrence);
  if (e) return finish(ctx, e);
  if (sink.lob && !sink.flush()) return finish(ctx, sink.error);
  finish(ctx, 0);
  if (sink.cut && ctx) ctx->status = LXK_STATUS_OUTPUT_CUT;
  return static_cast<int64_t>(sink.length);
} catch (const std::bad_alloc&) {
  return finish(ctx, LXK_RE_ERR_NO_MEMORY);
}

}  // extern "C"
