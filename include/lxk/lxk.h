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

// UPPER and LOWER: options carry LXK_CASE_UPPER or LXK_CASE_LOWER, and 0x1 for
// linguistic conversion (0x40 byte semantics). Returns the result length; status 6 when
// the output was cut. reserved is not read.
LXK_EXPORT uint64_t lxkToUL(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                            uint32_t options, const void* reserved, const CharsetHandle* handle,
                            NlsContext* ctx);
// INITCAP: the first letter or digit of each word upper-cased, the rest lower-cased.
// Without an output buffer: *errorCode 2 (when given), status 6, length 0.
LXK_EXPORT uint64_t lxkInitcap(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                               uint32_t* errorCode, const CharsetHandle* handle, NlsContext* ctx);
// TRIM, LTRIM, RTRIM: removes leading (options 0x1), trailing (0x2) or both (exactly 4)
// characters of the trim set (null or empty: the set's space). Returns a pointer to the
// result: into src when out is null or outCap 0, else out; *outLen its length. *errorCode:
// 6 on a cut, 256 for a set of more than one character under 0x4.
LXK_EXPORT const void* lxkTrim(uint64_t* outLen, void* out, uint64_t outCap, const void* src,
                               uint64_t srcLen, const void* set, uint64_t setLen, uint32_t options,
                               uint32_t* errorCode, const CharsetHandle* handle, NlsContext* ctx);
// LPAD (options 0x1) and RPAD: the string padded with copies of pad (empty: the set's
// space) or cut to target display columns. Returns the bytes written; *errorCode 2 when a
// closing shift-in byte does not fit.
LXK_EXPORT uint64_t lxkPad(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                           const void* pad, uint64_t padLen, uint64_t target, uint32_t options,
                           uint32_t* errorCode, const CharsetHandle* handle, NlsContext* ctx);
// Concatenation of two strings, cut at a boundary the set allows when the buffer is too
// small (*errorCode 2, status 6). Returns the bytes written.
LXK_EXPORT uint64_t lxkConcat(void* out, uint64_t capacity, const void* first, uint64_t firstLength,
                              const void* second, uint64_t secondLength, uint32_t* errorCode,
                              const CharsetHandle* handle, NlsContext* ctx);

#ifdef __cplusplus
}
#endif

#endif  // LXK_LXK_H
