// RANDPERM and RANDPERK through the real module over fuzzed argument lists:
// kinds (the value kinds, the refused bit, kinds outside the table), fixed
// lengths and attributes, varying lengths, capacities and buffers with and
// without allocators, arguments passed twice, call modes, RANDPERK's count,
// check records (none, a foreign one, one carrying the check's magic), up
// to three calls through one list, now and then a list long enough for the
// draw-ahead pipeline (of numbers, fixed texts of one length, or whole
// entries in call mode 'x'), and now and then the k-th fallible
// allocation of a call failed (the stream, the context's tables, the check
// record, the scratch arena, the value allocators).
//
// The oracle replays each call: the routine context's creation and the
// argument check as their rules say, then the forward Fisher-Yates steps
// over the stream's uniforms (drawn once from a fresh stream of the same
// seed), each exchange by the exchange rules, stopping at the first that
// fails, counting the fallible allocations on the way. Status, result,
// status bytes, every value and its buffer size, where each entry points,
// the draws consumed, syserr and sysinfo, and the value allocators' books
// must all be what the replay gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/status.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

using luma::fuzz::FuzzHost;

constexpr int32_t kMagic = 123456789;
constexpr int32_t kFailedOutcome = -1;
// Lists this long take the routines' draw-ahead pipeline (below it, they
// exchange directly); a few hundred entries more cover its chunk edges.
constexpr int kLongList = 1 << 14;
constexpr int kLongListExtra = 300;
constexpr int kMaxDraws = kLongList + kLongListExtra + 64;
constexpr int64_t kLocalBytes = 200;  // texts the routines exchange without memory

enum Layout { kNumber, kFixed, kVarying, kNeutral };

// What lies behind an entry of this kind: a number, a fixed-length text
// record, a varying-length text record, or (kinds outside the table) a
// zeroed block that reads as an empty record of either text kind.
Layout layout_of(uint8_t kind) {
  switch (kind & HOST_KIND_MASK) {
    case HOST_KIND_NUMERIC1:
    case HOST_KIND_NUMERIC16:
    case HOST_KIND_NUMERIC32: return kNumber;
    case HOST_KIND_FIXED_TEXT: return kFixed;
    case HOST_KIND_VARYING_TEXT: return kVarying;
    default: return kNeutral;
  }
}

// One value as the host holds it, and what the replay says it holds.
struct Record {
  Layout layout;
  std::unique_ptr<unsigned char[]> memory;  // the record, of exactly its size
  std::unique_ptr<char[]> owned_text;       // a buffer the routines must not replace
  // A long list's records and texts lie in one block of the list instead.
  unsigned char* placed = nullptr;
  char* placed_text = nullptr;
  HostValueAllocator* allocator = nullptr;
  // The replay's view.
  uint64_t bits = 0;      // a number's bits
  std::string text;       // a text's bytes
  int64_t length = 0;
  int64_t capacity = 0;
  int64_t buffer_size = 0;
  int32_t attribute = 0;

  unsigned char* bytes() { return placed ? placed : memory.get(); }
  char* own_text() { return placed_text ? placed_text : owned_text.get(); }
  void* value() { return bytes(); }
  HostFixedText* fixed() { return reinterpret_cast<HostFixedText*>(bytes()); }
  HostVaryingText* varying() { return reinterpret_cast<HostVaryingText*>(bytes()); }
};

struct Entry {
  uint8_t kind;
  uint8_t status;
  size_t record;
};

struct Target {
  FuzzHost fuzz{"rngseed=4242", 256};
  std::vector<double> uniforms = luma::fuzz::fresh_uniforms(fuzz, kMaxDraws);
};

// --- Building the list ---------------------------------------------------------

struct Input {
  FuzzedDataProvider in;
  // A long list is regular: every value of the theme's kind, fixed texts of
  // one length and attribute, no argument twice, so that the shuffle can
  // draw ahead of its exchanges.
  bool regular = false;
  Input(const uint8_t* data, size_t size) : in(data, size) {}
  template <class T>
  T pick(std::initializer_list<T> choices) {
    return *(choices.begin() + in.ConsumeIntegralInRange<size_t>(0, choices.size() - 1));
  }
};

// The rare choices sit at the top of each range: once the input is used up
// every choice reads as 0, which must then give an ordinary, valid list.
uint8_t choose_kind(Input& f, uint8_t theme) {
  if (f.regular || f.in.ConsumeIntegralInRange(0, 7) != 7) return theme;
  return f.pick<uint8_t>({HOST_KIND_NUMERIC1, HOST_KIND_NUMERIC16, HOST_KIND_NUMERIC32,
                          HOST_KIND_FIXED_TEXT, HOST_KIND_VARYING_TEXT, 0x00, 0x05, 0x06, 0x0C, 0x03,
                          0x0A, 0x40, 0x80, f.in.ConsumeIntegral<uint8_t>()});
}

struct Lists {
  std::vector<Record> records;
  std::vector<Entry> entries;
  // The block of a regular list's numbers, text records and texts: one
  // allocation where there would be two per value.
  std::vector<unsigned char> block;
  size_t used = 0;
  unsigned char* place(size_t bytes) {
    const size_t at = (used + 7) & ~size_t{7};
    if (at + bytes > block.size()) return nullptr;
    used = at + bytes;
    std::memset(block.data() + at, 0, bytes);
    return block.data() + at;
  }
};

void make_record(Input& f, Lists& l, luma::host::ReferenceHost& host, uint8_t kind,
                 int64_t fixed_length, int64_t capacity, HostValueAllocator* shared) {
  Record r;
  r.layout = layout_of(kind);
  switch (r.layout) {
    case kNumber: {
      if (!(r.placed = l.place(8))) r.memory.reset(new unsigned char[8]);
      r.bits = f.in.ConsumeBool() ? static_cast<uint64_t>(f.in.ConsumeIntegralInRange(0, 1000)) * 0x3FF0000000000ull
                                  : f.in.ConsumeIntegral<uint64_t>();
      std::memcpy(r.bytes(), &r.bits, 8);
      break;
    }
    case kFixed: {
      if (!(r.placed = l.place(sizeof(HostFixedText)))) r.memory.reset(new unsigned char[sizeof(HostFixedText)]());
      r.length = !f.regular && f.in.ConsumeIntegralInRange(0, 15) == 15
                     ? f.pick<int64_t>({-1, 0, 5, 33, 201})
                     : fixed_length;
      r.attribute = !f.regular && f.in.ConsumeIntegralInRange(0, 15) == 15 ? f.in.ConsumeIntegral<int32_t>() : 0;
      const size_t n = r.length > 0 ? static_cast<size_t>(r.length) : 0;
      r.text = f.in.ConsumeBytesAsString(n);
      r.text.resize(n, static_cast<char>('a' + l.records.size() % 26));
      r.placed_text = reinterpret_cast<char*>(l.place(std::max<size_t>(n, 1)));
      if (!r.placed_text) r.owned_text.reset(new char[std::max<size_t>(n, 1)]);
      std::memcpy(r.own_text(), r.text.data(), n);
      HostFixedText* t = r.fixed();
      t->length = r.length;
      t->text = r.own_text();
      t->attribute = r.attribute;
      break;
    }
    case kVarying: {
      r.memory.reset(new unsigned char[sizeof(HostVaryingText)]());
      r.capacity = f.in.ConsumeIntegralInRange(0, 15) == 15 ? f.in.ConsumeIntegralInRange<int64_t>(-1, 300)
                                                             : capacity;
      const int64_t room = std::max<int64_t>(capacity, 0);
      switch (f.in.ConsumeIntegralInRange(0, 7)) {
        case 7: r.length = f.in.ConsumeIntegralInRange(0, 3) == 3 ? -1 : 0; break;
        case 6: r.length = room; break;
        case 5: r.length = std::max<int64_t>(room - 1, 0); break;
        case 4: r.length = std::min<int64_t>(room, 3); break;
        default: r.length = f.in.ConsumeIntegralInRange<int64_t>(0, room); break;
      }
      const size_t n = r.length > 0 ? static_cast<size_t>(r.length) : 0;
      r.text = f.in.ConsumeBytesAsString(n);
      r.text.resize(n, static_cast<char>('A' + l.records.size() % 26));
      const int64_t buffer = static_cast<int64_t>(n) + f.pick<int64_t>({0, 0, 1, 7, 250});
      switch (f.in.ConsumeIntegralInRange(0, 7)) {
        case 7: r.allocator = nullptr; break;
        case 6: case 5: r.allocator = host.make_value_allocator(); break;
        default: r.allocator = shared; break;
      }
      char* bytes = nullptr;
      if (r.allocator) {
        bytes = static_cast<char*>(r.allocator->ops->allocate(r.allocator, static_cast<uint64_t>(buffer), 0));
      } else {
        r.owned_text.reset(new char[static_cast<size_t>(std::max<int64_t>(buffer, 1))]);
        bytes = r.owned_text.get();
      }
      if (n) std::memcpy(bytes, r.text.data(), n);
      HostVaryingText* v = r.varying();
      v->capacity = r.capacity;
      v->length = r.length;
      v->text = bytes;
      v->allocator = r.allocator;
      v->buffer_size = buffer;
      r.buffer_size = buffer;
      break;
    }
    case kNeutral:
      r.memory.reset(new unsigned char[48]());
      break;
  }
  l.records.push_back(std::move(r));
}

// --- The replay -------------------------------------------------------------------

struct Replay {
  std::vector<Entry> entries;
  std::vector<Record>* records;
  const std::vector<double>* uniforms;
  int draws = 0;
  // The check record: absent, made by the check (outcome kept), or the host's.
  enum { kNone, kOurs, kForeign, kForeignMagic } check = kNone;
  int32_t outcome = 0;
  // The routine context: not made yet, made without a stream, made.
  enum { kNoContext, kNoStream, kStream } context = kNoContext;
  // The fallible allocation that fails, counted down from the call's start;
  // 0 when none does.
  int64_t fail_countdown = 0;

  // One fallible allocation: false when it is the one that fails.
  bool allocated() { return !(fail_countdown > 0 && --fail_countdown == 0); }

  Record& record(size_t e) { return (*records)[entries[e].record]; }

  uint32_t argument_check(int32_t first, int32_t count) {
    if (check == kOurs || check == kForeignMagic)
      return outcome == kFailedOutcome ? hxnr::kRoutineCheckFailed : hxnr::kOk;
    bool ours = false;
    if (check == kNone) {
      if (!allocated()) return hxnr::kRoutineNoMemory;
      check = kOurs;
      outcome = 10;
      ours = true;
    }
    auto finish = [&](bool failed) {
      if (failed && ours) outcome = kFailedOutcome;
      return failed ? hxnr::kRoutineCheckFailed : hxnr::kOk;
    };
    if (count < 1) return hxnr::kOk;
    const size_t f = static_cast<size_t>(first - 1);
    const size_t end = f + static_cast<size_t>(count);
    int faults = 0;
    uint8_t kind = entries[f].kind;
    if (kind & HOST_KIND_REFUSED) {
      entries[f].status = 1;
      faults = 1;
    }
    if ((kind & HOST_KIND_MASK) == 0) {
      entries[f].status = 1;
      ++faults;
    }
    bool failed = faults > 0;
    kind &= HOST_KIND_MASK;
    for (size_t a = f + 1; a < end; ++a) {
      for (bool fault : {(entries[a].kind & HOST_KIND_REFUSED) != 0,
                         (entries[a].kind & HOST_KIND_MASK) != kind}) {
        if (!fault) continue;
        if (faults <= 5) {
          entries[a].status = 1;
          ++faults;
        }
        failed = true;
      }
    }
    if (failed) return finish(true);
    // Kinds outside the table carry an empty record of either text kind.
    auto length = [&](size_t a) { return record(a).layout == kNeutral ? 0 : record(a).length; };
    if (kind & HOST_KIND_FIXED_TEXT) {
      for (size_t a = f + 1; a < end; ++a) {
        if (length(a) != length(f) || record(a).attribute != record(f).attribute) {
          entries[a].status |= 1;
          failed = true;
        }
      }
    } else if (kind & HOST_KIND_VARYING_TEXT) {
      int64_t longest = length(f);
      for (size_t a = f + 1; a < end; ++a) longest = std::max(longest, length(a));
      for (size_t a = f; a < end; ++a) {
        if ((record(a).layout == kNeutral ? 0 : record(a).capacity) < longest) {
          entries[a].status |= 1;
          failed = true;
        }
      }
    }
    return finish(failed);
  }

  uint32_t exchange(size_t ia, size_t ib, bool whole) {
    Entry& a = entries[ia];
    Entry& b = entries[ib];
    if (whole) {
      std::swap(a, b);
      return hxnr::kOk;
    }
    auto refuse = [&](uint32_t status) {
      a.status |= 1;
      b.status |= 1;
      return status;
    };
    // Numbers of any kind bits share one layout; the others are their bits.
    auto shape = [](uint8_t kind) {
      const Layout l = layout_of(kind);
      return l == kNumber ? -1 : kind & HOST_KIND_MASK;
    };
    if (shape(a.kind) != shape(b.kind)) return refuse(hxnr::kRoutineCannotExchange);
    Record& ra = (*records)[a.record];
    Record& rb = (*records)[b.record];
    switch (layout_of(b.kind)) {
      case kNumber:
        std::swap(ra.bits, rb.bits);
        return hxnr::kOk;
      case kFixed:
        if (ra.length != rb.length) return refuse(hxnr::kRoutineCannotExchange);
        // Texts beyond local storage go through the scratch arena.
        if (ra.length > kLocalBytes && &ra != &rb && !allocated()) return hxnr::kRoutineNoMemory;
        std::swap(ra.text, rb.text);
        return hxnr::kOk;
      case kVarying:
        if (!ra.allocator || !rb.allocator) return refuse(hxnr::kRoutineNoMemory);
        if (ra.length < 0 || rb.length < 0 || rb.length > ra.capacity || ra.length > rb.capacity)
          return refuse(hxnr::kRoutineCannotExchange);
        if (&ra == &rb) return hxnr::kOk;
        // Scratch for b's text beyond local storage, then a new buffer for
        // each value too small for the text it receives; a refusal changes
        // nothing.
        if (rb.length > kLocalBytes && !allocated()) return hxnr::kRoutineNoMemory;
        if (ra.length > rb.buffer_size && !allocated()) return hxnr::kRoutineNoMemory;
        if (rb.length > ra.buffer_size && !allocated()) return hxnr::kRoutineNoMemory;
        if (ra.length > rb.buffer_size) rb.buffer_size = ra.length;
        if (rb.length > ra.buffer_size) ra.buffer_size = rb.length;
        std::swap(ra.text, rb.text);
        std::swap(ra.length, rb.length);
        return hxnr::kOk;
      default:
        return refuse(hxnr::kRoutineCannotExchange);
    }
  }

  uint32_t shuffle(size_t first, int64_t m, int64_t steps, bool whole) {
    for (int64_t i = 0; i < steps; ++i) {
      const double x = (*uniforms)[draws++] * static_cast<double>(m - i);
      const int64_t t = (x >= 0 && x < static_cast<double>(m - i)) ? static_cast<int32_t>(x) : m - i - 1;
      const uint32_t status = exchange(first + i, first + i + t, whole);
      if (status != hxnr::kOk) return status;
    }
    return hxnr::kOk;
  }

  // One CALL: the status, whether the result is written and syserr set.
  uint32_t call(bool perk, uint8_t mode, bool* result_written) {
    *result_written = false;
    if (context == kNoContext) {
      // The stream's block, then the separator table and the scratch
      // buffer; creation stops at the first that fails.
      context = allocated() ? kStream : kNoStream;
      if (context == kStream && allocated()) allocated();
    }
    if (context == kNoStream) return hxnr::kRoutineNoMemory;
    *result_written = true;
    const int32_t n = static_cast<int32_t>(entries.size());
    const bool lax = mode == 'H' || mode == 'X' || mode == 'h' || mode == 0x88;
    uint32_t status = hxnr::kOk;
    if (mode == 'x') {
    } else if (lax && check != kNone) {
      if ((check == kOurs || check == kForeignMagic) && outcome == kFailedOutcome)
        status = hxnr::kRoutineCheckFailed;
    } else {
      status = perk ? argument_check(2, n - 1) : argument_check(1, n);
    }
    if (status != hxnr::kOk) return status;
    const bool whole = mode == 'x';
    if (!perk) return shuffle(0, n, n, whole);
    if (n < 1) return hxnr::kRoutineCannotExchange;
    Record& kr = record(0);
    uint64_t kbits = 0;
    if (kr.layout == kNumber) kbits = kr.bits;
    else if (kr.layout == kVarying) std::memcpy(&kbits, &kr.capacity, 8);
    double k;
    std::memcpy(&k, &kbits, 8);
    if (((kbits >> 52) & 0x7FF) == 0x7FF || k < 1.0 || k >= n) {
      entries[0].status |= 1;
      return hxnr::kRoutineCannotExchange;
    }
    return shuffle(1, n - 1, static_cast<int64_t>(k), whole);
  }
};

// syserr and sysinfo of a status in call mode 'x'.
std::pair<double, double> published(uint32_t status) {
  switch (status) {
    case hxnr::kOk: return {0, 0};
    case hxnr::kRoutineStatus1D801: return {4, -101};
    case hxnr::kRoutineCannotExchange: return {1008, -102};
    case hxnr::kRoutineStatus1D84A: return {1012, -103};
    case hxnr::kRoutineCheckFailed: return {1012, -104};
    case hxnr::kRoutineNoMemory: return {1016, -105};
    default: return {20000, -110};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  FuzzHost& fuzz = target.fuzz;
  fuzz.begin_input();
  luma::host::ReferenceHost& host = fuzz.host();
  Input f(data, size);

  // Which fallible allocation of each call fails, if any: read first, so
  // that long texts, which take what is left of the input, cannot crowd it out.
  int64_t fail_at[3];
  for (int64_t& k : fail_at) k = f.in.ConsumeIntegralInRange(0, 3) == 3 ? f.in.ConsumeIntegralInRange(1, 12) : 0;
  const bool perk = f.in.ConsumeBool();
  const uint8_t mode = f.pick<uint8_t>({0, 0, 'x', 'H', 'X', 'h', 0x88, 'a', f.in.ConsumeIntegral<uint8_t>()});
  f.regular = f.in.ConsumeIntegralInRange(0, 63) == 63;
  // A long list is called once, over values the pipeline takes: numbers,
  // fixed texts, or any kind in call mode 'x'.
  const int calls = f.regular ? 1 : f.in.ConsumeIntegralInRange(1, 3);
  const int n = f.regular ? f.in.ConsumeIntegralInRange(kLongList, kLongList + kLongListExtra)
                          : f.in.ConsumeIntegralInRange(0, 40);
  const uint8_t theme =
      f.regular ? f.pick<uint8_t>({HOST_KIND_NUMERIC1, HOST_KIND_NUMERIC32, HOST_KIND_FIXED_TEXT})
                : f.pick<uint8_t>({HOST_KIND_NUMERIC1, HOST_KIND_NUMERIC16, HOST_KIND_NUMERIC32,
                                   HOST_KIND_FIXED_TEXT, HOST_KIND_VARYING_TEXT});
  const int64_t fixed_length = f.regular ? f.pick<int64_t>({8, 1, 15})
                                         : f.pick<int64_t>({33, 1, 3, 8, 16, 31, 32, 64, 200, 201, 300});
  const int64_t capacity = f.pick<int64_t>({40, 0, 4, 199, 200, 201, 260});
  HostValueAllocator* shared = host.make_value_allocator();

  // Kept from input to input, so that a long list finds its memory there.
  static Lists lists;
  lists.records.clear();
  lists.entries.clear();
  lists.used = 0;
  lists.records.reserve(static_cast<size_t>(n));
  lists.entries.reserve(static_cast<size_t>(n));
  if (f.regular) lists.block.resize(static_cast<size_t>(n) * (sizeof(HostFixedText) + fixed_length + 8));
  for (int j = 0; j < n; ++j) {
    const bool k_place = perk && j == 0;
    uint8_t kind = k_place && f.in.ConsumeIntegralInRange(0, 7) != 7 ? HOST_KIND_NUMERIC1 : choose_kind(f, theme);
    // Now and then an argument passed twice.
    if (j > 0 && !f.regular && f.in.ConsumeIntegralInRange(0, 15) == 15) {
      const size_t earlier = f.in.ConsumeIntegralInRange<size_t>(0, lists.entries.size() - 1);
      lists.entries.push_back({lists.entries[earlier].kind, 0, lists.entries[earlier].record});
      continue;
    }
    make_record(f, lists, host, kind, fixed_length, capacity, shared);
    if (k_place && kind == HOST_KIND_NUMERIC1 && f.in.ConsumeIntegralInRange(0, 3) != 3) {
      Record& k = lists.records.back();
      const double choices[] = {n - 1.0, 1, 1.9, n - 0.5, static_cast<double>(n), 0.5, NAN, INFINITY, -1};
      const double v = choices[f.in.ConsumeIntegralInRange<size_t>(0, 8)];
      std::memcpy(&k.bits, &v, 8);
      std::memcpy(k.bytes(), &v, 8);
    }
    const uint8_t status = f.in.ConsumeIntegralInRange(0, 15) == 15 ? f.in.ConsumeIntegral<uint8_t>() : 0;
    lists.entries.push_back({kind, status, lists.records.size() - 1});
  }

  // The host's record of the call.
  static std::vector<HostArgumentEntry> raw;
  raw.assign(lists.entries.size() + 3, HostArgumentEntry{});
  auto* list = reinterpret_cast<HostRoutineArgumentList*>(raw.data());
  list->call_mode = mode;
  list->count = n;
  for (size_t j = 0; j < lists.entries.size(); ++j) {
    HostArgumentEntry& e = list->entries[j];
    e.kind = lists.entries[j].kind;
    e.status = lists.entries[j].status;
    e.value = lists.records[lists.entries[j].record].value();
  }
  Replay replay{lists.entries, &lists.records, &target.uniforms};
  int32_t foreign[5] = {};
  switch (f.in.ConsumeIntegralInRange(0, 5)) {
    case 5:
      foreign[0] = f.in.ConsumeIntegral<int32_t>();
      if (foreign[0] == kMagic) foreign[0] = 0;
      list->check_record = foreign;
      replay.check = Replay::kForeign;
      break;
    case 4:
      foreign[0] = kMagic;
      foreign[2] = f.pick<int32_t>({10, kFailedOutcome, f.in.ConsumeIntegral<int32_t>()});
      list->check_record = foreign;
      replay.check = Replay::kForeignMagic;
      replay.outcome = foreign[2];
      break;
    default: break;
  }

  host.scratch_may_fail(true);
  for (int call = 0; call < calls; ++call) {
    replay.fail_countdown = fail_at[call];
    bool written = false;
    const uint32_t expected = replay.call(perk, mode, &written);
    double result = -7.0;
    bool fatal = false;
    host.fail_allocation(fail_at[call]);
    const uint32_t status = fuzz.call(perk ? "RANDPERK" : "RANDPERM", list, &result, &fatal);
    host.fail_allocation(0);
    REQUIRE(!fatal, "the fatal error was raised");
    REQUIRE(status == expected, "call %d: status 0x%08X, the replay gives 0x%08X", call + 1, status,
            expected);
    REQUIRE(result == (written ? 1.0 : -7.0), "call %d: result %g", call + 1, result);
    if (mode == 'x' && written) {
      const auto [error, info] = published(status);
      REQUIRE(host.numeric_variable("syserr") == error && host.numeric_variable("sysinfo") == info,
              "call %d: syserr and sysinfo do not match status 0x%08X", call + 1, status);
    } else if (mode != 'x') {
      REQUIRE(!host.numeric_variable("syserr"), "syserr set in call mode %d", mode);
    }
    for (size_t j = 0; j < lists.entries.size(); ++j) {
      const HostArgumentEntry& e = list->entries[j];
      const Entry& m = replay.entries[j];
      REQUIRE(e.kind == m.kind && e.value == lists.records[m.record].value(),
              "call %d: entry %zu holds another argument than the replay's", call + 1, j);
      REQUIRE(e.status == m.status, "call %d: entry %zu status byte %u, the replay's %u", call + 1, j,
              e.status, m.status);
    }
  }
  host.scratch_may_fail(false);
  if (replay.context == Replay::kNoStream) {
    REQUIRE(fuzz.context() && !fuzz.context()->stream, "a stream where its allocation failed");
  } else {
    hxnrStream* s = fuzz.stream();
    REQUIRE(s != nullptr, "no stream");
    REQUIRE(replay.draws < kMaxDraws, "more draws than replayed");
    const double next = s->uniform(s->state);
    REQUIRE(next == target.uniforms[replay.draws], "the stream is not at draw %d", replay.draws);
  }

  for (Record& r : lists.records) {
    switch (r.layout) {
      case kNumber:
        REQUIRE(std::memcmp(r.bytes(), &r.bits, 8) == 0, "a number differs from the replay's");
        break;
      case kFixed: {
        const HostFixedText* t = r.fixed();
        REQUIRE(t->length == r.length && t->attribute == r.attribute && t->text == r.own_text(),
                "a fixed text record changed");
        REQUIRE(std::memcmp(t->text, r.text.data(), r.text.size()) == 0,
                "a fixed text differs from the replay's");
        break;
      }
      case kVarying: {
        HostVaryingText* v = r.varying();
        REQUIRE(v->length == r.length && v->capacity == r.capacity && v->allocator == r.allocator,
                "a varying text record: length %lld, the replay's %lld",
                static_cast<long long>(v->length), static_cast<long long>(r.length));
        REQUIRE(v->buffer_size == r.buffer_size, "a buffer of %lld bytes, the replay's %lld",
                static_cast<long long>(v->buffer_size), static_cast<long long>(r.buffer_size));
        REQUIRE(std::memcmp(v->text, r.text.data(), r.text.size()) == 0,
                "a varying text differs from the replay's");
        if (!r.allocator) {
          REQUIRE(v->text == r.owned_text.get(), "a buffer without allocator was replaced");
        } else {
          REQUIRE(host.owns(v->text), "a buffer the host did not hand out");
          r.allocator->ops->release(r.allocator, v->text);
        }
        break;
      }
      case kNeutral: {
        static const unsigned char zeros[48] = {};
        REQUIRE(std::memcmp(r.bytes(), zeros, 48) == 0, "a value of no known kind was written");
        break;
      }
    }
  }
  // Every replaced buffer and every scratch went back to its allocator: the
  // values' own buffers were released above, so nothing of theirs is left.
  for (const Record& r : lists.records) {
    if (!r.allocator || r.allocator == shared) continue;
    REQUIRE(host.value_allocations(r.allocator) == host.value_releases(r.allocator),
            "a value allocator kept %lld blocks",
            static_cast<long long>(host.value_allocations(r.allocator) - host.value_releases(r.allocator)));
  }
  REQUIRE(host.value_allocations(shared) == host.value_releases(shared), "the shared allocator kept %lld blocks",
          static_cast<long long>(host.value_allocations(shared) - host.value_releases(shared)));
  REQUIRE(host.scratch_in_use() == 0, "scratch arena left in use");
  return 0;
}
