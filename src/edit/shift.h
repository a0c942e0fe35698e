// Walking and writing strings of shift-sensitive sets: characters are one byte in
// single-byte mode and maxCharWidth bytes in double-byte mode; the shift-out byte enters
// double-byte mode, the shift-in byte leaves it. Shift bytes belong to the character after
// them and are never characters themselves, nor part of one. A double-byte character cut
// short (by the string's end or by a shift byte) is no character either: walks step over
// it and writers drop it.
#ifndef LXK_EDIT_SHIFT_H
#define LXK_EDIT_SHIFT_H

#include <stdint.h>
#include <string.h>

#include "lxk/records.h"

namespace lxk::edit {

struct ShiftChar {
  uint64_t span;   // first byte of the character's leading shift bytes
  uint64_t begin;  // first byte of the character itself
  uint64_t end;    // one past its last byte
  bool doubleByte;
};

class ShiftWalk {
 public:
  ShiftWalk(const uint8_t* s, uint64_t length, const CharsetHandle* h, uint32_t state = 0)
      : s_(s),
        length_(length),
        so_(h->shiftOutByte),
        si_(h->shiftInByte),
        width_(h->maxCharWidth > 1 ? h->maxCharWidth : 2),
        state_(state) {}

  // Steps over the next character from pos; false when only shift bytes, a character cut
  // short or nothing remain, with pos then at the end or at the character cut short.
  bool next(ShiftChar& c) {
    c.span = pos_;
    for (;;) {
      while (pos_ < length_ && shift(s_[pos_])) state_ = s_[pos_++] == so_;
      const uint64_t w = state_ ? width_ : 1;
      if (w > length_ - pos_) return false;
      uint64_t k = 1;
      while (k < w && !shift(s_[pos_ + k])) ++k;
      if (k == w) break;
      pos_ += k;  // cut short by a shift byte
    }
    c.begin = pos_;
    c.doubleByte = state_ != 0;
    pos_ += state_ ? width_ : 1;
    c.end = pos_;
    return true;
  }

  uint64_t pos() const { return pos_; }
  uint32_t state() const { return state_; }
  void reset(uint64_t pos, uint32_t state) {
    pos_ = pos;
    state_ = state;
  }

 private:
  bool shift(uint8_t b) const { return b == so_ || b == si_; }

  const uint8_t* s_;
  uint64_t length_;
  uint8_t so_, si_;
  uint64_t width_;
  uint64_t pos_ = 0;
  uint32_t state_;
};

// The characters a ShiftWalk from b (reached in state stateB) finds in s[b, x), from the
// last to the first. Each run between shift bytes is found from its end: its mode is the
// shift byte's before it, and its characters follow its start, so a step reads back to
// that shift byte once per run and not to the string's start.
class ShiftBackWalk {
 public:
  ShiftBackWalk(const uint8_t* s, uint64_t b, uint32_t stateB, uint64_t x, const CharsetHandle* h)
      : s_(s),
        b_(b),
        x_(x),
        r_(x),
        end_(x),
        so_(h->shiftOutByte),
        si_(h->shiftInByte),
        width_(h->maxCharWidth > 1 ? h->maxCharWidth : 2),
        stateB_(stateB != 0) {}

  // Steps back over the character before the last one returned; false at b.
  bool prev(ShiftChar& c) {
    while (x_ <= r_) {  // the run before: after the shift bytes before x
      while (x_ > b_ && shift(s_[x_ - 1])) --x_;
      if (x_ <= b_) return false;
      r_ = runStart(x_);
      double_ = r_ > b_ ? s_[r_ - 1] == so_ : stateB_;
      if (double_) {
        const uint64_t rest = (x_ - r_) % width_;  // a character cut short ends the run
        if (rest && x_ == end_) cut_ = true;
        x_ -= rest;
      }
    }
    const uint64_t w = double_ ? width_ : 1;
    c.span = c.begin = x_ - w;
    c.end = x_;
    c.doubleByte = double_;
    x_ -= w;
    return true;
  }

  // The string's end cut a character short.
  bool cutShort() const { return cut_; }

 private:
  bool shift(uint8_t b) const { return b == so_ || b == si_; }

  // The position after the last shift byte in [b, x), or b: eight bytes a step while no
  // byte of them is either shift byte.
  uint64_t runStart(uint64_t x) const {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = ones * 0x80;
    while (x - b_ >= 8) {
      uint64_t v;
      memcpy(&v, s_ + x - 8, 8);
      const uint64_t a = v ^ (so_ * ones), c = v ^ (si_ * ones);
      if ((((a - ones) & ~a) | ((c - ones) & ~c)) & highs) break;
      x -= 8;
    }
    while (x > b_ && !shift(s_[x - 1])) --x;
    return x;
  }

  const uint8_t* s_;
  uint64_t b_, x_, r_, end_;
  uint8_t so_, si_;
  uint64_t width_;
  bool stateB_, double_ = false, cut_ = false;
};

// Writes characters of shift-sensitive strings to a buffer, adding only the shift bytes
// the output needs and always keeping one byte for the closing shift-in, so that what it
// wrote is well formed at every capacity.
class ShiftWriter {
 public:
  ShiftWriter(uint8_t* out, uint64_t cap, const CharsetHandle* h) : out_(out), cap_(cap), h_(h) {}

  // Appends the characters of s[b, e), b being reached in the given shift state; false
  // when a character did not fit (it and all after it are left out).
  bool append(const uint8_t* s, uint64_t b, uint64_t e, uint32_t state) {
    ShiftWalk walk(s + b, e - b, h_, state);
    ShiftChar c;
    while (walk.next(c))
      if (!put(s + b + c.begin, c.end - c.begin, c.doubleByte)) return false;
    return true;
  }

  // Appends the w bytes of one character in the given mode; false when it does not fit
  // with the shift bytes it needs.
  bool put(const uint8_t* c, uint64_t w, bool doubleByte) {
    const bool change = doubleByte != double_;
    if (change + w + (doubleByte ? 1 : 0) > cap_ - n_) return false;
    if (change) out_[n_++] = doubleByte ? h_->shiftOutByte : h_->shiftInByte;
    memcpy(out_ + n_, c, w);
    n_ += w;
    double_ = doubleByte;
    return true;
  }

  // Closes the output in single-byte mode; returns its length.
  uint64_t close() {
    if (double_) out_[n_++] = h_->shiftInByte;
    double_ = false;
    return n_;
  }

 private:
  uint8_t* out_;
  uint64_t cap_;
  const CharsetHandle* h_;
  uint64_t n_ = 0;
  bool double_ = false;
};

// Copies the characters of s[b, e) (b reached in the given shift state) to out within
// cap; *cut tells whether a character was left out.
inline uint64_t writeShifted(uint8_t* out, uint64_t cap, const uint8_t* s, uint64_t b, uint64_t e,
                             uint32_t state, const CharsetHandle* h, bool* cut) {
  ShiftWriter w(out, cap, h);
  *cut = !w.append(s, b, e, state);
  return w.close();
}

// The shift state in force at byte offset off of s.
inline uint32_t shiftStateAt(const uint8_t* s, uint64_t off, const CharsetHandle* h) {
  ShiftWalk walk(s, off, h);
  ShiftChar c;
  while (walk.next(c)) {
  }
  return walk.state();
}

}  // namespace lxk::edit

#endif  // LXK_EDIT_SHIFT_H
