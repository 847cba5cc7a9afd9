// XOR1024 and XOR4096 draws and uniforms through the descriptor's slot
// pointers, as the stream and the permutation routines call them, side by
// side with the published xorshift1024* and xorshift4096* steps inline over
// the same seeded array: called directly, through a function pointer, and
// with the published (x >> 11) * 2^-53 conversion; and their streams.
// Run: build/release/xorshift1024_bench, or scripts/bench.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/method_under_test.h"
#include "bench/peer_comparison.h"
#include "tests/support/published_xorshift.h"

namespace {

using luma::bench::MethodUnderTest;
using luma::bench::run_slot;
using luma::test::Xorshift1024Star;
using luma::test::Xorshift4096Star;

constexpr uint64_t kSeed = 12345;

template <class Peer>
constexpr const char* kMethod = sizeof(Peer::s) == 128 ? "XOR1024" : "XOR4096";

// The peer starts from the array our seeding made, so both run the same sequence.
template <class Peer>
Peer seeded_peer() {
  MethodUnderTest m(kMethod<Peer>, kSeed);
  Peer peer{};
  std::memcpy(peer.s, m.state(), sizeof peer.s);
  peer.p = 0;
  return peer;
}

template <class Peer>
void next64_ours(benchmark::State& st) {
  MethodUnderTest m(kMethod<Peer>, kSeed);
  run_slot(st, m.d().next64, m.state());
}

template <class Peer>
void next64_peer(benchmark::State& st) {
  Peer peer = seeded_peer<Peer>();
  for (auto _ : st) benchmark::DoNotOptimize(peer.next());
}

// The peer behind a pointer the compiler cannot see through, as a slot is.
template <class Peer>
uint64_t peer_next(void* peer) {
  return static_cast<Peer*>(peer)->next();
}
template <class Peer>
void next64_peer_pointer(benchmark::State& st) {
  Peer peer = seeded_peer<Peer>();
  uint64_t (*next)(void*) = peer_next<Peer>;
  run_slot(st, next, &peer);
}

template <class Peer>
void uniform_ours(benchmark::State& st) {
  MethodUnderTest m(kMethod<Peer>, kSeed);
  run_slot(st, m.stream_uniform(), m.state());
}

template <class Peer>
void uniform_peer(benchmark::State& st) {
  Peer peer = seeded_peer<Peer>();
  for (auto _ : st) benchmark::DoNotOptimize(static_cast<double>(peer.next() >> 11) * 0x1p-53);
}

// The streams' words and uniforms beside the peers' writers.
template <class Peer>
void compare_streams(const char* peer_name) {
  luma::bench::compare_streams({kMethod<Peer>, kSeed}, peer_name,
                               [peer = seeded_peer<Peer>()]() mutable { return peer.next(); });
}
const bool kStreams = [] {
  compare_streams<Xorshift1024Star>("xorshift1024*");
  compare_streams<Xorshift4096Star>("xorshift4096*");
  luma::bench::register_empty_slot<uint64_t>("XOR1024/next64");
  luma::bench::register_empty_slot<uint64_t>("XOR4096/next64");
  return true;
}();

}  // namespace

BENCHMARK(next64_ours<Xorshift1024Star>)->Name("XOR1024/next64/ours");
BENCHMARK(next64_peer<Xorshift1024Star>)->Name("XOR1024/next64/xorshift1024*");
BENCHMARK(next64_peer_pointer<Xorshift1024Star>)->Name("XOR1024/next64/xorshift1024* by pointer");
BENCHMARK(uniform_ours<Xorshift1024Star>)->Name("XOR1024/uniform/ours");
BENCHMARK(uniform_peer<Xorshift1024Star>)->Name("XOR1024/uniform/xorshift1024* (x>>11)*2^-53");
BENCHMARK(next64_ours<Xorshift4096Star>)->Name("XOR4096/next64/ours");
BENCHMARK(next64_peer<Xorshift4096Star>)->Name("XOR4096/next64/xorshift4096*");
BENCHMARK(next64_peer_pointer<Xorshift4096Star>)->Name("XOR4096/next64/xorshift4096* by pointer");
BENCHMARK(uniform_ours<Xorshift4096Star>)->Name("XOR4096/uniform/ours");
BENCHMARK(uniform_peer<Xorshift4096Star>)->Name("XOR4096/uniform/xorshift4096* (x>>11)*2^-53");

BENCHMARK_MAIN();
