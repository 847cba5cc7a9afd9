// What lumahost hands its host before a command runs: the settings of
// --set and the system option text of --option. The command knows every
// setting and option word the system reads, so that a misspelt name or a
// value the system would not read as written is refused here, naming what
// was probably meant, instead of being ignored or read as something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/reference_host.h"

namespace luma::tool {

enum class SettingKind {
  method,     // a method name, as `lumahost methods` lists them
  severity,   // a keyword of the severity table
  threshold,  // a keyword of the threshold table
  budget,     // a whole number that counts down
  switch_on,  // on whenever it is set
  real,       // a real number
};

struct KnownSetting {
  std::string name;
  SettingKind kind;
  std::string description;  // one line, for --help and the manual
  std::string when_absent;  // what holds when it is not set
};

// Every setting the system reads, in the order the documents give them.
const std::vector<KnownSetting>& known_settings();

// Stores one --set argument: NAME=VALUE, the value read as the setting's
// own kind, or NAME:int=VALUE, NAME:real=VALUE, NAME:text=VALUE to store that
// type as it stands. False, with *error, for an unknown name or (without a
// type) a value the system would not read as meant.
bool apply_setting(host::ReferenceHost& host, const std::string& setting, std::string* error);

// The largest system option text the module reads.
inline constexpr size_t kOptionTextLimit = 1024;

// The seed the system option text gives: nothing when it names none (the
// stream then seeds itself), else the value of its last seed word (1 for
// the word alone). False, with *error, for a word the system does not read
// or a seed it would not read as written.
bool read_option_text(const std::string& text, std::optional<int32_t>* seed, std::string* error);

}  // namespace luma::tool
