// The reference host: a real implementation of every host service the module
// uses, so that the module runs here exactly as it would inside a host.
// Tests and the lumahost command drive it; one ReferenceHost is active at a
// time (the C service tables reach it through a process-wide pointer). Its
// services, one file per group, are listed in host/reference_host_state.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_output.h"
#include "interface/host_api.h"
#include "interface/host_records.h"

namespace luma::host {

struct HostState;  // what the host holds (host/reference_host_state.h)

class ReferenceHost {
 public:
  ReferenceHost();
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  HostEnvironment* env();

  // Allocation. The next n allocations with flags 0x2006 (any allocator,
  // including varying-text value allocators) return null.
  void fail_next_allocations(int n);
  int64_t allocations() const;            // successful allocations so far
  // For allocation sweeps: the k-th fallible allocation from now on (k >= 1;
  // 0 turns it off) returns null, once. Fallible are the allocations with
  // flags 0x2006, those of this host's value allocators, and the scratch
  // arena's while scratch_may_fail is on.
  void fail_allocation(int64_t k);
  int64_t fallible_requests() const;      // fallible allocation requests so far
  // The scratch arena's allocations may fail (under fail_next_allocations
  // and fail_allocation) as a real host's may when the arena is exhausted.
  void scratch_may_fail(bool may_fail);
  // Blocks this host handed out and still holds (every block of the general,
  // registration and task allocators, and the value allocators' unreleased
  // ones), and whether a pointer is one of them.
  size_t live_blocks() const;
  bool owns(const void* block) const;
  int64_t registration_allocations() const;  // requests to the registration allocator
  int64_t blocks_in_use() const;          // allocated and not yet released

  // The host is done with a routine argument list, as when a CALL statement
  // goes out of scope: the check record the module left in its slot came
  // from this host's general allocator and is released (one placed from
  // elsewhere is left alone); the slot and the task cache are cleared.
  void discard(HostRoutineArgumentList* list);

  // A varying-text value allocator owned by this host (a new one per call):
  // zero-filled memory, counted, failing under fail_next_allocations too.
  HostValueAllocator* make_value_allocator();
  int64_t value_allocations(const HostValueAllocator* allocator) const;
  int64_t value_releases(const HostValueAllocator* allocator) const;

  // Task contexts: one current run with one task; new_task() starts a fresh
  // one with empty module slots (old ones stay valid until the host ends).
  HostTaskContext* task();
  void new_task();

  // Runs fn(ctx); returns false if the module raised the host's fatal error
  // during it (the call is then ended, as a real host would).
  bool run_guarded(void (*fn)(void*), void* ctx);
  template <class F>
  bool guarded(F&& f) {
    return run_guarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
  }
  bool fatal_raised() const;
  int32_t fatal_condition() const;
  int64_t fatal_detail() const;

  // Scratch arena bytes in use (0 when every mark was released).
  uint64_t scratch_in_use() const;
  uint64_t scratch_peak() const;

  // Options.
  void set_option_text(std::string text);      // option 4163
  void set_year_cutoff(int64_t value);          // YEARCUTOFF
  void fail_year_cutoff(uint32_t status);       // nonzero: the option value fails
  void set_host_name(std::string name);         // what name fill gives

  // Name-value store (names and texts in UTF-8 here, UTF-16 in the store).
  // An "OSENV.NAME" the store does not hold is the process environment's
  // NAME (host/name_value_store.h); what is set here comes first, and the
  // readers below see only what the store itself holds.
  void set_text(std::string_view name, std::string_view value);
  void set_integer(std::string_view name, int64_t value);
  void set_real(std::string_view name, double value);
  // A text of any UTF-16 units, lone surrogates included.
  void set_wide_text(std::string_view name, std::u16string value);
  void erase(std::string_view name);
  bool has(std::string_view name) const;
  std::optional<std::string> text(std::string_view name) const;
  std::optional<int64_t> integer(std::string_view name) const;
  std::optional<double> real(std::string_view name) const;
  std::optional<std::u16string> wide_text(std::string_view name) const;
  // Whether "OSENV." names the store lacks are read from the environment
  // (they are unless turned off).
  void read_environment(bool read);

  // Messages and log.
  const std::vector<Message>& messages() const;
  std::vector<uint32_t> message_codes() const;  // codes of messages() in order, 0 for prints
  void clear_messages();
  void remove_message_object(bool removed);     // kernel's message object absent
  const std::string& log() const;               // everything written to the log
  int notices() const;                           // notices written to the log
  using LogLine = host::LogLine;
  const std::vector<LogLine>& log_lines() const;
  void clear_log();
  void set_echo(bool echo);                      // also print messages and log to stderr
  // With echo on, a message is printed only when shown(its severity, false)
  // says so, and a notice of the log (a note) when shown(2, true) does;
  // other lines of the log are always printed.
  void set_echo_filter(std::function<bool(int severity, bool notice)> shown);

  // Status variables set by the module.
  std::optional<std::string> character_variable(std::string_view name) const;
  std::optional<double> numeric_variable(std::string_view name) const;
  std::optional<int> variable_scope(std::string_view name) const;

  // Processor information: hide the RDRAND feature bit.
  void hide_rdrand(bool hidden);
  // Processor information: hide the 256-bit vector features (AVX and the
  // system's saving of its registers). A module reads them when it is bound.
  void hide_vector_features(bool hidden);
  // Clock: when frozen, every reading gives the same value.
  void freeze_clock(bool frozen);
  // Calls of the math library's error hook.
  int64_t math_errors() const;

  // Catalogue text of a code formatted without arguments (for status lines).
  static std::string catalogue_text(uint32_t code);

 private:
  HostState* impl_;
};

}  // namespace luma::host
