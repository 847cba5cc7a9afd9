// XORGENS draws and uniforms through the descriptor's slot pointers, as the
// stream and the permutation routines call them, side by side with the
// published 64-bit xorgens step of 4096 bits written inline over the same
// seeded state: called directly, through a function pointer, and with an
// (x >> 11) * 2^-53 conversion.
// Run: build/release/xorgens_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/method_under_test.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;

constexpr uint64_t kSeed = 12345;

// The published step after seeding (word length 64, r = 64, s = 53).
struct Xorgens4096 {
  uint64_t x[64];
  uint64_t w;
  int i;
  uint64_t next() {
    const int r = 64, s = 53, a = 33, b = 26, c = 27, d = 29, ws = 27;
    const uint64_t weyl = ((((uint64_t)0x61c88646) << 16) << 16) + (uint64_t)0x80b583eb;
    uint64_t t = x[i = (i + 1) & (r - 1)];
    uint64_t v = x[(i + (r - s)) & (r - 1)];
    t ^= t << a;
    t ^= t >> b;
    v ^= v << c;
    v ^= v >> d;
    x[i] = (v ^= t);
    w += weyl;
    return (v + (w ^ (w >> ws)));
  }
};

// The peer starts from the state our seeding made, so both run the same sequence.
Xorgens4096 seeded_peer() {
  MethodUnderTest m("XORGENS", kSeed);
  Xorgens4096 peer{};
  const auto* bytes = static_cast<const unsigned char*>(m.state());
  std::memcpy(peer.x, bytes, sizeof peer.x);
  std::memcpy(&peer.w, bytes + sizeof peer.x, sizeof peer.w);
  peer.i = 63;
  return peer;
}

void next64_ours(benchmark::State& st) {
  MethodUnderTest m("XORGENS", kSeed);
  run_slot(st, m.d().next64, m.state());
}

void next64_peer(benchmark::State& st) {
  Xorgens4096 peer = seeded_peer();
  for (auto _ : st) benchmark::DoNotOptimize(peer.next());
}

// The peer behind a pointer the compiler cannot see through, as a slot is.
uint64_t peer_next(void* peer) { return static_cast<Xorgens4096*>(peer)->next(); }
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
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(peer.next() >> 11) * 0x1p-53);
}

}  // namespace

BENCHMARK(next64_ours)->Name("XORGENS/next64/ours");
BENCHMARK(next64_peer)->Name("XORGENS/next64/xorgens");
BENCHMARK(next64_peer_pointer)->Name("XORGENS/next64/xorgens by pointer");
BENCHMARK(uniform_ours)->Name("XORGENS/uniform/ours");
BENCHMARK(uniform_peer)->Name("XORGENS/uniform/xorgens (x>>11)*2^-53");

BENCHMARK_MAIN();
