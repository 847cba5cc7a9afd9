// The routine context that RANDPERM and RANDPERK share per task context, and
// the status variables they publish: the stream's seed and end value once per
// context, each call's outcome in call mode 'x'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/stream.h"
#include "interface/host_records.h"
#include "routines/exchange.h"

namespace lumashuf {

// Lives in the task context's module slot from the first routine call on and
// is never released by the module. The routines read only `stream` and
// `first_use`; the rest is filled at creation for the host's benefit.
struct RoutineContext {
  int32_t integer;           // 0
  int32_t reserved0;
  hxnrStream* stream;        // null when the stream could not be made
  double real;               // -pi
  uint8_t* separators;       // 256 entries, 1 for the separator characters
  int64_t year_cutoff;       // the host's YEARCUTOFF option
  uint8_t* scratch;          // 256 zero bytes
  char host_name[8];         // blank-padded
  uint16_t host_name_length; // without trailing blanks
  uint16_t reserved1;
  uint32_t first_use;        // 1 once the seed has been published
  // The bulk form of the stream's uniform, kept from one call to the next:
  // for this uniform slot, while the table of bulk forms is of this
  // generation (see stream_uniforms).
  hxnrUniformSlot bulk_uniform;
  hxnr::BulkFill bulk_uniforms;
  uint64_t bulk_generation;
  GatheredValues gathered;   // a long list's values, to be shuffled in one array
  uint8_t reserved2[120];
};
static_assert(sizeof(RoutineContext) == 224);
static_assert(offsetof(RoutineContext, stream) == 8);
static_assert(offsetof(RoutineContext, real) == 16);
static_assert(offsetof(RoutineContext, separators) == 24);
static_assert(offsetof(RoutineContext, year_cutoff) == 32);
static_assert(offsetof(RoutineContext, scratch) == 40);
static_assert(offsetof(RoutineContext, host_name) == 48);
static_assert(offsetof(RoutineContext, host_name_length) == 56);
static_assert(offsetof(RoutineContext, first_use) == 60);
static_assert(offsetof(RoutineContext, bulk_uniform) == 64);

// The separator characters of the context's separator table, blank first.
inline constexpr char kSeparatorCharacters[] = " .<(+&!$*);^-/,%|";

// Scope letters of the status variables.
inline constexpr int32_t kScopeSeed = 'S';
inline constexpr int32_t kScopeStatus = 'K';

// The context in the task's module slot, or null.
inline RoutineContext* routine_context(HostTaskContext* task) {
  if (!task || !task->slots || task->slot_count <= HOST_MODULE_SLOT) return nullptr;
  return static_cast<RoutineContext*>(task->slots[HOST_MODULE_SLOT]);
}

// The uniforms of the context's stream (which must exist), with the bulk
// form of its uniform slot looked up only when the slot or the table
// changed since the last call.
inline hxnr::UniformDraws stream_uniforms(RoutineContext* context) {
  const hxnrStream& stream = *context->stream;
  const uint64_t generation = hxnr::bulk_forms_generation();
  if (context->bulk_uniform != stream.uniform || context->bulk_generation != generation)
      [[unlikely]] {
    context->bulk_uniform = stream.uniform;
    context->bulk_uniforms = hxnr::bulk_form_of(stream.uniform);
    context->bulk_generation = generation;
  }
  return hxnr::UniformDraws(stream.uniform, stream.state, context->bulk_uniforms);
}

// Makes the context and puts it into the task's module slot; the record is in
// the slot whatever the status (0, 0x80000803, or the YEARCUTOFF answer).
uint32_t create_routine_context(HostTaskContext* task);

// The value of a system option given as NAME or NAME=N in the host's option
// text: 0 when absent, 1 when given without a value, else the value. `name`
// may carry a leading '-'. Writes the host's seed notice when nonzero.
int32_t system_option_seed(const char* name, HostTaskContext* task);

// The scan behind system_option_seed over an already fetched text.
int32_t scan_option_seed(const char* text, int64_t length, const char* key);

// Length of a text without its trailing blanks; 0 for an absent text.
int64_t trimmed_length(const char* text, int64_t length);

// Sets SYSRANDOM and SYSRANEND from the stream's seed and end value.
void publish_seed(const hxnrStream* stream, int32_t scope);

// Sets syserr and sysinfo from a call's status, in call mode 'x' only.
void publish_call_status(HostRoutineArgumentList* list, uint32_t status, double info);
inline void publish_status(HostRoutineArgumentList* list, uint32_t status, double info) {
  if (list->call_mode == 'x') publish_call_status(list, status, info);
}

}  // namespace lumashuf
