// PCG64I and PCG32I: O'Neill's permuted congruential generators with the
// RXS M XS output (a xorshift by a data-dependent amount, a multiply, a
// fixed xorshift), over a 64-bit or a 32-bit congruential state. Each keeps
// an odd increment beside its state; the key chooses it, so every key gives
// its own sequence of period 2^64 (or 2^32). The output is a bijection of
// the state: PCG32I never repeats an output within its period, which
// BigCrush's birthday-spacings tests catch; PCG64I passes BigCrush. One
// output gives away the whole state, so neither serves anything secret.
// Each draw advances the congruence first and permutes the new state (the
// published code permutes the old one); seeding with v leaves the state at
// v + 1 with increment 1, and a key k makes the increment 2k + 1 and adds
// 2k to the state, so seed v with key k gives the sequence that the
// published generator gives for state v and stream k.
#include <array>
#include <bit>
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::pcg {
namespace {

constexpr uint32_t kFlags64 = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                              kFlagSeed64 | kFlagKey64 | kFlagNative64;
constexpr uint32_t kFlags32 = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                              kFlagSeed32 | kFlagKey32 | kFlagNative32;
static_assert(kFlags64 == 0x1057 && kFlags32 == 0x82F);

// Word 0 is all that load_state fills; the increment follows it.
template <class W>
struct State {
  W lcg_state;
  W increment;  // odd once seeded or keyed
};
static_assert(sizeof(State<uint64_t>) == 16 && sizeof(State<uint32_t>) == 8);

// The constants of each width. The random shift is read from the top bits
// of the state (5 of 64, 4 of 32) and added to their count.
template <class W>
struct Traits;

template <>
struct Traits<uint64_t> {
  static constexpr uint64_t kLcgMultiplier = 0x5851F42D4C957F2Du;
  static constexpr uint64_t kOutputMultiplier = 0xAEF17502108EF2D9u;
  static constexpr int kShiftBits = 5;
  static constexpr int kFinalShift = 43;
  static constexpr MethodRow kRow{"PCG64I", "64-bit PCG64i", 64, kFlags64, kMax64,
                                  0x7FFFFFFFFFFFFFFFu, 8, sizeof(State<uint64_t>)};
};

template <>
struct Traits<uint32_t> {
  static constexpr uint32_t kLcgMultiplier = 747796405u;
  static constexpr uint32_t kOutputMultiplier = 277803737u;
  static constexpr int kShiftBits = 4;
  static constexpr int kFinalShift = 22;
  static constexpr MethodRow kRow{"PCG32I", "32-bit PCG32i", 32, kFlags32, kMax32,
                                  0x7FFFFFFFu, 4, sizeof(State<uint32_t>)};
};

template <class W>
struct Engine {
  using T = Traits<W>;
  using State = pcg::State<W>;
  static constexpr int kSelectorShift = 8 * sizeof(W) - T::kShiftBits;

  // The RXS M XS permutation of a state.
  static inline W output(W x) {
    const W w =
        static_cast<W>((x ^ (x >> ((x >> kSelectorShift) + T::kShiftBits))) * T::kOutputMultiplier);
    return w ^ (w >> T::kFinalShift);
  }
  static inline W draw(State& s) {
    W x = s.lcg_state;
    // The state word travels through memory from one draw to the next; a
    // load folded into the multiply keeps some processors (AMD's) from
    // forwarding the stored word at no cost, which doubled the time of a
    // 32-bit draw. An empty statement that wants the word in a register
    // keeps the load apart.
    asm("" : "+r"(x));
    x = static_cast<W>(x * T::kLcgMultiplier + s.increment);
    s.lcg_state = x;
    return output(x);
  }
  // What `count` draws give, four steps of the congruence at a time: one
  // draw waits on the multiply of the one before, so four lanes a step
  // apart each take the step of four, x -> a^4 x + c (a^3 + a^2 + a + 1),
  // and their multiplies overlap. The same states, so the same words.
  static void fill(State& s, W* out, int64_t count) {
    constexpr int64_t kLanes = 4;
    W x = s.lcg_state;
    const W c = s.increment;
    int64_t i = 0;
    if (count >= 2 * kLanes) {
      constexpr W a = T::kLcgMultiplier;
      constexpr W a2 = static_cast<W>(a * a);
      constexpr W a4 = static_cast<W>(a2 * a2);
      const W c4 = static_cast<W>(c * static_cast<W>(static_cast<W>(a2 * a) + a2 + a + 1));
      W lane[kLanes];
      lane[0] = static_cast<W>(a * x + c);
      for (int64_t j = 1; j < kLanes; ++j) lane[j] = static_cast<W>(a * lane[j - 1] + c);
      for (; i + kLanes <= count; i += kLanes) {
        for (int64_t j = 0; j < kLanes; ++j) out[i + j] = output(lane[j]);
        x = lane[kLanes - 1];  // the state after i + kLanes draws
        for (int64_t j = 0; j < kLanes; ++j) lane[j] = static_cast<W>(a4 * lane[j] + c4);
      }
    }
    for (; i < count; ++i) {
      x = static_cast<W>(x * T::kLcgMultiplier + c);
      out[i] = output(x);
    }
    s.lcg_state = x;
  }
  // `words` steps of the congruence at once. After n steps the step
  // x -> a x + c is x -> a^n x + c g(n), g(n) = 1 + a + ... + a^(n-1), and
  // the steps of the set bits of `words` compose: a table of a^(2^j) and
  // g(2^j), made while the module compiles (A_(j+1) = A_j^2,
  // G_(j+1) = (A_j + 1) G_j), leaves a multiply and a multiply-add per set
  // bit. With a multiplier of 1 modulo 4, 2^w steps are the identity
  // whatever the increment, so a count is taken modulo 2^w.
  struct Power {
    W a;  // a^(2^j)
    W g;  // g(2^j)
  };
  static constexpr int kBits = 8 * sizeof(W);
  static constexpr auto kPowers = [] {
    std::array<Power, kBits> p{};
    W a = T::kLcgMultiplier, g = 1;
    for (int j = 0; j < kBits; ++j) {
      p[static_cast<size_t>(j)] = {a, g};
      g = static_cast<W>((a + 1) * g);
      a = static_cast<W>(a * a);
    }
    return p;
  }();
  static uint32_t advance(State& s, uint64_t words) {
    static_assert(T::kLcgMultiplier % 4 == 1);
    if constexpr (!kWide<W>) words &= 0xFFFFFFFFu;
    W total_multiplier = 1, total_g = 0;
    for (; words != 0; words &= words - 1) {
      const Power& p = kPowers[static_cast<size_t>(std::countr_zero(words))];
      total_multiplier = static_cast<W>(total_multiplier * p.a);
      total_g = static_cast<W>(total_g * p.a + p.g);
    }
    s.lcg_state = static_cast<W>(total_multiplier * s.lcg_state + total_g * s.increment);
    return kOk;
  }
  static inline uint64_t draw64(State& s) requires kWide<W> { return draw(s); }
  static inline uint32_t draw32(State& s) requires(!kWide<W>) { return draw(s); }
  static void fill64(State& s, uint64_t* out, int64_t count) requires kWide<W> { fill(s, out, count); }
  static void fill32(State& s, uint32_t* out, int64_t count) requires(!kWide<W>) { fill(s, out, count); }
};

// Seeding and stream selection at the method's width; value_slots.h turns
// them into the slots (automatic seeds, folding, zero keys, results).
template <class W>
struct Values {
  using State = pcg::State<W>;
  static void seed(State& s, W v) {
    s.lcg_state = static_cast<W>(v + 1);
    s.increment = 1;
  }
  // 2k wraps at the width: the top bit of k changes neither word.
  static void key(State& s, W k) {
    const W twice = static_cast<W>(k << 1);
    s.increment = static_cast<W>(twice | 1);
    s.lcg_state = static_cast<W>(s.lcg_state + twice);
  }
};

template <class W>
void initialize(hxnrDescriptor* d) {
  describe<Traits<W>::kRow>(d);
  fill_seed_slots<Values<W>>(d);
  fill_key_slots<Values<W>>(d);
  fill_draws<Engine<W>>(d);
}

// Seeding and keying leave the increment odd, which gives the congruence
// its full period; an even one has fixed points (0 under the increment 0),
// and the loader never writes it.
template <class W>
bool usable_state(const void* state) {
  return (static_cast<const State<W>*>(state)->increment & 1) != 0;
}

}  // namespace
}  // namespace hxnr::pcg

namespace hxnr {
namespace {
void init_pcg64i(hxnrDescriptor* d) { pcg::initialize<uint64_t>(d); }
void init_pcg32i(hxnrDescriptor* d) { pcg::initialize<uint32_t>(d); }
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kPcgForms[] = {bulk_forms<pcg::Engine<uint64_t>>(), bulk_forms<pcg::Engine<uint32_t>>()};
// Interleaved, the streams of one seed with other keys fail dieharder and
// PractRand, and so does a stream beside itself advanced by a power of two
// (docs/quality.md): neither keys nor jumps can give a task's children.
constexpr Children kNoChildren = {
    .refusal = "its streams of one seed with other keys differ only in the congruence's "
               "increment and are correlated, as are the parts of one stream advanced by "
               "powers of two; give each task its own seed, or use FRY4X64 counters"};

constexpr MethodEntry kMethods[] = {
    {.row = &pcg::Traits<uint64_t>::kRow,
     .aliases = {"PCG"},
     .initializer = init_pcg64i,
     .advance = advance_words<pcg::Engine<uint64_t>>,
     .usable_state = pcg::usable_state<uint64_t>,
     .children = kNoChildren},
    {.row = &pcg::Traits<uint32_t>::kRow,
     .initializer = init_pcg32i,
     .advance = advance_words<pcg::Engine<uint32_t>>,
     .usable_state = pcg::usable_state<uint32_t>,
     .children = kNoChildren,
     .not_for_new_work = "32 bits of state: too regular for long runs, it fails after 1 GB; use "
                         "PCG64I, FRY4X64 for parallel tasks"},
};
}  // namespace
const MethodFamily families::pcg = method_family(kMethods, kPcgForms);
}  // namespace hxnr
