// RDRAND's draws through the descriptor's slot pointers, each asking the
// host whether the instruction is usable before running it, beside the raw
// instruction in a loop (retried until it reports success), so that the
// ratio shows what the per-draw availability query costs; and a megabyte of
// words through the bulk form, which asks once, beside the instruction's
// own writer.
// Run: build/release/rdrand_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>
#include <vector>

#include "bench/method_under_test.h"
#include "hxnr/bulk.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;

bool processor_has_rdrand() {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 30)) != 0;
}

// The instruction of the width of W, retried until it reports success.
template <class W>
__attribute__((target("rdrnd"))) W raw() {
  if constexpr (sizeof(W) == 8) {
    unsigned long long value;
    while (!_rdrand64_step(&value)) {
    }
    return value;
  } else {
    unsigned value;
    while (!_rdrand32_step(&value)) {
    }
    return value;
  }
}

template <auto Slot>
void ours(benchmark::State& st) {
  if (!processor_has_rdrand()) return st.SkipWithError("no RDRAND on this processor");
  MethodUnderTest m("RDRAND", 0);
  run_slot(st, m.d().*Slot, m.state());
}

template <class W>
void raw_loop(benchmark::State& st) {
  if (!processor_has_rdrand()) return st.SkipWithError("no RDRAND on this processor");
  for (auto _ : st) benchmark::DoNotOptimize(raw<W>());
}

// A megabyte of words: through the bulk form, as `lumahost stream` writes
// them, and the instruction's own writer.
constexpr size_t kStreamWords = (size_t{1} << 20) / 8;

void stream_ours(benchmark::State& st) {
  if (!processor_has_rdrand()) return st.SkipWithError("no RDRAND on this processor");
  MethodUnderTest m("RDRAND", 0);
  const hxnr::WordDraws64 draws(m.d().next64, m.state());
  std::vector<uint64_t> block(kStreamWords);
  for (auto _ : st) {
    draws.draw(block.data(), static_cast<int64_t>(block.size()));
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}

void stream_raw(benchmark::State& st) {
  if (!processor_has_rdrand()) return st.SkipWithError("no RDRAND on this processor");
  std::vector<uint64_t> block(kStreamWords);
  for (auto _ : st) {
    for (uint64_t& w : block) w = raw<uint64_t>();
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(stream_ours)->Name("RDRAND/stream/ours");
BENCHMARK(stream_raw)->Name("RDRAND/stream/_rdrand64_step writer");

BENCHMARK(ours<&hxnrDescriptor::next64>)->Name("RDRAND/next64/ours");
BENCHMARK(raw_loop<uint64_t>)->Name("RDRAND/next64/raw instruction");
BENCHMARK(ours<&hxnrDescriptor::next32>)->Name("RDRAND/next32/ours");
BENCHMARK(raw_loop<uint32_t>)->Name("RDRAND/next32/raw instruction");

BENCHMARK_MAIN();
