// Private to the registry and the codecs: the per-set tables behind decode and encode.
#ifndef LXKNLS_REGISTRY_CODEC_H
#define LXKNLS_REGISTRY_CODEC_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "internal.h"

namespace lxnls {

inline constexpr uint32_t kNoChar = 0xFFFFFFFFu;

// A from-Unicode entry: (byte length << 24) | the bytes, big-endian; 0 when unmapped.
inline uint32_t packedLength(uint32_t e) {
  return e >> 24;
}
inline uint32_t packedBytes(uint32_t e) {
  return e & 0xFFFFFFu;
}

// Tables of a set behind an ICU converter (single-byte, multibyte, EBCDIC mixed). Built
// from the converter: the one-byte characters and the from-Unicode direction when the
// registry is built, the tables of two- and three-byte sequences on first use.
struct Codec {
  uint8_t width[256] = {};        // character length by lead byte (EBCDIC mixed: 1)
  uint32_t single[256] = {};      // code point of a one-byte character, or kNoChar
  std::vector<uint32_t> fromBmp;  // 65536 packed entries
  std::unordered_map<uint32_t, uint32_t> fromSupp;  // code point above U+FFFF -> packed
  bool wideSingle = false;  // some one-byte character is above U+FFFF (two units a byte)
  bool asciiSame = false;   // every byte below 0x80 is a one-byte character of that code

  // Sequences of two bytes (EBCDIC mixed: double-byte mode), indexed by (b1 << 8) | b2,
  // and of three bytes per lead, indexed by (b2 << 8) | b3; kNoChar when undefined.
  struct Multi {
    std::vector<uint32_t> pairs;
    std::unordered_map<uint32_t, std::vector<uint32_t>> triples;
  };
  // Built on first use; later calls read the published pointer only.
  const Multi& multi(const Charset& cs) const {
    const Multi* m = ready_.load(std::memory_order_acquire);
    return m ? *m : buildMulti(cs);
  }

 private:
  const Multi& buildMulti(const Charset& cs) const;
  mutable std::once_flag once_;
  mutable Multi multi_;
  mutable std::atomic<const Multi*> ready_{nullptr};
};

// The codec of an ICU-based set; null for sets the platform codes itself.
const Codec* codecOf(const Charset& cs);

// UTF-EBCDIC: the byte of an I8 value and back.
uint8_t utfeFromI8(uint8_t i8);
uint8_t utfeToI8(uint8_t b);
// Byte length of a UTF-EBCDIC sequence by its first byte; 0 for a continuation byte or an
// unused lead.
uint32_t utfeLength(uint8_t lead);
// Encodes one UTF-16 code unit in UTF-EBCDIC; returns its length (1 to 4).
uint32_t utfeEncodeUnit(uint32_t unit, uint8_t* out);

}  // namespace lxnls

#endif  // LXKNLS_REGISTRY_CODEC_H
