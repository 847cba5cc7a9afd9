// Module globals and the variadic message helpers.
#include "interface/host.h"

namespace lumashuf {

// Keeps the host environment and its kernel table, and turns variadic message calls into the
// host's va_list calls. bind_host comes first: host_fatal reaches the host through g_host with no
// null test. The message helpers do test g_kernel and its message object, so before binding they
// issue nothing and return 0.
HostEnvironment* g_host = nullptr;
const KernelServices* g_kernel = nullptr;

// A null environment clears both globals, so neither keeps a pointer from an earlier binding.
void bind_host(HostEnvironment* env) {
  g_host = env;
  g_kernel = env ? env->kernel : nullptr;
}

// The trap keeps the declaration's [[noreturn]] promise, which the compiler cannot infer from a
// call through a function pointer.
void host_fatal(int32_t condition, int64_t detail) {
  host_run().fatal_error(condition, detail);
  __builtin_trap();  // the host's fatal error never returns
}

uint32_t host_message_print(int32_t severity, const char16_t* format, ...) {
  const HostMessageOps* ops = host_messages();
  if (!ops) return 0;
  va_list args;
  va_start(args, format);
  uint32_t status = ops->print(severity, format, 0, args);
  va_end(args);
  return status;
}

uint32_t host_message_by_code(int32_t severity, uint32_t code, ...) {
  const HostMessageOps* ops = host_messages();
  if (!ops) return 0;
  va_list args;
  va_start(args, code);
  uint32_t status = ops->by_code(severity, code, args);
  va_end(args);
  return status;
}

// Without a message object neither buffer nor *length is written, so callers must not rely on
// them.
uint32_t host_message_format(uint32_t code, char16_t* buffer, int64_t capacity, int64_t* length,
                             ...) {
  const HostMessageOps* ops = host_messages();
  if (!ops) return 0;
  va_list args;
  va_start(args, length);
  uint32_t status = ops->format(code, buffer, capacity, length, args);
  va_end(args);
  return status;
}

uint32_t host_wide_format(const char16_t* format, char16_t* buffer, int64_t capacity,
                          int64_t* out_length, ...) {
  const HostMessageOps* ops = host_messages();
  if (!ops) return 0;
  va_list args;
  va_start(args, out_length);
  uint32_t status = ops->wide_format(format, 0, buffer, capacity, out_length, args);
  va_end(args);
  return status;
}

}  // namespace lumashuf
