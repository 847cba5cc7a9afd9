// A method's row of descriptor values, and the part of every initializer
// that follows from the row alone: the cleared descriptor with its names and
// message, the fields, state_size, the two dumps, the loader, and the shared
// no-op value slots. An engine's initializer calls describe<kRow>(d) and then
// sets, visibly, the slots that are its own.
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/shared_slots.h"
#include "interface/status.h"

namespace hxnr {

struct MethodRow {
  const char* name;         // canonical name, at most 15 characters
  const char* description;  // at most 63 characters; may be empty
  int32_t seed_bits;        // 64, 32, 31 or 0
  uint32_t flags;           // kFlag* bits
  uint64_t max_seed;
  uint64_t max_key;         // 0: takes no key
  uint64_t state_bytes;     // what load_state fills; 0 when nothing is loadable
  int64_t working_bytes;    // what state_size reports: the whole working state
};

inline constexpr uint64_t kMax32 = 0xFFFFFFFFu;
inline constexpr uint64_t kMax64 = 0xFFFFFFFFFFFFFFFFu;

template <const MethodRow& R>
int64_t state_size() {
  hxnrmsg(kSeverityInfo, kMsgStateSize, R.name, static_cast<uint64_t>(R.working_bytes));
  return R.working_bytes;
}

template <const MethodRow& R>
void describe(hxnrDescriptor* d) {
  static_assert(R.state_bytes <= static_cast<uint64_t>(R.working_bytes));
  static_assert(((R.flags & kFlagLoadable) != 0) == (R.state_bytes > 0));
  descriptor_begin(d, R.name, R.description);
  d->state_bytes = R.state_bytes;
  d->state_bits = static_cast<int32_t>(8 * R.state_bytes);
  d->seed_bits = R.seed_bits;
  d->flags = R.flags;
  d->max_seed = R.max_seed;
  d->max_key = R.max_key;

  d->state_size = state_size<R>;
  d->print_state32 = print_state32<static_cast<int32_t>(R.working_bytes / 4)>;
  d->print_state64 = print_state64<static_cast<int32_t>(R.working_bytes / 8)>;
  if constexpr (R.state_bytes > 0) {
    d->load_state = load_state<R.state_bytes>;
  } else {
    d->load_state = load_state_refused;
  }
  // Values the method does not take reach these; its own slots replace them.
  d->seed32 = ignore_value32;
  d->seed64 = ignore_value64;
  d->seed_real = ignore_value_real;
  d->key32 = ignore_value32;
  d->key64 = ignore_value64;
  d->key_real = refuse_real_key;
  d->substream32 = ignore_value32;
  d->substream64 = ignore_value64;
}

}  // namespace hxnr
