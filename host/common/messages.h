// Error texts, one form for every host: "function: argument: what was wrong". Bytes from
// the input that are not valid UTF-8 appear as \xFF, so that every client can decode the
// message; byte offsets count from 0 and say what they count. Programs may parse these
// texts: keep their wording.
#ifndef LXK_HOST_COMMON_MESSAGES_H
#define LXK_HOST_COMMON_MESSAGES_H

#include <stdint.h>

#include <string>

namespace lxkcommon {

struct Session;

// The bytes as text: well-formed UTF-8 as it stands, every other byte as \xHH.
std::string escaped(const void* p, uint64_t n);

// "fn: argument: what"; without an argument "fn: what".
std::string message(const char* fn, const char* argument, const std::string& what);

// Why text could not be taken into or out of the session's set; what a conversion reported.
enum class Fault {
  None,
  NotUtf8,          // TEXT that is not well-formed UTF-8
  Unrepresentable,  // a character the set has no encoding for
  NotInSet,         // bytes that are not valid in the set
  NoMemory
};
struct TextError {
  Fault fault = Fault::None;
  uint64_t offset = 0;  // of the offending byte, from 0
};

// "not valid UTF-8 at byte 3 of the UTF-8 text (\xFF)", "U+20AC at byte 0 of the UTF-8
// text has no encoding in ISO-8859-1", "not valid SHIFT_JIS at byte 2 of the bytes (\x82)":
// the bytes at the offset, of the sequence that failed, are shown. what names what the
// offset counts in ("the UTF-8 text", "the bytes", "the result").
std::string textFault(const Session& s, const TextError& e, const void* input, uint64_t n,
                      const char* what);
// "value 3000000000 is out of range (-2147483648 to 2147483647)".
std::string outOfRange(const std::string& value, int64_t lo, int64_t hi);
// "longer than the length limit (1000000000 bytes)".
std::string tooLarge(uint64_t limit);

}  // namespace lxkcommon

#endif  // LXK_HOST_COMMON_MESSAGES_H
