// lumashuf::methods() and the library's statuses as exceptions: the
// registry's names with what each installs, and the catalogue's texts.
#include <algorithm>

#include "cpp/src/library.h"
#include "cpp/src/services.h"
#include "host/catalogue.h"
#include "host/text_format.h"
#include "hxnr/registry.h"

namespace lumashuf::detail {
namespace {

std::string narrow(const char16_t* name) { return luma::host::to_utf8(name); }

const hxnr::MethodName* row_named(const char* name) {
  for (int i = 0; i < hxnr::kMethodNameCount; ++i)
    if (narrow(hxnr::kMethodNames[i].name) == name) return &hxnr::kMethodNames[i];
  return nullptr;
}

}  // namespace

std::string status_text(uint32_t status) {
  luma::host::FormatArguments none;
  return luma::host::to_utf8(luma::host::catalogue_message(status, none));
}

void throw_status(uint32_t status, const std::string& context) {
  throw Error(status, context + ": " + status_text(status));
}

MethodInfo method_info(const hxnrDescriptor& d, int64_t working_bytes) {
  MethodInfo info;
  info.name = d.name;
  info.description = d.description;
  info.seed_bits = d.seed_bits;
  info.flags = d.flags;
  info.max_seed = d.max_seed;
  info.max_key = d.max_key;
  info.state_bytes = d.state_bytes;
  info.working_bytes = working_bytes;
  // Every canonical name is a name of the registry; the others that run
  // the same initializer are its aliases.
  if (const hxnr::MethodName* own = row_named(d.name)) {
    for (int i = 0; i < hxnr::kMethodNameCount; ++i) {
      const hxnr::MethodName& row = hxnr::kMethodNames[i];
      if (&row != own && row.initializer == own->initializer) info.aliases.push_back(narrow(row.name));
    }
  }
  return info;
}

}  // namespace lumashuf::detail

namespace lumashuf {

std::vector<MethodInfo> methods() {
  std::vector<MethodInfo> out;
  std::vector<hxnr::Initializer> seen;
  standalone::Services services(Settings::process().store());
  for (int i = 0; i < hxnr::kMethodNameCount; ++i) {
    const hxnr::Initializer initializer = hxnr::kMethodNames[i].initializer;
    if (std::find(seen.begin(), seen.end(), initializer) != seen.end()) continue;
    seen.push_back(initializer);
    hxnrDescriptor d{};
    initializer(&d);
    out.push_back(detail::method_info(d, d.state_size ? d.state_size() : 0));
  }
  services.finish();
  return out;
}

}  // namespace lumashuf
