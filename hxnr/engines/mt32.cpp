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
#include <cmath>

#include "hxnr/convert.h"
#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/engines/engines.h"
#include "hxnr/seed.h"
#include "hxnr/shared_slots.h"
#include "hxnr/status.h"

namespace hxnr::mt32 {
namespace {

constexpr uint32_t kMultiplier1998 = 69069u;
constexpr uint32_t kMultiplier2002 = 1812433253u;
constexpr uint32_t kHybridMask = 0x1FFFu;  // seeds with these bits clear take the 2002 seeding
constexpr uint32_t kKeyTag = 15;
constexpr uint32_t kSubstreamTag = 255;
constexpr int64_t kWorkingBytes = sizeof(State);  // 2500: vector and position
constexpr int32_t kWords32 = kWorkingBytes / 4;   // 625
constexpr int32_t kWords64 = kWorkingBytes / 8;   // 312
constexpr int32_t kSeedBits = 32;
constexpr uint64_t kMaxSeed = 0xFFFFFFFFu;
constexpr uint64_t kMaxKey = 0xFFFFFFFFu;
constexpr uint32_t kFlags = kFlagAnnounceDescription | kFlagDeterministic | kFlagLoadable |
                            kFlagSeed32 | kFlagKey32 | kFlagSubstream32 | kFlagNative32 |
                            kFlagTwisterOrHardware;
static_assert(kFlags == 0x28AF);
// The largest double below 2^-32: the native uniform stays a little under x * 2^-32.
constexpr double kNativeScale = std::bit_cast<double>(uint64_t{0x3DEFFFFFFFFFFFFF});
// A degenerate state is replaced by the 2002 seeding of the reference
// implementation's default seed.
constexpr uint32_t kRecoverySeed = 5489u;
constexpr double kSeedModulus = 4294967296.0;  // 2^32

// MurmurHash3_x86_32 constants.
constexpr uint32_t kMurmurC1 = 0xCC9E2D51u;
constexpr uint32_t kMurmurC2 = 0x1B873593u;
constexpr uint32_t kMurmurAdd = 0xE6546B64u;
constexpr uint32_t kMixedMessageBytes = 12;

// Seeding slot results; no caller reads them.
constexpr int32_t kSeeded32 = 2;
constexpr int32_t kSeededWide = 1;

inline State& state_of(void* state) { return *static_cast<State*>(state); }

inline uint32_t twist(uint32_t upper_from, uint32_t lower_from, uint32_t combined) {
  uint32_t y = (upper_from & kUpperMask) | (lower_from & kLowerMask);
  return combined ^ (y >> 1) ^ (-(y & 1u) & kMatrixA);
}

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

uint32_t automatic_seed() { return static_cast<uint32_t>(hxnrautoseed32()); }

// The low 32 bits of the integer part of x; 0 where there is none (NaN,
// infinities), which no real-seed rule should hand over but must not be
// undefined either.
uint32_t low_word_of(double x) {
  if (!(x > -9.2e18 && x < 1.8e19)) return 0;
  if (x >= 0x1p63) return static_cast<uint32_t>(static_cast<uint64_t>(x));
  return static_cast<uint32_t>(static_cast<int64_t>(x));
}

// --- Per-method slots, instantiated from the method's seeding.

struct Seeding {
  const char* name;
  const char* description;
  void (*seed)(State&, uint32_t);
};
constexpr Seeding k1998{"MT1998", "1998 32-bit Mersenne Twister", seed_1998};
constexpr Seeding k2002{"MT32", "2002 32-bit Mersenne Twister", seed_2002};
constexpr Seeding kHybrid{"MTHYBRID", "Hybrid 1998/2002 32-bit Mersenne Twister", seed_hybrid};

template <const Seeding& M>
int64_t state_size() {
  hxnrmsg(kSeverityInfo, kMsgStateSize, M.name, uint64_t{kWorkingBytes});
  return kWorkingBytes;
}

template <const Seeding& M>
int32_t seed32(void* state, uint32_t seed) {
  M.seed(state_of(state), seed != 0 ? seed : automatic_seed());
  return kSeeded32;
}

// A nonzero argument that folds to 0 is used as 0, not replaced.
template <const Seeding& M>
int32_t seed64(void* state, uint64_t seed) {
  M.seed(state_of(state),
         seed != 0 ? static_cast<uint32_t>(seed ^ (seed >> 32)) : automatic_seed());
  return kSeededWide;
}

template <const Seeding& M>
int32_t seed_real(void* state, double x) {
  uint32_t word = (is_missing_value(x) || x <= 0) ? automatic_seed()
                                                   : low_word_of(hxnrrealseed(x, kMaxSeed));
  M.seed(state_of(state), word);
  return kSeededWide;
}

// --- Slots shared by the three methods.

int32_t key32(void* state, uint32_t key) {
  if (key == 0) return 0;
  mix(state_of(state), key, kKeyTag);
  return 2;
}

int32_t key64(void* state, uint64_t key) {
  if (key == 0) return 0;
  if (uint32_t low = static_cast<uint32_t>(key)) mix(state_of(state), low, kKeyTag);
  return 1;
}

int32_t key_real(void* state, double x) {
  if (is_missing_value(x) || x == 0.0) return 0;
  // fmod keeps the sign, so a negative key contributes the two's-complement
  // low half of its negative remainder.
  if (uint32_t key = low_word_of(std::fmod(x, kSeedModulus))) mix(state_of(state), key, kKeyTag);
  return 1;
}

int32_t substream32(void* state, uint32_t counter) {
  if (counter != 0) mix(state_of(state), counter, kSubstreamTag);
  return 2;
}

int32_t substream64(void* state, uint64_t counter) {
  if (uint32_t low = static_cast<uint32_t>(counter)) mix(state_of(state), low, kSubstreamTag);
  return 1;
}

double uniform_native(void* state) {
  return static_cast<double>(Engine::draw(state_of(state))) * kNativeScale;
}

template <const Seeding& M>
void initialize(hxnrDescriptor* d) {
  descriptor_begin(d, M.name, M.description);
  d->state_bytes = kLoadableBytes;
  d->state_bits = static_cast<int32_t>(8 * kLoadableBytes);
  d->seed_bits = kSeedBits;
  d->flags = kFlags;
  d->max_seed = kMaxSeed;
  d->max_key = kMaxKey;

  d->state_size = state_size<M>;
  d->print_state32 = print_state32<kWords32>;
  d->print_state64 = print_state64<kWords64>;
  d->load_state = load_state<kLoadableBytes>;
  d->seed32 = seed32<M>;
  d->seed64 = seed64<M>;
  d->seed_real = seed_real<M>;
  d->key32 = key32;
  d->key64 = key64;
  d->key_real = key_real;
  d->substream32 = substream32;
  d->substream64 = substream64;
  // next32, next64, uniform, uniform_scaled and the u32_* conversions.
  fill_native32<Engine>(d);
  d->uniform_native = uniform_native;
  // set_position32/64, the u53_*, u64_* conversions and uniform_full stay empty.
}

}  // namespace

// One pass in three parts, so that each loop has fixed offsets the compiler
// can vectorise: words below 227 combine with old words 397 ahead, words
// 227 .. 622 with new words 227 behind, and the last word wraps to mt[0].
void regenerate(State& s) {
  uint32_t* mt = s.mt;
  uint32_t k = 0;
  for (; k < kN - kM; ++k) mt[k] = twist(mt[k], mt[k + 1], mt[k + kM]);
  for (; k < kN - 1; ++k) mt[k] = twist(mt[k], mt[k + 1], mt[k + kM - kN]);
  mt[kN - 1] = twist(mt[kN - 1], mt[0], mt[kM - 1]);
  s.position = 0;
}

// The recurrence reads only the top bit of mt[0] and all of mt[1 .. 623];
// when those are all zero, so is every later vector, whatever the low bits
// of mt[0] or the position. Any other state gives a nonzero word within
// one regeneration, so the check runs only on the rare zero output.
void recover_if_degenerate(State& s) {
  if (s.mt[0] & kUpperMask) return;
  for (uint32_t k = 1; k < kN; ++k)
    if (s.mt[k] != 0) return;
  seed_2002(s, kRecoverySeed);
}

}  // namespace hxnr::mt32

namespace hxnr {
void init_mt1998(hxnrDescriptor* d) { mt32::initialize<mt32::k1998>(d); }
void init_mt2002(hxnrDescriptor* d) { mt32::initialize<mt32::k2002>(d); }
void init_mthybrid(hxnrDescriptor* d) { mt32::initialize<mt32::kHybrid>(d); }
}  // namespace hxnr
