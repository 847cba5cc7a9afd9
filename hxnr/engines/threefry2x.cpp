// FRY2X64 and FRY2X32: the Threefry-2x64 and Threefry-2x32 counter-based
// generators with 20 rounds, a two-word block counter enciphered under a
// two-word key, so that each counter value gives two words of the method's
// width; one key's sequence runs for 2^128 or 2^64 blocks, and any block can
// be reached at once by setting the counter. At 20 rounds both have a wide
// margin over the 13 that pass TestU01 (BigCrush) and no known statistical
// failure. The seed word is k0 and its finalizer value k1; a key alters k1,
// and the stream's counter replaces the high counter word c1, so that it
// picks a run of 2^64 (or 2^32) blocks that c0 then counts through. The two
// methods are one template over the word width.
#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/engines/threefry.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::threefry {
namespace {

template <class W>
using Generator2x = Generator<Block2x<W>>;

// The stream's counter replaces counter word c1.
template <class W>
struct Values2x : Generator2x<W> {
  using State = typename Generator2x<W>::State;
  static void substream(State& s, W value) { s.counter[1] = fmix_word(value); }
};

constexpr uint32_t kFlagsCommon = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable;
constexpr uint32_t kFlags64 = kFlagsCommon | kFlagSeed64 | kFlagKey64 | kFlagSubstream64 |
                              kFlagPosition64 | kFlagNative64;
constexpr uint32_t kFlags32 = kFlagsCommon | kFlagSeed32 | kFlagKey32 | kFlagSubstream32 |
                              kFlagPosition32 | kFlagNative32;
static_assert(kFlags64 == 0x1557 && kFlags32 == 0xAAF);

// Everything the two methods differ in besides the word type.
template <class W>
constexpr MethodRow kRow{
    kWide<W> ? "FRY2X64" : "FRY2X32",
    kWide<W> ? "64-bit Random123 2x64-bit Threefry" : "32-bit Random123 2x32-bit Threefry",
    kWide<W> ? 64 : 32,
    kWide<W> ? kFlags64 : kFlags32,
    kWide<W> ? kMax64 : kMax32,
    kWide<W> ? kMax64 : kMax32,
    sizeof(Generator2x<W>::State::counter),
    sizeof(typename Generator2x<W>::State)};

template <class W>
void initialize(hxnrDescriptor* d) {
  describe<kRow<W>>(d);
  fill_seed_slots<Values2x<W>>(d);
  fill_key_slots<Values2x<W>>(d);
  fill_substream_slots<Values2x<W>>(d);
  if constexpr (kWide<W>) {
    d->set_position64 = Generator2x<W>::set_position;
  } else {
    d->set_position32 = Generator2x<W>::set_position;
  }
  fill_draws_on_widest_path<Generator2x<W>>(d);
}

}  // namespace
}  // namespace hxnr::threefry

namespace hxnr {
namespace {
void init_fry2x64(hxnrDescriptor* d) { threefry::initialize<uint64_t>(d); }
void init_fry2x32(hxnrDescriptor* d) { threefry::initialize<uint32_t>(d); }
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
// Both widths on every path, in one list.
template <const BulkForms (&Wide)[threefry::kPaths], const BulkForms (&Narrow)[threefry::kPaths]>
constexpr BulkForms kBoth[] = {Wide[0], Wide[1], Wide[2], Narrow[0], Narrow[1], Narrow[2]};
constexpr const BulkForms (&kThreefry2xForms)[2 * threefry::kPaths] =
    kBoth<threefry::kFormsOnEveryPath<threefry::Generator2x<uint64_t>>,
          threefry::kFormsOnEveryPath<threefry::Generator2x<uint32_t>>>;
constexpr MethodEntry kMethods[] = {
    {.row = &threefry::kRow<uint32_t>,
     .aliases = {"THREEFRY2X32"},
     .initializer = init_fry2x32,
     .advance = advance_words<threefry::EngineOf<threefry::Generator2x<uint32_t>, threefry::ScalarBlocks>>,
     .children = {.by = ChildrenBy::kCounter}},
    {.row = &threefry::kRow<uint64_t>,
     .aliases = {"TF2", "THREEFRY2X64"},
     .initializer = init_fry2x64,
     .advance = advance_words<threefry::EngineOf<threefry::Generator2x<uint64_t>, threefry::ScalarBlocks>>,
     .children = {.by = ChildrenBy::kCounter}},
};
}  // namespace
const MethodFamily families::threefry2x = method_family(kMethods, kThreefry2xForms);
}  // namespace hxnr
