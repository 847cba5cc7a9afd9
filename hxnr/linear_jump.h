// The jump shared by the F2-linear engines (the Mersenne Twisters, the
// xorshift generators and the recurrence of XORGENS): a window of the
// last words a recurrence wrote, moved any number of steps on at once.
//
// Every such recurrence is a linear map A over GF(2) on its window, and its
// characteristic polynomial P (hxnr/jump_polynomials.h) has P(A) = 0, so
// A^n = g(A) for g = z^n mod P, a polynomial below P's degree. The jump
// computes g (hxnr/gf2.h) and then g(A) applied to the window by Horner's
// rule: one step of the recurrence per coefficient, and the starting window
// added wherever a coefficient is 1. Its cost is about log2(n) squarings
// modulo P plus degree(P) steps, so it grows with the logarithm of n and
// with the square of the state size, whatever n is.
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

// Steps Horner's rule takes through its buffer between two moves of the
// window back to the buffer's start.
template <class R>
inline constexpr uint32_t kHornerBufferWords = R::kLength * 4 < 64 ? 64 : R::kLength * 4;

// g(A) applied to the window, g of degree `top` with g's top coefficient 1.
template <class R>
[[gnu::always_inline]] inline void horner_body(const uint64_t* g, int top,
                                               typename R::Word* __restrict window,
                                               typename R::Word* __restrict buffer) {
  using Word = typename R::Word;
  constexpr uint32_t n = R::kLength;
  constexpr uint32_t end = kHornerBufferWords<R>;
  Word* acc = buffer;
  std::memcpy(acc, window, n * sizeof(Word));
  for (int i = top - 1; i >= 0; --i) {
    acc[n] = R::next(acc);
    if (++acc + n == buffer + end) {
      std::memmove(buffer, acc, n * sizeof(Word));
      acc = buffer;
    }
    if ((g[i / 64] >> (i % 64)) & 1) {
      for (uint32_t j = 0; j < n; ++j) acc[j] ^= window[j];
    }
  }
  std::memcpy(window, acc, n * sizeof(Word));
}

template <class R>
void horner_plain(const uint64_t* g, int top, typename R::Word* window, typename R::Word* buffer) {
  horner_body<R>(g, top, window, buffer);
}
template <class R>
__attribute__((target("avx2"))) void horner_wide(const uint64_t* g, int top,
                                                 typename R::Word* window,
                                                 typename R::Word* buffer) {
  horner_body<R>(g, top, window, buffer);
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
    g_ = scratch_.take<uint64_t>(words);
    buffer_ = scratch_.take<Word>(kHornerBufferWords<R>);
    uint64_t* workspace =
        scratch_.take<uint64_t>((gf2::power_workspace_bytes(R::kPolynomial) + 7) / 8);
    if (!g_ || !buffer_ || !workspace) return false;
    gf2::power_of_z(R::kPolynomial, steps, g_, workspace);
    top_ = -1;
    for (uint32_t w = words; w-- > 0 && top_ < 0;)
      if (g_[w] != 0) top_ = static_cast<int>(64 * w) + 63 - std::countl_zero(g_[w]);
    return true;
  }

  // Moves the window (kLength words, oldest first) the prepared steps on.
  void apply(Word* window) const {
    // z^n is never 0 modulo the irreducible P, so g has a top coefficient.
    if (processor_paths().avx2) {
      horner_wide<R>(g_, top_, window, buffer_);
    } else {
      horner_plain<R>(g_, top_, window, buffer_);
    }
  }

 private:
  Scratch scratch_;
  uint64_t* g_ = nullptr;
  Word* buffer_ = nullptr;
  int top_ = -1;
};

}  // namespace hxnr
