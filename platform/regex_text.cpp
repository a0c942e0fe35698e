// A UText over text in any registered set, decoded chunk by chunk with decode(). Native
// indexes are source byte offsets; a character's native start is its first byte, or in the
// EBCDIC mixed sets the first of the shift bytes before it (decode gives a shift byte to
// the character after it). A chunk starts at a character boundary whose shift state is
// known: found from the previous chunk when reading on, else by syncing back from the
// wanted offset (continuation bytes, the last byte that cannot lead a character, the last
// shift byte), so that a search from an offset never decodes what lies before it.
#include "regex_text.h"

#include <string.h>

#include <algorithm>

#include "registry_codec.h"

namespace lxnls {

namespace {

constexpr int64_t kBytes =
    4000;                       // source bytes a chunk covers at most (its end: the next character)
constexpr int64_t kFirst = 32;  // a fresh text's first chunk: a search from an offset that
                                // finds its match at once decodes little
constexpr int64_t kMargin = 8;  // decoded beyond kBytes, so that the cut character is whole
constexpr int32_t kUnits = static_cast<int32_t>(kBytes + kMargin);  // units <= bytes decoded

// The UText's own chunk (in its extra space; plain data, nothing to destroy).
struct Extra {
  UChar units[kUnits + 2];
  int64_t native[kUnits + 3];  // native index of each unit (a pair's units share it), + limit
  uint32_t startState, limitState;
  int64_t window;  // bytes the next chunk covers: doubles while reading on, up to kBytes
  bool loaded;
  uint8_t raw[kBytes + kMargin];  // large objects: the bytes of the chunk's window
};

const RegexSource& sourceOf(const UText* ut) {
  return *static_cast<const RegexSource*>(ut->context);
}
Extra& extraOf(UText* ut) {
  return *static_cast<Extra*>(ut->pExtra);
}

thread_local Utf16Text tScratch;  // decode's output, copied into a chunk at once
thread_local uint64_t tDecoded = 0;
thread_local uint64_t tPrefiltered = 0;

inline bool isHighHalf(const uint8_t* p) {
  return p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xAF;
}
inline bool isLowHalf(const uint8_t* p) {
  return p[0] == 0xED && p[1] >= 0xB0 && p[1] <= 0xBF;
}

// Offset of the last shift byte in s[from, to), or -1.
int64_t lastShift(const RegexSource& s, const uint8_t* b, int64_t from, int64_t to) {
  if (to <= from) return -1;
  const void* si = memrchr(b + from, s.cs->shiftInByte, static_cast<size_t>(to - from));
  int64_t a = si ? static_cast<const uint8_t*>(si) - b : from - 1;
  const int64_t lo = a + 1;
  const void* so =
      lo < to ? memrchr(b + lo, s.cs->shiftOutByte, static_cast<size_t>(to - lo)) : nullptr;
  if (so) return static_cast<const uint8_t*>(so) - b;
  return si ? a : -1;
}

uint32_t classWidthAt(const Charset& cs, uint8_t lead) {
  const CharClassTable* t =
      reinterpret_cast<const CharClassTable*>(reinterpret_cast<const uint8_t*>(cs.data) + 140);
  return (t->entry[lead] & 3u) + 1u;
}

// A character boundary at or before x and the shift state there.
void syncBack(const RegexSource& s, int64_t x, int64_t* at, uint32_t* state) {
  *state = 0;
  const Charset& cs = *s.cs;
  if (!s.bytes || cs.kind == Kind::Ucs2 || cs.kind == Kind::Utf32) {
    const int64_t w = cs.maxCharWidth ? cs.maxCharWidth : 1;
    *at = x - x % w;
    return;
  }
  const uint8_t* b = s.bytes;
  int64_t p = x;
  switch (cs.kind) {
    case Kind::SingleByte:
    case Kind::Ucs2:
    case Kind::Utf32:
      break;
    case Kind::Utf16BE:
    case Kind::Utf16LE: {
      p = x & ~int64_t{1};
      const bool be = cs.kind == Kind::Utf16BE;
      auto unit = [&](int64_t i) {
        return be ? (uint32_t(b[i]) << 8) | b[i + 1] : (uint32_t(b[i + 1]) << 8) | b[i];
      };
      if (p >= 2 && p + 1 < s.length && (unit(p) & 0xFC00) == 0xDC00 &&
          (unit(p - 2) & 0xFC00) == 0xD800)
        p -= 2;
      break;
    }
    case Kind::Utf8:
    case Kind::Utf8Pairs:
      for (int k = 0; k < 3 && p > 0 && p < s.length && (b[p] & 0xC0) == 0x80; ++k) --p;
      if (cs.kind == Kind::Utf8Pairs && p >= 3 && p + 2 < s.length && isLowHalf(b + p) &&
          isHighHalf(b + p - 3))
        p -= 3;
      break;
    case Kind::Utfe:
      for (int k = 0; k < 4 && p > 0 && p < s.length && utfeLength(b[p]) == 0; ++k) --p;
      break;
    case Kind::Multibyte: {
      // A byte that cannot lead a character ends one, so the byte after it starts one.
      int64_t q = x;
      while (q > 0 && classWidthAt(cs, b[q - 1]) > 1) --q;
      while (q < x) {
        const int64_t w = classWidthAt(cs, b[q]);
        if (q + w > x) break;
        q += w;
      }
      p = q;
      break;
    }
    case Kind::ShiftEbcdic: {
      const int64_t last = lastShift(s, b, 0, x);
      if (last < 0) break;
      const uint32_t dbcs = b[last] == cs.shiftOutByte;
      const int64_t q = last + 1;
      p = dbcs ? q + ((x - q) & ~int64_t{1}) : x;
      if (p == q) {
        // The character there begins with the shift bytes before it; decode reads them.
        while (p > 0 && s.isShiftByte(b[p - 1])) --p;
        return void(*at = p);
      }
      *state = dbcs;
      break;
    }
  }
  *at = p;
}

// Decodes the chunk that starts at boundary p in state st.
void fill(UText* ut, int64_t p, uint32_t st) {
  Extra& e = extraOf(ut);
  const RegexSource& s = sourceOf(ut);
  const int64_t target = e.window;
  e.window = std::min(kBytes, 2 * e.window);
  int64_t window = std::min(s.length - p, target + kMargin);
  const uint8_t* bytes;
  bool toEnd = p + window >= s.length;
  if (s.bytes) {
    bytes = s.bytes + p;
  } else {
    const uint64_t got = s.read(static_cast<uint64_t>(p), e.raw, static_cast<uint64_t>(window));
    if (static_cast<int64_t>(got) < window) {
      // Data that ends before its stated length counts as a failed read.
      s.readFailed = true;
      window = static_cast<int64_t>(got);
      toEnd = true;
    }
    bytes = e.raw;
  }
  Utf16Text& t = tScratch;
  decode(*s.cs, bytes, static_cast<uint64_t>(window), t, st);
  tDecoded += static_cast<uint64_t>(window);
  size_t keep = t.units.size();
  int64_t cut = toEnd ? (s.bytes ? window : s.length - p) : window;
  if (!toEnd && keep > 0) {
    auto first = std::lower_bound(t.offsets.begin(), t.offsets.begin() + keep,
                                  static_cast<uint32_t>(target));
    size_t i = static_cast<size_t>(first - t.offsets.begin());
    if (i == keep) {  // no character starts past the target: cut before the last one
      i = keep - 1;
      while (i > 0 && t.offsets[i - 1] == t.offsets[i]) --i;
    }
    if (t.offsets[i] > 0) {
      keep = i;
      cut = t.offsets[i];
    }
  }
  for (size_t i = 0; i < keep; ++i) {
    e.units[i] = t.units[i];
    e.native[i] = p + t.offsets[i];
  }
  e.native[keep] = p + cut;
  e.startState = st;
  e.limitState = 0;
  if (s.cs->kind == Kind::ShiftEbcdic) {
    const int64_t last = lastShift(s, bytes, 0, std::min(cut, window));
    e.limitState = last < 0 ? st : bytes[last] == s.cs->shiftOutByte;
  }
  e.loaded = true;
  ut->chunkContents = e.units;
  ut->chunkLength = static_cast<int32_t>(keep);
  // A chunk of shift bytes alone holds no character: it is empty at its end, so that its
  // first unit (none) sits at its start as ICU takes it.
  ut->chunkNativeStart = keep ? p : p + cut;
  ut->chunkNativeLimit = p + cut;
  ut->nativeIndexingLimit = 0;
  ut->chunkOffset = 0;
}

// The unit of the current chunk at native index idx (a character's first unit).
int32_t unitAt(UText* ut, int64_t idx) {
  const Extra& e = extraOf(ut);
  const int32_t n = ut->chunkLength;
  int32_t i =
      static_cast<int32_t>(std::upper_bound(e.native, e.native + n + 1, idx) - e.native) - 1;
  if (i < 0) i = 0;
  if (i > n) i = n;
  while (i > 0 && i < n && e.native[i - 1] == e.native[i]) --i;
  return i;
}

// Makes the current chunk cover byte target (start <= target < limit).
void load(UText* ut, int64_t target, bool forward) {
  Extra& e = extraOf(ut);
  const RegexSource& s = sourceOf(ut);
  int64_t p;
  uint32_t st;
  if (e.loaded && target >= ut->chunkNativeLimit && target < ut->chunkNativeLimit + kBytes) {
    p = ut->chunkNativeLimit;
    st = e.limitState;
  } else {
    // Going backward (also by a jump to just before the chunk, as a matcher backtracking
    // does), start half a chunk earlier so that the next steps back stay inside.
    const bool back = !forward || (e.loaded && target < ut->chunkNativeStart &&
                                   target >= ut->chunkNativeStart - kBytes);
    syncBack(s, back ? std::max<int64_t>(0, target - kBytes / 2) : target, &p, &st);
  }
  for (;;) {
    fill(ut, p, st);
    if (target < ut->chunkNativeLimit || ut->chunkNativeLimit >= s.length ||
        ut->chunkNativeLimit <= p)
      return;
    p = ut->chunkNativeLimit;
    st = e.limitState;
  }
}

// After a failed read the text reads as ended, so that ICU stops; the caller sees the
// failure in readFailed after the find.
UBool ended(UText* ut, bool forward) {
  Extra& e = extraOf(ut);
  const int64_t at = forward ? sourceOf(ut).length : 0;
  e.loaded = false;
  e.native[0] = at;
  ut->chunkLength = 0;
  ut->chunkOffset = 0;
  ut->chunkNativeStart = ut->chunkNativeLimit = at;
  return false;
}

UBool accessFn(UText* ut, int64_t idx, UBool forward) {
  if (!ut->pExtra) return false;
  const RegexSource& source = sourceOf(ut);
  if (source.readFailed) return ended(ut, forward);
  const int64_t len = source.length;
  Extra& e = extraOf(ut);
  idx = std::clamp<int64_t>(idx, 0, len);
  if (forward) {
    if (e.loaded && idx >= ut->chunkNativeStart && idx < ut->chunkNativeLimit) {
      ut->chunkOffset = unitAt(ut, idx);
      return true;
    }
    if (idx >= len) {
      if (!e.loaded || ut->chunkNativeLimit < len || (len > 0 && ut->chunkNativeStart >= len))
        load(ut, len > 0 ? len - 1 : 0, true);
      ut->chunkOffset = ut->chunkLength;
      return false;
    }
    load(ut, idx, true);
    if (source.readFailed) return ended(ut, forward);
    ut->chunkOffset = unitAt(ut, idx);
    return ut->chunkOffset < ut->chunkLength;
  }
  if (e.loaded && idx > ut->chunkNativeStart && idx <= ut->chunkNativeLimit) {
    ut->chunkOffset = unitAt(ut, idx);
    return true;
  }
  if (idx <= 0) {
    if (!e.loaded || ut->chunkNativeStart != 0) load(ut, 0, true);
    ut->chunkOffset = 0;
    return false;
  }
  load(ut, idx - 1, false);
  if (source.readFailed) return ended(ut, forward);
  ut->chunkOffset = unitAt(ut, idx);
  return ut->chunkOffset > 0;
}

int64_t nativeLengthFn(UText* ut) {
  return sourceOf(ut).length;
}

int64_t mapOffsetToNativeFn(const UText* ut) {
  const Extra& e = *static_cast<const Extra*>(ut->pExtra);
  return e.native[std::clamp(ut->chunkOffset, 0, ut->chunkLength)];
}

int32_t mapNativeIndexToUTF16Fn(const UText* ut, int64_t idx) {
  return unitAt(const_cast<UText*>(ut), idx);
}

int32_t extractFn(UText*, int64_t, int64_t, UChar*, int32_t, UErrorCode* status) {
  *status = U_UNSUPPORTED_ERROR;
  return 0;
}

void resetChunk(UText* ut) {
  Extra& e = extraOf(ut);
  e.loaded = false;
  e.native[0] = 0;
  e.startState = e.limitState = 0;
  e.window = kFirst;
  ut->chunkContents = e.units;
  ut->chunkLength = 0;
  ut->chunkNativeStart = 0;
  ut->chunkNativeLimit = 0;
  ut->nativeIndexingLimit = 0;
  ut->chunkOffset = 0;
}

UText* cloneFn(UText* dest, const UText* src, UBool deep, UErrorCode* status);

const UTextFuncs kFuncs = {sizeof(UTextFuncs),
                           0,
                           0,
                           0,
                           cloneFn,
                           nativeLengthFn,
                           accessFn,
                           extractFn,
                           nullptr,
                           nullptr,
                           mapOffsetToNativeFn,
                           mapNativeIndexToUTF16Fn,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr};

UText* setup(UText* ut, const RegexSource* source, int32_t extra, UErrorCode* status) {
  ut = utext_setup(ut, extra, status);
  if (U_FAILURE(*status)) return ut;
  ut->providerProperties = (1 << UTEXT_PROVIDER_STABLE_CHUNKS);
  ut->pFuncs = &kFuncs;
  ut->context = source;
  if (extra) resetChunk(ut);
  return ut;
}

UText* cloneFn(UText* dest, const UText* src, UBool deep, UErrorCode* status) {
  if (U_FAILURE(*status)) return dest;
  if (deep) {
    *status = U_UNSUPPORTED_ERROR;
    return dest;
  }
  return setup(dest, &sourceOf(src), sizeof(Extra), status);
}

}  // namespace

uint64_t RegexSource::read(uint64_t offset, uint8_t* out, uint64_t n) const {
  if (bytes) {
    memcpy(out, bytes + offset, n);
    return n;
  }
  uint64_t got = 0;
  while (got < n && !readFailed) {
    const uint64_t want = std::min(lob->chunkSize, n - got);
    uint64_t count = want;
    if (lob->readFn(offset + got, &count, out + got, want, lob->readContext, 0) != 0 ||
        count > want) {
      readFailed = true;
      break;
    }
    if (count == 0) break;
    got += count;
  }
  return got;
}

uint32_t RegexSource::shiftStateAt(uint64_t offset) const {
  if (cs->kind != Kind::ShiftEbcdic || !bytes) return 0;
  const int64_t last = lastShift(*this, bytes, 0, static_cast<int64_t>(offset));
  return last >= 0 && bytes[last] == cs->shiftOutByte;
}

uint64_t regexBytesDecoded() {
  return tDecoded;
}

void noteRegexBytesDecoded(uint64_t bytes) {
  tDecoded += bytes;
}

uint64_t regexPrefiltered() {
  return tPrefiltered;
}

void noteRegexPrefiltered() {
  ++tPrefiltered;
}

UText* openRegexText(UText* ut, const RegexSource* source, UErrorCode* status) {
  // ICU's matcher works on its own clone of this UText, which gets the chunk buffers.
  return setup(ut, source, 0, status);
}

}  // namespace lxnls
