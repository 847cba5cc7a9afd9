// MT64: MT19937-64, the 64-bit Mersenne Twister of Nishimura and Matsumoto,
// 312 words of 64 bits with period 2^19937 - 1, equidistributed in up to 311
// dimensions at 64 bits. Like its 32-bit sibling its outputs are linear over
// GF(2), so it fails the linear-complexity and binary-rank tests of TestU01
// (BigCrush), and a state with few bits set takes many draws to recover. A
// 64-bit seed word becomes the vector by the reference seeding (the
// multiplier 6364136223846793005 with a shift-xor); keys and counters are
// mixed into every vector word with a 64-bit MurmurHash3 variant. Zero
// outputs are returned like any other; the state loader is the one the
// 32-bit twisters use, over the same 2496 bytes.
#include "hxnr/engines/mt64.h"

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/engines/twister.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/processor.h"
#include "hxnr/value_slots.h"

namespace hxnr::mt64 {
namespace {

constexpr uint64_t kSeedMultiplier = 6364136223846793005u;
constexpr uint64_t kKeyTag = 15;
constexpr uint64_t kSubstreamTag = 255;
constexpr uint32_t kFlags = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                            kFlagSeed64 | kFlagKey64 | kFlagSubstream64 | kFlagNative64;
static_assert(kFlags == 0x1157);

constexpr MethodRow kRow{"MT64", "64-bit Mersenne Twister", 64, kFlags, kMax64,
                         kMax64, kLoadableBytes, sizeof(State)};

void seed_vector(State& s, uint64_t word) {
  s.mt[0] = word;
  for (uint32_t i = 1; i < kN; ++i)
    s.mt[i] = kSeedMultiplier * (s.mt[i - 1] ^ (s.mt[i - 1] >> 62)) + i;
  s.position = static_cast<int32_t>(kN);
}

// Every vector word is replaced by the hash of (index, tag, value) seeded
// with the word itself; the position stays.
void mix(State& s, uint64_t value, uint64_t tag) {
  for (uint32_t i = 0; i < kN; ++i) {
    const uint64_t message[3] = {i, tag, value};
    s.mt[i] = murmur_fold64(message, 3, s.mt[i]);
  }
}

struct Values {
  using State = mt64::State;
  static void seed(State& s, uint64_t word) { seed_vector(s, word); }
  static void key(State& s, uint64_t key) { mix(s, key, kKeyTag); }
  static void substream(State& s, uint64_t counter) { mix(s, counter, kSubstreamTag); }
};

inline void twist(State& s) {
  Mt19937_64::regenerate(s.mt);
  s.position = 0;
}

// One body for both paths: the target attribute lets the compiler vectorise
// the same loops at 256 bits.
inline void temper_words(const uint64_t* words, uint64_t* out, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) out[k] = temper(words[k]);
}
__attribute__((target("avx2"))) void regenerate_wide(State& s) { twist(s); }
__attribute__((target("avx2"))) void temper_wide(const uint64_t* words, uint64_t* out,
                                                 uint32_t count) {
  temper_words(words, out, count);
}

// The recurrence reads the top 33 bits of mt[0] and all of mt[1 .. 311];
// when none of them is set, every later vector and every output is 0.
bool usable_state(const void* state) {
  const State& s = *static_cast<const State*>(state);
  if (s.mt[0] & kUpperMask) return true;
  for (uint32_t k = 1; k < kN; ++k)
    if (s.mt[k] != 0) return true;
  return false;
}

template <class E>
void initialize_on(hxnrDescriptor* d) {
  describe<kRow>(d);
  fill_seed_slots<Values>(d);
  fill_key_slots<Values>(d);
  fill_substream_slots<Values>(d);
  fill_draws<E>(d);
}

}  // namespace

void ScalarPath::regenerate(State& s) { twist(s); }
void ScalarPath::temper_block(const uint64_t* words, uint64_t* out, uint32_t count) {
  temper_words(words, out, count);
}
void Avx2Path::regenerate(State& s) { regenerate_wide(s); }
void Avx2Path::temper_block(const uint64_t* words, uint64_t* out, uint32_t count) {
  temper_wide(words, out, count);
}

}  // namespace hxnr::mt64

namespace hxnr {
namespace {
void init_mt64(hxnrDescriptor* d) {
  if (processor_paths().avx2) {
    mt64::initialize_on<mt64::EngineAvx2>(d);
  } else {
    mt64::initialize_on<mt64::Engine>(d);
  }
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kMt64Forms[] = {bulk_forms<mt64::Engine>(), bulk_forms<mt64::EngineAvx2>()};
constexpr MethodEntry kMethods[] = {
    {.row = &mt64::kRow,
     .aliases = {"MT"},
     .initializer = init_mt64,
     .advance = advance_on_path<mt64::Engine, mt64::EngineAvx2>,
     .usable_state = mt64::usable_state,
     .children = {.by = ChildrenBy::kCounter}},
};
}  // namespace
const MethodFamily families::mt64 = method_family(kMethods, kMt64Forms);
}  // namespace hxnr
