// FRY4X64, FRY2X64 and FRY2X32 draws and the stream's uniform through the
// descriptor's slot pointers, side by side with Random123's threefry4x64_20,
// threefry2x64_20 and threefry2x32_20 block functions driven as sequential
// generators (one block per counter value, its words handed out in turn,
// the counter stepped after the last): inline, and through a function
// pointer as a slot is called.
// The streams' words through the bulk form, as `lumahost stream` writes
// them, and the stream's uniforms through theirs, as the permutation
// routines draw them, beside Random123's scalar writer: one block function
// call per counter value, its words (or their plain conversions) stored
// straight into the buffer. Each on every code path the processor has.
// Run: build/release/threefry_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <Random123/threefry.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/method_under_test.h"
#include "bench/peer_comparison.h"
#include "bench/random123_sequential.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;
using luma::bench::Sequential;

constexpr uint64_t kSeed = 12345;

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

// Random123's block function writing whole blocks into a buffer, each
// word through `put`.
template <class Cbrng, class Out, class Put>
void write_blocks(Cbrng& cbrng, typename Cbrng::ctr_type& counter,
                  const typename Cbrng::key_type& key, Out* out, size_t blocks, Put put) {
  constexpr size_t kWords = Cbrng::ctr_type::static_size;
  for (size_t b = 0; b < blocks; ++b, out += kWords) {
    const auto words = cbrng(counter, key);
    for (size_t i = 0; i < kWords; ++i) out[i] = put(words[i]);
    counter.incr();
  }
}

// One megabyte of words, and one of uniforms, per iteration.
template <class Cbrng>
void register_stream(const std::string& method, const std::string& peer,
                     luma::bench::Path path) {
  using Peer = Sequential<Cbrng>;
  using Word = typename Peer::Word;
  constexpr size_t kWords = Cbrng::ctr_type::static_size;
  constexpr bool kWide = sizeof(Word) == 8;
  const std::string on = luma::bench::path_name(path);
  luma::bench::compare_streams({method.c_str(), kSeed, 0, path}, peer, Peer(kSeed));
  auto peer_run = [](benchmark::State& st, auto* buffer, size_t blocks, auto put) {
    Cbrng cbrng;
    typename Cbrng::ctr_type counter;
    typename Cbrng::key_type key;
    counter.fill(0);
    key.fill(0);
    key[0] = static_cast<Word>(kSeed);
    for (auto _ : st) {
      write_blocks(cbrng, counter, key, buffer, blocks, put);
      benchmark::DoNotOptimize(buffer);
      benchmark::ClobberMemory();
    }
  };
  benchmark::RegisterBenchmark(
      (method + "/stream" + on + "/" + peer + " block writer").c_str(),
      [peer_run](benchmark::State& st) {
        std::vector<Word> block((size_t{1} << 20) / sizeof(Word));
        peer_run(st, block.data(), block.size() / kWords, [](Word w) { return w; });
      });
  constexpr size_t kValues = (size_t{1} << 20) / sizeof(double);
  benchmark::RegisterBenchmark(
      (method + "/uniforms" + on + "/" + peer + (kWide ? " x*2^-64" : " x*2^-32") + " block writer")
          .c_str(),
      [peer_run](benchmark::State& st) {
        std::vector<double> values(kValues);
        constexpr double kScale = kWide ? 0x1p-64 : 0x1p-32;
        peer_run(st, values.data(), kValues / kWords,
                 [](Word w) { return static_cast<double>(w) * kScale; });
      });
}

}  // namespace

int main(int argc, char** argv) {
  register_pair<r123::Threefry4x64_R<20>>("FRY4X64", "Random123 threefry4x64_20");
  register_pair<r123::Threefry2x64_R<20>>("FRY2X64", "Random123 threefry2x64_20");
  register_pair<r123::Threefry2x32_R<20>>("FRY2X32", "Random123 threefry2x32_20");
  luma::bench::register_empty_slot<uint64_t>("FRY4X64/next64");
  luma::bench::register_empty_slot<uint64_t>("FRY2X64/next64");
  luma::bench::register_empty_slot<uint32_t>("FRY2X32/next32");
  {
    luma::host::ReferenceHost host;  // the paths are known once a host is bound
    lumashuf::start_module(host.env());
    lumashuf::start_module(nullptr);
  }
  using luma::bench::Path;
  for (Path path : {Path::widest, Path::avx2, Path::scalar}) {
    if (!luma::bench::path_present(path)) continue;
    register_stream<r123::Threefry4x64_R<20>>("FRY4X64", "Random123 threefry4x64_20", path);
    register_stream<r123::Threefry2x64_R<20>>("FRY2X64", "Random123 threefry2x64_20", path);
    register_stream<r123::Threefry2x32_R<20>>("FRY2X32", "Random123 threefry2x32_20", path);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
