// FRY4X64: the Threefry-4x64 counter-based generator with 20 rounds, a
// 256-bit block counter enciphered under a 256-bit key, so that each
// counter value gives four 64-bit words; the sequence of one key runs for
// 2^256 blocks, and any block can be reached at once by setting the
// counter. Threefry is built from the Threefish block cipher of Skein with
// its rounds cut back; at 20 rounds it has a wide margin over the 13 that
// pass TestU01 (BigCrush) and no known statistical failure. The seed word
// becomes the key, with its other words made by the MurmurHash3 finalizer,
// so that nearby seeds give unrelated keys; a key alters k1 and the
// stream's counter k2, and the block counter starts at 1.
#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/engines/threefry.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::threefry {
namespace {

using Generator4x64 = Generator<Block4x64>;

// The stream's counter alters key word k2.
struct Values4x64 : Generator4x64 {
  static void substream(State& s, uint64_t value) { s.key[2] ^= fmix64(value); }
};

constexpr uint32_t kFlags = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                            kFlagSeed64 | kFlagKey64 | kFlagSubstream64 | kFlagPosition64 |
                            kFlagNative64;
static_assert(kFlags == 0x1557);

constexpr MethodRow kRow{"FRY4X64", "64-bit Random123 4x64-bit Threefry", 64, kFlags, kMax64,
                         kMax64, sizeof(Generator4x64::State::counter),
                         sizeof(Generator4x64::State)};

}  // namespace
}  // namespace hxnr::threefry

namespace hxnr {
namespace {
void init_fry4x64(hxnrDescriptor* d) {
  using namespace threefry;
  describe<kRow>(d);
  fill_seed_slots<Values4x64>(d);
  fill_key_slots<Values4x64>(d);
  fill_substream_slots<Values4x64>(d);
  d->set_position64 = Generator4x64::set_position;
  fill_draws_on_widest_path<Generator4x64>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr MethodEntry kMethods[] = {
    {.row = &threefry::kRow,
     .aliases = {"TF", "TF4", "THREEFRY", "THREEFRY4X64"},
     .initializer = init_fry4x64,
     .advance = advance_words<threefry::EngineOf<threefry::Generator4x64, threefry::ScalarBlocks>>,
     .children = {.by = ChildrenBy::kCounter}},
};
}  // namespace
const MethodFamily families::threefry4x64 =
    method_family(kMethods, threefry::kFormsOnEveryPath<threefry::Generator4x64>);
}  // namespace hxnr
