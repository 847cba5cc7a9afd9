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
#include <cstring>
#include <type_traits>
#include <utility>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/processor.h"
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

// The block functions run on words, or on lanes of words: one vector per
// block word, lane j holding that word of the block for counter c0 + j, so
// that the same rounds encipher several counters at once.
template <class W, int L>
struct LanesOf {
  typedef W type __attribute__((vector_size(sizeof(W) * L)));
};
template <class W, int L>
using Lanes = typename LanesOf<W, L>::type;
// The same at any address, for storing lanes straight into a caller's words.
template <class W, int L>
struct UnalignedLanesOf {
  typedef W type __attribute__((vector_size(sizeof(W) * L), aligned(1), may_alias));
};
template <class W, int L>
[[gnu::always_inline]] inline void store_lanes(W* out, const Lanes<W, L>& v) {
  *reinterpret_cast<typename UnalignedLanesOf<W, L>::type*>(out) = v;
}

// How a round rotates its word, b = rotl(b, R), in place (vectors are
// neither passed nor returned by value, which would tie the code to one
// vector calling convention). Two shifts, which compilers turn into the
// rotate instruction of the word, or of the vector where there is one
// (AVX-512); without a vector rotate (AVX2) a rotation by whole bytes is one
// byte shuffle instead of three operations.
struct ShiftRotation {
  template <int R, class W, class V>
  [[gnu::always_inline]] static inline void apply(V& b) {
    static_assert(R > 0 && R < static_cast<int>(8 * sizeof(W)));
    b = (b << R) | (b >> (static_cast<int>(8 * sizeof(W)) - R));
  }
};
struct ByteShuffleRotation {
  template <int R, class W, class V>
  [[gnu::always_inline]] static inline void apply(V& b) {
    if constexpr (R % 8 == 0) {
      shuffle<R / 8, sizeof(W)>(b, std::make_index_sequence<sizeof(V)>{});
    } else {
      ShiftRotation::apply<R, W>(b);
    }
  }
  // Byte i of each word takes byte i - K of the word, modulo its size.
  template <size_t K, size_t kWordBytes, class V, size_t... I>
  [[gnu::always_inline]] static inline void shuffle(V& b, std::index_sequence<I...>) {
    using Bytes = Lanes<uint8_t, sizeof(V)>;
    const Bytes bytes = __builtin_bit_cast(Bytes, b);
    b = __builtin_bit_cast(V, __builtin_shufflevector(bytes, bytes,
                                                      (I / kWordBytes * kWordBytes +
                                                       (I + kWordBytes - K) % kWordBytes)...));
  }
};

template <class Rotation, int R, class W, class V>
[[gnu::always_inline]] inline void rotate_xor(V& b, const V& a) {
  Rotation::template apply<R, W>(b);
  b ^= a;
}

// The rounds of a block function over G independent sets of words, all
// unrolled: each round on every set before the next round, so that the
// processor has G chains of dependent operations side by side.
template <size_t G, class Round>
[[gnu::always_inline]] inline void run_rounds(Round round) {
  [&]<int... R>(std::integer_sequence<int, R...>) __attribute__((always_inline)) {
    (
        [&]() __attribute__((always_inline)) {
#pragma GCC unroll 8
          for (size_t g = 0; g < G; ++g) round(std::integral_constant<int, R>{}, g);
        }(),
        ...);
  }(std::make_integer_sequence<int, kRounds>{});
}

// --- 4x64

struct Rotation4x64 {
  int a, b;
};
inline constexpr Rotation4x64 kRotations4x64[8] = {{14, 16}, {52, 57}, {23, 40}, {5, 37},
                                                   {25, 33}, {46, 12}, {58, 22}, {32, 32}};

struct Block4x64 {
  using Word = uint64_t;
  static constexpr size_t kWords = 4;
  static constexpr Word kParity = kParity64;

  // Each x[g] holds a counter plus the first subkey; ks is the key schedule.
  template <class Rotation, class V, size_t G>
  [[gnu::always_inline]] static inline void rounds(V (&sets)[G][4], const V (&ks)[5]) {
    run_rounds<G>([&](auto round, size_t g) __attribute__((always_inline)) {
      constexpr int r = decltype(round)::value;
      V(&x)[4] = sets[g];
      constexpr Rotation4x64 rot = kRotations4x64[r % 8];
      if constexpr (r % 2 == 0) {
        x[0] += x[1];
        rotate_xor<Rotation, rot.a, Word>(x[1], x[0]);
        x[2] += x[3];
        rotate_xor<Rotation, rot.b, Word>(x[3], x[2]);
      } else {
        x[0] += x[3];
        rotate_xor<Rotation, rot.a, Word>(x[3], x[0]);
        x[2] += x[1];
        rotate_xor<Rotation, rot.b, Word>(x[1], x[2]);
      }
      if constexpr (r % kRoundsPerInjection == kRoundsPerInjection - 1) {
        constexpr int s = (r + 1) / kRoundsPerInjection;
        x[0] += ks[s % 5];
        x[1] += ks[(s + 1) % 5];
        x[2] += ks[(s + 2) % 5];
        x[3] += ks[(s + 3) % 5] + static_cast<Word>(s);
      }
    });
  }
};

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
struct Block2x {
  using Word = W;
  static constexpr size_t kWords = 2;
  static constexpr Word kParity = Rotations2x<W>::kParity;

  template <class Rotation, class V, size_t G>
  [[gnu::always_inline]] static inline void rounds(V (&sets)[G][2], const V (&ks)[3]) {
    run_rounds<G>([&](auto round, size_t g) __attribute__((always_inline)) {
      constexpr int r = decltype(round)::value;
      V(&x)[2] = sets[g];
      x[0] += x[1];
      rotate_xor<Rotation, Rotations2x<W>::kTable[r % 8], W>(x[1], x[0]);
      if constexpr (r % kRoundsPerInjection == kRoundsPerInjection - 1) {
        constexpr int s = (r + 1) / kRoundsPerInjection;
        x[0] += ks[s % 3];
        x[1] += ks[(s + 1) % 3] + static_cast<W>(s);
      }
    });
  }
};

// --- Whole blocks

// The key schedule: the key words and their parity word.
template <class T>
inline Words<typename T::Word, T::kWords + 1> key_schedule(
    const Words<typename T::Word, T::kWords>& key) {
  Words<typename T::Word, T::kWords + 1> ks;
  ks[T::kWords] = T::kParity;
  for (size_t i = 0; i < T::kWords; ++i) {
    ks[i] = key[i];
    ks[T::kWords] ^= key[i];
  }
  return ks;
}

// The block for a counter under a key, into `out` word by word. The counter
// and key words are loaded one by one, each wanted in a register by an
// empty statement, and the words stored one by one: the counter word c0
// was stored alone by the draw before, and a vector load of it with its
// neighbour (which the compiler would otherwise make, to add the key words
// two at a time) waits until that store reaches the cache instead of taking
// the stored word; so would the draws after this one, loading single words
// of the block from a vector store.
template <class T>
inline void block_into(Words<typename T::Word, T::kWords>& out,
                       const Words<typename T::Word, T::kWords>& counter,
                       const Words<typename T::Word, T::kWords>& key) {
  using W = typename T::Word;
  constexpr size_t N = T::kWords;
  W ks[N + 1];
  W x[1][N];
  ks[N] = T::kParity;
  for (size_t i = 0; i < N; ++i) {
    W c = counter[i];
    W k = key[i];
    asm("" : "+r"(c), "+r"(k));
    ks[i] = k;
    ks[N] ^= k;
    x[0][i] = static_cast<W>(c + k);
  }
  T::template rounds<ShiftRotation>(x, ks);
  for (size_t i = 0; i < N; ++i) {
    out[i] = x[0][i];
    keep_stores_apart();
  }
}

template <class T>
inline Words<typename T::Word, T::kWords> block(const Words<typename T::Word, T::kWords>& counter,
                                                const Words<typename T::Word, T::kWords>& key) {
  Words<typename T::Word, T::kWords> out;
  block_into<T>(out, counter, key);
  return out;
}

inline Words<uint64_t, 4> block4x64(const Words<uint64_t, 4>& counter,
                                    const Words<uint64_t, 4>& key) {
  return block<Block4x64>(counter, key);
}

template <class W>
inline Words<W, 2> block2x(const Words<W, 2>& counter, const Words<W, 2>& key) {
  return block<Block2x<W>>(counter, key);
}

// Lanes a and b interleaved word by word: the low half of the result
// pairs a's and b's first L / 2 lanes, the high half the others.
template <class V, size_t... I>
[[gnu::always_inline]] inline void interleave(const V& a, const V& b, V& low, V& high,
                                              std::index_sequence<I...>) {
  constexpr size_t L = sizeof...(I);
  low = __builtin_shufflevector(a, b, (I % 2 ? L + I / 2 : I / 2)...);
  high = __builtin_shufflevector(a, b, (I % 2 ? L + L / 2 + I / 2 : L / 2 + I / 2)...);
}

// Stores the L blocks held in lanes as L consecutive blocks of words:
// the lanes are transposed by interleaving, once per halving of the block.
template <class W, int L, size_t N>
[[gnu::always_inline]] inline void store_blocks(const Lanes<W, L> (&x)[N], W* out) {
  using V = Lanes<W, L>;
  constexpr auto lanes = std::make_index_sequence<L>{};
  V low, high;
  if constexpr (N == 2) {
    interleave(x[0], x[1], low, high, lanes);
    store_lanes<W, L>(out, low);
    store_lanes<W, L>(out + L, high);
  } else {
    static_assert(N == 4);
    V p[4];
    interleave(x[0], x[2], p[0], p[1], lanes);
    interleave(x[1], x[3], p[2], p[3], lanes);
    interleave(p[0], p[2], low, high, lanes);
    store_lanes<W, L>(out, low);
    store_lanes<W, L>(out + L, high);
    interleave(p[1], p[3], low, high, lanes);
    store_lanes<W, L>(out + 2 * L, low);
    store_lanes<W, L>(out + 3 * L, high);
  }
}

// The blocks for counters c0, c0 + 1, ... c0 + n - 1 (the other counter
// words as they are) in order, L counters per vector and G vectors at once
// to keep the processor's vector units busy. The caller ensures that c0 does
// not wrap within the n.
template <class T, int L, int G, class Rotation>
[[gnu::always_inline]] inline void blocks_in_lanes(const Words<typename T::Word, T::kWords>& counter,
                                                   const Words<typename T::Word, T::kWords>& key,
                                                   typename T::Word* out, int64_t n) {
  using W = typename T::Word;
  using V = Lanes<W, L>;
  constexpr size_t N = T::kWords;
  const Words<W, N + 1> schedule = key_schedule<T>(key);
  V ks[N + 1];
  V first[N];  // the counters of the next lanes, plus the first subkey
  for (size_t i = 0; i <= N; ++i) ks[i] = V{} + schedule[i];
  for (size_t i = 0; i < N; ++i) first[i] = V{} + static_cast<W>(counter[i] + schedule[i]);
  for (int j = 0; j < L; ++j) first[0][j] += static_cast<W>(j);
  // The next G * L counters, or the next L.
  auto start = [&](auto& x) __attribute__((always_inline)) {
    for (auto& set : x) {
      for (size_t i = 0; i < N; ++i) set[i] = first[i];
      first[0] += static_cast<W>(L);
    }
  };
  for (; n >= int64_t{L} * G; n -= int64_t{L} * G) {
    V x[G][N];
    start(x);
    T::template rounds<Rotation>(x, ks);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) store_blocks<W, L, N>(x[g], out + g * L * N);
    out += L * G * N;
  }
  while (n > 0) {  // ends: each pass takes up to L blocks
    V x[1][N];
    start(x);
    T::template rounds<Rotation>(x, ks);
    W words[L * N];
    store_blocks<W, L, N>(x[0], words);
    const int64_t take = n < L ? n : L;
    std::memcpy(out, words, sizeof(W) * N * static_cast<size_t>(take));
    out += take * N;
    n -= take;
  }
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

// How the bulk forms make a run of whole blocks: for counters c0 .. c0 + n - 1
// (the other counter words as they are) into `out`, in order; c0 does not
// wrap within the run. The scalar path makes one block after another, the
// vector paths L counters per vector, compiled for their processor.
//
// The vector paths also convert runs of words to uniforms under their own
// instructions (convert_words of hxnr/bulk.h).
template <class T>
struct ScalarBlocks {
  using W = typename T::Word;
  static void run(const Words<W, T::kWords>& counter, const Words<W, T::kWords>& key, W* out,
                  int64_t n) {
    Words<W, T::kWords> c = counter;
    for (int64_t j = 0; j < n; ++j, ++c[0], out += T::kWords) {
      Words<W, T::kWords> words;
      block_into<T>(words, c, key);
      std::memcpy(out, words.data(), sizeof words);
    }
  }
};
template <class T>
struct Avx2Blocks {
  using W = typename T::Word;
  __attribute__((target("avx2"))) static void run(const Words<W, T::kWords>& counter,
                                                  const Words<W, T::kWords>& key, W* out,
                                                  int64_t n) {
    blocks_in_lanes<T, 32 / sizeof(W), 4, ByteShuffleRotation>(counter, key, out, n);
  }
  template <class Rule>
  __attribute__((target("avx2"))) static bool convert_words(const W* words, double* values,
                                                            int64_t n) {
    return convert_all_accepted<Rule>(words, values, n);
  }
};
template <class T>
struct Avx512Blocks {
  using W = typename T::Word;
  __attribute__((target("avx512f,avx512vl"))) static void run(const Words<W, T::kWords>& counter,
                                                              const Words<W, T::kWords>& key,
                                                              W* out, int64_t n) {
    blocks_in_lanes<T, 64 / sizeof(W), 4, ShiftRotation>(counter, key, out, n);
  }
  template <class Rule>
  __attribute__((target("avx512f,avx512vl"))) static bool convert_words(const W* words,
                                                                        double* values,
                                                                        int64_t n) {
    return convert_all_accepted<Rule>(words, values, n);
  }
};

// A method's generator over its block function T (Block4x64 or Block2x<W>).
template <class T>
struct Generator {
  using Method = T;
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
      block_into<T>(s.block, s.counter, s.key);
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

  // `count` words, exactly as `count` draws give them, leaving the state as
  // they leave it (the last block computed included): the block in use is
  // finished by draws, the whole blocks after it made by Blocks::run, and
  // the words left over drawn.
  template <class Blocks>
  static void fill(State& s, Word* out, int64_t count) {
    for (; count > 0 && static_cast<Word>(s.index - 1) < kWords - 1; --count) *out++ = draw(s);
    int64_t blocks = count / static_cast<int64_t>(kWords);
    while (blocks > 0) {  // ends: each pass takes at least one block
      // A run stops where c0 wraps; the carry is made between runs.
      const uint64_t before_wrap = static_cast<Word>(~s.counter[0]);
      const int64_t n = static_cast<uint64_t>(blocks - 1) <= before_wrap
                            ? blocks
                            : static_cast<int64_t>(before_wrap) + 1;
      Blocks::run(s.counter, s.key, out, n);
      out += n * static_cast<int64_t>(kWords);
      std::memcpy(s.block.data(), out - kWords, sizeof s.block);
      s.index = 0;
      add_to_counter(s.counter, static_cast<uint64_t>(n));
      blocks -= n;
      count -= n * static_cast<int64_t>(kWords);
    }
    for (; count > 0; --count) *out++ = draw(s);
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
      if (!in_block) block_into<T>(s.block, s.counter, s.key);
      s.index = index;
      return kOk;
    }
    const bool stored_block_last = blocks == 1 && index == 0 && in_block;
    add_to_counter(s.counter, index == 0 ? blocks - 1 : blocks);
    if (!stored_block_last) block_into<T>(s.block, s.counter, s.key);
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

  // Position p is where p draws after seeding leave the generator: word
  // p mod kWords of the block for counter word c0 = 1 + p / kWords (the
  // first block after seeding is counter 1), the other counter words as
  // they are. So position 0 is the start of a new stream and no two
  // positions name the same word. When the index is not 0 the block is
  // computed at once.
  static constexpr int kPositionShift = std::countr_zero(kWords);
  static void set_position(void* state, Word p) {
    State& s = *static_cast<State*>(state);
    s.counter[0] = static_cast<Word>(1 + (p >> kPositionShift));
    s.index = static_cast<Word>(p & (kWords - 1));
    if (s.index != 0) block_into<T>(s.block, s.counter, s.key);
  }
};

// The bulk side of a generator's engine over one of the ways of making
// whole blocks: its words, and the conversion of runs of words where that
// way has its own.
template <class G, template <class> class Blocks>
struct BulkOf {
  using State = typename G::State;
  using Word = typename G::Word;
  using Made = Blocks<typename G::Method>;
  static void fill(State& s, Word* out, int64_t count) { G::template fill<Made>(s, out, count); }
  template <class Rule>
  static bool convert_words(const Word* words, double* values, int64_t n)
    requires requires { Made::template convert_words<Rule>(words, values, n); }
  {
    return Made::template convert_words<Rule>(words, values, n);
  }
  static uint32_t advance(State& s, uint64_t words) { return G::advance(s, words); }
};

// The engine of hxnr/engine.h over a generator: draw64 and fill64, or
// draw32 and fill32, after the width of its words.
template <class G, template <class> class Blocks, bool = sizeof(typename G::Word) == 8>
struct EngineOf : BulkOf<G, Blocks> {
  using State = typename G::State;
  static inline uint64_t draw64(State& s) { return G::draw(s); }
  static void fill64(State& s, uint64_t* out, int64_t count) {
    BulkOf<G, Blocks>::fill(s, out, count);
  }
};
template <class G, template <class> class Blocks>
struct EngineOf<G, Blocks, false> : BulkOf<G, Blocks> {
  using State = typename G::State;
  static inline uint32_t draw32(State& s) { return G::draw(s); }
  static void fill32(State& s, uint32_t* out, int64_t count) {
    BulkOf<G, Blocks>::fill(s, out, count);
  }
};

// A generator's draws on the widest path the processor allows.
template <class G>
void fill_draws_on_widest_path(hxnrDescriptor* d) {
  const ProcessorPaths& paths = processor_paths();
  if (paths.avx512) {
    fill_draws<EngineOf<G, Avx512Blocks>>(d);
  } else if (paths.avx2) {
    fill_draws<EngineOf<G, Avx2Blocks>>(d);
  } else {
    fill_draws<EngineOf<G, ScalarBlocks>>(d);
  }
}

// The bulk forms of a generator's engine on every path.
inline constexpr int kPaths = 3;
template <class G>
inline constexpr BulkForms kFormsOnEveryPath[kPaths] = {bulk_forms<EngineOf<G, ScalarBlocks>>(),
                                                  bulk_forms<EngineOf<G, Avx2Blocks>>(),
                                                  bulk_forms<EngineOf<G, Avx512Blocks>>()};

}  // namespace hxnr::threefry
