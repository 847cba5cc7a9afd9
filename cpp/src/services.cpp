// The standalone services behind the host's tables. Every entry here is
// called from the library's code, which is built without exceptions: each
// catches what it could throw and answers with a status instead.
#include "cpp/src/services.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "host/catalogue.h"
#include "host/system_information.h"
#include "host/text_format.h"
#include "hxnr/processor.h"
#include "interface/host.h"

namespace lumashuf::standalone {
namespace {

using luma::host::kHostStatusInvalid;
using luma::host::kHostStatusTruncated;

constexpr uint64_t kLargestBlock = uint64_t{1} << 40;  // beyond it a request is a mistake

thread_local detail::SettingsStore* t_store = nullptr;  // null outside a Services
thread_local std::exception_ptr t_pending;
thread_local std::string* t_dump = nullptr;
thread_local std::vector<void*> t_scratch;  // the scratch arena's blocks, newest last

detail::SettingsStore& current_store() {
  static detail::SettingsStore& process = Settings::process().store();
  return t_store ? *t_store : process;
}

// Runs f, turning anything it throws into a status for the library.
template <class F>
uint32_t guarded(F f) noexcept {
  try {
    return f();
  } catch (...) {
    return kHostStatusInvalid;
  }
}

std::u16string_view key_of(const HostWideChar* key, int64_t length) {
  if (!key) return {};
  if (length <= 0) {
    length = 0;
    while (key[length]) ++length;
  }
  return {key, static_cast<size_t>(length)};
}

// --- Memory and the scratch arena

void* allocate(HostAllocator*, uint64_t bytes, uint32_t flags) {
  void* block = bytes > kLargestBlock ? nullptr : std::calloc(1, bytes ? bytes : 1);
  if (!block && flags == HOST_ALLOC_NEVER_FAILS) {
    std::fputs("lumashuf: out of memory\n", stderr);
    std::abort();
  }
  return block;
}
const HostMemoryOps kMemoryOps = {allocate};

HostTaskContext* no_task() { return nullptr; }
void no_module_slot(HostTaskContext*, int32_t, void*) {}
uint64_t scratch_mark() { return t_scratch.size(); }
void* scratch_allocate(uint64_t bytes) {
  try {
    t_scratch.reserve(t_scratch.size() + 1);
  } catch (...) {
    return nullptr;
  }
  void* block = allocate(nullptr, (bytes + 7) & ~uint64_t{7}, HOST_ALLOC_MAY_FAIL);
  if (block) t_scratch.push_back(block);
  return block;
}
void scratch_release(uint64_t mark) {
  while (t_scratch.size() > mark) {
    std::free(t_scratch.back());
    t_scratch.pop_back();
  }
}
void fatal_error(int32_t condition, int64_t detail) {
  std::fprintf(stderr, "lumashuf: fatal error %d (%lld)\n", condition,
               static_cast<long long>(detail));
  std::abort();
}
const HostRunOps kRunOps = {no_task,         no_module_slot,  scratch_mark,
                            scratch_allocate, scratch_release, fatal_error};

// --- The name-value store: the current Settings

int32_t store_test(const HostWideChar* key, int64_t length) {
  try {
    return current_store().test(key_of(key, length)) ? 1 : 0;
  } catch (...) {
    return 0;  // what cannot be looked up counts as not set
  }
}
uint32_t store_get(const HostWideChar* key, int64_t length, int32_t type, void* buffer,
                   int64_t* bytes) {
  return guarded([&] { return current_store().get(key_of(key, length), type, buffer, bytes); });
}
uint32_t store_set(const HostWideChar* key, int64_t length, int32_t, int32_t type,
                   const void* value, int64_t bytes, int64_t, int64_t) {
  return guarded([&] { return current_store().set(key_of(key, length), type, value, bytes); });
}
const HostNameValueOps kNameValueOps = {store_test, store_get, store_set};

// --- Messages: the catalogue's texts to the current handler

void write_to_standard_error(const Message& m) {
  std::fprintf(stderr, "%s%s%s\n", m.severity > 0 ? "lumashuf: " : "",
               luma::host::severity_prefix(m.severity), m.text.c_str());
}

void deliver(int32_t severity, uint32_t code, const std::u16string& text) {
  if (severity == 0 && t_dump) {
    *t_dump += luma::host::to_utf8(text);
    *t_dump += '\n';
    return;
  }
  if (t_pending) return;  // a handler already failed in this call
  const Message message{severity, code, luma::host::to_utf8(text)};
  const MessageHandler handler = current_store().handler();
  if (!handler) {
    write_to_standard_error(message);
    return;
  }
  try {
    handler(message);
  } catch (...) {
    // Kept for the public layer to rethrow once the library's call is over;
    // outside such a call there is nobody to give it to.
    if (t_store) t_pending = std::current_exception();
  }
}

uint32_t message_print(int32_t severity, const HostWideChar* format, int32_t, va_list args) {
  if (!format) return kHostStatusInvalid;
  return guarded([&] {
    deliver(severity, 0, luma::host::format_with(format, args));
    return 0u;
  });
}

uint32_t message_format(uint32_t code, HostWideChar* buffer, int64_t capacity, int64_t* length,
                        va_list args) {
  if (!buffer || !length || capacity < 0) return kHostStatusInvalid;
  return guarded([&] {
    const int64_t room = std::min(capacity, *length < 0 ? 0 : *length);
    return luma::host::copy_wide(luma::host::catalogue_with(code, args), buffer, room, length)
               ? 0u
               : kHostStatusTruncated;
  });
}

uint32_t message_wide_format(const HostWideChar* format, int32_t, HostWideChar* buffer,
                             int64_t capacity, int64_t* length, va_list args) {
  if (!format || !buffer || !length || capacity < 0) return kHostStatusInvalid;
  return guarded([&] {
    return luma::host::copy_wide(luma::host::format_with(format, args), buffer, capacity, length)
               ? 0u
               : kHostStatusTruncated;
  });
}

uint32_t message_by_code(int32_t severity, uint32_t code, va_list args) {
  return guarded([&] {
    deliver(severity, code, luma::host::catalogue_with(code, args));
    return 0u;
  });
}

const HostMessageOps kMessageOps = {message_print, message_format, message_wide_format,
                                    message_by_code};

// --- System information: clocks, time, the processor

uint32_t hidden_features() {
  const char* hidden = std::getenv(kHiddenFeaturesVariable);
  if (!hidden) return 0;
  uint32_t mask = 0;
  for (std::string_view rest = hidden; !rest.empty();) {
    const size_t comma = rest.find(',');
    const std::string_view word = rest.substr(0, comma);
    if (word == "rdrand") mask |= luma::host::kRdrandFeature;
    if (word == "avx") mask |= luma::host::kVectorFeatures;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return mask;
}

uint32_t system_information(int64_t, void* buffer, uint32_t selector) {
  // Each thread reads its block before it asks again.
  alignas(8) thread_local unsigned char block[luma::host::kProcessorBlockBytes];
  if (selector == HOST_SYSINFO_PROCESSOR) luma::host::fill_processor_block(block, hidden_features());
  return luma::host::answer_system_information(buffer, selector, luma::host::clock_seconds(), block);
}

const HostIdentityRecord* identity() {
  static const HostIdentityRecord record{1, static_cast<uint64_t>(getpid())};
  return &record;
}

uint32_t to_wide_text(const char* text, int64_t length, HostWideChar* buffer,
                      int64_t capacity_bytes, int64_t* out_bytes, int32_t) {
  return guarded([&] {
    return luma::host::to_wide_text_service(text, length, buffer, capacity_bytes, out_bytes);
  });
}

const KernelServices kKernel = {
    &kNameValueOps, &kMessageOps, system_information, identity,
    nullptr,  // no wide upper case: the library's own table serves
    to_wide_text,
};

// The library writes the usage bytes; everything else is read only.
// (The groups the routines alone use, options to math, stay empty.)
HostEnvironment g_environment = {
    .usage = {},
    .memory = &kMemoryOps,
    .run = &kRunOps,
    .kernel = &kKernel,
};

}  // namespace

void start() {
  static std::once_flag started;
  std::call_once(started, [] {
    bind_host(&g_environment);
    hxnr::prepare_at_load();
  });
}

Services::Services(detail::SettingsStore& store)
    : previous_store_(t_store), previous_pending_(std::move(t_pending)) {
  start();
  t_store = &store;
  t_pending = nullptr;
}

Services::~Services() {
  t_store = previous_store_;
  t_pending = std::move(previous_pending_);
}

void Services::finish() {
  if (t_pending) std::rethrow_exception(std::exchange(t_pending, nullptr));
}

DumpCapture::DumpCapture() : previous_(t_dump) { t_dump = &lines_; }
DumpCapture::~DumpCapture() { t_dump = previous_; }

void* allocate_block(size_t bytes) { return allocate(nullptr, bytes, HOST_ALLOC_MAY_FAIL); }
void release(void* block) { std::free(block); }

}  // namespace lumashuf::standalone
