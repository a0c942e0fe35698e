// The exported kernels of lxk: character functions of a SQL engine over raw byte strings
// in one character set. Every entry takes pointers with 64-bit byte lengths, output buffer
// and capacity first, the CharsetHandle and NlsContext last, and never throws.
#ifndef LXK_LXK_H
#define LXK_LXK_H

#include <stdint.h>

#include "lxk/records.h"

#if defined(LXK_BUILDING)
#define LXK_EXPORT __attribute__((visibility("default")))
#else
#define LXK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ASCII: the code of the first character (its encoded bytes as a big-endian number), or
// 0 when the string holds no complete first character.
LXK_EXPORT uint32_t lxkAscii(const void* str, uint64_t len, const CharsetHandle* handle,
                             NlsContext* ctx);
// CHR: writes the character with the given code; returns the bytes written, 0 if none.
LXK_EXPORT uint64_t lxkChr(void* out, uint64_t cap, uint32_t code, const CharsetHandle* handle,
                           NlsContext* ctx);

// ---- LIKE and its pattern prefix ----

// ---- INSTR, SUBSTR, REPLACE, TRANSLATE ----

// ---- UPPER, LOWER, INITCAP, TRIM, LPAD, RPAD, CONCAT ----

#ifdef __cplusplus
}
#endif

#endif  // LXK_LXK_H
