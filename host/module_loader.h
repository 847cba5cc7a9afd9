// Loads the module with dlopen as a host would: calls mcn_main and hxvercn1,
// asks the registration function for both tables, checks the records, and
// keeps the entry functions for CALLs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "interface/records.h"

namespace luma::host {

struct Registration {
  std::string name;
  int32_t least_arguments;
  int32_t argument_type;
  uint32_t flags;
  uint32_t limit_word;
  HostRoutineEntry entry;
};

class LoadedModule {
 public:
  // Null and *error set when the module cannot be loaded or its records are wrong.
  static std::unique_ptr<LoadedModule> load(ReferenceHost& host, const std::string& path,
                                            std::string* error);
  ~LoadedModule();

  const ImageInformation* image() const { return image_; }
  const ModuleRecord* module_record() const { return record_; }
  const std::vector<std::string>& version_texts() const { return version_texts_; }  // 25 slots
  uint64_t build_time() const { return build_time_; }
  const std::vector<Registration>& registrations() const { return registrations_; }
  // The entry of a routine by name (first registration), or null.
  HostRoutineEntry entry(const std::string& routine) const;

  // CALLs a routine under the host's guard. *fatal is set when the module
  // raised the fatal error (the status is then 0).
  uint32_t call(const std::string& routine, HostRoutineArgumentList* list, double* result,
                bool* fatal = nullptr);
  // The same through an entry looked up once (null: the unknown routine's status).
  uint32_t call(HostRoutineEntry entry, HostRoutineArgumentList* list, double* result,
                bool* fatal = nullptr);

  // Default path of the built module (set at build time).
  static std::string default_path();

 private:
  LoadedModule() = default;
  ReferenceHost* host_ = nullptr;
  void* handle_ = nullptr;
  const ImageInformation* image_ = nullptr;
  const ModuleRecord* record_ = nullptr;
  std::vector<std::string> version_texts_;
  uint64_t build_time_ = 0;
  std::vector<Registration> registrations_;
};

}  // namespace luma::host
