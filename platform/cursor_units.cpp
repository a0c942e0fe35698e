// Unit walks over the strings of every registered set: fixed steps inline, code points by
// their byte forms, composed characters by ICU's grapheme cluster rules over windows of the
// string (UTF-8 text as it stands, UTF-16 text swapped to native units, every other set
// decoded with a map back to its bytes).
#include "cursor_units.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>

namespace lxnls::cur {

namespace {

// Windows never grow beyond this, so that ICU's 32-bit indexes always suffice.
constexpr size_t kMaxWindow = size_t{1} << 28;

icu::BreakIterator* graphemeIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator;
  if (!iterator) {
    UErrorCode status = U_ZERO_ERROR;
    iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) iterator.reset();
  }
  return iterator.get();
}

// Appends the cluster boundaries after 0 of the text to bounds, mapped through map.
template <class Map>
bool clusterBounds(UText* text, Map map, std::vector<uint32_t>& bounds, size_t limit) {
  icu::BreakIterator* it = graphemeIterator();
  if (!it) return false;
  UErrorCode status = U_ZERO_ERROR;
  it->setText(text, status);
  if (U_FAILURE(status)) return false;
  it->first();
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE && bounds.size() < limit;
       b = it->next()) {
    bounds.push_back(map(b));
  }
  return true;
}

bool isUtf16(Kind k) {
  return k == Kind::Utf16BE || k == Kind::Utf16LE;
}

// The steps by which windows of decoded or segmented text are laid out: whole code points,
// so that a window never ends between the halves of a pair.
Unit walkUnit(const SetInfo& info) {
  switch (info.kind) {
    case Kind::Utf8Pairs:
      return Unit::PairUtf8;
    case Kind::Utfe:
      return Unit::PairUtfe;
    default:
      return charUnit(info);
  }
}

}  // namespace

bool setInfo(const CharsetHandle* handle, SetInfo* info) {
  const Charset* cs = handle ? charsetOf(handle) : nullptr;
  if (!cs || !cs->data) return false;
  info->cs = cs;
  info->table = &cs->data->classTable;
  info->kind = cs->kind;
  if (cs->kind == Kind::ShiftEbcdic) {
    if (cs->shiftOutByte) info->shiftOut = cs->shiftOutByte;
    if (cs->shiftInByte) info->shiftIn = cs->shiftInByte;
    if (cs->maxCharWidth) info->dbWidth = cs->maxCharWidth;
  }
  return true;
}

Unit charUnit(const SetInfo& info) {
  switch (info.kind) {
    case Kind::SingleByte:
      return Unit::Byte;
    case Kind::Utf16BE:
      return Unit::Whole16BE;
    case Kind::Utf16LE:
      return Unit::Whole16LE;
    case Kind::ShiftEbcdic:
      return Unit::Shift;
    default:
      return Unit::Class;
  }
}

Unit cutUnit(const SetInfo& info) {
  switch (info.kind) {
    case Kind::Utf8Pairs:
      return Unit::WholeUtf8;
    case Kind::Utfe:
      return Unit::WholeUtfe;
    default:
      return charUnit(info);
  }
}

Unit unitFor(const SetInfo& info, uint32_t flags) {
  Unit chars = charUnit(info);
  if (isUtf16(info.kind)) chars = Unit::Code16;
  if (flags & 0x4000) return Unit::Composed;
  if ((flags & 0x2000) || (flags == 0 && isUtf16(info.kind))) {
    switch (info.kind) {
      case Kind::Utf16BE:
        return Unit::Pair16BE;
      case Kind::Utf16LE:
        return Unit::Pair16LE;
      case Kind::Utf8Pairs:
        return Unit::PairUtf8;
      case Kind::Utfe:
        return Unit::Decoded;
      default:
        return chars;
    }
  }
  if ((flags & 0x8000) && (info.cs->dataFlags & LXK_DF_UTF32)) return Unit::Utf32Units;
  return chars;
}

uint32_t stepWidth(const SetInfo& info, Unit unit, const uint8_t* p, const uint8_t* end,
                   uint32_t state) {
  if (p >= end) return 0;
  size_t r = static_cast<size_t>(end - p);
  uint32_t w;
  switch (unit) {
    case Unit::Byte:
      return 1;
    case Unit::Code16:
      return r >= 2 ? 2 : 0;
    case Unit::Pair16BE:
      if (r < 2) return 0;
      return (r >= 4 && (p[0] & 0xFC) == 0xD8) ? 4 : 2;
    case Unit::Pair16LE:
      if (r < 2) return 0;
      return (r >= 4 && (p[1] & 0xFC) == 0xD8) ? 4 : 2;
    case Unit::Whole16BE:
      if (r < 2) return 0;
      return (p[0] & 0xFC) != 0xD8 ? 2 : r >= 4 ? 4 : 0;
    case Unit::Whole16LE:
      if (r < 2) return 0;
      return (p[1] & 0xFC) != 0xD8 ? 2 : r >= 4 ? 4 : 0;
    case Unit::PairUtf8: {
      if (r >= 4) {
        uint32_t lead = (uint32_t{p[0]} << 8) | p[1];
        if (lead >= 0xF090 && lead <= 0xF48F) return 4;
      }
      if (r >= 6 && p[0] == 0xED && (p[1] & 0xF0) == 0xA0 && p[3] == 0xED &&
          (p[4] & 0xF0) == 0xB0) {
        return 6;
      }
      w = (info.table->entry[*p] & 3u) + 1u;
      return w <= r ? w : 0;
    }
    case Unit::WholeUtf8:
      w = stepWidth(info, Unit::PairUtf8, p, end, state);
      if (w == 3 && p[0] == 0xED && (p[1] & 0xF0) == 0xA0 && r < 6) return 0;
      if (w == 1 && p[0] >= 0xF0 && p[0] <= 0xF4 && r < 4) {
        size_t i = 1;
        while (i < r && (p[i] & 0xC0) == 0x80) ++i;
        if (i == r) return 0;
      }
      return w;
    case Unit::PairUtfe:
    case Unit::WholeUtfe:
      w = (info.table->entry[*p] & 3u) + 1u;
      if (w > r) return 0;
      // UTF-EBCDIC halves: high DD 65 .. .., low DD 66 .. .. (I8 F1 B6 and F1 B7).
      if (w == 4 && p[0] == 0xDD && p[1] == 0x65) {
        if (r >= 8 && p[4] == 0xDD && p[5] == 0x66) return 8;
        if (r < 8 && unit == Unit::WholeUtfe) return 0;
      }
      return w;
    case Unit::Shift:
      return shiftCharWidth(info, p, end, state);
    default:
      w = (info.table->entry[*p] & 3u) + 1u;
      return w <= r ? w : 0;
  }
}

Scan::Scan(const SetInfo& info, Unit unit, const uint8_t* pos, const uint8_t* end, uint32_t state,
           size_t window)
    : pos(pos),
      unitStart(pos),
      unitEnd(pos),
      state(state),
      info_(info),
      unit_(unit),
      char_(walkUnit(info)),
      end_(end),
      window_(window ? window : 1) {}

bool Scan::next() {
  if (unit_ == Unit::Shift) {
    uint32_t st = state;
    const uint8_t* p = passShifts(info_, pos, end_, &st);
    uint32_t w = p < end_ ? shiftCharWidth(info_, p, end_, st) : 0;
    if (!w) return false;
    unitStart = p;
    unitState = st;
    unitEnd = p + w;
    pos = passShifts(info_, unitEnd, end_, &st);
    state = st;
    weight = 1;
    return true;
  }
  if (unit_ != Unit::Composed && unit_ != Unit::Decoded) {
    uint32_t w = stepWidth(info_, unit_, pos, end_, state);
    if (!w) return false;
    weight = 1;
    if (unit_ == Unit::Utf32Units && w == 4) {
      uint32_t v =
          (uint32_t{pos[0]} << 24) | (uint32_t{pos[1]} << 16) | (uint32_t{pos[2]} << 8) | pos[3];
      if (v >= 0x10000 && v <= 0x10FFFF) weight = 2;
    }
    unitStart = pos;
    pos += w;
    unitEnd = pos;
    return true;
  }
  if (next_ >= pending_.size()) {
    if (unit_ == Unit::Composed && fastCluster()) return true;
    if (!fill()) return false;
  }
  const Mark& m = pending_[next_++];
  unitStart = pos;
  unitState = state;
  unitEnd = m.lead;
  pos = m.own;
  state = m.state;
  weight = 1;
  return true;
}

// The grapheme break between two adjacent code points (n < 0: the end of the text), where
// it depends on those two alone: a boundary (1), none (0), or undecided (-1: c is a ZWJ or
// a regional indicator, whose rules look further back, a virama, or a property this does
// not know).
int breaksAfterFirst(int32_t c, int32_t n) {
  auto gcb = [](int32_t cp) -> int {
    if (cp >= 0x80) return u_getIntPropertyValue(cp, UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (cp >= 0x20 && cp != 0x7F) return U_GCB_OTHER;
    return cp == '\r' ? U_GCB_CR : cp == '\n' ? U_GCB_LF : U_GCB_CONTROL;
  };
  // ZWJ and regional indicators look further back; E_Base to Glue_After_Zwj are assigned
  // to no code point now, and later values are unknown here.
  auto open = [](int g) {
    return g == U_GCB_ZWJ || g == U_GCB_REGIONAL_INDICATOR || g >= U_GCB_E_BASE;
  };
  int a = gcb(c);
  if (open(a)) return -1;
  // A virama may join the consonant after it into one cluster (ICU's aksara rule).
  if ((a == U_GCB_EXTEND || a == U_GCB_SPACING_MARK) && u_getCombiningClass(c) == 9) return -1;
  if (n < 0) return 1;
  int b = gcb(n);
  if (b != U_GCB_ZWJ && open(b)) return -1;
  if (a == U_GCB_CR) return b == U_GCB_LF ? 0 : 1;
  if (a == U_GCB_LF || a == U_GCB_CONTROL) return 1;
  if (b == U_GCB_CR || b == U_GCB_LF || b == U_GCB_CONTROL) return 1;
  if (b == U_GCB_EXTEND || b == U_GCB_ZWJ || b == U_GCB_SPACING_MARK) return 0;
  if (a == U_GCB_PREPEND) return 0;
  switch (a) {
    case U_GCB_L:
      return b == U_GCB_L || b == U_GCB_V || b == U_GCB_LV || b == U_GCB_LVT ? 0 : 1;
    case U_GCB_LV:
    case U_GCB_V:
      return b == U_GCB_V || b == U_GCB_T ? 0 : 1;
    case U_GCB_LVT:
    case U_GCB_T:
      return b == U_GCB_T ? 0 : 1;
    default:
      return 1;
  }
}

// A cluster whose every inner boundary depends on the two code points around it alone
// (no ZWJ or regional indicator inside), found without a break iterator; UTF-8 and
// UTF-16 text only.
bool Scan::fastCluster() {
  const uint8_t* p = pos;
  size_t r = static_cast<size_t>(end_ - p);
  bool utf8 = info_.kind == Kind::Utf8 || info_.kind == Kind::Utf8Pairs;
  if (!utf8 && !isUtf16(info_.kind)) return false;
  bool be = info_.kind == Kind::Utf16BE;
  auto unit = [&](size_t k) -> int32_t {
    return be ? (p[k] << 8 | p[k + 1]) : (p[k + 1] << 8 | p[k]);
  };
  // The code point at offset at and its width; -2 at the end, -1 when it is not one that
  // is read here (invalid, cut, or a UTF8 surrogate half).
  auto read = [&](size_t at, size_t* width) -> int32_t {
    if (utf8) {
      if (at >= r) return -2;
      if (p[at] < 0x80) {
        *width = 1;
        return p[at];
      }
      if (info_.kind != Kind::Utf8) return -1;
      int32_t i = static_cast<int32_t>(at), len = static_cast<int32_t>(r - at < 8 ? r : at + 8);
      UChar32 c;
      U8_NEXT(p, i, len, c);
      *width = static_cast<size_t>(i) - at;
      return c;
    }
    if (r - at < 2 || at >= r) return -2;
    int32_t u = unit(at);
    *width = 2;
    if (!U16_IS_SURROGATE(u)) return u;
    if (!U16_IS_SURROGATE_LEAD(u) || r - at < 4 || !U16_IS_TRAIL(unit(at + 2))) return -1;
    *width = 4;
    return U16_GET_SUPPLEMENTARY(u, unit(at + 2));
  };
  size_t w, nw = 0;
  int32_t c = read(0, &w);
  if (c < 0) return false;
  for (int points = 0; points < 32; ++points) {
    int32_t n = read(w, &nw);
    if (n == -1) return false;
    int decided = breaksAfterFirst(c, n < 0 ? -1 : n);
    if (decided < 0) return false;
    if (decided == 1) {
      unitStart = pos;
      pos += w;
      unitEnd = pos;
      weight = 1;
      return true;
    }
    w += nw;
    c = n;
  }
  return false;
}

bool Scan::fill() {
  pending_.clear();
  next_ = 0;
  std::vector<uint32_t> bounds;
  size_t want = limit_;  // boundaries to find; more when those found all fall inside
  for (;;) {
    // Whole characters from pos, about window_ bytes of them.
    marks_.clear();
    const uint8_t* base = pos;
    const uint8_t* p = base;
    uint32_t st = state;
    bool final = false;
    for (;;) {
      Mark m{p, p, st};
      if (char_ == Unit::Shift) m.own = passShifts(info_, p, end_, &m.state);
      uint32_t w = stepWidth(info_, char_, m.own, end_, m.state);
      if (!w) {
        final = true;
        break;
      }
      if (static_cast<size_t>(p - base) >= window_) break;
      marks_.push_back(m);
      st = m.state;
      p = m.own + w;
    }
    if (marks_.empty()) return false;
    Mark last{p, p, st};
    if (char_ == Unit::Shift) last.own = passShifts(info_, p, end_, &last.state);
    marks_.push_back(last);
    const uint8_t* wEnd = last.own;

    bounds.clear();
    segment(wEnd, bounds, want);
    if (bounds.empty()) {
      // No segmentation available: every character is a unit.
      for (size_t j = 1; j < marks_.size(); ++j) bounds.push_back(marks_[j].lead - base);
    }
    // Keep the boundaries that fall on character starts; the window's end only when it is
    // the end of the whole characters (more text could still join the last cluster).
    size_t j = 1;
    for (uint32_t b : bounds) {
      const uint8_t* at = base + b;
      while (j < marks_.size() && marks_[j].own < at) ++j;
      if (j >= marks_.size() || at < marks_[j].lead) continue;
      if (j == marks_.size() - 1 && !final) break;
      if (!pending_.empty() && pending_.back().own == marks_[j].own) continue;
      pending_.push_back(marks_[j]);
    }
    if (!pending_.empty()) return true;
    if (bounds.size() >= want) {
      want = want < kNoLimit / 2 ? 2 * want : kNoLimit;
      continue;
    }
    if (window_ >= kMaxWindow) {
      pending_.push_back(marks_.back());
      return true;
    }
    window_ *= 2;
  }
}

void Scan::segment(const uint8_t* wEnd, std::vector<uint32_t>& bounds, size_t limit) {
  const uint8_t* base = pos;
  size_t len = static_cast<size_t>(wEnd - base);
  try {
    if (unit_ == Unit::Composed && info_.kind == Kind::Utf8) {
      UErrorCode status = U_ZERO_ERROR;
      UText text = UTEXT_INITIALIZER;
      utext_openUTF8(&text, reinterpret_cast<const char*>(base), static_cast<int64_t>(len),
                     &status);
      if (U_SUCCESS(status) &&
          !clusterBounds(
              &text, [](int32_t b) { return static_cast<uint32_t>(b); }, bounds, limit)) {
        bounds.clear();
      }
      utext_close(&text);
      return;
    }
    std::u16string units;
    std::vector<uint32_t> offsets;
    if (isUtf16(info_.kind)) {
      bool be = info_.kind == Kind::Utf16BE;
      units.resize(len / 2);
      for (size_t i = 0; i < len / 2; ++i) {
        const uint8_t* q = base + 2 * i;
        units[i] = static_cast<char16_t>(be ? (q[0] << 8 | q[1]) : (q[1] << 8 | q[0]));
      }
    } else {
      Utf16Text decoded;
      decode(*info_.cs, base, len, decoded, state);
      units.swap(decoded.units);
      offsets.swap(decoded.offsets);
      if (offsets.size() != units.size() + 1) return;
    }
    auto toByte = [&](size_t u) -> uint32_t {
      if (offsets.empty()) return static_cast<uint32_t>(2 * u);
      return offsets[u];
    };
    if (unit_ == Unit::Decoded) {
      for (size_t i = 1; i <= units.size(); ++i) {
        if (i < units.size() && U16_IS_LEAD(units[i - 1]) && U16_IS_TRAIL(units[i])) continue;
        bounds.push_back(toByte(i));
      }
      return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, units.data(), static_cast<int64_t>(units.size()), &status);
    if (U_SUCCESS(status) &&
        !clusterBounds(
            &text, [&](int32_t b) { return toByte(static_cast<size_t>(b)); }, bounds, limit)) {
      bounds.clear();
    }
    utext_close(&text);
  } catch (...) {
    bounds.clear();
  }
}

uint32_t codePointColumns(int32_t c) {
  if (c < 0x300) return c == 0xAD ? 0 : 1;  // no mark, wide or format character but U+00AD
  if (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) return 0;
  if (c >= 0x1160 && c <= 0x11FF) return 0;
  int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

Columns::Columns(const SetInfo& info, const uint8_t* p, const uint8_t* end, uint32_t state)
    : info_(info), base_(p) {
  switch (info.kind) {
    case Kind::SingleByte:
    case Kind::Utf8:
    case Kind::Utf16BE:
    case Kind::Utf16LE:
    case Kind::Ucs2:
    case Kind::Utf32:
      return;
    default:
      try {
        decode(*info.cs, p, static_cast<uint64_t>(end - p), text_, state);
        decoded_ = text_.offsets.size() == text_.units.size() + 1;
      } catch (...) {
        decoded_ = false;
      }
  }
}

uint32_t Columns::of(const uint8_t* a, const uint8_t* b) {
  uint32_t cols = 0;
  bool any = false;
  int32_t n = static_cast<int32_t>(b - a);
  switch (info_.kind) {
    case Kind::SingleByte:
      for (const uint8_t* q = a; q < b; ++q) {
        uint16_t u = info_.cs->data->byteToUnicode[*q];
        cols += u == 0xFFFD ? 1 : codePointColumns(u);
      }
      return cols;
    case Kind::Utf8:
      for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(a, i, n, c);
        cols += c < 0 ? 1 : codePointColumns(c);
      }
      return cols;
    case Kind::Utf16BE:
    case Kind::Utf16LE:
    case Kind::Ucs2: {
      bool le = info_.kind == Kind::Utf16LE;
      auto unit = [&](int32_t k) -> char16_t {
        return static_cast<char16_t>(le ? (a[k + 1] << 8 | a[k]) : (a[k] << 8 | a[k + 1]));
      };
      for (int32_t i = 0; i + 1 < n; i += 2) {
        UChar32 c = unit(i);
        if (info_.kind != Kind::Ucs2 && U16_IS_LEAD(c) && i + 3 < n && U16_IS_TRAIL(unit(i + 2))) {
          c = U16_GET_SUPPLEMENTARY(c, unit(i + 2));
          i += 2;
        }
        cols += codePointColumns(c);
      }
      return cols;
    }
    case Kind::Utf32:
      for (int32_t i = 0; i + 3 < n; i += 4) {
        uint32_t v = (uint32_t{a[i]} << 24) | (uint32_t{a[i + 1]} << 16) |
                     (uint32_t{a[i + 2]} << 8) | a[i + 3];
        cols += v > 0x10FFFF ? 1 : codePointColumns(static_cast<int32_t>(v));
      }
      return cols;
    default:
      break;
  }
  if (!decoded_) return 1;
  // The characters come in order and without gaps, so the units before b are this
  // character's (a shift byte's offset goes with the character after it).
  uint32_t to = static_cast<uint32_t>(b - base_);
  size_t count = text_.units.size();
  while (next_ < count && text_.offsets[next_] < to) {
    size_t i = next_;
    UChar32 c;
    U16_NEXT(text_.units.data(), i, count, c);
    next_ = i;
    cols += codePointColumns(c);
    any = true;
  }
  return any ? cols : 1;
}

const uint8_t* wholeEnd(const SetInfo& info, const uint8_t* p, const uint8_t* end) {
  Unit unit = cutUnit(info);
  if (unit == Unit::Byte) return end;
  Scan scan(info, unit, p, end, 0);
  while (scan.next()) {
  }
  return scan.extentEnd();
}

}  // namespace lxnls::cur
