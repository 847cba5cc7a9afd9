// Seeds nobody supplied, seeds from real numbers, and the processor's
// hardware random source behind them. Everything the seeds observe (clock,
// time record, identity, processor information, the debug seed) comes from
// the host, read afresh at every call.
#include "hxnr/seed.h"

#include <immintrin.h>

#include <cmath>

#include "hxnr/diag.h"
#include "hxnr/processor.h"
#include "hxnr/real.h"
#include "interface/host.h"
#include "interface/status.h"

namespace {

using hxnr::bits_of;
using hxnr::from_bits;
using hxnr::kTwoTo64;
using hxnr::truncate_signed;
using hxnr::truncate_unsigned;
using lumashuf::g_kernel;

constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr int kExponentShift = 52;

constexpr int32_t kSpinLimit = 10000000;
constexpr double kNanosecondsPerSecond = 1e9;
constexpr uint64_t kSmallSeedBound = 2048;
constexpr int kSmallSeedShift = 11;
constexpr double kClockScale = 0x1.0000000000004p0;  // 1 + 2^-50
constexpr double kSeed32Modulus = 4294967296.0;      // 2^32
constexpr double kExactIntegerBound = 9007199254740992.0;  // 2^53

// A processor that keeps refusing would otherwise hold a draw for ever. Ten
// attempts is the retry budget the instruction's vendor recommends; after
// that the draw has failed: the raw draws yield 0, which both automatic
// seeds treat as "no hardware value" and answer from the clock instead.
constexpr int kHardwareRetries = 10;
constexpr uint32_t kRdrandFeatureBit = 1u << 30;  // leaf-1 ECX

double read_clock() {
  double reading[2] = {0, 0};
  if (g_kernel->system_information(16, reading, HOST_SYSINFO_CLOCK) != 0) return 0;
  return reading[0] - reading[1];
}

// Waits for the clock to move on from *start; gives up after the spin limit
// so that a stopped clock cannot hold the caller.
double next_tick(double* start) {
  double t0 = read_clock();
  double t = t0;
  for (int32_t i = 0; i < kSpinLimit; ++i) {
    t = read_clock();
    if (t != t0) break;
  }
  *start = t0;
  return t;
}

uint64_t time_word() {
  uint64_t record[HOST_TIME_RECORD_WORDS] = {};
  if (g_kernel->system_information(8, record, HOST_SYSINFO_TIME) != 0) return 0;
  return record[5];
}

uint64_t identity_word() {
  if (!g_kernel->identity) return 0;
  const HostIdentityRecord* record = g_kernel->identity();
  return record ? record->identity : 0;
}

double debug_seed() { return hxnrdget(hxnr::kSettingDebugSeed, 13, 0.0); }

// Below 2^53 a real number holds every whole number exactly; from there on
// it cannot tell neighbours apart (2^53 + 1 is read as 2^53).
constexpr double kExactWholeBound = 9007199254740992.0;  // 2^53

// A debug seed that no seed can be taken from as it stands (not finite,
// not whole, or beyond exactness) is warned about, as a request that is not
// met: an automatic seed stands in for it when nothing is left (`taken` is
// 0), else the seed that is taken. Whole numbers within the bound are the
// user's seed and pass in silence, whatever a 32-bit method keeps of them.
void check_debug_seed(double value, uint64_t taken) {
  if (value == 0) return;
  const bool whole = std::isfinite(value) && std::floor(value) == value;
  if (whole && value > -kExactWholeBound && value < kExactWholeBound) return;
  if (taken == 0)
    hxnr::warn_by_default(hxnr::kMsgDebugSeedIgnored, hxnr::kSettingDebugSeed, value);
  else
    hxnr::warn_by_default(hxnr::kMsgDebugSeedCut, hxnr::kSettingDebugSeed, value, taken);
}

uint64_t small_or_shifted(uint64_t x) {
  return x > kSmallSeedBound ? x >> kSmallSeedShift : x;
}

__attribute__((target("rdrnd"))) bool rdrand32(uint32_t* out) {
  for (int i = 0; i < kHardwareRetries; ++i) {
    unsigned value;
    if (_rdrand32_step(&value)) {
      *out = value;
      return true;
    }
  }
  return false;
}

__attribute__((target("rdrnd"))) bool rdrand64(uint64_t* out) {
  for (int i = 0; i < kHardwareRetries; ++i) {
    unsigned long long value;
    if (_rdrand64_step(&value)) {
      *out = value;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace hxnr {

// The host's word is asked afresh at every call; the processor itself must
// have the instruction too (a host that reported it wrongly would otherwise
// turn the first draw into an illegal instruction), which it told at load.
int hardware_available() {
  uint32_t features = 0;
  if (!host_processor_features(&features) || (features & kRdrandFeatureBit) == 0) return 0;
  return processor_paths().rdrand ? 1 : 0;
}

bool hardware_try32(uint32_t* value) { return rdrand32(value); }
bool hardware_try64(uint64_t* value) { return rdrand64(value); }

uint32_t hardware_draw32() {
  uint32_t value = 0;
  return rdrand32(&value) ? value : 0;
}
uint64_t hardware_draw64() {
  uint64_t value = 0;
  return rdrand64(&value) ? value : 0;
}

const HardwareSource kProcessorHardware = {hardware_available, hardware_draw32, hardware_draw64};

uint64_t autoseed64_from(const HardwareSource& hardware) {
  const double debug = debug_seed();
  uint64_t forced = truncate_unsigned(debug);
  check_debug_seed(debug, forced);
  if (forced != 0) return forced;
  if (hardware.available()) {
    uint64_t drawn = hardware.draw64();
    if (drawn != 0) return small_or_shifted(drawn);
  }
  double t0;
  double t = next_tick(&t0);
  uint64_t x = truncate_unsigned(t * kNanosecondsPerSecond) + time_word() + 2 * identity_word() + 1;
  return small_or_shifted(fmix64(x));
}

int32_t autoseed32_from(const HardwareSource& hardware) {
  const double debug = debug_seed();
  uint32_t forced = static_cast<uint32_t>(truncate_signed(debug));
  check_debug_seed(debug, forced);
  if (forced != 0) return static_cast<int32_t>(forced);
  uint32_t a = hardware.available() ? hardware.draw32() : 0;
  if (a == 0) {
    double t0;
    double t1 = next_tick(&t0);
    double d = t1 - t0;
    double ticks = d != 0 ? (t1 * kClockScale) / d : t1;
    double e = std::fmod(ticks, kSeed32Modulus);
    a = static_cast<uint32_t>(truncate_signed(e));
    if (a == 0) a = 1;
  }
  a &= 0x7FFFFFFFu;
  if (a == 0x7FFFFFFFu) a = 1;
  return static_cast<int32_t>(a);
}

}  // namespace hxnr

uint64_t hxnrautoseed64() { return hxnr::autoseed64_from(hxnr::kProcessorHardware); }
int32_t hxnrautoseed32() { return hxnr::autoseed32_from(hxnr::kProcessorHardware); }

double hxnrrealseed(double x, uint64_t limit) {
  // Infinity and NaN carry no fraction to derive from; like the missing
  // value they leave the choice to the automatic seed.
  if (hxnr::is_missing_value(x) || !(x > 0) || std::isinf(x)) return 0;
  if (x < kTwoTo64 && x == std::floor(x) && static_cast<uint64_t>(x) <= limit) return x;

  // x = m * 2^e with m in [0.5, 1): keep the mantissa, pin the exponent.
  uint64_t b = bits_of(x);
  if ((b & kExponentMask) == 0) b = bits_of(x * 0x1p64);  // subnormal: normalize first
  double m = from_bits((b & ~kExponentMask) | (uint64_t{1022} << kExponentShift));

  double bound = limit < 9007199254740992ull ? static_cast<double>(limit) : kExactIntegerBound;
  double y = std::floor(2 * (m - 0.5) * (bound - 2) + 1);
  if (y < 1 || y > bound)
    hxnrmsg(hxnr::kSeverityError, hxnr::kMsgRealSeedRange, x,
            static_cast<long long>(static_cast<uint64_t>(bound)), y);
  return y;
}
