// Names of parameterised cases that a person can type to ctest -R or --gtest_filter: the
// case's own text (its SQL, its set and pattern) made into a GoogleTest name.
#ifndef LXK_TESTS_COMMON_NAMES_H
#define LXK_TESTS_COMMON_NAMES_H

#include <stdint.h>
#include <stdio.h>

#include <cctype>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace fixture {

// Letters and digits stand as they are, and so does '_' between them (SHIFT_JIS,
// nls_encode); any other '%', '_' and '\' is spelled pct, us and bs; a
// character beyond ASCII is U and its code point; a control byte or a stray byte is x and
// its value; any other run of symbols or spaces is one '_'. Parts are joined by '_'.
inline std::string caseName(std::initializer_list<std::string> parts) {
  std::vector<std::string> words;
  std::string run;
  auto flush = [&] {
    if (!run.empty()) words.push_back(run);
    run.clear();
  };
  char buf[16];
  for (const std::string& part : parts) {
    flush();
    for (size_t i = 0; i < part.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(part[i]);
      const bool inWord = b == '_' && !run.empty() && i + 1 < part.size() &&
                          isalnum(static_cast<unsigned char>(part[i + 1]));
      if (isalnum(b) || inWord) {
        run += static_cast<char>(b);
        continue;
      }
      flush();
      if (b == '%' || b == '_' || b == '\\') {
        words.push_back(b == '%' ? "pct" : b == '_' ? "us" : "bs");
        continue;
      }
      const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
      bool seq = len > 1 && i + len <= part.size();
      uint32_t cp = b & (0x7F >> len);
      for (size_t k = 1; seq && k < len; ++k) {
        const unsigned char t = static_cast<unsigned char>(part[i + k]);
        seq = (t & 0xC0) == 0x80;
        cp = cp << 6 | (t & 0x3F);
      }
      if (seq) {
        snprintf(buf, sizeof buf, "U%04X", static_cast<unsigned>(cp));
        words.push_back(buf);
        i += len - 1;
      } else if (b < 0x20 || b >= 0x7F) {
        snprintf(buf, sizeof buf, "x%02X", b);
        words.push_back(buf);
      }
    }
  }
  flush();
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : "_") + w;
  return out.empty() ? "empty" : out;
}

// name, or when a case before it in this program had that name, name and the case's index:
// cases that differ only in their symbols and spaces stay apart.
inline std::string unique(std::string name, size_t index) {
  static std::set<std::string> seen;
  if (!seen.insert(name).second) {
    name += "_" + std::to_string(index);
    seen.insert(name);
  }
  return name;
}

// A SQL case's text without the SELECT that every case starts with.
inline std::string withoutSelect(const std::string& sql) {
  return sql.rfind("SELECT ", 0) == 0 ? sql.substr(7) : sql;
}

}  // namespace fixture

#endif  // LXK_TESTS_COMMON_NAMES_H
