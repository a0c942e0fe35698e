// The byte keys of the ASCII fast path, made once for every registered set.
#include "collation_ascii.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <array>
#include <vector>

namespace lxnls::ascii {
namespace {

struct Keys {
  std::array<uint8_t, 256> key[2] = {};  // 0: the code, 1: lowercased
  bool used = false;
};

std::vector<Keys> makeKeys() {
  std::vector<Keys> all(charsetCount());
  for (uint32_t i = 0; i < all.size(); ++i) {
    const Charset* cs = charsetByIndex(i);
    if (!cs || !cs->data || cs->index >= all.size()) continue;
    switch (cs->kind) {
      case Kind::Utf16BE:
      case Kind::Utf16LE:
      case Kind::Ucs2:
      case Kind::Utf32:
        continue;
      default:
        break;
    }
    Keys& k = all[cs->index];
    k.used = true;
    for (int b = 0; b < 256; ++b) {
      // Only a byte that is a whole character (class-table length 1) stands for itself.
      if (cs->data->classTable.entry[b] & 3) continue;
      uint16_t u = cs->data->byteToUnicode[b];
      k.key[0][b] = foldKey(u, false);
      k.key[1][b] = foldKey(u, true);
    }
  }
  return all;
}

struct Table : Starters {
  Table() : Starters{} {
    UErrorCode st = U_ZERO_ERROR;
    UCollator* root = ucol_open("", &st);
    const UNormalizer2* nfd = unorm2_getNFDInstance(&st);
    USet* contractions = uset_openEmpty();
    USet* rules = uset_openEmpty();  // contractions and prefix rules
    if (U_SUCCESS(st)) ucol_getContractionsAndExpansions(root, contractions, nullptr, false, &st);
    if (U_SUCCESS(st)) ucol_getContractionsAndExpansions(root, rules, nullptr, true, &st);
    if (U_FAILURE(st)) {
      uset_close(rules);
      uset_close(contractions);
      ucol_close(root);
      return;
    }
    ucol_setAttribute(root, UCOL_NORMALIZATION_MODE, UCOL_ON, &st);
    // Every code point of a contraction or prefix rule string is left to ICU, except the
    // last one of a contraction whose code point before it is not printable ASCII (U+FDD1
    // and the first currency sign, say): a starter joins such a contraction only right
    // after that code point, which is left to ICU itself, so where the fast path meets the
    // starter it stands for itself.
    std::vector<bool> inRule(0x10000, false);
    for (int32_t i = 0, n = uset_getItemCount(rules); i < n; ++i) {
      UChar32 lo, hi;
      UChar str[64];
      UErrorCode ist = U_ZERO_ERROR;
      int32_t len = uset_getItem(rules, i, &lo, &hi, str, 64, &ist);
      if (len == 0) {
        for (UChar32 u = lo; u <= hi && u < 0x10000; ++u) {
          inRule[u] = true;
          joinsBefore[u >> 3] = static_cast<uint8_t>(joinsBefore[u >> 3] | 1u << (u & 7));
        }
        continue;
      }
      bool whole = U_SUCCESS(ist) && len <= 64;
      bool lastFree = whole && uset_containsString(contractions, str, len);
      for (int32_t k = 0; k < len && k < 64;) {
        UChar32 u;
        int32_t before = k;
        U16_NEXT(str, k, len, u);
        if (u < 0x10000 && (before > 0 || !lastFree))
          joinsBefore[u >> 3] = static_cast<uint8_t>(joinsBefore[u >> 3] | 1u << (u & 7));
        bool last = k == len && before > 0;
        if (last && lastFree && (str[before - 1] < 0x20 || str[before - 1] > 0x7E)) continue;
        if (u < 0x10000) inRule[u] = true;
      }
    }
    // The secondary byte of a printable ASCII element (all share it: the common weight).
    uint32_t common = 0;
    for (UChar32 u = 0x20; u < 0x10000; ++u) {
      if (u >= 0x7F && !own(u, nfd, inRule)) continue;
      UChar ch = static_cast<UChar>(u);
      UErrorCode est = U_ZERO_ERROR;
      UCollationElements* e = ucol_openElements(root, &ch, 1, &est);
      int32_t ce = U_SUCCESS(est) ? ucol_next(e, &est) : UCOL_NULLORDER;
      if (U_SUCCESS(est) && ce != UCOL_NULLORDER) {
        lead[u] = static_cast<uint16_t>(ucol_primaryOrder(ce));
        if (u == 'a') common = static_cast<uint32_t>(ucol_secondaryOrder(ce));
      }
      // A secondary byte other than 0 and the common one, in a first half or in the low
      // half of a 64-bit element, is a secondary weight no ASCII element has.
      bool accent = false;
      for (; U_SUCCESS(est) && ce != UCOL_NULLORDER; ce = ucol_next(e, &est)) {
        uint32_t sec = static_cast<uint32_t>(ucol_secondaryOrder(ce));
        accent = accent || (sec != 0 && sec != common);
      }
      if (u >= 0x80 && lead[u] != 0 && accent && common != 0 && U_SUCCESS(est))
        marked[u >> 3] = static_cast<uint8_t>(marked[u >> 3] | 1u << (u & 7));
      ucol_closeElements(e);
    }
    uset_close(rules);
    uset_close(contractions);
    ucol_close(root);
  }
  // A starter of its own: no mark or control, no canonical reordering, in no rule string.
  static bool own(UChar32 u, const UNormalizer2* nfd, const std::vector<bool>& inRule) {
    if (inRule[u] || u_getIntPropertyValue(u, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER)
      return false;
    switch (u_charType(u)) {
      case U_NON_SPACING_MARK:
      case U_ENCLOSING_MARK:
      case U_COMBINING_SPACING_MARK:
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
      case U_UNASSIGNED:
      case U_SURROGATE:
      case U_PRIVATE_USE_CHAR:
        return false;
      default:
        break;
    }
    UChar in[2] = {static_cast<UChar>(u)}, out[16];
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = unorm2_normalize(nfd, in, 1, out, 16, &st);
    if (U_FAILURE(st) || n == 0) return false;
    for (int32_t k = 0; k < n;) {
      UChar32 d;
      U16_NEXT(out, k, n, d);
      if (d < 0x10000 && inRule[d]) return false;
      if (k == U16_LENGTH(d) && u_getCombiningClass(d) != 0) return false;
    }
    return true;
  }
};

}  // namespace

const Starters& starters() {
  static const Table table;
  return table;
}

const uint8_t* byteKeys(const Charset& cs, bool fold) {
  static const std::vector<Keys> all = makeKeys();
  if (cs.index >= all.size() || !all[cs.index].used) return nullptr;
  return all[cs.index].key[fold ? 1 : 0].data();
}

}  // namespace lxnls::ascii
