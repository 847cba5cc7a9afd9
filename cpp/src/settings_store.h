// The store behind lumashuf::Settings, in the terms of the host's
// name-value operations the library calls: UTF-16 names, values of three
// types, and the host's statuses for an absent name or another type.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "lumashuf/settings.hpp"

namespace lumashuf::detail {

struct SettingsStore {
  struct Value {
    int32_t type = 0;  // HOST_VALUE_REAL, HOST_VALUE_INTEGER or HOST_VALUE_TEXT
    std::u16string text;
    int64_t integer = 0;
    double real = 0;
  };

  // Whether the name is set, here or in the environment.
  bool test(std::u16string_view name) const;
  // The value under the name as `type` into buffer (bytes: its size in,
  // what was written out). 0; HOST_STATUS_ABSENT; HOST_STATUS_WRONG_TYPE
  // for a value of another type (an environment variable is a text).
  uint32_t get(std::u16string_view name, int32_t type, void* buffer, int64_t* bytes) const;
  // Stores a value of `type`, replacing whatever the name held.
  uint32_t set(std::u16string_view name, int32_t type, const void* value, int64_t bytes);

  void put(std::u16string_view name, Value value);
  bool lookup(std::u16string_view name, Value* value) const;  // this store only
  void remove(std::u16string_view name);
  void set_handler(MessageHandler handler);
  MessageHandler handler() const;
  void set_environment(bool read);

 private:
  // The environment's text for an "OSENV." name, if the store is to read it.
  bool from_environment(std::u16string_view name, std::u16string* text) const;

  mutable std::mutex mutex_;
  std::map<std::u16string, Value, std::less<>> values_;
  bool environment_ = true;
  MessageHandler handler_;
};

}  // namespace lumashuf::detail
