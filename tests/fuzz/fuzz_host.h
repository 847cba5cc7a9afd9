// What the fuzz targets share: a reference host with the real module loaded
// through dlopen, kept across inputs and made anew every so often so that
// what a host keeps for good (tasks, routine contexts, check records) stays
// bounded; and the methods the registry installs. REQUIRE, the failure
// report, is tests/fuzz/require.h's.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "host/reference_host.h"
#include "hxnr/descriptor.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
#include "interface/host_records.h"
#include "routines/context.h"
#include "tests/fuzz/require.h"

namespace luma::fuzz {

// A uniform drawn as its bits, for messages.
inline unsigned long long bits_of(double x) {
  unsigned long long b;
  static_assert(sizeof b == sizeof x);
  __builtin_memcpy(&b, &x, sizeof b);
  return b;
}

// Whether u is what `slot`, one of the shared conversions, gives on a state
// that makes only zeros (loaded zeros of a method for which zero is a fixed
// point); a default slot is one of the family conversions.
inline bool zero_value(const hxnrDescriptor& d, hxnrUniformSlot slot, double u) {
  for (const auto& f : hxnr::kUniformSlots)
    if (f.family != hxnr::UniformFamily::kDefault && d.*f.slot == slot && u == f.zero_draw)
      return true;
  return false;
}

// Mapped before libFuzzer starts, so that the module's coverage counters are
// there from the first input on; the handle, held for the process, keeps the
// module mapped while hosts come and go, each only running its entry again.
inline void* const kResidentModule = dlopen(LUMASHUF_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);

class FuzzHost {
 public:
  // renew_every: inputs between two new hosts; 0 keeps one host for good.
  explicit FuzzHost(std::string option_text, int renew_every)
      : option_text_(std::move(option_text)), renew_every_(renew_every) {
    if (!kResidentModule) std::abort();
    renew();
  }

  host::ReferenceHost& host() { return *host_; }
  host::LoadedModule& module() { return *module_; }

  // Starts an input: every renew_every inputs a new host, else a fresh task
  // (whose routine context the first CALL makes anew); no messages, no log.
  void begin_input() {
    if (renew_every_ > 0 && ++inputs_ % renew_every_ == 0) renew();
    host_->new_task();
    host_->clear_messages();
    host_->clear_log();
  }

  uint32_t call(const char* routine, HostRoutineArgumentList* list, double* result,
                bool* fatal = nullptr) {
    return module_->call(routine, list, result, fatal);
  }

  lumashuf::RoutineContext* context() {
    HostTaskContext* task = host_->task();
    return static_cast<lumashuf::RoutineContext*>(task->slots[HOST_MODULE_SLOT]);
  }

  // The current task's stream, made (without drawing) by a CALL of RANDPERM
  // in call mode 'x' with no arguments when the task has none yet.
  hxnrStream* stream() {
    if (!context()) {
      alignas(16) unsigned char bytes[sizeof(HostRoutineArgumentList)] = {};
      auto* list = reinterpret_cast<HostRoutineArgumentList*>(bytes);
      list->call_mode = 'x';
      double result = 0;
      call("RANDPERM", list, &result);
    }
    lumashuf::RoutineContext* c = context();
    return c ? c->stream : nullptr;
  }

 private:
  void renew() {
    module_.reset();
    host_.reset();
    host_ = std::make_unique<host::ReferenceHost>();
    host_->set_option_text(option_text_);
    std::string error;
    module_ = host::LoadedModule::load(*host_, LUMASHUF_MODULE_FILE, &error);
    if (!module_) {
      std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
      std::abort();
    }
  }

  std::string option_text_;
  int renew_every_;
  int64_t inputs_ = 0;
  std::unique_ptr<host::ReferenceHost> host_;
  std::unique_ptr<host::LoadedModule> module_;
};

// The first n uniforms of a fresh task's stream: what every routine context
// made anew under the same option text draws, in order.
inline std::vector<double> fresh_uniforms(FuzzHost& fuzz, int n) {
  fuzz.begin_input();
  hxnrStream* s = fuzz.stream();
  if (!s) std::abort();
  std::vector<double> u;
  for (int i = 0; i < n; ++i) u.push_back(s->uniform(s->state));
  return u;
}

// The names the registry accepts, in the order of the one list of families.
inline std::vector<std::string> registry_names() {
  std::vector<std::string> names;
  hxnr::for_each_method_name(
      [&](const char* name, const hxnr::MethodEntry&) { names.push_back(name); });
  return names;
}

inline constexpr char kMethodSetting[] = "OSENV.ZOV_RNG_METHOD";

// The name of the method the module installs for a request through the
// method setting, in a task of its own.
inline std::string installed_for(FuzzHost& fuzz, const std::string& request) {
  fuzz.begin_input();
  fuzz.host().set_text(kMethodSetting, request);
  hxnrStream* s = fuzz.stream();
  fuzz.host().erase(kMethodSetting);
  return s ? std::string(s->descriptor->name) : std::string();
}

}  // namespace luma::fuzz
