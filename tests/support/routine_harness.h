// A reference host with the real module loaded, for tests of RANDPERM and
// RANDPERK: CALLs through the registered entries, the task's routine context
// and stream as the module left them, and counting of the stream's draws by
// replaying a sibling task seeded alike.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "host/reference_host.h"
#include "hxnr/stream.h"
#include "routines/context.h"
#include "tools/argument_list.h"

namespace luma::test {

using tool::ArgumentList;
using tool::HeapValueAllocator;

class RoutineHarness : public ::testing::Test {
 protected:
  static constexpr const char* kSeedOption = "rngseed=12345";

  void SetUp() override {
    host.set_option_text(kSeedOption);
    std::string error;
    module = host::LoadedModule::load(host, LUMASHUF_MODULE_FILE, &error);
    ASSERT_TRUE(module) << error;
  }

  uint32_t call(const char* routine, ArgumentList& list, double* result = nullptr,
                bool* fatal = nullptr) {
    double ignored = 0;
    return module->call(routine, list.get(), result ? result : &ignored, fatal);
  }

  lumashuf::RoutineContext* context() {
    HostTaskContext* task = host.task();
    return static_cast<lumashuf::RoutineContext*>(task->slots[HOST_MODULE_SLOT]);
  }
  hxnrStream* stream() {
    lumashuf::RoutineContext* c = context();
    return c ? c->stream : nullptr;
  }
  // Makes the current task's routine context without drawing anything.
  void make_context() {
    ArgumentList empty('x');
    ASSERT_EQ(call("RANDPERM", empty), 0u);
  }
  double draw() {
    hxnrStream* s = stream();
    return s->uniform(s->state);
  }
  // The first n uniforms of a fresh task's stream (the same seed).
  std::vector<double> fresh_draws(int n) {
    host.new_task();
    make_context();
    std::vector<double> u;
    for (int i = 0; i < n; ++i) u.push_back(draw());
    return u;
  }
  // How many uniforms the current task's stream has given so far, found by
  // replaying a fresh task up to the current stream's next draw.
  int draws_so_far(int limit = 4096) {
    const double next = draw();
    const std::vector<double> replay = fresh_draws(limit);
    auto it = std::find(replay.begin(), replay.end(), next);
    return it == replay.end() ? -1 : static_cast<int>(it - replay.begin());
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream in(host.log());
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }

  host::ReferenceHost host;
  std::unique_ptr<host::LoadedModule> module;
};

// The forward Fisher-Yates shuffle of the positions 0 .. m - 1, steps steps
// long, over the given uniforms: what the routines must produce.
inline std::vector<int> fisher_yates(int m, int steps, const std::vector<double>& u) {
  std::vector<int> order(m);
  for (int i = 0; i < m; ++i) order[i] = i;
  for (int i = 0; i < steps; ++i) {
    const int t = static_cast<int>(u[i] * (m - i));
    std::swap(order[i], order[i + t]);
  }
  return order;
}

}  // namespace luma::test
