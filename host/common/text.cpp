/*
 * Converts UTF-8 into the session set's bytes in the caller's buffer, passing back either the
 * bytes or a fault with its offset.
 */
#include "text.h"

namespace lxkcommon {

bool convertIn(const Session& s, const uint8_t* p, uint64_t n, Buffer& buf, Bytes& out,
               TextError& e) {
  // Four bytes a UTF-8 byte, and four more, always suffice.
  const uint64_t capacity = 4 * n + 4;
  uint8_t* room = buf.room(capacity);
  if (!room) {
    e = {Fault::NoMemory, 0};
    return false;
  }
  uint64_t written = 0, offset = 0;
  const int rc = lxnFromUtf8(&s.handle, p, n, room, capacity, &written, &offset);
  if (rc != LXN_OK) {
    e = {rc == LXN_UNREPRESENTABLE ? Fault::Unrepresentable : Fault::NotUtf8, offset};
    return false;
  }
  // Set only on success; it points into buf and owns nothing.
  out = {room, written};
  return true;
}

}  // namespace lxkcommon
