// Handle queries: the set's id and data, its EBCDIC base, information items, table
// indexes, and switching a handle to another set or linguistic definition.
#include <string.h>

#include <string>

#include "frame/nls.h"
#include "internal.h"

using namespace lxnls;

namespace {

constexpr uint32_t kInfoSpace = 110;    // lxhlinfo: the set's space character
constexpr uint32_t kModCollation = 79;  // lxhnmod: switch the linguistic definition
constexpr uint32_t kNoIndex = 0xFFFF;   // lxpe2i: no set has the id

bool ebcdicBased(const Charset& cs) {
  return cs.kind == Kind::Utfe || cs.kind == Kind::ShiftEbcdic ||
         (cs.kind == Kind::SingleByte && !(cs.csFlags & LXK_CS_ASCII_BASED));
}

}  // namespace

extern "C" {

uint32_t lxhcsn(const CharsetHandle* handle, NlsContext*) {
  const Charset* cs = charsetOf(handle);
  return cs ? cs->id : 0;
}

const CharsetData* lxhci2h(uint32_t charsetId, NlsContext*) {
  const Charset* cs = charsetById(charsetId);
  return cs ? cs->data : nullptr;
}

int lxhebc(const CharsetHandle* handle, NlsContext*) {
  const Charset* cs = charsetOf(handle);
  return cs && ebcdicBased(*cs) ? 1 : 0;
}

// Item 110 writes the set's space character (no shift bytes) and a terminating 0 byte when
// there is room for it; returns the bytes of the character written, 0 when they do not fit.
uint64_t lxhlinfo(const CharsetHandle* handle, uint32_t item, void* buffer, uint64_t bufferLength,
                  NlsContext*) {
  const Charset* cs = charsetOf(handle);
  if (!cs || item != kInfoSpace || !buffer) return 0;
  const char16_t space = u' ';
  std::string bytes;
  if (!encode(*cs, &space, 1, bytes)) return 0;
  if (bytes.size() > bufferLength) return 0;
  memcpy(buffer, bytes.data(), bytes.size());
  if (bytes.size() < bufferLength) static_cast<uint8_t*>(buffer)[bytes.size()] = 0;
  return bytes.size();
}

// Item 79 puts the handle under the linguistic definition with the given collation id (0:
// binary). Returns 1 on success, 0 when the item or the id is unknown (handle unchanged).
int lxhnmod(CharsetHandle* handle, uint32_t value, uint32_t item, uint32_t, NlsContext*) {
  if (!handle || item != kModCollation || value > 0xFFFF) return 0;
  if (value == handle->collationId) return 1;
  if (value == 0) {
    handle->nlsCollation = nullptr;
    handle->collationId = 0;
    handle->csFlags2 = 0;
    return 1;
  }
  uint32_t flags2 = 0;
  const Collation* c = collationById(static_cast<uint16_t>(value), &flags2);
  if (!c) return 0;
  handle->nlsCollation = c;
  handle->collationId = static_cast<uint16_t>(value);
  handle->csFlags2 = flags2;
  return 1;
}

// The index of a set's data in charsetDataTable; 0xFFFF (which lxpcset refuses) and
// *error = 1 when no set has the id.
uint32_t lxpe2i(uint32_t charsetId, const CharsetData* const* charsetDataTable, uint32_t,
                uint32_t* error, uint16_t) {
  const Charset* cs = charsetById(charsetId);
  const NlsGlobalArea* area = globalArea();
  bool ok = cs && (!charsetDataTable || charsetDataTable == area->charsetDataTable);
  if (error) *error = ok ? 0 : 1;
  return ok ? cs->index : kNoIndex;
}

// Switches the handle to the set at index, keeping its collation; 1 on success, 0 (handle
// unchanged) for an index no set has.
int lxpcset(uint32_t index, CharsetHandle* handle, NlsContext*) {
  const Charset* cs = charsetByIndex(index);
  if (!cs || !handle) return 0;
  fillHandle(*cs, handle);
  return 1;
}

}  // extern "C"
