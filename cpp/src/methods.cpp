// lumashuf::methods() and the library's statuses as exceptions: the one
// list of method families with what each method installs, and the
// catalogue's texts.
#include "cpp/src/library.h"
#include "cpp/src/services.h"
#include "host/catalogue.h"
#include "host/text_format.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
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

namespace {

ChildrenBy children_by(hxnr::ChildrenBy by) {
  switch (by) {
    case hxnr::ChildrenBy::kCounter:
      return ChildrenBy::counter;
    case hxnr::ChildrenBy::kJump:
      return ChildrenBy::jump;
    case hxnr::ChildrenBy::kRefused:
      break;
  }
  return ChildrenBy::refused;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

MethodInfo method_info(const hxnr::MethodEntry& method) {
  standalone::start();  // availability asks the processor through the services
  const hxnr::MethodRow& row = *method.row;
  // What follows from the slots the initializer fills (the counter's width,
  // the key's limit) is read from a descriptor it filled.
  hxnrDescriptor d{};
  method.initializer(&d);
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
  info.draws_can_fail = method.draws_failed != nullptr;
  info.can_advance = method.advance != nullptr;
  info.advance_steps = method.advance_steps;
  info.generator_refusal = text_or_empty(method.generator_refusal);
  info.uniform_generator_refusal = text_or_empty(method.uniform_generator_refusal);
  info.not_for_new_work = text_or_empty(method.not_for_new_work);
  info.children = children_by(method.children.by);
  info.children_refusal = text_or_empty(method.children.refusal);
  info.key_limit = hxnr::key_limit(d);
  info.counter_bits = hxnr::counter_bits(d);
  return info;
}

}  // namespace lumashuf::detail

namespace lumashuf {

bool MethodInfo::deterministic() const { return flags & hxnr::kFlagDeterministic; }
bool MethodInfo::takes_seed() const { return flags & hxnr::kFlagTakesSeed; }
bool MethodInfo::takes_key() const { return flags & hxnr::kFlagTakesKey; }

std::vector<MethodInfo> methods() {
  std::vector<MethodInfo> out;
  hxnr::for_each_method([&](const hxnr::MethodEntry& m) { out.push_back(detail::method_info(m)); });
  return out;
}

std::optional<MethodInfo> find_method(std::string_view name) {
  // A name cut at a NUL inside it would be another name.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string terminated(name);
  const hxnr::MethodEntry* method = hxnr::find_method(terminated.c_str());
  if (!method) return std::nullopt;
  return detail::method_info(*method);
}

std::string default_method() { return hxnr::kDefaultMethod; }

}  // namespace lumashuf
