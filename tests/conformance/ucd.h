// Shared helpers of the Unicode conformance tests: the Unicode Character Database files of
// Debian's unicode-data package, read once each, their version against ICU's, code points
// encoded in the sets under test, and inputs in exact-size heap blocks.
#ifndef LXK_TESTS_CONFORMANCE_UCD_H
#define LXK_TESTS_CONFORMANCE_UCD_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <memory>
#include <string>
#include <vector>

#include "common/fixture.h"
#include "lxk/lxk.h"
#include "lxk/session.h"

namespace ucd {

inline const char* kDir = "/usr/share/unicode/";

// The whole of a file of the database ("auxiliary/GraphemeBreakTest.txt"), or of its bzip2
// form when only that is installed; empty when neither is there.
inline std::string readFile(const std::string& name) {
  std::string text;
  const std::string path = kDir + name;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
  }
  if (FILE* probe = fopen((path + ".bz2").c_str(), "rb")) {
    fclose(probe);
    const std::string cmd = "bzip2 -dc '" + path + ".bz2'";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
      if (pclose(p) != 0) text.clear();
    }
  }
  return text;
}

// The lines of a file without their comments, blank lines left out.
inline std::vector<std::string> dataLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The fields of a line separated by ';', each without surrounding spaces.
inline std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t end = line.find(';', at);
    std::string f = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!f.empty() && f.front() == ' ') f.erase(f.begin());
    while (!f.empty() && f.back() == ' ') f.pop_back();
    out.push_back(f);
    if (end == std::string::npos) return out;
    at = end + 1;
  }
}

// Hexadecimal code points separated by spaces ("0061 0308"); other words are skipped.
inline std::vector<char32_t> codePoints(const std::string& s) {
  std::vector<char32_t> out;
  size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && !isxdigit(static_cast<unsigned char>(s[at]))) ++at;
    size_t end = at;
    while (end < s.size() && isxdigit(static_cast<unsigned char>(s[end]))) ++end;
    if (end > at)
      out.push_back(static_cast<char32_t>(strtoul(s.substr(at, end - at).c_str(), nullptr, 16)));
    at = end;
  }
  return out;
}

// The Unicode version a file states in its first line ("# EastAsianWidth-15.0.0.txt"),
// as ICU's version array; all zero when it states none.
inline void fileVersion(const std::string& text, UVersionInfo v) {
  memset(v, 0, U_MAX_VERSION_LENGTH);
  const size_t eol = text.find('\n');
  const std::string first = text.substr(0, eol);
  const size_t dash = first.rfind('-');
  if (dash == std::string::npos) return;
  unsigned a = 0, b = 0, c = 0;
  if (sscanf(first.c_str() + dash + 1, "%u.%u.%u", &a, &b, &c) >= 2) {
    v[0] = static_cast<uint8_t>(a);
    v[1] = static_cast<uint8_t>(b);
    v[2] = static_cast<uint8_t>(c);
  }
}

// What ICU's Unicode version leaves out of a file of another version: when the file is
// newer, lines with a code point ICU does not have assigned are skipped (ICU cannot know
// their properties); when both are the same nothing is.
struct Versions {
  UVersionInfo file{}, icu{};
  bool fileNewer = false;
  explicit Versions(const std::string& text) {
    fileVersion(text, file);
    u_getUnicodeVersion(icu);
    fileNewer = memcmp(file, icu, U_MAX_VERSION_LENGTH) > 0;
  }
  bool unknownToIcu(char32_t c) const {
    return fileNewer && u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED;
  }
  bool anyUnknown(const std::vector<char32_t>& cs) const {
    for (char32_t c : cs)
      if (unknownToIcu(c)) return true;
    return false;
  }
  std::string describe() const {
    char buf[96];
    snprintf(buf, sizeof buf, "file %u.%u.%u, ICU %u.%u.%u", file[0], file[1], file[2], icu[0],
             icu[1], icu[2]);
    return buf;
  }
};

// A session on a registered set.
using Set = fixture::Session;

inline bool open(const char* name, Set& s, const char* collation = nullptr) {
  s = Set(name, collation);
  return s.ok;
}

inline bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

inline void putUtf16BE(std::string& s, char32_t c) {
  auto unit = [&](uint32_t u) {
    s += static_cast<char>(u >> 8);
    s += static_cast<char>(u & 0xFF);
  };
  if (c < 0x10000) {
    unit(c);
  } else {
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

inline void putUtf32BE(std::string& s, char32_t c) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>((c >> (8 * k)) & 0xFF);
}

// Code points in a set: AL32UTF8, AL16UTF16 and UTF32 by hand (a lone surrogate is one
// unit in AL16UTF16 and UTF32, and has no form in UTF-8), any other set through the session
// API. False when the set cannot hold them.
inline bool encode(const Set& s, const std::vector<char32_t>& cs, std::string& out) {
  out.clear();
  if (s.name == "AL16UTF16") {
    for (char32_t c : cs) putUtf16BE(out, c);
    return true;
  }
  if (s.name == "UTF32") {
    for (char32_t c : cs) putUtf32BE(out, c);
    return true;
  }
  std::string utf8;
  for (char32_t c : cs) {
    if (isSurrogate(c)) return false;
    utf8 += fixture::utf8Of(c);
  }
  if (s.name == "AL32UTF8") {
    out = utf8;
    return true;
  }
  return fixture::toSet(s, utf8, out);
}

using fixture::Exact;

inline std::string hexOf(const std::vector<char32_t>& cs) {
  std::string out;
  char buf[16];
  for (char32_t c : cs) {
    snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace ucd

#endif  // LXK_TESTS_CONFORMANCE_UCD_H
