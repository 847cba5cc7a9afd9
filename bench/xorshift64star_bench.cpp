// XOR64 through the descriptor's slots, beside the published xorshift64*
// step written inline, on the same seed.
// Run: build/release/xorshift64star_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/peer_comparison.h"

namespace {

constexpr uint64_t kSeed = 12345;

// The published xorshift64*.
struct Xorshift64Star {
  uint64_t x;
  uint64_t operator()() {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545F4914F6CDD1DULL;
  }
};

const bool kRegistered = [] {
  luma::bench::compare_with_peer({"XOR64", kSeed}, "xorshift64*", Xorshift64Star{kSeed});
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
