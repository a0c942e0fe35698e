// Sessions: a handle and a context for a registered set and an optional collation, the list
// of registered sets, and conversion between UTF-8 and a session's set.
#include "lxk/session.h"

#include <string.h>

#include <new>
#include <string>

#include "internal.h"
#include "registry_codec.h"

using namespace lxnls;

namespace {

int openSession(const Charset* cs, const char* collation, CharsetHandle* handle, NlsContext* ctx) {
  if (!cs) return LXN_UNKNOWN_CHARSET;
  if (!handle || !ctx) return LXN_INVALID_INPUT;
  const Collation* coll = nullptr;
  uint16_t collationId = 0;
  uint32_t csFlags2 = 0;
  if (collation && *collation) {
    coll = openCollation(collation, &collationId, &csFlags2);
    if (!coll) return LXN_UNKNOWN_COLLATION;
  }
  memset(handle, 0, sizeof *handle);
  fillHandle(*cs, handle);
  handle->nlsCollation = coll;
  handle->collationId = coll ? collationId : 0;
  handle->csFlags2 = coll ? csFlags2 : 0;
  memset(ctx, 0, sizeof *ctx);
  ctx->tables = globalArea();
  ctx->status = 0;
  return LXN_OK;
}

// Writes bytes into the caller's buffer, or reports the room needed.
int deliver(const std::string& bytes, void* out, uint64_t capacity, uint64_t* outLength) {
  if (outLength) *outLength = bytes.size();
  if (bytes.size() > capacity || (!out && !bytes.empty())) return LXN_NO_ROOM;
  if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
  return LXN_OK;
}

// Text is converted a piece at a time, so that the UTF-16 between the two sets stays small
// and the handle's interrupt poll is asked between pieces. A piece ends where a character
// of the source set begins (its decoding is then the same in pieces; up to the first
// fault, which is all that is reported, for text that is not valid), and the target has no
// shift state (it then encodes the same in pieces).
constexpr uint64_t kPiece = uint64_t(4) << 20;

// The length of the next piece of s[0, n) in the set cs; n where the set is not cut.
uint64_t pieceOf(const Charset& cs, const uint8_t* s, uint64_t n) {
  if (n <= kPiece) return n;
  uint64_t k = kPiece;
  switch (cs.kind) {
    case Kind::SingleByte:
    case Kind::Utf32:
    case Kind::Ucs2:
      return k;
    case Kind::Utf16BE:
    case Kind::Utf16LE: {
      const uint8_t high = s[cs.kind == Kind::Utf16BE ? k - 2 : k - 1];
      return (high & 0xFC) == 0xD8 ? k - 2 : k;  // not between the units of a pair
    }
    case Kind::Utf8: {
      // Before a byte that is no continuation byte: near kPiece, or after a longer run of
      // them, which is not text.
      auto continuation = [&](uint64_t i) { return (s[i] & 0xC0) == 0x80; };
      while (k > kPiece - 3 && continuation(k)) --k;
      if (!continuation(k)) return k;
      for (k = kPiece; k < n && continuation(k);) ++k;
      return k;
    }
    case Kind::Multibyte: {
      // The characters' lengths by their lead bytes, walked from the start.
      const Codec* codec = codecOf(cs);
      if (!codec) return n;
      for (k = 0; k < kPiece;) k += codec->width[s[k]] ? codec->width[s[k]] : 1;
      return k < n ? k : n;
    }
    default:
      return n;
  }
}

// UTF-8 to the handle's set (fromUtf8) or back. Input that is not valid in its own set
// reports where it goes wrong; a character the target set lacks reports its source offset
// when the target is the handle's set (UTF-8 holds every character).
int transcode(const CharsetHandle* handle, bool fromUtf8, const void* in, uint64_t length,
              void* out, uint64_t capacity, uint64_t* outLength, uint64_t* errorOffset) {
  if (outLength) *outLength = 0;
  const Charset* cs = charsetOf(handle);
  const Charset* utf8 = charsetById(LXK_ID_AL32UTF8);
  if (!cs || !utf8) return LXN_UNKNOWN_CHARSET;
  const Charset& from = fromUtf8 ? *utf8 : *cs;
  const Charset& to = fromUtf8 ? *cs : *utf8;
  const uint8_t* s = static_cast<const uint8_t*>(in);
  if (!s) length = 0;
  const bool pieces = to.kind != Kind::ShiftEbcdic;
  Utf16Text text;
  std::string bytes;
  for (uint64_t at = 0;;) {
    const uint64_t n = pieces ? pieceOf(from, s + at, length - at) : length - at;
    decode(from, s + at, n, text);
    if (!text.valid) {
      if (errorOffset) *errorOffset = at + text.firstInvalid;
      return LXN_INVALID_INPUT;
    }
    size_t bad = 0;
    if (!encode(to, text.units.data(), text.units.size(), bytes, &bad)) {
      if (!fromUtf8) return LXN_INVALID_INPUT;
      if (errorOffset) *errorOffset = at + text.offsets[bad];
      return LXN_UNREPRESENTABLE;
    }
    at += n;
    if (at >= length) break;
    if (handle->interruptFn && handle->interruptFn(handle->interruptContext))
      return LXN_INTERRUPTED;
  }
  return deliver(bytes, out, capacity, outLength);
}
}  // namespace

extern "C" {

// The registry is built on first use; when memory runs out it is not, and the next call
// tries again.
int lxnOpen(const char* charset, const char* collation, CharsetHandle* handle, NlsContext* ctx) {
  try {
    return openSession(charsetByName(charset), collation, handle, ctx);
  } catch (const std::bad_alloc&) {
    return LXN_NO_MEMORY;
  }
}

int lxnOpenById(uint32_t charsetId, const char* collation, CharsetHandle* handle, NlsContext* ctx) {
  try {
    return openSession(charsetById(charsetId), collation, handle, ctx);
  } catch (const std::bad_alloc&) {
    return LXN_NO_MEMORY;
  }
}

const char* lxnErrorMessage(int code) {
  switch (code) {
    case LXN_OK:
      return "success";
    case LXN_UNKNOWN_CHARSET:
      return "unknown character set";
    case LXN_UNKNOWN_COLLATION:
      return "unknown collation";
    case LXN_INVALID_INPUT:
      return "invalid text in its character set";
    case LXN_UNREPRESENTABLE:
      return "character cannot be represented in the character set";
    case LXN_NO_ROOM:
      return "output buffer too small";
    case LXN_NO_MEMORY:
      return "out of memory";
    case LXN_INTERRUPTED:
      return "interrupted";
    default:
      return "unknown error";
  }
}

int lxnSetInterrupt(CharsetHandle* handle, LxkInterruptFn fn, void* context) {
  if (!handle) return LXN_INVALID_INPUT;
  handle->interruptFn = fn;
  handle->interruptContext = fn ? context : nullptr;
  return LXN_OK;
}

uint32_t lxnCharsetCount(void) {
  try {
    return charsetCount();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const char* lxnCharsetName(uint32_t i) {
  try {
    const Charset* cs = charsetByIndex(i);
    return cs ? cs->name : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint32_t lxnCharsetId(uint32_t i) {
  try {
    const Charset* cs = charsetByIndex(i);
    return cs ? cs->id : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const char* lxnHandleCharsetName(const CharsetHandle* handle) {
  const Charset* cs = charsetOf(handle);
  return cs ? cs->name : "";
}

const char* lxnHandleCollation(const CharsetHandle* handle) {
  const Collation* c = handle ? collationOf(handle) : nullptr;
  if (!c) return "";
  const char* tag = collationTag(c);
  return tag ? tag : "";
}

int lxnFromUtf8(const CharsetHandle* handle, const void* in, uint64_t length, void* out,
                uint64_t capacity, uint64_t* outLength, uint64_t* errorOffset) {
  return transcode(handle, true, in, length, out, capacity, outLength, errorOffset);
}

int lxnToUtf8(const CharsetHandle* handle, const void* in, uint64_t length, void* out,
              uint64_t capacity, uint64_t* outLength, uint64_t* errorOffset) {
  return transcode(handle, false, in, length, out, capacity, outLength, errorOffset);
}

}  // extern "C"
