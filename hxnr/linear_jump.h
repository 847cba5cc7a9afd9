// The jump shared by the F2-linear engines (the Mersenne Twisters, the
// xorshift generators and the recurrence of XORGENS): a window of the
// last words a recurrence wrote, moved any number of steps on at once.
//
// Every such recurrence is a linear map A over GF(2) on its window, and its
// characteristic polynomial P (hxnr/jump_polynomials.h) has P(A) = 0, so
// A^n = g(A) for g = z^n mod P, a polynomial below P's degree. The jump
// computes g (hxnr/gf2.h) and then g(A) applied to the window by Horner's
// rule: one step of the recurrence per coefficient, and a sum of shifts of
// the starting window added for every group of coefficients. Its cost is
// about log2(n) squarings modulo P plus degree(P) steps and degree(P) / 5
// window additions, so it grows with the logarithm of n and with the square
// of the state size.
//
// A recurrence R gives
//   using Word = ...;                       // the width of the words it writes
//   static constexpr uint32_t kLength;      // words in the window
//   static Word next(const Word* window);   // the word after window[0 .. kLength)
//   static constexpr gf2::Polynomial kPolynomial;
// and its window lists the words oldest first. `next` may ignore bits of
// the oldest word, as the twisters do; the window must then have come from
// a step of the recurrence, so that those bits are what the recurrence
// wrote there.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "hxnr/gf2.h"
#include "hxnr/processor.h"
#include "hxnr/scratch.h"

namespace hxnr {

// Horner's rule takes the coefficients kWindowBits at a time: the sums of
// the window's first kWindowBits shifts for every pattern of coefficients
// are made once, so that each group costs kWindowBits steps and one
// addition of a window instead of one addition for every coefficient 1.
inline constexpr int kWindowBits = 5;
inline constexpr uint32_t kPatterns = 1u << kWindowBits;

// The buffer the steps run through: the window moves back to its start
// whenever the next group of steps would pass its end.
template <class R>
inline constexpr uint32_t kHornerBufferWords = R::kLength * 4 < 64 ? 64 : R::kLength * 4;

template <class R>
struct HornerSpace {
  typename R::Word* buffer;    // kHornerBufferWords<R> words
  typename R::Word* patterns;  // kPatterns windows of R::kLength words
};

// g(A) applied to the window, g of degree `top`.
template <class R>
[[gnu::always_inline]] inline void horner_body(const uint64_t* g, int top,
                                               typename R::Word* __restrict window,
                                               HornerSpace<R> space) {
  using Word = typename R::Word;
  constexpr uint32_t n = R::kLength;
  constexpr uint32_t end = kHornerBufferWords<R>;
  static_assert(end >= n + kWindowBits);
  Word* __restrict buffer = space.buffer;
  Word* __restrict patterns = space.patterns;

  // The window and its next kWindowBits - 1 steps; pattern m the sum of the
  // shifts i of the window for the bits i of m.
  std::memcpy(buffer, window, n * sizeof(Word));
  for (uint32_t i = 0; i + 1 < kWindowBits; ++i) buffer[n + i] = R::next(buffer + i);
  std::memset(patterns, 0, n * sizeof(Word));
  for (uint32_t m = 1; m < kPatterns; ++m) {
    const int low = std::countr_zero(m);
    const Word* __restrict from = patterns + static_cast<size_t>(m & (m - 1)) * n;
    const Word* __restrict shift = buffer + low;
    Word* __restrict to = patterns + static_cast<size_t>(m) * n;
    for (uint32_t j = 0; j < n; ++j) to[j] = from[j] ^ shift[j];
  }
  auto group = [&](int b) {
    uint32_t m = 0;
    for (int i = kWindowBits - 1; i >= 0; --i) {
      const int bit = b * kWindowBits + i;
      m = (m << 1) | static_cast<uint32_t>((g[bit / 64] >> (bit % 64)) & 1);
    }
    return m;
  };

  const int groups = top / kWindowBits;
  Word* acc = buffer;
  std::memcpy(acc, patterns + static_cast<size_t>(group(groups)) * n, n * sizeof(Word));
  for (int b = groups - 1; b >= 0; --b) {
    if (acc + n + kWindowBits > buffer + end) {
      std::memmove(buffer, acc, n * sizeof(Word));
      acc = buffer;
    }
    for (int i = 0; i < kWindowBits; ++i) {
      acc[n] = R::next(acc);
      ++acc;
    }
    const Word* __restrict add = patterns + static_cast<size_t>(group(b)) * n;
    for (uint32_t j = 0; j < n; ++j) acc[j] ^= add[j];
  }
  std::memcpy(window, acc, n * sizeof(Word));
}

template <class R>
void horner_plain(const uint64_t* g, int top, typename R::Word* window, HornerSpace<R> space) {
  horner_body<R>(g, top, window, space);
}
template <class R>
__attribute__((target("avx2"))) void horner_wide(const uint64_t* g, int top,
                                                 typename R::Word* window, HornerSpace<R> space) {
  horner_body<R>(g, top, window, space);
}

// One jump of a fixed number of steps: `prepare` takes the memory and
// computes g, and is the only part that can fail, so that a caller can
// change its state only once the jump is sure to happen; `apply` moves a
// window.
template <class R>
class LinearJump {
 public:
  using Word = typename R::Word;

  // False when the host has no scratch memory for the jump.
  bool prepare(uint64_t steps) {
    const uint32_t words = gf2::residue_words(R::kPolynomial.degree);
    g_ = scratch_.take<uint64_t>(words + 1);  // the last group of coefficients may reach past
    space_.buffer = scratch_.take<Word>(kHornerBufferWords<R>);
    space_.patterns = scratch_.take<Word>(uint64_t{kPatterns} * R::kLength);
    uint64_t* workspace =
        scratch_.take<uint64_t>((gf2::power_workspace_bytes(R::kPolynomial) + 7) / 8);
    if (!g_ || !space_.buffer || !space_.patterns || !workspace) return false;
    gf2::power_of_z(R::kPolynomial, steps, g_, workspace);
    g_[words] = 0;
    top_ = 0;
    for (uint32_t w = words; w-- > 0;) {
      if (g_[w] != 0) {
        top_ = static_cast<int>(64 * w) + 63 - std::countl_zero(g_[w]);
        break;
      }
    }
    return true;
  }

  // Moves the window (kLength words, oldest first) the prepared steps on.
  void apply(Word* window) const {
    if (processor_paths().avx2) {
      horner_wide<R>(g_, top_, window, space_);
    } else {
      horner_plain<R>(g_, top_, window, space_);
    }
  }

 private:
  Scratch scratch_;
  uint64_t* g_ = nullptr;
  HornerSpace<R> space_{};
  int top_ = 0;
};

}  // namespace hxnr
