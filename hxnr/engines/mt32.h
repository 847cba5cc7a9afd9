// The MT19937 core shared by MT1998, MT2002 and MTHYBRID: the state layout
// and the inline zero-skipping draw that every conversion of these methods
// instantiates. Seeding, keying and regeneration live in mt32.cpp.
#pragma once

#include <cstdint>

#include "hxnr/engines/twister.h"
#include "hxnr/jump_polynomials.h"

namespace hxnr::mt32 {

inline constexpr uint32_t kN = 624;  // vector words
inline constexpr uint32_t kM = 397;  // offset of the word each update combines with
inline constexpr uint32_t kMatrixA = 0x9908B0DFu;
inline constexpr uint32_t kUpperMask = 0x80000000u;
inline constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
inline constexpr uint32_t kTemperB = 0x9D2C5680u;
inline constexpr uint32_t kTemperC = 0xEFC60000u;

// 625 words: the vector, then the index of the next word to temper (kN or
// more: regenerate first). The dumps and load_state rely on this order.
struct State {
  uint32_t mt[kN];
  uint32_t position;
};
static_assert(sizeof(State) == 2500);

inline constexpr uint64_t kLoadableBytes = sizeof(State::mt);  // 2496

using Mt19937 = Twister<uint32_t, kN, kM, kUpperMask, kLowerMask, kMatrixA>;
inline constexpr gf2::Polynomial kPolynomial{jump_polynomials::kMt19937,
                                             jump_polynomials::kMt19937Degree};
// Up to this many regenerations are run rather than jumped over: a jump
// costs about as much as this many.
inline constexpr uint64_t kDirectRegenerations = 2048;

// The two code paths of the vector work, chosen when a descriptor is filled
// (hxnr/processor.h): the scalar one, and one over 256-bit vectors that
// gives the same words. `regenerate` regenerates the whole vector in place
// and sets the position to 0; `temper_block` tempers count words of the
// vector into out and says whether any of them tempered to 0.
struct ScalarPath {
  static void regenerate(State& s);
  static bool temper_block(const uint32_t* words, uint32_t* out, uint32_t count);
};
struct Avx2Path {
  static void regenerate(State& s);
  static bool temper_block(const uint32_t* words, uint32_t* out, uint32_t count);
};

// Called when a draw tempered to 0: if no bit of the state that the
// recurrence still uses is set, every later output would be 0 too, and the
// state is replaced by a fixed working one so that no draw can hang.
void recover_if_degenerate(State& s);
// Whether a bit of the state that the recurrence still uses is set.
bool live(const State& s);

inline uint32_t temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & kTemperB;
  y ^= (y << 15) & kTemperC;
  y ^= y >> 18;
  return y;
}

template <class Path>
struct EngineOn {
  using State = mt32::State;
  // The next nonzero tempered word; a word that tempers to 0 is consumed.
  static inline uint32_t draw32(State& s) {
    // Ends: a state with a live bit gives a nonzero word within one
    // regeneration, and a dead one is replaced at its first zero word.
    for (;;) {
      if (s.position >= kN) [[unlikely]]
        Path::regenerate(s);
      uint32_t y = temper(s.mt[s.position++]);
      if (y != 0) [[likely]]
        return y;
      recover_if_degenerate(s);
    }
  }
  // Short runs are tempered here; a vector's worth goes to the path's code.
  static bool temper_run(const uint32_t* words, uint32_t* out, uint32_t count) {
    constexpr uint32_t kShortRun = 32;
    if (count >= kShortRun) return Path::temper_block(words, out, count);
    uint32_t zero = 0;
    for (uint32_t k = 0; k < count; ++k) {
      out[k] = temper(words[k]);
      zero |= out[k] == 0;
    }
    return zero != 0;
  }
  // Moves the state `words` words of the sequence on. A word that tempers
  // to 0 counts as one, although draw32 skips it: about one word in 2^32,
  // which no jump can see without drawing, so a caller that counts draws
  // learns the words they took from hxnrconsumed (hxnr/advance.h).
  static uint32_t advance(State& s, uint64_t words) {
    uint32_t position = s.position;
    const uint32_t status = Mt19937::advance<kPolynomial, kDirectRegenerations>(
        s.mt, &position, words, [&] { Path::regenerate(s); });
    s.position = position;
    return status;
  }
  // What count calls of draw32 give, a vector's worth of words at a time;
  // a block with a zero word is kept up to it, and the draw takes the rest.
  static void fill32(State& s, uint32_t* out, int64_t count) {
    while (count > 0) {
      if (s.position >= kN) Path::regenerate(s);
      const uint32_t room = kN - s.position;
      const uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
      if (!temper_run(s.mt + s.position, out, n)) [[likely]] {
        s.position += n;
        out += n;
        count -= n;
        continue;
      }
      uint32_t kept = 0;
      while (out[kept] != 0) ++kept;  // ends: the block has a zero word
      s.position += kept;
      out[kept] = draw32(s);
      out += kept + 1;
      count -= kept + 1;
    }
  }
};
using Engine = EngineOn<ScalarPath>;
using EngineAvx2 = EngineOn<Avx2Path>;

}  // namespace hxnr::mt32
