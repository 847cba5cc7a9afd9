// The random stream: one host block holding the stream record, its embedded
// descriptor and the method's state area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hxnr/descriptor.h"
#include "hxnr/registry.h"

namespace hxnr {
inline constexpr uint64_t kHeadMarker = 123456789;
inline constexpr uint64_t kTailMarker = 987654321;
inline constexpr uint64_t kStreamRequestWide = kSelectWideName;  // method_request is UTF-16
inline constexpr uint64_t kStreamAnnounced = 0x2;
inline constexpr uint64_t kStreamAnnounceDue = 0x4;
inline constexpr size_t kStateAreaBytes = 2512;
}  // namespace hxnr

extern "C" {
struct hxnrStream {
  uint64_t head_marker;
  char16_t method_label[16];
  uint64_t seed;
  uint64_t key;
  uint64_t counter;
  uint64_t stream_flags;
  uint32_t status;
  uint8_t initialized;
  // Where the installed method stands in the one list of methods
  // (hxnr/methods.h), set as it is installed, so that what a method's
  // record says of it is found without looking its name up: its family's
  // place from 1 (0: none known) and its place within the family. Kept in
  // what was padding, so no offset moves.
  uint8_t installed_family;
  uint8_t installed_member;
  // 1 when the installed method's record says its draws can fail (the
  // hardware method's), read before and after every run of draws.
  uint8_t draws_may_fail;
  int64_t working_size;
  void* state;
  hxnrUniformSlot uniform;
  hxnrDescriptor* descriptor;
  uint32_t end_value;
  uint64_t tail_marker;
  const void* method_request;
  double real_seed;
  double real_key;
  hxnrDescriptor embedded;
  alignas(16) unsigned char state_area[hxnr::kStateAreaBytes];
};
}

static_assert(offsetof(hxnrStream, method_label) == 8);
static_assert(offsetof(hxnrStream, seed) == 40);
static_assert(offsetof(hxnrStream, stream_flags) == 64);
static_assert(offsetof(hxnrStream, status) == 72);
static_assert(offsetof(hxnrStream, initialized) == 76);
static_assert(offsetof(hxnrStream, installed_family) == 77);
static_assert(offsetof(hxnrStream, installed_member) == 78);
static_assert(offsetof(hxnrStream, draws_may_fail) == 79);
static_assert(offsetof(hxnrStream, working_size) == 80);
static_assert(offsetof(hxnrStream, state) == 88);
static_assert(offsetof(hxnrStream, uniform) == 96);
static_assert(offsetof(hxnrStream, descriptor) == 104);
static_assert(offsetof(hxnrStream, end_value) == 112);
static_assert(offsetof(hxnrStream, tail_marker) == 120);
static_assert(offsetof(hxnrStream, method_request) == 128);
static_assert(offsetof(hxnrStream, real_seed) == 136);
static_assert(offsetof(hxnrStream, real_key) == 144);
static_assert(offsetof(hxnrStream, embedded) == 152);
static_assert(offsetof(hxnrStream, state_area) == 592);
static_assert(sizeof(hxnrStream) == 592 + 2512);

// Allocates and initializes a stream; null only when memory is not available.
hxnrStream* hxnrcreate(uint64_t seed, uint64_t key);
namespace hxnr {
// The block hxnrcreate starts from: zero-filled, descriptor and state
// pointers set, nothing installed. A caller sets the method request and the
// numbers, and its first hxnrinit installs the method asked for at once.
// Null when memory is not available.
hxnrStream* new_stream();

// Draws that fail. The hardware method's draws can get no number (the
// processor refuses its every attempt, or the host no longer offers the
// instruction); such a draw gives 0, marks the stream's state, and every
// later draw gives 0 at once, until the mark is cleared. Both checks give
// hxnr::kOk, or kStatusDrawsFailed with error 0x8C7FE821 naming the method;
// for every other method they give kOk and draw nothing.
// Before a run of draws: clears the mark and draws once, so that a source
// that does not answer is found before any value is used.
uint32_t check_draws(hxnrStream* stream);
// After a run of draws: whether any of them failed since the last check.
uint32_t draws_status(const hxnrStream* stream);
// Whether the stream's draws are sure to give numbers, read from the record
// in two loads: the installed method's draws cannot fail, and the
// descriptor still holds a method that repeats its sequence (one filled
// since by the hardware method, behind the stream's back, is checked).
inline bool draws_cannot_fail(const hxnrStream* stream) {
  return stream && !stream->draws_may_fail && stream->descriptor &&
         (stream->descriptor->flags & kFlagDeterministic);
}
// A run of draws (returning a status) between the two checks: the status of
// the check before when its draw failed (the run is not made), else the
// run's own when it failed, else the check's after. Draws that cannot fail
// are run without the checks, inline.
template <class Run>
[[gnu::always_inline]] inline uint32_t with_draws_checked(hxnrStream* stream, Run run) {
  if (draws_cannot_fail(stream)) [[likely]]
    return run();
  if (const uint32_t failed = check_draws(stream)) return failed;
  const uint32_t status = run();
  return status != 0 ? status : draws_status(stream);
}

// Whether `state`, a working state for the stream's installed method (its
// own, or bytes about to become it, aligned or not), is one the method can
// draw from, as the method's record says (MethodEntry::usable_state):
// hxnr::kOk, or kStatusStateUnusable with error 0x8C7FE831 naming the
// method. A caller that loads bytes into a stream or restores a working
// state asks this before it keeps the state.
uint32_t check_state(const hxnrStream* stream, const void* state);
}  // namespace hxnr
// (Re)initializes: method, seed, key, announcement, apply, end value, uniform.
uint32_t hxnrinit(hxnrStream* stream);
// Seeds the state and applies counter and key.
uint32_t hxnrapply(hxnrStream* stream);

// Makes `to` a stream that goes on from where `from` stands, independently:
// the whole block, with the record's pointers into its own block (the
// descriptor, the state, the installed method's name) moved to the copy's.
void hxnrcopy(hxnrStream* to, const hxnrStream* from);

namespace hxnr {

// The record of the stream's installed method, without a lookup by name
// while the descriptor still holds the method that installing it put there;
// null when no method of the list is installed.
const MethodEntry* installed_method(const hxnrStream* stream);

// Without counter slots, key and counter share one word: the key above the
// counter's bits, which limits the key to what is left.
inline constexpr int kPackedCounterBits64 = 43;
inline constexpr int kPackedCounterBits32 = 21;
inline constexpr uint64_t kPackedKeyLimit64 = 0xFFFFF;  // 2^20 - 1, one bit short of what is left
inline constexpr uint64_t kPackedKeyLimit32 = 1023;     // 2^(32-21) - 1, as the packed value is 32 bits

// How many low bits of the stream's counter reach the method's state: the
// width of its substream slot, the share of the packed key word below the
// key, or 0 for a method that takes neither. Higher bits are lost.
int counter_bits(uint32_t flags, int32_t seed_bits);
inline int counter_bits(const hxnrDescriptor& d) { return counter_bits(d.flags, d.seed_bits); }

// The largest key a stream of the method takes: its max_key where the
// counter has a slot of its own, else the smaller of max_key and the packed
// word's share above the counter (kPackedKeyLimit64 or kPackedKeyLimit32);
// 0 for a method without keys.
uint64_t key_limit(uint32_t flags, int32_t seed_bits, uint64_t max_key);
inline uint64_t key_limit(const hxnrDescriptor& d) {
  return key_limit(d.flags, d.seed_bits, d.max_key);
}

}  // namespace hxnr
