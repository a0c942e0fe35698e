// Opening collations by BCP 47 tag, once per process, and the per-thread ICU objects of
// the matching operations.
#include "collation.h"

#include <string.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lxnls {
namespace {

// The csFlags2 bits of a linguistic handle: linguistic matching, and a linguistic definition
// in force (the kernels test 0xF00 beside the collation id).
constexpr uint32_t kLinguisticFlags2 = LXK_CS2_LINGUISTIC_MATCH | 0x100;

struct Registry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Collation>> byTag;  // keyed by canonical tag
  std::vector<const Collation*> byId;                       // index id - 1
  uint16_t nextId = 1;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: handles may outlive static teardown
  return *r;
}

bool isRootLanguage(const char* localeId) {
  char lang[16];
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = uloc_getLanguage(localeId, lang, sizeof lang, &st);
  if (U_FAILURE(st)) return false;
  return n == 0 || strcmp(lang, "und") == 0 || strcmp(lang, "root") == 0;
}

// The ICU locale for a tag, or "" with false when the tag is not well-formed BCP 47 (the
// whole tag must parse; "root" is accepted as ICU's name of the root collation).
bool localeForTag(const char* tag, std::string& localeId) {
  if (strcmp(tag, "root") == 0) {
    localeId = "root";
    return true;
  }
  char buf[ULOC_FULLNAME_CAPACITY];
  int32_t parsed = 0;
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = uloc_forLanguageTag(tag, buf, sizeof buf, &parsed, &st);
  if (U_FAILURE(st) || st == U_STRING_NOT_TERMINATED_WARNING || n < 0) return false;
  if (parsed != static_cast<int32_t>(strlen(tag))) return false;
  localeId.assign(buf, static_cast<size_t>(n));
  return true;
}

std::string canonicalTag(const std::string& localeId) {
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = uloc_toLanguageTag(localeId.c_str(), buf, sizeof buf, true, &st);
  if (U_FAILURE(st) || n <= 0) return localeId;
  return std::string(buf, static_cast<size_t>(n));
}

uint8_t levelCount(const UCollator* c) {
  UErrorCode st = U_ZERO_ERROR;
  uint8_t levels;
  switch (ucol_getStrength(c)) {
    case UCOL_PRIMARY:
      levels = 1;
      break;
    case UCOL_SECONDARY:
      levels = 2;
      break;
    case UCOL_TERTIARY:
      levels = 3;
      break;
    case UCOL_QUATERNARY:
      levels = 4;
      break;
    default:
      levels = 5;
      break;
  }
  if (ucol_getAttribute(c, UCOL_CASE_LEVEL, &st) == UCOL_ON) ++levels;
  return levels;
}

// Plain ASCII needs no ICU only under the root rules with the attributes that keep every
// printable ASCII character a single, non-ignorable collation element of its own.
AsciiMode asciiModeOf(const UCollator* c, const std::string& localeId) {
  UErrorCode st = U_ZERO_ERROR;
  int32_t rulesLength = 0;
  ucol_getRules(c, &rulesLength);
  const char* actual = ucol_getLocaleByType(c, ULOC_ACTUAL_LOCALE, &st);
  char type[64];
  UErrorCode kst = U_ZERO_ERROR;
  int32_t typeLength = uloc_getKeywordValue(localeId.c_str(), "collation", type, sizeof type, &kst);
  if (U_FAILURE(st) || rulesLength != 0 || actual == nullptr || strcmp(actual, "root") != 0 ||
      typeLength > 0)
    return AsciiMode::None;
  if (ucol_getAttribute(c, UCOL_ALTERNATE_HANDLING, &st) != UCOL_NON_IGNORABLE ||
      ucol_getAttribute(c, UCOL_CASE_LEVEL, &st) != UCOL_OFF ||
      ucol_getAttribute(c, UCOL_CASE_FIRST, &st) != UCOL_OFF ||
      ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &st) != UCOL_OFF || U_FAILURE(st))
    return AsciiMode::None;
  switch (ucol_getStrength(c)) {
    case UCOL_PRIMARY:
    case UCOL_SECONDARY:
      return AsciiMode::Fold;
    case UCOL_TERTIARY:
      return AsciiMode::Exact;
    default:
      return AsciiMode::None;
  }
}

// Ranks of the printable ASCII characters in the collator's primary order; false when ICU
// could not clone the collator to find them.
bool rankAscii(const UCollator* c, uint8_t* rank) {
  UErrorCode st = U_ZERO_ERROR;
  UCollator* primary = ucol_clone(c, &st);
  if (U_FAILURE(st)) return false;
  ucol_setStrength(primary, UCOL_PRIMARY);
  UChar chars[0x7F - 0x20];
  for (int i = 0; i < 0x7F - 0x20; ++i) chars[i] = static_cast<UChar>(0x20 + i);
  std::stable_sort(chars, chars + (0x7F - 0x20), [&](UChar a, UChar b) {
    return ucol_strcoll(primary, &a, 1, &b, 1) == UCOL_LESS;
  });
  uint8_t r = 0;
  for (int i = 0; i < 0x7F - 0x20; ++i) {
    if (i > 0 && ucol_strcoll(primary, &chars[i - 1], 1, &chars[i], 1) != UCOL_EQUAL) ++r;
    rank[chars[i]] = r;
  }
  ucol_close(primary);
  return true;
}

}  // namespace

const Collation* openCollation(const char* tag, uint16_t* collationId, uint32_t* csFlags2) {
  if (tag == nullptr || *tag == '\0') return nullptr;
  std::string localeId;
  if (!localeForTag(tag, localeId)) return nullptr;
  std::string key = canonicalTag(localeId);

  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  auto found = reg.byTag.find(key);
  const Collation* result = nullptr;
  if (found != reg.byTag.end()) {
    result = found->second.get();
  } else {
    if (reg.nextId == 0) return nullptr;  // every id is taken
    UErrorCode st = U_ZERO_ERROR;
    UCollator* c = ucol_open(localeId.c_str(), &st);
    if (U_FAILURE(st) || c == nullptr) return nullptr;
    // ucol_open falls back to the root collation for a locale it has no data for; only a
    // tag that asks for the root itself may end there.
    UErrorCode vst = U_ZERO_ERROR;
    const char* valid = ucol_getLocaleByType(c, ULOC_VALID_LOCALE, &vst);
    bool validRoot =
        U_FAILURE(vst) || valid == nullptr || *valid == '\0' || strcmp(valid, "root") == 0;
    if (validRoot && !isRootLanguage(localeId.c_str())) {
      ucol_close(c);
      return nullptr;
    }
    // Canonically equivalent text (composed and decomposed forms) must compare equal.
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &st);
    auto coll = std::make_unique<Collation>();
    coll->tag = key;
    coll->localeId = localeId;
    coll->collator = c;
    coll->id = reg.nextId++;
    coll->levels = levelCount(c);
    coll->shifted = ucol_getAttribute(c, UCOL_ALTERNATE_HANDLING, &st) == UCOL_SHIFTED;
    UErrorCode tst = U_ZERO_ERROR;
    coll->variableTopHigh = ucol_getVariableTop(c, &tst) >> 16;
    coll->ascii = asciiModeOf(c, localeId);
    // Without the ranks the collator compares ASCII itself, as for any other collation.
    if (coll->ascii != AsciiMode::None && !rankAscii(c, coll->primaryRank))
      coll->ascii = AsciiMode::None;
    if (U_FAILURE(st)) {
      ucol_close(c);
      return nullptr;
    }
    result = coll.get();
    reg.byId.push_back(result);
    reg.byTag.emplace(key, std::move(coll));
  }
  if (collationId) *collationId = result->id;
  if (csFlags2) *csFlags2 = kLinguisticFlags2;
  return result;
}

const Collation* collationById(uint16_t collationId, uint32_t* csFlags2) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> guard(reg.lock);
  if (collationId == 0 || collationId > reg.byId.size()) return nullptr;
  if (csFlags2) *csFlags2 = kLinguisticFlags2;
  return reg.byId[collationId - 1];
}

const char* collationTag(const Collation* collation) {
  return collation ? collation->tag.c_str() : "";
}

ThreadState::~ThreadState() {
  if (graphemes_) ubrk_close(graphemes_);
  for (auto& e : elements_)
    for (auto* it : e.it)
      if (it) ucol_closeElements(it);
}

UBreakIterator* ThreadState::graphemeIterator() {
  if (!graphemes_) {
    UErrorCode st = U_ZERO_ERROR;
    graphemes_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &st);
    if (U_FAILURE(st)) graphemes_ = nullptr;
  }
  return graphemes_;
}

UCollationElements* ThreadState::elementIterator(const Collation& c, int slot) {
  Elements* e = nullptr;
  for (auto& cand : elements_)
    if (cand.collation == &c) e = &cand;
  if (!e) {
    e = &elements_[nextVictim_];
    nextVictim_ = (nextVictim_ + 1) % kElements;
    for (auto*& it : e->it) {
      if (it) ucol_closeElements(it);
      it = nullptr;
    }
    e->collation = &c;
  }
  if (!e->it[slot]) {
    UErrorCode st = U_ZERO_ERROR;
    static const UChar kEmpty[1] = {0};
    e->it[slot] = ucol_openElements(c.collator, kEmpty, 0, &st);
    if (U_FAILURE(st)) e->it[slot] = nullptr;
  }
  return e->it[slot];
}

ThreadState& threadState() {
  thread_local ThreadState t;
  return t;
}

}  // namespace lxnls
