// The uniform conversions every method shares, written once over an engine's
// inline draw, and the helpers that fill a descriptor's draw and conversion
// slots from an engine, so that each method gets all of them by
// instantiation, with its draw inlined into every conversion.
//
// An engine is a type with
//   using State = ...;                        // the method's state layout
//   static inline uint32_t draw(State&);      // a 32-bit native engine, or
//   static inline uint64_t draw(State&);      // a 64-bit native engine
//
// Conversions to the nearest double are exact integer-to-double steps
// followed by one rounding, and every scaling is an exact power of two.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "hxnr/descriptor.h"
#include "hxnr/seed.h"

namespace hxnr {

// The rejecting 32- and 53-bit forms give up after this many draws in all.
inline constexpr int kRejectDraws = 99;
// The 1024 largest 64-bit outputs, whose nearest double times 2^-64 is 1.0.
inline constexpr uint64_t kTopOutputs = 0xFFFFFFFFFFFFFC00ull;
inline constexpr int kTopShift = 54;  // moves their low 10 bits to the top
// u64_open_reject rejects a draw with probability 1025 / 2^64, so even two
// rejections in a row (about 3e-33) never happen on a working generator; a
// state that keeps producing rejected outputs is broken, and after this many
// rejections in one call the conversion stops with kOpenRejectFallback, the
// value of the smallest nonzero output, which keeps the result inside (0,1).
inline constexpr int kOpenRejectLimit = 1 << 16;
inline constexpr double kOpenRejectFallback = 0x1p-64;
// uniform_full gives +0.0 once the exponent would fall below this.
inline constexpr int kFullMinExponent = -1074;

template <class Engine>
using EngineOutput = decltype(Engine::draw(std::declval<typename Engine::State&>()));
template <class Engine>
inline constexpr bool kNative32 = std::is_same_v<EngineOutput<Engine>, uint32_t>;
template <class Engine>
inline constexpr bool kNative64 = std::is_same_v<EngineOutput<Engine>, uint64_t>;

template <class Engine>
inline typename Engine::State& engine_state(void* state) {
  return *static_cast<typename Engine::State*>(state);
}

// The nearest double of x, ties to even: both halves convert exactly and
// the one addition rounds once. Unlike the compiler's unsigned conversion
// this has no branch on the top bit.
inline double nearest_double(uint64_t x) {
  return static_cast<double>(static_cast<int64_t>(x >> 32)) * 0x1p32 +
         static_cast<double>(static_cast<int64_t>(x & 0xFFFFFFFFu));
}
// The nearest double of x + 1, without the overflow of x + 1 at 2^64 - 1.
inline double nearest_double_plus_one(uint64_t x) {
  return static_cast<double>(static_cast<int64_t>(x >> 32)) * 0x1p32 +
         (static_cast<double>(static_cast<int64_t>(x & 0xFFFFFFFFu)) + 1.0);
}

// --- Native draws as slots.

template <class Engine>
uint32_t next32_of(void* state) {
  auto& s = engine_state<Engine>(state);
  if constexpr (kNative32<Engine>) {
    return Engine::draw(s);
  } else {
    return static_cast<uint32_t>(Engine::draw(s) >> 32);
  }
}

template <class Engine>
uint64_t next64_of(void* state) {
  auto& s = engine_state<Engine>(state);
  if constexpr (kNative32<Engine>) {
    uint64_t high = Engine::draw(s);  // the first draw is the high half
    uint64_t low = Engine::draw(s);
    return (high << 32) | low;
  } else {
    return Engine::draw(s);
  }
}

// --- 32-bit conversions.

template <class Engine>
double u32_open_reject(void* state) {
  static_assert(kNative32<Engine>);
  auto& s = engine_state<Engine>(state);
  uint32_t x = Engine::draw(s);
  for (int drawn = 1; x == 0 && drawn < kRejectDraws; ++drawn) x = Engine::draw(s);
  return static_cast<double>(x) * 0x1p-32;
}

template <class Engine>
double u32_open_mid(void* state) {
  static_assert(kNative32<Engine>);
  return (static_cast<double>(Engine::draw(engine_state<Engine>(state))) + 0.5) * 0x1p-32;
}

template <class Engine>
double u32_open_closed(void* state) {
  static_assert(kNative32<Engine>);
  return (static_cast<double>(Engine::draw(engine_state<Engine>(state))) + 1.0) * 0x1p-32;
}

template <class Engine>
double u32_closed_open(void* state) {
  static_assert(kNative32<Engine>);
  return static_cast<double>(Engine::draw(engine_state<Engine>(state))) * 0x1p-32;
}

template <class Engine>
double u32_closed(void* state) {
  static_assert(kNative32<Engine>);
  uint64_t x = Engine::draw(engine_state<Engine>(state));
  return static_cast<double>(static_cast<int64_t>(x + (x & 1))) * 0x1p-32;
}

// --- 53-bit conversions.

template <class Engine>
double u53_open_reject(void* state) {
  static_assert(kNative64<Engine>);
  auto& s = engine_state<Engine>(state);
  uint64_t m = Engine::draw(s) >> 11;
  for (int drawn = 1; m == 0 && drawn < kRejectDraws; ++drawn) m = Engine::draw(s) >> 11;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_open_odd(void* state) {
  static_assert(kNative64<Engine>);
  uint64_t m = (Engine::draw(engine_state<Engine>(state)) >> 11) | 1;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_open_closed(void* state) {
  static_assert(kNative64<Engine>);
  uint64_t m = (Engine::draw(engine_state<Engine>(state)) >> 11) + 1;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_closed_open(void* state) {
  static_assert(kNative64<Engine>);
  uint64_t m = Engine::draw(engine_state<Engine>(state)) >> 11;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_closed(void* state) {
  static_assert(kNative64<Engine>);
  uint64_t m = Engine::draw(engine_state<Engine>(state)) >> 11;
  return static_cast<double>(static_cast<int64_t>(m + (m & 1))) * 0x1p-53;
}

// --- 64-bit conversions.

template <class Engine>
double u64_open_reject(void* state) {
  static_assert(kNative64<Engine>);
  auto& s = engine_state<Engine>(state);
  for (int rejected = 0; rejected < kOpenRejectLimit; ++rejected) {
    uint64_t x = Engine::draw(s);
    if (x == 0) continue;
    double r = nearest_double(x) * 0x1p-64;
    if (r != 1.0) return r;
  }
  return kOpenRejectFallback;
}

template <class Engine>
double u64_open_odd(void* state) {
  static_assert(kNative64<Engine>);
  uint64_t y = Engine::draw(engine_state<Engine>(state)) | 1;
  if (y >= kTopOutputs) y <<= kTopShift;
  return nearest_double(y) * 0x1p-64;
}

template <class Engine>
double u64_open_closed(void* state) {
  static_assert(kNative64<Engine>);
  return nearest_double_plus_one(Engine::draw(engine_state<Engine>(state))) * 0x1p-64;
}

template <class Engine>
double u64_closed_open(void* state) {
  static_assert(kNative64<Engine>);
  uint64_t y = Engine::draw(engine_state<Engine>(state));
  if (y >= kTopOutputs) y <<= kTopShift;
  return nearest_double(y) * 0x1p-64;
}

template <class Engine>
double u64_closed(void* state) {
  static_assert(kNative64<Engine>);
  return nearest_double(Engine::draw(engine_state<Engine>(state))) * 0x1p-64;
}

// Every mantissa bit random however small the value: whole zero words move
// the exponent down by 64, leading zero bits are refilled from one more
// draw, and the low bit is forced so that the rounding never sees a tie.
template <class Engine>
double uniform_full(void* state) {
  static_assert(kNative64<Engine>);
  auto& s = engine_state<Engine>(state);
  int n = -64;
  uint64_t a = Engine::draw(s);
  while (a == 0) {
    n -= 64;
    if (n < kFullMinExponent) return 0.0;
    a = Engine::draw(s);
  }
  int k = std::countl_zero(a);
  if (k > 0) {
    n -= k;
    uint64_t b = Engine::draw(s);
    a = (a << k) | (b >> (64 - k));
  }
  return scale_pow2(nearest_double(a | 1), n);
}

// --- Filling a descriptor.

// The u32_* slots of a 32-bit engine.
template <class Engine>
void fill_conversions32(hxnrDescriptor* d) {
  d->u32_open_reject = u32_open_reject<Engine>;
  d->u32_open_mid = u32_open_mid<Engine>;
  d->u32_open_closed = u32_open_closed<Engine>;
  d->u32_closed_open = u32_closed_open<Engine>;
  d->u32_closed = u32_closed<Engine>;
}

// The u53_*, u64_* and uniform_full slots of a 64-bit engine.
template <class Engine>
void fill_conversions64(hxnrDescriptor* d) {
  d->u53_open_reject = u53_open_reject<Engine>;
  d->u53_open_odd = u53_open_odd<Engine>;
  d->u53_open_closed = u53_open_closed<Engine>;
  d->u53_closed_open = u53_closed_open<Engine>;
  d->u53_closed = u53_closed<Engine>;
  d->u64_open_reject = u64_open_reject<Engine>;
  d->u64_open_odd = u64_open_odd<Engine>;
  d->u64_open_closed = u64_open_closed<Engine>;
  d->u64_closed_open = u64_closed_open<Engine>;
  d->u64_closed = u64_closed<Engine>;
  d->uniform_full = uniform_full<Engine>;
}

// A 32-bit native method: both draws, the default and scaled uniforms, and
// the u32_* family.
template <class Engine>
void fill_native32(hxnrDescriptor* d) {
  static_assert(kNative32<Engine>);
  d->next32 = next32_of<Engine>;
  d->next64 = next64_of<Engine>;
  d->uniform = u32_open_reject<Engine>;
  d->uniform_scaled = u32_closed_open<Engine>;
  fill_conversions32<Engine>(d);
}

// A 64-bit native method: both draws, the default and scaled uniforms, and
// the u53_*, u64_* and uniform_full family.
template <class Engine>
void fill_native64(hxnrDescriptor* d) {
  static_assert(kNative64<Engine>);
  d->next32 = next32_of<Engine>;
  d->next64 = next64_of<Engine>;
  d->uniform = u64_open_reject<Engine>;
  d->uniform_scaled = u64_closed<Engine>;
  fill_conversions64<Engine>(d);
}

}  // namespace hxnr
