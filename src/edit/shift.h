// Walking and writing strings of shift-sensitive sets: characters are one byte in
// single-byte mode and maxCharWidth bytes in double-byte mode; the shift-out byte enters
// double-byte mode, the shift-in byte leaves it. Shift bytes belong to the character after
// them and are never characters themselves. A last character cut short (fewer bytes left
// than its width) is no character either: walks end before it and writers drop it.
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
    while (pos_ < length_ && (s_[pos_] == so_ || s_[pos_] == si_)) state_ = s_[pos_++] == so_;
    const uint64_t w = state_ ? width_ : 1;
    if (w > length_ - pos_) return false;
    c.begin = pos_;
    c.doubleByte = state_ != 0;
    pos_ += w;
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
  const uint8_t* s_;
  uint64_t length_;
  uint8_t so_, si_;
  uint64_t width_;
  uint64_t pos_ = 0;
  uint32_t state_;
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
    while (walk.next(c)) {
      const uint64_t w = c.end - c.begin;
      const bool change = c.doubleByte != double_;
      const uint64_t need = change + w + (c.doubleByte ? 1 : 0);
      if (need > cap_ - n_) return false;
      if (change) out_[n_++] = c.doubleByte ? h_->shiftOutByte : h_->shiftInByte;
      memcpy(out_ + n_, s + b + c.begin, w);
      n_ += w;
      double_ = c.doubleByte;
    }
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
