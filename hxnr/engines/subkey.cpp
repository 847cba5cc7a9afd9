// SUBKEY32 and SUBKEY64: each draw subtracts the key from a running value,
// x <- x - k modulo 2^32 or 2^64, so the outputs are the arithmetic
// sequence x0 - k, x0 - 2k, ... The state is the running value and the key,
// one word each of the method's width; the period is 2^w / gcd(k, 2^w), the
// full 2^w for an odd key, and a key of 0 (the key of a new stream that
// was given none) makes the sequence constant at the seed. The seed sets x
// only, the key k only, and the stream's counter is packed into the key.
// These are not random-number generators in any statistical sense: every
// output is predictable from the last two, and they fail every test of any
// battery. They exist for checking callers with a sequence that can be
// worked out by hand. The two widths are one engine over the word type.
#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::subkey {
namespace {

constexpr uint32_t kFlagsCommon =
    kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable;
constexpr uint32_t kFlags32 = kFlagsCommon | kFlagSeed32 | kFlagKey32 | kFlagNative32;
constexpr uint32_t kFlags64 = kFlagsCommon | kFlagSeed64 | kFlagKey64 | kFlagNative64;
static_assert(kFlags32 == 0x82F && kFlags64 == 0x1057);

// In dump order: the running value (the first word, which seeding and
// load_state fill) and the key.
template <class W>
struct State {
  W x;
  W k;
};

// Only the running value is loadable; the working state is both words.
constexpr MethodRow kRow32{"SUBKEY32", "32-bit Subtract Key", 32, kFlags32, kMax32, kMax32,
                           sizeof(uint32_t), sizeof(State<uint32_t>)};
constexpr MethodRow kRow64{"SUBKEY64", "64-bit Subtract Key", 64, kFlags64, kMax64, kMax64,
                           sizeof(uint64_t), sizeof(State<uint64_t>)};

template <class W>
struct Engine {
  using State = subkey::State<W>;
  static inline W step(State& s) { return s.x -= s.k; }
  static uint32_t advance(State& s, uint64_t words) {
    s.x = static_cast<W>(s.x - static_cast<W>(words) * s.k);
    return kOk;
  }
  static inline uint32_t draw32(State& s)
    requires(!kWide<W>)
  {
    return step(s);
  }
  static inline uint64_t draw64(State& s)
    requires kWide<W>
  {
    return step(s);
  }
};

// The key is the plain step word: a key that reduces to 0 (a 64-bit key
// with a zero low half on 32 bits, a real key whose remainder is 0) is
// applied as the step 0.
template <class W>
struct Keying {
  using State = subkey::State<W>;
  static constexpr bool kAppliesZeroKey = true;
  static void key(State& s, W key) { s.k = key; }
};

template <class W, const MethodRow& Row>
void initialize(hxnrDescriptor* d) {
  describe<Row>(d);
  fill_seed_slots<FirstWord<W>>(d);
  fill_key_slots<Keying<W>>(d);
  fill_draws<Engine<W>>(d);
}

}  // namespace
}  // namespace hxnr::subkey

namespace hxnr {
namespace {
void init_subkey32(hxnrDescriptor* d) { subkey::initialize<uint32_t, subkey::kRow32>(d); }
void init_subkey64(hxnrDescriptor* d) { subkey::initialize<uint64_t, subkey::kRow64>(d); }
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kSubkeyForms[] = {bulk_forms<subkey::Engine<uint64_t>>(), bulk_forms<subkey::Engine<uint32_t>>()};
// An arithmetic sequence's low bits repeat: rejection loops that take
// words until one fits (numpy's masked integers, R's sampling) would never
// end on them.
constexpr char kNoGenerator[] =
    "is an arithmetic sequence for checking callers, whose low bits repeat: a generator of "
    "variates built on words (numpy's Generator) rejects words until one fits, and would never "
    "stop";
constexpr char kNoUniformGenerator[] =
    "is an arithmetic sequence for checking callers: a generator of variates built on its "
    "uniforms (R's) rejects values until one fits, and would never stop";
constexpr char kForChecking[] =
    "an arithmetic sequence, for checking callers by hand; use MT32, FRY4X64 for parallel tasks";

constexpr MethodEntry kMethods[] = {
    {.row = &subkey::kRow32,
     .initializer = init_subkey32,
     .advance = advance_words<subkey::Engine<uint32_t>>,
     .children = {.by = ChildrenBy::kCounter},
     .generator_refusal = kNoGenerator,
     .uniform_generator_refusal = kNoUniformGenerator,
     .not_for_new_work = kForChecking},
    {.row = &subkey::kRow64,
     .initializer = init_subkey64,
     .advance = advance_words<subkey::Engine<uint64_t>>,
     .children = {.by = ChildrenBy::kCounter},
     .generator_refusal = kNoGenerator,
     .uniform_generator_refusal = kNoUniformGenerator,
     .not_for_new_work = kForChecking},
};
}  // namespace
const MethodFamily families::subkey = method_family(kMethods, kSubkeyForms);
}  // namespace hxnr
