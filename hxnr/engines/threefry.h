// The Threefry block functions of Salmon, Moraes, Dror and Shaw with 20
// rounds (4x64 on its own; 2x64 and 2x32 as one function over the word type
// and its rotation table), and the generator that FRY4X64, FRY2X64 and
// FRY2X32 build on them: a block counter under a key, whose blocks are
// handed out word by word, with seeding, keying and positioning written
// once over the block size. Each method's file adds what is its own.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "hxnr/seed.h"
#include "interface/status.h"

namespace hxnr::threefry {

inline constexpr int kRounds = 20;
// Every fourth round injects the next subkey.
inline constexpr int kRoundsPerInjection = 4;

// The parity word of the key schedule (the Skein constant), per word width.
inline constexpr uint64_t kParity64 = 0x1BD11BDAA9FC1A22u;
inline constexpr uint32_t kParity32 = 0x1BD11BDAu;

template <class W, size_t N>
using Words = std::array<W, N>;

// --- 4x64

struct Rotation4x64 {
  int a, b;
};
inline constexpr Rotation4x64 kRotations4x64[8] = {{14, 16}, {52, 57}, {23, 40}, {5, 37},
                                                   {25, 33}, {46, 12}, {58, 22}, {32, 32}};

inline Words<uint64_t, 4> block4x64(const Words<uint64_t, 4>& counter,
                                    const Words<uint64_t, 4>& key) {
  const uint64_t ks[5] = {key[0], key[1], key[2], key[3],
                          kParity64 ^ key[0] ^ key[1] ^ key[2] ^ key[3]};
  uint64_t x0 = counter[0] + ks[0], x1 = counter[1] + ks[1];
  uint64_t x2 = counter[2] + ks[2], x3 = counter[3] + ks[3];
#pragma GCC unroll 20
  for (int r = 0; r < kRounds; ++r) {
    const Rotation4x64 rot = kRotations4x64[r % 8];
    if (r % 2 == 0) {
      x0 += x1;
      x1 = std::rotl(x1, rot.a) ^ x0;
      x2 += x3;
      x3 = std::rotl(x3, rot.b) ^ x2;
    } else {
      x0 += x3;
      x3 = std::rotl(x3, rot.a) ^ x0;
      x2 += x1;
      x1 = std::rotl(x1, rot.b) ^ x2;
    }
    if (r % kRoundsPerInjection == kRoundsPerInjection - 1) {
      const int s = (r + 1) / kRoundsPerInjection;
      x0 += ks[s % 5];
      x1 += ks[(s + 1) % 5];
      x2 += ks[(s + 2) % 5];
      x3 += ks[(s + 3) % 5] + static_cast<uint64_t>(s);
    }
  }
  return {x0, x1, x2, x3};
}

// --- 2x64 and 2x32

template <class W>
struct Rotations2x;
template <>
struct Rotations2x<uint64_t> {
  static constexpr uint64_t kParity = kParity64;
  static constexpr int kTable[8] = {16, 42, 12, 31, 16, 32, 24, 21};
};
template <>
struct Rotations2x<uint32_t> {
  static constexpr uint32_t kParity = kParity32;
  static constexpr int kTable[8] = {13, 15, 26, 6, 17, 29, 16, 24};
};

template <class W>
inline Words<W, 2> block2x(const Words<W, 2>& counter, const Words<W, 2>& key) {
  using R = Rotations2x<W>;
  const W ks[3] = {key[0], key[1], static_cast<W>(R::kParity ^ key[0] ^ key[1])};
  W x0 = counter[0] + ks[0];
  W x1 = counter[1] + ks[1];
#pragma GCC unroll 20
  for (int r = 0; r < kRounds; ++r) {
    x0 += x1;
    x1 = std::rotl(x1, R::kTable[r % 8]) ^ x0;
    if (r % kRoundsPerInjection == kRoundsPerInjection - 1) {
      const int s = (r + 1) / kRoundsPerInjection;
      x0 += ks[s % 3];
      x1 += static_cast<W>(ks[(s + 1) % 3] + static_cast<W>(s));
    }
  }
  return {x0, x1};
}

// --- The generator over a block function

// The MurmurHash3 finalizer of the word's width.
inline uint64_t fmix_word(uint64_t v) { return fmix64(v); }
inline uint32_t fmix_word(uint32_t v) { return fmix32(v); }

// Words of the method's width, in this order (the dumps and load_state
// rely on it): block counter c0 .. c(N-1), c0 least significant; key
// k0 .. k(N-1); the block last computed; the index of the next word to hand
// out (at 0 the block is computed from the counter first).
template <class W, size_t N>
struct State {
  Words<W, N> counter;
  Words<W, N> key;
  Words<W, N> block;
  W index;
};
static_assert(sizeof(State<uint64_t, 4>) == 104);
static_assert(sizeof(State<uint64_t, 2>) == 56);
static_assert(sizeof(State<uint32_t, 2>) == 28);

// A method's block: T has `using Word`, `kWords`, `block(counter, key)`,
// and `kPositionShift`, the shift that turns a position into counter word c0.
template <class T>
struct Generator {
  using Word = typename T::Word;
  static constexpr size_t kWords = T::kWords;
  using State = threefry::State<Word, kWords>;
  static_assert(std::has_single_bit(kWords));

  // The next word of the block. Any index but 1 .. kWords - 1 (0 after a
  // full block, or a value no slot writes) starts the block for the
  // counter; after its last word the counter steps, carrying upward, and a
  // carry out of the top word is lost.
  static inline Word draw(State& s) {
    if (static_cast<Word>(s.index - 1) >= kWords - 1) {
      s.block = T::block(s.counter, s.key);
      s.index = 0;
    }
    const Word x = s.block[s.index];
    if (++s.index == kWords) {
      s.index = 0;
      for (Word& c : s.counter)
        if (++c != 0) break;
    }
    return x;
  }

  // `words` draws at once: the counter steps by the blocks they finish,
  // and the block that the last of them took a word from is computed, as
  // the draws would have left it (the stored block when they do not leave
  // it, including a loaded counter's unfinished block).
  static uint32_t advance(State& s, uint64_t words) {
    if (words == 0) return kOk;
    const bool in_block = static_cast<Word>(s.index - 1) < kWords - 1;
    const unsigned __int128 taken = static_cast<unsigned __int128>(words) + (in_block ? s.index : 0);
    const auto blocks = static_cast<uint64_t>(taken / kWords);
    const auto index = static_cast<Word>(taken % kWords);
    if (blocks == 0) {
      if (!in_block) s.block = T::block(s.counter, s.key);
      s.index = index;
      return kOk;
    }
    const bool stored_block_last = blocks == 1 && index == 0 && in_block;
    add_to_counter(s.counter, index == 0 ? blocks - 1 : blocks);
    if (!stored_block_last) s.block = T::block(s.counter, s.key);
    if (index == 0) add_to_counter(s.counter, 1);
    s.index = index;
    return kOk;
  }

  // The counter plus a 64-bit number, carrying upward; a carry out of the
  // top word is lost, as the draws lose it.
  static void add_to_counter(Words<Word, kWords>& counter, uint64_t add) {
    constexpr int kBits = 8 * sizeof(Word);
    uint64_t carry = 0;
    for (Word& c : counter) {
      const unsigned __int128 sum =
          static_cast<unsigned __int128>(c) + static_cast<Word>(add) + carry;
      c = static_cast<Word>(sum);
      carry = static_cast<uint64_t>(sum >> kBits);
      add = kBits == 64 ? 0 : add >> (kBits % 64);
    }
  }

  // The seed word is k0, and k(i) = fmix(seed + i) fills the rest; the
  // first block is the one for counter value 1.
  static void seed(State& s, Word word) {
    s.key[0] = word;
    for (size_t i = 1; i < kWords; ++i) s.key[i] = fmix_word(static_cast<Word>(word + i));
    s.counter = {1};
    s.block = {};
    s.index = 0;
  }

  // A key alters k1 alone.
  static void key(State& s, Word value) { s.key[1] ^= fmix_word(value); }

  // Counter word c0 becomes p >> kPositionShift, the others stay. The word
  // index is p's low bits taken modulo the block size, so that every
  // position names a word inside the block; when it is not 0 the block is
  // computed at once.
  static void set_position(void* state, Word p) {
    State& s = *static_cast<State*>(state);
    s.counter[0] = p >> T::kPositionShift;
    s.index = static_cast<Word>(p & (kWords - 1));
    if (s.index != 0) s.block = T::block(s.counter, s.key);
  }
};

// The engine of hxnr/engine.h over a generator: draw64 or draw32 after the
// width of its words.
template <class G, bool = sizeof(typename G::Word) == 8>
struct EngineOf {
  using State = typename G::State;
  static inline uint64_t draw64(State& s) { return G::draw(s); }
  static uint32_t advance(State& s, uint64_t words) { return G::advance(s, words); }
};
template <class G>
struct EngineOf<G, false> {
  using State = typename G::State;
  static inline uint32_t draw32(State& s) { return G::draw(s); }
  static uint32_t advance(State& s, uint64_t words) { return G::advance(s, words); }
};

}  // namespace hxnr::threefry
