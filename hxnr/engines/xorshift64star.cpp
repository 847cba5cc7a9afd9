// XOR64: Marsaglia's xorshift on one 64-bit word (shifts 12, 25, 27, a
// full-period triple) with Vigna's multiplicative output scrambling, the
// published xorshift64*. Period 2^64 - 1 over every nonzero state; 0 is a
// fixed point whose outputs are all 0, which seeding never reaches but a
// loaded state can. The low output bits are weak: the lowest fails
// TestU01's linear-complexity and matrix-rank tests, and the whole output
// fails BigCrush's MatrixRank. Each draw steps the state and returns the
// new state times the multiplier. The seed is the state word itself, the
// seeding shared with the other methods whose seed is their first word.
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/jump_polynomials.h"
#include "hxnr/linear_jump.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::xorshift64star {
namespace {

constexpr int kShiftA = 12;  // right
constexpr int kShiftB = 25;  // left
constexpr int kShiftC = 27;  // right
constexpr uint64_t kOutputMultiplier = 0x2545F4914F6CDD1Du;
constexpr uint32_t kFlags =
    kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable | kFlagSeed64 | kFlagNative64;
static_assert(kFlags == 0x1017);

constexpr MethodRow kRow{"XOR64", "64-bit XORSHIFT64*", 64, kFlags, kMax64, 0, 8, 8};

// Up to this many steps are taken one by one rather than jumped over.
constexpr uint64_t kDirectSteps = 1024;

inline uint64_t step(uint64_t x) {
  x ^= x >> kShiftA;
  x ^= x << kShiftB;
  x ^= x >> kShiftC;
  return x;
}

// The state word alone is the window the jump moves.
struct Recurrence {
  using Word = uint64_t;
  static constexpr uint32_t kLength = 1;
  static constexpr gf2::Polynomial kPolynomial{jump_polynomials::kXorshift64,
                                               jump_polynomials::kXorshift64Degree};
  static inline Word next(const Word* window) { return step(window[0]); }
};

struct Engine {
  using State = uint64_t;
  static inline uint64_t draw64(State& x) {
    x = step(x);
    return x * kOutputMultiplier;
  }
  static uint32_t advance(State& x, uint64_t words) {
    if (words <= kDirectSteps) {
      for (uint64_t i = 0; i < words; ++i) x = step(x);
      return kOk;
    }
    LinearJump<Recurrence> jump;
    if (!jump.prepare(words)) return kStatusAdvanceNoMemory;
    jump.apply(&x);
    return kOk;
  }
};

}  // namespace
}  // namespace hxnr::xorshift64star

namespace hxnr {
namespace {
void init_xor64(hxnrDescriptor* d) {
  describe<xorshift64star::kRow>(d);
  fill_seed_slots<FirstWord<uint64_t>>(d);
  fill_draws<xorshift64star::Engine>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kXor64Forms[] = {bulk_forms<xorshift64star::Engine>()};
constexpr MethodEntry kMethods[] = {
    {.row = &xorshift64star::kRow,
     .initializer = init_xor64,
     .advance = advance_words<xorshift64star::Engine>,
     .usable_state = any_bit_set<0, sizeof(uint64_t)>,  // zero is the fixed point
     .children = {.refusal = "its period of 2^64 - 1 words leaves no room for streams apart; use "
                             "FRY4X64"}},
};
}  // namespace
const MethodFamily families::xorshift64star = method_family(kMethods, kXor64Forms);
}  // namespace hxnr
