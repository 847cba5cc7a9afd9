// The seed, key and substream slots of every method, written once over the
// method's own operations at its native width W (32 or 64 bits):
//   static void seed(State&, W);       // seeds from a final seed word
//   static void key(State&, W);        // applies a nonzero key
//   static void substream(State&, W);  // applies a nonzero counter
// The slots take values of either width, or a real number, and bring them
// to W by one set of rules:
// - seeds: 0 (and a real that is missing, not above 0, infinite or NaN)
//   asks for the automatic seed of width W; a 64-bit seed for a 32-bit method is folded,
//   low half XOR high half, and a fold of 0 is used as 0; a 32-bit seed for
//   a 64-bit method is widened; a real seed goes through hxnrrealseed with
//   the largest value of W as its limit.
// - keys and counters: 0 changes nothing; a 64-bit value for a 32-bit
//   method gives its low half, and a low half of 0 changes nothing; a real
//   key is reduced modulo 2^W with the sign of its remainder, and a
//   remainder of 0 changes nothing. A method whose key is a plain word
//   (kAppliesZeroKey) takes a low half or remainder of 0 as the key 0.
// - results, which no caller reads: 2 for a value taken at width W, 1 for
//   one widened, folded, reduced or real, 0 for a key of 0.
// A slot used by several methods is the one instantiation over the same
// operations: FirstWord<W> below is the seeding of every method whose seed
// is its first state word.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "hxnr/convert.h"
#include "hxnr/descriptor.h"
#include "hxnr/real.h"
#include "hxnr/seed.h"

namespace hxnr {

// Slot results.
inline constexpr int32_t kValueAtWidth = 2;
inline constexpr int32_t kValueConverted = 1;
inline constexpr int32_t kValueZeroKey = 0;

// The word type of an operation void(State&, W).
template <class Operation>
struct ValueWordOf;
template <class State, class W>
struct ValueWordOf<void (*)(State&, W)> {
  using type = W;
  static_assert(std::is_same_v<W, uint32_t> || std::is_same_v<W, uint64_t>);
};
template <class V>
using SeedWord = typename ValueWordOf<decltype(&V::seed)>::type;
template <class V>
using KeyWord = typename ValueWordOf<decltype(&V::key)>::type;
template <class V>
using SubstreamWord = typename ValueWordOf<decltype(&V::substream)>::type;

template <class V>
constexpr bool applies_zero_key() {
  if constexpr (requires { V::kAppliesZeroKey; }) {
    return V::kAppliesZeroKey;
  } else {
    return false;
  }
}

template <class W>
inline constexpr bool kWide = std::is_same_v<W, uint64_t>;

template <class W>
W automatic_seed() {
  if constexpr (kWide<W>) {
    return hxnrautoseed64();
  } else {
    return static_cast<uint32_t>(hxnrautoseed32());
  }
}

inline uint32_t fold64(uint64_t v) { return static_cast<uint32_t>(v ^ (v >> 32)); }

// A real key reduced modulo 2^W: fmod keeps the sign, and a negative
// remainder counts in two's complement. A 64-bit remainder at or below
// -2^63 has no such form and gives the key 0x8000000000000000, as the
// processor's own conversion gives it; NaN and infinities give 0.
template <class W>
W reduced_real_key(double x) {
  if constexpr (kWide<W>) {
    const double r = std::fmod(x, kTwoTo64);
    if (r <= -kTwoTo63) return uint64_t{1} << 63;
    return truncate_unsigned(r);
  } else {
    return static_cast<uint32_t>(truncate_signed(std::fmod(x, kTwoTo32)));
  }
}

// --- Seeds

template <class V>
int32_t seed32(void* state, uint32_t value) {
  using W = SeedWord<V>;
  V::seed(engine_state<V>(state), value != 0 ? W{value} : automatic_seed<W>());
  return kWide<W> ? kValueConverted : kValueAtWidth;
}

template <class V>
int32_t seed64(void* state, uint64_t value) {
  using W = SeedWord<V>;
  if (value == 0) {
    V::seed(engine_state<V>(state), automatic_seed<W>());
  } else if constexpr (kWide<W>) {
    V::seed(engine_state<V>(state), value);
  } else {
    V::seed(engine_state<V>(state), fold64(value));
  }
  return kWide<W> ? kValueAtWidth : kValueConverted;
}

// A real that gives no seed (missing, not above 0, or infinite or NaN,
// which have no fraction to derive one from) asks for the automatic seed,
// never for the seed word 0.
template <class V>
int32_t seed_real(void* state, double x) {
  using W = SeedWord<V>;
  constexpr uint64_t kLimit = kWide<W> ? ~uint64_t{0} : uint64_t{0xFFFFFFFFu};
  const double derived = (is_missing_value(x) || x <= 0) ? 0 : hxnrrealseed(x, kLimit);
  const W word = derived > 0 ? static_cast<W>(truncate_unsigned(derived)) : automatic_seed<W>();
  V::seed(engine_state<V>(state), word);
  return kValueConverted;
}

// --- Keys

template <class V>
int32_t key32(void* state, uint32_t value) {
  using W = KeyWord<V>;
  if (value == 0) return kValueZeroKey;
  V::key(engine_state<V>(state), W{value});
  return kWide<W> ? kValueConverted : kValueAtWidth;
}

template <class V>
int32_t key64(void* state, uint64_t value) {
  using W = KeyWord<V>;
  if (value == 0) return kValueZeroKey;
  if constexpr (kWide<W>) {
    V::key(engine_state<V>(state), value);
    return kValueAtWidth;
  } else {
    const uint32_t low = static_cast<uint32_t>(value);
    if (low != 0 || applies_zero_key<V>()) V::key(engine_state<V>(state), low);
    return kValueConverted;
  }
}

template <class V>
int32_t key_real(void* state, double x) {
  using W = KeyWord<V>;
  if (is_missing_value(x) || x == 0.0) return kValueZeroKey;
  const W key = reduced_real_key<W>(x);
  if (key != 0 || applies_zero_key<V>()) V::key(engine_state<V>(state), key);
  return kValueConverted;
}

// --- Substreams (the stream's counter)

template <class V>
int32_t substream32(void* state, uint32_t value) {
  using W = SubstreamWord<V>;
  if (value != 0) V::substream(engine_state<V>(state), W{value});
  return kWide<W> ? kValueConverted : kValueAtWidth;
}

template <class V>
int32_t substream64(void* state, uint64_t value) {
  using W = SubstreamWord<V>;
  const W word = static_cast<W>(value);  // a 32-bit method takes the low half
  if (word != 0) V::substream(engine_state<V>(state), word);
  return kWide<W> ? kValueAtWidth : kValueConverted;
}

// --- Filling a descriptor

template <class V>
void fill_seed_slots(hxnrDescriptor* d) {
  d->seed32 = seed32<V>;
  d->seed64 = seed64<V>;
  d->seed_real = seed_real<V>;
}

template <class V>
void fill_key_slots(hxnrDescriptor* d) {
  d->key32 = key32<V>;
  d->key64 = key64<V>;
  d->key_real = key_real<V>;
}

template <class V>
void fill_substream_slots(hxnrDescriptor* d) {
  d->substream32 = substream32<V>;
  d->substream64 = substream64<V>;
}

// The seeding of the methods whose seed is their first state word, as it is.
template <class W>
struct FirstWord {
  using State = W;
  static void seed(State& first, W value) { first = value; }
};

}  // namespace hxnr
