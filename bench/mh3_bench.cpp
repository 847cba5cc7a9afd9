// MH3 through the descriptor's slots, beside the MurmurHash3 64-bit
// finalizer iterated inline, on the same seed.
// Run: build/release/mh3_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/peer_comparison.h"

namespace {

constexpr uint64_t kSeed = 12345;

// The published MurmurHash3 fmix64, applied to its own result.
struct IteratedFmix64 {
  uint64_t k;
  uint64_t operator()() {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
  }
};

const bool kRegistered = [] {
  luma::bench::compare_with_peer("MH3", kSeed, "fmix64 iterated", IteratedFmix64{kSeed});
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
