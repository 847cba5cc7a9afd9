// Eight threads at once, each with streams (and, through the loaded module,
// a task) of its own: streams made, initialised again and drawn from
// through the library bound to the reference host, and RANDPERM called in
// separate tasks. Every thread must get what the same work gives on one
// thread. The test command also runs this program built under
// ThreadSanitizer (preset threads), which fails it on any data race in the
// library, the module or the reference host.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/module_loader.h"
#include "host/reference_host.h"
#include "hxnr/stream.h"
#include "interface/host.h"
#include "tests/support/host_fixture.h"
#include "tools/argument_list.h"

namespace {

constexpr int kThreads = 8;

struct Work {
  const char* method;  // an unknown name falls back, with its warning
  uint64_t seed;
  uint64_t key;
  uint64_t counter;
};

const Work kWork[] = {
    {"MT32", 5489, 0, 0},     {"MT64", 7, 3, 1},          {"FRY4X64", 11, 5, 2},
    {"FRY2X32", 13, 0, 9},    {"PCG64I", 17, 1, 0},       {"XOR1024", 19, 0, 0},
    {"XORGENS", 23, 0, 0},    {"SUBKEY32", 29, 2048, 1},  {"RANUNI", 2147483647, 0, 0},
    {"MH3", 31, 0, 0},        {"NOSUCH", 37, 0, 0},       {"MTHYBRID", 41, 0, 0},
};

// What one stream of the work gives: the first draws of its uniform, after
// an initialisation with another method first.
std::vector<uint64_t> run(const Work& w) {
  hxnrStream* s = hxnr::new_stream();
  if (!s) return {};
  s->method_request = "XOR128";
  s->seed = w.seed + 1;
  hxnrinit(s);
  s->method_request = w.method;
  s->seed = w.seed;
  s->key = w.key;
  s->counter = w.counter;
  hxnrinit(s);
  std::vector<uint64_t> out;
  for (int i = 0; i < 64; ++i) {
    const double u = s->uniform(s->state);
    uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    out.push_back(bits);
  }
  return out;
}

using Threads = luma::test::HostFixture;

TEST_F(Threads, SeparateStreamsOnSeparateThreadsGiveWhatOneThreadGives) {
  std::vector<std::vector<uint64_t>> expected;
  for (const Work& w : kWork) expected.push_back(run(w));

  std::vector<std::vector<std::vector<uint64_t>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, t] {
      for (int round = 0; round < 4; ++round) {
        for (size_t k = 0; k < std::size(kWork); ++k)
          got[t].push_back(run(kWork[(k + static_cast<size_t>(t)) % std::size(kWork)]));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), 4 * std::size(kWork));
    for (size_t i = 0; i < got[t].size(); ++i)
      EXPECT_EQ(got[t][i], expected[(i + static_cast<size_t>(t)) % std::size(kWork)])
          << "thread " << t << ", stream " << i;
  }
}

// RANDPERM in eight tasks at once, through the module as a host loads it:
// each task's permutations are those of a task run alone.
TEST(ThreadsThroughTheModule, RoutinesInSeparateTasksGiveWhatOneTaskGives) {
  luma::host::ReferenceHost host;
  host.set_option_text("rngseed=4242");
  std::string error;
  auto module = luma::host::LoadedModule::load(host, LUMASHUF_MODULE_FILE, &error);
  ASSERT_TRUE(module) << error;

  constexpr int kCalls = 20;
  constexpr int kValues = 50;
  auto permutations = [&](HostTaskContext* task) {
    std::vector<double> out;
    for (int call = 0; call < kCalls; ++call) {
      luma::tool::ArgumentList list;
      for (int v = 1; v <= kValues; ++v) list.add_number(v);
      list.get()->task = task;
      double result = 0;
      if (module->call("RANDPERM", list.get(), &result, nullptr) != 0) return std::vector<double>{};
      for (int v = 0; v < kValues; ++v) out.push_back(list.number(v));
    }
    return out;
  };
  const std::vector<double> alone = permutations(host.task());
  ASSERT_EQ(alone.size(), static_cast<size_t>(kCalls * kValues));

  std::vector<HostTaskContext*> tasks;
  for (int t = 0; t < kThreads; ++t) {
    host.new_task();
    tasks.push_back(host.task());
  }
  std::vector<std::vector<double>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { got[t] = permutations(tasks[t]); });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], alone) << "task " << t;
}

}  // namespace
