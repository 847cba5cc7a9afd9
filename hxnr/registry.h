// Method selection by name or setting, over the one list of method families
// (hxnr/methods.h).
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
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

// A request that names no method, as messages show it: at most this many
// UTF-16 units of it.
inline constexpr int32_t kShownRequest = 64;

// What a request for a method comes to, before anything is installed: the
// method it selects as hxnrselect selects (the name trimmed of blanks;
// without one, the setting "OSENV.ZOV_RNG_METHOD" as it stands; without
// that, the default), or why it selects none.
struct MethodChoice {
  const MethodEntry* method = nullptr;  // null when the request names no method
  // kOk; kStatusMethodUnknown (no such name, 16 characters or more, or a
  // setting that holds a number); kStatusHardwareMissing (`method` cannot
  // run on this processor).
  uint32_t status = 0;
  bool from_setting = false;  // nothing was asked for by name
  char16_t request[kShownRequest] = {};  // the request as compared, or the setting's text
  int32_t length = 0;
  NumberSetting number;  // what the setting holds when it holds a number
};
MethodChoice choose_method(const void* name, int32_t length, uint64_t options);

}  // namespace hxnr

// Installs the requested method (8-bit, or UTF-16 when options has bit 0x1;
// length < 0: NUL-terminated) or the setting's, falling back to MTHYBRID.
uint32_t hxnrselect(const void* name, int32_t length, hxnrDescriptor* descriptor,
                    uint64_t options);
