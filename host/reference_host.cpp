// The reference host put together: the tables of every service group
// (each group in its own file, host/reference_host_state.h lists them)
// handed to the module as one environment, and the hosts alive, of which
// the newest is the one the C entry points serve.
#include "host/reference_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/reference_host_state.h"
#include "host/service_tables.h"

namespace luma::host {

HostState::HostState() {
  kernel = kernel_table(&kNameValueOps, &kMessageOps, system_information, identity, wide_upper);
  env = environment_table(&kMemoryOps, &memory.general, &memory.registration, &kRunOps,
                          &kOptionOps, &kVariableOps, &kLogOps, &kTextOps, &kMathOps,
                          characters.upper, characters.classes, &kernel);
}

namespace {

HostState* g_active = nullptr;
// Hosts alive, oldest first: when the active one ends, the one before it
// becomes active again rather than leaving the tables without a host.
std::vector<HostState*> g_alive;

}  // namespace

HostState& active() {
  if (!g_active) {
    std::fprintf(stderr, "lumashuf reference host: a host service was called with no host\n");
    std::abort();
  }
  return *g_active;
}

ReferenceHost::ReferenceHost() : impl_(new HostState) {
  g_alive.push_back(impl_);
  g_active = impl_;
}

ReferenceHost::~ReferenceHost() {
  // Hosts may end in any order. With A and then B alive, ending B makes A active again, while
  // ending A leaves B active.
  g_alive.erase(std::find(g_alive.begin(), g_alive.end(), impl_));
  g_active = g_alive.empty() ? nullptr : g_alive.back();
  // Comes last and frees all memory blocks still held, so pointers the module received from this
  // host end here.
  delete impl_;
}

HostEnvironment* ReferenceHost::env() { return &impl_->env; }

}  // namespace luma::host
