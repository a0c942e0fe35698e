// What the platform's own files share: the registry entries behind the handles, decoding
// of any registered set to UTF-16 with a map back to source byte offsets, encoding back,
// and the collations sessions open. Nothing here is visible to the kernels.
#ifndef LXKNLS_INTERNAL_H
#define LXKNLS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "lxk/records.h"

namespace lxnls {

// How a set encodes its characters; the registry gives every set one kind.
enum class Kind {
  SingleByte,  // one byte a character, ASCII- or EBCDIC-based
  Utf8,        // AL32UTF8: standard UTF-8
  Utf8Pairs,   // UTF8: supplementary characters as two three-byte surrogate halves
  Utfe,        // UTF-EBCDIC over UTF-16 code units
  Utf16BE,     // AL16UTF16
  Utf16LE,     // AL16UTF16LE
  Ucs2,        // fixed two-byte big-endian Unicode
  Utf32,       // UTF-32 big-endian
  Multibyte,   // lead byte gives the length (Shift_JIS, EUC-JP, GBK, Big5, EUC-KR)
  ShiftEbcdic  // EBCDIC mixed: shift-out/shift-in switch single- and double-byte mode
};

// One registered set. Immutable once the registry is built; shared by every handle.
struct Charset {
  uint32_t id;
  const char* name;     // canonical name, as users write it ("AL32UTF8", "SHIFT_JIS", ...)
  const char* icuName;  // the ICU converter behind it, or null when the platform codes it
  Kind kind;
  uint32_t csFlags;
  uint32_t dataFlags;
  uint8_t maxCharWidth;
  uint8_t maxEncodedWidth;
  uint8_t shiftInByte;   // shift-sensitive sets only
  uint8_t shiftOutByte;  // shift-sensitive sets only
  uint16_t index;        // tableIndex: position in charsetDataTable
  const CharsetData* data;
};

const NlsGlobalArea* globalArea();
uint32_t charsetCount();
const Charset* charsetByIndex(uint32_t index);
const Charset* charsetById(uint32_t id);
const Charset* charsetByName(const char* name);  // case-insensitive; also a decimal id
// The registry entry behind a handle; null for a handle this registry did not fill.
const Charset* charsetOf(const CharsetHandle* handle);
// The registry entry behind a CharsetData; null for data the registry did not build.
const Charset* charsetOfData(const CharsetData* data);
// charsetOfData for the operations given a set's data: unknown data sets the context's
// status to 32 (invalid data), so that no caller takes it for a set without the feature
// asked about.
const Charset* knownData(const CharsetData* data, NlsContext* ctx);
// Fills a handle for a set: its fields, class table offset and registry pointer. The
// collation fields are left as they are.
void fillHandle(const Charset& cs, CharsetHandle* handle);

// A string decoded to UTF-16. offsets has units.size() + 1 entries: offsets[i] is the
// source byte offset of the character that produced unit i (both units of a pair share
// it), and offsets.back() is the number of source bytes decoded. An invalid or cut
// sequence becomes one U+FFFD per byte and clears valid.
struct Utf16Text {
  std::u16string units;
  std::vector<uint32_t> offsets;
  bool valid = true;
  uint32_t firstInvalid = 0;  // when !valid: source offset of the first byte that did not decode
};
// Decodes s; shiftState is the starting mode of a shift-sensitive string (nonzero:
// double-byte). A shift byte belongs to the character after it.
void decode(const Charset& cs, const uint8_t* s, uint64_t length, Utf16Text& out,
            uint32_t shiftState = 0);
// Encodes UTF-16 text in the set, appending to out; a shift-sensitive result ends in
// single-byte mode. Returns false at the first character the set cannot encode (or a lone
// surrogate), with *badIndex its unit index; out then holds what was encoded before it.
bool encode(const Charset& cs, const char16_t* units, size_t count, std::string& out,
            size_t* badIndex = nullptr);

// A collation opened by a session: immutable, cached for the life of the process.
struct Collation;
// Opens (or finds) the collation for a BCP 47 tag; null when ICU cannot open it. The id is
// nonzero and stable for the process; csFlags2 receives the bits a linguistic session sets.
const Collation* openCollation(const char* tag, uint16_t* collationId, uint32_t* csFlags2);
const char* collationTag(const Collation* collation);
// The collation a session opened with this id (lxhnmod switches a handle copy to it); null
// for an id no session opened. csFlags2 receives its bits as openCollation gives them.
const Collation* collationById(uint16_t collationId, uint32_t* csFlags2);
inline const Collation* collationOf(const CharsetHandle* handle) {
  return static_cast<const Collation*>(handle->nlsCollation);
}

}  // namespace lxnls

#endif  // LXKNLS_INTERNAL_H
