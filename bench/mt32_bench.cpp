// MT2002 draws and uniforms through the descriptor's slot pointers, as the
// stream and the permutation routines call them, side by side with
// std::mt19937 on the same seed (alone and with an x * 2^-32 conversion).
// Run: build/release/mt32_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "host/reference_host.h"
#include "hxnr/descriptor.h"
#include "hxnr/engines/engines.h"
#include "hxnr/engines/mt32.h"
#include "module/host/host.h"

namespace {

constexpr uint32_t kSeed = 5489;

// A bound host, since the initializer issues its informational message.
struct Seeded {
  luma::host::ReferenceHost host;
  hxnrDescriptor d{};
  hxnr::mt32::State state{};
  Seeded() {
    lumashuf::bind_host(host.env());
    hxnr::init_mt2002(&d);
    d.seed32(&state, kSeed);
    benchmark::DoNotOptimize(&d);
  }
  ~Seeded() { lumashuf::bind_host(nullptr); }
};

void BM_StdMt19937(benchmark::State& st) {
  std::mt19937 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(e());
}

void BM_Mt2002Next32Slot(benchmark::State& st) {
  Seeded m;
  hxnrNext32Slot next32 = m.d.next32;
  for (auto _ : st) benchmark::DoNotOptimize(next32(&m.state));
}

void BM_Mt2002DrawInline(benchmark::State& st) {
  Seeded m;
  for (auto _ : st) benchmark::DoNotOptimize(hxnr::mt32::Engine::draw32(m.state));
}

void BM_StdMt19937Uniform(benchmark::State& st) {
  std::mt19937 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(e()) * 0x1p-32);
}

void BM_Mt2002UniformNativeSlot(benchmark::State& st) {
  Seeded m;
  hxnrUniformSlot uniform = m.d.uniform_native;
  for (auto _ : st) benchmark::DoNotOptimize(uniform(&m.state));
}

void BM_Mt2002UniformSlot(benchmark::State& st) {
  Seeded m;
  hxnrUniformSlot uniform = m.d.uniform;
  for (auto _ : st) benchmark::DoNotOptimize(uniform(&m.state));
}

void BM_StdMt19937Canonical(benchmark::State& st) {
  std::mt19937 e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(std::generate_canonical<double, 32>(e));
}

}  // namespace

BENCHMARK(BM_StdMt19937);
BENCHMARK(BM_Mt2002Next32Slot);
BENCHMARK(BM_Mt2002DrawInline);
BENCHMARK(BM_StdMt19937Uniform);
BENCHMARK(BM_StdMt19937Canonical);
BENCHMARK(BM_Mt2002UniformNativeSlot);
BENCHMARK(BM_Mt2002UniformSlot);

BENCHMARK_MAIN();
