// XOR1024 and XOR4096: Vigna's xorshift1024* and xorshift4096*, a circular
// array of 16 or 64 words of 64 bits with a rotating index. Each step
// combines the word under the index with the next one by a three-shift
// xorshift, stores the result in place of the next word, and multiplies it
// by an odd constant for the output. Periods 2^1024 - 1 and 2^4096 - 1; the
// words must not all be zero, which is a fixed point whose every output is
// 0. A seed v fills the array with v and fmix64(v + i), never all zero.
// The multiplication leaves the lowest output bit a linear (LFSR)
// sequence, so TestU01's linear-complexity and binary-rank tests fail on
// the low bits; the rest of BigCrush passes. There is no key and no
// counter; the loadable state is the array alone, and the index lives in
// one more word beside it.
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/jump_polynomials.h"
#include "hxnr/linear_jump.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/seed.h"
#include "hxnr/value_slots.h"

namespace hxnr::xorshift_star {
namespace {

constexpr uint32_t kFlags = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                            kFlagSeed64 | kFlagNative64;
static_assert(kFlags == 0x1017);

// The constants of each array size: the shifts A (left, on the next word),
// B (right, on that word after A) and C (right, on the word under the
// index), the output multiplier, the characteristic polynomial of the
// array's recurrence for the jump, and how many steps are taken one by one
// before a jump costs less.
struct Traits {
  uint32_t words;
  int shift_a, shift_b, shift_c;
  uint64_t multiplier;
  const char* name;
  const char* description;
  gf2::Polynomial polynomial;
  uint64_t direct_steps;
};
constexpr Traits kTraits1024{
    16, 31, 11, 30, 0x106689D45497FDB5u, "XOR1024", "64-bit XORSHIFT1024*",
    {jump_polynomials::kXorshift1024, jump_polynomials::kXorshift1024Degree}, 8192};
constexpr Traits kTraits4096{
    64, 25, 3, 49, 0x74321163EEC4A005u, "XOR4096", "64-bit XORSHIFT4096*",
    {jump_polynomials::kXorshift4096, jump_polynomials::kXorshift4096Degree}, 32768};

template <const Traits& T>
struct Xorshift {
  static constexpr uint32_t kMask = T.words - 1;
  static_assert((T.words & kMask) == 0, "the index wraps by masking");

  // The dump and load order: the words, then the index in the low half of
  // one more 64-bit word. A loaded or edited state may hold any index, so
  // each step reads it masked: for an index inside the array that is the
  // index itself, and an index outside it acts as its low bits and is
  // replaced by a valid one at the first step.
  struct State {
    uint64_t s[T.words];
    uint32_t p;
    uint32_t unused;
  };
  static_assert(sizeof(State) == 8 * T.words + 8);

  // The word written after `newest` and `oldest`, the one it replaces.
  static inline uint64_t combined(uint64_t newest, uint64_t oldest) {
    oldest ^= oldest << T.shift_a;
    return newest ^ (newest >> T.shift_c) ^ oldest ^ (oldest >> T.shift_b);
  }

  static inline uint64_t draw64(State& st) {
    const uint64_t a = st.s[st.p & kMask];
    const uint32_t p = (st.p + 1) & kMask;
    st.p = p;
    const uint64_t word = combined(a, st.s[p]);
    st.s[p] = word;
    return word * T.multiplier;
  }

  // `count` draws at once. The word under the index is the one the draw
  // before wrote, so it is carried in a register rather than stored and
  // loaded again, and the index is kept in one (the array's stores could
  // otherwise reach it, for all the compiler knows).
  static void fill64(State& st, uint64_t* out, int64_t count) {
    if (count <= 0) return;
    uint32_t p = st.p & kMask;
    uint64_t a = st.s[p];
    for (int64_t i = 0; i < count; ++i) {
      p = (p + 1) & kMask;
      a = combined(a, st.s[p]);
      st.s[p] = a;
      out[i] = a * T.multiplier;
    }
    st.p = p;
  }

  // The array as a window, oldest first: the word after the index's.
  struct Recurrence {
    using Word = uint64_t;
    static constexpr uint32_t kLength = T.words;
    static constexpr const gf2::Polynomial& kPolynomial = T.polynomial;
    static inline Word next(const Word* window) { return combined(window[kLength - 1], window[0]); }
  };

  static uint32_t advance(State& st, uint64_t words) {
    if (words <= T.direct_steps) {
      for (uint64_t i = 0; i < words; ++i) (void)draw64(st);
      return kOk;
    }
    LinearJump<Recurrence> jump;
    if (!jump.prepare(words)) return kStatusAdvanceNoMemory;
    uint64_t window[T.words];
    const uint32_t p = st.p & kMask;
    for (uint32_t i = 0; i < T.words; ++i) window[i] = st.s[(p + 1 + i) & kMask];
    jump.apply(window);
    const auto after = static_cast<uint32_t>((p + words) & kMask);
    for (uint32_t i = 0; i < T.words; ++i) st.s[(after + 1 + i) & kMask] = window[i];
    st.p = after;
    return kOk;
  }

  static void seed(State& st, uint64_t v) {
    st.p = 0;
    st.s[0] = v;
    for (uint32_t i = 1; i < T.words; ++i) st.s[i] = fmix64(v + i);
  }

  // The loadable state is the array alone; state_size counts the index too.
  static constexpr MethodRow kRow{T.name, T.description, 64, kFlags, kMax64, 0,
                                  sizeof(State::s), sizeof(State)};

  static void initialize(hxnrDescriptor* d) {
    describe<kRow>(d);
    fill_seed_slots<Xorshift>(d);
    fill_draws<Xorshift>(d);
  }
};

}  // namespace
}  // namespace hxnr::xorshift_star

namespace hxnr {
namespace {
void init_xor1024(hxnrDescriptor* d) {
  xorshift_star::Xorshift<xorshift_star::kTraits1024>::initialize(d);
}
void init_xor4096(hxnrDescriptor* d) {
  xorshift_star::Xorshift<xorshift_star::kTraits4096>::initialize(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kXor1024Forms[] = {bulk_forms<xorshift_star::Xorshift<xorshift_star::kTraits1024>>(),
                                    bulk_forms<xorshift_star::Xorshift<xorshift_star::kTraits4096>>()};
constexpr MethodEntry kMethods[] = {
    {.row = &xorshift_star::Xorshift<xorshift_star::kTraits1024>::kRow,
     .initializer = init_xor1024,
     .advance = advance_words<xorshift_star::Xorshift<xorshift_star::kTraits1024>>,
     .usable_state = any_bit_set<0, 8 * xorshift_star::kTraits1024.words>,  // the words; zero is the fixed point
     .children = {.by = ChildrenBy::kJump}},
    {.row = &xorshift_star::Xorshift<xorshift_star::kTraits4096>::kRow,
     .initializer = init_xor4096,
     .advance = advance_words<xorshift_star::Xorshift<xorshift_star::kTraits4096>>,
     .usable_state = any_bit_set<0, 8 * xorshift_star::kTraits4096.words>,
     .children = {.by = ChildrenBy::kJump}},
};
}  // namespace
const MethodFamily families::xorshift1024 = method_family(kMethods, kXor1024Forms);
}  // namespace hxnr
