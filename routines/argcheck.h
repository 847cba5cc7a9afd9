// The argument check that runs once per routine argument list before any
// exchange, and the routines' messages through the host's catalogue and log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/host_records.h"
#include "interface/status.h"

namespace lumashuf {

inline constexpr int32_t kCheckMagic = 123456789;
inline constexpr int32_t kCheckBudget = 10;
// Written into `outcome` when a check found a fault, so that later calls
// through the same list refuse to exchange without checking or reporting again.
inline constexpr int32_t kCheckOutcomeFailed = -1;

// Left in the list's check-record slot; never released by the module.
struct CheckRecord {
  int32_t magic;      // kCheckMagic: made by this check
  int32_t limit;      // shown in the limit notice
  int32_t outcome;    // starts at kCheckBudget; kCheckOutcomeFailed after a failed check
  int32_t further;    // kCheckBudget; not consulted
  int32_t remaining;  // messages still allowed
};
static_assert(sizeof(CheckRecord) == 20);
static_assert(offsetof(CheckRecord, magic) == 0);
static_assert(offsetof(CheckRecord, limit) == 4);
static_assert(offsetof(CheckRecord, outcome) == 8);
static_assert(offsetof(CheckRecord, remaining) == 16);

// Message classes of the host's log.
inline constexpr int32_t kClassRoutineMessage = 1;
inline constexpr int32_t kClassLimitNotice = 3;

// Checks arguments first .. first + count - 1 (1-based) of the list: 0,
// 0x8001D802 when a fault was found (now or by an earlier check of this list),
// 0x8001D811 when the check record cannot be allocated. The list's first
// check makes the record; later ones read the outcome it keeps.
uint32_t first_argument_check(HostRoutineArgumentList* list, int32_t first, int32_t count,
                              const char* routine);
inline uint32_t argument_check(HostRoutineArgumentList* list, int32_t first, int32_t count,
                               const char* routine) {
  // A list checked before keeps its outcome in the record the check left.
  const auto* record = static_cast<const CheckRecord*>(list->check_record);
  if (record && record->magic == kCheckMagic) [[likely]]
    return record->outcome == kCheckOutcomeFailed ? hxnr::kRoutineCheckFailed : hxnr::kOk;
  return first_argument_check(list, first, count, routine);
}

// True when the list's check record says an earlier check of it failed.
bool check_failed_before(const HostRoutineArgumentList* list);

// Writes one catalogue message to the log: the routine name, then up to five
// 64-bit numbers (unused ones are passed as 0 and not read by the catalogue).
void routine_message(uint32_t code, const char* routine, int64_t n1 = 0, int64_t n2 = 0,
                     int64_t n3 = 0, int64_t n4 = 0, int64_t n5 = 0);

// The notice that the list's message limit is reached.
void limit_notice(int32_t limit, const char* routine);

}  // namespace lumashuf
