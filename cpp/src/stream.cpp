// lumashuf::Stream and its slots: each a thin call of the library's stream
// operations and descriptor slots on the standalone services, with the
// library's statuses turned into exceptions.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "cpp/src/library.h"
#include "cpp/src/services.h"
#include "hxnr/advance.h"
#include "hxnr/bulk.h"
#include "hxnr/children.h"
#include "hxnr/descriptor.h"
#include "hxnr/open_stream.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "lumashuf/random.hpp"

namespace lumashuf {

// The enumerators are the library's uniform slots, in its order.
#define LUMASHUF_SLOT_IN_PLACE(slot)                                                   \
  static_assert(std::string_view(hxnr::kUniformSlots[static_cast<int>(Uniform::slot)].name) == \
                #slot);
// With the count check below, this makes a cast between a Uniform and an index into kUniformSlots
// valid in both directions. A slot added, renamed or moved on one side alone stops the build.
LUMASHUF_UNIFORM_SLOTS(LUMASHUF_SLOT_IN_PLACE)
#undef LUMASHUF_SLOT_IN_PLACE
#define LUMASHUF_COUNT_SLOT(slot) +1
static_assert(std::size(hxnr::kUniformSlots) == 0 LUMASHUF_UNIFORM_SLOTS(LUMASHUF_COUNT_SLOT));
#undef LUMASHUF_COUNT_SLOT

namespace {

using standalone::Services;

// Frees the block when the constructor throws after creating it: ~Stream doesn't run for an object
// whose constructor failed.
struct ReleaseBlock {
  void operator()(hxnrStream* s) const { standalone::release(s); }
};
using OwnedStream = std::unique_ptr<hxnrStream, ReleaseBlock>;

// Every member that reaches the stream's record goes through here: a
// stream moved from has none.
const hxnrStream* live(const hxnrStream* s) {
  if (!s) [[unlikely]]
    detail::moved_from();
  return s;
}
hxnrStream* live(hxnrStream* s) {
  if (!s) [[unlikely]]
    detail::moved_from();
  return s;
}

const hxnrDescriptor& descriptor_of(const hxnrStream* s) { return *live(s)->descriptor; }

std::string method_of(const hxnrStream* s) { return descriptor_of(s).name; }

// Runs a call of the library on the stream's settings and rethrows what a
// message handler threw during it.
template <class Call>
auto on_services(const Settings& settings, Call call) {
  // Must be alive for the whole call. If the call itself throws, finish() is skipped and that
  // exception goes on.
  Services services(settings.store());
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    services.finish();
  } else {
    // The result is held until finish() has run, since finish() may throw; a void call has nothing
    // to hold and needs the branch above.
    auto result = call();
    services.finish();
    return result;
  }
}

// The refusals of the slot checks, kept out of the draws that pass them.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_empty_slot(const hxnrStream* s,
                                                              const char* name) {
  detail::throw_refusal("lumashuf: the method " + method_of(s) + " has no slot " + name);
}
[[noreturn, gnu::cold, gnu::noinline]] void refuse_uniform(Uniform u) {
  detail::throw_refusal("lumashuf: " + std::to_string(static_cast<int>(u)) +
                        " is no uniform slot; they are numbered 0 to " +
                        std::to_string(std::size(hxnr::kUniformSlots) - 1));
}

template <class Slot>
Slot filled(const hxnrStream* s, Slot hxnrDescriptor::*member, const char* name) {
  const Slot slot = descriptor_of(s).*member;
  if (!slot) [[unlikely]]
    refuse_empty_slot(s, name);
  return slot;
}

// A Uniform made from any integer is checked where it comes in.
const hxnr::UniformSlotName& uniform_row(Uniform u) {
  const auto index = static_cast<std::size_t>(static_cast<unsigned>(static_cast<int>(u)));
  if (index >= std::size(hxnr::kUniformSlots)) [[unlikely]]
    refuse_uniform(u);
  return hxnr::kUniformSlots[index];
}

hxnrUniformSlot uniform_slot(const hxnrStream* s, Uniform u) {
  const hxnr::UniformSlotName& row = uniform_row(u);
  return filled(s, row.slot, row.name);
}

// What a stream moved from draws: nothing, but the Error every other call
// of it throws. Its draws are the ones inline members call without a check.
std::uint32_t moved_next32(void*) { detail::moved_from(); }
std::uint64_t moved_next64(void*) { detail::moved_from(); }
double moved_uniform(void*) { detail::moved_from(); }
constexpr NativeDraws kMovedFrom{nullptr, moved_next32, moved_next64, moved_uniform};

// 128 bits wide, for sums of words beyond the largest one.
std::string decimal(unsigned __int128 value) {
  std::string digits;
  // Tests after the first digit, so that 0 gives "0" and not an empty string.
  do {
    // Digits come out lowest first and go in at the front: 407 grows as "7", "07", "407".
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

// Deriving from std::invalid_argument lets one handler catch both the library's failures and the
// argument checks made in this file; status_ keeps the number for callers that tell them apart.
Error::Error(std::uint32_t status, const std::string& what)
    : std::invalid_argument(what), status_(status) {}

bool Error::unavailable() const noexcept {
  return status_ == hxnr::kStatusHardwareMissing || status_ == hxnr::kStatusDrawsFailed;
}

void detail::moved_from() {
  throw Error(hxnr::kStatusNoStream,
              "lumashuf::Stream: the stream was moved from; it has nothing to draw from or "
              "tell until another stream is assigned to it");
}

std::string_view name_of(Uniform slot) { return uniform_row(slot).name; }

std::optional<Uniform> find_uniform(std::string_view name) {
  // A string_view need not end in a null, and the library's lookup takes a C string.
  const std::string terminated(name);
  const hxnr::UniformSlotName* row = hxnr::find_uniform_slot(terminated.c_str());
  if (!row) return std::nullopt;
  // The row's distance from the start of the table is its index, and so the enumerator.
  return static_cast<Uniform>(row - hxnr::kUniformSlots);
}

// --- Making a stream

namespace {

std::string real_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The request as a reader of its error recognises it; a NUL or another
// control character of the name is shown, not sent.
std::string shown(const Stream::Request& r) {
  std::string out = "lumashuf::Stream(\"";
  for (const char c : r.method) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escape;
    }
  }
  out += "\"";
  out += r.real_seed ? ", real seed " + real_text(*r.real_seed) : ", seed " + decimal(r.seed);
  out += r.real_key ? ", real key " + real_text(*r.real_key) : ", key " + decimal(r.key);
  out += ", counter " + decimal(r.counter);
  if (r.position != 0) out += ", position " + decimal(r.position);
  return out + ")";
}

}  // namespace

Stream::Stream(std::string_view method, std::uint64_t seed, std::uint64_t key,
               std::uint64_t counter, Settings settings)
    : Stream(Request{.method = method, .seed = seed, .key = key, .counter = counter},
             std::move(settings)) {}

Stream Stream::from_real(std::string_view method, double seed, double key, std::uint64_t counter,
                         Settings settings) {
  return Stream(Request{.method = method, .real_seed = seed, .real_key = key, .counter = counter},
                std::move(settings));
}

// The library opens the stream, and refuses in its own words what it
// would not take as asked; the message is the exception's.
Stream::Stream(const Request& request, Settings settings) : settings_(std::move(settings)) {
  hxnr::StreamRequest asked;
  asked.method = request.method.data();
  asked.method_length = static_cast<int64_t>(request.method.size());
  asked.seed = request.seed;
  asked.seed_is_real = request.real_seed.has_value();
  asked.real_seed = request.real_seed.value_or(0);
  asked.key = request.key;
  asked.key_is_real = request.real_key.has_value();
  asked.real_key = request.real_key.value_or(0);
  asked.counter = request.counter;
  asked.position = request.position;
  hxnr::RequestRefusal refusal;
  OwnedStream s;
  const uint32_t status = on_services(settings_, [&] {
    s.reset(hxnr::new_stream());
    return s ? hxnr::open_stream(asked, s.get(), &refusal) : hxnr::kOk;
  });
  if (!s) throw std::bad_alloc();
  if (status != hxnr::kOk) throw Error(status, shown(request) + ": " + refusal.text);
  stream_ = s.release();
  bind();
}

// Caches the state pointer and the draw functions, so that a draw needn't go through the
// descriptor. It must run whenever stream_ is given a different block, or draws_ would still point
// into the old one.
void Stream::bind() noexcept {
  const hxnrDescriptor& d = descriptor_of(stream_);
  draws_ = {stream_->state, d.next32, d.next64, stream_->uniform};
}

struct Stream::Adopted {
  hxnrStream* block;
  const Settings& settings;
  std::uint64_t child_number;
};

Stream::Stream(const Adopted& adopted) noexcept
    : stream_(adopted.block), settings_(adopted.settings), child_number_(adopted.child_number) {
  bind();
}

Stream::Stream(const Stream& other)
    : draws_(kMovedFrom),
      settings_(other.settings_),
      children_given_(other.children_given_),
      child_number_(other.child_number_) {
  if (!other.stream_) return;
  auto* block = static_cast<hxnrStream*>(standalone::allocate_block(sizeof(hxnrStream)));
  if (!block) throw std::bad_alloc();
  hxnrcopy(block, other.handle());
  stream_ = block;
  bind();
}

Stream& Stream::operator=(const Stream& other) {
  // The copy is complete before anything here changes, so a failed allocation leaves this stream
  // intact. The swap in the move assignment then hands the old block to the temporary, which frees
  // it.
  if (this != &other) *this = Stream(other);
  return *this;
}

Stream::Stream(Stream&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      draws_(std::exchange(other.draws_, kMovedFrom)),
      settings_(other.settings_),
      ahead_block_(std::exchange(other.ahead_block_, nullptr)),
      ahead64_(std::exchange(other.ahead64_, nullptr)),
      end64_(std::exchange(other.end64_, nullptr)),
      ahead32_(std::exchange(other.ahead32_, nullptr)),
      end32_(std::exchange(other.end32_, nullptr)),
      ahead_uniform_(std::exchange(other.ahead_uniform_, nullptr)),
      end_uniform_(std::exchange(other.end_uniform_, nullptr)),
      ahead_slot_(std::exchange(other.ahead_slot_, nullptr)),
      end_slot_(std::exchange(other.end_slot_, nullptr)),
      slot_ahead_(other.slot_ahead_),
      children_given_(other.children_given_),
      child_number_(other.child_number_) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  std::swap(stream_, other.stream_);
  std::swap(draws_, other.draws_);
  std::swap(settings_, other.settings_);
  std::swap(ahead_block_, other.ahead_block_);
  std::swap(ahead64_, other.ahead64_);
  std::swap(end64_, other.end64_);
  std::swap(ahead32_, other.ahead32_);
  std::swap(end32_, other.end32_);
  std::swap(ahead_uniform_, other.ahead_uniform_);
  std::swap(end_uniform_, other.end_uniform_);
  std::swap(ahead_slot_, other.ahead_slot_);
  std::swap(end_slot_, other.end_slot_);
  std::swap(slot_ahead_, other.slot_ahead_);
  std::swap(children_given_, other.children_given_);
  std::swap(child_number_, other.child_number_);
  return *this;
}

Stream::~Stream() {
  // Either pointer may be null: after a move, or when no words were ever drawn ahead.
  standalone::release(ahead_block_);
  standalone::release(stream_);
}

// --- The draws made ahead

// A run of one kind of draw, and the state from before it was drawn:
// giving back the values not taken is putting that state back and drawing
// again, through the same bulk form, the ones that were, which leaves the
// state exactly where as many single draws would. A method that repeats no
// sequence (RDRAND) draws one value at a time: nothing could be put back,
// and its values are dear.
//
// How long a run is follows the calls: it doubles, up to kMost, each time
// a run of the kind drawn before is used up, and falls to a quarter when a
// run is given back less than half taken, down to single draws, which are
// made straight from the slot with no copy of the state.
struct Stream::Ahead {
  static constexpr int64_t kMost = 256;
  static constexpr int64_t kFewest = 4;  // runs shorter than this are single draws
  union {
    std::uint64_t words64[kMost];
    std::uint32_t words32[kMost];
    double values[kMost];
  };
  alignas(16) unsigned char state_before[hxnr::kStateAreaBytes];
  int64_t run = kMost;
  int kind = kNone;      // of the last run drawn
  int64_t drawn = 0;     // the values of the run not yet given back, as drawn
  bool state_kept = false;
  bool given_back = false;  // since the last run

  // The kinds of draw, beside the uniform slots (from 0).
  static constexpr int kNone = -4;
  static constexpr int kNext64 = -3;
  static constexpr int kNext32 = -2;
  static constexpr int kUniform = -1;  // the stream's own
};

namespace {

bool repeats(const hxnrStream* s) { return descriptor_of(s).flags & hxnr::kFlagDeterministic; }

// Negative sizes are raised to 0 before the cast, which would turn them into huge values. The
// upper cap keeps the copies into state_before within bounds.
size_t working_bytes(const hxnrStream* s) {
  return std::min<size_t>(static_cast<size_t>(std::max<int64_t>(s->working_size, 0)),
                          hxnr::kStateAreaBytes);
}

}  // namespace

// The draws a run of `kind` makes: `draws.draw(values, n)` gives n values
// as n calls of the slot would; `bulk` says whether the slot has a bulk
// form (a slot without one draws single values).
template <class Value, class Draws>
detail::Run<Value> Stream::draw_run(hxnrStream* stream, Ahead*& block, int kind, const Draws& draws,
                                    bool bulk, Value* (*values_of)(Ahead&)) {
  if (!block) {
    block = static_cast<Stream::Ahead*>(standalone::allocate_block(sizeof(Stream::Ahead)));
    if (!block) throw std::bad_alloc();
    new (block) Stream::Ahead();
  }
  Stream::Ahead& ahead = *block;
  if (ahead.kind == kind && !ahead.given_back) ahead.run = std::min(2 * ahead.run, Stream::Ahead::kMost);
  ahead.kind = kind;
  ahead.given_back = false;
  int64_t run = ahead.run;
  ahead.state_kept = false;
  if (!repeats(stream) || !bulk || run < Stream::Ahead::kFewest) {
    run = 1;
  } else {
    std::memcpy(ahead.state_before, stream->state, working_bytes(stream));
    ahead.state_kept = true;
  }
  Value* values = values_of(ahead);
  draws.draw(values, run);
  ahead.drawn = run;
  return {values, values + run};
}

detail::Run<std::uint64_t> detail::draw_ahead64(Stream& s) {
  live(s.stream_);
  s.stand();
  const hxnr::WordDraws64 draws(s.draws_.next64, s.draws_.state);
  return Stream::draw_run<std::uint64_t>(s.stream_, s.ahead_block_, Stream::Ahead::kNext64, draws, draws.bulk(),
                                 [](Stream::Ahead& a) { return a.words64; });
}

detail::Run<std::uint32_t> detail::draw_ahead32(Stream& s) {
  live(s.stream_);
  s.stand();
  const hxnr::WordDraws32 draws(s.draws_.next32, s.draws_.state);
  return Stream::draw_run<std::uint32_t>(s.stream_, s.ahead_block_, Stream::Ahead::kNext32, draws, draws.bulk(),
                                 [](Stream::Ahead& a) { return a.words32; });
}

detail::Run<double> detail::draw_ahead_uniform(Stream& s) {
  live(s.stream_);
  s.stand();
  const hxnr::UniformDraws draws(s.draws_.uniform, s.draws_.state);
  return Stream::draw_run<double>(s.stream_, s.ahead_block_, Stream::Ahead::kUniform, draws,
                                  draws.bulk(), [](Stream::Ahead& a) { return a.values; });
}

detail::Run<double> detail::draw_ahead_slot(Stream& s, Uniform slot) {
  live(s.stream_);
  const hxnrUniformSlot drawn = uniform_slot(s.stream_, slot);  // refuses before anything moves
  s.stand();
  const hxnr::UniformDraws draws(drawn, s.draws_.state);
  s.slot_ahead_ = static_cast<int>(slot);
  return Stream::draw_run<double>(s.stream_, s.ahead_block_, static_cast<int>(slot), draws,
                                  draws.bulk(), [](Stream::Ahead& a) { return a.values; });
}

void Stream::give_back() const {
  Ahead& ahead = *ahead_block_;
  if (ahead.state_kept) {
    std::memcpy(stream_->state, ahead.state_before, working_bytes(stream_));
    int64_t taken = 0;
    if (ahead64_ != end64_) {
      taken = ahead64_ - ahead.words64;
      hxnr::WordDraws64(draws_.next64, draws_.state).draw(ahead.words64, taken);
    } else if (ahead32_ != end32_) {
      taken = ahead32_ - ahead.words32;
      hxnr::WordDraws32(draws_.next32, draws_.state).draw(ahead.words32, taken);
    } else {
      const bool own = ahead_uniform_ != end_uniform_;
      taken = (own ? ahead_uniform_ : ahead_slot_) - ahead.values;
      const hxnrUniformSlot slot =
          own ? draws_.uniform : uniform_slot(stream_, static_cast<Uniform>(slot_ahead_));
      hxnr::UniformDraws(slot, draws_.state).draw(ahead.values, taken);
    }
    if (2 * taken < ahead.drawn) ahead.run = std::max<int64_t>(ahead.run / 4, 1);
  }
  ahead.given_back = true;
  forget_ahead();
}

// --- Draws

double (*Stream::native_uniform(Uniform slot) const)(void*) { return uniform_slot(stream_, slot); }

void Stream::fill(std::span<std::uint32_t> out) {
  stand();
  detail::draw_checked(live(stream_), "lumashuf::Stream::fill", [&] {
    hxnr::WordDraws32(draws_.next32, draws_.state).draw(out.data(), static_cast<int64_t>(out.size()));
  });
}
void Stream::fill(std::span<std::uint64_t> out) {
  stand();
  detail::draw_checked(live(stream_), "lumashuf::Stream::fill", [&] {
    hxnr::WordDraws64(draws_.next64, draws_.state).draw(out.data(), static_cast<int64_t>(out.size()));
  });
}
void Stream::fill(std::span<double> out) {
  stand();
  detail::draw_checked(live(stream_), "lumashuf::Stream::fill", [&] {
    hxnr::UniformDraws(draws_.uniform, draws_.state).draw(out.data(), static_cast<int64_t>(out.size()));
  });
}
void Stream::fill(std::span<double> out, Uniform slot) {
  stand();
  detail::draw_checked(live(stream_), "lumashuf::Stream::fill", [&] {
    hxnr::UniformDraws(uniform_slot(stream_, slot), draws_.state)
        .draw(out.data(), static_cast<int64_t>(out.size()));
  });
}

// --- What the stream is

std::string Stream::method() const { return method_of(stream_); }
std::string Stream::description() const { return descriptor_of(stream_).description; }
std::uint64_t Stream::seed() const { return live(stream_)->seed; }
std::uint32_t Stream::end_value() const { return live(stream_)->end_value; }
std::uint64_t Stream::key() const { return live(stream_)->key; }
std::uint64_t Stream::counter() const { return live(stream_)->counter; }
MethodInfo Stream::info() const {
  // Every installed method is one of the list's, by its canonical name.
  return detail::method_info(*hxnr::find_method(descriptor_of(stream_).name));
}

// --- State

namespace {

// The lines a dump slot prints, collected instead of sent to the handler.
std::string dump_lines(const Stream& s, hxnrPrintSlot hxnrDescriptor::*slot, const char* name,
                       int count) {
  const hxnrStream* stream = s.handle();
  // Resolved before the services start, so a method without the slot throws before anything is
  // printed.
  const hxnrPrintSlot print = filled(stream, slot, name);
  return on_services(s.settings(), [&] {
    // Lives only as long as the one print call, and take() empties it into the result before it
    // goes.
    standalone::DumpCapture capture;
    print(stream->state, count);
    return capture.take();
  });
}

}  // namespace

std::string Stream::dump32(int count) const {
  return dump_lines(*this, &hxnrDescriptor::print_state32, "print_state32", count);
}
std::string Stream::dump64(int count) const {
  return dump_lines(*this, &hxnrDescriptor::print_state64, "print_state64", count);
}

std::vector<std::byte> Stream::loadable_state() const {
  stand();
  const auto* state = static_cast<const std::byte*>(live(stream_)->state);
  return std::vector<std::byte>(state, state + descriptor_of(stream_).state_bytes);
}

LoadResult Stream::load(std::span<const std::byte> bytes, LoadMode mode) {
  const hxnrDescriptor& d = descriptor_of(stream_);
  const std::string context = "lumashuf::Stream::load: ";
  if (bytes.empty()) return LoadResult::nothing;
  if (!(d.flags & hxnr::kFlagLoadable))
    detail::throw_refusal(context + "the method " + d.name + " cannot load a state");
  if (bytes.size() > static_cast<size_t>(INT32_MAX))
    detail::throw_refusal(context + decimal(bytes.size()) + " bytes are more than the loader takes");
  if (mode == LoadMode::exact && bytes.size() != d.state_bytes)
    detail::throw_refusal(context + decimal(bytes.size()) + " bytes are " +
                                (bytes.size() < d.state_bytes ? "short of" : "more than") +
                                " the state of the method " + d.name + ", " +
                                decimal(d.state_bytes) + " bytes");
  const int32_t options = mode == LoadMode::copy        ? hxnr::kLoadCopyOnly
                          : mode == LoadMode::replicate ? hxnr::kLoadReplicate
                                                        : 0;
  // The loader takes any bytes; a state the method cannot draw from is
  // refused here, and the stream keeps the state it had.
  const std::vector<std::byte> before = working_state();
  const int32_t result = Slots(*this).load_state(bytes, options);
  if (result < 0) detail::throw_refusal(context + "the method " + d.name + " cannot load a state");
  const uint32_t status =
      on_services(settings_, [&] { return hxnr::check_state(stream_, stream_->state); });
  if (status != hxnr::kOk) {
    std::memcpy(stream_->state, before.data(), before.size());
    detail::throw_status(status, context + "the bytes would leave " + d.name +
                                     " in a state it cannot draw from");
  }
  return static_cast<LoadResult>(result);
}

// --- Every slot

Slots Stream::slots() { return Slots(*this); }

void Stream::advance(std::uint64_t words) {
  live(stream_);
  stand();
  const uint32_t status = on_services(settings_, [&] { return hxnradvance(stream_, words); });
  if (status != hxnr::kOk) {
    hxnr::RequestRefusal refusal;
    hxnr::describe_advance_refusal(status, descriptor_of(stream_).name, words, &refusal);
    throw Error(status, "lumashuf::Stream::advance(" + decimal(words) + "): " + refusal.text);
  }
}

// --- Children

namespace {

// The most children made at once: their blocks, the streams around them and
// the list that holds them fit in the largest object a program can make.
constexpr std::size_t kMostChildrenAtOnce =
    PTRDIFF_MAX / (sizeof(hxnrStream) + sizeof(Stream) + sizeof(OwnedStream) + sizeof(hxnrStream*));

}  // namespace

// The rule is the library's (hxnr::make_children); the checks before it are
// made here too, so that each refusal says precisely why.
std::vector<Stream> Stream::children(std::uint64_t first, std::size_t n) const {
  const hxnrDescriptor& d = descriptor_of(stream_);
  const std::string name = d.name;
  const hxnr::Children& rule = hxnr::find_method(d.name)->children;
  if (rule.by == hxnr::ChildrenBy::kRefused)
    throw Error(hxnr::kStatusChildrenRefused, name + " does not spawn children: " + rule.refusal);
  if (first == 0)
    detail::throw_refusal("lumashuf::Stream::children: child 0 of " + name +
                                " would be the stream itself; children count from 1");
  std::vector<Stream> out;
  if (n == 0) return out;
  const uint64_t left = hxnr::children_left(stream_, first);
  if (n > left) {  // only counters run out
    const int bits = hxnr::counter_bits(d);
    const uint64_t largest = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
    const unsigned __int128 last = static_cast<unsigned __int128>(counter()) + first + (n - 1);
    throw Error(hxnr::kStatusChildrenRefused,
                name + " takes counters up to " + decimal(largest) + "; children up to counter " +
                    decimal(last) + " are beyond it (" + decimal(left) +
                    " can be made from child " + decimal(first) + " on)");
  }
  if (n > kMostChildrenAtOnce)
    throw Error(hxnr::kStatusChildrenRefused,
                "lumashuf::Stream::children: " + decimal(n) + " streams of " +
                    decimal(sizeof(hxnrStream)) +
                    " bytes each are more than a program's memory holds (at most " +
                    decimal(kMostChildrenAtOnce) + " at once); ask for fewer at a time");
  std::vector<OwnedStream> blocks;
  std::vector<hxnrStream*> made;
  blocks.reserve(n);
  made.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    blocks.emplace_back(static_cast<hxnrStream*>(standalone::allocate_block(sizeof(hxnrStream))));
    if (!blocks.back()) throw std::bad_alloc();
    made.push_back(blocks.back().get());
  }
  const uint32_t status =
      on_services(settings_, [&] { return hxnr::make_children(stream_, first, n, made.data()); });
  if (status != hxnr::kOk)
    detail::throw_status(status, "lumashuf::Stream::children(" + decimal(first) + ", " +
                                     decimal(n) + ") of " + name);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(Stream(Adopted{blocks[i].release(), settings_, first + i}));
  return out;
}

std::vector<Stream> Stream::spawn(std::size_t n) {
  if (child_number_ != 0)
    throw Error(hxnr::kStatusChildrenRefused,
                "lumashuf::Stream::spawn: this " + method() + " stream is child " +
                    decimal(child_number_) +
                    " of another and does not spawn: its children would repeat its "
                    "siblings'; spawn every task's stream from one parent");
  if (children_given_ == UINT64_MAX)
    throw Error(hxnr::kStatusChildrenRefused, "lumashuf::Stream::spawn: this " + method() +
                                                  " stream has given every child it numbers");
  std::vector<Stream> out = children(children_given_ + 1, n);
  children_given_ += out.size();
  return out;
}

// --- The whole stream as bytes

namespace {

// What save() writes, in this order, the numbers little-endian: the
// header, the method's canonical name (NUL-padded), the seed in use, key,
// counter, end value, children given, child number, the working state's
// length and bytes, and the checksum of everything before it.
constexpr char kSavedKind[8] = {'l', 'u', 'm', 'a', 'S', 'T', 'R', 'M'};
constexpr uint32_t kSavedVersion = 1;
constexpr size_t kSavedName = sizeof(hxnrDescriptor::name);
constexpr size_t kSavedHead = sizeof kSavedKind + 4 + kSavedName + 8 * 3 + 4 + 8 * 2 + 4;
constexpr size_t kSavedChecksum = 8;

// The bytes as little-endian 64-bit words (the last one padded with
// zeros), each mixed into one of four lanes by a multiply and a rotation,
// the lanes and the length then joined and finished by MurmurHash3's
// 64-bit finalizer: a change of any byte changes it, and a working state
// of kilobytes costs a few hundred nanoseconds, which callers that save
// after every call (R's streams) pay.
uint64_t checksum(std::span<const std::byte> bytes) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t lanes[4] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u,
                       0x082EFA98EC4E6C89u};
  const size_t whole = bytes.size() / 8;
  for (size_t i = 0; i < whole; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + 8 * i, 8);
    uint64_t& lane = lanes[i % 4];
    lane = std::rotl((lane ^ word) * kMultiplier, 29);
  }
  uint64_t tail = 0;
  for (size_t i = 8 * whole; i < bytes.size(); ++i)
    tail |= static_cast<uint64_t>(bytes[i]) << (8 * (i - 8 * whole));
  uint64_t h = bytes.size() ^ tail * kMultiplier;
  for (uint64_t lane : lanes) h = std::rotl(h ^ lane, 23) * kMultiplier;
  return hxnr::fmix64(h);
}

void put(std::vector<std::byte>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

uint64_t take(std::span<const std::byte>& in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  in = in.subspan(bytes);
  return value;
}

[[noreturn]] void not_saved(const std::string& why) {
  detail::throw_refusal("lumashuf::Stream::restore: the bytes are not a stream save() made: " +
                        why);
}

}  // namespace

std::vector<std::byte> Stream::save() const {
  stand();
  const hxnrDescriptor& d = descriptor_of(stream_);
  const size_t working = working_bytes(stream_);
  std::vector<std::byte> out;
  out.reserve(kSavedHead + working + kSavedChecksum);
  for (char c : kSavedKind) out.push_back(static_cast<std::byte>(c));
  put(out, kSavedVersion, 4);
  for (size_t i = 0; i < kSavedName; ++i) out.push_back(static_cast<std::byte>(d.name[i]));
  put(out, stream_->seed, 8);
  put(out, stream_->key, 8);
  put(out, stream_->counter, 8);
  put(out, stream_->end_value, 4);
  put(out, children_given_, 8);
  put(out, child_number_, 8);
  put(out, working, 4);
  const auto* state = static_cast<const std::byte*>(stream_->state);
  out.insert(out.end(), state, state + working);
  put(out, checksum(out), 8);
  return out;
}

Stream Stream::restore(std::span<const std::byte> bytes, Settings settings) {
  if (bytes.size() < kSavedHead + kSavedChecksum)
    not_saved(decimal(bytes.size()) + " bytes are fewer than any save holds");
  if (std::memcmp(bytes.data(), kSavedKind, sizeof kSavedKind) != 0) not_saved("no mark of a save");
  std::span<const std::byte> in = bytes.subspan(sizeof kSavedKind);
  const uint64_t version = take(in, 4);
  if (version != kSavedVersion)
    not_saved("version " + decimal(version) + " of the layout, where this library reads " +
              decimal(kSavedVersion));
  const std::span<const std::byte> body = bytes.first(bytes.size() - kSavedChecksum);
  std::span<const std::byte> sum = bytes.last(kSavedChecksum);
  if (take(sum, 8) != checksum(body)) not_saved("they were changed or cut short (checksum)");

  char name[kSavedName + 1] = {};
  std::memcpy(name, in.data(), kSavedName);
  in = in.subspan(kSavedName);
  const hxnr::MethodEntry* method = hxnr::find_method(name);
  if (!method || std::strcmp(method->name(), name) != 0) not_saved("no method is named so");
  const uint64_t seed = take(in, 8), key = take(in, 8), counter = take(in, 8);
  const uint64_t end_value = take(in, 4);
  const uint64_t children_given = take(in, 8), child_number = take(in, 8);
  const uint64_t working = take(in, 4);
  if (working != in.size() - kSavedChecksum) not_saved("the working state's length is not theirs");

  // Made as it was made, then put where it stood. A 32-bit method's seed
  // reaches its state through its low half, which is all a request takes.
  const MethodInfo info = detail::method_info(*method);
  Stream s(method->name(), info.takes_seed() ? seed & info.max_seed : 0, key, counter,
           std::move(settings));
  if (working != working_bytes(s.stream_)) not_saved("the working state is not one of " + s.method());
  s.stream_->seed = seed;
  if (s.end_value() != end_value) not_saved("the end value is not the seed's");
  // Bytes that pass every check above may still hold a state the method is
  // stuck in; it is refused, as a load refuses one.
  const uint32_t status =
      on_services(s.settings_, [&] { return hxnr::check_state(s.stream_, in.data()); });
  if (status != hxnr::kOk)
    detail::throw_status(status, "lumashuf::Stream::restore: the saved state is one " + s.method() +
                                     " cannot draw from");
  std::memcpy(s.stream_->state, in.data(), working);
  s.children_given_ = children_given;
  s.child_number_ = child_number;
  return s;
}

void Stream::restore_in_place(std::span<const std::byte> bytes) {
  const Stream saved = restore(bytes, settings_);
  if (saved.method() != method())
    throw std::invalid_argument("lumashuf::Stream::restore_in_place: a saved stream of " +
                                saved.method() + " cannot be put into a stream of " + method());
  // What was drawn ahead belongs to the state being replaced.
  forget_ahead();
  hxnrcopy(stream_, saved.stream_);
  children_given_ = saved.children_given_;
  child_number_ = saved.child_number_;
  bind();
}

std::vector<std::byte> Stream::working_state() const {
  stand();
  const auto* state = static_cast<const std::byte*>(live(stream_)->state);
  return std::vector<std::byte>(state, state + working_bytes(stream_));
}

std::uint64_t Stream::consumed(std::span<const std::byte> earlier, std::uint64_t fewest,
                               std::uint64_t most) const {
  stand();
  if (earlier.size() != working_bytes(live(stream_)))
    detail::throw_refusal("lumashuf::Stream::consumed: " + decimal(earlier.size()) +
                                " bytes are no working state of the method " + method() + ", " +
                                decimal(working_bytes(stream_)) + " bytes");
  uint64_t words = 0;
  const uint32_t status = on_services(
      settings_, [&] { return hxnrconsumed(stream_, earlier.data(), fewest, most, &words); });
  if (status != hxnr::kOk)
    detail::throw_status(status, "lumashuf::Stream::consumed(" + decimal(fewest) + " to " +
                                     decimal(most) + " words) of " + method());
  return words;
}

// Written out apart from the macro below because this slot takes no state and no argument.
std::int64_t Slots::state_size() const {
  const auto slot = filled(stream_->handle(), &hxnrDescriptor::state_size, "state_size");
  return on_services(stream_->settings(), [&] { return slot(); });
}

// Defines one member of Slots per slot: it checks that the method has the slot, then calls it on
// the state under the stream's settings. What the slot returns is passed back as it is; here an
// int result is not turned into an exception.
#define LUMASHUF_STATE_SLOT(Result, name, Argument)                                        \
  Result Slots::name(Argument value) const {                                               \
    const hxnrStream* s = stream_->handle();                                               \
    const auto slot = filled(s, &hxnrDescriptor::name, #name);                             \
    return on_services(stream_->settings(), [&] { return slot(s->state, value); });       \
  }
LUMASHUF_STATE_SLOT(void, print_state32, int)
LUMASHUF_STATE_SLOT(void, print_state64, int)
LUMASHUF_STATE_SLOT(int, seed32, std::uint32_t)
LUMASHUF_STATE_SLOT(int, seed64, std::uint64_t)
LUMASHUF_STATE_SLOT(int, seed_real, double)
LUMASHUF_STATE_SLOT(int, key32, std::uint32_t)
LUMASHUF_STATE_SLOT(int, key64, std::uint64_t)
LUMASHUF_STATE_SLOT(int, key_real, double)
LUMASHUF_STATE_SLOT(int, substream32, std::uint32_t)
LUMASHUF_STATE_SLOT(int, substream64, std::uint64_t)
LUMASHUF_STATE_SLOT(void, set_position32, std::uint32_t)
LUMASHUF_STATE_SLOT(void, set_position64, std::uint64_t)
#undef LUMASHUF_STATE_SLOT

int Slots::load_state(std::span<const std::byte> bytes, int options) const {
  const hxnrStream* s = stream_->handle();
  const auto slot = filled(s, &hxnrDescriptor::load_state, "load_state");
  // Caps the length at what the slot's int32_t can hold, so a longer span is cut to its first
  // INT32_MAX bytes. Stream::load refuses such a span before it gets here.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
  return on_services(stream_->settings(),
                     [&] { return slot(s->state, bytes.data(), length, options); });
}

// The three draws call the slot directly, without on_services around them, and look it up anew
// each time instead of using draws_.
std::uint32_t Slots::next32() const {
  const hxnrStream* s = stream_->handle();
  return filled(s, &hxnrDescriptor::next32, "next32")(s->state);
}
std::uint64_t Slots::next64() const {
  const hxnrStream* s = stream_->handle();
  return filled(s, &hxnrDescriptor::next64, "next64")(s->state);
}
double Slots::uniform(Uniform slot) const {
  const hxnrStream* s = stream_->handle();
  return uniform_slot(s, slot)(s->state);
}

}  // namespace lumashuf
