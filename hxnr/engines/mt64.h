// The MT19937-64 core of MT64: the state layout, the inline draw that every
// conversion of the method instantiates, and the 64-bit hash that mixes keys
// and counters into the vector. Seeding, mixing and regeneration live in
// mt64.cpp.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "hxnr/engines/twister.h"
#include "hxnr/jump_polynomials.h"
#include "hxnr/seed.h"

namespace hxnr::mt64 {

inline constexpr uint32_t kN = 312;  // vector words
inline constexpr uint32_t kM = 156;  // offset of the word each update combines with
inline constexpr uint64_t kMatrixA = 0xB5026F5AA96619E9u;
inline constexpr uint64_t kUpperMask = 0xFFFFFFFF80000000u;  // the top 33 bits
inline constexpr uint64_t kLowerMask = 0x7FFFFFFFu;
inline constexpr uint64_t kTemperD = 0x5555555555555555u;
inline constexpr uint64_t kTemperB = 0x71D67FFFEDA60000u;
inline constexpr uint64_t kTemperC = 0xFFF7EEE000000000u;

// 313 slots of 64 bits: the vector, then the position slot, whose low half
// is the index of the next word to temper (any value outside 0 .. 311,
// negative ones included, regenerates first). Its high half is reserved:
// no slot ever writes it, so it keeps what the state block held, which in
// a stream's zero-filled block is 0 (no method's state reaches those four
// bytes but this one's). The dumps and load_state rely on this order.
struct State {
  uint64_t mt[kN];
  int32_t position;
  uint32_t reserved;
};
static_assert(sizeof(State) == 2504);
static_assert(offsetof(State, position) == 8 * kN);

inline constexpr uint64_t kLoadableBytes = sizeof(State::mt);  // 2496, as the 32-bit twisters

using Mt19937_64 = Twister<uint64_t, kN, kM, kUpperMask, kLowerMask, kMatrixA>;
inline constexpr gf2::Polynomial kPolynomial{jump_polynomials::kMt19937_64,
                                             jump_polynomials::kMt19937_64Degree};
// Up to this many regenerations are run rather than jumped over: a jump
// costs about as much as this many.
inline constexpr uint64_t kDirectRegenerations = 4096;

inline uint64_t temper(uint64_t x) {
  x ^= (x >> 29) & kTemperD;
  x ^= (x << 17) & kTemperB;
  x ^= (x << 37) & kTemperC;
  x ^= x >> 43;
  return x;
}

// The two code paths of the vector work, chosen when the descriptor is
// filled (hxnr/processor.h), giving the same words: `regenerate`
// regenerates the whole vector in place and sets the position to 0;
// `temper_block` tempers count words of the vector into out.
struct ScalarPath {
  static void regenerate(State& s);
  static void temper_block(const uint64_t* words, uint64_t* out, uint32_t count);
};
struct Avx2Path {
  static void regenerate(State& s);
  static void temper_block(const uint64_t* words, uint64_t* out, uint32_t count);
};

template <class Path>
struct EngineOn {
  using State = mt64::State;
  // The next tempered word; zero outputs are returned like any other.
  static inline uint64_t draw64(State& s) {
    if (static_cast<uint32_t>(s.position) >= kN) [[unlikely]]
      Path::regenerate(s);
    return temper(s.mt[s.position++]);
  }
  // Moves the state `words` draws on. A position outside 0 .. 311 counts
  // as a used-up vector, as the draw takes it.
  static uint32_t advance(State& s, uint64_t words) {
    uint32_t position = static_cast<uint32_t>(s.position);
    const uint32_t status = Mt19937_64::advance<kPolynomial, kDirectRegenerations>(
        s.mt, &position, words, [&] { Path::regenerate(s); });
    s.position = static_cast<int32_t>(position);
    return status;
  }
  // What count calls of draw64 give; short runs are tempered here.
  static void fill64(State& s, uint64_t* out, int64_t count) {
    constexpr uint32_t kShortRun = 16;
    while (count > 0) {
      if (static_cast<uint32_t>(s.position) >= kN) Path::regenerate(s);
      const uint32_t room = kN - static_cast<uint32_t>(s.position);
      const uint32_t n = count < room ? static_cast<uint32_t>(count) : room;
      const uint64_t* words = s.mt + s.position;
      if (n >= kShortRun) {
        Path::temper_block(words, out, n);
      } else {
        for (uint32_t k = 0; k < n; ++k) out[k] = temper(words[k]);
      }
      s.position += static_cast<int32_t>(n);
      out += n;
      count -= n;
    }
  }
};
using Engine = EngineOn<ScalarPath>;
using EngineAvx2 = EngineOn<Avx2Path>;

// The 64-bit hash of a list of words under a 64-bit seed: MurmurHash3_x64_128
// over the words as 16-byte blocks, its two halves folded by XOR. An odd
// count is completed by the pad word fmix64(seed) instead of the usual
// tail, and the length counts that pad word.
inline constexpr uint64_t kMurmurC1 = 0x87C37B91114253D5u;
inline constexpr uint64_t kMurmurC2 = 0x4CF5AD432745937Fu;
inline constexpr uint64_t kMurmurAdd1 = 0x52DCE729u;
inline constexpr uint64_t kMurmurAdd2 = 0x38495AB5u;

constexpr uint64_t murmur_fold64(const uint64_t* words, size_t count, uint64_t seed) {
  uint64_t h1 = seed;
  uint64_t h2 = seed;
  const uint64_t pad = fmix64(seed);
  for (size_t i = 0; i < count; i += 2) {
    uint64_t k1 = words[i];
    uint64_t k2 = i + 1 < count ? words[i + 1] : pad;
    k1 = std::rotl(k1 * kMurmurC1, 31) * kMurmurC2;
    h1 ^= k1;
    h1 = (std::rotl(h1, 27) + h2) * 5 + kMurmurAdd1;
    k2 = std::rotl(k2 * kMurmurC2, 33) * kMurmurC1;
    h2 ^= k2;
    h2 = (std::rotl(h2, 31) + h1) * 5 + kMurmurAdd2;
  }
  const uint64_t length = 8 * (count + count % 2);
  h1 ^= length;
  h2 ^= length;
  h1 += h2;
  h2 += h1;
  h1 = fmix64(h1);
  h2 = fmix64(h2);
  h1 += h2;
  h2 += h1;
  return h1 ^ h2;
}

}  // namespace hxnr::mt64
