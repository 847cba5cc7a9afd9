// RANUNI: the multiplicative congruential (Lehmer) generator
// x <- 397204094 x mod (2^31 - 1), kept for results that must match the
// legacy uniform. One 32-bit word of state; the multiplier is a primitive
// root of the prime, so every nonzero residue lies on one cycle of length
// 2^31 - 2, and 0 is a fixed point, which no seed may reach: a seed of 0
// is replaced by the automatic seed, and one that is a multiple of
// 2^31 - 1 by 1. Successive points fall on few hyperplanes, so
// it fails the spectral test in higher dimensions and several tests of
// TestU01's SmallCrush (the birthday spacings among them), and only 31 bits
// of each output are random. The native uniform divides the state by the
// modulus; the shared 32-bit conversions scale the 31-bit state by 2^-32
// unchanged and so stay below 1/2. Nothing can be loaded, and the method
// takes no key or counter.
#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/value_slots.h"

namespace hxnr::ranuni {
namespace {

constexpr uint32_t kMultiplier = 397204094u;  // 0x17ACDA7E
constexpr uint32_t kModulus = 0x7FFFFFFFu;    // 2^31 - 1, prime
constexpr int kModulusBits = 31;
constexpr double kNativeDivisor = 2147483647.0;
constexpr uint32_t kFlags = kFlagDeterministic | kFlagSeed32 | kFlagNative32;
static_assert(kFlags == 0x80A);

// No description (the initializer's message names the method instead) and
// nothing loadable; the working state is the one word.
constexpr MethodRow kRow{"RANUNI", "", 31, kFlags, kMax32, 0, 0, sizeof(uint32_t)};

// 397204094 x mod (2^31 - 1) without division: since 2^31 is 1 modulo
// 2^31 - 1, the product's bits above 31 fold onto its low 31 bits, and one
// subtraction brings the sum below the modulus. Exact for every 32-bit x.
inline uint32_t step(uint32_t x) {
  const uint64_t product = uint64_t{x} * kMultiplier;
  uint32_t folded =
      static_cast<uint32_t>(product & kModulus) + static_cast<uint32_t>(product >> kModulusBits);
  if (folded >= kModulus) folded -= kModulus;
  return folded;
}

// The first step reduces the seed modulo 2^31 - 1, so seeds congruent
// modulo it give one sequence. A multiple of the modulus (2^31 - 1, 2^32 - 2,
// or 0 from a folded 64-bit seed) would start the fixed point 0; it is taken
// as 1, as the automatic seed takes 2^31 - 1.
struct Seeding {
  using State = uint32_t;
  static void seed(State& x, uint32_t word) { x = word % kModulus == 0 ? 1 : word; }
};

// The product modulo 2^31 - 1 of two residues, folded as in the step.
inline uint32_t times(uint32_t a, uint32_t b) {
  const uint64_t product = uint64_t{a} * b;
  uint64_t folded = (product & kModulus) + (product >> kModulusBits);
  folded = (folded & kModulus) + (folded >> kModulusBits);
  return static_cast<uint32_t>(folded >= kModulus ? folded - kModulus : folded);
}

struct Engine {
  using State = uint32_t;
  static inline uint32_t draw32(State& x) { return x = step(x); }
  // n steps multiply by 397204094^n; the multiplier's powers repeat with
  // period 2^31 - 2 (it is a primitive root), so the exponent is taken
  // modulo that, and a state of 2^31 - 1 or above is reduced as a first
  // step would reduce it.
  static uint32_t advance(State& x, uint64_t words) {
    if (words == 0) return kOk;
    uint32_t power = 1, square = kMultiplier;
    for (uint64_t e = words % (kModulus - 1); e != 0; e >>= 1) {
      if (e & 1) power = times(power, square);
      square = times(square, square);
    }
    x = times(power, x >= kModulus ? x - kModulus : x);
    return kOk;
  }
};

// A multiple of the modulus steps to the fixed point 0.
bool usable_state(const void* state) { return *static_cast<const uint32_t*>(state) % kModulus != 0; }

double uniform_native(void* state) {
  return static_cast<double>(Engine::draw32(engine_state<Engine>(state))) / kNativeDivisor;
}

}  // namespace
}  // namespace hxnr::ranuni

namespace hxnr {
namespace {
void init_ranuni(hxnrDescriptor* d) {
  describe<ranuni::kRow>(d);  // with the refusing loader, as nothing is loadable
  fill_seed_slots<ranuni::Seeding>(d);
  fill_draws<ranuni::Engine>(d);
  d->uniform_native = ranuni::uniform_native;
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kRanuniForms[] = {bulk_forms<ranuni::Engine, ranuni::uniform_native>()};
constexpr MethodEntry kMethods[] = {
    {.row = &ranuni::kRow,
     .initializer = init_ranuni,
     .advance = advance_words<ranuni::Engine>,
     .usable_state = ranuni::usable_state,
     .value_bits = ranuni::kModulusBits,
     .children = {.refusal = "its period of 2^31 - 2 words leaves no room for streams apart; use "
                             "FRY4X64"},
     .generator_refusal = "gives 31-bit words, and a generator of variates built on words "
                          "(numpy's Generator) needs 32 random bits in each: its integers would "
                          "never reach the upper half of their range",
     .not_for_new_work = "the legacy congruential generator, kept for earlier results: 31-bit "
                         "values on few hyperplanes, which the longer batteries fail; use MT32, "
                         "FRY4X64 for parallel tasks"},
};
}  // namespace
const MethodFamily families::ranuni = method_family(kMethods, kRanuniForms);
}  // namespace hxnr
