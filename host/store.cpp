// The reference host's names and values: its name-value store
// (host/name_value_store.h, which the standalone services share) behind
// the kernel's table, and what tests and lumahost store and read in it.
#include "host/reference_host.h"
#include "host/reference_host_state.h"
#include "host/text_format.h"

namespace luma::host {
namespace {

// Gives the module and the code that owns a host two ways into the same store. Services called
// through the kernel's table find it by active(), so they reach the newest living host, while the
// ReferenceHost members go through impl_ and reach their own host even when a newer one is active.
// The typed readers share stored_as.
NameValueStore& active_store() { return active().store; }

}  // namespace

// The template takes the function rather than a store, since this constant belongs to no
// particular host.
const HostNameValueOps kNameValueOps = NameValueService<active_store>::kOps;

void ReferenceHost::set_text(std::string_view name, std::string_view value) {
  impl_->store.put_text(to_utf16(name), to_utf16(value));
}
void ReferenceHost::set_integer(std::string_view name, int64_t value) {
  impl_->store.put_integer(to_utf16(name), value);
}
void ReferenceHost::set_real(std::string_view name, double value) {
  impl_->store.put_real(to_utf16(name), value);
}
void ReferenceHost::set_wide_text(std::string_view name, std::u16string value) {
  impl_->store.put_text(to_utf16(name), std::move(value));
}
void ReferenceHost::erase(std::string_view name) { impl_->store.erase(to_utf16(name)); }
// True whatever the type: a name held as an integer counts here, though text() and real() give
// nullopt for it.
bool ReferenceHost::has(std::string_view name) const {
  return impl_->store.stored(to_utf16(name)).has_value();
}
void ReferenceHost::read_environment(bool read) { impl_->store.read_environment(read); }

namespace {

std::optional<NameValueStore::Value> stored_as(const NameValueStore& store, std::string_view name,
                                               int32_t type) {
  std::optional<NameValueStore::Value> v = store.stored(to_utf16(name));
  // Types must match exactly, with no conversion: an integer 5 is not read as 5.0 by real().
  if (!v || v->type != type) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> ReferenceHost::text(std::string_view name) const {
  auto v = stored_as(impl_->store, name, HOST_VALUE_TEXT);
  return v ? std::optional(to_utf8(v->text)) : std::nullopt;
}
std::optional<std::u16string> ReferenceHost::wide_text(std::string_view name) const {
  auto v = stored_as(impl_->store, name, HOST_VALUE_TEXT);
  // v is this call's own copy, so moving its text out leaves the store unchanged.
  return v ? std::optional(std::move(v->text)) : std::nullopt;
}
std::optional<int64_t> ReferenceHost::integer(std::string_view name) const {
  auto v = stored_as(impl_->store, name, HOST_VALUE_INTEGER);
  return v ? std::optional(v->integer) : std::nullopt;
}
std::optional<double> ReferenceHost::real(std::string_view name) const {
  auto v = stored_as(impl_->store, name, HOST_VALUE_REAL);
  return v ? std::optional(v->real) : std::nullopt;
}

}  // namespace luma::host
