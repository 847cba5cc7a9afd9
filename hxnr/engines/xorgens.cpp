// XORGENS: Brent's xorgens in its 64-bit form with 4096 bits of array, 64
// words driven by a two-tap xorshift recurrence (lags 64 and 53, four
// shifts), whose output is the new word plus a Weyl sequence passed through
// a shift-xor. The recurrence alone has period 2^4096 - 1 and is linear over
// GF(2); the Weyl addition makes the combined period (2^4096 - 1) * 2^64 and
// removes the linearity, so the output passes BigCrush, including the
// linear-complexity and binary-rank tests that the bare recurrence fails. A
// seed is scrambled by 64 passes of a shift-xor, spread over the array
// together with the Weyl sequence, and 256 updates are discarded so that
// nearby seeds give unrelated streams. There is no key and no counter, and
// no state can be loaded: the loader refuses every buffer.
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/jump_polynomials.h"
#include "hxnr/linear_jump.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::xorgens {
namespace {

constexpr uint32_t kWords = 64;
constexpr uint32_t kMask = kWords - 1;
constexpr uint32_t kSecondTap = 11;  // the word 53 behind the one written: i - 53 mod 64
constexpr int kFirstLeft = 33;
constexpr int kFirstRight = 26;
constexpr int kSecondLeft = 27;
constexpr int kSecondRight = 29;
constexpr uint64_t kWeylIncrement = 0x61C8864680B583EBu;
constexpr int kOutputShift = 27;
constexpr int kScrambleLeft1 = 10;
constexpr int kScrambleRight1 = 15;
constexpr int kScrambleLeft2 = 4;
constexpr int kScrambleRight2 = 13;
constexpr int kScramblePasses = 64;
constexpr int kDiscardedUpdates = 4 * kWords;
// Up to this many steps are taken one by one rather than jumped over.
constexpr uint64_t kDirectSteps = 32768;

constexpr uint32_t kFlags =
    kFlagAnnounceDescription | kFlagDeterministic | kFlagSeed64 | kFlagNative64;
static_assert(kFlags == 0x1013);

// The dump order: the array, the Weyl accumulator, then the index of the
// word written last in the low half of one more 64-bit word. The index is
// masked before every use, so no value it can hold reaches past the array.
struct State {
  uint64_t x[kWords];
  uint64_t w;
  uint32_t i;
  uint32_t unused;
};
static_assert(sizeof(State) == 528);

constexpr MethodRow kRow{"XORGENS", "64-bit XORGENS*", 64, kFlags, kMax64, 0, 0, sizeof(State)};

inline uint64_t scramble(uint64_t v) {
  v ^= v << kScrambleLeft1;
  v ^= v >> kScrambleRight1;
  v ^= v << kScrambleLeft2;
  v ^= v >> kScrambleRight2;
  return v;
}

// The word written in place of `oldest`, from it and the word 53 behind the newest.
inline uint64_t combined(uint64_t oldest, uint64_t tap) {
  oldest ^= oldest << kFirstLeft;
  oldest ^= oldest >> kFirstRight;
  tap ^= tap << kSecondLeft;
  tap ^= tap >> kSecondRight;
  return oldest ^ tap;
}

// The array as a window, oldest first: the word after the index's.
struct Recurrence {
  using Word = uint64_t;
  static constexpr uint32_t kLength = kWords;
  static constexpr gf2::Polynomial kPolynomial{jump_polynomials::kXorgens4096,
                                               jump_polynomials::kXorgens4096Degree};
  static inline Word next(const Word* window) { return combined(window[0], window[kSecondTap]); }
};

struct Xorgens {
  using State = xorgens::State;

  // The recurrence at the word index i (already advanced): the new word,
  // stored in its place.
  static inline uint64_t new_word(uint64_t (&x)[kWords], uint32_t i) {
    return x[i] = combined(x[i], x[(i + kSecondTap) & kMask]);
  }

  // The output of a new word at the Weyl value w (already advanced).
  static inline uint64_t output(uint64_t word, uint64_t w) {
    return word + (w ^ (w >> kOutputShift));
  }

  // The recurrence alone: advances the index and returns the new word.
  static inline uint64_t update(State& s) {
    s.i = (s.i + 1) & kMask;
    return new_word(s.x, s.i);
  }

  static inline uint64_t draw64(State& s) {
    const uint64_t word = update(s);
    s.w += kWeylIncrement;
    return output(word, s.w);
  }

  // `count` draws at once, with the index and the Weyl accumulator kept in
  // registers (the array's stores could otherwise reach them, for all the
  // compiler knows).
  static void fill64(State& s, uint64_t* out, int64_t count) {
    if (count <= 0) return;
    uint32_t i = s.i;
    uint64_t w = s.w;
    for (int64_t k = 0; k < count; ++k) {
      i = (i + 1) & kMask;
      const uint64_t word = new_word(s.x, i);
      w += kWeylIncrement;
      out[k] = output(word, w);
    }
    s.i = i;
    s.w = w;
  }

  // The recurrence jumps; the Weyl sequence adds its increment once a step.
  static uint32_t advance(State& s, uint64_t words) {
    if (words <= kDirectSteps) {
      for (uint64_t k = 0; k < words; ++k) (void)draw64(s);
      return kOk;
    }
    LinearJump<Recurrence> jump;
    if (!jump.prepare(words)) return kStatusAdvanceNoMemory;
    uint64_t window[kWords];
    const uint32_t i = s.i & kMask;
    for (uint32_t m = 0; m < kWords; ++m) window[m] = s.x[(i + 1 + m) & kMask];
    jump.apply(window);
    const auto after = static_cast<uint32_t>((i + words) & kMask);
    for (uint32_t m = 0; m < kWords; ++m) s.x[(after + 1 + m) & kMask] = window[m];
    s.i = after;
    s.w += words * kWeylIncrement;
    return kOk;
  }

  // A seed of 0 never arrives here: the seeding slots replace it by the
  // automatic seed.
  static void seed(State& s, uint64_t v) {
    for (int pass = 0; pass < kScramblePasses; ++pass) v = scramble(v);
    s.w = v;
    for (uint32_t k = 0; k < kWords; ++k) {
      v = scramble(v);
      s.w += kWeylIncrement;
      s.x[k] = v + s.w;
    }
    s.i = kMask;
    for (int k = 0; k < kDiscardedUpdates; ++k) update(s);
  }
};

}  // namespace
}  // namespace hxnr::xorgens

namespace hxnr {
namespace {
void init_xorgens(hxnrDescriptor* d) {
  describe<xorgens::kRow>(d);  // state_bytes 0: the refusing loader
  fill_seed_slots<xorgens::Xorgens>(d);
  fill_draws<xorgens::Xorgens>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kXorgensForms[] = {bulk_forms<xorgens::Xorgens>()};
constexpr MethodEntry kMethods[] = {
    {.row = &xorgens::kRow,
     .initializer = init_xorgens,
     .advance = advance_words<xorgens::Xorgens>,
     // The array's recurrence keeps an all-zero array at zero, leaving only
     // the Weyl sequence; seeding never makes one.
     .usable_state = any_bit_set<0, sizeof(xorgens::State::x)>,
     .children = {.by = ChildrenBy::kJump}},
};
}  // namespace
const MethodFamily families::xorgens = method_family(kMethods, kXorgensForms);
}  // namespace hxnr
