/*
 * Opens sessions and works out what follows from their set, collation and semantics. openSession
 * fills the handle and context first, then derives names, flags and option words from them, so
 * that later calls read stored values. The descriptive functions test the same flags to say when a
 * semantics has no effect. Buffers grow on demand and report large blocks through a flag that
 * shrinkBuffers acts on.
 */
#include "session.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "lxk/session.h"
#include "messages.h"

namespace lxkcommon {

namespace {

constexpr uint32_t kAl32Utf8 = 873;

uint32_t unitOptionsOf(const Session& s) {
  switch (s.semantics) {
    case Semantics::Char:
      return 0;
    case Semantics::Byte:
      return LXK_OPT_BYTES;
    case Semantics::CodePoint:
      return LXK_OPT_CODEPOINTS;
    case Semantics::Composed:
      return LXK_OPT_COMPOSED;
    case Semantics::CodeUnit:
      return s.hasData(LXK_DF_UTF32) ? LXK_OPT_UNITS : 0;
  }
  return 0;
}

// Unlike the position options, 'byte' here gives LXK_OPT_BYTEWISE and not LXK_OPT_BYTES. Char and
// CodeUnit add nothing to the linguistic bit.
uint32_t likeOptionsOf(const Session& s) {
  const uint32_t o = s.linguistic() ? LXK_OPT_LINGUISTIC : 0;
  switch (s.semantics) {
    case Semantics::CodePoint:
      return o | LXK_OPT_CODEPOINTS;
    case Semantics::Composed:
      return o | LXK_OPT_COMPOSED;
    case Semantics::Byte:
      return o | LXK_OPT_BYTEWISE;
    default:
      return o;
  }
}

}  // namespace

const char* semanticsName(Semantics s) {
  switch (s) {
    case Semantics::Char:
      return "char";
    case Semantics::Byte:
      return "byte";
    case Semantics::CodePoint:
      return "codepoint";
    case Semantics::Composed:
      return "composed";
    case Semantics::CodeUnit:
      return "codeunit";
  }
  return "char";
}

bool parseSemantics(const char* text, Semantics& out) {
  // The spellings come from semanticsName, so a new semantics needs an entry here and a case
  // there. On no match out is left as it was.
  static const Semantics all[] = {Semantics::Char, Semantics::Byte, Semantics::CodePoint,
                                  Semantics::Composed, Semantics::CodeUnit};
  for (Semantics s : all) {
    if (strcasecmp(text, semanticsName(s)) == 0) {
      out = s;
      return true;
    }
  }
  return false;
}

Buffer::~Buffer() {
  free(data_);
}

// realloc may move the block, so pointers from an earlier room() call must not be used after a
// larger request.
uint8_t* Buffer::grow(uint64_t n) {
  // Doubling keeps repeated growth cheap: from empty, a request for 1000 goes 256, 512, 1024.
  // Where doubling would overflow, the exact size is taken.
  uint64_t want = capacity_ ? capacity_ : 256;
  while (want < n) want = want > UINT64_MAX / 2 ? n : want * 2;
  void* p = realloc(data_, want);
  // On failure the old block and capacity_ stay valid, and the destructor still frees them.
  if (!p) return nullptr;
  data_ = static_cast<uint8_t*>(p);
  capacity_ = want;
  // The flag is only ever raised here; shrinkBuffers lowers it once for all the buffers that share
  // it.
  if (large_ && want > kKeep) *large_ = true;
  return data_;
}

void Buffer::release() {
  free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

bool openSession(Session& s, const char* charset, const char* collation, Semantics semantics,
                 std::string& message) {
  // Opened into locals, so a failure returns before anything in s has changed.
  CharsetHandle handle{};
  NlsContext ctx{};
  const bool binary = !collation || !*collation;
  const int rc = lxnOpen(charset, binary ? nullptr : collation, &handle, &ctx);
  if (rc != LXN_OK) {
    const bool badCollation = rc == LXN_UNKNOWN_COLLATION;
    const char* name = badCollation ? collation : charset;
    // The name is escaped because it may hold bytes that are not UTF-8, and the message must stay
    // readable text.
    message = std::string(badCollation ? "collation: " : "charset: ") + lxnErrorMessage(rc) + " '" +
              escaped(name, strlen(name)) + "'";
    return false;
  }
  s.handle = handle;
  s.ctx = ctx;
  s.charset = lxnHandleCharsetName(&s.handle);
  s.collation = lxnHandleCollation(&s.handle);
  s.semantics = semantics;
  // The order matters from here up: charsetId() reads the tables through ctx and handle, and the
  // option words below need semantics and, for linguistic(), collation.
  s.utf8 = s.charsetId() == kAl32Utf8;
  s.units = unitOptionsOf(s);
  s.like = likeOptionsOf(s);
  // Raised on each successful open, even with the same settings, so anything cached under the old
  // number is dropped.
  ++s.epoch;
  s.shrinkBuffers();
  return true;
}

std::string describe(const Session& s) {
  std::string d = s.charset + " (" + std::to_string(s.charsetId()) + "), collation " +
                  (s.collation.empty() ? std::string("binary") : s.collation) + ", semantics " +
                  semanticsName(s.semantics);
  const std::string note = semanticsNote(s);
  if (!note.empty()) d += " (" + note + ")";
  return d;
}

bool unicodeClass(const Session& s) {
  return s.has(LXK_CS_UTF16_BE) || s.hasData(LXK_DF_UTF8_FAMILY);
}

// In a fixed-width set every character takes maxCharWidth bytes, so a width above 1 rules out
// one-byte characters.
bool noOneByteCharacters(const Session& s) {
  return s.has(LXK_CS_UTF16) || s.hasData(LXK_DF_UTF32) ||
         (s.has(LXK_CS_FIXED_WIDTH) && s.handle.maxCharWidth > 1);
}

std::string semanticsNote(const Session& s) {
  const std::string& cs = s.charset;
  switch (s.semantics) {
    case Semantics::Char:
      return "";
    case Semantics::Byte:
      if (s.has(LXK_CS_SINGLE_BYTE)) return "no effect in " + cs + ": every character is one byte";
      if (noOneByteCharacters(s))
        return "LIKE refuses it in " + cs + ", which has no one-byte characters";
      return "";
    case Semantics::CodePoint:
      // Tested before unicodeClass, which covers the wider UTF-8 family, so that this set gets its
      // own reason.
      if (s.utf8) return "no effect in " + cs + ": its characters are code points";
      if (!unicodeClass(s))
        return "no effect in " + cs + ": code points apply to the UTF-8 and UTF-16 sets";
      return "";
    case Semantics::Composed:
      if (!unicodeClass(s))
        return "no effect in " + cs + ": composed characters apply to the UTF-8 and UTF-16 sets";
      return "";
    case Semantics::CodeUnit:
      if (s.hasData(LXK_DF_UTF32)) return "";
      if (s.has(LXK_CS_UTF16))
        return "no effect in " + cs + ": its characters are UTF-16 code units";
      return "no effect in " + cs + ": UTF-16 code units apply to the UTF-32 set";
  }
  return "";
}

uint32_t caseOptions(const Session& s, bool upper) {
  return (upper ? LXK_CASE_UPPER : LXK_CASE_LOWER) | (s.linguistic() ? LXK_CASE_LINGUISTIC : 0);
}

}  // namespace lxkcommon
