// The text a regular expression runs over: a UText whose native indexes are the source's
// byte offsets, over a string in memory or a large object read through its callbacks, in
// the source's own set. AL32UTF8 in memory goes to ICU's own UTF-8 UText; every other set
// is decoded chunk by chunk, so that a search from an offset costs what it reads.
#ifndef LXKNLS_REGEX_TEXT_H
#define LXKNLS_REGEX_TEXT_H

#include <stdint.h>
#include <unicode/utext.h>

#include "internal.h"

namespace lxnls {

// What the UText reads. Shared by the UText and its clones; lives for one engine call.
struct RegexSource {
  const Charset* cs = nullptr;
  const uint8_t* bytes = nullptr;  // the string, or null for a large object
  const LobAccess* lob = nullptr;
  int64_t length = 0;  // native length: the source's bytes
  // A large object's read that failed inside an access (it cannot pass through ICU).
  mutable bool readFailed = false;

  // Reads n bytes at offset into out (large objects: through readFn in chunkSize pieces,
  // advancing by what each read returns; a zero count ends the data). Returns the bytes
  // read; fewer than n at the end of the data or after a failure (readFailed).
  uint64_t read(uint64_t offset, uint8_t* out, uint64_t n) const;
  // Shift-sensitive sets: nonzero when the source is in double-byte mode at offset
  // (the last shift byte before it decides).
  uint32_t shiftStateAt(uint64_t offset) const;
  bool isShiftByte(uint8_t b) const {
    return cs->kind == Kind::ShiftEbcdic && (b == cs->shiftOutByte || b == cs->shiftInByte);
  }
};

// Opens ut over the source (ut may be a stack UText set to UTEXT_INITIALIZER). The source
// must outlive every use of ut and of its clones.
UText* openRegexText(UText* ut, const RegexSource* source, UErrorCode* status);

// Source bytes this thread's chunked texts have decoded so far: what a search costs.
uint64_t regexBytesDecoded();
// Counts bytes decoded outside a chunked text (a text decoded whole).
void noteRegexBytesDecoded(uint64_t bytes);
// Searches this thread answered "no match" without the engine, because the text lacks
// bytes every match holds.
uint64_t regexPrefiltered();
void noteRegexPrefiltered();

}  // namespace lxnls

#endif  // LXKNLS_REGEX_TEXT_H
