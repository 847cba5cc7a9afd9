// The exchange of argument values by kind, as RANDPERM and RANDPERK make
// it: the routines hand over the entries to permute, and the kinds of the
// list decide which exchange runs the shuffle.
#pragma once

#include <cstdint>
#include <cstring>

#include "hxnr/bulk.h"
#include "interface/host_records.h"
#include "interface/status.h"
#include "routines/shuffle.h"

namespace lumashuf {

// Bit patterns, so that every NaN and missing value travels intact.
inline void swap_bits(void* a, void* b) {
  uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  std::memcpy(a, &y, 8);
  std::memcpy(b, &x, 8);
}

inline bool is_numeric(uint8_t kind) {
  const uint8_t bits = kind & HOST_KIND_MASK;
  return bits == HOST_KIND_NUMERIC1 || bits == HOST_KIND_NUMERIC16 || bits == HOST_KIND_NUMERIC32;
}

// Exchanges the values of entry a (the current place) and entry b (the
// drawn place) by b's kind; kOk, or the status of an exchange that cannot
// be made (both entries flagged where the routines flag them).
uint32_t exchange_by_kind(HostArgumentEntry& a, HostArgumentEntry& b);
// The same, two numbers exchanged inline.
inline uint32_t exchange_values(HostArgumentEntry& a, HostArgumentEntry& b) {
  if (is_numeric(a.kind) && is_numeric(b.kind)) [[likely]] {
    swap_bits(a.value, b.value);
    return hxnr::kOk;
  }
  return exchange_by_kind(a, b);
}

// Room that a long list's values are gathered into, to be shuffled in one
// array: taken from the task's allocator when a list first needs it and
// again only for a longer one (the allocator has no release: the task's end
// releases it), so that a CALL after the first over a list of the same
// length allocates nothing.
struct GatheredValues {
  void* memory;
  uint64_t bytes;
  // At least `bytes` of room from `allocator`; null when it cannot be had.
  void* room(HostAllocator* allocator, uint64_t bytes);
};
static_assert(sizeof(GatheredValues) == 16);

// The first `steps` steps of the forward Fisher-Yates shuffle of the `m`
// entries, with the uniforms of `draws`: whole entries change places when
// `whole` (call mode 'x'), else the values behind them by kind. kOk, or the
// status of the first exchange that failed (the steps before it stay made).
// A long list of numbers whose values lie apart is shuffled in a copy in
// `gathered` (room from `allocator`), with the same steps.
uint32_t permute_many_entries(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                              const hxnr::UniformDraws& draws, GatheredValues& gathered,
                              HostAllocator* allocator);

// The same for a few steps over values by kind (steps <= kFewShuffleSteps,
// not whole entries), inline in the routine: each step takes its uniform
// from the slot and exchanges by kind, as the shuffle loop makes them.
[[gnu::always_inline]] inline uint32_t permute_few_entries(HostArgumentEntry* entries, int64_t m,
                                                           int64_t steps, hxnrUniformSlot uniform,
                                                           void* state) {
  // One value: its one step draws and exchanges it with itself, which only
  // a value of another kind than a number can fail.
  if (m == 1 && steps == 1) {
    (void)uniform(state);
    return is_numeric(entries[0].kind) ? hxnr::kOk : exchange_by_kind(entries[0], entries[0]);
  }
  for (int64_t i = 0; i < steps; ++i) {
    const uint32_t status = exchange_values(entries[i], entries[i + drawn_offset(uniform(state), m - i)]);
    if (status != hxnr::kOk) return status;
  }
  return hxnr::kOk;
}

}  // namespace lumashuf
