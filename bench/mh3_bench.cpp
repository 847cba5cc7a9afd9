// MH3 through the descriptor's slots, beside the MurmurHash3 64-bit
// finalizer iterated inline, on the same seed.
// Run: build/release/mh3_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/peer_comparison.h"
#include "tests/support/reference_fmix64.h"

namespace {

constexpr uint64_t kSeed = 12345;

// The published MurmurHash3 fmix64, applied to its own result.
struct IteratedFmix64 {
  uint64_t k;
  uint64_t operator()() { return k = luma::test::reference_fmix64(k); }
};

const bool kRegistered = [] {
  luma::bench::compare_with_peer({"MH3", kSeed}, "fmix64 iterated", IteratedFmix64{kSeed});
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
