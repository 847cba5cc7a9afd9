// What the reference host holds, one record per service group, and the
// tables of each group. The groups' services live in files of their own:
// host/memory.cpp, host/tasks.cpp (tasks, module slots, status variables,
// the scratch arena, the fatal error), host/options.cpp, host/store.cpp
// (names and values), host/messages.cpp, host/log.cpp, host/characters.cpp
// (character tables and text conversion) and host/system.cpp (clock,
// system information, the math library's error hook); host/reference_host.cpp
// puts them together. The C entry points reach the one active host through
// active().
#pragma once

#include <locale.h>

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/host_output.h"
#include "host/name_value_store.h"
#include "host/system_information.h"
#include "interface/host_api.h"
#include "interface/host_records.h"

// The opaque handles of host_api.h, as this host defines them.
struct HostAllocator {
  int kind;  // luma::host::AllocatorKind
};

struct HostVariableTable {
  struct Variable {
    bool character = false;
    std::string text;
    double number = 0;
    int scope = 0;
  };
  std::map<std::string, Variable> variables;  // names upper-cased
};

namespace luma::host {

enum AllocatorKind { kGeneral, kRegistration, kTask, kValue };

// Memory: every block lives until released (value allocators) or until the
// host ends; fault injection refuses chosen fallible requests.
struct CountingValueAllocator {
  HostValueAllocator base;  // first, so a HostValueAllocator* leads back here
  int64_t allocations = 0;
  int64_t releases = 0;
};

struct Memory {
  HostAllocator general{kGeneral};
  HostAllocator registration{kRegistration};
  std::unordered_set<void*> blocks;
  std::deque<CountingValueAllocator> value_allocators;
  int fail_next = 0;
  int64_t fail_at = 0;  // the fail_at-th fallible request from now fails; 0: none
  int64_t fallible_requests = 0;
  bool scratch_may_fail = false;
  int64_t allocations = 0;
  int64_t registration_requests = 0;

  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory();

  // Counts a fallible request and says whether fault injection refuses it.
  bool refuse_fallible();
  void* allocate(uint64_t bytes, bool may_fail);
};

// The current run's tasks; the last one is current.
inline constexpr int32_t kSlotCount = 64;

struct Task {
  HostTaskContext context{};
  HostAllocator allocator{kTask};
  void* slots[kSlotCount] = {};
  HostVariableTable variables;
};

struct Tasks {
  std::deque<Task> all;

  Tasks() { start_new(); }
  Task& current() { return all.back(); }
  Task* of(const HostTaskContext* context);
  void start_new();
};

// The scratch arena: blocks above a mark are released back to it.
struct ScratchBlock {
  uint64_t offset;
  uint64_t bytes;
  void* memory;
};

struct Scratch {
  std::vector<ScratchBlock> blocks;
  uint64_t used = 0;
  uint64_t peak = 0;

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();
};

struct Options {
  std::string text;  // option 4163
  int64_t year_cutoff = 1940;
  uint32_t year_cutoff_failure = 0;
  std::string host_name = "LUMAHOST";
};

// Whether messages and the log's lines are also printed to standard error.
struct Echo {
  bool on = false;
  std::function<bool(int severity, bool notice)> filter;
};

// What the message object was given.
struct Messages {
  std::vector<Message> issued;
  bool object_removed = false;

  void issue(const Echo& echo, int severity, uint32_t code, const std::u16string& text);
};

// What the module wrote to the log.
struct Log {
  std::string text;
  std::vector<LogLine> lines;
  int pending_class = -1;  // the class the last directive set, for the next line
  int notices = 0;

  void write(const Echo& echo, std::string line, bool notice = false);
};

// The character tables and the locale that upper-cases wide characters.
struct Characters {
  uint8_t upper[256];
  uint8_t classes[256];
  locale_t wide_locale = nullptr;

  Characters();
  Characters(const Characters&) = delete;
  Characters& operator=(const Characters&) = delete;
  ~Characters();

  bool separator(char c) const {
    return (classes[static_cast<uint8_t>(c)] & HOST_CLASS_SEPARATOR) != 0;
  }
};

// System information: the clock, the processor-information block and the
// identity record.
struct SystemInformation {
  bool rdrand_hidden = false;
  bool vector_hidden = false;
  bool clock_frozen = false;
  double frozen_reading = 0;
  alignas(8) unsigned char processor_block[kProcessorBlockBytes] = {};
  HostIdentityRecord identity{1, 0};
  int64_t math_errors = 0;  // calls of the math library's error hook

  SystemInformation();
  // The processor-information block, filled once (and again when a feature
  // is hidden or shown), as a host fills it at its start.
  void fill_processor_block();
};

// The groups' tables, each defined in its group's file.
extern const HostMemoryOps kMemoryOps;
extern const HostValueAllocatorOps kValueOps;
extern const HostRunOps kRunOps;
extern const HostVariableOps kVariableOps;
extern const HostOptionOps kOptionOps;
extern const HostLogOps kLogOps;
extern const HostTextOps kTextOps;
extern const HostMathOps kMathOps;
extern const HostNameValueOps kNameValueOps;
extern const HostMessageOps kMessageOps;
uint32_t system_information(int64_t size, void* buffer, uint32_t selector);
const HostIdentityRecord* identity();
uint32_t wide_upper(uint32_t character, int32_t reserved);

// The fatal error, which ends the guarded call it arises in: each thread's
// calls end at their own guard (host/tasks.cpp).
[[noreturn]] void raise_fatal(int32_t condition, int64_t detail, const char* outside);

std::string upper_ascii(std::string_view s);

struct HostState {
  // Held by every service that changes what the services read (memory,
  // tasks, the scratch arena, status variables, messages and log), so that
  // the module may make and use separate streams, and serve separate
  // tasks, on separate threads at once. Recursive: a service may call
  // another's piece. The name-value store locks itself.
  std::recursive_mutex mutex;
  std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(mutex); }

  HostEnvironment env{};
  KernelServices kernel{};
  Memory memory;
  Tasks tasks;
  Scratch scratch;
  Options options;
  NameValueStore store{NameValueStore::Retyping::kRefused};
  Echo echo;
  Messages messages;
  Log log;
  Characters characters;
  SystemInformation system;

  HostState();
};

// The host whose services the C tables serve; aborts when there is none.
HostState& active();

}  // namespace luma::host
