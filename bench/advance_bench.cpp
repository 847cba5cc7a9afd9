// hxnradvance for every method at counts from 10^3 to 2^63, on the vector
// path and (for the jumps) on the scalar one, beside what a caller would do
// without it: drawing the words through the method's bulk form, the
// standard library's discard (a loop) for the twisters, and the published
// advance of pcg-cpp for PCG. Random123 has no advance of its own; its
// peer is the one block the counter names.
// Run: build/release/advance_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <Random123/threefry.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pcg_random.hpp>
#include <random>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/advance.h"
#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "module/module.h"
#include "tests/support/opened_stream.h"

namespace {

constexpr uint64_t kSeed = 12345;

// A stream of the method on a host of its own, with the vector features
// shown or hidden.
class AdvancingStream {
 public:
  AdvancingStream(const std::string& method, bool scalar) : method_(method) {
    host_.hide_vector_features(scalar);
    lumashuf::start_module(host_.env());
    stream_ = luma::test::open_test_stream(method_.c_str(), kSeed);
  }
  ~AdvancingStream() { lumashuf::start_module(nullptr); }
  AdvancingStream(const AdvancingStream&) = delete;
  AdvancingStream& operator=(const AdvancingStream&) = delete;

  void advance(uint64_t words) {
    if (hxnradvance(stream_, words) != hxnr::kOk) std::abort();
  }
  // The words drawn through the bulk form of the native draw, a block at a time.
  void draw(uint64_t words) {
    const hxnrDescriptor& d = *stream_->descriptor;
    constexpr uint64_t kBlock = 1 << 16;
    if (d.flags & hxnr::kFlagNative64) {
      std::vector<uint64_t> out(kBlock);
      const hxnr::WordDraws64 draws(d.next64, stream_->state);
      for (uint64_t done = 0; done < words; done += kBlock) {
        draws.draw(out.data(), static_cast<int64_t>(std::min(kBlock, words - done)));
        benchmark::DoNotOptimize(out.data());
      }
    } else {
      std::vector<uint32_t> out(kBlock);
      const hxnr::WordDraws32 draws(d.next32, stream_->state);
      for (uint64_t done = 0; done < words; done += kBlock) {
        draws.draw(out.data(), static_cast<int64_t>(std::min(kBlock, words - done)));
        benchmark::DoNotOptimize(out.data());
      }
    }
  }

 private:
  std::string method_;
  luma::host::ReferenceHost host_;
  hxnrStream* stream_ = nullptr;
};

struct Count {
  const char* label;
  uint64_t words;
};
constexpr Count kCounts[] = {{"1e3", 1000},
                             {"1e6", 1000000},
                             {"1e9", 1000000000},
                             {"2^63", uint64_t{1} << 63}};

void register_ours(const std::string& method, const Count& c, bool scalar) {
  const std::string name = method + "/advance " + c.label + (scalar ? " scalar" : "") + "/ours";
  benchmark::RegisterBenchmark(name.c_str(), [method, c, scalar](benchmark::State& st) {
    AdvancingStream s(method, scalar);
    for (auto _ : st) s.advance(c.words);
  })->Unit(benchmark::kMicrosecond);
}

void register_drawing(const std::string& method, const Count& c) {
  const std::string name = method + "/advance " + c.label + "/drawing them (bulk form)";
  benchmark::RegisterBenchmark(name.c_str(), [method, c](benchmark::State& st) {
    AdvancingStream s(method, false);
    for (auto _ : st) s.draw(c.words);
  })->Unit(benchmark::kMicrosecond);
}

// A peer engine seeded alike, moved on by `skip` (its discard or advance).
template <class Engine, class Skip>
void register_peer(const std::string& method, const Count& c, const char* peer, Skip skip) {
  const std::string name = method + "/advance " + c.label + "/" + peer;
  benchmark::RegisterBenchmark(name.c_str(), [c, skip](benchmark::State& st) {
    Engine e(kSeed);
    for (auto _ : st) {
      skip(e, c.words);
      benchmark::DoNotOptimize(e);
    }
  })->Unit(benchmark::kMicrosecond);
}
constexpr auto kDiscard = [](auto& e, uint64_t words) { e.discard(words); };
constexpr auto kAdvance = [](auto& e, uint64_t words) { e.advance(words); };

template <class Cbrng>
void register_block(const std::string& method, const Count& c) {
  const std::string name = method + "/advance " + c.label + "/Random123 block of the counter";
  benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& st) {
    typename Cbrng::ctr_type counter{};
    typename Cbrng::key_type key{};
    key[0] = static_cast<typename Cbrng::key_type::value_type>(kSeed);
    for (auto _ : st) {
      counter[0] += static_cast<typename Cbrng::ctr_type::value_type>(c.words);
      benchmark::DoNotOptimize(Cbrng()(counter, key));
    }
  })->Unit(benchmark::kMicrosecond);
}

// The jumps on both paths at every count; the methods that step, only as
// far as a run finishes in a second, beside their own bulk stream.
const bool kRegistered = [] {
  const char* jumping[] = {"MT32",   "MT64",    "XOR64",   "XOR1024", "XOR4096",
                           "XORGENS", "FRY4X64", "FRY2X64", "FRY2X32", "PCG64I",
                           "PCG32I", "RANUNI",  "SUBKEY32", "SUBKEY64"};
  for (const char* method : jumping) {
    const std::string m(method);
    const bool linear = m.rfind("MT", 0) == 0 || m.rfind("XOR", 0) == 0;
    for (const Count& c : kCounts) {
      register_ours(m, c, false);
      if (linear) register_ours(m, c, true);
    }
  }
  for (const Count& c : kCounts) {
    if (c.words > 1000000000) continue;
    register_peer<std::mt19937>("MT32", c, "std::mt19937 discard", kDiscard);
    register_peer<std::mt19937_64>("MT64", c, "std::mt19937_64 discard", kDiscard);
    register_drawing("MT32", c);
    register_drawing("MT64", c);
  }
  for (const Count& c : kCounts) {
    register_peer<pcg64_once_insecure>("PCG64I", c, "pcg-cpp advance", kAdvance);
    register_peer<pcg32_once_insecure>("PCG32I", c, "pcg-cpp advance", kAdvance);
    register_block<r123::Threefry4x64_R<20>>("FRY4X64", c);
    register_block<r123::Threefry2x64_R<20>>("FRY2X64", c);
    register_block<r123::Threefry2x32_R<20>>("FRY2X32", c);
  }
  for (const char* method : {"XOR128", "MH3"}) {
    for (const Count& c : kCounts) {
      if (c.words > 1000000) continue;
      register_ours(method, c, false);
      register_drawing(method, c);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
