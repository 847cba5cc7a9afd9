// Entry functions of the CALL routines RANDPERM and RANDPERK.
#pragma once

#include <cstdint>

#include "interface/host_records.h"

namespace lumashuf {
uint32_t randperm_entry(HostRoutineArgumentList* list, double* result, uint64_t, uint64_t);
uint32_t randperk_entry(HostRoutineArgumentList* list, double* result, uint64_t, uint64_t);
}  // namespace lumashuf
