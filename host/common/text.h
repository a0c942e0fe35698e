// Text in and out of the session's set: UTF-8 from the host into the set's bytes, the
// set's bytes back to UTF-8. In an AL32UTF8 session text is not copied: it is checked once
// and used where it lies.
#ifndef LXK_HOST_COMMON_TEXT_H
#define LXK_HOST_COMMON_TEXT_H

#include <stdint.h>

#include "lxk/lxk.h"
#include "lxk/session.h"
#include "messages.h"
#include "session.h"

namespace lxkcommon {

struct Bytes {
  const uint8_t* p = nullptr;
  uint64_t n = 0;
};

// textIn's conversion, once the text is checked: for sets other than AL32UTF8.
bool convertIn(const Session& s, const uint8_t* p, uint64_t n, Buffer& buf, Bytes& out,
               TextError& e);

// UTF-8 text as bytes of the session's set: in AL32UTF8 the text itself once it is checked,
// elsewhere converted into buf. False with e set when the text is not well-formed UTF-8 or
// holds a character the set cannot encode.
inline bool textIn(const Session& s, const uint8_t* p, uint64_t n, Buffer& buf, Bytes& out,
                   TextError& e) {
  const uint64_t bad = lxkUtf8Check(p, n);
  if (bad != n) {
    e = {Fault::NotUtf8, bad};
    return false;
  }
  if (!s.utf8) return convertIn(s, p, n, buf, out, e);
  out = {p, n};
  return true;
}

// Bytes of the session's set as UTF-8, written where room(capacity) says (a pointer to at
// least capacity bytes, null when memory ran out; it may be asked twice, the second time
// for the exact size). Not for AL32UTF8, whose bytes are their own UTF-8.
template <class Room>
bool textOut(const Session& s, const uint8_t* p, uint64_t n, Room&& room, uint64_t& written,
             TextError& e) {
  uint64_t capacity = 2 * n + 16;
  for (int attempt = 0;; ++attempt) {
    uint8_t* out = room(capacity);
    if (!out) {
      e = {Fault::NoMemory, 0};
      return false;
    }
    uint64_t offset = 0;
    const int rc = lxnToUtf8(&s.handle, p, n, out, capacity, &written, &offset);
    if (rc == LXN_OK) return true;
    if (rc == LXN_NO_ROOM && attempt == 0 && written > capacity) {
      capacity = written;
      continue;
    }
    e = {rc == LXN_NO_ROOM ? Fault::NoMemory : Fault::NotInSet, offset};
    return false;
  }
}

// The same into buf (out points there).
inline bool textOut(const Session& s, const uint8_t* p, uint64_t n, Buffer& buf, Bytes& out,
                    TextError& e) {
  uint64_t written = 0;
  uint8_t* at = nullptr;
  if (!textOut(
          s, p, n, [&](uint64_t capacity) { return at = buf.room(capacity); }, written, e))
    return false;
  out = {at, written};
  return true;
}

}  // namespace lxkcommon

#endif  // LXK_HOST_COMMON_TEXT_H
