// Reading numbers: real numbers whole or not at all; whole-number options in
// plain decimal (or 0x hexadecimal), with a range check and the messages for
// what is refused.
#include "tools/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace luma::tool {
namespace {

// -0 is 0: only a nonzero magnitude with a minus sign is negative.
bool below(WholeNumber a, WholeNumber b) {
  const bool a_negative = a.negative && a.magnitude != 0;
  const bool b_negative = b.negative && b.magnitude != 0;
  if (a_negative != b_negative) return a_negative;
  return a_negative ? a.magnitude > b.magnitude : a.magnitude < b.magnitude;
}

std::string decimal(WholeNumber n) {
  return (n.negative && n.magnitude != 0 ? "-" : "") + std::to_string(n.magnitude);
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<double> read_real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end != begin + text.size()) return std::nullopt;
  return value;
}

char* write_number(char* out, double value) {
  char* const end = out + kNumberTextLimit;
  // Most numbers are whole and fit 64 bits: their digits come fastest from
  // the integer (all but -0, whose sign the integer loses).
  if (value == std::trunc(value) && std::fabs(value) < 0x1p63 && (value != 0 || !std::signbit(value)))
    return std::to_chars(out, end, static_cast<int64_t>(value)).ptr;
  if (value == std::trunc(value) && std::fabs(value) < 1e21)
    return std::to_chars(out, end, value, std::chars_format::fixed).ptr;
  return std::to_chars(out, end, value).ptr;
}

std::string show_number(double value) {
  char text[kNumberTextLimit];
  return std::string(text, write_number(text, value));
}

namespace {

// A decimal number's value as sign, significant digits (no leading or
// trailing zeros; none for zero) and the power of ten of the last digit.
struct DecimalValue {
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
  bool operator==(const DecimalValue&) const = default;
};

std::optional<DecimalValue> decimal_value(std::string_view text) {
  DecimalValue v;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) v.negative = text[i++] == '-';
  bool any_digit = false;
  bool after_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (!v.digits.empty() || c != '0') v.digits.push_back(c);
      if (after_point) --v.exponent;
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t e = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      if (e < 100000) e = e * 10 + (text[i] - '0');  // far beyond any double either way
    }
    v.exponent += negative ? -e : e;
  }
  // Leading zeros were never kept; trailing ones move into the exponent.
  while (!v.digits.empty() && v.digits.back() == '0') {
    v.digits.pop_back();
    ++v.exponent;
  }
  if (v.digits.empty()) v.exponent = 0;
  return v;
}

}  // namespace

std::optional<double> read_exact_number(std::string_view text) {
  const std::optional<DecimalValue> written = decimal_value(text);
  if (!written) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no '+'; the sign was read above.
  if (ec != std::errc() || end != text.data() + text.size()) {
    if (text.empty() || text[0] != '+') return std::nullopt;
    const auto [end2, ec2] = std::from_chars(text.data() + 1, text.data() + text.size(), value);
    if (ec2 != std::errc() || end2 != text.data() + text.size()) return std::nullopt;
  }
  char printed[kNumberTextLimit];
  const std::optional<DecimalValue> shown =
      decimal_value(std::string_view(printed, write_number(printed, value) - printed));
  if (!shown || !(*shown == *written)) return std::nullopt;
  return value;
}

Reading read_whole_number(std::string_view text, WholeNumber lo, WholeNumber hi, bool hex,
                          WholeNumber* value) {
  text = trimmed(text);
  WholeNumber n;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) n.negative = text[i++] == '-';
  unsigned base = 10;
  if (hex && text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return Reading::not_a_number;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return Reading::not_a_number;
    // Every digit is read, so that 12x is not a number however long 12 is.
    if (n.magnitude > (UINT64_MAX - digit) / base) overflow = true;
    else n.magnitude = n.magnitude * base + digit;
  }
  if (overflow || below(n, lo) || below(hi, n)) return Reading::out_of_range;
  *value = n;
  return Reading::number;
}

std::string whole_number_error(Reading reading, std::string_view text, WholeNumber lo,
                               WholeNumber hi, bool hex) {
  if (reading == Reading::out_of_range)
    return std::string(trimmed(text)) + " is out of range (" + decimal(lo) + " to " +
           decimal(hi) + ")";
  return std::string("expected a whole number in decimal") + (hex ? " or 0x hexadecimal" : "") +
         ", got '" + std::string(text) + "'";
}

CLI::Validator whole_number(WholeNumber lo, WholeNumber hi, bool hex) {
  return CLI::Validator(
      [lo, hi, hex](std::string& text) -> std::string {
        WholeNumber n;
        const Reading reading = read_whole_number(text, lo, hi, hex, &n);
        if (reading != Reading::number) return whole_number_error(reading, text, lo, hi, hex);
        text = decimal(n);
        return {};
      },
      decimal(lo) + " TO " + decimal(hi));
}

}  // namespace luma::tool
