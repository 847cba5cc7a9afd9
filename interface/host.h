// The host as the module's code reaches it: the two globals written once by
// mcn_main, and small accessors that mark a group's usage byte before each
// call through that group, as the host expects.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "interface/host_api.h"

namespace lumashuf {

// Written once when the module starts (mcn_main, or a program that links the
// module's code and starts it on a reference host), read by all.
extern HostEnvironment* g_host;
extern const KernelServices* g_kernel;

// Stores the environment and its kernel table; the first step of the start.
void bind_host(HostEnvironment* env);

// Threads that make their own streams at once all mark the same bytes: the
// store is atomic, and relaxed, since the mark orders nothing.
inline HostEnvironment& host_group(HostGroup group) {
  std::atomic_ref<uint8_t>(g_host->usage[group]).store(1, std::memory_order_relaxed);
  return *g_host;
}
inline const HostMemoryOps& host_memory() { return *host_group(HOST_GROUP_MEMORY).memory; }
inline const HostRunOps& host_run() { return *host_group(HOST_GROUP_RUN).run; }
inline const HostOptionOps& host_options() { return *host_group(HOST_GROUP_OPTIONS).options; }
inline const HostVariableOps& host_variables() {
  return *host_group(HOST_GROUP_VARIABLES).variables;
}
inline const HostLogOps& host_log() { return *host_group(HOST_GROUP_LOG).log; }
inline const HostTextOps& host_text() { return *host_group(HOST_GROUP_TEXT).text; }

// Allocation from one of the environment's allocators.
inline void* host_allocate(HostAllocator* allocator, uint64_t bytes, uint32_t flags) {
  return host_memory().allocate(allocator, bytes, flags);
}
inline void* host_allocate_general(uint64_t bytes, uint32_t flags) {
  return host_allocate(g_host->general_allocator, bytes, flags);
}
[[noreturn]] void host_fatal(int32_t condition, int64_t detail);

// The kernel's message object; null when the host offers none.
inline const HostMessageOps* host_messages() { return g_kernel ? g_kernel->message : nullptr; }

// Variadic forms of the message operations. Each returns 0 without a message object.
uint32_t host_message_print(int32_t severity, const char16_t* format, ...);
uint32_t host_message_by_code(int32_t severity, uint32_t code, ...);
uint32_t host_message_format(uint32_t code, char16_t* buffer, int64_t capacity, int64_t* length,
                             ...);
uint32_t host_wide_format(const char16_t* format, char16_t* buffer, int64_t capacity,
                          int64_t* out_length, ...);

}  // namespace lumashuf
