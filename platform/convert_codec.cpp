// Decoding any registered set to UTF-16 with the source byte offset of every unit, and
// encoding UTF-16 back. Sets behind an ICU converter use tables built from it; the Unicode
// sets and UTF-EBCDIC are coded here. A sequence that does not decode gives U+FFFD for its
// first byte and decoding resumes at the next byte, except in sets whose lead byte fixes the
// length: there the whole sequence becomes U+FFFDs unless the next byte is a character of
// its own (so an ASCII byte after a stray lead byte survives, as in ICU).
#include "frame/simd.h"
#include "registry_codec.h"

#if defined(LXK_SSE2)
#include <emmintrin.h>
#endif

namespace lxnls {

namespace {

// Writes units and their offsets by index into storage sized for the worst case.
struct Out {
  Utf16Text& t;
  char16_t* units;
  uint32_t* offsets;
  size_t n = 0;
  void unit(uint32_t u, uint64_t at) {
    units[n] = static_cast<char16_t>(u);
    offsets[n] = static_cast<uint32_t>(at);
    ++n;
  }
  void cp(uint32_t c, uint64_t at) {
    if (c > 0xFFFF) {
      unit(0xD7C0 + (c >> 10), at);
      unit(0xDC00 | (c & 0x3FF), at);
    } else {
      unit(c, at);
    }
  }
  void bad(uint64_t at, uint64_t n = 1) {
    if (t.valid) t.firstInvalid = static_cast<uint32_t>(at);
    for (uint64_t i = 0; i < n; ++i) unit(0xFFFD, at + i);
    t.valid = false;
  }
};

inline bool isCont(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// UTF-8 sequence at s[i]: its code point and length, or length 0 when it is not a valid
// sequence. pairs: three-byte surrogate halves are accepted (and four-byte forms refused).
inline uint32_t utf8At(const uint8_t* s, uint64_t n, uint64_t i, bool pairs, uint32_t* cp) {
  uint8_t b = s[i];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  uint64_t left = n - i;
  if (b >= 0xC2 && b <= 0xDF) {
    if (left < 2 || !isCont(s[i + 1])) return 0;
    *cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3 || !isCont(s[i + 1]) || !isCont(s[i + 2])) return 0;
    if (b == 0xE0 && s[i + 1] < 0xA0) return 0;
    if (b == 0xED && s[i + 1] >= 0xA0 && !pairs) return 0;
    *cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
    return 3;
  }
  if (!pairs && b >= 0xF0 && b <= 0xF4) {
    if (left < 4 || !isCont(s[i + 1]) || !isCont(s[i + 2]) || !isCont(s[i + 3])) return 0;
    if (b == 0xF0 && s[i + 1] < 0x90) return 0;
    if (b == 0xF4 && s[i + 1] >= 0x90) return 0;
    *cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
          (s[i + 3] & 0x3Fu);
    return 4;
  }
  return 0;
}

// A UTF-EBCDIC code unit at s[i]: its value and length, or 0.
inline uint32_t utfeAt(const uint8_t* s, uint64_t n, uint64_t i, uint32_t* unit) {
  uint32_t w = utfeLength(s[i]);
  if (w == 0 || w > n - i) return 0;
  uint8_t lead = utfeToI8(s[i]);
  if (w == 1) {
    *unit = lead;
    return 1;
  }
  uint32_t v = lead & (w == 2 ? 0x1Fu : w == 3 ? 0x0Fu : 0x07u);
  for (uint32_t k = 1; k < w; ++k) {
    uint8_t c = utfeToI8(s[i + k]);
    if (c < 0xA0 || c > 0xBF) return 0;
    v = (v << 5) | (c & 0x1Fu);
  }
  if ((w == 3 && v < 0x400) || (w == 4 && v < 0x4000)) return 0;  // overlong
  *unit = v;
  return w;
}

inline bool isHigh(uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLow(uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

void decodeUtf8(const uint8_t* s, uint64_t n, Out& o, bool pairs) {
  for (uint64_t i = 0; i < n;) {
    uint32_t cp;
    uint32_t w = utf8At(s, n, i, pairs, &cp);
    if (w == 0) {
      o.bad(i);
      ++i;
      continue;
    }
    if (pairs && w == 3 && (cp & 0xF800) == 0xD800) {
      uint32_t low;
      if (!isHigh(cp) || i + 3 >= n || utf8At(s, n, i + 3, true, &low) != 3 || !isLow(low)) {
        o.bad(i);  // a half without its partner
        ++i;
        continue;
      }
      o.unit(cp, i);
      o.unit(low, i);
      i += 6;
      continue;
    }
    o.cp(cp, i);
    i += w;
  }
}

void decodeUtfe(const uint8_t* s, uint64_t n, Out& o) {
  for (uint64_t i = 0; i < n;) {
    uint32_t u;
    uint32_t w = utfeAt(s, n, i, &u);
    if (w == 0) {
      o.bad(i);
      ++i;
      continue;
    }
    if ((u & 0xF800) == 0xD800) {
      uint32_t low;
      uint32_t w2 = isHigh(u) && i + w < n ? utfeAt(s, n, i + w, &low) : 0;
      if (w2 == 0 || !isLow(low)) {
        o.bad(i);
        ++i;
        continue;
      }
      o.unit(u, i);
      o.unit(low, i);
      i += w + w2;
      continue;
    }
    o.unit(u, i);
    i += w;
  }
}

// UTF-16 in either byte order; both units of a pair carry the offset of the first.
void decodeUtf16(const uint8_t* s, uint64_t n, Out& o, bool bigEndian) {
  auto at = [&](uint64_t i) -> uint32_t {
    return bigEndian ? (uint32_t(s[i]) << 8) | s[i + 1] : (uint32_t(s[i + 1]) << 8) | s[i];
  };
  uint64_t i = 0;
  for (; i + 1 < n;) {
    uint32_t u = at(i);
    if ((u & 0xF800) != 0xD800) {
      o.unit(u, i);
      i += 2;
      continue;
    }
    if (isHigh(u) && i + 3 < n && isLow(at(i + 2))) {
      o.unit(u, i);
      o.unit(at(i + 2), i);
      i += 4;
      continue;
    }
    o.bad(i, 2);
    i += 2;
  }
  if (i < n) o.bad(i);
}

void decodeUcs2(const uint8_t* s, uint64_t n, Out& o) {
  uint64_t i = 0;
  for (; i + 1 < n; i += 2) {
    uint32_t u = (uint32_t(s[i]) << 8) | s[i + 1];
    if ((u & 0xF800) == 0xD800) {
      o.bad(i, 2);
    } else {
      o.unit(u, i);
    }
  }
  if (i < n) o.bad(i);
}

void decodeUtf32(const uint8_t* s, uint64_t n, Out& o) {
  uint64_t i = 0;
  for (; i + 3 < n; i += 4) {
    uint32_t c =
        (uint32_t(s[i]) << 24) | (uint32_t(s[i + 1]) << 16) | (uint32_t(s[i + 2]) << 8) | s[i + 3];
    if (c > 0x10FFFF || (c & 0xFFFFF800) == 0xD800) {
      o.bad(i, 4);
    } else {
      o.cp(c, i);
    }
  }
  if (i < n) o.bad(i, n - i);
}

// In a set whose bytes below 0x80 are those characters: the run of such bytes at s[i]
// written out sixteen a step, while sixteen bytes are left; returns where it ends. Each
// byte before i gave at most one unit, so sixteen more units fit.
inline uint64_t asciiRun(const Codec& k, const uint8_t* s, uint64_t i, uint64_t n, Out& o) {
#if defined(LXK_SSE2)
  if (!k.asciiSame) return i;
  const __m128i zero = _mm_setzero_si128(), four = _mm_set1_epi32(4);
  while (n - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    char16_t* u = o.units + o.n;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + 8), _mm_unpackhi_epi8(v, zero));
    __m128i at = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(i)), _mm_setr_epi32(0, 1, 2, 3));
    uint32_t* f = o.offsets + o.n;
    for (int q = 0; q < 4; ++q, at = _mm_add_epi32(at, four))
      _mm_storeu_si128(reinterpret_cast<__m128i*>(f + 4 * q), at);
    // Units past the run are written over by what follows.
    const unsigned run = high ? static_cast<unsigned>(__builtin_ctz(high)) : 16;
    o.n += run;
    i += run;
    if (run < 16) break;
  }
#else
  (void)k, (void)s, (void)n, (void)o;
#endif
  return i;
}

void decodeSingle(const Codec& k, const uint8_t* s, uint64_t n, Out& o) {
  for (uint64_t i = 0; i < n; ++i) {
    if (s[i] < 0x80 && (i = asciiRun(k, s, i, n, o)) == n) break;
    uint32_t c = k.single[s[i]];
    if (c == kNoChar) {
      o.bad(i);
    } else {
      o.cp(c, i);
    }
  }
}

void decodeMultibyte(const Charset& cs, const Codec& k, const uint8_t* s, uint64_t n, Out& o) {
  const Codec::Multi* m = nullptr;
  for (uint64_t i = 0; i < n;) {
    uint8_t b = s[i];
    if (b < 0x80 && (i = asciiRun(k, s, i, n, o)) == n) break;
    b = s[i];
    uint32_t w = k.width[b];
    if (w == 1) {
      uint32_t c = k.single[b];
      if (c == kNoChar) {
        o.bad(i);
      } else {
        o.cp(c, i);
      }
      ++i;
      continue;
    }
    if (w > n - i) {  // cut short by the end
      o.bad(i, n - i);
      break;
    }
    if (!m) m = &k.multi(cs);
    uint32_t c = kNoChar;
    if (w == 2) {
      c = m->pairs[(uint32_t(b) << 8) | s[i + 1]];
    } else {
      auto it = m->triples.find(b);
      if (it != m->triples.end()) c = it->second[(uint32_t(s[i + 1]) << 8) | s[i + 2]];
    }
    if (c != kNoChar) {
      o.cp(c, i);
      i += w;
      continue;
    }
    uint8_t next = s[i + 1];
    if (k.width[next] == 1 && k.single[next] != kNoChar) {
      o.bad(i);
      ++i;
    } else {
      o.bad(i, w);
      i += w;
    }
  }
}

void decodeShift(const Charset& cs, const Codec& k, const uint8_t* s, uint64_t n, Out& o,
                 bool dbcs) {
  const Codec::Multi* m = nullptr;
  const uint8_t so = cs.shiftOutByte, si = cs.shiftInByte;
  uint64_t start = UINT64_MAX;  // first shift byte before the next character
  for (uint64_t i = 0; i < n;) {
    uint8_t b = s[i];
    if (b == so || b == si) {
      dbcs = b == so;
      if (start == UINT64_MAX) start = i;
      ++i;
      continue;
    }
    uint64_t at = start == UINT64_MAX ? i : start;
    start = UINT64_MAX;
    if (!dbcs) {
      uint32_t c = k.single[b];
      if (c == kNoChar) {
        o.bad(at);
      } else {
        o.cp(c, at);
      }
      ++i;
      continue;
    }
    if (i + 1 >= n || s[i + 1] == so || s[i + 1] == si) {  // half a double-byte character
      o.bad(at);
      ++i;
      continue;
    }
    if (!m) m = &k.multi(cs);
    uint32_t c = m->pairs[(uint32_t(b) << 8) | s[i + 1]];
    if (c == kNoChar) {
      o.bad(at);
      o.bad(i + 1);
    } else {
      o.cp(c, at);
    }
    i += 2;
  }
}

// ---- Encoding ----

inline void putPacked(std::string& out, uint32_t e) {
  uint32_t len = packedLength(e), v = packedBytes(e);
  for (uint32_t k = len; k-- > 0;) out.push_back(static_cast<char>(v >> (8 * k)));
}

inline void putUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void decode(const Charset& cs, const uint8_t* s, uint64_t length, Utf16Text& out,
            uint32_t shiftState) {
  out.valid = true;
  out.firstInvalid = 0;
  // At most one unit a byte, except a set with a one-byte character above U+FFFF.
  const Codec* k = codecOf(cs);
  size_t cap = s ? static_cast<size_t>(length) * (k && k->wideSingle ? 2 : 1) : 0;
  out.units.resize(cap);
  out.offsets.resize(cap + 1);
  Out o{out, out.units.data(), out.offsets.data()};
  if (s || length == 0) {
    switch (cs.kind) {
      case Kind::SingleByte:
        decodeSingle(*k, s, length, o);
        break;
      case Kind::Multibyte:
        decodeMultibyte(cs, *k, s, length, o);
        break;
      case Kind::ShiftEbcdic:
        decodeShift(cs, *k, s, length, o, shiftState != 0);
        break;
      case Kind::Utf8:
        decodeUtf8(s, length, o, false);
        break;
      case Kind::Utf8Pairs:
        decodeUtf8(s, length, o, true);
        break;
      case Kind::Utfe:
        decodeUtfe(s, length, o);
        break;
      case Kind::Utf16BE:
        decodeUtf16(s, length, o, true);
        break;
      case Kind::Utf16LE:
        decodeUtf16(s, length, o, false);
        break;
      case Kind::Ucs2:
        decodeUcs2(s, length, o);
        break;
      case Kind::Utf32:
        decodeUtf32(s, length, o);
        break;
    }
  }
  out.offsets[o.n] = static_cast<uint32_t>(length);
  out.units.resize(o.n);
  out.offsets.resize(o.n + 1);
}

bool encode(const Charset& cs, const char16_t* units, size_t count, std::string& out,
            size_t* badIndex) {
  const Codec* k = codecOf(cs);
  bool dbcs = false;
  auto fail = [&](size_t i) {
    if (dbcs) out.push_back(static_cast<char>(cs.shiftInByte));
    if (badIndex) *badIndex = i;
    return false;
  };
  for (size_t i = 0; i < count;) {
    uint32_t u = units[i];
    uint32_t c = u;
    size_t n = 1;
    if ((u & 0xF800) == 0xD800) {
      if (!isHigh(u) || i + 1 >= count || !isLow(units[i + 1])) return fail(i);
      c = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      n = 2;
    }
    switch (cs.kind) {
      case Kind::SingleByte:
      case Kind::Multibyte:
      case Kind::ShiftEbcdic: {
        uint32_t e = 0;
        if (c <= 0xFFFF) {
          e = k->fromBmp[c];
        } else {
          auto it = k->fromSupp.find(c);
          if (it != k->fromSupp.end()) e = it->second;
        }
        if (!e || (cs.kind == Kind::SingleByte && packedLength(e) != 1)) return fail(i);
        if (cs.kind == Kind::ShiftEbcdic) {
          bool wide = packedLength(e) == 2;
          if (wide != dbcs)
            out.push_back(static_cast<char>(wide ? cs.shiftOutByte : cs.shiftInByte));
          dbcs = wide;
        }
        putPacked(out, e);
        break;
      }
      case Kind::Utf8:
        putUtf8(out, c);
        break;
      case Kind::Utf8Pairs:
        for (size_t j = 0; j < n; ++j) putUtf8(out, units[i + j]);
        break;
      case Kind::Utfe:
        for (size_t j = 0; j < n; ++j) {
          uint8_t b[4];
          uint32_t w = utfeEncodeUnit(units[i + j], b);
          out.append(reinterpret_cast<const char*>(b), w);
        }
        break;
      case Kind::Utf16BE:
      case Kind::Utf16LE:
        for (size_t j = 0; j < n; ++j) {
          uint32_t v = units[i + j];
          char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v);
          if (cs.kind == Kind::Utf16BE) {
            out.push_back(hi);
            out.push_back(lo);
          } else {
            out.push_back(lo);
            out.push_back(hi);
          }
        }
        break;
      case Kind::Ucs2:
        if (n != 1) return fail(i);
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c));
        break;
      case Kind::Utf32:
        out.push_back(static_cast<char>(c >> 24));
        out.push_back(static_cast<char>(c >> 16));
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c));
        break;
    }
    i += n;
  }
  if (dbcs) out.push_back(static_cast<char>(cs.shiftInByte));
  return true;
}

}  // namespace lxnls
