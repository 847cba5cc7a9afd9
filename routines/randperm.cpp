// Placeholder entry functions until the routines land.
#include "routines/routines.h"

namespace lumashuf {
uint32_t randperm_entry(HostRoutineArgumentList*, double*, uint64_t, uint64_t) { return 0; }
uint32_t randperk_entry(HostRoutineArgumentList*, double*, uint64_t, uint64_t) { return 0; }
}  // namespace lumashuf
