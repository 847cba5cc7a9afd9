// The MT19937 core shared by MT1998, MT2002 and MTHYBRID: the state layout
// and the inline zero-skipping draw that every conversion of these methods
// instantiates. Seeding, keying and regeneration live in mt32.cpp.
#pragma once

#include <cstdint>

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

// Regenerates the whole vector in place and sets the position to 0.
void regenerate(State& s);
// Called when a draw tempered to 0: if no bit of the state that the
// recurrence still uses is set, every later output would be 0 too, and the
// state is replaced by a fixed working one so that no draw can hang.
void recover_if_degenerate(State& s);

inline uint32_t temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & kTemperB;
  y ^= (y << 15) & kTemperC;
  y ^= y >> 18;
  return y;
}

struct Engine {
  using State = mt32::State;
  // The next nonzero tempered word; a word that tempers to 0 is consumed.
  static inline uint32_t draw32(State& s) {
    // Ends: a state with a live bit gives a nonzero word within one
    // regeneration, and a dead one is replaced at its first zero word.
    for (;;) {
      if (s.position >= kN) [[unlikely]]
        regenerate(s);
      uint32_t y = temper(s.mt[s.position++]);
      if (y != 0) [[likely]]
        return y;
      recover_if_degenerate(s);
    }
  }
};

}  // namespace hxnr::mt32
