// Paired timing for the benchmarks: ours, the peer (and a floor, when one is given) run in
// turn within every iteration, so that their ratios come from the same stretch of time.
#ifndef LXK_BENCH_PAIRED_H
#define LXK_BENCH_PAIRED_H

#include <benchmark/benchmark.h>
#include <stdint.h>

#include <chrono>
#include <type_traits>

// No floor to time.
struct NoFloor {};

// Runs ours and peer alternately, once each per iteration (and a floor third, when one is
// given); reports ours' time, the ratio of the peer's total to ours (peer_ratio) and to the
// floor's (floor_ratio).
template <class Ours, class Peer, class Floor = NoFloor>
void paired(benchmark::State& state, uint64_t bytes, Ours ours, Peer peer, Floor floor = {}) {
  using Clock = std::chrono::steady_clock;
  constexpr bool kFloor = !std::is_same_v<Floor, NoFloor>;
  double oursTotal = 0, peerTotal = 0, floorTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    peer();
    const auto t2 = Clock::now();
    if constexpr (kFloor) floor();
    const auto t3 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    oursTotal += a;
    peerTotal += std::chrono::duration<double>(t2 - t1).count();
    floorTotal += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(a);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peer_ratio"] = oursTotal > 0 ? peerTotal / oursTotal : 0;
  if constexpr (kFloor) state.counters["floor_ratio"] = floorTotal > 0 ? peerTotal / floorTotal : 0;
}

#endif  // LXK_BENCH_PAIRED_H
