// What the regular-expression engine's codes mean, for every host's error messages.
#ifndef LXK_HOST_COMMON_REGEXP_H
#define LXK_HOST_COMMON_REGEXP_H

#include <stdint.h>

#include <string>

#include "lxk/records.h"

namespace lxkcommon {

// What an engine code means; limits names the host's way to set the engine's limits.
inline std::string engineMessage(int32_t code, const char* limits = "nls_regexp_limits") {
  switch (code) {
    case LXK_RE_ERR_NO_MEMORY:
      return "out of memory";
    case LXK_RE_ERR_BACKREF:
      return "back reference to a group that does not exist";
    case LXK_RE_ERR_PAREN:
      return "unmatched parenthesis";
    case LXK_RE_ERR_BRACKET:
      return "unmatched bracket";
    case LXK_RE_ERR_GROUP:
      return "a group the engine cannot take (look-behind needs a bounded length)";
    case LXK_RE_ERR_SET:
      return "invalid range or operator in a bracket expression";
    case LXK_RE_ERR_CLASS:
      return "unknown character class or property";
    case LXK_RE_ERR_INTERVAL:
      return "invalid repetition count";
    case LXK_RE_ERR_TOO_LONG:
      return "pattern too long or too complex";
    case LXK_RE_ERR_SYNTAX:
      return "invalid escape or misplaced quantifier";
    case LXK_RE_ERR_TIME_LIMIT:
      return "time limit exceeded (see " + std::string(limits) + ")";
    case LXK_RE_ERR_STACK_LIMIT:
      return "stack limit exceeded (see " + std::string(limits) + ")";
    case LXK_RE_ERR_DATA:
      return "not text of the character set, or a read that failed";
    case LXK_RE_ERR_INTERRUPTED:
      return "interrupted";
    default:
      return "internal error in the regular-expression engine";
  }
}

// The engine code a status holds, or 0.
inline int32_t engineCode(uint32_t status) {
  return lxkRegexpStatusCode(status);
}

}  // namespace lxkcommon

#endif  // LXK_HOST_COMMON_REGEXP_H
