// Scaling a double by a power of two through its exponent bits, for the
// full-precision uniform and the seeds derived from real numbers.
#include "hxnr/real.h"

namespace hxnr {
namespace {

constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kSignMask = 0x8000000000000000ull;
constexpr int kExponentShift = 52;
constexpr int kExponentMax = 2047;

}  // namespace

double scale_pow2(double v, int n) {
  uint64_t b = bits_of(v);
  uint64_t sign = b & kSignMask;
  if ((b & ~kSignMask) == 0) return v;
  int64_t exponent = static_cast<int64_t>((b & kExponentMask) >> kExponentShift);
  if (exponent == kExponentMax) return v;  // infinity and NaN stay what they are
  if (exponent == 0) {
    // A subnormal input: normalize it first so the exponent arithmetic holds.
    b = bits_of(v * 0x1p64);
    exponent = static_cast<int64_t>((b & kExponentMask) >> kExponentShift) - 64;
  }
  int64_t scaled = exponent + n;
  if (scaled >= kExponentMax) return from_bits(sign | kExponentMask);
  if (scaled <= 0) return from_bits(sign);
  return from_bits((b & ~kExponentMask) | (static_cast<uint64_t>(scaled) << kExponentShift));
}

}  // namespace hxnr
