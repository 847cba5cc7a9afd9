// One CALL RANDPERM over n numbers and over n 20-byte fixed texts, beside the
// bare forward Fisher-Yates shuffle of contiguous values and 20-byte records
// over std::mt19937 (the engine of the routines' default method) and over
// std::mt19937_64, and std::shuffle driven by std::mt19937; one CALL RANDPERK
// of k of n numbers beside the first k steps of the bare shuffle; in one run.
// The routines are called through their entry functions with the module's
// code linked in and the reference host bound, as the host would call them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "module/module.h"
#include "routines/context.h"
#include "routines/routines.h"
#include "tools/argument_list.h"

namespace {

struct BoundHost {
  BoundHost() {
    host.set_option_text("rngseed=12345");
    lumashuf::start_module(host.env());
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

// CALLs a routine over the list again and again, as a host would; `steps`
// are the shuffle's steps per CALL.
void call_repeatedly(benchmark::State& state, luma::tool::ArgumentList& list,
                     HostRoutineEntry routine = lumashuf::randperm_entry, int64_t steps = 0) {
  HostRoutineArgumentList* raw = list.get();
  double result = 0;
  if (routine(raw, &result, 0, 0) != 0) state.SkipWithError("the routine failed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(routine(raw, &result, 0, 0));
    benchmark::ClobberMemory();
  }
  per_element(state, steps ? steps : list.count());
}

void BM_RandpermNumbers(benchmark::State& state, int64_t n) {
  bound();
  luma::tool::ArgumentList list;
  for (int64_t i = 0; i < n; ++i) list.add_number(static_cast<double>(i));
  call_repeatedly(state, list);
}

void BM_RandpermFixed20(benchmark::State& state, int64_t n) {
  bound();
  luma::tool::ArgumentList list;
  for (int64_t i = 0; i < n; ++i) list.add_fixed(std::to_string(i), 20);
  call_repeatedly(state, list);
}

// RANDPERK of k of n numbers, as the routine's first argument and n values.
void BM_RandperkNumbers(benchmark::State& state, int64_t n, int64_t k) {
  bound();
  luma::tool::ArgumentList list;
  list.add_number(static_cast<double>(k));
  for (int64_t i = 0; i < n; ++i) list.add_number(static_cast<double>(i));
  call_repeatedly(state, list, lumashuf::randperk_entry, k);
}

// The uniform of each peer engine, inline: (x >> 11) * 2^-53 of
// std::mt19937_64, and x * 2^-32 of std::mt19937, the engine of the
// routines' default method (MTHYBRID), whose own uniform is x times the
// double just below 2^-32.
inline double peer_uniform(std::mt19937_64& engine) {
  return static_cast<double>(engine() >> 11) * 0x1p-53;
}
inline double peer_uniform(std::mt19937& engine) { return static_cast<double>(engine()) * 0x1p-32; }

// The bare forward Fisher-Yates shuffle the routines make (its first `steps`
// steps, all of them when 0), over a contiguous array of Value, with the
// engine's uniform inline.
template <class Value, class Engine>
void forward_fisher_yates(std::vector<Value>& values, Engine& engine, int64_t steps = 0) {
  const int64_t n = static_cast<int64_t>(values.size());
  for (int64_t i = 0; i < (steps ? steps : n); ++i) {
    const double u = peer_uniform(engine);
    const int64_t j = i + static_cast<int64_t>(u * static_cast<double>(n - i));
    std::swap(values[static_cast<size_t>(i)], values[static_cast<size_t>(j)]);
  }
}

struct Record20 {
  char text[20];
};

// Values 0, 1, 2, ... as numbers or as the texts of their digits.
void fill_values(std::vector<double>& values) { std::iota(values.begin(), values.end(), 0.0); }
void fill_values(std::vector<Record20>& values) {
  for (size_t i = 0; i < values.size(); ++i)
    std::snprintf(values[i].text, sizeof(Record20::text), "%zu", i);
}

template <class Value, class Engine = std::mt19937_64>
void BM_FisherYates(benchmark::State& state, int64_t n) {
  std::vector<Value> values(static_cast<size_t>(n));
  fill_values(values);
  Engine engine(12345);
  for (auto _ : state) {
    forward_fisher_yates(values, engine);
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

void BM_FisherYatesSteps(benchmark::State& state, int64_t n, int64_t steps) {
  std::vector<double> values(static_cast<size_t>(n));
  fill_values(values);
  std::mt19937_64 engine(12345);
  for (auto _ : state) {
    forward_fisher_yates(values, engine, steps);
    benchmark::ClobberMemory();
  }
  per_element(state, steps);
}

void BM_StdShuffleMt19937(benchmark::State& state, int64_t n) {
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
  per_element(state, 1);  // the CSV report wants every run's counters alike
}
BENCHMARK(BM_StreamUniform);

// Named as scripts/bench.sh pairs them: RANDPERM/<list>/ours beside its peers.
const bool kRegistered = [] {
  struct Row {
    const char* name;
    void (*run)(benchmark::State&, int64_t);
    int64_t n;
  };
  // Every list beside the same exchanges over a contiguous array with the
  // routines' engine (std::mt19937) and with std::mt19937_64.
  const Row rows[] = {
      {"1 number/ours", BM_RandpermNumbers, 1},
      {"1 number/Fisher-Yates std::mt19937", BM_FisherYates<double, std::mt19937>, 1},
      {"1 number/Fisher-Yates std::mt19937_64", BM_FisherYates<double>, 1},
      {"10 numbers/ours", BM_RandpermNumbers, 10},
      {"10 numbers/Fisher-Yates std::mt19937", BM_FisherYates<double, std::mt19937>, 10},
      {"10 numbers/Fisher-Yates std::mt19937_64", BM_FisherYates<double>, 10},
      {"10 numbers/std::shuffle std::mt19937", BM_StdShuffleMt19937, 10},
      {"100 numbers/ours", BM_RandpermNumbers, 100},
      {"100 numbers/Fisher-Yates std::mt19937", BM_FisherYates<double, std::mt19937>, 100},
      {"100 numbers/Fisher-Yates std::mt19937_64", BM_FisherYates<double>, 100},
      {"1000 numbers/ours", BM_RandpermNumbers, 1000},
      {"1000 numbers/Fisher-Yates std::mt19937", BM_FisherYates<double, std::mt19937>, 1000},
      {"1000 numbers/Fisher-Yates std::mt19937_64", BM_FisherYates<double>, 1000},
      {"1e6 numbers/ours", BM_RandpermNumbers, 1000000},
      {"1e6 numbers/Fisher-Yates std::mt19937", BM_FisherYates<double, std::mt19937>, 1000000},
      {"1e6 numbers/Fisher-Yates std::mt19937_64", BM_FisherYates<double>, 1000000},
      {"1e6 numbers/std::shuffle std::mt19937", BM_StdShuffleMt19937, 1000000},
      {"10 texts of 20/ours", BM_RandpermFixed20, 10},
      {"10 texts of 20/Fisher-Yates std::mt19937 20-byte records",
       BM_FisherYates<Record20, std::mt19937>, 10},
      {"10 texts of 20/Fisher-Yates 20-byte records", BM_FisherYates<Record20>, 10},
      {"1e5 texts of 20/ours", BM_RandpermFixed20, 100000},
      {"1e5 texts of 20/Fisher-Yates 20-byte records", BM_FisherYates<Record20>, 100000},
      {"1e5 numbers/ours", BM_RandpermNumbers, 100000},
      {"1e5 numbers/Fisher-Yates std::mt19937_64", BM_FisherYates<double>, 100000},
      {"1e6 texts of 20/ours", BM_RandpermFixed20, 1000000},
      {"1e6 texts of 20/Fisher-Yates std::mt19937 20-byte records",
       BM_FisherYates<Record20, std::mt19937>, 1000000},
      {"1e6 texts of 20/Fisher-Yates 20-byte records", BM_FisherYates<Record20>, 1000000},
  };
  for (const Row& r : rows)
    benchmark::RegisterBenchmark((std::string("RANDPERM/") + r.name).c_str(), r.run, r.n);
  // RANDPERK draws ahead when its steps cover half the values or more, else
  // it takes one uniform per step.
  struct StepsRow {
    const char* name;
    void (*run)(benchmark::State&, int64_t, int64_t);
    int64_t n;
    int64_t k;
  };
  const StepsRow steps_rows[] = {
      {"5 of 10 numbers/ours", BM_RandperkNumbers, 10, 5},
      {"5 of 10 numbers/Fisher-Yates std::mt19937_64", BM_FisherYatesSteps, 10, 5},
      {"100 of 1e6 numbers/ours", BM_RandperkNumbers, 1000000, 100},
      {"100 of 1e6 numbers/Fisher-Yates std::mt19937_64", BM_FisherYatesSteps, 1000000, 100},
      {"5e5 of 1e6 numbers/ours", BM_RandperkNumbers, 1000000, 500000},
      {"5e5 of 1e6 numbers/Fisher-Yates std::mt19937_64", BM_FisherYatesSteps, 1000000, 500000},
  };
  for (const StepsRow& r : steps_rows)
    benchmark::RegisterBenchmark((std::string("RANDPERK/") + r.name).c_str(), r.run, r.n, r.k);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
