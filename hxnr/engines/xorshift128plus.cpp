// XOR128: a xorshift128+ generator, two 64-bit words stepped by the
// xorshift recurrence with shifts 23, 17 and 26 and an output that adds the
// two words. Here the second word keeps that sum, where the published
// 23/17/26 code keeps the bare xorshift value and returns the sum without
// storing it: the sequences of this method rest on the sum being stored,
// so every draw and conversion steps the state this one way. The carries
// of the stored sum make the recurrence nonlinear: the step is still a
// bijection, and it keeps all zeros at zero, but the period
// 2^128 - 1 of the published generator (whose lowest bit is linear and
// fails TestU01's linear-complexity and binary-rank tests) is no longer
// guaranteed, and no test results are published for this variant. A seed
// v gives the words v and fmix64(v + 1), so no seed leaves both zero; only
// a load can, and then every output is 0.
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/seed.h"
#include "hxnr/value_slots.h"

namespace hxnr::xorshift128plus {
namespace {

constexpr int kShiftA = 23;  // left, on the older word
constexpr int kShiftB = 17;  // right, on the older word
constexpr int kShiftC = 26;  // right, on the newer word
constexpr uint32_t kFlags =
    kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable | kFlagSeed64 | kFlagNative64;
static_assert(kFlags == 0x1017);

// Dump and load order; a short load fills s0 and derives s1 from it.
struct State {
  uint64_t s0;
  uint64_t s1;
};
static_assert(sizeof(State) == 16);

constexpr MethodRow kRow{"XOR128", "64-bit XORSHIFT128+", 64, kFlags, kMax64, 0, sizeof(State),
                         sizeof(State)};

struct Engine {
  using State = xorshift128plus::State;
  // The older word's part is mixed first: it was known a draw earlier, so
  // only three operations stand between the newer word, the last output,
  // and the next one.
  static inline uint64_t draw64(State& s) {
    const uint64_t a = s.s0;
    const uint64_t b = s.s1;
    const uint64_t t = a ^ (a << kShiftA);
    uint64_t older = t ^ (t >> kShiftB);
    asm("" : "+r"(older));
    const uint64_t r = ((older ^ b) ^ (b >> kShiftC)) + b;
    s.s0 = b;
    keep_stores_apart();
    s.s1 = r;
    return r;
  }
  // The carries of the stored sum leave no linear shortcut: every step is taken.
  static uint32_t advance(State& s, uint64_t words) { return step_through<Engine>(s, words); }
};

struct Seeding {
  using State = xorshift128plus::State;
  static void seed(State& s, uint64_t v) {
    s.s0 = v;
    s.s1 = fmix64(v + 1);
  }
};

}  // namespace
}  // namespace hxnr::xorshift128plus

namespace hxnr {
namespace {
void init_xor128(hxnrDescriptor* d) {
  describe<xorshift128plus::kRow>(d);
  fill_seed_slots<xorshift128plus::Seeding>(d);
  fill_draws<xorshift128plus::Engine>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kXor128Forms[] = {bulk_forms<xorshift128plus::Engine>()};
constexpr MethodEntry kMethods[] = {
    {.row = &xorshift128plus::kRow,
     .initializer = init_xor128,
     .advance = advance_words<xorshift128plus::Engine>,
     .advance_steps = true,
     .usable_state = any_bit_set<0, sizeof(xorshift128plus::State)>,  // both words zero: the fixed point
     .children = {.refusal = "it has no jump ahead (each child would step through every word "
                             "before it) and is not for new work; use FRY4X64 or XORGENS"},
     .not_for_new_work = "it fails binary-rank tests after 16 MB of output (it stores its sum "
                         "back into its state); use XORGENS or PCG64I, FRY4X64 for parallel "
                         "tasks"},
};
}  // namespace
const MethodFamily families::xorshift128plus = method_family(kMethods, kXor128Forms);
}  // namespace hxnr
