/*
 * Builds error texts from a failure's kind, its byte offset and the input it happened in.
 * textFault picks the wording and calls on helpers that show either the raw bytes at the offset or
 * the code point there, while message puts the function and argument in front. Everything is
 * returned as a new string, and no state is kept between calls.
 */
#include "messages.h"

#include <stdio.h>

#include "lxk/lxk.h"
#include "session.h"

namespace lxkcommon {

std::string escaped(const void* p, uint64_t n) {
  const auto* s = static_cast<const uint8_t*>(p);
  std::string out;
  uint64_t i = 0;
  while (i < n) {
    // The check's result is taken as the length of the well-formed run from i. If the run stops
    // early, one byte is escaped and checking resumes after it, so each round advances and the
    // loop ends.
    const uint64_t good = lxkUtf8Check(s + i, n - i);
    out.append(reinterpret_cast<const char*>(s + i), good);
    i += good;
    if (i < n) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", s[i]);
      out += hex;
      ++i;
    }
  }
  return out;
}

std::string message(const char* fn, const char* argument, const std::string& what) {
  std::string m = fn;
  m += ": ";
  if (argument && *argument) {
    m += argument;
    m += ": ";
  }
  return m + what;
}

namespace {

// The code point of the well-formed UTF-8 sequence at s[i].
uint32_t codePointAt(const uint8_t* s, uint64_t n, uint64_t i) {
  if (i >= n) return 0;
  const uint8_t b = s[i];
  if (b < 0x80) return b;
  const uint32_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // The mask keeps the lead byte's payload bits. For E2 82 AC, len is 3 and the mask 0x0F: 2, then
  // 0x82, then 0x20AC.
  uint32_t cp = b & (0x3F >> (len - 1));
  // The i + k < n test keeps a sequence cut short by the end of the input from being read past it.
  for (uint32_t k = 1; k < len && i + k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
  return cp;
}

// The bytes from the offset that a reader needs to see what failed: up to four, fewer at
// the end.
std::string around(const uint8_t* s, uint64_t n, uint64_t at) {
  if (at >= n) return "the end";
  const uint64_t k = n - at < 4 ? n - at : 4;
  std::string out;
  for (uint64_t i = 0; i < k; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02X", s[at + i]);
    out += hex;
  }
  return out;
}

}  // namespace

// input must be the very bytes e.offset counts in, and UTF-8 for Unrepresentable, because the code
// point is decoded from them. NoMemory and None do not look at input.
std::string textFault(const Session& s, const TextError& e, const void* input, uint64_t n,
                      const char* what) {
  const auto* p = static_cast<const uint8_t*>(input);
  const std::string at = "at byte " + std::to_string(e.offset) + " of " + what;
  switch (e.fault) {
    case Fault::NotUtf8:
      return "not valid UTF-8 " + at + " (" + around(p, n, e.offset) + ")";
    case Fault::Unrepresentable: {
      char cp[16];
      snprintf(cp, sizeof cp, "U+%04X", codePointAt(p, n, e.offset));
      return std::string(cp) + " " + at + " has no encoding in " + s.charset;
    }
    case Fault::NotInSet:
      return "not valid " + s.charset + " " + at + " (" + around(p, n, e.offset) + ")";
    case Fault::NoMemory:
      return "out of memory";
    case Fault::None:
      break;
  }
  return "";
}

std::string outOfRange(const std::string& value, int64_t lo, int64_t hi) {
  return "value " + value + " is out of range (" + std::to_string(lo) + " to " +
         std::to_string(hi) + ")";
}

std::string tooLarge(uint64_t limit) {
  return "longer than the length limit (" + std::to_string(limit) + " bytes)";
}

}  // namespace lxkcommon
