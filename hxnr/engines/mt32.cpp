// MT1998, MT2002 (named "MT32") and MTHYBRID: the MT19937 Mersenne Twister
// of Matsumoto and Nishimura, 624 words of 32 bits with period 2^19937 - 1,
// equidistributed in up to 623 dimensions at 32 bits. Its outputs are a
// linear function of the state over GF(2), so it fails the linear-complexity
// and binary-rank tests of TestU01 (BigCrush), and a poorly mixed state (few
// bits set) takes many draws to look random. The three methods share the
// recurrence and tempering and differ only in how a 32-bit seed becomes the
// vector: the 1998 reference seeding (successive products by 69069), the
// 2002 reference seeding (the multiplier 1812433253 with a shift-xor), and
// the hybrid that takes the 2002 seeding only for multiples of 8192. Keys
// and counters are mixed into every vector word with MurmurHash3_x86_32.
// Zero outputs are skipped, so every draw is in 1 .. 2^32 - 1.
#include "hxnr/engines/mt32.h"

#include <bit>

#include "hxnr/bulk.h"
#include "hxnr/engine.h"
#include "hxnr/engines/twister.h"
#include "hxnr/method.h"
#include "hxnr/methods.h"
#include "hxnr/processor.h"
#include "hxnr/seed.h"
#include "hxnr/value_slots.h"

namespace hxnr::mt32 {
namespace {

constexpr uint32_t kMultiplier1998 = 69069u;
constexpr uint32_t kMultiplier2002 = 1812433253u;
constexpr uint32_t kHybridMask = 0x1FFFu;  // seeds with these bits clear take the 2002 seeding
constexpr uint32_t kKeyTag = 15;
constexpr uint32_t kSubstreamTag = 255;
constexpr uint32_t kFlags = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                            kFlagSeed32 | kFlagKey32 | kFlagSubstream32 | kFlagNative32 |
                            kFlagTwisterOrHardware;
static_assert(kFlags == 0x28AF);
// The largest double below 2^-32: the native uniform stays a little under x * 2^-32.
constexpr double kNativeScale = std::bit_cast<double>(uint64_t{0x3DEFFFFFFFFFFFFF});
// A degenerate state is replaced by the 2002 seeding of the reference
// implementation's default seed.
constexpr uint32_t kRecoverySeed = 5489u;

// MurmurHash3_x86_32 constants.
constexpr uint32_t kMurmurC1 = 0xCC9E2D51u;
constexpr uint32_t kMurmurC2 = 0x1B873593u;
constexpr uint32_t kMurmurAdd = 0xE6546B64u;
constexpr uint32_t kMixedMessageBytes = 12;

constexpr MethodRow kRow1998{"MT1998", "1998 32-bit Mersenne Twister", 32, kFlags, kMax32,
                             kMax32, kLoadableBytes, sizeof(State)};
constexpr MethodRow kRow2002{"MT32", "2002 32-bit Mersenne Twister", 32, kFlags, kMax32,
                             kMax32, kLoadableBytes, sizeof(State)};
constexpr MethodRow kRowHybrid{"MTHYBRID", "Hybrid 1998/2002 32-bit Mersenne Twister", 32,
                               kFlags, kMax32, kMax32, kLoadableBytes, sizeof(State)};

void seed_1998(State& s, uint32_t seed) {
  s.mt[0] = seed;
  for (uint32_t k = 1; k < kN; ++k) s.mt[k] = kMultiplier1998 * s.mt[k - 1];
  s.position = kN;
}

void seed_2002(State& s, uint32_t seed) {
  s.mt[0] = seed;
  for (uint32_t k = 1; k < kN; ++k)
    s.mt[k] = kMultiplier2002 * (s.mt[k - 1] ^ (s.mt[k - 1] >> 30)) + k;
  s.position = kN;
}

void seed_hybrid(State& s, uint32_t seed) {
  if (seed & kHybridMask)
    seed_1998(s, seed);
  else
    seed_2002(s, seed);
}

inline uint32_t murmur_block(uint32_t h, uint32_t k) {
  k *= kMurmurC1;
  k = std::rotl(k, 15);
  k *= kMurmurC2;
  h ^= k;
  h = std::rotl(h, 13);
  return h * 5 + kMurmurAdd;
}

// MurmurHash3_x86_32 of the 12-byte message (index, tag, value), seeded
// with the word it replaces.
void mix(State& s, uint32_t value, uint32_t tag) {
  for (uint32_t i = 0; i < kN; ++i) {
    uint32_t h = murmur_block(s.mt[i], i);
    h = murmur_block(h, tag);
    h = murmur_block(h, value);
    s.mt[i] = fmix32(h ^ kMixedMessageBytes);
  }
}

// The value operations: one seeding per method, one mixing for all three.
struct Seeding1998 {
  using State = mt32::State;
  static void seed(State& s, uint32_t word) { seed_1998(s, word); }
};
struct Seeding2002 {
  using State = mt32::State;
  static void seed(State& s, uint32_t word) { seed_2002(s, word); }
};
struct SeedingHybrid {
  using State = mt32::State;
  static void seed(State& s, uint32_t word) { seed_hybrid(s, word); }
};
struct Mixing {
  using State = mt32::State;
  static void key(State& s, uint32_t key) { mix(s, key, kKeyTag); }
  static void substream(State& s, uint32_t counter) { mix(s, counter, kSubstreamTag); }
};

template <class E>
double uniform_native(void* state) {
  return static_cast<double>(E::draw32(engine_state<E>(state))) * kNativeScale;
}

// Bulk uniforms from bulk words: every draw32 is nonzero, so the default
// uniform (u32_open_reject) and the native one take exactly one word each.
// The two scales by reference: floating-point template arguments are not
// taken by every compiler the module is built with.
constexpr double kDefaultScale = 0x1p-32;

// A run this short that the vector holds is tempered and scaled in one
// pass, as the routines draw for a short list.
constexpr int64_t kShortScaledRun = 32;

template <class E, const double& kScale>
void bulk_scaled(void* state, void* out, int64_t count) {
  double* values = static_cast<double*>(out);
  State& s = engine_state<E>(state);
  if (count <= kShortScaledRun && s.position <= kN && count <= kN - s.position) {
    const uint32_t* words = s.mt + s.position;
    uint32_t zero = 0;
    for (int64_t i = 0; i < count; ++i) {
      const uint32_t y = temper(words[i]);
      zero |= y == 0;
      values[i] = static_cast<double>(y) * kScale;
    }
    if (zero == 0) [[likely]] {
      s.position += static_cast<uint32_t>(count);
      return;
    }
    // A word tempered to 0, which the draws skip: the run is made below,
    // from the same place.
  }
  uint32_t words[kBulkChunk];
  while (count > 0) {
    const int64_t n = count < kBulkChunk ? count : kBulkChunk;
    E::fill32(engine_state<E>(state), words, n);
    for (int64_t i = 0; i < n; ++i) values[i] = static_cast<double>(words[i]) * kScale;
    values += n;
    count -= n;
  }
}

template <class E>
constexpr BulkForms forms() {
  BulkForms f = bulk_forms<E, uniform_native<E>>();
  f.uniforms = bulk_scaled<E, kDefaultScale>;
  f.natives = bulk_scaled<E, kNativeScale>;
  return f;
}

template <const MethodRow& Row, class Seeding, class E>
void initialize_on(hxnrDescriptor* d) {
  describe<Row>(d);
  fill_seed_slots<Seeding>(d);
  fill_key_slots<Mixing>(d);
  fill_substream_slots<Mixing>(d);
  fill_draws<E>(d);
  d->uniform_native = uniform_native<E>;
}

template <const MethodRow& Row, class Seeding>
void initialize(hxnrDescriptor* d) {
  if (processor_paths().avx2) {
    initialize_on<Row, Seeding, EngineAvx2>(d);
  } else {
    initialize_on<Row, Seeding, Engine>(d);
  }
}

inline void twist(State& s) {
  Mt19937::regenerate(s.mt);
  s.position = 0;
}

// One body for both paths: the target attribute lets the compiler vectorise
// the same loops at 256 bits.
inline bool temper_words(const uint32_t* words, uint32_t* out, uint32_t count) {
  uint32_t zero = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t y = temper(words[k]);
    out[k] = y;
    zero |= y == 0;
  }
  return zero != 0;
}

__attribute__((target("avx2"))) void regenerate_wide(State& s) { twist(s); }
__attribute__((target("avx2"))) bool temper_wide(const uint32_t* words, uint32_t* out,
                                                 uint32_t count) {
  return temper_words(words, out, count);
}

}  // namespace

void ScalarPath::regenerate(State& s) { twist(s); }
bool ScalarPath::temper_block(const uint32_t* words, uint32_t* out, uint32_t count) {
  return temper_words(words, out, count);
}
void Avx2Path::regenerate(State& s) { regenerate_wide(s); }
bool Avx2Path::temper_block(const uint32_t* words, uint32_t* out, uint32_t count) {
  return temper_wide(words, out, count);
}

// The recurrence reads only the top bit of mt[0] and all of mt[1 .. 623];
// when those are all zero, so is every later vector, whatever the low bits
// of mt[0] or the position. Any other state gives a nonzero word within
// one regeneration, so the check runs only on the rare zero output.
bool live(const State& s) {
  if (s.mt[0] & kUpperMask) return true;
  for (uint32_t k = 1; k < kN; ++k)
    if (s.mt[k] != 0) return true;
  return false;
}

[[gnu::cold]] void recover_if_degenerate(State& s) {
  if (!live(s)) seed_2002(s, kRecoverySeed);
}

}  // namespace hxnr::mt32

namespace hxnr {
namespace {
void init_mt1998(hxnrDescriptor* d) { mt32::initialize<mt32::kRow1998, mt32::Seeding1998>(d); }
void init_mt2002(hxnrDescriptor* d) { mt32::initialize<mt32::kRow2002, mt32::Seeding2002>(d); }
void init_mthybrid(hxnrDescriptor* d) {
  mt32::initialize<mt32::kRowHybrid, mt32::SeedingHybrid>(d);
}
}  // namespace
}  // namespace hxnr

namespace hxnr {
namespace {
constexpr BulkForms kMt32Forms[] = {mt32::forms<mt32::Engine>(), mt32::forms<mt32::EngineAvx2>()};
constexpr auto kAdvance = advance_on_path<mt32::Engine, mt32::EngineAvx2>;
// A dead state would be repaired at its first draw, into another sequence
// than the one given: it is refused instead.
bool usable_state(const void* state) { return mt32::live(*static_cast<const mt32::State*>(state)); }
// The 1998 seeding's published weakness, which cannot change without
// changing every earlier result.
constexpr char kSeeding1998[] =
    "kept to repeat earlier results: the 1998 seeding leaves the first draws structured "
    "(start-up ranks down to 101 where a random matrix has 126-128); use MT32";
constexpr MethodEntry kMethods[] = {
    {.row = &mt32::kRow1998,
     .initializer = init_mt1998,
     .advance = kAdvance,
     .usable_state = usable_state,
     .children = {.by = ChildrenBy::kCounter},
     .not_for_new_work = kSeeding1998},
    {.row = &mt32::kRow2002,
     .aliases = {"MT2002"},
     .initializer = init_mt2002,
     .advance = kAdvance,
     .usable_state = usable_state,
     .children = {.by = ChildrenBy::kCounter}},
    {.row = &mt32::kRowHybrid,
     .initializer = init_mthybrid,
     .advance = kAdvance,
     .usable_state = usable_state,
     .children = {.by = ChildrenBy::kCounter},
     .not_for_new_work = kSeeding1998},
};
}  // namespace
const MethodFamily families::mt32 = method_family(kMethods, kMt32Forms);
}  // namespace hxnr
