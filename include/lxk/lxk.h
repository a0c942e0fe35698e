// The exported kernels of lxk: character functions of a SQL engine over raw byte strings
// in one character set. Every entry takes pointers with 64-bit byte lengths, output buffer
// and capacity first, the CharsetHandle and NlsContext last, and never throws.
#ifndef LXK_LXK_H
#define LXK_LXK_H

#include <stdint.h>

#include "lxk/records.h"

// The library's version. The major number is the SONAME's (liblxk.so.MAJOR): it changes
// whenever an exported entry or the layout of a record changes.
#define LXK_VERSION_MAJOR 1
#define LXK_VERSION_MINOR 0
#define LXK_VERSION_PATCH 0
#define LXK_VERSION (LXK_VERSION_MAJOR * 10000 + LXK_VERSION_MINOR * 100 + LXK_VERSION_PATCH)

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

// The offset of the first byte of p[0, n) that begins no well-formed UTF-8 sequence (an
// overlong form, a surrogate, a code point above U+10FFFF, a sequence cut short), or n when
// all of it is well formed. Reads those n bytes only.
LXK_EXPORT uint64_t lxkUtf8Check(const void* p, uint64_t n);

// ---- LIKE and its pattern prefix ----
// LIKE: 1 when the string matches the pattern ('%' any sequence, '_' one character, the
// optional escape makes a following wildcard or escape literal), else 0; also 0 for an
// empty string or pattern. *status (when given) is set to 0, to 256 for a malformed
// pattern, to 512 for a refused escape; the two flag bytes (when given) are set to 0 and
// arguments 8 and 10 are not read. skipTable: optional Quick Search shifts (256 entries)
// for a single-byte pattern of the form head % literal % tail. Options: 0x2 linguistic,
// 0x40 byte-wise, 0x2000 code points, 0x4000 composed characters, 0x100000 escapes
// already validated.
LXK_EXPORT int32_t lxkLike(const void* str, uint64_t strLen, const void* pat, uint64_t patLen,
                           const void* esc, uint64_t escLen, uint8_t* flag1, uint64_t notRead8,
                           uint8_t* flag2, uint64_t notRead10, const int32_t* skipTable,
                           uint32_t options, uint32_t* status, const CharsetHandle* handle,
                           NlsContext* ctx);
// The literal head of a LIKE pattern (escapes removed) into head (at least patLen + 1
// bytes; headCapacity is not read), its byte and character lengths, and the pattern's
// shape: 0x01 no wildcard, 0x06 head then one final '%', 0x0A head then one final '_',
// 0x10 head, wildcard and more, 0x20 begins with a wildcard, 0x40 wildcards only. Returns
// 1 when the head decides the predicate (shape 0x01 or 0x06), else 0; on failure 0 with
// *error (when given) 512 (missing buffer, refused or malformed escape) or 256.
LXK_EXPORT int32_t lxkLikPatPref(const void* pat, uint64_t patLen, const void* esc, uint64_t escLen,
                                 void* head, uint64_t headCapacity, uint64_t* headBytes,
                                 uint64_t* headChars, uint8_t* shape, uint32_t* error,
                                 const CharsetHandle* handle, NlsContext* ctx);

// ---- INSTR, SUBSTR, REPLACE, TRANSLATE ----
// INSTR: the 1-based position, in the unit the set and options select, of the
// occurrence-th occurrence of needle in haystack, searching forward from position or, for
// a negative position, backward from the unit that far from the end (-1: the last unit).
// Occurrences may overlap. 0 when there is none or an argument rules the search out.
LXK_EXPORT int64_t lxkInstr(const void* haystack, uint64_t haystackLength, const void* needle,
                            uint64_t needleLength, int32_t position, uint64_t occurrence,
                            uint32_t options, const CharsetHandle* handle, NlsContext* ctx);
// SUBSTR: the substring at a 1-based position (0 counts as 1, negative counts from the
// end) of length units, in the unit the set and options select. With out, copies into it
// (cut at a character boundary) and returns out; without out, returns a pointer into the
// source (null for some empty results). *outLength receives the substring's byte length.
LXK_EXPORT const uint8_t* lxkSubstr(uint64_t* outLength, void* out, uint64_t outCapacity,
                                    const void* source, uint64_t sourceLength, int32_t position,
                                    int32_t length, uint32_t options, uint32_t* reserved,
                                    const CharsetHandle* handle, NlsContext* ctx);
// REPLACE: replaces every occurrence of search in src by replacement into out (at most
// outCap bytes); status 6 when the output was cut. A nonzero charsetId names the set of
// the strings: the handle is switched to it for the call and restored byte for byte
// before returning; an unusable id gives 0 with *errorCode = 1 (when errorCode is given).
LXK_EXPORT uint64_t lxkReplace(void* out, uint64_t outCap, const void* src, uint64_t srcLength,
                               const void* search, uint64_t searchLength, const void* replacement,
                               uint64_t replacementLength, uint16_t charsetId, uint32_t* errorCode,
                               CharsetHandle* handle, NlsContext* ctx);
// TRANSLATE: every source character found in the from-list becomes the to-list character
// at the same index (removed when the to-list is shorter); the first occurrence in the
// from-list decides. Returns the bytes written; status 6 when the output filled.
LXK_EXPORT int64_t lxkTranslate(void* out, uint64_t outCapacity, const void* source,
                                uint64_t sourceLength, const void* from, uint64_t fromLength,
                                const void* to, uint64_t toLength, const CharsetHandle* handle,
                                NlsContext* ctx);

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

// ---- ASCIISTR, UNISTR, the conversion test ----
// ASCIISTR: every ASCII character but the backslash as it is, every other character as
// its UTF-16 code units, each written \XXXX (upper-case digits). srcCharsetId 0: the source
// is in the handle's set; 2000 or 871 name the source's set; any other id gives *errorCode
// 1 (when given) and status 32. Status 6 when the output is full (never inside an escape
// or a surrogate pair), 32 for a character with no UTF-16 form; the status is not cleared.
// In sets that are not ASCII-compatible, ASCII is decided by the Unicode value and the
// escapes are written in the set's own characters. Returns the bytes written.
LXK_EXPORT int64_t lxkAsciistr(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                               uint32_t srcCharsetId, uint32_t* errorCode,
                               const CharsetHandle* handle, NlsContext* ctx);
// UNISTR: the source (in srcHandle's set) with every \XXXX read as one UTF-16 code unit
// and \\ as one backslash, written in 2000 (AL16UTF16) or 871 (UTF8); targetCharsetId 0
// means targetHandle's set. *errorCode (when given): 1 refused id (status 32), 2 output full
// (status 6), 16 malformed escape (status unchanged). ctx->charCount: characters written.
// Returns the bytes written.
LXK_EXPORT uint64_t lxkUnistr(void* out, uint64_t outCap, const void* src, uint64_t srcLen,
                              uint32_t targetCharsetId, uint32_t* errorCode,
                              const CharsetHandle* srcHandle, const CharsetHandle* targetHandle,
                              NlsContext* ctx);
// The conversion test: 0 when converting the source into the target keeps every byte, the
// converted byte length when it changes bytes without loss, minus that length when a
// character would be lost. mode 1: trailing replacement characters (spaces) do not count.
// Status 8 for a pair it does not test, 34 for a cut last character; processedLength: the
// source bytes examined; convFlags 1000 when the source holds U+FFFD. The result saturates
// at INT32_MAX and INT32_MIN for converted lengths of 2 GiB or more; processedLength stays
// exact.
LXK_EXPORT int32_t lxkCSConvTest(const CharsetData* target, const void* source,
                                 const CharsetData* sourceData, uint64_t sourceLength, uint8_t mode,
                                 NlsContext* ctx);
// ---- REGEXP ----
// Compiles a pattern with match parameters (c, i, n, m, x; of c and i the later wins):
// what lxregcomp returns, or -14 with the record zeroed for any other byte.
LXK_EXPORT int32_t lxkRegexpComp(RegexpPattern* pattern, const void* patternBytes,
                                 uint64_t patternLength, uint16_t collationOverride,
                                 const void* params, uint64_t paramCount, uint32_t baseFlags,
                                 const RegexpSettings* settings, const CharsetHandle* handle,
                                 NlsContext* ctx);
// 1 when the compiled pattern serves these match parameters, collation and handle.
LXK_EXPORT int32_t lxkRegexpReusable(const RegexpPattern* pattern, const void* patternBytes,
                                     uint64_t patternLength, uint16_t collation, const void* params,
                                     uint64_t paramCount, uint32_t baseFlags,
                                     const RegexpSettings* settings, const CharsetHandle* handle);
LXK_EXPORT int32_t lxkRegexpFree(RegexpPattern* pattern, uint32_t flags,
                                 const CharsetHandle* handle, NlsContext* ctx);
// The SQL error number of an engine code (0 for 0 and 1).
LXK_EXPORT int32_t lxkRegexpErr(int32_t code);
// Every form below answers 0 when nothing matches or an argument rules the call out; an
// engine error, a limit, a failed allocation or callback also gives 0, with a nonzero
// status (LXK_STATUS_REGEXP - code) in the context.
LXK_EXPORT int32_t lxkRegexpLike(const RegexpPattern* pattern, const void* string, uint64_t length,
                                 const CharsetHandle* handle, NlsContext* ctx);
LXK_EXPORT int32_t lxkRegexpLikeLob(const RegexpPattern* pattern, const LobAccess* lob,
                                    const CharsetHandle* handle, NlsContext* ctx);
LXK_EXPORT uint64_t lxkRegexpCount(const RegexpPattern* pattern, const void* string,
                                   uint64_t length, uint32_t position, const CharsetHandle* handle,
                                   NlsContext* ctx);
LXK_EXPORT uint64_t lxkRegexpCountLob(const RegexpPattern* pattern, const LobAccess* lob,
                                      uint32_t position, const CharsetHandle* handle,
                                      NlsContext* ctx);
// The start (returnOption 0) or one past the end of the occurrence-th match or of its
// sub-expression, as a 1-based character position.
LXK_EXPORT uint64_t lxkRegexpInstrNSub(const RegexpPattern* pattern, const void* string,
                                       uint64_t length, uint32_t position, uint32_t occurrence,
                                       uint16_t subexpression, uint16_t returnOption,
                                       const CharsetHandle* handle, NlsContext* ctx);
LXK_EXPORT uint64_t lxkRegexpInstrLobNSub(const RegexpPattern* pattern, const LobAccess* lob,
                                          uint32_t position, uint32_t occurrence,
                                          uint16_t subexpression, uint16_t returnOption,
                                          const CharsetHandle* handle, NlsContext* ctx);
// The occurrence-th match (or its sub-expression): with no buffer (*out null or capacity
// 0) *out points into the string; else it is copied into *out, cut at a character
// boundary with status 6 when it does not fit. Returns its byte length.
LXK_EXPORT uint64_t lxkRegexpSubstrNSub(const RegexpPattern* pattern, uint8_t** out,
                                        uint64_t capacity, const void* string, uint64_t length,
                                        uint32_t position, uint32_t occurrence,
                                        uint16_t subexpression, const CharsetHandle* handle,
                                        NlsContext* ctx);
LXK_EXPORT uint64_t lxkRegexpSubstrLobNSub(const RegexpPattern* pattern, const LobAccess* lob,
                                           uint32_t position, uint32_t occurrence,
                                           uint16_t subexpression, const CharsetHandle* handle,
                                           NlsContext* ctx);
// Replaces the occurrence-th match (0: every match) from position on. The result goes into
// the caller's buffer (*out, capacity) or into memory from allocFn (null: the pattern's).
LXK_EXPORT uint64_t lxkRegexpReplace(const RegexpPattern* pattern, uint8_t** out, uint64_t capacity,
                                     const void* string, uint64_t length, const void* replacement,
                                     uint64_t replacementLength, uint32_t position,
                                     uint32_t occurrence, LxkAllocFn allocFn, void* allocContext,
                                     const CharsetHandle* handle, NlsContext* ctx);
LXK_EXPORT uint64_t lxkRegexpReplaceLob(const RegexpPattern* pattern, const LobAccess* lob,
                                        const void* replacement, uint64_t replacementLength,
                                        uint32_t position, uint32_t occurrence,
                                        const CharsetHandle* handle, NlsContext* ctx);

#ifdef __cplusplus
}
#endif

#endif  // LXK_LXK_H
