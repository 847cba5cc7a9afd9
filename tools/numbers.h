// Numbers of the lumahost command: real numbers as values and seeds, and
// whole-number options. Each whole-number option has the range it means, is
// read as plain decimal (or hexadecimal after 0x where the option takes it),
// and a value outside its range is refused as out of range. The command-line
// parser alone would read 010 as octal eight and 10^30 as 2^64 - 1; the
// check below hands it plain decimal inside the range only.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace luma::tool {

// The whole of text as a real number (as strtod reads it), or nothing.
std::optional<double> read_real(const std::string& text);

// The longest text write_number writes.
inline constexpr size_t kNumberTextLimit = 32;

// Writes a number as it is printed everywhere: a whole number below 10^21
// in plain digits (1000000, not 1e+06), anything else as the shortest text
// that reads back as the same double. Returns the end of what was written.
char* write_number(char* out, double value);
std::string show_number(double value);

// A value as a number when it is one exactly as written: a decimal number
// (digits, a point, an exponent) whose printed form, by write_number, has the
// same value. So 1e6 and 1.50 are numbers (printed 1000000 and 1.5), while
// 9007199254740993, which no double holds, and nan, inf and 0x10 are not.
std::optional<double> read_exact_number(std::string_view text);

enum class Reading { number, not_a_number, out_of_range };

// A whole number as written: its sign and magnitude (any magnitude above
// 2^64 - 1 is read as out of range).
struct WholeNumber {
  bool negative = false;
  uint64_t magnitude = 0;
};

// Reads text (blanks around it ignored) as a whole number from lo to hi.
Reading read_whole_number(std::string_view text, WholeNumber lo, WholeNumber hi, bool hex,
                          WholeNumber* value);

// The message for a reading that failed: "X is out of range (LO to HI)" or
// "expected a whole number ..., got 'X'".
std::string whole_number_error(Reading reading, std::string_view text, WholeNumber lo,
                               WholeNumber hi, bool hex);

// A transform for CLI11 that refuses, with those messages, anything but a
// whole number from lo to hi, and rewrites an accepted value in plain
// decimal for the parser to read.
CLI::Validator whole_number(WholeNumber lo, WholeNumber hi, bool hex = false);

template <class T>
constexpr WholeNumber whole(T value) {
  if constexpr (std::numeric_limits<T>::is_signed) {
    if (value < 0) return {true, uint64_t{0} - static_cast<uint64_t>(value)};
  }
  return {false, static_cast<uint64_t>(value)};
}

// The transform for an option of type T whose range is lo to hi.
template <class T>
CLI::Validator whole_number(T lo, T hi, bool hex = false) {
  return whole_number(whole(lo), whole(hi), hex);
}

// The transform for an option that takes every value of its type T.
template <class T>
CLI::Validator any_whole_number(bool hex = false) {
  return whole_number(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), hex);
}

}  // namespace luma::tool
