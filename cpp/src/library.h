// What the public layer's sources share: the library's statuses as
// exceptions, and a method's description from its descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "hxnr/method_family.h"
#include "lumashuf/random.hpp"

namespace lumashuf::detail {

// The library's text for a status, as its catalogue gives it.
std::string status_text(uint32_t status);

// Throws Error(status) with `context` and the status's text.
[[noreturn]] void throw_status(uint32_t status, const std::string& context);

// A method as its family's record describes it.
MethodInfo method_info(const hxnr::MethodEntry& method);

}  // namespace lumashuf::detail
