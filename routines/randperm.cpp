// RANDPERM and RANDPERK: the shared prologue and epilogue, the forward
// Fisher-Yates shuffle (RANDPERK runs its first k steps over the values after
// k), and the exchange of two arguments' values by kind.
#include <cmath>
#include <cstring>

#include "hxnr/status.h"
#include "module/host/host.h"
#include "routines/argcheck.h"
#include "routines/context.h"
#include "routines/routines.h"

namespace lumashuf {

namespace {

constexpr int64_t kLocalTextBytes = 200;  // texts up to this length need no allocation

inline void flag_both(HostArgumentEntry& a, HostArgumentEntry& b) {
  a.status |= 1;
  b.status |= 1;
}

// Exchanges two texts of up to 32 bytes through registers, in pieces of 16,
// 8, 4 and 1 bytes that do not overlap: texts of one length are then always
// loaded in the pieces they were last stored in, which the processor can
// forward from its store buffer when the same values move again soon.
template <int kWidth>
inline void swap_piece(char* a, char* b) {
  unsigned char held_a[kWidth], held_b[kWidth];
  memcpy(held_a, a, kWidth);
  memcpy(held_b, b, kWidth);
  memcpy(a, held_b, kWidth);
  memcpy(b, held_a, kWidth);
}

inline void swap_short_text(char* a, char* b, int64_t length) {
  int64_t i = 0;
  for (; i + 16 <= length; i += 16) swap_piece<16>(a + i, b + i);
  if (i + 8 <= length) {
    swap_piece<8>(a + i, b + i);
    i += 8;
  }
  if (i + 4 <= length) {
    swap_piece<4>(a + i, b + i);
    i += 4;
  }
  for (; i < length; ++i) swap_piece<1>(a + i, b + i);
}

// Exchanges two texts of one length up to kLocalTextBytes, which cannot fail.
inline void swap_local_text(char* a, char* b, int64_t length) {
  if (length <= 32) {
    swap_short_text(a, b, length);
    return;
  }
  char local[kLocalTextBytes];
  memcpy(local, b, length);
  memcpy(b, a, length);
  memcpy(a, local, length);
}

// Longer texts go through the current run's scratch arena.
uint32_t swap_long_text(char* a, char* b, int64_t length) {
  const uint64_t mark = host_run().scratch_mark();
  char* scratch = static_cast<char*>(host_run().scratch_allocate((length + 7) & ~int64_t{7}));
  if (!scratch) {
    host_run().scratch_release(mark);
    return hxnr::kRoutineNoMemory;
  }
  memcpy(scratch, b, length);
  memcpy(b, a, length);
  memcpy(a, scratch, length);
  host_run().scratch_release(mark);
  return hxnr::kOk;
}

// Two fixed-length texts of b's length (a's is the same: the caller made sure).
inline uint32_t exchange_fixed(HostFixedText* ta, HostFixedText* tb) {
  const int64_t length = tb->length;
  if (length <= 0 || ta->text == tb->text) return hxnr::kOk;
  if (length <= kLocalTextBytes) {
    swap_local_text(ta->text, tb->text, length);
    return hxnr::kOk;
  }
  return swap_long_text(ta->text, tb->text, length);
}

inline void* value_allocate(HostValueAllocator* allocator, int64_t bytes) {
  return allocator->ops->allocate(allocator, static_cast<uint64_t>(bytes), 0);
}
inline void value_release(HostValueAllocator* allocator, void* memory) {
  if (memory) allocator->ops->release(allocator, memory);
}

// Each value keeps its own capacity; a buffer too small for the incoming text
// is replaced through the value's own allocator. Every allocation happens
// before anything is copied, so running out of memory changes nothing.
uint32_t exchange_varying(HostArgumentEntry& a, HostArgumentEntry& b) {
  auto* va = static_cast<HostVaryingText*>(a.value);
  auto* vb = static_cast<HostVaryingText*>(b.value);
  if (!va->allocator || !vb->allocator) {
    flag_both(a, b);
    return hxnr::kRoutineNoMemory;
  }
  const int64_t la = va->length;
  const int64_t lb = vb->length;
  if (la < 0 || lb < 0 || lb > va->capacity || la > vb->capacity) {
    flag_both(a, b);
    return hxnr::kRoutineCannotExchange;
  }
  if (va == vb) return hxnr::kOk;

  char local[kLocalTextBytes];
  char* scratch = local;
  if (lb > kLocalTextBytes) {
    scratch = static_cast<char*>(value_allocate(vb->allocator, lb));
    if (!scratch) return hxnr::kRoutineNoMemory;
  }
  char* buffer_b = vb->text;
  if (la > vb->buffer_size) {
    buffer_b = static_cast<char*>(value_allocate(vb->allocator, la));
    if (!buffer_b) {
      if (scratch != local) value_release(vb->allocator, scratch);
      return hxnr::kRoutineNoMemory;
    }
  }
  char* buffer_a = va->text;
  if (lb > va->buffer_size) {
    buffer_a = static_cast<char*>(value_allocate(va->allocator, lb));
    if (!buffer_a) {
      if (buffer_b != vb->text) value_release(vb->allocator, buffer_b);
      if (scratch != local) value_release(vb->allocator, scratch);
      return hxnr::kRoutineNoMemory;
    }
  }

  if (lb > 0) memcpy(scratch, vb->text, lb);
  if (la > 0) memmove(buffer_b, va->text, la);
  if (lb > 0) memcpy(buffer_a, scratch, lb);

  if (buffer_b != vb->text) {
    value_release(vb->allocator, vb->text);
    vb->text = buffer_b;
    vb->buffer_size = la;
  }
  if (buffer_a != va->text) {
    value_release(va->allocator, va->text);
    va->text = buffer_a;
    va->buffer_size = lb;
  }
  if (scratch != local) value_release(vb->allocator, scratch);
  vb->length = la;
  va->length = lb;
  return hxnr::kOk;
}

inline void swap_values(HostArgumentEntry& a, HostArgumentEntry& b) {
  uint64_t x, y;  // bit patterns, so that every NaN and missing value travels intact
  memcpy(&x, a.value, 8);
  memcpy(&y, b.value, 8);
  memcpy(a.value, &y, 8);
  memcpy(b.value, &x, 8);
}

// The layout of the value behind an entry: numbers of any kind bits share one.
inline uint8_t value_layout(uint8_t kind) {
  const uint8_t bits = kind & HOST_KIND_MASK;
  return (bits == HOST_KIND_NUMERIC16 || bits == HOST_KIND_NUMERIC32) ? HOST_KIND_NUMERIC1 : bits;
}

// Exchanges entry a (the current place) with entry b (the drawn place). In
// call mode 'x' whole entries move; otherwise the values move by b's kind.
// A passed argument check makes kinds and fixed lengths agree; the call modes
// that skip the check over a record not made here give no such promise, so
// values of another layout or length are refused rather than overrun.
template <bool kWhole>
inline uint32_t exchange(HostArgumentEntry& a, HostArgumentEntry& b) {
  if constexpr (kWhole) {
    const HostArgumentEntry held = b;
    b = a;
    a = held;
    return hxnr::kOk;
  } else {
    if (value_layout(a.kind) != value_layout(b.kind)) {
      flag_both(a, b);
      return hxnr::kRoutineCannotExchange;
    }
    switch (b.kind & HOST_KIND_MASK) {
      case HOST_KIND_NUMERIC1:
      case HOST_KIND_NUMERIC16:
      case HOST_KIND_NUMERIC32:
        swap_values(a, b);
        return hxnr::kOk;
      case HOST_KIND_FIXED_TEXT: {
        auto* ta = static_cast<HostFixedText*>(a.value);
        auto* tb = static_cast<HostFixedText*>(b.value);
        if (ta->length != tb->length) {
          flag_both(a, b);
          return hxnr::kRoutineCannotExchange;
        }
        return exchange_fixed(ta, tb);
      }
      case HOST_KIND_VARYING_TEXT:
        return exchange_varying(a, b);
      default:
        flag_both(a, b);
        return hxnr::kRoutineCannotExchange;
    }
  }
}

// The place drawn for step i of m places: i + t with t = u * (m - i)
// truncated. A draw outside (0, 1) would be a fault of the method; it must
// not reach outside the list.
inline int64_t drawn_offset(hxnrUniformSlot uniform, void* state, int64_t rest) {
  const double x = uniform(state) * static_cast<double>(rest);
  return (x >= 0.0 && x < static_cast<double>(rest)) ? static_cast<int32_t>(x) : rest - 1;
}

// The first `steps` steps of a forward Fisher-Yates shuffle of `m` entries:
// one uniform per step, stopping at the first exchange that fails.
template <bool kWhole>
uint32_t shuffle(HostArgumentEntry* entries, int64_t m, int64_t steps, const hxnrStream* stream) {
  const hxnrUniformSlot uniform = stream->uniform;
  void* const state = stream->state;
  for (int64_t i = 0; i < steps; ++i) {
    const int64_t t = drawn_offset(uniform, state, m - i);
    const uint32_t status = exchange<kWhole>(entries[i], entries[i + t]);
    if (status != hxnr::kOk) return status;
  }
  return hxnr::kOk;
}

inline bool all_numeric(const HostArgumentEntry* entries, int64_t m) {
  for (int64_t i = 0; i < m; ++i) {
    const uint8_t kind = entries[i].kind & HOST_KIND_MASK;
    if (kind != HOST_KIND_NUMERIC1 && kind != HOST_KIND_NUMERIC16 && kind != HOST_KIND_NUMERIC32)
      return false;
  }
  return true;
}

// True when every entry is a fixed-length text of one length that local
// storage holds: then no exchange can fail.
inline bool all_short_fixed(const HostArgumentEntry* entries, int64_t m) {
  // The kind first: behind another kind's pointer there may be no length.
  if (m <= 0 || (entries[0].kind & HOST_KIND_MASK) != HOST_KIND_FIXED_TEXT) return false;
  const int64_t length = static_cast<const HostFixedText*>(entries[0].value)->length;
  if (length <= 0 || length > kLocalTextBytes) return false;
  for (int64_t i = 0; i < m; ++i) {
    if ((entries[i].kind & HOST_KIND_MASK) != HOST_KIND_FIXED_TEXT) return false;
    if (static_cast<const HostFixedText*>(entries[i].value)->length != length) return false;
  }
  return true;
}

// What the draw-ahead loop moves: numbers (one pointer behind the entry) or
// fixed-length texts (a record, then the text).
struct NumberValues {
  static constexpr int kLevels = 1;
  static void fetch(const HostArgumentEntry& e, int level) {
    if (level == 1) __builtin_prefetch(e.value, 1);
  }
  static void move(HostArgumentEntry& a, HostArgumentEntry& b) { swap_values(a, b); }
};

struct FixedTextValues {
  static constexpr int kLevels = 2;
  static void fetch(const HostArgumentEntry& e, int level) {
    if (level == 1) __builtin_prefetch(e.value);
    else __builtin_prefetch(static_cast<const HostFixedText*>(e.value)->text, 1);
  }
  static void move(HostArgumentEntry& a, HostArgumentEntry& b) {
    auto* ta = static_cast<HostFixedText*>(a.value);
    auto* tb = static_cast<HostFixedText*>(b.value);
    if (ta->text != tb->text) swap_local_text(ta->text, tb->text, tb->length);
  }
};

// The same shuffle over entries whose exchanges cannot fail, so the draws
// (the same ones, in the same order) may run ahead of the exchanges: long
// lists then fetch the drawn entries and what hangs behind them before they
// are needed instead of waiting on memory at every step.
template <class Values>
uint32_t shuffle_ahead(HostArgumentEntry* entries, int64_t m, int64_t steps,
                       const hxnrStream* stream) {
  const hxnrUniformSlot uniform = stream->uniform;
  void* const state = stream->state;
  constexpr int64_t kAhead = 16;  // a power of two
  constexpr int64_t kStage = kAhead / (Values::kLevels + 1);
  constexpr int64_t kLongList = 1 << 14;
  if (m < kLongList) {
    for (int64_t i = 0; i < steps; ++i)
      Values::move(entries[i], entries[i + drawn_offset(uniform, state, m - i)]);
    return hxnr::kOk;
  }
  int64_t place[kAhead];
  const int64_t primed = steps < kAhead ? steps : kAhead;
  for (int64_t j = 0; j < primed; ++j) {
    place[j] = j + drawn_offset(uniform, state, m - j);
    __builtin_prefetch(&entries[place[j]]);
  }
  for (int64_t i = 0; i < steps; ++i) {
    const int64_t slot = i & (kAhead - 1);
    const int64_t b = place[slot];
    const int64_t next = i + kAhead;
    if (next < steps) {
      place[slot] = next + drawn_offset(uniform, state, m - next);
      __builtin_prefetch(&entries[place[slot]]);
    }
    // Nearer steps have their entries (and records) in cache by now: fetch
    // the next level behind them, for the drawn place and the current one.
    for (int level = 1; level <= Values::kLevels; ++level) {
      const int64_t ahead = i + kAhead - level * kStage;
      if (ahead < steps) {
        Values::fetch(entries[place[ahead & (kAhead - 1)]], level);
        Values::fetch(entries[ahead], level);
      }
    }
    Values::move(entries[i], entries[b]);
  }
  return hxnr::kOk;
}

inline uint32_t permute(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                        const hxnrStream* stream) {
  if (whole) return shuffle<true>(entries, m, steps, stream);
  // The scans pay only when the steps cover a good part of the list.
  if (steps >= m / 2) {
    if (all_numeric(entries, m)) return shuffle_ahead<NumberValues>(entries, m, steps, stream);
    if (all_short_fixed(entries, m)) return shuffle_ahead<FixedTextValues>(entries, m, steps, stream);
  }
  return shuffle<false>(entries, m, steps, stream);
}

inline bool is_lax_mode(uint8_t mode) {
  return mode == 'H' || mode == 'X' || mode == 'h' || mode == 0x88;
}

// The prologue both routines share. Returns the status that ends the call
// before any exchange (`*epilogue` says whether the result is still written),
// or 0 with the context's stream in *stream.
uint32_t prologue(HostRoutineArgumentList* list, int32_t first, int32_t count,
                  const char* routine, const hxnrStream** stream, bool* epilogue) {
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
  *stream = context->stream;
  *epilogue = true;
  if (mode == 'x') return hxnr::kOk;
  if (is_lax_mode(mode) && list->check_record) {
    // These modes skip the check, but never past one that failed.
    return check_failed_before(list) ? hxnr::kRoutineCheckFailed : hxnr::kOk;
  }
  return argument_check(list, first, count, routine);
}

inline uint32_t epilogue(HostRoutineArgumentList* list, double* result, uint32_t status) {
  publish_status(list, status, 0.0);
  if (result) *result = 1.0;
  return status;
}

}  // namespace

uint32_t randperm_entry(HostRoutineArgumentList* list, double* result, uint64_t, uint64_t) {
  const hxnrStream* stream = nullptr;
  bool run_epilogue = false;
  const int32_t n = list->count;
  const uint32_t status = prologue(list, 1, n, "RANDPERM", &stream, &run_epilogue);
  if (!run_epilogue) return status;
  if (status != hxnr::kOk) {
    if (result) *result = 1.0;
    return status;
  }
  const uint32_t shuffled = permute(list->entries, n, n, list->call_mode == 'x', stream);
  return epilogue(list, result, shuffled);
}

uint32_t randperk_entry(HostRoutineArgumentList* list, double* result, uint64_t, uint64_t) {
  const hxnrStream* stream = nullptr;
  bool run_epilogue = false;
  const int32_t n = list->count;
  const uint32_t status = prologue(list, 2, n - 1, "RANDPERK", &stream, &run_epilogue);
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
  const uint32_t shuffled = permute(list->entries + 1, m, kk, list->call_mode == 'x', stream);
  return epilogue(list, result, shuffled);
}

}  // namespace lumashuf
