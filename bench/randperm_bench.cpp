// One CALL RANDPERM over n numbers and over n 20-byte fixed texts, beside
// std::shuffle of n 8-byte values driven by std::mt19937, in one run. The
// routine is called through its entry function with the module's code
// linked in and the reference host bound, as the host would call it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "module/host/host.h"
#include "routines/context.h"
#include "routines/routines.h"
#include "tools/argument_list.h"

namespace {

struct BoundHost {
  BoundHost() {
    host.set_option_text("rngseed=12345");
    lumashuf::bind_host(host.env());
  }
  luma::host::ReferenceHost host;
};

BoundHost& bound() {
  static BoundHost b;
  return b;
}

void per_element(benchmark::State& state, int64_t n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// CALLs RANDPERM over the list again and again, as a host would.
void call_repeatedly(benchmark::State& state, luma::tool::ArgumentList& list) {
  HostRoutineArgumentList* raw = list.get();
  double result = 0;
  if (lumashuf::randperm_entry(raw, &result, 0, 0) != 0) state.SkipWithError("RANDPERM failed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumashuf::randperm_entry(raw, &result, 0, 0));
    benchmark::ClobberMemory();
  }
  per_element(state, list.count());
}

void BM_RandpermNumbers(benchmark::State& state) {
  bound();
  luma::tool::ArgumentList list;
  for (int64_t i = 0; i < state.range(0); ++i) list.add_number(static_cast<double>(i));
  call_repeatedly(state, list);
}

void BM_RandpermFixed20(benchmark::State& state) {
  bound();
  luma::tool::ArgumentList list;
  for (int64_t i = 0; i < state.range(0); ++i) list.add_fixed(std::to_string(i), 20);
  call_repeatedly(state, list);
}

void BM_StdShuffleMt19937(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<uint64_t> values(static_cast<size_t>(n));
  std::iota(values.begin(), values.end(), uint64_t{0});
  std::mt19937 engine(12345);
  for (auto _ : state) {
    std::shuffle(values.begin(), values.end(), engine);
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// The draw alone, as the routines make it, for reading the ratios above.
void BM_StreamUniform(benchmark::State& state) {
  bound();
  luma::tool::ArgumentList list;
  list.add_number(1);
  double result = 0;
  lumashuf::randperm_entry(list.get(), &result, 0, 0);
  const auto* context = static_cast<const lumashuf::RoutineContext*>(
      bound().host.task()->slots[HOST_MODULE_SLOT]);
  const hxnrStream* stream = context->stream;
  for (auto _ : state) benchmark::DoNotOptimize(stream->uniform(stream->state));
}
BENCHMARK(BM_StreamUniform);

#define SIZES Arg(5)->Arg(10)->Arg(1000)->Arg(1000000)
BENCHMARK(BM_RandpermNumbers)->SIZES;
BENCHMARK(BM_StdShuffleMt19937)->SIZES;
BENCHMARK(BM_RandpermFixed20)->SIZES;

}  // namespace

BENCHMARK_MAIN();
