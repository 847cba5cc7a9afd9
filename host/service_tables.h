// The two tables a host hands the module (interface/host_api.h), as the
// hosts in this tree fill them: the reference host (host/reference_host.cpp)
// and the standalone services of the C++ library (cpp/src/services.cpp).
// Every service of the tables is one parameter here, or given here for both
// hosts alike, so each host says at its one call what it gives for every
// service (null where it gives none). A service added to the interface is
// added here, and the sizes checked below fail the build until it is: no
// host can be given a service that the other forgets. What both hosts give
// alike is written once beside this file: the name-value store
// (host/name_value_store.h), the message object (host/message_service.h),
// the catalogue, the formatter and transcoding, the system information
// answers, and the allocation rule and text conversion below.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "host/catalogue.h"
#include "host/text_format.h"
#include "interface/host_api.h"

namespace luma::host {

static_assert(sizeof(HostEnvironment) == 8 + 12 * sizeof(void*),
              "a service was added to HostEnvironment: give it a parameter of environment_table");
static_assert(sizeof(KernelServices) == 6 * sizeof(void*),
              "a service was added to KernelServices: give it a parameter of kernel_table, or "
              "give it here for both hosts");
// A slot added to a group's table is given by each host that gives the
// group (a slot left out of an initializer would be null, unseen).
static_assert(sizeof(HostMemoryOps) == 1 * sizeof(void*),
              "a slot was added to HostMemoryOps: give it in host/memory.cpp and "
              "cpp/src/services.cpp");
static_assert(sizeof(HostRunOps) == 6 * sizeof(void*),
              "a slot was added to HostRunOps: give it in host/tasks.cpp and cpp/src/services.cpp");
static_assert(sizeof(HostNameValueOps) == 3 * sizeof(void*),
              "a slot was added to HostNameValueOps: give it in host/name_value_store.h");
static_assert(sizeof(HostMessageOps) == 4 * sizeof(void*),
              "a slot was added to HostMessageOps: give it in host/message_service.h");
static_assert(sizeof(HostOptionOps) == 5 * sizeof(void*) &&
                  sizeof(HostVariableOps) == 3 * sizeof(void*) &&
                  sizeof(HostLogOps) == 4 * sizeof(void*) && sizeof(HostTextOps) == sizeof(void*) &&
                  sizeof(HostMathOps) == sizeof(void*),
              "a slot was added to a table only the reference host gives: give it in its group's "
              "file (host/reference_host_state.h lists them)");

// A request beyond this many bytes is a mistake, refused as memory the
// host does not have.
inline constexpr uint64_t kLargestBlock = uint64_t{1} << 40;

// Zero-filled memory of `bytes` (a distinct block even for 0), or null.
inline void* zeroed_block(uint64_t bytes) {
  return bytes > kLargestBlock ? nullptr : std::calloc(1, bytes ? bytes : 1);
}

// The kernel's "to wide text": UTF-8 to UTF-16 (host/text_format.h).
inline uint32_t to_wide_text(const char* text, int64_t length, HostWideChar* buffer,
                             int64_t capacity_bytes, int64_t* out_bytes, int32_t) noexcept {
  try {
    return to_wide_text_service(text, length, buffer, capacity_bytes, out_bytes);
  } catch (...) {
    return kHostStatusInvalid;
  }
}

using SystemInformationService = uint32_t (*)(int64_t size, void* buffer, uint32_t selector);
using IdentityService = const HostIdentityRecord* (*)();
using WideUpperService = uint32_t (*)(uint32_t character, int32_t reserved);

constexpr KernelServices kernel_table(const HostNameValueOps* name_value,
                                      const HostMessageOps* message,
                                      SystemInformationService system_information,
                                      IdentityService identity, WideUpperService wide_upper) {
  return KernelServices{
      .name_value = name_value,
      .message = message,
      .system_information = system_information,
      .identity = identity,
      .wide_upper = wide_upper,
      .to_wide_text = to_wide_text,
  };
}

constexpr HostEnvironment environment_table(
    const HostMemoryOps* memory, HostAllocator* general_allocator,
    HostAllocator* registration_allocator, const HostRunOps* run, const HostOptionOps* options,
    const HostVariableOps* variables, const HostLogOps* log, const HostTextOps* text,
    const HostMathOps* math, const uint8_t* upper_table, const uint8_t* class_table,
    const KernelServices* kernel) {
  return HostEnvironment{
      .usage = {},
      .memory = memory,
      .general_allocator = general_allocator,
      .registration_allocator = registration_allocator,
      .run = run,
      .options = options,
      .variables = variables,
      .log = log,
      .text = text,
      .math = math,
      .upper_table = upper_table,
      .class_table = class_table,
      .kernel = kernel,
  };
}

}  // namespace luma::host
