// FRY4X64, FRY2X64 and FRY2X32 draws and the stream's uniform through the
// descriptor's slot pointers, side by side with Random123's threefry4x64_20,
// threefry2x64_20 and threefry2x32_20 block functions driven as sequential
// generators (one block per counter value, its words handed out in turn,
// the counter stepped after the last): inline, and through a function
// pointer as a slot is called.
// Run: build/release/threefry_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <Random123/threefry.h>

#include <cstdint>

#include "bench/method_under_test.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;

constexpr uint64_t kSeed = 12345;

template <class Cbrng>
class Sequential {
 public:
  using Word = typename Cbrng::ctr_type::value_type;
  explicit Sequential(Word seed) {
    key_.fill(0);
    key_[0] = seed;
    counter_.fill(0);
  }
  Word operator()() {
    if (next_ == kWords) {
      block_ = cbrng_(counter_, key_);
      counter_.incr();
      next_ = 0;
    }
    return block_[next_++];
  }
  static Word call(void* self) { return (*static_cast<Sequential*>(self))(); }

 private:
  static constexpr unsigned kWords = Cbrng::ctr_type::static_size;
  Cbrng cbrng_;
  typename Cbrng::ctr_type counter_;
  typename Cbrng::key_type key_;
  typename Cbrng::ctr_type block_{};
  unsigned next_ = kWords;
};

void native_ours(benchmark::State& st, const char* method) {
  MethodUnderTest m(method, kSeed);
  if (m.d().flags & hxnr::kFlagNative64) {
    run_slot(st, m.d().next64, m.state());
  } else {
    run_slot(st, m.d().next32, m.state());
  }
}

void uniform_ours(benchmark::State& st, const char* method) {
  MethodUnderTest m(method, kSeed);
  run_slot(st, m.stream_uniform(), m.state());
}

template <class Cbrng>
void native_peer(benchmark::State& st) {
  Sequential<Cbrng> e(kSeed);
  for (auto _ : st) benchmark::DoNotOptimize(e());
}

template <class Cbrng>
void native_peer_pointer(benchmark::State& st) {
  Sequential<Cbrng> e(kSeed);
  auto next = Sequential<Cbrng>::call;
  run_slot(st, next, &e);
}

// The peer's uniform as a caller would write it: x * 2^-64 (2^-32 for 32-bit words).
template <class Cbrng>
void uniform_peer(benchmark::State& st) {
  Sequential<Cbrng> e(kSeed);
  constexpr double kScale = sizeof(typename Sequential<Cbrng>::Word) == 8 ? 0x1p-64 : 0x1p-32;
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(e()) * kScale);
}

}  // namespace

BENCHMARK_CAPTURE(native_ours, fry4x64, "FRY4X64")->Name("FRY4X64/next64/ours");
BENCHMARK(native_peer<r123::Threefry4x64>)->Name("FRY4X64/next64/Random123 threefry4x64_20");
BENCHMARK(native_peer_pointer<r123::Threefry4x64>)
    ->Name("FRY4X64/next64/Random123 threefry4x64_20 by pointer");
BENCHMARK_CAPTURE(uniform_ours, fry4x64, "FRY4X64")->Name("FRY4X64/uniform/ours");
BENCHMARK(uniform_peer<r123::Threefry4x64>)->Name("FRY4X64/uniform/Random123 threefry4x64_20 x*2^-64");

BENCHMARK_CAPTURE(native_ours, fry2x64, "FRY2X64")->Name("FRY2X64/next64/ours");
BENCHMARK(native_peer<r123::Threefry2x64>)->Name("FRY2X64/next64/Random123 threefry2x64_20");
BENCHMARK(native_peer_pointer<r123::Threefry2x64>)
    ->Name("FRY2X64/next64/Random123 threefry2x64_20 by pointer");
BENCHMARK_CAPTURE(uniform_ours, fry2x64, "FRY2X64")->Name("FRY2X64/uniform/ours");
BENCHMARK(uniform_peer<r123::Threefry2x64>)->Name("FRY2X64/uniform/Random123 threefry2x64_20 x*2^-64");

BENCHMARK_CAPTURE(native_ours, fry2x32, "FRY2X32")->Name("FRY2X32/next32/ours");
BENCHMARK(native_peer<r123::Threefry2x32>)->Name("FRY2X32/next32/Random123 threefry2x32_20");
BENCHMARK(native_peer_pointer<r123::Threefry2x32>)
    ->Name("FRY2X32/next32/Random123 threefry2x32_20 by pointer");
BENCHMARK_CAPTURE(uniform_ours, fry2x32, "FRY2X32")->Name("FRY2X32/uniform/ours");
BENCHMARK(uniform_peer<r123::Threefry2x32>)->Name("FRY2X32/uniform/Random123 threefry2x32_20 x*2^-32");

BENCHMARK_MAIN();
