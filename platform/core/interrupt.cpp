// The thread's interrupt poll (frame/interrupt.h), in the core library, which every program
// with kernels links, so that the kernels, the NLS library and the core's own loops ask it.
#include "frame/interrupt.h"

namespace lxk {

thread_local InterruptState tInterrupt;

void InterruptScope::open(const CharsetHandle* h) {
  active_ = true;
  saved_ = tInterrupt;
  tInterrupt = {h->interruptFn, h->interruptContext, false};
}

// A stop inside a nested call stops the call around it as well.
void InterruptScope::close() {
  const bool stopped = tInterrupt.stopped;
  tInterrupt = saved_;
  if (saved_.fn) tInterrupt.stopped |= stopped;
}

// A stop holds: every later count asks again and stops, so that the loops around a
// stopped one stop too.
bool InterruptPoll::ask() {
  InterruptState& t = tInterrupt;
  if (!t.fn) {
    left_ = UINT64_MAX;
    return false;
  }
  if (!t.stopped && t.fn(t.context) == 0) {
    left_ = kInterruptChunk;
    return false;
  }
  t.stopped = true;
  left_ = 0;
  return true;
}

}  // namespace lxk
