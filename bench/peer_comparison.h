// One method of the library beside a peer generator that gives the same
// kind of output, registered in the names scripts/bench.sh pairs:
//   METHOD/nextW/ours                 the native draw through its slot
//   METHOD/nextW/PEER                 the peer's draw, inlined
//   METHOD/nextW/PEER by pointer      the peer behind a function pointer, as a slot is
//   METHOD/nextW/empty slot           a slot that returns at once: the cost of the
//                                     call alone, which no slot goes below
//   METHOD/uniform/ours               the stream's uniform through its slot
//   METHOD/uniform/PEER x*2^-W        the peer's output with the plain conversion
//   METHOD/stream/ours                what `lumahost stream` runs per word: the
//                                     native words through the slot's bulk form
//   METHOD/stream/PEER raw writer     the peer's words stored straight into a buffer
//   METHOD/uniforms/ours              what the permutation routines draw: the
//                                     stream's uniforms through their bulk form
//   METHOD/uniforms/PEER x*2^-W writer  the peer's words, converted, into a buffer
// W is the width of the peer's output: 64 (53 bits kept) or 32.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/method_under_test.h"
#include "hxnr/bulk.h"

namespace luma::bench {

template <class Peer>
auto call_peer(void* peer) {
  return (*static_cast<Peer*>(peer))();
}

template <class Output>
Output empty_slot(void*) {
  return 0;
}

// KEY/empty slot: a slot that returns at once, called as the others are.
template <class Output>
void register_empty_slot(const std::string& key) {
  benchmark::RegisterBenchmark((key + "/empty slot").c_str(), [](benchmark::State& st) {
    Output (*next)(void*) = empty_slot<Output>;
    Output unused = 0;
    run_slot(st, next, &unused);
  });
}

// The method measured beside a peer: its seed and key, the code path, and
// whether its own rows are registered with this peer's (a method beside
// several peers registers them with the first).
struct Ours {
  const char* method;
  uint64_t seed;
  uint64_t key = 0;
  Path path = Path::widest;
  bool with_peer = true;
};

// One megabyte of native words per iteration, as `lumahost stream` writes
// them, and one of uniforms, beside the peer filling the same buffers;
// times are per megabyte.
// A narrower path than the widest is named after the slot, "stream on the
// AVX2 path", and its peers are registered again beside it.
template <class Peer>
void compare_streams(const Ours& ours, const std::string& peer_name, const Peer& peer) {
  using Word = decltype(std::declval<Peer&>()());
  constexpr size_t kWords = (size_t{1} << 20) / sizeof(Word);
  const std::string name(ours.method);
  const std::string stream = name + "/stream" + path_name(ours.path);
  if (ours.with_peer) benchmark::RegisterBenchmark((stream + "/ours").c_str(), [name, ours](benchmark::State& st) {
    MethodUnderTest m(name.c_str(), ours.seed, ours.key, 0, ours.path);
    std::vector<Word> block(kWords);
    auto run = [&](const auto& draws) {
      for (auto _ : st) {
        draws.draw(block.data(), static_cast<int64_t>(kWords));
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
      }
    };
    if constexpr (sizeof(Word) == 8) {
      run(hxnr::WordDraws64(m.d().next64, m.state()));
    } else {
      run(hxnr::WordDraws32(m.d().next32, m.state()));
    }
  });
  benchmark::RegisterBenchmark((stream + "/" + peer_name + " raw writer").c_str(),
                               [peer](benchmark::State& st) {
                                 Peer p = peer;
                                 std::vector<Word> block(kWords);
                                 for (auto _ : st) {
                                   for (Word& w : block) w = p();
                                   benchmark::DoNotOptimize(block.data());
                                   benchmark::ClobberMemory();
                                 }
                               });
  constexpr size_t kValues = (size_t{1} << 20) / sizeof(double);
  const std::string uniforms = name + "/uniforms" + path_name(ours.path);
  if (ours.with_peer) benchmark::RegisterBenchmark((uniforms + "/ours").c_str(), [name, ours](benchmark::State& st) {
    MethodUnderTest m(name.c_str(), ours.seed, ours.key, 0, ours.path);
    const hxnr::UniformDraws draws(m.stream_uniform(), m.state());
    std::vector<double> values(kValues);
    for (auto _ : st) {
      draws.draw(values.data(), static_cast<int64_t>(kValues));
      benchmark::DoNotOptimize(values.data());
      benchmark::ClobberMemory();
    }
  });
  constexpr bool kWide = sizeof(Word) == 8;
  benchmark::RegisterBenchmark(
      (uniforms + "/" + peer_name + (kWide ? " x*2^-64" : " x*2^-32") + " writer").c_str(),
      [peer](benchmark::State& st) {
        Peer p = peer;
        constexpr double kScale = kWide ? 0x1p-64 : 0x1p-32;
        std::vector<double> values(kValues);
        for (auto _ : st) {
          for (double& v : values) v = static_cast<double>(p()) * kScale;
          benchmark::DoNotOptimize(values.data());
          benchmark::ClobberMemory();
        }
      });
}

template <class Peer>
void compare_with_peer(const Ours& ours, const std::string& peer_name, const Peer& peer) {
  using Output = decltype(std::declval<Peer&>()());
  constexpr bool kWide = sizeof(Output) == 8;
  const std::string name(ours.method);
  const std::string draw = name + (kWide ? "/next64/" : "/next32/");
  const std::string uniform = name + "/uniform/";

  if (ours.with_peer) benchmark::RegisterBenchmark((draw + "ours").c_str(), [name, ours](benchmark::State& st) {
    MethodUnderTest m(name.c_str(), ours.seed, ours.key);
    if constexpr (kWide) {
      run_slot(st, m.d().next64, m.state());
    } else {
      run_slot(st, m.d().next32, m.state());
    }
  });
  benchmark::RegisterBenchmark((draw + peer_name).c_str(), [peer](benchmark::State& st) {
    Peer p = peer;
    for (auto _ : st) benchmark::DoNotOptimize(p());
  });
  benchmark::RegisterBenchmark((draw + peer_name + " by pointer").c_str(),
                               [peer](benchmark::State& st) {
                                 Peer p = peer;
                                 auto (*next)(void*) = call_peer<Peer>;
                                 run_slot(st, next, &p);
                               });
  if (ours.with_peer) register_empty_slot<Output>(draw.substr(0, draw.size() - 1));
  if (ours.with_peer) benchmark::RegisterBenchmark((uniform + "ours").c_str(), [name, ours](benchmark::State& st) {
    MethodUnderTest m(name.c_str(), ours.seed, ours.key);
    run_slot(st, m.stream_uniform(), m.state());
  });
  benchmark::RegisterBenchmark(
      (uniform + peer_name + (kWide ? " x*2^-64" : " x*2^-32")).c_str(),
      [peer](benchmark::State& st) {
        Peer p = peer;
        if constexpr (kWide) {
          for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(p() >> 11) * 0x1p-53);
        } else {
          for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(p()) * 0x1p-32);
        }
      });
  compare_streams(ours, peer_name, peer);
}

}  // namespace luma::bench
