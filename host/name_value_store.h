// The name-value store of the hosts in this tree (the reference host, and the
// standalone services of the C++ library): values of three types under
// exact UTF-16 names, answered with the host's statuses, and the one rule
// by which a host's settings come from its process: a name "OSENV.NAME"
// that the store does not hold is the environment variable NAME, as a text.
// A value stored under the name (an explicit setting, or what the library
// writes back) comes first.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/catalogue.h"
#include "interface/host_api.h"

namespace luma::host {

class NameValueStore {
 public:
  struct Value {
    int32_t type = 0;  // HOST_VALUE_REAL, HOST_VALUE_INTEGER or HOST_VALUE_TEXT
    std::u16string text;
    int64_t integer = 0;
    double real = 0;
  };

  // What a write of another type than the name holds does, and the status
  // a read of another type answers. The reference host acts as a host
  // whose store fixes a name's type with its first value, so that the
  // library's retries in text form run; a program's own settings take
  // whatever it last stored.
  enum class Retyping {
    kRefused,   // HOST_STATUS_WRONG_TYPE2 for the read and for the write
    kReplaces,  // HOST_STATUS_WRONG_TYPE for the read; the write replaces
  };

  explicit NameValueStore(Retyping retyping) : retyping_(retyping) {}
  NameValueStore(const NameValueStore&) = delete;
  NameValueStore& operator=(const NameValueStore&) = delete;

  // The host's name-value operations (interface/host_api.h), over a name
  // already measured. test: whether the name is set, here or in the
  // environment. get: the value as `type` into buffer (bytes: its size in,
  // what was written out); 0, HOST_STATUS_ABSENT, a wrong-type status (an
  // environment variable is a text), or kHostStatusInvalid /
  // kHostStatusTruncated for a bad request. set: stores a value of `type`.
  bool test(std::u16string_view name) const;
  uint32_t get(std::u16string_view name, int32_t type, void* buffer, int64_t* bytes) const;
  uint32_t set(std::u16string_view name, int32_t type, const void* value, int64_t bytes);

  // An explicit setting, whatever the name held. The environment is never
  // written.
  void put(std::u16string_view name, Value value);
  void put_text(std::u16string_view name, std::u16string text);
  void put_integer(std::u16string_view name, int64_t value);
  void put_real(std::u16string_view name, double value);
  void erase(std::u16string_view name);
  // What this store itself holds under the name; the environment is not
  // consulted.
  std::optional<Value> stored(std::u16string_view name) const;

  // Whether "OSENV." names this store lacks are read from the environment
  // (they are unless turned off).
  void read_environment(bool read);

  // The environment's text for an "OSENV." name, when the store reads the
  // environment and the variable is set. A name whose variable part is
  // empty or holds a NUL or '=' names no variable.
  std::optional<std::u16string> from_environment(std::u16string_view name) const;

 private:
  uint32_t wrong_type() const;

  const Retyping retyping_;
  mutable std::mutex mutex_;
  std::map<std::u16string, Value, std::less<>> values_;
  bool environment_ = true;
};

// The name the host's operations pass: `length` units, or NUL-terminated
// when length < 1; false for a null key.
bool name_of(const HostWideChar* key, int64_t length, std::u16string_view* name);

// The name-value table of a host whose store `Store()` gives (the store of
// the calling thread, or of the active host). A store that cannot be
// reached, or an exception on the way, answers kHostStatusInvalid (and
// "not set" for the test): the library's code is never unwound.
template <NameValueStore& (*Store)()>
struct NameValueService {
  static int32_t test(const HostWideChar* key, int64_t length) noexcept {
    std::u16string_view name;
    if (!name_of(key, length, &name)) return 0;
    try {
      return Store().test(name) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }
  static uint32_t get(const HostWideChar* key, int64_t length, int32_t type, void* buffer,
                      int64_t* bytes) noexcept {
    std::u16string_view name;
    if (!name_of(key, length, &name)) return kHostStatusInvalid;
    try {
      return Store().get(name, type, buffer, bytes);
    } catch (...) {
      return kHostStatusInvalid;
    }
  }
  static uint32_t set(const HostWideChar* key, int64_t length, int32_t, int32_t type,
                      const void* value, int64_t bytes, int64_t, int64_t) noexcept {
    std::u16string_view name;
    if (!name_of(key, length, &name)) return kHostStatusInvalid;
    try {
      return Store().set(name, type, value, bytes);
    } catch (...) {
      return kHostStatusInvalid;
    }
  }
  static constexpr HostNameValueOps kOps = {test, get, set};
};

}  // namespace luma::host
