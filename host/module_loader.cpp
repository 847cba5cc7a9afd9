// Loading the module as a host does, and refusing it when any record it
// hands over is not what the host expects.
#include "host/module_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/catalogue.h"

namespace luma::host {
namespace {

// Opens the module's shared library, checks the records it hands over and keeps what later calls
// need. The load runs in a fixed order: open the library, find its two exports, check the image
// block and the module record, read the version record, then ask the registration function for its
// two tables. The first check that does not hold ends it with null, and destroying the half-filled
// object closes the library. Routine calls and registration requests run under the host's guard,
// so a fatal error raised inside them returns here as a flag.
constexpr int32_t kRegistrationRequest = 1;
constexpr int32_t kEntryRequest = 2;
// Bounds the loop over both tables, so the record count is compared with it before any record is
// read.
constexpr int32_t kRoutineRecords = 4;
// hxvercn1 writes a 208-byte record; the host's buffer is larger.
constexpr size_t kVersionBufferBytes = 256;

// A fixed-width field need not end in a zero: strnlen stops at the first zero or at the width. An
// 8-byte field filled by eight letters gives all eight and nothing beyond.
std::string fixed_text(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

// Carries the arguments and the answer through the single void pointer that run_guarded passes on.
struct RegistrationCall {
  ModuleRegistrationFn fn;
  int32_t request;
  void* result;
};

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::load(ReferenceHost& host, const std::string& path,
                                                 std::string* error) {
  // Returning from here also destroys the local module object, so each failure after dlopen closes
  // the library again.
  auto fail = [&](const std::string& why) -> std::unique_ptr<LoadedModule> {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<LoadedModule> module(new LoadedModule);
  module->host_ = &host;
  // RTLD_NOW resolves all symbols at once, so a missing one fails here and not in the middle of a
  // call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
  module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module->handle_) {
    const char* why = dlerror();  // already names the file
    if (error) *error = why ? why : path + ": cannot be loaded";
    return nullptr;
  }
  auto main_fn = reinterpret_cast<ModuleMainFn>(dlsym(module->handle_, "mcn_main"));
  auto version_fn = reinterpret_cast<ModuleVersionFn>(dlsym(module->handle_, "hxvercn1"));
  if (!main_fn) return fail("exports no mcn_main");
  if (!version_fn) return fail("exports no hxvercn1");

  const ImageInformation* image = main_fn(host.env(), 0);
  if (!image) return fail("mcn_main gave no image-information block");
  // The key and the magic are checked before the block's list pointer is followed, so a foreign
  // block is refused before its contents are used as addresses.
  if (std::memcmp(image->key, MODULE_IMAGE_KEY, sizeof MODULE_IMAGE_KEY) != 0) {
    return fail("the image-information block does not begin with its key text");
  }
  if (image->magic != MODULE_IMAGE_MAGIC) return fail("the image-information block has a bad magic");
  // The list ends with a null pointer. Exactly one record is accepted: the first element must be
  // set and the second must be null.
  const ModuleRecord* const* list = image->module_list;
  if (!list || !list[0]) return fail("the image-information block lists no module record");
  if (list[1]) return fail("the image-information block lists more than one module record");
  const ModuleRecord* record = list[0];
  if (fixed_text(record->name, sizeof record->name) != "lumashuf") {
    return fail("the module record names another module");
  }
  if (!record->registration) return fail("the module record has no registration function");
  module->image_ = image;
  module->record_ = record;

  // Zeroed, so slots the module leaves alone read as null, and aligned to 8 for the pointers in
  // the record.
  alignas(8) unsigned char version[kVersionBufferBytes] = {};
  if (version_fn(version) != 0) return fail("hxvercn1 failed");
  VersionRecord v;
  std::memcpy(&v, version, sizeof v);
  if (v.end != 0) return fail("the version record does not end with a zero word");
  for (int slot = 0; slot < VERSION_RECORD_SLOTS; ++slot) {
    // Slot 3 carries a number in place of a text pointer. An empty text is stored for it so that
    // the index of each later text still equals its slot.
    if (slot == 3) {
      module->build_time_ = reinterpret_cast<uint64_t>(v.slots[slot]);
      module->version_texts_.emplace_back();
    } else {
      // A null slot becomes an empty text, because a std::string must not be built from a null
      // pointer.
      module->version_texts_.emplace_back(v.slots[slot] ? v.slots[slot] : "");
    }
  }

  // The registration function may raise the host's fatal error.
  auto request = [&](int32_t which, void** result) {
    // The result starts as null and is passed on even after a fatal error, so the caller never
    // sees a stale answer.
    RegistrationCall call{record->registration, which, nullptr};
    bool completed = host.run_guarded(
        [](void* p) {
          auto* c = static_cast<RegistrationCall*>(p);
          c->result = c->fn(c->request);
        },
        &call);
    *result = call.result;
    return completed;
  };
  void* answer = nullptr;
  if (!request(kRegistrationRequest, &answer)) return fail("registration ended in a fatal error");
  const auto* table = static_cast<const RegistrationTable*>(answer);
  if (!table) return fail("registration gave no registration table");
  if (table->count != kRoutineRecords || !table->records) {
    return fail("the registration table does not hold four records");
  }
  if (!request(kEntryRequest, &answer)) return fail("registration ended in a fatal error");
  const auto* entries = static_cast<const EntryFunctionTable*>(answer);
  if (!entries) return fail("registration gave no entry-function table");
  for (int i = 0; i < kRoutineRecords; ++i) {
    const RegistrationRecord& r = table->records[i];
    // Entry functions are numbered from 1: record 0 belongs to entries[1] and record 3 to
    // entries[4].
    HostRoutineEntry entry = entries->entries[i + 1];
    if (!entry) return fail("the entry-function table has an empty slot");
    module->registrations_.push_back({fixed_text(r.name, sizeof r.name), r.least_arguments,
                                      r.argument_type, r.flags, r.limit_word, entry});
  }
  return module;
}

LoadedModule::~LoadedModule() {
  // The handle is null when dlopen failed. Closing may unmap the library, so entries and record
  // pointers taken from this object must not be used afterwards.
  if (handle_) dlclose(handle_);
}

HostRoutineEntry LoadedModule::entry(const std::string& routine) const {
  for (const Registration& r : registrations_) {
    // The match is exact, including case, and the first of several equal names wins.
    if (r.name == routine) return r.entry;
  }
  return nullptr;
}

namespace {
struct RoutineCall {
  HostRoutineEntry entry;
  HostRoutineArgumentList* list;
  double* result;
  uint32_t status;
};
}  // namespace

uint32_t LoadedModule::call(const std::string& routine, HostRoutineArgumentList* list,
                            double* result, bool* fatal) {
  // An unknown name becomes a null entry, which the other overload answers with
  // kHostStatusUnknown.
  return call(entry(routine), list, result, fatal);
}

uint32_t LoadedModule::call(HostRoutineEntry routine_entry, HostRoutineArgumentList* list,
                            double* result, bool* fatal) {
  // Cleared before the argument check, so the flag is defined on the early return as well.
  if (fatal) *fatal = false;
  RoutineCall c{routine_entry, list, result, 0};
  if (!c.entry || !list) return kHostStatusUnknown;
  bool completed = host_->run_guarded(
      [](void* p) {
        auto* rc = static_cast<RoutineCall*>(p);
        rc->status = rc->entry(rc->list, rc->result, 0, 0);
      },
      &c);
  if (!completed) {
    if (fatal) *fatal = true;
    // Status 0 is also what a routine may return itself, so the fatal flag is what tells the two
    // apart.
    return 0;
  }
  return c.status;
}

// The module beside the running program (a build tree), else in the
// installed layout's library folder, else where the build put it.
std::string LoadedModule::default_path() {
  // A non-empty variable wins over the search and is returned without testing that the file
  // exists; load reports a wrong path.
  const char* chosen = std::getenv("LUMASHUF_MODULE");
  if (chosen && *chosen) return chosen;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / "lumashuf.so", folder / ".." / "lib" / "lumashuf" / "lumashuf.so"}) {
      // The error code is shared and not looked at here: a candidate that cannot be examined
      // counts as absent, and the next one is tried.
      if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
  }
#ifdef LUMASHUF_MODULE_PATH
  return LUMASHUF_MODULE_PATH;
#else
  return "lumashuf.so";
#endif
}

}  // namespace luma::host
