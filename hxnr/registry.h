// Method selection by name or setting, over the one table of registered methods.
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"

namespace hxnr {

// hxnrselect's options: the request is UTF-16 text (else 8-bit).
inline constexpr uint64_t kSelectWideName = 0x1;

struct MethodName {
  const char16_t* name;     // accepted name, upper case
  Initializer initializer;  // what it installs
};

// All accepted names, grouped by first letter, in lookup order.
extern const MethodName kMethodNames[];
extern const int kMethodNameCount;

}  // namespace hxnr

// Installs the requested method (8-bit, or UTF-16 when options has bit 0x1;
// length < 0: NUL-terminated) or the setting's, falling back to MTHYBRID.
uint32_t hxnrselect(const void* name, int32_t length, hxnrDescriptor* descriptor,
                    uint64_t options);
