// MT2002 (descriptor name MT32) draws and uniforms through the descriptor's
// slot pointers, as the stream and the permutation routines call them, side
// by side with std::mt19937 on the same seed: called directly, through a
// function pointer, and with an x * 2^-32 conversion.
// Run: build/release/mt32_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "bench/method_under_test.h"
#include "bench/peer_comparison.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;

constexpr uint32_t kSeed = 5489;

void next32_ours(benchmark::State& st) {
  MethodUnderTest m("MT2002", kSeed);
  run_slot(st, m.d().next32, m.state());
}

void next32_std(benchmark::State& st) {
  std::mt19937 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(e());
}

// The peer behind a pointer the compiler cannot see through, as a slot is.
uint32_t std_next(void* e) { return static_cast<uint32_t>((*static_cast<std::mt19937*>(e))()); }
void next32_std_pointer(benchmark::State& st) {
  std::mt19937 e(kSeed);
  uint32_t (*next)(void*) = std_next;
  run_slot(st, next, &e);
}

void uniform_ours(benchmark::State& st) {
  MethodUnderTest m("MT2002", kSeed);
  run_slot(st, m.stream_uniform(), m.state());
}

void uniform_std(benchmark::State& st) {
  std::mt19937 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(e()) * 0x1p-32);
}

void uniform_canonical(benchmark::State& st) {
  std::mt19937 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(std::generate_canonical<double, 32>(e));
}

// The streams' words beside the engine's raw writer.
const bool kStreams = [] {
  auto peer = [e = std::mt19937(kSeed)]() mutable { return static_cast<uint32_t>(e()); };
  luma::bench::compare_streams({"MT1998", kSeed}, "std::mt19937", peer);
  luma::bench::compare_streams({"MT32", kSeed}, "std::mt19937", peer);
  luma::bench::compare_streams({"MTHYBRID", kSeed}, "std::mt19937", peer);
  luma::bench::register_empty_slot<uint32_t>("MT32/next32");
  return true;
}();

}  // namespace

BENCHMARK(next32_ours)->Name("MT32/next32/ours");
BENCHMARK(next32_std)->Name("MT32/next32/std::mt19937");
BENCHMARK(next32_std_pointer)->Name("MT32/next32/std::mt19937 by pointer");
BENCHMARK(uniform_ours)->Name("MT32/uniform/ours");
BENCHMARK(uniform_std)->Name("MT32/uniform/std::mt19937 x*2^-32");
BENCHMARK(uniform_canonical)->Name("MT32/uniform/std::generate_canonical");

BENCHMARK_MAIN();
