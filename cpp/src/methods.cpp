// lumashuf::methods() and the library's statuses as exceptions: the one
// list of method families with what each method installs, and the
// catalogue's texts.
#include "cpp/src/library.h"
#include "cpp/src/services.h"
#include "host/catalogue.h"
#include "host/text_format.h"
#include "hxnr/registry.h"
#include "interface/status.h"

namespace lumashuf::detail {

std::string status_text(uint32_t status) {
  luma::host::FormatArguments none;
  return luma::host::to_utf8(luma::host::catalogue_message(status, none));
}

void throw_status(uint32_t status, const std::string& context) {
  throw Error(status, context + ": " + status_text(status));
}

void throw_refusal(const std::string& what) { throw Error(hxnr::kStatusValueRefused, what); }

MethodInfo method_info(const hxnr::MethodEntry& method) {
  standalone::start();  // availability asks the processor through the services
  const hxnr::MethodRow& row = *method.row;
  MethodInfo info;
  info.name = row.name;
  for (const char* alias : method.aliases)
    if (alias) info.aliases.emplace_back(alias);
  info.description = row.description;
  info.seed_bits = row.seed_bits;
  info.flags = row.flags;
  info.max_seed = row.max_seed;
  info.max_key = row.max_key;
  info.state_bytes = row.state_bytes;
  info.working_bytes = row.working_bytes;
  info.available = !method.available || method.available();
  return info;
}

}  // namespace lumashuf::detail

namespace lumashuf {

std::vector<MethodInfo> methods() {
  std::vector<MethodInfo> out;
  hxnr::for_each_method([&](const hxnr::MethodEntry& m) { out.push_back(detail::method_info(m)); });
  return out;
}

}  // namespace lumashuf
