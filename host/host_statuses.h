// Statuses of the services of the hosts in this tree (the reference host,
// and the standalone services of the C++ library), besides the store's
// HOST_STATUS_ABSENT and wrong-type statuses (interface/host_api.h). The
// catalogue has a text for each.
#pragma once

#include <cstdint>

namespace luma::host {

inline constexpr uint32_t kHostStatusInvalid = 0x803FC011;     // bad argument to a service
inline constexpr uint32_t kHostStatusTruncated = 0x803FC012;   // output did not fit
inline constexpr uint32_t kHostStatusUnknown = 0x803FC013;     // unknown option, selector or routine
inline constexpr uint32_t kHostStatusNoDigits = 0x803FC014;    // text to integer read no digit
inline constexpr uint32_t kHostStatusOverflow = 0x803FC015;    // text to integer out of 32-bit range

}  // namespace luma::host
