// What an engine is, and how its draws become a descriptor's draw and
// conversion slots.
//
// An engine is a type with
//   using State = ...;                                // the method's state layout
//   static inline uint32_t draw32(State&);            // a 32-bit native output,
//   static inline uint64_t draw64(State&);            // a 64-bit one, or both
//   static uint32_t advance(State&, uint64_t words);  // optional: the jump
// Every slot filled from it instantiates the conversions of hxnr/convert.h
// over its draw, so the draw is inlined into each of them. `advance` leaves
// the state as `words` native draws would (32-bit draws where the engine
// has them, else 64-bit ones) and returns a status; a failed advance
// changes nothing.
#pragma once

#include <concepts>
#include <cstdint>

#include "hxnr/convert.h"
#include "hxnr/descriptor.h"
#include "hxnr/processor.h"
#include "interface/status.h"

namespace hxnr {

template <class E>
concept Draws32 = requires(typename E::State& s) {
  { E::draw32(s) } -> std::same_as<uint32_t>;
};
template <class E>
concept Draws64 = requires(typename E::State& s) {
  { E::draw64(s) } -> std::same_as<uint64_t>;
};
template <class E>
concept Engine = Draws32<E> || Draws64<E>;

// next32 and next64 take the native draw of their width where the engine
// has one; otherwise next32 is the high half of a 64-bit draw and next64
// joins two 32-bit draws, the first in the high half.
template <Engine E>
uint32_t next32_of(void* state) {
  auto& s = engine_state<E>(state);
  if constexpr (Draws32<E>) {
    return E::draw32(s);
  } else {
    return static_cast<uint32_t>(E::draw64(s) >> 32);
  }
}

template <Engine E>
uint64_t next64_of(void* state) {
  auto& s = engine_state<E>(state);
  if constexpr (Draws64<E>) {
    return E::draw64(s);
  } else {
    const uint64_t high = E::draw32(s);
    const uint64_t low = E::draw32(s);
    return (high << 32) | low;
  }
}

// The advance of an engine whose steps have no shortcut: the draws
// themselves, their values dropped, on a local copy that the compiler
// keeps in registers. Longer runs than kMostSteppedWords (about twenty
// minutes at a nanosecond a word) are refused rather than left running
// for what would be days or years.
inline constexpr uint64_t kMostSteppedWords = uint64_t{1} << 40;

template <Engine E>
uint32_t step_through(typename E::State& s, uint64_t words) {
  if (words > kMostSteppedWords) return kStatusAdvanceTooFar;
  typename E::State local = s;
  for (uint64_t i = 0; i < words; ++i) {
    if constexpr (Draws32<E>) {
      (void)E::draw32(local);
    } else {
      (void)E::draw64(local);
    }
  }
  s = local;
  return kOk;
}

// An engine's advance as a method's record holds it.
template <class E>
uint32_t advance_words(void* state, uint64_t words) {
  return E::advance(engine_state<E>(state), words);
}

// The advance of the engine on the code path the processor allows, as the
// initializers choose it; both paths leave the same state.
template <class Scalar, class Vector>
uint32_t advance_on_path(void* state, uint64_t words) {
  return processor_paths().avx2 ? advance_words<Vector>(state, words)
                                : advance_words<Scalar>(state, words);
}

// Fills next32, next64, every conversion family the engine has, and the
// default and scaled uniforms of its widest output: u64_open_reject and
// u64_closed over a 64-bit draw, else u32_open_reject and u32_closed_open.
template <Engine E>
void fill_draws(hxnrDescriptor* d) {
  d->next32 = next32_of<E>;
  d->next64 = next64_of<E>;
  if constexpr (Draws32<E>) {
    d->u32_open_reject = u32_open_reject<E>;
    d->u32_open_mid = u32_open_mid<E>;
    d->u32_open_closed = u32_open_closed<E>;
    d->u32_closed_open = u32_closed_open<E>;
    d->u32_closed = u32_closed<E>;
    d->uniform = u32_open_reject<E>;
    d->uniform_scaled = u32_closed_open<E>;
  }
  if constexpr (Draws64<E>) {
    d->u53_open_reject = u53_open_reject<E>;
    d->u53_open_odd = u53_open_odd<E>;
    d->u53_open_closed = u53_open_closed<E>;
    d->u53_closed_open = u53_closed_open<E>;
    d->u53_closed = u53_closed<E>;
    d->u64_open_reject = u64_open_reject<E>;
    d->u64_open_odd = u64_open_odd<E>;
    d->u64_open_closed = u64_open_closed<E>;
    d->u64_closed_open = u64_closed_open<E>;
    d->u64_closed = u64_closed<E>;
    d->uniform_full = uniform_full<E>;
    d->uniform = u64_open_reject<E>;
    d->uniform_scaled = u64_closed<E>;
  }
}

}  // namespace hxnr
