// The uniform conversions every method shares, written once over an
// engine's inline draw (see hxnr/engine.h), so that each method gets all of
// them by instantiation with its draw inlined into every one. The u32_*
// family reads E::draw32, the u53_*, u64_* and uniform_full family E::draw64.
//
// Conversions to the nearest double are exact integer-to-double steps
// followed by one rounding, and every scaling is an exact power of two.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Keeps the stores before it apart from those after it, at no cost in
// instructions. A draw that writes two adjacent state words may otherwise
// have them joined into one vector store, and the next draw's loads of the
// single words then wait for that store to reach the cache: the processor
// forwards a stored word to a load of the same word, not a part of a wider
// store. A fence for signal handlers orders only what the compiler emits.
[[gnu::always_inline]] inline void keep_stores_apart() {
  std::atomic_signal_fence(std::memory_order_release);
}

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

// The nearest double of x times 2^-64, the value of every 64-bit
// conversion, in fewer operations: the top 53 bits and the low 11 convert
// exactly as signed integers, each scaled exactly, and the one addition
// rounds once, ties to even. The conversions of the top bits are those of
// the plain (x >> 11) * 2^-53.
inline constexpr int kLowBits = 11;
inline constexpr uint64_t kLowMask = (uint64_t{1} << kLowBits) - 1;
inline double unit_nearest(uint64_t x) {
  return static_cast<double>(static_cast<int64_t>(x >> kLowBits)) * 0x1p-53 +
         static_cast<double>(static_cast<int32_t>(x & kLowMask)) * 0x1p-64;
}
// The same value in operations a run of words can make in vectors, which
// have no conversion of a 64-bit integer on the baseline processor: the
// nearest double of x, scaled exactly. The bulk forms take it for runs.
inline double unit_in_bulk(uint64_t x) { return nearest_double(x) * 0x1p-64; }
// The same for x + 1: the low bits plus one (at most 2^11) stay exact.
inline double unit_nearest_plus_one(uint64_t x) {
  return static_cast<double>(static_cast<int64_t>(x >> kLowBits)) * 0x1p-53 +
         static_cast<double>(static_cast<int32_t>(x & kLowMask) + 1) * 0x1p-64;
}

// The value of a whole number below 2^53 times 2^-53, exact, in operations
// a run of words makes in vectors (as unit_in_bulk).
inline double bits53_in_bulk(uint64_t m) { return nearest_double(m) * 0x1p-53; }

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
  static double in_bulk(uint64_t x) { return bits53_in_bulk(x >> 11); }
};

// 0 and the outputs whose value rounds to 1.0 (kTopOutputs and above) are
// rejected by one compare of the word, before any conversion.
struct OpenReject64 {
  using Word = uint64_t;
  static constexpr int kDraws = kOpenRejectLimit;
  static constexpr double kFallback = kOpenRejectFallback;
  static bool accepts(uint64_t x) { return x - 1 < kTopOutputs - 1; }
  static double value(uint64_t x) { return unit_nearest(x); }
  static double in_bulk(uint64_t x) { return unit_in_bulk(x); }
};

// The first word is almost always accepted, and is taken outside the loop
// of the others, whose count stays out of the common path.
template <class Rule, class Draw>
[[gnu::always_inline]] inline double draw_until_accepted(Draw draw) {
  const typename Rule::Word first = draw();
  if (Rule::accepts(first)) [[likely]]
    return Rule::value(first);
  for (int drawn = 1; drawn < Rule::kDraws; ++drawn) {
    const typename Rule::Word x = draw();
    if (Rule::accepts(x)) return Rule::value(x);
  }
  return Rule::kFallback;
}

// --- The conversions that take one word per value, as rules on that word,
// which the slots below apply to one draw and the bulk forms (hxnr/bulk.h)
// to a run of words.

struct OpenMid32 {
  using Word = uint32_t;
  static double value(uint32_t x) { return (static_cast<double>(x) + 0.5) * 0x1p-32; }
};
struct OpenClosed32 {
  using Word = uint32_t;
  static double value(uint32_t x) { return (static_cast<double>(x) + 1.0) * 0x1p-32; }
};
struct ClosedOpen32 {
  using Word = uint32_t;
  static double value(uint32_t x) { return static_cast<double>(x) * 0x1p-32; }
};
struct Closed32 {
  using Word = uint32_t;
  static double value(uint32_t word) {
    const uint64_t x = word;
    return static_cast<double>(static_cast<int64_t>(x + (x & 1))) * 0x1p-32;
  }
};

// The 53-bit rules: a whole number m of at most 53 bits from the word,
// times 2^-53 (m is 2^53 only for u53_open_closed and u53_closed, exact
// all the same).
struct OpenOdd53 {
  using Word = uint64_t;
  static uint64_t bits(uint64_t x) { return (x >> 11) | 1; }
  static double value(uint64_t x) { return static_cast<double>(static_cast<int64_t>(bits(x))) * 0x1p-53; }
  static double in_bulk(uint64_t x) { return bits53_in_bulk(bits(x)); }
};
struct OpenClosed53 {
  using Word = uint64_t;
  static uint64_t bits(uint64_t x) { return (x >> 11) + 1; }
  static double value(uint64_t x) { return static_cast<double>(static_cast<int64_t>(bits(x))) * 0x1p-53; }
  static double in_bulk(uint64_t x) { return bits53_in_bulk(bits(x)); }
};
struct ClosedOpen53 {
  using Word = uint64_t;
  static uint64_t bits(uint64_t x) { return x >> 11; }
  static double value(uint64_t x) { return static_cast<double>(static_cast<int64_t>(bits(x))) * 0x1p-53; }
  static double in_bulk(uint64_t x) { return bits53_in_bulk(bits(x)); }
};
struct Closed53 {
  using Word = uint64_t;
  static uint64_t bits(uint64_t x) {
    const uint64_t m = x >> 11;
    return m + (m & 1);
  }
  static double value(uint64_t x) { return static_cast<double>(static_cast<int64_t>(bits(x))) * 0x1p-53; }
  static double in_bulk(uint64_t x) { return bits53_in_bulk(bits(x)); }
};

struct OpenOdd64 {
  using Word = uint64_t;
  static uint64_t word(uint64_t x) {
    const uint64_t y = x | 1;
    return y >= kTopOutputs ? y << kTopShift : y;
  }
  static double value(uint64_t x) { return unit_nearest(word(x)); }
  static double in_bulk(uint64_t x) { return unit_in_bulk(word(x)); }
};
struct OpenClosed64 {
  using Word = uint64_t;
  static double value(uint64_t x) { return unit_nearest_plus_one(x); }
};
struct ClosedOpen64 {
  using Word = uint64_t;
  static uint64_t word(uint64_t x) { return x >= kTopOutputs ? x << kTopShift : x; }
  static double value(uint64_t x) { return unit_nearest(word(x)); }
  static double in_bulk(uint64_t x) { return unit_in_bulk(word(x)); }
};
struct Closed64 {
  using Word = uint64_t;
  static double value(uint64_t x) { return unit_nearest(x); }
  static double in_bulk(uint64_t x) { return unit_in_bulk(x); }
};

// A rule's value in a run of words: its form for runs where it has one.
template <class Rule>
[[gnu::always_inline]] inline double value_in_bulk(typename Rule::Word x) {
  if constexpr (requires { Rule::in_bulk(x); }) {
    return Rule::in_bulk(x);
  } else {
    return Rule::value(x);
  }
}

// A rule applied to the next draw of its width.
template <class Rule, class Engine>
[[gnu::always_inline]] inline double convert_draw(void* state) {
  auto& s = engine_state<Engine>(state);
  if constexpr (sizeof(typename Rule::Word) == 8) {
    return Rule::value(Engine::draw64(s));
  } else {
    return Rule::value(Engine::draw32(s));
  }
}

// --- 32-bit conversions.

template <class Engine>
double u32_open_reject(void* state) {
  auto& s = engine_state<Engine>(state);
  return draw_until_accepted<OpenReject32>([&] { return Engine::draw32(s); });
}

template <class Engine>
double u32_open_mid(void* state) {
  return convert_draw<OpenMid32, Engine>(state);
}

template <class Engine>
double u32_open_closed(void* state) {
  return convert_draw<OpenClosed32, Engine>(state);
}

template <class Engine>
double u32_closed_open(void* state) {
  return convert_draw<ClosedOpen32, Engine>(state);
}

template <class Engine>
double u32_closed(void* state) {
  return convert_draw<Closed32, Engine>(state);
}

// --- 53-bit conversions.

template <class Engine>
double u53_open_reject(void* state) {
  auto& s = engine_state<Engine>(state);
  return draw_until_accepted<OpenReject53>([&] { return Engine::draw64(s); });
}

template <class Engine>
double u53_open_odd(void* state) {
  return convert_draw<OpenOdd53, Engine>(state);
}

template <class Engine>
double u53_open_closed(void* state) {
  return convert_draw<OpenClosed53, Engine>(state);
}

template <class Engine>
double u53_closed_open(void* state) {
  return convert_draw<ClosedOpen53, Engine>(state);
}

template <class Engine>
double u53_closed(void* state) {
  return convert_draw<Closed53, Engine>(state);
}

// --- 64-bit conversions.

template <class Engine>
double u64_open_reject(void* state) {
  auto& s = engine_state<Engine>(state);
  return draw_until_accepted<OpenReject64>([&] { return Engine::draw64(s); });
}

template <class Engine>
double u64_open_odd(void* state) {
  return convert_draw<OpenOdd64, Engine>(state);
}

template <class Engine>
double u64_open_closed(void* state) {
  return convert_draw<OpenClosed64, Engine>(state);
}

template <class Engine>
double u64_closed_open(void* state) {
  return convert_draw<ClosedOpen64, Engine>(state);
}

template <class Engine>
double u64_closed(void* state) {
  return convert_draw<Closed64, Engine>(state);
}

// Takes `ahead` for the state when `take`, without a branch. One word is
// a selection the compiler is told is unpredictable, which it makes with a
// conditional move; more words are selected under a mask and stored one
// by one (see keep_stores_apart), where the compiler would otherwise branch
// and join the stores.
template <class State>
[[gnu::always_inline]] inline void take_if(State& s, const State& ahead, bool take) {
  constexpr size_t kWords = (sizeof(State) + 7) / 8;
  uint64_t now[kWords] = {};
  uint64_t next[kWords] = {};
  std::memcpy(now, &s, sizeof(State));
  std::memcpy(next, &ahead, sizeof(State));
  if constexpr (kWords == 1) {
    now[0] = __builtin_expect_with_probability(take, 1, 0.5) ? next[0] : now[0];
    std::memcpy(&s, now, sizeof(State));
  } else {
    static_assert(sizeof(State) % 8 == 0);
    const uint64_t mask = 0 - static_cast<uint64_t>(take);
    for (size_t j = 0; j < kWords; ++j) {
      now[j] ^= (now[j] ^ next[j]) & mask;
      std::memcpy(reinterpret_cast<unsigned char*>(&s) + 8 * j, &now[j], 8);
      keep_stores_apart();
    }
  }
}

// The top k bits of the next word, where k is the number of leading zero
// bits of the nonzero word a (0 <= k < 64); a draw gives them only when
// k > 0, that is when a's top bit is clear. A small state is drawn from
// ahead, on a copy taken over when the bits are wanted, so that the choice
// is a selection and not a branch on a's top bit, which random words make
// unpredictable; a large state, or a method that draws from outside
// (stateless), draws behind the branch.
template <class Engine>
[[gnu::always_inline]] inline uint64_t top_bits_of_next(typename Engine::State& s, uint64_t a,
                                                        int k) {
  using State = typename Engine::State;
  const bool wanted = static_cast<int64_t>(a) >= 0;
  if constexpr (sizeof(State) <= 16 && std::is_trivially_copyable_v<State> &&
                !std::is_empty_v<State>) {
    State ahead = s;
    const uint64_t b = Engine::draw64(ahead);
    take_if(s, ahead, wanted);
    return (b >> 1) >> (63 - k);  // b >> (64 - k), and 0 for k = 0
  } else {
    return wanted ? Engine::draw64(s) >> (64 - k) : 0;
  }
}

// A word whose top bit is set and whose low bit is set, rounded to the 53
// bits of a double and scaled to [1/2, 1] times 2^-k, built directly: the
// low bit breaks every tie, so rounding is by the first dropped bit alone,
// and a mantissa that rounds up to 2^53 carries into the exponent.
inline constexpr int kDoubleMantissaBits = 52;
inline constexpr uint64_t kHalfExponent = 1022;  // the biased exponent of [1/2, 1)
inline double normalized_unit(uint64_t a, int k) {
  const uint64_t rounded = (a >> 11) + ((a >> 10) & 1);  // 2^52 .. 2^53
  return std::bit_cast<double>(((kHalfExponent - 1 - static_cast<uint64_t>(k))
                                << kDoubleMantissaBits) + rounded);
}

// Every mantissa bit random however small the value: whole zero words move
// the exponent down by 64, leading zero bits are refilled from one more
// draw, and the low bit is forced so that the rounding never sees a tie.
template <class Engine>
double uniform_full(void* state) {
  auto& s = engine_state<Engine>(state);
  uint64_t a = Engine::draw64(s);
  if (a != 0) [[likely]] {
    const int k = std::countl_zero(a);
    return normalized_unit((a << k) | top_bits_of_next<Engine>(s, a, k) | 1, k);
  }
  int n = -64;
  while (a == 0) {  // ends: n passes the smallest exponent after 16 zero draws
    n -= 64;
    if (n < kFullMinExponent) return 0.0;
    a = Engine::draw64(s);
  }
  const int k = std::countl_zero(a);
  a = (a << k) | top_bits_of_next<Engine>(s, a, k) | 1;
  return scale_pow2(nearest_double(a), n - k);
}

}  // namespace hxnr
