// The store behind lumashuf::Settings: the hosts' name-value store
// (host/name_value_store.h), whose "OSENV." names fall back to the process
// environment as every host's do, and the handler of the library's
// messages.
#pragma once

#include <mutex>

#include "host/name_value_store.h"
#include "lumashuf/settings.hpp"

namespace lumashuf::detail {

struct SettingsStore {
  // A program's own settings: a value stored replaces whatever the name
  // held, of any type.
  luma::host::NameValueStore values{luma::host::NameValueStore::Retyping::kReplaces};

  void set_handler(MessageHandler handler);
  MessageHandler handler() const;

 private:
  mutable std::mutex mutex_;
  MessageHandler handler_;
};

}  // namespace lumashuf::detail
