// The uniform conversions every method shares, written once over an
// engine's inline draw (see hxnr/engine.h), so that each method gets all of
// them by instantiation with its draw inlined into every one. The u32_*
// family reads E::draw32, the u53_*, u64_* and uniform_full family E::draw64.
//
// Conversions to the nearest double are exact integer-to-double steps
// followed by one rounding, and every scaling is an exact power of two.
#pragma once

#include <bit>
#include <cstdint>

#include "hxnr/real.h"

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

// The state block a slot receives, as the engine's own state.
template <class Engine>
inline typename Engine::State& engine_state(void* state) {
  return *static_cast<typename Engine::State*>(state);
}

// The nearest double of x, ties to even, without the compiler's branch on
// the top bit (which random words make unpredictable) and without integer
// conversions: each half is put in the mantissa of a power of two (2^84 for
// the high half, 2^52 for the low), the high one less both powers is exact,
// and the one addition rounds once.
inline constexpr uint64_t kHighHalfBias = 0x4530000000000000ull;  // 2^84
inline constexpr uint64_t kLowHalfBias = 0x4330000000000000ull;   // 2^52
inline double nearest_double(uint64_t x) {
  const double high = std::bit_cast<double>(kHighHalfBias | (x >> 32)) - (0x1p84 + 0x1p52);
  return high + std::bit_cast<double>(kLowHalfBias | (x & 0xFFFFFFFFu));
}
// The nearest double of x + 1, without the overflow of x + 1 at 2^64 - 1:
// the low half plus one is exact.
inline double nearest_double_plus_one(uint64_t x) {
  const double high = std::bit_cast<double>(kHighHalfBias | (x >> 32)) - (0x1p84 + 0x1p52);
  return high + (std::bit_cast<double>(kLowHalfBias | (x & 0xFFFFFFFFu)) + 1.0);
}

// --- The rejecting conversions, as rules on one word: a value draws words
// until one is accepted and takes its value, or gives the fallback after
// kDraws words. A word is accepted exactly when its value lies inside
// (0, 1), which the bulk forms check on values converted in advance. The slots below apply a rule to one value's draws; the bulk
// forms (hxnr/bulk.h) to a run of words made in advance.

// A zero word is drawn again, at most 99 words in all; 99 zeros give 0.0.
struct OpenReject32 {
  using Word = uint32_t;
  static constexpr int kDraws = kRejectDraws;
  static constexpr double kFallback = 0.0;
  static bool accepts(uint32_t x) { return x != 0; }
  static double value(uint32_t x) { return static_cast<double>(x) * 0x1p-32; }
};

// Likewise for a word whose top 53 bits are zero.
struct OpenReject53 {
  using Word = uint64_t;
  static constexpr int kDraws = kRejectDraws;
  static constexpr double kFallback = 0.0;
  static bool accepts(uint64_t x) { return (x >> 11) != 0; }
  static double value(uint64_t x) { return static_cast<double>(static_cast<int64_t>(x >> 11)) * 0x1p-53; }
};

// 0 and the outputs whose value rounds to 1.0 (kTopOutputs and above) are
// rejected by one compare of the word, before any conversion.
struct OpenReject64 {
  using Word = uint64_t;
  static constexpr int kDraws = kOpenRejectLimit;
  static constexpr double kFallback = kOpenRejectFallback;
  static bool accepts(uint64_t x) { return x - 1 < kTopOutputs - 1; }
  static double value(uint64_t x) { return nearest_double(x) * 0x1p-64; }
};

template <class Rule, class Draw>
[[gnu::always_inline]] inline double draw_until_accepted(Draw draw) {
  for (int drawn = 0; drawn < Rule::kDraws; ++drawn) {
    const typename Rule::Word x = draw();
    if (Rule::accepts(x)) [[likely]]
      return Rule::value(x);
  }
  return Rule::kFallback;
}

// --- 32-bit conversions.

template <class Engine>
double u32_open_reject(void* state) {
  auto& s = engine_state<Engine>(state);
  return draw_until_accepted<OpenReject32>([&] { return Engine::draw32(s); });
}

template <class Engine>
double u32_open_mid(void* state) {
  return (static_cast<double>(Engine::draw32(engine_state<Engine>(state))) + 0.5) * 0x1p-32;
}

template <class Engine>
double u32_open_closed(void* state) {
  return (static_cast<double>(Engine::draw32(engine_state<Engine>(state))) + 1.0) * 0x1p-32;
}

template <class Engine>
double u32_closed_open(void* state) {
  return static_cast<double>(Engine::draw32(engine_state<Engine>(state))) * 0x1p-32;
}

template <class Engine>
double u32_closed(void* state) {
  uint64_t x = Engine::draw32(engine_state<Engine>(state));
  return static_cast<double>(static_cast<int64_t>(x + (x & 1))) * 0x1p-32;
}

// --- 53-bit conversions.

template <class Engine>
double u53_open_reject(void* state) {
  auto& s = engine_state<Engine>(state);
  return draw_until_accepted<OpenReject53>([&] { return Engine::draw64(s); });
}

template <class Engine>
double u53_open_odd(void* state) {
  uint64_t m = (Engine::draw64(engine_state<Engine>(state)) >> 11) | 1;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_open_closed(void* state) {
  uint64_t m = (Engine::draw64(engine_state<Engine>(state)) >> 11) + 1;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_closed_open(void* state) {
  uint64_t m = Engine::draw64(engine_state<Engine>(state)) >> 11;
  return static_cast<double>(static_cast<int64_t>(m)) * 0x1p-53;
}

template <class Engine>
double u53_closed(void* state) {
  uint64_t m = Engine::draw64(engine_state<Engine>(state)) >> 11;
  return static_cast<double>(static_cast<int64_t>(m + (m & 1))) * 0x1p-53;
}

// --- 64-bit conversions.

template <class Engine>
double u64_open_reject(void* state) {
  auto& s = engine_state<Engine>(state);
  return draw_until_accepted<OpenReject64>([&] { return Engine::draw64(s); });
}

template <class Engine>
double u64_open_odd(void* state) {
  uint64_t y = Engine::draw64(engine_state<Engine>(state)) | 1;
  if (y >= kTopOutputs) y <<= kTopShift;
  return nearest_double(y) * 0x1p-64;
}

template <class Engine>
double u64_open_closed(void* state) {
  return nearest_double_plus_one(Engine::draw64(engine_state<Engine>(state))) * 0x1p-64;
}

template <class Engine>
double u64_closed_open(void* state) {
  uint64_t y = Engine::draw64(engine_state<Engine>(state));
  if (y >= kTopOutputs) y <<= kTopShift;
  return nearest_double(y) * 0x1p-64;
}

template <class Engine>
double u64_closed(void* state) {
  return nearest_double(Engine::draw64(engine_state<Engine>(state))) * 0x1p-64;
}

// Every mantissa bit random however small the value: whole zero words move
// the exponent down by 64, leading zero bits are refilled from one more
// draw, and the low bit is forced so that the rounding never sees a tie.
template <class Engine>
double uniform_full(void* state) {
  auto& s = engine_state<Engine>(state);
  int n = -64;
  uint64_t a = Engine::draw64(s);
  while (a == 0) {  // ends: n passes the smallest exponent after 16 zero draws
    n -= 64;
    if (n < kFullMinExponent) return 0.0;
    a = Engine::draw64(s);
  }
  int k = std::countl_zero(a);
  if (k > 0) {
    n -= k;
    uint64_t b = Engine::draw64(s);
    a = (a << k) | (b >> (64 - k));
  }
  return scale_pow2(nearest_double(a | 1), n);
}

}  // namespace hxnr
