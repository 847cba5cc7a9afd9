// Reading numbers: real numbers whole or not at all; whole-number options in
// plain decimal (or 0x hexadecimal), with a range check and the messages for
// what is refused.
#include "tools/numbers.h"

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
