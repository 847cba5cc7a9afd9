// SUBKEY64 and SUBKEY32 through the descriptor's slots, beside the
// subtraction x <- x - k written inline, on the same seed and key.
// Run: build/release/subkey_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/peer_comparison.h"

namespace {

constexpr uint64_t kSeed = 12345;
// The stream packs its key above the counter's bits (43 of them at 64 bits,
// 21 at 32) into the method's key word, which the peer takes as its step.
constexpr uint64_t kKey64 = 12345;
constexpr uint64_t kKey32 = 777;
constexpr uint64_t kStep64 = kKey64 << 43;
constexpr uint32_t kStep32 = static_cast<uint32_t>(kKey32 << 21);

template <class W>
struct Subtraction {
  W x, k;
  W operator()() { return x -= k; }
};

const bool kRegistered = [] {
  luma::bench::compare_with_peer({"SUBKEY64", kSeed, kKey64}, "x -= k",
                                 Subtraction<uint64_t>{kSeed, kStep64});
  luma::bench::compare_with_peer({"SUBKEY32", kSeed, kKey32}, "x -= k",
                                 Subtraction<uint32_t>{static_cast<uint32_t>(kSeed), kStep32});
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
