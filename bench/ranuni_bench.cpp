// RANUNI's draws and its native uniform through the descriptor's slot
// pointers, as the stream and the permutation routines call them, beside
// the Lehmer step x <- 397204094 x mod (2^31 - 1) written inline with the
// same folded reduction: in the loop, and behind a function pointer; and
// its stream beside the Lehmer writer.
// Run: build/release/ranuni_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/method_under_test.h"
#include "bench/peer_comparison.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;

constexpr uint32_t kSeed = 12345;

inline uint32_t lehmer(uint32_t x) {
  const uint64_t p = uint64_t{x} * 397204094u;
  uint32_t b = static_cast<uint32_t>(p & 0x7FFFFFFF) + static_cast<uint32_t>(p >> 31);
  return b >= 0x7FFFFFFF ? b - 0x7FFFFFFF : b;
}

void next32_ours(benchmark::State& st) {
  MethodUnderTest m("RANUNI", kSeed);
  run_slot(st, m.d().next32, m.state());
}

void next32_inline(benchmark::State& st) {
  uint32_t x = kSeed;
  for (auto _ : st) benchmark::DoNotOptimize(x = lehmer(x));
}

uint32_t lehmer_next(void* state) {
  auto* x = static_cast<uint32_t*>(state);
  return *x = lehmer(*x);
}
void next32_pointer(benchmark::State& st) {
  uint32_t x = kSeed;
  uint32_t (*next)(void*) = lehmer_next;
  run_slot(st, next, &x);
}

void uniform_ours(benchmark::State& st) {
  MethodUnderTest m("RANUNI", kSeed);
  run_slot(st, m.stream_uniform(), m.state());
}

void uniform_inline(benchmark::State& st) {
  uint32_t x = kSeed;
  for (auto _ : st) {
    x = lehmer(x);
    benchmark::DoNotOptimize(static_cast<double>(x) / 2147483647.0);
  }
}

// The stream's words and uniforms beside the Lehmer writer.
const bool kStreams = [] {
  luma::bench::compare_streams({"RANUNI", kSeed}, "Lehmer",
                               [x = kSeed]() mutable { return x = lehmer(x); });
  luma::bench::register_empty_slot<uint32_t>("RANUNI/next32");
  return true;
}();

}  // namespace

BENCHMARK(next32_ours)->Name("RANUNI/next32/ours");
BENCHMARK(next32_inline)->Name("RANUNI/next32/Lehmer inline");
BENCHMARK(next32_pointer)->Name("RANUNI/next32/Lehmer by pointer");
BENCHMARK(uniform_ours)->Name("RANUNI/uniform/ours");
BENCHMARK(uniform_inline)->Name("RANUNI/uniform/Lehmer inline x/(2^31-1)");

BENCHMARK_MAIN();
