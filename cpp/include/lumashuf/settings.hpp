// The settings a lumashuf stream reads and the messages it issues: one
// name-value store per Settings (copies share it), falling back to the
// process environment for the "OSENV." names, and a handler for the
// library's messages that writes to standard error unless told otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lumashuf/export.hpp"

namespace lumashuf {

// One message of the library: its severity (0 for the lines of a state
// dump, 1 information, 2 note, 3 warning, 4 error), its catalogue code
// (0 for lines without one) and its text, formatted.
struct Message {
  int severity = 0;
  std::uint32_t code = 0;
  std::string text;
};

using MessageHandler = std::function<void(const Message&)>;

namespace detail {
struct SettingsStore;
}

// The store a stream reads its settings from and writes its message budgets
// back to: "OSENV.ZOV_RNG_METHOD", "OSENV.ZOV_RNG_MESSAGES",
// "OSENV.ZOV_RNG_SEVERITY", "OSENV.ZOV_RNG_NOTE_LIMIT",
// "OSENV.ZOV_RNG_ERROR_LIMIT", "OSENV.ZOV_HXNR_DEBUG" and "hxbug.RNGSEED".
// A name under "OSENV." that the store does not hold is read from the
// environment variable of the rest of its name (ZOV_RNG_METHOD ...), as a
// host reads it; values set here take precedence.
//
// Settings is a handle: copies share one store, which is locked, so streams
// on several threads may share it. Every stream keeps its Settings alive.
class LUMASHUF_API Settings {
 public:
  // A store of its own, empty, reading the environment.
  Settings();

  // The store of every stream made without settings of its own.
  static Settings process();

  Settings& set_text(std::string_view name, std::string_view value);
  Settings& set_integer(std::string_view name, std::int64_t value);
  Settings& set_real(std::string_view name, double value);
  Settings& erase(std::string_view name);

  // What the store holds under a name, of that type; the environment is
  // not consulted here.
  std::optional<std::string> text(std::string_view name) const;
  std::optional<std::int64_t> integer(std::string_view name) const;
  std::optional<double> real(std::string_view name) const;

  // Whether "OSENV." names this store lacks are read from the environment.
  Settings& read_environment(bool read);

  // Where the library's messages go; an empty handler restores standard
  // error. The handler runs on the thread that made the call which issued
  // the message; an exception it throws is rethrown from that call.
  Settings& on_message(MessageHandler handler);

  detail::SettingsStore& store() const { return *store_; }

 private:
  explicit Settings(std::shared_ptr<detail::SettingsStore> store);
  std::shared_ptr<detail::SettingsStore> store_;
};

}  // namespace lumashuf
