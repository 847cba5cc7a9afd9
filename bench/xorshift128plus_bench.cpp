// XOR128 through the descriptor's slots, beside the published xorshift128+
// step (shifts 23, 17, 26) written inline. The peer keeps the bare
// xorshift value where XOR128 keeps the sum, so its sequence differs; the
// work per draw is the same.
// Run: build/release/xorshift128plus_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/peer_comparison.h"
#include "hxnr/seed.h"

namespace {

constexpr uint64_t kSeed = 12345;

// The published xorshift128+.
struct Xorshift128Plus {
  uint64_t s[2];
  uint64_t operator()() {
    uint64_t s1 = s[0];
    const uint64_t s0 = s[1];
    s[0] = s0;
    s1 ^= s1 << 23;
    s[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return s[1] + s0;
  }
};

const bool kRegistered = [] {
  luma::bench::compare_with_peer("XOR128", kSeed, "xorshift128+",
                                 Xorshift128Plus{{kSeed, hxnr::fmix64(kSeed + 1)}});
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
