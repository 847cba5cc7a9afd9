// lumashuf::Settings and the store behind it.
#include <cstdlib>
#include <cstring>

#include "cpp/src/settings_store.h"
#include "host/catalogue.h"
#include "host/text_format.h"
#include "interface/host_api.h"

namespace lumashuf::detail {
namespace {

// A name with this prefix that the store doesn't hold is looked for in the process environment.
// What follows the prefix is the variable's name, so u"OSENV.HOME" reads HOME; the match is
// case-sensitive.
constexpr std::u16string_view kEnvironmentPrefix = u"OSENV.";

}  // namespace

bool SettingsStore::from_environment(std::u16string_view name, std::u16string* text) const {
  if (!name.starts_with(kEnvironmentPrefix)) return false;
  {
    // The lock covers only the flag and is gone before getenv and the conversions run. The mutex
    // isn't recursive, so no caller may hold it on entry.
    std::lock_guard lock(mutex_);
    if (!environment_) return false;
  }
  const std::string variable = luma::host::to_utf8(name.substr(kEnvironmentPrefix.size()));
  const char* value = std::getenv(variable.c_str());
  if (!value) return false;
  *text = luma::host::to_utf16(value);
  return true;
}

// Copies the value out under the lock, so the caller's copy stays good if another thread then
// replaces or removes the entry. On a miss *value is left as it was.
bool SettingsStore::lookup(std::u16string_view name, Value* value) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  if (it == values_.end()) return false;
  *value = it->second;
  return true;
}

bool SettingsStore::test(std::u16string_view name) const {
  Value value;
  std::u16string text;
  // The store is asked first, so a value set under an "OSENV." name hides the variable. Each half
  // locks for itself; the two don't form one atomic step.
  return lookup(name, &value) || from_environment(name, &text);
}

uint32_t SettingsStore::get(std::u16string_view name, int32_t type, void* buffer,
                            int64_t* bytes) const {
  // A null buffer is accepted only with a size of 0.
  if (!bytes || *bytes < 0 || (!buffer && *bytes > 0)) return luma::host::kHostStatusInvalid;
  Value value;
  if (!lookup(name, &value)) {
    value.type = HOST_VALUE_TEXT;
    if (!from_environment(name, &value.text)) return HOST_STATUS_ABSENT;
  }
  if (value.type != type) return HOST_STATUS_WRONG_TYPE;
  if (type == HOST_VALUE_TEXT) {
    // Copies what fits, rounded down to whole UTF-16 units, and adds no terminator. With room for
    // 5 bytes and the 6-byte text "abc", min gives 5, the mask makes it 4, and two units are
    // written; the status is still 0.
    const int64_t n =
        std::min<int64_t>(*bytes, static_cast<int64_t>(value.text.size() * 2)) & ~int64_t{1};
    if (n > 0) std::memcpy(buffer, value.text.data(), static_cast<size_t>(n));
    *bytes = n;
    return 0;
  }
  // Unlike a text, a number is never cut: under 8 bytes nothing is written and *bytes keeps its
  // value.
  if (*bytes < 8) return luma::host::kHostStatusTruncated;
  std::memcpy(buffer, type == HOST_VALUE_REAL ? static_cast<const void*>(&value.real) : &value.integer,
              8);
  *bytes = 8;
  return 0;
}

uint32_t SettingsStore::set(std::u16string_view name, int32_t type, const void* data,
                            int64_t bytes) {
  if (bytes < 0 || (!data && bytes > 0)) return luma::host::kHostStatusInvalid;
  Value value;
  value.type = type;
  if (type == HOST_VALUE_TEXT) {
    // An odd size would split a UTF-16 unit. Size 0 stores an empty text, which still counts as
    // set.
    if (bytes % 2 != 0) return luma::host::kHostStatusInvalid;
    if (bytes > 0) value.text.assign(static_cast<const char16_t*>(data), static_cast<size_t>(bytes / 2));
  } else if (type == HOST_VALUE_REAL || type == HOST_VALUE_INTEGER) {
    if (bytes != 8) return luma::host::kHostStatusInvalid;
    std::memcpy(type == HOST_VALUE_REAL ? static_cast<void*>(&value.real) : &value.integer, data, 8);
  } else {
    return luma::host::kHostStatusInvalid;
  }
  put(name, std::move(value));
  return 0;
}

void SettingsStore::put(std::u16string_view name, Value value) {
  std::lock_guard lock(mutex_);
  // The whole Value is replaced, so no type or text of the former entry survives.
  values_.insert_or_assign(std::u16string(name), std::move(value));
}

void SettingsStore::remove(std::u16string_view name) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  // Removing an absent name does nothing. Once an "OSENV." name is removed, get and test see the
  // environment variable again.
  if (it != values_.end()) values_.erase(it);
}

void SettingsStore::set_handler(MessageHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

MessageHandler SettingsStore::handler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

void SettingsStore::set_environment(bool read) {
  std::lock_guard lock(mutex_);
  environment_ = read;
}

}  // namespace lumashuf::detail

namespace lumashuf {

using detail::SettingsStore;

namespace {

std::u16string wide(std::string_view name) { return luma::host::to_utf16(name); }

}  // namespace

Settings::Settings() : store_(std::make_shared<SettingsStore>()) {}
// Wraps a store that already exists: settings made from the same pointer see each other's changes.
Settings::Settings(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) {}

Settings Settings::process() {
  // Never destroyed: streams that outlive main's end may still read it.
  static const auto* const store = new std::shared_ptr<SettingsStore>(std::make_shared<SettingsStore>());
  // Each call returns a Settings on the one store, so a change made through any of them shows in
  // all.
  return Settings(*store);
}

Settings& Settings::set_text(std::string_view name, std::string_view value) {
  SettingsStore::Value v;
  v.type = HOST_VALUE_TEXT;
  v.text = wide(value);
  store_->put(wide(name), std::move(v));
  return *this;
}

Settings& Settings::set_integer(std::string_view name, std::int64_t value) {
  SettingsStore::Value v;
  v.type = HOST_VALUE_INTEGER;
  v.integer = value;
  store_->put(wide(name), std::move(v));
  return *this;
}

Settings& Settings::set_real(std::string_view name, double value) {
  SettingsStore::Value v;
  v.type = HOST_VALUE_REAL;
  v.real = value;
  store_->put(wide(name), std::move(v));
  return *this;
}

Settings& Settings::erase(std::string_view name) {
  store_->remove(wide(name));
  return *this;
}

// Reads the store alone: a name that only the environment supplies gives nullopt here, though
// SettingsStore::get would find it. A value of another type also gives nullopt.
std::optional<std::string> Settings::text(std::string_view name) const {
  SettingsStore::Value v;
  if (!store_->lookup(wide(name), &v) || v.type != HOST_VALUE_TEXT) return std::nullopt;
  return luma::host::to_utf8(v.text);
}

// Nothing is converted between types: a value stored by set_real is not readable here, even if it
// is whole.
std::optional<std::int64_t> Settings::integer(std::string_view name) const {
  SettingsStore::Value v;
  if (!store_->lookup(wide(name), &v) || v.type != HOST_VALUE_INTEGER) return std::nullopt;
  return v.integer;
}

std::optional<double> Settings::real(std::string_view name) const {
  SettingsStore::Value v;
  if (!store_->lookup(wide(name), &v) || v.type != HOST_VALUE_REAL) return std::nullopt;
  return v.real;
}

Settings& Settings::read_environment(bool read) {
  store_->set_environment(read);
  return *this;
}

Settings& Settings::on_message(MessageHandler handler) {
  store_->set_handler(std::move(handler));
  return *this;
}

}  // namespace lumashuf
