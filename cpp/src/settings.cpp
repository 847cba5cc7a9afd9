// lumashuf::Settings and the store behind it.
#include "cpp/src/settings_store.h"
#include "host/text_format.h"

namespace lumashuf::detail {

void SettingsStore::set_handler(MessageHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Returns a copy made under the lock, so deliver() in services.cpp runs the handler with the mutex
// already released; a handler that itself calls on_message() therefore does not deadlock, and a
// replacement made meanwhile takes effect from the next message.
MessageHandler SettingsStore::handler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

}  // namespace lumashuf::detail

namespace lumashuf {

using detail::SettingsStore;

namespace {

std::u16string wide(std::string_view name) { return luma::host::to_utf16(name); }

}  // namespace

Settings::Settings() : store_(std::make_shared<SettingsStore>()) {}
Settings::Settings(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) {}

Settings Settings::process() {
  // Never destroyed: streams that outlive main's end may still read it.
  static const auto* const store = new std::shared_ptr<SettingsStore>(std::make_shared<SettingsStore>());
  // Copies the shared pointer, not the store: a change made through one returned Settings is seen
  // through all the others, and by current_store() on threads with no Services alive.
  return Settings(*store);
}

Settings& Settings::set_text(std::string_view name, std::string_view value) {
  store_->values.put_text(wide(name), wide(value));
  return *this;
}

// Replaces a value of another type under the same name: after set_text("n", "5"), set_integer("n",
// 5) leaves text("n") empty and integer("n") at 5.
Settings& Settings::set_integer(std::string_view name, std::int64_t value) {
  store_->values.put_integer(wide(name), value);
  return *this;
}

Settings& Settings::set_real(std::string_view name, double value) {
  store_->values.put_real(wide(name), value);
  return *this;
}

Settings& Settings::erase(std::string_view name) {
  store_->values.erase(wide(name));
  return *this;
}

namespace {

// Gives the value only if it was stored with exactly the type asked for; nothing is converted, so
// an absent name and one of another type both come back as nullopt.
std::optional<luma::host::NameValueStore::Value> stored_as(const SettingsStore& store,
                                                           std::string_view name, int32_t type) {
  auto v = store.values.stored(wide(name));
  if (!v || v->type != type) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> Settings::text(std::string_view name) const {
  auto v = stored_as(*store_, name, HOST_VALUE_TEXT);
  return v ? std::optional(luma::host::to_utf8(v->text)) : std::nullopt;
}

std::optional<std::int64_t> Settings::integer(std::string_view name) const {
  auto v = stored_as(*store_, name, HOST_VALUE_INTEGER);
  return v ? std::optional(v->integer) : std::nullopt;
}

std::optional<double> Settings::real(std::string_view name) const {
  auto v = stored_as(*store_, name, HOST_VALUE_REAL);
  return v ? std::optional(v->real) : std::nullopt;
}

Settings& Settings::read_environment(bool read) {
  store_->values.read_environment(read);
  return *this;
}

Settings& Settings::on_message(MessageHandler handler) {
  // An empty handler is accepted: deliver() then writes messages to standard error.
  store_->set_handler(std::move(handler));
  return *this;
}

}  // namespace lumashuf
