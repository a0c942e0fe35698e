// The session API that liblxk.so exports beside the kernels: opening a CharsetHandle and
// an NlsContext for a character set and an optional collation, listing the registered
// sets, and converting text between UTF-8 and a session's set. The registry behind it is
// built once and immutable, so any number of sessions may be open on any number of
// threads; a handle and its context serve one call at a time.
#ifndef LXK_SESSION_H
#define LXK_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "lxk/lxk.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LXN_OK = 0,
  LXN_UNKNOWN_CHARSET = 1,    // no registered set has that name or id
  LXN_UNKNOWN_COLLATION = 2,  // the collation tag is not one ICU can open
  LXN_INVALID_INPUT = 3,      // the text is not valid in its encoding
  LXN_UNREPRESENTABLE = 4,    // a character has no encoding in the target set
  LXN_NO_ROOM = 5,            // the output buffer is too small
  LXN_NO_MEMORY = 6,          // memory ran out (the set registry could not be built)
  LXN_INTERRUPTED = 7         // the handle's interrupt poll stopped the conversion
};

// Opens a handle and context for a set named by its name (case-insensitive) or decimal
// id, and a collation named by a BCP 47 tag (null or "" means binary comparison).
LXK_EXPORT int lxnOpen(const char* charset, const char* collation, CharsetHandle* handle,
                       NlsContext* ctx);
LXK_EXPORT int lxnOpenById(uint32_t charsetId, const char* collation, CharsetHandle* handle,
                           NlsContext* ctx);
// A short English message for an LXN_* code.
LXK_EXPORT const char* lxnErrorMessage(int code);

// Sets the interrupt poll of a handle (null fn: none), which the kernels and the
// regular-expression engine call every few MiB of work; when it answers nonzero they stop
// early: LXK_STATUS_INTERRUPTED in the context, LXK_RE_ERR_INTERRUPTED from the engine, and
// a result that means nothing (LIKE's 0); lxnFromUtf8 and lxnToUtf8 ask it every 4 MiB and
// answer LXN_INTERRUPTED. A copy of the handle keeps the poll; lxnOpen clears it.
LXK_EXPORT int lxnSetInterrupt(CharsetHandle* handle, LxkInterruptFn fn, void* context);

// The registered sets, in a fixed order.
LXK_EXPORT uint32_t lxnCharsetCount(void);
LXK_EXPORT const char* lxnCharsetName(uint32_t i);
LXK_EXPORT uint32_t lxnCharsetId(uint32_t i);
// Canonical name of a handle's set and the collation tag in force ("" when binary).
LXK_EXPORT const char* lxnHandleCharsetName(const CharsetHandle* handle);
LXK_EXPORT const char* lxnHandleCollation(const CharsetHandle* handle);

// Converts UTF-8 text into the handle's set and back. On success *outLength is the
// length written. On LXN_INVALID_INPUT or LXN_UNREPRESENTABLE, *errorOffset (when given)
// is the byte offset of the offending character in the input. On LXN_NO_ROOM,
// *outLength is the capacity needed. 4 * length + 4 bytes is always enough.
LXK_EXPORT int lxnFromUtf8(const CharsetHandle* handle, const void* in, uint64_t length, void* out,
                           uint64_t capacity, uint64_t* outLength, uint64_t* errorOffset);
LXK_EXPORT int lxnToUtf8(const CharsetHandle* handle, const void* in, uint64_t length, void* out,
                         uint64_t capacity, uint64_t* outLength, uint64_t* errorOffset);

#ifdef __cplusplus
}
#endif

#endif  // LXK_SESSION_H
