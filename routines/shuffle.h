// The forward Fisher-Yates shuffle of RANDPERM and RANDPERK as one loop over
// an exchange of two places, so that everything that shuffles with a stream
// (the routines over argument entries, other layers over their own values)
// makes the same steps with the same uniforms.
//
// Step i of `steps` over `m` places (RANDPERM makes m steps, RANDPERK its
// first k) draws one uniform u and exchanges place i with place i + t,
// t = u * (m - i) truncated. The exchange is a small value, taken by copy,
// of one of two shapes:
//
//   uint32_t operator()(int64_t i, int64_t j)  may fail: one uniform is drawn
//       per step and the shuffle stops at the first status other than kOk,
//       so no uniform is drawn for a step that is not made;
//   void operator()(int64_t i, int64_t j)      cannot fail: the same uniforms,
//       in the same order and number, are drawn a chunk at a time through
//       the stream's bulk form, ahead of the exchanges (a few steps take
//       them from the slot, which costs less than setting up a chunk).
//
// An exchange that cannot fail may add a fetch-ahead for lists that outgrow
// the caches: each place is fetched as it is drawn, and what it links to
// (entries that point at values) is resolved one link per chunk before the
// chunk's exchanges are made, instead of waiting on memory at every step.
//
//   static constexpr int kLevels;                   links from a place to what
//                                                   moves (0: the place holds it)
//   void fetch(int64_t place) const;                as the place is drawn
//   void resolve(ShuffleChunk&, int level) const;   levels 1 .. kLevels, a chunk
//                                                   apart (none when kLevels is 0)
//   void move(const ShuffleChunk&) const;           the chunk's exchanges, in order
//
// The links read ahead must not change while the list is shuffled: only the
// values behind them move.
#pragma once

#include <concepts>
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/stream.h"
#include "interface/status.h"

namespace lumashuf {

// The place drawn for step i of m places: i + t with t = u * (m - i)
// truncated. A draw outside (0, 1) would be a fault of the method; it must
// not reach outside the list.
inline int64_t drawn_offset(double u, double rest, int64_t places) {
  const double x = u * rest;
  return (x >= 0.0 && x < rest) ? static_cast<int32_t>(x) : places - 1;
}
inline int64_t drawn_offset(double u, int64_t rest) {
  return drawn_offset(u, static_cast<double>(rest), rest);
}

// Steps up to this many take their uniforms from the slot one by one: fewer
// than the setting up of a chunk of bulk draws pays for.
inline constexpr int64_t kFewShuffleSteps = 8;
// Steps that draw ahead take this many uniforms a call from the bulk form:
// enough for the vector paths of the bulk forms.
inline constexpr int64_t kDrawnAheadRun = 64;
// Lists of this many places and more outgrow what the caches keep near, and
// are shuffled with the fetch-ahead of an exchange that has one.
inline constexpr int64_t kLongShuffleList = 1 << 14;

// The steps of the draw-ahead loop, a chunk at a time: the places drawn for
// the chunk's steps, and what the exchange reaches through them (behind the
// current places in `a`, behind the drawn ones in `b`).
inline constexpr int64_t kShuffleChunk = 16;
struct ShuffleChunk {
  int64_t first;
  int64_t count;
  int64_t place[kShuffleChunk];
  void* a[kShuffleChunk];
  void* b[kShuffleChunk];
};

template <class X>
concept FallibleExchange = requires(X& x, int64_t i) {
  { x(i, i) } -> std::same_as<uint32_t>;
};
template <class X>
concept SureExchange = requires(X& x, int64_t i) {
  { x(i, i) } -> std::same_as<void>;
};
template <class X>
concept FetchAheadExchange = SureExchange<X> && requires(const X& x, ShuffleChunk& c, int64_t i) {
  { X::kLevels } -> std::convertible_to<int>;
  x.fetch(i);
  x.move(c);
} && (X::kLevels == 0 || requires(const X& x, ShuffleChunk& c) { x.resolve(c, 1); });

namespace shuffle_loop {

// Steps whose exchanges may fail, one uniform at a time.
template <class Exchange>
uint32_t step_by_step(const hxnr::UniformDraws& draws, int64_t m, int64_t steps,
                      Exchange exchange) {
  for (int64_t i = 0; i < steps; ++i) {
    const uint32_t status = exchange(i, i + drawn_offset(draws.one(), m - i));
    if (status != hxnr::kOk) return status;
  }
  return hxnr::kOk;
}

// A few steps whose exchanges cannot fail, one uniform at a time.
template <class Exchange>
void few_steps(const hxnr::UniformDraws& draws, int64_t m, int64_t steps, Exchange exchange) {
  for (int64_t i = 0; i < steps; ++i) exchange(i, i + drawn_offset(draws.one(), m - i));
}

inline int64_t chunk_count(int64_t steps, int64_t first) {
  return steps - first < kShuffleChunk ? steps - first : kShuffleChunk;
}

// Steps whose exchanges cannot fail: a run of uniforms per call. The
// exchange is a copy of its own, which no store through the values can
// reach, and the count of places left is kept as a double too (exact: the
// lists are far shorter than 2^53).
template <class Exchange>
void drawn_ahead(const hxnr::UniformDraws& draws, int64_t m, int64_t steps, Exchange exchange) {
  double rest = static_cast<double>(m);
  for (int64_t first = 0; first < steps; first += kDrawnAheadRun) {
    const int64_t count = steps - first < kDrawnAheadRun ? steps - first : kDrawnAheadRun;
    double u[kDrawnAheadRun];
    draws.draw(u, count);
    for (int64_t j = 0; j < count; ++j) {
      const int64_t i = first + j;
      exchange(i, i + drawn_offset(u[j], rest, m - i));
      rest -= 1.0;
    }
  }
}

// The same steps with each chunk's places fetched as they are drawn and
// their links resolved a chunk per level before the exchanges: chunk n is
// drawn, then resolved at n + 1 .. n + kLevels, then moved at
// n + kLevels + 1, while the later chunks are on their way.
template <class Exchange>
void fetched_ahead(const hxnr::UniformDraws& draws, int64_t m, int64_t steps,
                   const Exchange& exchange) {
  constexpr int64_t kDepth = Exchange::kLevels + 1;  // chunks from drawing to moving
  constexpr int64_t kRing = 4;                       // a power of two above kDepth
  static_assert(kRing > kDepth);
  ShuffleChunk ring[kRing];
  const int64_t chunks = (steps + kShuffleChunk - 1) / kShuffleChunk;
  for (int64_t n = 0; n < chunks + kDepth; ++n) {
    if (n < chunks) {
      ShuffleChunk& c = ring[n & (kRing - 1)];
      c.first = n * kShuffleChunk;
      c.count = chunk_count(steps, c.first);
      double u[kShuffleChunk];
      draws.draw(u, c.count);
      for (int64_t j = 0; j < c.count; ++j) {
        const int64_t i = c.first + j;
        c.place[j] = i + drawn_offset(u[j], m - i);
        exchange.fetch(c.place[j]);
      }
    }
    if constexpr (Exchange::kLevels > 0) {
      for (int level = 1; level <= Exchange::kLevels; ++level) {
        const int64_t k = n - level;
        if (k >= 0 && k < chunks) exchange.resolve(ring[k & (kRing - 1)], level);
      }
    }
    if (n >= kDepth) exchange.move(ring[(n - kDepth) & (kRing - 1)]);
  }
}

}  // namespace shuffle_loop

// The first `steps` steps of the forward Fisher-Yates shuffle of `m` places
// with the uniforms of `draws` (the stream's uniform slot and its bulk form);
// kOk, or the status of the exchange that failed.
template <class Exchange>
  requires FallibleExchange<Exchange> || SureExchange<Exchange>
uint32_t shuffle(const hxnr::UniformDraws& draws, int64_t m, int64_t steps, Exchange exchange) {
  if constexpr (FallibleExchange<Exchange>) {
    return shuffle_loop::step_by_step(draws, m, steps, exchange);
  } else {
    if (steps <= kFewShuffleSteps) {
      shuffle_loop::few_steps(draws, m, steps, exchange);
      return hxnr::kOk;
    }
    if constexpr (FetchAheadExchange<Exchange>) {
      if (m >= kLongShuffleList) {
        shuffle_loop::fetched_ahead(draws, m, steps, exchange);
        return hxnr::kOk;
      }
    }
    shuffle_loop::drawn_ahead(draws, m, steps, exchange);
    return hxnr::kOk;
  }
}

// The same with the stream's uniforms, their bulk form looked up.
template <class Exchange>
uint32_t shuffle(const hxnrStream& stream, int64_t m, int64_t steps, Exchange exchange) {
  return shuffle(hxnr::UniformDraws(stream.uniform, stream.state), m, steps, exchange);
}

}  // namespace lumashuf
