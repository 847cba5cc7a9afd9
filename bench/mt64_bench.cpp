// MT64 draws and the stream's uniform through the descriptor's slot
// pointers, as the stream and the permutation routines call them, side by
// side with std::mt19937_64 on the same seed: called directly, through a
// function pointer, and with the conversions a caller would write.
// Run: build/release/mt64_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "bench/method_under_test.h"
#include "bench/peer_comparison.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;

constexpr uint64_t kSeed = 5489;

void next64_ours(benchmark::State& st) {
  MethodUnderTest m("MT64", kSeed);
  run_slot(st, m.d().next64, m.state());
}

void next64_std(benchmark::State& st) {
  std::mt19937_64 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(e());
}

// The peer behind a pointer the compiler cannot see through, as a slot is.
uint64_t std_next(void* e) { return (*static_cast<std::mt19937_64*>(e))(); }
void next64_std_pointer(benchmark::State& st) {
  std::mt19937_64 e(kSeed);
  uint64_t (*next)(void*) = std_next;
  run_slot(st, next, &e);
}

void uniform_ours(benchmark::State& st) {
  MethodUnderTest m("MT64", kSeed);
  run_slot(st, m.stream_uniform(), m.state());
}

void uniform_std(benchmark::State& st) {
  std::mt19937_64 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(e() >> 11) * 0x1p-53);
}

void uniform_canonical(benchmark::State& st) {
  std::mt19937_64 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(std::generate_canonical<double, 64>(e));
}

// The streams' words beside the engine's raw writer.
const bool kStreams = [] {
  auto peer = [e = std::mt19937_64(kSeed)]() mutable { return static_cast<uint64_t>(e()); };
  luma::bench::compare_streams({"MT64", kSeed}, "std::mt19937_64", peer);
  luma::bench::register_empty_slot<uint64_t>("MT64/next64");
  return true;
}();

}  // namespace

BENCHMARK(next64_ours)->Name("MT64/next64/ours");
BENCHMARK(next64_std)->Name("MT64/next64/std::mt19937_64");
BENCHMARK(next64_std_pointer)->Name("MT64/next64/std::mt19937_64 by pointer");
BENCHMARK(uniform_ours)->Name("MT64/uniform/ours");
BENCHMARK(uniform_std)->Name("MT64/uniform/std::mt19937_64 (x>>11)*2^-53");
BENCHMARK(uniform_canonical)->Name("MT64/uniform/std::generate_canonical");

BENCHMARK_MAIN();
