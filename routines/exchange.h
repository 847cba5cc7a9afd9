// The exchange of argument values by kind, as RANDPERM and RANDPERK make
// it: the routines hand over the entries to permute, and the kinds of the
// list decide which exchange runs the shuffle.
#pragma once

#include <cstdint>

#include "hxnr/bulk.h"
#include "interface/host_records.h"

namespace lumashuf {

// The first `steps` steps of the forward Fisher-Yates shuffle of the `m`
// entries, with the uniforms of `draws`: whole entries change places when
// `whole` (call mode 'x'), else the values behind them by kind. kOk, or the
// status of the first exchange that failed (the steps before it stay made).
uint32_t permute_entries(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                         const hxnr::UniformDraws& draws);

}  // namespace lumashuf
