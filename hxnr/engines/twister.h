// The Mersenne Twister recurrence, written once over the word width and its
// constants: the regeneration that MT1998, MT2002, MTHYBRID (32-bit words)
// and MT64 (64-bit words) run on their vectors.
#pragma once

#include <cstdint>

namespace hxnr {

// Regenerates the whole vector in place, ascending, in one pass of three
// parts so that each loop has fixed offsets the compiler can vectorise:
// words below N - M combine with old words M ahead, the words after them
// with new words N - M behind, and the last word wraps to the new mt[0].
template <class Word, uint32_t N, uint32_t M, Word kUpperMask, Word kLowerMask, Word kMatrixA>
inline void regenerate_vector(Word (&mt)[N]) {
  auto twist = [](Word upper_from, Word lower_from, Word combined) {
    const Word y = (upper_from & kUpperMask) | (lower_from & kLowerMask);
    return static_cast<Word>(combined ^ (y >> 1) ^ (static_cast<Word>(-(y & 1u)) & kMatrixA));
  };
  uint32_t k = 0;
  for (; k < N - M; ++k) mt[k] = twist(mt[k], mt[k + 1], mt[k + M]);
  for (; k < N - 1; ++k) mt[k] = twist(mt[k], mt[k + 1], mt[k + M - N]);
  mt[N - 1] = twist(mt[N - 1], mt[0], mt[M - 1]);
}

}  // namespace hxnr
