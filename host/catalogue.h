// The message catalogue of the hosts in this tree (the reference host, and
// the standalone services of the C++ library): a text for every message and
// status code the module issues or returns, and the host's own statuses,
// with how a message line is shown.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "host/host_statuses.h"

namespace luma::host {

// The printf-style format of a code (8-bit UTF-8), or null when the
// catalogue has none.
const char* catalogue_format(uint32_t code);

class FormatArguments;

// The text of a code with its arguments; "Message 0xXXXXXXXX." for a code
// the catalogue lacks.
std::u16string catalogue_message(uint32_t code, FormatArguments& args);
// The same over a copy of a va_list (the list itself is left as it was).
std::u16string catalogue_with(uint32_t code, va_list args);

// What a message line starts with at each severity: nothing for the lines
// of a dump (0), "INFO: ", "NOTE: ", "WARNING: ", "ERROR: ".
const char* severity_prefix(int severity);

}  // namespace luma::host
