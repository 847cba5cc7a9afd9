// MH3: the 64-bit finalizer of Appleby's MurmurHash3 applied to its own
// result, over and over; each draw is the new state. The finalizer is a
// bijection that maps 0 to 0 and nothing else to 0, so every nonzero seed
// starts a cycle that never reaches 0, while a zero state (only a load can
// make one) gives 0 for ever. The cycle lengths of an iterated bijection
// are not known in advance: a seed may fall on a short cycle, and nothing
// here guards against it. The finalizer was chosen for avalanche, not as a
// generator, and its iterates have no proven statistical quality. The seed
// is the state word itself, the seeding shared with the other methods whose
// seed is their first word.
#include <cstdint>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/seed.h"
#include "hxnr/value_slots.h"

namespace hxnr::mh3 {
namespace {

constexpr uint32_t kFlags =
    kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable | kFlagSeed64 | kFlagNative64;
static_assert(kFlags == 0x1017);

constexpr MethodRow kRow{"MH3", "64-bit Murmur Hash 3", 64, kFlags, kMax64, 0, 8, 8};

struct Engine {
  using State = uint64_t;
  static inline uint64_t draw64(State& z) { return z = fmix64(z); }
  // An iterated bijection has no shortcut: every step is taken.
  static uint32_t advance(State& z, uint64_t words) { return step_through<Engine>(z, words); }
};

}  // namespace
}  // namespace hxnr::mh3

namespace hxnr {
namespace {
void init_mh3(hxnrDescriptor* d) {
  describe<mh3::kRow>(d);
  fill_seed_slots<FirstWord<uint64_t>>(d);
  fill_draws<mh3::Engine>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kMh3Forms[] = {bulk_forms<mh3::Engine>()};
constexpr MethodEntry kMethods[] = {
    {.row = &mh3::kRow,
     .initializer = init_mh3,
     .advance = advance_words<mh3::Engine>,
     .advance_steps = true,
     .usable_state = any_bit_set<0, sizeof(uint64_t)>,  // the finalizer keeps 0 at 0
     .children = {.refusal = "it has no jump ahead (each child would step through every word "
                             "before it); use FRY4X64 or XORGENS"},
     .not_for_new_work = "an iterated hash with no proven period; use XORGENS or PCG64I, FRY4X64 "
                         "for parallel tasks"},
};
}  // namespace
const MethodFamily families::mh3 = method_family(kMethods, kMh3Forms);
}  // namespace hxnr
