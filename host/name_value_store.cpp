// The hosts' name-value store and the rule that gives "OSENV." names their
// process environment's values.
#include "host/name_value_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/text_format.h"

namespace luma::host {
namespace {

// Reads try values_ first and fall back to the process environment; writes touch values_ alone.
// mutex_ guards values_ and environment_, and each function holds it only for its own access. It
// is not recursive, so stored, from_environment and put must be called without it held. Because
// stored hands back a copy, get can check types and copy bytes after the lock is released.
constexpr std::u16string_view kEnvironmentPrefix = u"OSENV.";

bool valid_type(int32_t type) {
  return type == HOST_VALUE_REAL || type == HOST_VALUE_INTEGER || type == HOST_VALUE_TEXT;
}

}  // namespace

// The view points into `key` without copying, so `key` must outlive it. With length 0 or below,
// the units before the NUL are counted: u"AB" gives 2.
bool name_of(const HostWideChar* key, int64_t length, std::u16string_view* name) {
  if (!key) return false;
  if (length <= 0) {
    length = 0;
    while (key[length]) ++length;
  }
  *name = std::u16string_view(key, static_cast<size_t>(length));
  return true;
}

// u"OSENV.HOME" looks up HOME. The prefix must match exactly, case included.
std::optional<std::u16string> NameValueStore::from_environment(std::u16string_view name) const {
  if (!name.starts_with(kEnvironmentPrefix)) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    if (!environment_) return std::nullopt;
  }
  const std::u16string_view rest = name.substr(kEnvironmentPrefix.size());
  // Only a whole variable name is looked up: a NUL would cut it short and
  // read another variable, a '=' would read part of one's value.
  if (rest.empty() || rest.find_first_of(std::u16string_view(u"\0=", 2)) != rest.npos)
    return std::nullopt;
  const char* value = std::getenv(to_utf8(rest).c_str());
  // A variable set to an empty value still yields an engaged optional, so test reports it as set.
  if (!value) return std::nullopt;
  return to_utf16(value);
}

std::optional<NameValueStore::Value> NameValueStore::stored(std::u16string_view name) const {
  std::lock_guard lock(mutex_);
  // The map's std::less<> lets find take the view without building a string.
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool NameValueStore::test(std::u16string_view name) const {
  return stored(name) || from_environment(name);
}

uint32_t NameValueStore::wrong_type() const {
  return retyping_ == Retyping::kRefused ? HOST_STATUS_WRONG_TYPE2 : HOST_STATUS_WRONG_TYPE;
}

uint32_t NameValueStore::get(std::u16string_view name, int32_t type, void* buffer,
                             int64_t* bytes) const {
  // A null buffer is accepted when *bytes is 0.
  if (!bytes || *bytes < 0 || (!buffer && *bytes > 0)) return kHostStatusInvalid;
  std::optional<Value> value = stored(name);
  if (!value) {
    std::optional<std::u16string> text = from_environment(name);
    if (!text) return HOST_STATUS_ABSENT;
    value = Value{HOST_VALUE_TEXT, std::move(*text)};
  }
  // Checked after the lookup, so an absent name answers HOST_STATUS_ABSENT even for an unknown
  // type.
  if (!valid_type(type)) return kHostStatusInvalid;
  if (value->type != type) return wrong_type();
  if (type == HOST_VALUE_TEXT) {
    // Rounded down to whole UTF-16 units: five units (10 bytes) into a 7-byte buffer copy 6 bytes,
    // three units. A shortened text still answers 0, and *bytes tells how much was written.
    const int64_t n =
        std::min<int64_t>(*bytes, static_cast<int64_t>(value->text.size() * 2)) & ~int64_t{1};
    if (n > 0) std::memcpy(buffer, value->text.data(), static_cast<size_t>(n));
    *bytes = n;
    return 0;
  }
  // Numbers are never cut: under 8 bytes nothing is written and *bytes keeps its value.
  if (*bytes < 8) return kHostStatusTruncated;
  std::memcpy(buffer,
              type == HOST_VALUE_REAL ? static_cast<const void*>(&value->real) : &value->integer, 8);
  *bytes = 8;
  return 0;
}

uint32_t NameValueStore::set(std::u16string_view name, int32_t type, const void* data,
                             int64_t bytes) {
  // The value is checked and built in full before the lock is taken, so a bad request leaves the
  // stored one as it was.
  if (bytes < 0 || (!data && bytes > 0)) return kHostStatusInvalid;
  Value value{type};
  if (type == HOST_VALUE_TEXT) {
    if (bytes % 2 != 0) return kHostStatusInvalid;
    if (bytes > 0)
      value.text.assign(static_cast<const char16_t*>(data), static_cast<size_t>(bytes / 2));
  } else if (type == HOST_VALUE_REAL || type == HOST_VALUE_INTEGER) {
    // Together with the first check, this guarantees `data` is not null for the copy.
    if (bytes != 8) return kHostStatusInvalid;
    void* field = type == HOST_VALUE_REAL ? static_cast<void*>(&value.real) : &value.integer;
    std::memcpy(field, data, 8);
  } else {
    return kHostStatusInvalid;
  }
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  if (it == values_.end()) {
    values_.emplace(std::u16string(name), std::move(value));
    return 0;
  }
  // Under kRefused, a name holding an integer refuses a text and keeps the integer; another
  // integer replaces it.
  if (it->second.type != type && retyping_ == Retyping::kRefused) return wrong_type();
  it->second = std::move(value);
  return 0;
}

// Skips the retyping rule, so it may change a name's type, and later calls to set are then held to
// the new one.
void NameValueStore::put(std::u16string_view name, Value value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::u16string(name), std::move(value));
}

void NameValueStore::put_text(std::u16string_view name, std::u16string text) {
  put(name, Value{HOST_VALUE_TEXT, std::move(text)});
}

void NameValueStore::put_integer(std::u16string_view name, int64_t integer) {
  put(name, Value{HOST_VALUE_INTEGER, {}, integer});
}

void NameValueStore::put_real(std::u16string_view name, double real) {
  put(name, Value{HOST_VALUE_REAL, {}, 0, real});
}

// Erasing an absent name does nothing. Once erased, a name may take any type again, and an
// "OSENV." name can show the environment's value.
void NameValueStore::erase(std::u16string_view name) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  if (it != values_.end()) values_.erase(it);
}

void NameValueStore::read_environment(bool read) {
  std::lock_guard lock(mutex_);
  environment_ = read;
}

}  // namespace luma::host
