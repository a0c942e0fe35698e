// The entry libFuzzer and the replay driver call: the session the input chooses, then the
// target's own work.
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxkfuzz::Input in(data, size);
  lxkfuzz::Session ss;
  if (ss.open(in)) lxkfuzz::fuzzOne(in, ss);
  return 0;
}
