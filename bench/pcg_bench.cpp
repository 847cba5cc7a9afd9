// PCG64I and PCG32I through the descriptor's slots, beside pcg-cpp's
// pcg64_once_insecure and pcg32_once_insecure (the same RXS M XS
// permutation) on the same seed and stream.
// Run: build/release/pcg_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <pcg_random.hpp>

#include "bench/peer_comparison.h"

namespace {

constexpr uint64_t kSeed = 12345;

const bool kRegistered = [] {
  luma::bench::compare_with_peer({"PCG64I", kSeed}, "pcg64_once_insecure",
                                 pcg64_once_insecure(kSeed, 0));
  luma::bench::compare_with_peer({"PCG32I", kSeed}, "pcg32_once_insecure",
                                 pcg32_once_insecure(kSeed, 0));
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
