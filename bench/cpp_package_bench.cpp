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
//   METHOD/fill CONVERSION/ours   Stream::fill of u53_closed_open or u64_closed
//   METHOD/fill CONVERSION/PEER ... writer  the peer's words converted inline
//   METHOD/Stream::DRAW/ours      a single draw of the package: next64, next32,
//                                  uniform() and uniform(u53_closed_open) or
//                                  uniform(u32_closed_open) for 32-bit methods
//   METHOD/Stream::DRAW/PEER      the same draw of the inline peer of the same
//                                  algorithm (std::mt19937, std::mt19937_64,
//                                  pcg-cpp, Random123 driven sequentially), its
//                                  uniform std::generate_canonical and the plain
//                                  conversions; 64-bit words of a 32-bit peer
//                                  are two of its words, the first high
// Times are per call (fills: per block of words; shuffles: per shuffle).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <pcg_random.hpp>

#include "bench/method_under_test.h"
#include "bench/random123_sequential.h"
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

template <class Draw>
void register_draw(const std::string& name, Draw draw) {
  benchmark::RegisterBenchmark(name.c_str(), [draw](benchmark::State& st) {
    Draw d = draw;
    for (auto _ : st) benchmark::DoNotOptimize(d());
  });
}

// The single draws of a stream of `method` beside those of its inline peer.
template <class Peer>
void register_single_draws(const std::string& method, const std::string& peer_name, Peer peer) {
  // By its range: std::mt19937's words are 32 bits in a wider type.
  constexpr bool kWide = Peer::max() > 0xFFFFFFFFu;
  auto ours = [&](const std::string& draw, auto call) {
    benchmark::RegisterBenchmark((method + "/Stream::" + draw + "/ours").c_str(),
                                 [method, call](benchmark::State& st) {
                                   lumashuf::Stream s(method, kSeed);
                                   for (auto _ : st) benchmark::DoNotOptimize(call(s));
                                 });
  };
  auto theirs = [&](const std::string& draw, const std::string& how, auto call) {
    register_draw(method + "/Stream::" + draw + "/" + peer_name + how, [peer, call]() mutable {
      return call(peer);
    });
  };
  ours("next64", [](lumashuf::Stream& s) { return s.next64(); });
  ours("next32", [](lumashuf::Stream& s) { return s.next32(); });
  ours("uniform", [](lumashuf::Stream& s) { return s.uniform(); });
  if constexpr (kWide) {
    theirs("next64", "", [](Peer& p) { return p(); });
    theirs("next32", " >> 32", [](Peer& p) { return static_cast<std::uint32_t>(p() >> 32); });
    theirs("uniform", " generate_canonical", [](Peer& p) { return std::generate_canonical<double, 64>(p); });
    ours("uniform(u53_closed_open)", [](lumashuf::Stream& s) { return s.uniform(lumashuf::Uniform::u53_closed_open); });
    theirs("uniform(u53_closed_open)", " (x>>11)*2^-53",
           [](Peer& p) { return static_cast<double>(p() >> 11) * 0x1p-53; });
  } else {
    theirs("next64", " two words", [](Peer& p) {
      const std::uint64_t high = p();
      return (high << 32) | p();
    });
    theirs("next32", "", [](Peer& p) { return static_cast<std::uint32_t>(p()); });
    theirs("uniform", " generate_canonical", [](Peer& p) { return std::generate_canonical<double, 32>(p); });
    ours("uniform(u32_closed_open)", [](lumashuf::Stream& s) { return s.uniform(lumashuf::Uniform::u32_closed_open); });
    theirs("uniform(u32_closed_open)", " x*2^-32", [](Peer& p) { return static_cast<double>(p()) * 0x1p-32; });
  }
}

// Stream::fill of a 53-bit and a 64-bit conversion (a megabyte of values a
// call) beside the peer's words converted inline into the same buffer.
template <class Peer>
void register_conversion_fills(const std::string& method, const std::string& peer_name, Peer peer) {
  auto ours = [&](const std::string& what, lumashuf::Uniform slot) {
    benchmark::RegisterBenchmark((method + "/fill " + what + "/ours").c_str(),
                                 [method, slot](benchmark::State& st) {
                                   lumashuf::Stream s(method, kSeed);
                                   run_fill<double>(st, [&](std::vector<double>& b) { s.fill(b, slot); });
                                 });
  };
  auto theirs = [&](const std::string& what, const std::string& how, auto convert) {
    benchmark::RegisterBenchmark((method + "/fill " + what + "/" + peer_name + how).c_str(),
                                 [peer, convert](benchmark::State& st) {
                                   Peer p = peer;
                                   run_fill<double>(st, [&](std::vector<double>& b) {
                                     for (double& v : b) v = convert(p());
                                   });
                                 });
  };
  ours("u53_closed_open", lumashuf::Uniform::u53_closed_open);
  theirs("u53_closed_open", " (x>>11)*2^-53 writer",
         [](std::uint64_t x) { return static_cast<double>(x >> 11) * 0x1p-53; });
  ours("u64_closed", lumashuf::Uniform::u64_closed);
  theirs("u64_closed", " x*2^-64 writer", [](std::uint64_t x) { return static_cast<double>(x) * 0x1p-64; });
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* method : {"MT64", "MT32", "FRY4X64", "PCG64I", "XOR1024", "MH3"}) register_fills(method);
  register_shuffles(1000, "10^3");
  register_shuffles(1000000, "10^6");
  register_conversion_fills("MT64", "std::mt19937_64", std::mt19937_64(kSeed));
  register_conversion_fills("PCG64I", "pcg64_once_insecure", pcg64_once_insecure(kSeed, 0));
  register_conversion_fills("FRY4X64", "Random123 threefry4x64_20",
                            luma::bench::Sequential<r123::Threefry4x64>(kSeed));
  register_single_draws("MT32", "std::mt19937", std::mt19937(kSeed));
  register_single_draws("MT64", "std::mt19937_64", std::mt19937_64(kSeed));
  register_single_draws("PCG64I", "pcg64_once_insecure", pcg64_once_insecure(kSeed, 0));
  register_single_draws("PCG32I", "pcg32_once_insecure", pcg32_once_insecure(kSeed, 0));
  register_single_draws("FRY4X64", "Random123 threefry4x64_20",
                        luma::bench::Sequential<r123::Threefry4x64>(kSeed));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
