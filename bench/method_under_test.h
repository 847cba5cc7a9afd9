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
#include "hxnr/stream.h"
#include "interface/status.h"
#include "module/module.h"

namespace luma::bench {

class MethodUnderTest {
 public:
  explicit MethodUnderTest(const char* method, uint64_t seed = 12345, uint64_t key = 0,
                           uint64_t counter = 0) {
    lumashuf::start_module(host_.env());
    stream_ = hxnrcreate(0, 0);
    if (!stream_) std::abort();
    stream_->method_request = method;
    stream_->seed = seed;
    stream_->key = key;
    stream_->counter = counter;
    if (hxnrinit(stream_) != hxnr::kOk) {
      std::fprintf(stderr, "%s could not be installed as asked\n", method);
      std::abort();
    }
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
