// XORGENS draws and uniforms through the descriptor's slot pointers, as the
// stream and the permutation routines call them, side by side with the
// published 64-bit xorgens generator of 4096 bits inline, seeded with the
// same seed (and so running the same sequence): called directly, through a
// function pointer, and with an (x >> 11) * 2^-53 conversion; and its stream.
// Run: build/release/xorgens_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/method_under_test.h"
#include "bench/peer_comparison.h"
#include "tests/support/published_xorshift.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;
using luma::test::Xorgens4096;

constexpr uint64_t kSeed = 12345;

// The published generator seeds on its first call; later calls with 0 draw on.
Xorgens4096 seeded_peer() {
  Xorgens4096 peer;
  peer.xor4096i(kSeed);
  return peer;
}

void next64_ours(benchmark::State& st) {
  MethodUnderTest m("XORGENS", kSeed);
  run_slot(st, m.d().next64, m.state());
}

void next64_peer(benchmark::State& st) {
  Xorgens4096 peer = seeded_peer();
  for (auto _ : st) benchmark::DoNotOptimize(peer.xor4096i(0));
}

// The peer behind a pointer the compiler cannot see through, as a slot is.
uint64_t peer_next(void* peer) { return static_cast<Xorgens4096*>(peer)->xor4096i(0); }
void next64_peer_pointer(benchmark::State& st) {
  Xorgens4096 peer = seeded_peer();
  uint64_t (*next)(void*) = peer_next;
  run_slot(st, next, &peer);
}

void uniform_ours(benchmark::State& st) {
  MethodUnderTest m("XORGENS", kSeed);
  run_slot(st, m.stream_uniform(), m.state());
}

void uniform_peer(benchmark::State& st) {
  Xorgens4096 peer = seeded_peer();
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(peer.xor4096i(0) >> 11) * 0x1p-53);
}

// The stream's words and uniforms beside the peer's writer.
const bool kStreams = [] {
  luma::bench::compare_streams({"XORGENS", kSeed}, "xorgens",
                               [peer = seeded_peer()]() mutable { return peer.xor4096i(0); });
  luma::bench::register_empty_slot<uint64_t>("XORGENS/next64");
  return true;
}();

}  // namespace

BENCHMARK(next64_ours)->Name("XORGENS/next64/ours");
BENCHMARK(next64_peer)->Name("XORGENS/next64/xorgens");
BENCHMARK(next64_peer_pointer)->Name("XORGENS/next64/xorgens by pointer");
BENCHMARK(uniform_ours)->Name("XORGENS/uniform/ours");
BENCHMARK(uniform_peer)->Name("XORGENS/uniform/xorgens (x>>11)*2^-53");

BENCHMARK_MAIN();
