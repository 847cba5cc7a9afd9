// RDRAND: the processor's own random-number instruction, a conditioned
// hardware entropy source behind a cryptographic generator, instead of a
// software recurrence. There is no seed and no key, and no period to speak
// of: every draw runs the instruction afresh, so no sequence can be
// repeated, which is why the method is not marked deterministic. It passes
// the usual statistical batteries; its weakness is elsewhere: it cannot be
// audited or reproduced, and each draw costs far more than a software step.
// Each draw first asks the host whether the instruction is usable, then
// tries it as often as its vendor advises. A draw that gets no number
// gives 0 and marks the state as failed, the method's one word of state:
// from then on every draw gives 0 at once, without asking again, so that
// every conversion gives its value for a zero output quickly, until the
// mark is cleared (the stream clears it when it is initialised, and the
// routines before each call, so that they can fail it with a status and
// leave its values alone). The registry never installs the method on a
// processor without the instruction.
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

// The working state: the mark of a failed draw. Any other value, the zeros
// of a new stream above all, means that the draws may go on.
struct State {
  uint64_t failure;
};
constexpr uint64_t kFailed = 0x5244524E44464149;  // a pattern, not a count: no cleared state holds it

// No seed, no key, nothing loadable.
constexpr MethodRow kRow{"RDRAND", "Intel RDRAND", 0, kFlags, 0, 0, 0, sizeof(State)};

template <class W>
inline W draw(State& s) {
  W value = 0;
  if (s.failure == kFailed) return 0;
  bool drawn;
  if constexpr (sizeof(W) == 8) {
    drawn = hardware_available() && hardware_try64(&value);
  } else {
    drawn = hardware_available() && hardware_try32(&value);
  }
  if (drawn) [[likely]]
    return value;
  s.failure = kFailed;
  return 0;
}

struct Engine {
  using State = rdrand::State;
  static inline uint32_t draw32(State& s) { return draw<uint32_t>(s); }
  static inline uint64_t draw64(State& s) { return draw<uint64_t>(s); }
};

bool draws_failed(const void* state) { return static_cast<const State*>(state)->failure == kFailed; }
void clear_draw_failure(void* state) { static_cast<State*>(state)->failure = 0; }

}  // namespace
}  // namespace hxnr::rdrand

namespace hxnr {
namespace {
void init_rdrand(hxnrDescriptor* d) {
  describe<rdrand::kRow>(d);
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
     .available = hardware_available,
     .draws_failed = rdrand::draws_failed,
     .clear_draw_failure = rdrand::clear_draw_failure,
     .children = {.refusal = "it repeats nothing, so its children could not be reproduced"},
     .not_for_new_work = "its runs cannot be repeated, and it is slow; use MT32, FRY4X64 for "
                         "parallel tasks"},
};
}  // namespace
const MethodFamily families::rdrand = method_family(kMethods, kRdrandForms);
}  // namespace hxnr
