// The byte keys of the ASCII fast path, made once for every registered set.
#include "collation_ascii.h"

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

}  // namespace

const uint8_t* byteKeys(const Charset& cs, bool fold) {
  static const std::vector<Keys> all = makeKeys();
  if (cs.index >= all.size() || !all[cs.index].used) return nullptr;
  return all[cs.index].key[fold ? 1 : 0].data();
}

}  // namespace lxnls::ascii
