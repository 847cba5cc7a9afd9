// The exchange of two arguments' values by kind (numbers, fixed-length and
// varying-length texts), and the choice, by the kinds of a whole list, of
// the exchange that runs the shuffle: lists whose exchanges cannot fail are
// shuffled with the uniforms drawn ahead.
#include "routines/exchange.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "interface/host.h"
#include "interface/status.h"
#include "routines/shuffle.h"
#include "routines/swap_bytes.h"

namespace lumashuf {

namespace {

inline void flag_both(HostArgumentEntry& a, HostArgumentEntry& b) {
  a.status |= 1;
  b.status |= 1;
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

  move_bytes(scratch, vb->text, lb);
  move_bytes(buffer_b, va->text, la);
  move_bytes(buffer_a, scratch, lb);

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

inline bool is_fixed_text(uint8_t kind) { return (kind & HOST_KIND_MASK) == HOST_KIND_FIXED_TEXT; }

// The layout of the value behind an entry: numbers of any kind bits share one.
inline uint8_t value_layout(uint8_t kind) {
  return is_numeric(kind) ? HOST_KIND_NUMERIC1 : kind & HOST_KIND_MASK;
}

}  // namespace

// A passed argument check makes kinds and fixed lengths agree; the call
// modes that skip the check over a record not made here give no such
// promise, so values of another layout or length are refused rather than
// overrun.
uint32_t exchange_by_kind(HostArgumentEntry& a, HostArgumentEntry& b) {
  if (value_layout(a.kind) != value_layout(b.kind)) {
    flag_both(a, b);
    return hxnr::kRoutineCannotExchange;
  }
  switch (b.kind & HOST_KIND_MASK) {
    case HOST_KIND_NUMERIC1:
    case HOST_KIND_NUMERIC16:
    case HOST_KIND_NUMERIC32:
      swap_bits(a.value, b.value);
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

namespace {

// --- The exchanges the shuffle runs with (routines/shuffle.h)

// Any list: the exchange by kind, which may fail.
struct ValuesByKind {
  HostArgumentEntry* entries;
  uint32_t operator()(int64_t i, int64_t j) const { return exchange_values(entries[i], entries[j]); }
};

// Numbers only: one pointer behind the entry to the value.
struct NumberValues {
  static constexpr int kLevels = 1;
  HostArgumentEntry* entries;
  void operator()(int64_t i, int64_t j) const { swap_bits(entries[i].value, entries[j].value); }
  void fetch(int64_t place) const { __builtin_prefetch(&entries[place]); }
  void resolve(ShuffleChunk& c, int) const {
    for (int64_t j = 0; j < c.count; ++j) {
      c.a[j] = entries[c.first + j].value;
      c.b[j] = entries[c.place[j]].value;
      __builtin_prefetch(c.b[j], 1);
    }
  }
  void move(const ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) swap_bits(c.a[j], c.b[j]);
  }
};

// Fixed-length texts of one length that local storage holds: a record
// behind the entry, the text behind the record.
struct FixedTextValues {
  static constexpr int kLevels = 2;
  HostArgumentEntry* entries;
  int64_t length;
  void operator()(int64_t i, int64_t j) const {
    swap_texts(static_cast<HostFixedText*>(entries[i].value)->text,
               static_cast<HostFixedText*>(entries[j].value)->text);
  }
  void fetch(int64_t place) const { __builtin_prefetch(&entries[place]); }
  void resolve(ShuffleChunk& c, int level) const {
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
  void move(const ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) swap_texts(c.a[j], c.b[j]);
  }
  void swap_texts(void* a, void* b) const {
    if (a != b) swap_local_text(static_cast<char*>(a), static_cast<char*>(b), length);
  }
};

// Items of one array that change places themselves: whole entries (call
// mode 'x'), nothing behind them read, and a long list's gathered values.
template <class Item>
struct ArrayItems {
  static constexpr int kLevels = 0;
  Item* items;
  void operator()(int64_t i, int64_t j) const {
    const Item held = items[j];
    items[j] = items[i];
    items[i] = held;
  }
  void fetch(int64_t place) const { __builtin_prefetch(&items[place], 1); }
  void move(const ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) (*this)(c.first + j, c.place[j]);
  }
};

// The kind bits of the numbers, as a set: bit k for the kind bits k.
constexpr uint64_t kNumericKinds = (uint64_t{1} << HOST_KIND_NUMERIC1) |
                                   (uint64_t{1} << HOST_KIND_NUMERIC16) |
                                   (uint64_t{1} << HOST_KIND_NUMERIC32);

// 1 for an entry of a number, else 0, without a branch.
inline uint64_t numeric_bit(const HostArgumentEntry& entry) {
  return (kNumericKinds >> (entry.kind & HOST_KIND_MASK)) & 1;
}

// A list of another kind is told by its first entry; the rest of a list of
// numbers is checked without a branch per entry.
inline bool all_numeric(const HostArgumentEntry* entries, int64_t m) {
  if (m > 0 && !is_numeric(entries[0].kind)) return false;
  uint64_t numeric = 1;
  for (int64_t i = 0; i < m; ++i) numeric &= numeric_bit(entries[i]);
  return numeric != 0;
}

// The length of every entry when all are fixed-length texts of one length
// that local storage holds, so that no exchange can fail; else 0.
inline int64_t short_fixed_length(const HostArgumentEntry* entries, int64_t m) {
  // The kind first: behind another kind's pointer there may be no length.
  if (m <= 0 || !is_fixed_text(entries[0].kind)) return 0;
  const int64_t length = static_cast<const HostFixedText*>(entries[0].value)->length;
  if (length <= 0 || length > kLocalTextBytes) return 0;
  for (int64_t i = 0; i < m; ++i) {
    if (!is_fixed_text(entries[i].kind)) return 0;
    if (static_cast<const HostFixedText*>(entries[i].value)->length != length) return 0;
  }
  return length;
}

// --- Long lists gathered into one array
//
// A list that outgrows the caches waits on memory at random places at
// every step: the drawn entry and the number behind it, across a list that
// covers three times its values. Where no two entries share a value
// (which an exchange in place and a copy would treat differently: a copy
// would repeat one value and lose the other), the values are copied in
// order into one array, shuffled there with the same steps, and copied
// back: two passes in order over the list, and the steps over the values
// alone. That no two share one is shown cheaply, not always: the values
// are cut into runs in which each lies at or a little after the end of the
// one before, and the runs' spans, sorted, must not overlap (each value
// lies in its run's span, so spans apart are values apart); a list of more
// runs than one in kValuesPerRun values is shuffled in place.

inline constexpr int64_t kGatheredList = 1 << 18;  // places, at least
inline constexpr int64_t kValuesPerRun = 8;
inline constexpr uintptr_t kRunGap = 256;  // bytes between two values of one run, at most

struct Span {
  uintptr_t start, end;
};

// The spans of the runs of values, as the values are met in order.
class Runs {
 public:
  Runs(Span* spans, int64_t most) : spans_(spans), most_(most) {}
  // The next value, at `at` and `bytes` long; false when there are too many runs.
  bool add(const void* value, int64_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(value);
    if (count_ == 0 || at < spans_[count_ - 1].end || at - spans_[count_ - 1].end > kRunGap) {
      if (count_ == most_) return false;
      spans_[count_++].start = at;
    }
    spans_[count_ - 1].end = at + static_cast<uintptr_t>(bytes);
    return true;
  }
  bool apart() {
    std::sort(spans_, spans_ + count_, [](const Span& a, const Span& b) { return a.start < b.start; });
    for (int64_t k = 1; k < count_; ++k)
      if (spans_[k].start < spans_[k - 1].end) return false;
    return true;
  }

 private:
  Span* spans_;
  int64_t most_;
  int64_t count_ = 0;
};

// A list of numbers gathered: false, with nothing moved, when the list
// holds another kind, when it cannot be shown that no two entries share a
// value, or when there is no room (for the values, and the spans of their
// runs after them).
bool shuffle_gathered_numbers(HostArgumentEntry* entries, int64_t m, int64_t steps,
                              const hxnr::UniformDraws& draws, GatheredValues& gathered,
                              HostAllocator* allocator) {
  if (!is_numeric(entries[0].kind)) return false;
  const int64_t most_runs = m / kValuesPerRun + 1;
  auto* values = static_cast<uint64_t*>(gathered.room(
      allocator, static_cast<uint64_t>(m * 8 + most_runs * static_cast<int64_t>(sizeof(Span)))));
  if (!values) return false;
  Runs runs(reinterpret_cast<Span*>(values + m), most_runs);
  uint64_t numeric = 1;
  for (int64_t i = 0; i < m; ++i) {
    numeric &= numeric_bit(entries[i]);
    if (!runs.add(entries[i].value, 8)) return false;
    std::memcpy(&values[i], entries[i].value, 8);
  }
  if (!numeric || !runs.apart()) return false;
  shuffle(draws, m, steps, ArrayItems<uint64_t>{values});
  for (int64_t i = 0; i < m; ++i) std::memcpy(entries[i].value, &values[i], 8);
  return true;
}

}  // namespace

void* GatheredValues::room(HostAllocator* allocator, uint64_t wanted) {
  if (wanted <= bytes) return memory;
  if (!allocator) return nullptr;
  const uint64_t size = std::bit_ceil(wanted);
  void* more = host_allocate(allocator, size, HOST_ALLOC_MAY_FAIL);
  if (!more) return nullptr;
  memory = more;
  bytes = size;
  return memory;
}

uint32_t permute_many_entries(HostArgumentEntry* entries, int64_t m, int64_t steps, bool whole,
                              const hxnr::UniformDraws& draws, GatheredValues& gathered,
                              HostAllocator* allocator) {
  if (whole) return shuffle(draws, m, steps, ArrayItems<HostArgumentEntry>{entries});
  // A short list of numbers: the steps of the drawn-ahead loop, in one run
  // of uniforms, here.
  if (m <= kDrawnAheadRun && steps >= m / 2 && all_numeric(entries, m)) {
    double u[kDrawnAheadRun];
    draws.draw(u, steps);
    double rest = static_cast<double>(m);
    for (int64_t i = 0; i < steps; ++i) {
      swap_bits(entries[i].value, entries[i + drawn_offset(u[i], rest, m - i)].value);
      rest -= 1.0;
    }
    return hxnr::kOk;
  }
  // The lists whose exchanges cannot fail are shuffled faster. That takes a
  // pass over the list that pays only when the steps cover a good part of
  // it, and not for a few steps, which take their uniforms one by one
  // anyway.
  if (steps > kFewShuffleSteps && steps >= m / 2) {
    if (m >= kGatheredList && shuffle_gathered_numbers(entries, m, steps, draws, gathered, allocator))
      return hxnr::kOk;
    if (all_numeric(entries, m)) return shuffle(draws, m, steps, NumberValues{entries});
    if (const int64_t length = short_fixed_length(entries, m))
      return shuffle(draws, m, steps, FixedTextValues{entries, length});
  }
  return shuffle(draws, m, steps, ValuesByKind{entries});
}

}  // namespace lumashuf
