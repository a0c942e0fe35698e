// The host's interrupt poll in the kernels' long loops. A kernel entry whose work may be
// long opens an InterruptScope on its handle; the loops inside count the bytes they pass in
// an InterruptPoll and ask the host's poll only every kInterruptChunk bytes, so a short call
// and the hot path of a long one pay a compare. When the poll answers nonzero the loop stops
// early and the entry reports it (LXK_STATUS_INTERRUPTED).
#ifndef LXK_FRAME_INTERRUPT_H
#define LXK_FRAME_INTERRUPT_H

#include <stdint.h>

#include "lxk/records.h"

namespace lxk {

constexpr uint64_t kInterruptChunk = uint64_t(4) << 20;

// The poll in force for the kernel call running on this thread.
struct InterruptState {
  LxkInterruptFn fn = nullptr;
  void* context = nullptr;
  bool stopped = false;
};
extern thread_local InterruptState tInterrupt;

// Makes the handle's poll the thread's for one kernel call over length bytes; a call
// shorter than a chunk, or on a handle without a poll, takes none.
class InterruptScope {
 public:
  InterruptScope(const CharsetHandle* h, uint64_t length) {
    if (length >= kInterruptChunk && h && h->interruptFn) open(h);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
  ~InterruptScope() {
    if (active_) close();
  }
  // Whether the poll stopped the call.
  bool stopped() const { return active_ && tInterrupt.stopped; }

 private:
  void open(const CharsetHandle* h);
  void close();
  bool active_ = false;
  InterruptState saved_;
};

// A long loop's count of the bytes it has passed: a loop over less than a chunk never
// asks, and without a scope in force the first ask turns the count off.
class InterruptPoll {
 public:
  // Counts bytes more; true when the poll asks the loop to stop, and from then on.
  bool passed(uint64_t bytes) {
    if (left_ > bytes) {
      left_ -= bytes;
      return false;
    }
    return ask();
  }

 private:
  bool ask();
  uint64_t left_ = kInterruptChunk;
};

// Whether a call over length bytes on h takes the poll.
inline bool pollable(const CharsetHandle* h, uint64_t length) {
  return length >= kInterruptChunk && h && h->interruptFn;
}

// Runs call() in an interrupt scope on h; a call the poll stopped answers stopped, with
// LXK_STATUS_INTERRUPTED in the context. Entries call it from an out-of-line function of
// its own, so that the path that takes no poll keeps no lambda's captures.
template <class R, class Call>
R polled(const CharsetHandle* h, uint64_t length, NlsContext* ctx, R stopped, Call&& call) {
  InterruptScope scope(h, length);
  const R r = call();
  if (!scope.stopped()) return r;
  if (ctx) ctx->status = LXK_STATUS_INTERRUPTED;
  return stopped;
}

}  // namespace lxk

#endif  // LXK_FRAME_INTERRUPT_H
