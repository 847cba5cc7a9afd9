// RDRAND: the processor's own random-number instruction, a conditioned
// hardware entropy source behind a cryptographic generator, instead of a
// software recurrence. There is no state, no seed and no key, and no period
// to speak of: every draw runs the instruction afresh, so no sequence can be
// repeated, which is why the method is not marked deterministic. It passes
// the usual statistical batteries; its weakness is elsewhere: it cannot be
// audited or reproduced, and each draw costs far more than a software step.
// Each draw first asks the host whether the instruction is usable and counts
// as a draw of 0 when it is not, so that every conversion then gives its
// value for a zero output; the registry never installs the method on a
// processor without the instruction, which keeps the default uniform (the
// 64-bit rejecting conversion) from ever meeting that case in a stream.
// This is the only method that fills both the 32-bit and the 64-bit
// conversion families.
#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/seed.h"
#include "hxnr/shared_slots.h"

namespace hxnr::rdrand {
namespace {

constexpr uint32_t kFlags =
    kFlagAnnounceDescription | kFlagNative32 | kFlagNative64 | kFlagTwisterOrHardware;
static_assert(kFlags == 0x3801);

// No seed, no key, nothing loadable, no working state.
constexpr MethodRow kRow{"RDRAND", "Intel RDRAND", 0, kFlags, 0, 0, 0, 0};

struct Engine {
  struct State {};  // the stream's state area is never read or written
  static inline uint32_t draw32(State&) { return hardware_available() ? hardware_draw32() : 0; }
  static inline uint64_t draw64(State&) { return hardware_available() ? hardware_draw64() : 0; }
};

// A method without state has nothing to show, whatever the count.
void print_nothing(void*, int32_t) {}

}  // namespace
}  // namespace hxnr::rdrand

namespace hxnr {
namespace {
void init_rdrand(hxnrDescriptor* d) {
  describe<rdrand::kRow>(d);
  d->print_state32 = rdrand::print_nothing;
  d->print_state64 = rdrand::print_nothing;
  d->load_state = load_state_ignored;
  fill_draws<rdrand::Engine>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kRdrandForms[] = {bulk_forms<rdrand::Engine>()};
constexpr MethodEntry kMethods[] = {
    {.row = &rdrand::kRow,
     .aliases = {"HARD", "HARDWARE", "TRNG"},
     .initializer = init_rdrand,
     .available = hardware_available},
};
}  // namespace
const MethodFamily families::rdrand = method_family(kMethods, kRdrandForms);
}  // namespace hxnr
