// Real numbers as the library handles them: the bits of a double, the
// host's missing value, scaling by a power of two, and the truncating
// conversions to integers, defined for every input so that no NaN,
// infinity or out-of-range value is ever converted undefinedly.
#pragma once

#include <bit>
#include <cstdint>

namespace hxnr {

inline constexpr double kTwoTo32 = 4294967296.0;
inline constexpr double kTwoTo63 = 9223372036854775808.0;
inline constexpr double kTwoTo64 = 18446744073709551616.0;

inline uint64_t bits_of(double v) { return std::bit_cast<uint64_t>(v); }
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

// The host's missing value: a double whose top 16 bits are all ones.
inline bool is_missing_value(double x) { return (bits_of(x) >> 48) == 0xFFFF; }

// v * 2^n by adding n to v's exponent; zero stays zero, overflow gives
// +infinity and underflow +0.0 (no subnormal results).
double scale_pow2(double v, int n);

// Truncation toward zero to a signed 64-bit integer; NaN and values outside
// (-2^63, 2^63) give 0.
inline int64_t truncate_signed(double v) {
  if (!(v > -kTwoTo63 && v < kTwoTo63)) return 0;
  return static_cast<int64_t>(v);
}

// Truncation toward zero to 64 bits: values from 2^63 up to 2^64 as unsigned,
// negative values in two's complement, NaN and values outside (-2^63, 2^64)
// give 0.
inline uint64_t truncate_unsigned(double v) {
  if (v >= kTwoTo63 && v < kTwoTo64) return static_cast<uint64_t>(v);
  return static_cast<uint64_t>(truncate_signed(v));
}

}  // namespace hxnr
