// What every host of lxk shares about a session: the character set, collation and length
// semantics in force, the option words they give the kernels, and the buffers arguments and
// results are converted in. Nothing here knows the host's API; host/sqlite is one host.
#ifndef LXK_HOST_COMMON_SESSION_H
#define LXK_HOST_COMMON_SESSION_H

#include <stdint.h>

#include <string>

#include "lxk/records.h"

namespace lxkcommon {

enum class Semantics { Char, Byte, CodePoint, Composed, CodeUnit };

const char* semanticsName(Semantics s);
// Parses 'char', 'byte', 'codepoint', 'composed', 'codeunit' (case-insensitive).
bool parseSemantics(const char* text, Semantics& out);

// A byte buffer that grows without filling and is reused from call to call; a block that
// grew past kKeep is given back by shrink(), so that one large value does not stay in
// memory for the life of the session. large, when given, is set when the buffer grows past
// kKeep.
class Buffer {
 public:
  static constexpr uint64_t kKeep = 64 * 1024;
  explicit Buffer(bool* large = nullptr) : large_(large) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
  // At least n writable bytes (their contents undefined); null when memory ran out.
  uint8_t* room(uint64_t n) { return n <= capacity_ ? data_ : grow(n); }
  void shrink() {
    if (capacity_ > kKeep) release();
  }
  uint64_t capacity() const { return capacity_; }

 private:
  uint8_t* grow(uint64_t n);
  void release();
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  bool* large_;
};

struct Session {
  static constexpr int kArgumentBuffers = 4;
  CharsetHandle handle{};
  NlsContext ctx{};
  std::string charset;    // the set's canonical name
  std::string collation;  // BCP 47 tag, empty for binary comparison
  Semantics semantics = Semantics::Char;
  // The set is AL32UTF8: UTF-8 text is the kernels' input and output as it stands.
  bool utf8 = false;
  // Changes whenever the set, collation or semantics does: what was derived from constant
  // arguments under one session is not used under another.
  uint64_t epoch = 0;
  // The option words of the semantics (unitOptions, likeOptions), worked out when the
  // session opens.
  uint32_t units = 0;
  uint32_t like = 0;
  // A buffer grew past Buffer::kKeep since shrinkBuffers last ran.
  bool large = false;
  // The arguments converted into the set (one buffer per argument slot, and one for
  // arguments that are copied out at once), a kernel's output before it is converted back,
  // and converted results.
  static_assert(kArgumentBuffers == 4);
  Buffer arguments[kArgumentBuffers] = {Buffer(&large), Buffer(&large), Buffer(&large),
                                        Buffer(&large)};
  Buffer scratch{&large};
  Buffer output{&large};
  Buffer text{&large};

  bool linguistic() const { return !collation.empty(); }
  const CharsetData* data() const { return ctx.tables->charsetDataTable[handle.tableIndex]; }
  uint32_t charsetId() const { return data()->charsetId; }
  bool has(uint32_t csFlag) const { return (handle.csFlags & csFlag) != 0; }
  bool hasData(uint32_t dataFlag) const { return (data()->dataFlags & dataFlag) != 0; }
  // Gives back the buffers that grew past Buffer::kKeep.
  void shrinkBuffers() {
    if (!large) return;
    large = false;
    for (Buffer& b : arguments) b.shrink();
    scratch.shrink();
    output.shrink();
    text.shrink();
  }
};

// Opens charset (a name or decimal id) with a collation (null or empty: binary) and the
// semantics into s. On failure s is unchanged and message says what was wrong, naming the
// argument: "charset: unknown character set 'X'".
bool openSession(Session& s, const char* charset, const char* collation, Semantics semantics,
                 std::string& message);
// "AL32UTF8 (873), collation binary, semantics char", with a note when the semantics does
// nothing in the set.
std::string describe(const Session& s);

// The set is in a Unicode class whose kernels honour code points and composed characters:
// the UTF-8 family or big-endian UTF-16.
bool unicodeClass(const Session& s);
// The set has no one-byte characters (UTF-16, UCS-2, UTF-32): byte-wise LIKE is refused.
bool noOneByteCharacters(const Session& s);
// Empty when the session's semantics changes what the kernels do in its set; otherwise a
// short note saying why it does not.
std::string semanticsNote(const Session& s);

// ---- Option words ----
// Positions and lengths of INSTR and SUBSTR: 'byte' 0x10, 'codepoint' 0x2000, 'composed'
// 0x4000, 'codeunit' 0x1000 in the UTF-32 set (elsewhere code units are the set's
// characters or do not apply: 0).
inline uint32_t unitOptions(const Session& s) {
  return s.units;
}
// LIKE: linguistic under a collation, and the unit of '_'.
inline uint32_t likeOptions(const Session& s) {
  return s.like;
}
// LIKE matches byte by byte: a single-byte set, or 'byte' semantics.
inline bool likeByteWise(const Session& s) {
  return s.has(LXK_CS_SINGLE_BYTE) || s.semantics == Semantics::Byte;
}
// UPPER (upper true) or LOWER: linguistic (full mappings) under a collation.
uint32_t caseOptions(const Session& s, bool upper);

}  // namespace lxkcommon

#endif  // LXK_HOST_COMMON_SESSION_H
