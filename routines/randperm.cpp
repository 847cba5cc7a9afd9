// RANDPERM and RANDPERK: the prologue and epilogue they share, RANDPERK's
// count, and the shuffle of the arguments (RANDPERM over all of them,
// RANDPERK its first k steps over the values after k).
#include <cstring>

#include "interface/host.h"
#include "interface/status.h"
#include "routines/argcheck.h"
#include "routines/context.h"
#include "routines/exchange.h"
#include "routines/routines.h"

namespace lumashuf {

namespace {

inline bool is_lax_mode(uint8_t mode) {
  return mode == 'H' || mode == 'X' || mode == 'h' || mode == 0x88;
}

// The prologue both routines share. Returns the status that ends the call
// before any exchange (`*epilogue` says whether the result is still written),
// or 0 with the routine context, which has a stream, in *routines.
uint32_t prologue(HostRoutineArgumentList* list, int32_t first, int32_t count,
                  const char* routine, RoutineContext** routines, bool* epilogue) {
  *epilogue = false;
  const uint8_t mode = list->call_mode;
  HostTaskContext* task = list->task;
  if (!task) {
    task = host_run().task_context();
    list->task = task;
  }
  RoutineContext* context = routine_context(task);
  if (!context) {
    create_routine_context(task);  // its status matters only through the stream
    context = routine_context(task);
    if (!context) host_fatal(hxnr::kFatalNoMemory, 0);
  }
  if (!context->stream) return hxnr::kRoutineNoMemory;
  if (!context->first_use) {
    context->first_use = 1;
    publish_seed(context->stream, kScopeSeed);
  }
  *routines = context;
  *epilogue = true;
  if (mode == 'x') return hxnr::kOk;
  if (is_lax_mode(mode) && list->check_record) {
    // These modes skip the check, but never past one that failed.
    return check_failed_before(list) ? hxnr::kRoutineCheckFailed : hxnr::kOk;
  }
  return argument_check(list, first, count, routine);
}

// A source that gives no numbers (the hardware method's) fails the call
// before anything moves; one that stops part way fails it too, leaving the
// values a permutation of what they were, though not a random one.
inline uint32_t permute(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                        RoutineContext* context, HostAllocator* allocator) {
  hxnrStream* stream = context->stream;
  return hxnr::with_draws_checked(stream, [&] {
    if (!whole && steps <= kFewShuffleSteps)
      return permute_few_entries(entries, m, steps, stream->uniform, stream->state);
    return permute_many_entries(entries, m, steps, whole, stream_uniforms(context),
                                context->gathered, allocator);
  });
}

inline uint32_t epilogue(HostRoutineArgumentList* list, double* result, uint32_t status) {
  publish_status(list, status, 0.0);
  if (result) *result = 1.0;
  return status;
}

}  // namespace

uint32_t randperm_entry(HostRoutineArgumentList* list, double* result, uint64_t, uint64_t) {
  RoutineContext* context = nullptr;
  bool run_epilogue = false;
  const int32_t n = list->count;
  const uint32_t status = prologue(list, 1, n, "RANDPERM", &context, &run_epilogue);
  if (!run_epilogue) return status;
  if (status != hxnr::kOk) {
    if (result) *result = 1.0;
    return status;
  }
  const uint32_t shuffled = permute(list->entries, n, n, list->call_mode == 'x', context, list->task->allocator);
  return epilogue(list, result, shuffled);
}

uint32_t randperk_entry(HostRoutineArgumentList* list, double* result, uint64_t, uint64_t) {
  RoutineContext* context = nullptr;
  bool run_epilogue = false;
  const int32_t n = list->count;
  const uint32_t status = prologue(list, 2, n - 1, "RANDPERK", &context, &run_epilogue);
  if (!run_epilogue) return status;
  if (status != hxnr::kOk) {
    if (result) *result = 1.0;
    return status;
  }
  if (n < 1) return epilogue(list, result, hxnr::kRoutineCannotExchange);  // no k at all

  HostArgumentEntry& k_entry = list->entries[0];
  double k = 0;
  uint64_t bits = 0;
  if (k_entry.value) {
    memcpy(&k, k_entry.value, 8);
    memcpy(&bits, k_entry.value, 8);
  }
  const bool special = ((bits >> 52) & 0x7FF) == 0x7FF;  // infinities, NaNs, missing values
  if (!k_entry.value || special || k < 1.0 || k >= static_cast<double>(n)) {
    k_entry.status |= 1;
    return epilogue(list, result, hxnr::kRoutineCannotExchange);
  }
  const int64_t kk = static_cast<int64_t>(k);
  const int64_t m = n - 1;
  const uint32_t shuffled = permute(list->entries + 1, m, kk, list->call_mode == 'x', context,
                                   list->task->allocator);
  return epilogue(list, result, shuffled);
}

}  // namespace lumashuf
