// RANDPERM and RANDPERK: the shared prologue and epilogue, the forward
// Fisher-Yates shuffle (RANDPERK runs its first k steps over the values after
// k), and the exchange of two arguments' values by kind.
#include <cmath>
#include <cstring>

#include "hxnr/bulk.h"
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

// Bit patterns, so that every NaN and missing value travels intact.
inline void swap_bits(void* a, void* b) {
  uint64_t x, y;
  memcpy(&x, a, 8);
  memcpy(&y, b, 8);
  memcpy(a, &y, 8);
  memcpy(b, &x, 8);
}
inline void swap_values(HostArgumentEntry& a, HostArgumentEntry& b) { swap_bits(a.value, b.value); }

// The layout of the value behind an entry: numbers of any kind bits share one.
inline uint8_t value_layout(uint8_t kind) {
  const uint8_t bits = kind & HOST_KIND_MASK;
  return (bits == HOST_KIND_NUMERIC16 || bits == HOST_KIND_NUMERIC32) ? HOST_KIND_NUMERIC1 : bits;
}

// Exchanges the values of entry a (the current place) and entry b (the
// drawn place) by b's kind; in call mode 'x' whole entries move instead
// (WholeEntries below). A passed argument check makes kinds and fixed
// lengths agree; the call modes that skip the check over a record not made
// here give no such promise, so values of another layout or length are
// refused rather than overrun.
inline uint32_t exchange(HostArgumentEntry& a, HostArgumentEntry& b) {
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

// The place drawn for step i of m places: i + t with t = u * (m - i)
// truncated. A draw outside (0, 1) would be a fault of the method; it must
// not reach outside the list.
inline int64_t drawn_offset(double u, int64_t rest) {
  const double x = u * static_cast<double>(rest);
  return (x >= 0.0 && x < static_cast<double>(rest)) ? static_cast<int32_t>(x) : rest - 1;
}

// The first `steps` steps of a forward Fisher-Yates shuffle of `m` entries:
// one uniform per step, stopping at the first exchange that fails (so no
// uniform is drawn for a step that is not made).
uint32_t shuffle(HostArgumentEntry* entries, int64_t m, int64_t steps, const hxnrStream* stream) {
  const hxnrUniformSlot uniform = stream->uniform;
  void* const state = stream->state;
  for (int64_t i = 0; i < steps; ++i) {
    const int64_t t = drawn_offset(uniform(state), m - i);
    const uint32_t status = exchange(entries[i], entries[i + t]);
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

// The length of every entry when all are fixed-length texts of one length
// that local storage holds, so that no exchange can fail; else 0.
inline int64_t short_fixed_length(const HostArgumentEntry* entries, int64_t m) {
  // The kind first: behind another kind's pointer there may be no length.
  if (m <= 0 || (entries[0].kind & HOST_KIND_MASK) != HOST_KIND_FIXED_TEXT) return 0;
  const int64_t length = static_cast<const HostFixedText*>(entries[0].value)->length;
  if (length <= 0 || length > kLocalTextBytes) return 0;
  for (int64_t i = 0; i < m; ++i) {
    if ((entries[i].kind & HOST_KIND_MASK) != HOST_KIND_FIXED_TEXT) return 0;
    if (static_cast<const HostFixedText*>(entries[i].value)->length != length) return 0;
  }
  return length;
}

// The steps of the draw-ahead loop, a chunk at a time: the places drawn for
// the chunk's steps, and what the exchanges reach through the entries.
constexpr int64_t kChunk = 16;
struct Chunk {
  int64_t first;
  int64_t count;
  int64_t place[kChunk];
  void* a[kChunk];  // behind the current entries, then the drawn ones
  void* b[kChunk];
};

// What the draw-ahead loop moves. `resolve` at each level 1 .. kLevels
// reads one link further behind the chunk's entries (fetched the chunk
// before) and fetches the next; `move` makes the chunk's exchanges in order.
// Short lists, which the caches hold, exchange directly (`exchange`).
// Numbers: one pointer behind the entry to the value.
struct NumberValues {
  static constexpr int kLevels = 1;
  void resolve(Chunk& c, HostArgumentEntry* entries, int) const {
    for (int64_t j = 0; j < c.count; ++j) {
      c.a[j] = entries[c.first + j].value;
      c.b[j] = entries[c.place[j]].value;
      __builtin_prefetch(c.b[j], 1);
    }
  }
  void move(const Chunk& c, HostArgumentEntry*) const {
    for (int64_t j = 0; j < c.count; ++j) swap_bits(c.a[j], c.b[j]);
  }
  void exchange(HostArgumentEntry& a, HostArgumentEntry& b) const { swap_values(a, b); }
};

// Fixed-length texts of one length: a record behind the entry, the text
// behind the record.
struct FixedTextValues {
  static constexpr int kLevels = 2;
  int64_t length;
  void resolve(Chunk& c, HostArgumentEntry* entries, int level) const {
    for (int64_t j = 0; j < c.count; ++j) {
      if (level == 1) {
        c.a[j] = entries[c.first + j].value;
        c.b[j] = entries[c.place[j]].value;
        __builtin_prefetch(c.a[j]);
        __builtin_prefetch(c.b[j]);
      } else {
        c.a[j] = static_cast<HostFixedText*>(c.a[j])->text;
        c.b[j] = static_cast<HostFixedText*>(c.b[j])->text;
        __builtin_prefetch(c.b[j], 1);
        __builtin_prefetch(static_cast<char*>(c.b[j]) + length - 1, 1);
      }
    }
  }
  void move(const Chunk& c, HostArgumentEntry*) const {
    for (int64_t j = 0; j < c.count; ++j) swap_texts(c.a[j], c.b[j]);
  }
  void exchange(HostArgumentEntry& a, HostArgumentEntry& b) const {
    swap_texts(static_cast<HostFixedText*>(a.value)->text, static_cast<HostFixedText*>(b.value)->text);
  }
  void swap_texts(void* a, void* b) const {
    if (a != b) swap_local_text(static_cast<char*>(a), static_cast<char*>(b), length);
  }
};

// Whole entries (call mode 'x'): nothing behind them is read.
struct WholeEntries {
  static constexpr int kLevels = 0;
  void resolve(Chunk&, HostArgumentEntry*, int) const {}
  void move(const Chunk& c, HostArgumentEntry* entries) const {
    for (int64_t j = 0; j < c.count; ++j) exchange(entries[c.first + j], entries[c.place[j]]);
  }
  void exchange(HostArgumentEntry& a, HostArgumentEntry& b) const {
    const HostArgumentEntry held = b;
    b = a;
    a = held;
  }
};

// The same shuffle over entries whose exchanges cannot fail, so the draws
// may run ahead of the exchanges: the uniforms (the same ones, in the same
// order and number) come a chunk at a time through the stream's bulk form,
// one call per chunk instead of one per step, and each chunk's entries and
// what hangs behind them are fetched a chunk per level before its exchanges
// instead of waiting on memory at every step. The links read ahead do not
// change while the list is shuffled: only the values behind them move.
template <class Values>
uint32_t shuffle_ahead(HostArgumentEntry* entries, int64_t m, int64_t steps,
                       const hxnrStream* stream, const Values& values) {
  const hxnr::UniformDraws draws(stream->uniform, stream->state);
  constexpr int64_t kLongList = 1 << 14;  // entries beyond what the caches keep near
  if (m < kLongList) {
    for (int64_t first = 0; first < steps; first += kChunk) {
      const int64_t count = steps - first < kChunk ? steps - first : kChunk;
      double u[kChunk];
      draws.draw(u, count);
      for (int64_t j = 0; j < count; ++j) {
        const int64_t i = first + j;
        values.exchange(entries[i], entries[i + drawn_offset(u[j], m - i)]);
      }
    }
    return hxnr::kOk;
  }
  constexpr int64_t kDepth = Values::kLevels + 1;  // chunks from drawing to moving
  constexpr int64_t kRing = 4;                     // a power of two above kDepth
  static_assert(kRing > kDepth);
  Chunk ring[kRing];
  const int64_t chunks = (steps + kChunk - 1) / kChunk;
  for (int64_t n = 0; n < chunks + kDepth; ++n) {
    if (n < chunks) {
      Chunk& c = ring[n & (kRing - 1)];
      c.first = n * kChunk;
      c.count = steps - c.first < kChunk ? steps - c.first : kChunk;
      double u[kChunk];
      draws.draw(u, c.count);
      for (int64_t j = 0; j < c.count; ++j) {
        const int64_t i = c.first + j;
        c.place[j] = i + drawn_offset(u[j], m - i);
        __builtin_prefetch(&entries[c.place[j]]);
      }
    }
    for (int level = 1; level <= Values::kLevels; ++level) {
      const int64_t k = n - level;
      if (k >= 0 && k < chunks) values.resolve(ring[k & (kRing - 1)], entries, level);
    }
    if (n >= kDepth) values.move(ring[(n - kDepth) & (kRing - 1)], entries);
  }
  return hxnr::kOk;
}

inline uint32_t permute_values(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                               const hxnrStream* stream) {
  if (whole) return shuffle_ahead(entries, m, steps, stream, WholeEntries{});
  // The scans pay only when the steps cover a good part of the list.
  if (steps >= m / 2) {
    if (all_numeric(entries, m)) return shuffle_ahead(entries, m, steps, stream, NumberValues{});
    if (const int64_t length = short_fixed_length(entries, m))
      return shuffle_ahead(entries, m, steps, stream, FixedTextValues{length});
  }
  return shuffle(entries, m, steps, stream);
}

// A source that gives no numbers (the hardware method's) fails the call
// before anything moves; one that stops part way fails it too, leaving the
// values a permutation of what they were, though not a random one.
inline uint32_t permute(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                        hxnrStream* stream) {
  if (const uint32_t failed = hxnr::check_draws(stream)) return failed;
  const uint32_t status = permute_values(entries, m, steps, whole, stream);
  return status != hxnr::kOk ? status : hxnr::draws_status(stream);
}

inline bool is_lax_mode(uint8_t mode) {
  return mode == 'H' || mode == 'X' || mode == 'h' || mode == 0x88;
}

// The prologue both routines share. Returns the status that ends the call
// before any exchange (`*epilogue` says whether the result is still written),
// or 0 with the context's stream in *stream.
uint32_t prologue(HostRoutineArgumentList* list, int32_t first, int32_t count,
                  const char* routine, hxnrStream** stream, bool* epilogue) {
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
  hxnrStream* stream = nullptr;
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
  hxnrStream* stream = nullptr;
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
