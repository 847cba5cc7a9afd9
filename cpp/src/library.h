// What the public layer's sources share: the library's statuses as
// exceptions, the checks around draws that can fail, and a method's
// description from its descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "hxnr/method_family.h"
#include "hxnr/stream.h"
#include "lumashuf/random.hpp"

namespace lumashuf::detail {

// The library's text for a status, as its catalogue gives it.
std::string status_text(uint32_t status);

// Throws Error(status) with `context` and the status's text.
[[noreturn]] void throw_status(uint32_t status, const std::string& context);

// Throws Error for a value refused that has no status of the library's
// own (kStatusValueRefused), with `what` as its whole text.
[[noreturn]] void throw_refusal(const std::string& what);

// The hardware method's draws can get no number (hxnr/stream.h): a run of
// its draws (a fill, a permutation) then throws, as the routines fail their
// call, instead of handing out its zeros as numbers; a source that does not
// answer is found before anything is written or moved. Methods that repeat
// a sequence cannot fail and are not asked.
template <class Run>
void draw_checked(hxnrStream* stream, const char* context, Run run) {
  if (stream->descriptor->flags & hxnr::kFlagDeterministic) return run();
  const uint32_t status = hxnr::with_draws_checked(stream, [&] {
    run();
    return uint32_t{0};
  });
  if (status != 0) throw_status(status, context);
}

// A method as its family's record describes it.
MethodInfo method_info(const hxnr::MethodEntry& method);

}  // namespace lumashuf::detail
