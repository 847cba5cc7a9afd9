// The standalone services behind the host's tables. Every entry here is
// called from the library's code, which is built without exceptions: each
// catches what it could throw and answers with a status instead. What they
// share with the reference host (the name-value store, the message object,
// the catalogue, transcoding, the system information answers, the tables
// themselves) is the reference host's own code (host/service_tables.h).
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
#include "host/message_service.h"
#include "host/name_value_store.h"
#include "host/service_tables.h"
#include "host/system_information.h"
#include "host/text_format.h"
#include "hxnr/registry.h"
#include "interface/host.h"

namespace lumashuf::standalone {
namespace {

thread_local detail::SettingsStore* t_store = nullptr;  // null outside a Services
thread_local std::exception_ptr t_pending;
thread_local std::string* t_dump = nullptr;
thread_local std::vector<void*> t_scratch;  // the scratch arena's blocks, newest last

detail::SettingsStore& current_store() {
  static detail::SettingsStore& process = Settings::process().store();
  return t_store ? *t_store : process;
}

// --- Memory and the scratch arena

void* allocate(HostAllocator*, uint64_t bytes, uint32_t flags) {
  void* block = luma::host::zeroed_block(bytes);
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

luma::host::NameValueStore& current_values() { return current_store().values; }
const HostNameValueOps kNameValueOps = luma::host::NameValueService<current_values>::kOps;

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

const HostMessageOps kMessageOps = luma::host::MessageService<deliver>::kOps;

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

const KernelServices kKernel = luma::host::kernel_table(
    &kNameValueOps, &kMessageOps, system_information, identity,
    /*wide_upper=*/nullptr);  // the library's own table serves

// The library writes the usage bytes; everything else is read only. The
// groups the routines alone use, options to math, are not given, nor the
// allocators beside the default one and the character tables.
HostEnvironment g_environment = luma::host::environment_table(
    &kMemoryOps, /*general_allocator=*/nullptr, /*registration_allocator=*/nullptr, &kRunOps,
    /*options=*/nullptr, /*variables=*/nullptr, /*log=*/nullptr, /*text=*/nullptr,
    /*math=*/nullptr, /*upper_table=*/nullptr, /*class_table=*/nullptr, &kKernel);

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
