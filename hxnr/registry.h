// Method selection by name or setting, over the one list of method families
// (hxnr/methods.h).
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"
#include "hxnr/methods.h"

namespace hxnr {

// hxnrselect's options: the request is UTF-16 text (else 8-bit).
inline constexpr uint64_t kSelectWideName = 0x1;

// The method that a request of `length` UTF-16 units selects, compared as
// hxnrselect compares (whole, case folded), or null.
const MethodEntry* find_method(const char16_t* request, int32_t length);
// The same for 8-bit text of ASCII letters and digits, NUL-terminated.
const MethodEntry* find_method(const char* request);

// Prepares the library for the processor it runs on: finds the code paths
// the processor and the host allow (hxnr/processor.h), then builds the
// table of every family's bulk forms (hxnr/bulk.h). Runs at load only: when
// the module starts on a host, or a program's own services start.
void prepare_at_load();

}  // namespace hxnr

// Installs the requested method (8-bit, or UTF-16 when options has bit 0x1;
// length < 0: NUL-terminated) or the setting's, falling back to MTHYBRID.
uint32_t hxnrselect(const void* name, int32_t length, hxnrDescriptor* descriptor,
                    uint64_t options);
