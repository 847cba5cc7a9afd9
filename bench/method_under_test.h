// A method of the library, installed by name in a stream on a bound reference
// host, for the benchmarks: they draw through the descriptor's slots, as
// every caller does, beside a peer written or included inline.
//
// Names follow one pattern that scripts/bench.sh pairs into ratios:
//   METHOD/what/ours   and   METHOD/what/<peer>
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "host/reference_host.h"
#include "hxnr/descriptor.h"
#include "hxnr/processor.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "module/module.h"
#include "tests/support/opened_stream.h"

namespace luma::bench {

// The code paths a method can be measured on: the widest the processor
// has, or a narrower one.
enum class Path { widest, avx2, scalar };
inline const char* path_name(Path p) {
  return p == Path::widest ? "" : p == Path::avx2 ? " on the AVX2 path" : " on the scalar path";
}
// Whether the processor has the path (the scalar one it always has).
inline bool path_present(Path p) {
  return p != Path::avx2 || hxnr::processor_paths().avx2;
}

class MethodUnderTest {
 public:
  explicit MethodUnderTest(const char* method, uint64_t seed = 12345, uint64_t key = 0,
                           uint64_t counter = 0, Path path = Path::widest) {
    lumashuf::start_module(host_.env());
    if (path != Path::widest) hxnr::narrow_processor_paths({true, path == Path::avx2, false});
    stream_ = luma::test::open_test_stream(method, seed, key, counter);
  }
  ~MethodUnderTest() { lumashuf::start_module(nullptr); }
  MethodUnderTest(const MethodUnderTest&) = delete;
  MethodUnderTest& operator=(const MethodUnderTest&) = delete;

  const hxnrDescriptor& d() const { return *stream_->descriptor; }
  void* state() const { return stream_->state; }
  // The uniform the stream (and so the routines) draws.
  hxnrUniformSlot stream_uniform() const { return stream_->uniform; }

 private:
  luma::host::ReferenceHost host_;
  hxnrStream* stream_ = nullptr;
};

// Loops over a slot as the stream calls it, through its pointer.
template <class Slot>
void run_slot(benchmark::State& st, Slot slot, void* state) {
  benchmark::DoNotOptimize(slot);
  for (auto _ : st) benchmark::DoNotOptimize(slot(state));
}

}  // namespace luma::bench
