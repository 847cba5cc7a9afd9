// XOR128 through the descriptor's slots, beside the published xorshift128+
// step (shifts 23, 17, 26) written inline, and beside the same step keeping
// the sum as XOR128 does. The published step keeps the bare xorshift value
// where XOR128 keeps the sum, so its sequence differs; the work per draw is
// the same.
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

// The step as XOR128 takes it: the second word keeps the sum.
struct Xorshift128PlusKeepingTheSum {
  uint64_t s[2];
  uint64_t operator()() {
    const uint64_t a = s[0];
    const uint64_t b = s[1];
    const uint64_t t = a ^ (a << 23);
    s[0] = b;
    s[1] = (t ^ b ^ (t >> 17) ^ (b >> 26)) + b;
    return s[1];
  }
};

const bool kRegistered = [] {
  luma::bench::compare_with_peer({"XOR128", kSeed}, "xorshift128+",
                                 Xorshift128Plus{{kSeed, hxnr::fmix64(kSeed + 1)}});
  luma::bench::compare_with_peer({"XOR128", kSeed, 0, luma::bench::Path::widest, false},
                                 "xorshift128+ keeping the sum",
                                 Xorshift128PlusKeepingTheSum{{kSeed, hxnr::fmix64(kSeed + 1)}});
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
