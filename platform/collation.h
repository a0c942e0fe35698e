// The collations behind linguistic handles: the ICU collator of each, the facts that let
// plain-ASCII text be compared without ICU, and the per-thread ICU objects and scratch of
// the matching operations (collators are thread-safe for comparing; break iterators and
// collation-element iterators are not, so every thread keeps its own).
#ifndef LXKNLS_COLLATION_H
#define LXKNLS_COLLATION_H

#include <stdint.h>
#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include <string>
#include <vector>

#include "internal.h"

namespace lxnls {

// How plain printable ASCII (U+0020 to U+007E) compares under a collation, when it can be
// told without ICU. Only the root collation qualifies, with its default attributes
// (non-ignorable punctuation, no case level, no numeric ordering): there every printable
// ASCII character is one collation element of its own, none is ignorable and none takes
// part in a contraction, so text of such characters compares character by character.
enum class AsciiMode : uint8_t {
  None,  // ask ICU
  Fold,  // primary or secondary strength: equal exactly when equal after ASCII lowercasing
  Exact  // tertiary strength: equal exactly when byte-identical
};

struct Collation {
  std::string tag;                // canonical BCP 47 tag
  std::string localeId;           // the ICU locale the collator was opened for
  UCollator* collator = nullptr;  // shared; only const (thread-safe) calls after opening
  uint16_t id = 0;
  AsciiMode ascii = AsciiMode::None;
  // Number of weight levels compared (strength, plus the case level); bounds how many
  // characters an equal stretch can hold.
  uint8_t levels = 3;
  // Alternate handling "shifted": variable characters (spaces, punctuation) are ignorable
  // up to the tertiary level; variableTopHigh is the upper half of the variable top.
  bool shifted = false;
  uint32_t variableTopHigh = 0;
  // AsciiMode Fold/Exact: rank of each printable ASCII character in primary order (case
  // pairs share a rank), and whether it is uppercase (tertiary order: lowercase first).
  uint8_t primaryRank[128] = {};
};

// A collation element of a text: its primary key (0 when it has no primary weight) and the
// text units it was made from.
struct Ce {
  uint32_t key;
  int32_t low, high;
};

// The pattern whose decoding (text[1]) and primary keys (keys) a thread holds.
struct PreparedPattern {
  std::string bytes;
  const Charset* charset = nullptr;
  const Collation* collation = nullptr;
  uint32_t shift = 0;
  bool ready = false;
};

struct ThreadState {
  Utf16Text text[2];  // 0: the text, 1: the pattern
  std::vector<Ce> ces;
  std::vector<uint32_t> keys;
  PreparedPattern pattern;

  UBreakIterator* graphemeIterator();
  // slot 0 walks the text, slot 1 the pattern.
  UCollationElements* elementIterator(const Collation& c, int slot);

  ThreadState() = default;
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  ~ThreadState();

 private:
  struct Elements {
    const Collation* collation = nullptr;
    UCollationElements* it[2] = {nullptr, nullptr};
  };
  static constexpr int kElements = 4;
  UBreakIterator* graphemes_ = nullptr;
  Elements elements_[kElements];
  int nextVictim_ = 0;
};

ThreadState& threadState();

// The search form of lxpLinMatch (the first match whose first cluster is not ignorable; its
// byte offset in *offset): 1, 0, or -1 when it cannot be made. skipStarts false asks ICU at
// every start, the way to check the starts that the search passes without it.
int searchForm(const CharsetHandle* handle, const void* text, uint64_t length, const void* pattern,
               uint64_t patternLength, bool skipStarts, uint64_t* offset);

}  // namespace lxnls

#endif  // LXKNLS_COLLATION_H
