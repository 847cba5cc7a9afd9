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
#include <string>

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

// The method's native draw and stream uniform beside the peer's word, the
// same behind a pointer, and its uniform as a caller would write it:
// x * 2^-64 (2^-32 for 32-bit words).
template <class Cbrng>
void register_pair(const std::string& method, const std::string& peer) {
  using Peer = Sequential<Cbrng>;
  constexpr bool kWide = sizeof(typename Peer::Word) == 8;
  const std::string native = method + (kWide ? "/next64/" : "/next32/");
  const std::string uniform = method + "/uniform/";
  benchmark::RegisterBenchmark((native + "ours").c_str(), [method](benchmark::State& st) {
    MethodUnderTest m(method.c_str(), kSeed);
    if constexpr (kWide) {
      run_slot(st, m.d().next64, m.state());
    } else {
      run_slot(st, m.d().next32, m.state());
    }
  });
  benchmark::RegisterBenchmark((native + peer).c_str(), [](benchmark::State& st) {
    Peer e(kSeed);
    for (auto _ : st) benchmark::DoNotOptimize(e());
  });
  benchmark::RegisterBenchmark((native + peer + " by pointer").c_str(), [](benchmark::State& st) {
    Peer e(kSeed);
    auto next = Peer::call;
    run_slot(st, next, &e);
  });
  benchmark::RegisterBenchmark((uniform + "ours").c_str(), [method](benchmark::State& st) {
    MethodUnderTest m(method.c_str(), kSeed);
    run_slot(st, m.stream_uniform(), m.state());
  });
  benchmark::RegisterBenchmark(
      (uniform + peer + (kWide ? " x*2^-64" : " x*2^-32")).c_str(), [](benchmark::State& st) {
        Peer e(kSeed);
        constexpr double kScale = kWide ? 0x1p-64 : 0x1p-32;
        for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(e()) * kScale);
      });
}

}  // namespace

int main(int argc, char** argv) {
  register_pair<r123::Threefry4x64_R<20>>("FRY4X64", "Random123 threefry4x64_20");
  register_pair<r123::Threefry2x64_R<20>>("FRY2X64", "Random123 threefry2x64_20");
  register_pair<r123::Threefry2x32_R<20>>("FRY2X32", "Random123 threefry2x32_20");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
