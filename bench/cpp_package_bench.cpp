// The C++ package beside what it is built on and beside the standard
// library, in the names scripts/bench.sh pairs:
//   METHOD/fill words/ours        Stream::fill of 64-bit words (1 MiB a time)
//   METHOD/fill words/library bulk form
//                                  the library's bulk form of next64 on a stream
//                                  of the module's code, as `lumahost stream` runs it
//   METHOD/fill uniforms/ours     Stream::fill of the stream's uniforms
//   METHOD/fill uniforms/library bulk form
//   MT64/std::shuffle N/ours      std::shuffle of N 64-bit words with a Stream
//   MT64/std::shuffle N/std::mt19937_64
//   MT64/Stream::next64/ours      Stream::next64, words drawn ahead
//   MT64/Stream::next64/std::mt19937_64  inline
//   MT64/Stream::uniform(slot)/ours   Stream::uniform(Uniform::u53_closed_open), the
//                                  slot named at every call
//   MT64/Stream::uniform(slot)/std::generate_canonical  of std::mt19937_64, 53 bits
// Times are per call (fills: per block of words; shuffles: per shuffle).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/method_under_test.h"
#include "hxnr/bulk.h"
#include "lumashuf/random.hpp"

namespace {

using luma::bench::MethodUnderTest;

constexpr uint64_t kSeed = 12345;
constexpr size_t kBlockWords = (size_t{1} << 20) / 8;

template <class Value, class Fill>
void run_fill(benchmark::State& st, Fill fill) {
  std::vector<Value> block(kBlockWords);
  for (auto _ : st) {
    fill(block);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}

void register_fills(const std::string& method) {
  benchmark::RegisterBenchmark((method + "/fill words/ours").c_str(), [method](benchmark::State& st) {
    lumashuf::Stream s(method, kSeed);
    run_fill<std::uint64_t>(st, [&](std::vector<std::uint64_t>& b) { s.fill(b); });
  });
  benchmark::RegisterBenchmark((method + "/fill words/library bulk form").c_str(),
                               [method](benchmark::State& st) {
                                 MethodUnderTest m(method.c_str(), kSeed);
                                 const hxnr::WordDraws64 draws(m.d().next64, m.state());
                                 run_fill<std::uint64_t>(st, [&](std::vector<std::uint64_t>& b) {
                                   draws.draw(b.data(), static_cast<int64_t>(b.size()));
                                 });
                               });
  benchmark::RegisterBenchmark((method + "/fill uniforms/ours").c_str(), [method](benchmark::State& st) {
    lumashuf::Stream s(method, kSeed);
    run_fill<double>(st, [&](std::vector<double>& b) { s.fill(b); });
  });
  benchmark::RegisterBenchmark((method + "/fill uniforms/library bulk form").c_str(),
                               [method](benchmark::State& st) {
                                 MethodUnderTest m(method.c_str(), kSeed);
                                 const hxnr::UniformDraws draws(m.stream_uniform(), m.state());
                                 run_fill<double>(st, [&](std::vector<double>& b) {
                                   draws.draw(b.data(), static_cast<int64_t>(b.size()));
                                 });
                               });
}

template <class Generator>
void run_shuffle(benchmark::State& st, Generator& g, size_t n) {
  std::vector<std::uint64_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  for (auto _ : st) {
    std::shuffle(v.begin(), v.end(), g);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}

void register_shuffles(size_t n, const std::string& size) {
  const std::string name = "MT64/std::shuffle " + size + "/";
  benchmark::RegisterBenchmark((name + "ours").c_str(), [n](benchmark::State& st) {
    lumashuf::Stream s("MT64", kSeed);
    run_shuffle(st, s, n);
  });
  benchmark::RegisterBenchmark((name + "std::mt19937_64").c_str(), [n](benchmark::State& st) {
    std::mt19937_64 g(kSeed);
    run_shuffle(st, g, n);
  });
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* method : {"MT64", "MT32", "FRY4X64", "PCG64I", "XOR1024", "MH3"}) register_fills(method);
  register_shuffles(1000, "10^3");
  register_shuffles(1000000, "10^6");
  benchmark::RegisterBenchmark("MT64/Stream::next64/ours", [](benchmark::State& st) {
    lumashuf::Stream s("MT64", kSeed);
    for (auto _ : st) benchmark::DoNotOptimize(s.next64());
  });
  benchmark::RegisterBenchmark("MT64/Stream::next64/std::mt19937_64", [](benchmark::State& st) {
    std::mt19937_64 g(kSeed);
    for (auto _ : st) benchmark::DoNotOptimize(g());
  });
  benchmark::RegisterBenchmark("MT64/Stream::uniform(slot)/ours", [](benchmark::State& st) {
    lumashuf::Stream s("MT64", kSeed);
    for (auto _ : st) benchmark::DoNotOptimize(s.uniform(lumashuf::Uniform::u53_closed_open));
  });
  benchmark::RegisterBenchmark("MT64/Stream::uniform(slot)/std::generate_canonical",
                               [](benchmark::State& st) {
                                 std::mt19937_64 g(kSeed);
                                 for (auto _ : st)
                                   benchmark::DoNotOptimize(std::generate_canonical<double, 53>(g));
                               });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
