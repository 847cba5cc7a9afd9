// The Mersenne Twister recurrence, written once over the word width and its
// constants: the regeneration that MT1998, MT2002, MTHYBRID (32-bit words)
// and MT64 (64-bit words) run on their vectors, and their jump.
#pragma once

#include <cstdint>

#include "hxnr/gf2.h"
#include "hxnr/linear_jump.h"
#include "interface/status.h"

namespace hxnr {

template <class W, uint32_t N, uint32_t M, W kUpperMask, W kLowerMask, W kMatrixA>
struct Twister {
  using Word = W;

  // The word the recurrence writes in place of the oldest one: the upper
  // bits of the oldest and the lower bits of the next, twisted, and the
  // word M ahead. The oldest word's lower bits are not read.
  static inline Word twisted(Word oldest, Word next, Word ahead) {
    const Word y = (oldest & kUpperMask) | (next & kLowerMask);
    return static_cast<Word>(ahead ^ (y >> 1) ^ (static_cast<Word>(-(y & 1u)) & kMatrixA));
  }

  // Regenerates the whole vector in place, ascending, in one pass of three
  // parts so that each loop has fixed offsets the compiler can vectorise:
  // words below N - M combine with old words M ahead, the words after them
  // with new words N - M behind, and the last word wraps to the new mt[0].
  static inline void regenerate(Word (&mt)[N]) {
    uint32_t k = 0;
    for (; k < N - M; ++k) mt[k] = twisted(mt[k], mt[k + 1], mt[k + M]);
    for (; k < N - 1; ++k) mt[k] = twisted(mt[k], mt[k + 1], mt[k + M - N]);
    mt[N - 1] = twisted(mt[N - 1], mt[0], mt[M - 1]);
  }

  // The recurrence word by word, for the jump: the vector as a window.
  template <const gf2::Polynomial& P>
  struct Recurrence {
    using Word = W;
    static constexpr uint32_t kLength = N;
    static constexpr const gf2::Polynomial& kPolynomial = P;
    static inline Word next(const Word* window) {
      return twisted(window[0], window[1], window[M]);
    }
  };

  // Moves a vector and its position (the index of the next word to
  // temper; N or more when the vector is used up) `words` words on, as
  // that many draws that took every word would, the words that temper to 0
  // among them. Up to kDirectVectors regenerations run as they are; more
  // are one jump after the first, which makes the vector a window the
  // recurrence wrote. On failure nothing has changed.
  template <const gf2::Polynomial& P, uint64_t kDirectVectors, class Regenerate>
  static uint32_t advance(Word (&mt)[N], uint32_t* position, uint64_t words,
                          Regenerate regenerate) {
    if (words == 0) return kOk;
    const uint32_t p = *position < N ? *position : N;
    if (words <= N - p) {
      *position = p + static_cast<uint32_t>(words);
      return kOk;
    }
    words -= N - p;
    const uint64_t vectors = (words - 1) / N + 1;
    const auto last = static_cast<uint32_t>(words - (vectors - 1) * N);
    const bool jumping = vectors - 1 > kDirectVectors;
    LinearJump<Recurrence<P>> jump;
    if (jumping && !jump.prepare((vectors - 1) * N)) return kStatusAdvanceNoMemory;
    regenerate();
    if (jumping) {
      jump.apply(mt);
    } else {
      for (uint64_t v = 1; v < vectors; ++v) regenerate();
    }
    *position = last;
    return kOk;
  }
};

}  // namespace hxnr
