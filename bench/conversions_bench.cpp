// Cost of each shared conversion over a cheap inline engine (splitmix64),
// side by side with the plain (x >> 11) * 2^-53 and x * 2^-32 conversions of
// the same draw. The conversions are instantiated here, so they are built
// for this processor like the peers; the module's own are built for the
// baseline processor.
// Run: build/release/conversions_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "hxnr/engine.h"

namespace {

struct SplitMix64 {
  struct State {
    uint64_t x;
  };
  static inline uint64_t draw64(State& s) {
    uint64_t z = (s.x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// The same engine giving the high half of each output.
struct SplitMix32 {
  using State = SplitMix64::State;
  static inline uint32_t draw32(State& s) { return static_cast<uint32_t>(SplitMix64::draw64(s) >> 32); }
};

template <double (*Convert)(void*)>
void BM_Conversion(benchmark::State& st) {
  SplitMix64::State s{12345};
  for (auto _ : st) benchmark::DoNotOptimize(Convert(&s));
}

void BM_Baseline53(benchmark::State& st) {
  SplitMix64::State s{12345};
  for (auto _ : st) benchmark::DoNotOptimize((SplitMix64::draw64(s) >> 11) * 0x1.0p-53);
}

void BM_Baseline32(benchmark::State& st) {
  SplitMix64::State s{12345};
  for (auto _ : st) benchmark::DoNotOptimize(SplitMix32::draw32(s) * 0x1.0p-32);
}

// The compiler's own unsigned conversion, to compare with the split form
// behind the 64-bit conversions.
void BM_CompilerCast64(benchmark::State& st) {
  SplitMix64::State s{12345};
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(SplitMix64::draw64(s)) * 0x1p-64);
}

// Through the descriptor slot, as the stream calls it.
void BM_SlotU64OpenReject(benchmark::State& st) {
  hxnrDescriptor d{};
  hxnr::fill_draws<SplitMix64>(&d);
  benchmark::DoNotOptimize(&d);
  hxnrUniformSlot uniform = d.uniform;
  benchmark::DoNotOptimize(uniform);
  SplitMix64::State s{12345};
  for (auto _ : st) benchmark::DoNotOptimize(uniform(&s));
}

// Named as scripts/bench.sh pairs them: splitmix64/<conversion>/ours beside
// the plain conversion of the same draw.
template <double (*Convert)(void*), bool kWide>
void pair(const char* slot) {
  const std::string key = std::string("splitmix64/") + slot;
  benchmark::RegisterBenchmark((key + "/ours").c_str(), BM_Conversion<Convert>);
  if constexpr (kWide) {
    benchmark::RegisterBenchmark((key + "/(x>>11)*2^-53").c_str(), BM_Baseline53);
  } else {
    benchmark::RegisterBenchmark((key + "/x*2^-32").c_str(), BM_Baseline32);
  }
}

const bool kRegistered = [] {
  using hxnr::uniform_full;
  pair<hxnr::u53_open_reject<SplitMix64>, true>("u53_open_reject");
  pair<hxnr::u53_open_odd<SplitMix64>, true>("u53_open_odd");
  pair<hxnr::u53_open_closed<SplitMix64>, true>("u53_open_closed");
  pair<hxnr::u53_closed_open<SplitMix64>, true>("u53_closed_open");
  pair<hxnr::u53_closed<SplitMix64>, true>("u53_closed");
  pair<hxnr::u64_open_reject<SplitMix64>, true>("u64_open_reject");
  pair<hxnr::u64_open_odd<SplitMix64>, true>("u64_open_odd");
  pair<hxnr::u64_open_closed<SplitMix64>, true>("u64_open_closed");
  pair<hxnr::u64_closed_open<SplitMix64>, true>("u64_closed_open");
  pair<hxnr::u64_closed<SplitMix64>, true>("u64_closed");
  pair<uniform_full<SplitMix64>, true>("uniform_full");
  pair<hxnr::u32_open_reject<SplitMix32>, false>("u32_open_reject");
  pair<hxnr::u32_open_mid<SplitMix32>, false>("u32_open_mid");
  pair<hxnr::u32_open_closed<SplitMix32>, false>("u32_open_closed");
  pair<hxnr::u32_closed_open<SplitMix32>, false>("u32_closed_open");
  pair<hxnr::u32_closed<SplitMix32>, false>("u32_closed");
  benchmark::RegisterBenchmark("splitmix64/u64_open_reject by slot/ours", BM_SlotU64OpenReject);
  benchmark::RegisterBenchmark("splitmix64/u64_open_reject by slot/(x>>11)*2^-53", BM_Baseline53);
  benchmark::RegisterBenchmark("splitmix64/compiler's u64 cast/ours", BM_CompilerCast64);
  benchmark::RegisterBenchmark("splitmix64/compiler's u64 cast/(x>>11)*2^-53", BM_Baseline53);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
