// The reference host's options: the system option text (option 4163) in
// whole words, with warnings in the log for what a module would otherwise
// pass over unseen, the YEARCUTOFF value, the host's name, and the reading
// and formatting of whole numbers.
#include <cstdio>
#include <cstring>

#include "host/reference_host.h"
#include "host/reference_host_state.h"

namespace luma::host {
namespace {

constexpr int32_t kOptionText = 4163;

// A word of the option text as a warning shows it: quoted, and cut short
// when it is long.
std::string shown_word(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string shown = "'";
  shown.append(word.substr(0, kShown));
  shown.append(word.size() > kShown ? "...'" : "'");
  return shown;
}

bool separator(const HostState& h, char c) { return h.characters.separator(c); }

// Warnings about the option text go to the log, where a host reports its
// options.
void warn(HostState& h, std::string line) { h.log.write(h.echo, std::move(line)); }

// The word that starts at text: up to the first separator or the end.
std::string_view word_at(const HostState& h, std::string_view text) {
  size_t n = 0;
  while (n < text.size() && !separator(h, text[n])) ++n;
  return text.substr(0, n);
}

// A value is joined to its name by '=' inside one word; a '=' at either end
// of a word has lost one of them (`rngseed=`, `rngseed = 5`), which would
// otherwise pass unseen: the module never reaches a number to convert.
void check_equals_signs(HostState& h, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (separator(h, text[i])) {
      ++i;
      continue;
    }
    const std::string_view word = word_at(h, text.substr(i));
    i += word.size();
    if (word == "=") {
      warn(h, "WARNING: A '=' stands alone in the system option text; a value follows its "
              "name and '=' without blanks.");
    } else if (word.front() == '=') {
      warn(h, "WARNING: " + shown_word(word) + " in the system option text has no name before "
              "its '='.");
    } else if (word.back() == '=') {
      warn(h, "WARNING: " + shown_word(word) + " in the system option text has no value after "
              "its '='.");
    }
  }
}

// The system option text, in whole words. A text longer than the caller's
// buffer is cut before the first word that does not fit, so that no word
// (a seed's digits above all) reaches the caller cut short, and the host
// says which words were left out; the caller still reads every word it was
// given instead of losing the whole text to a refusal.
uint32_t option_text(const char*, int32_t option, int64_t, int64_t, int64_t, char* buffer,
                     int64_t* length, int64_t, HostTaskContext*) {
  HostState& h = active();
  auto hold = h.hold();
  if (option != kOptionText) return kHostStatusUnknown;
  if (!length || *length < 0 || (!buffer && *length > 0)) return kHostStatusInvalid;
  const std::string_view text = h.options.text;
  size_t n = text.size();
  if (n > static_cast<uint64_t>(*length)) {
    n = static_cast<size_t>(*length);
    if (!separator(h, text[n])) {
      while (n > 0 && !separator(h, text[n - 1])) --n;
    }
    size_t dropped = n;
    while (dropped < text.size() && separator(h, text[dropped])) ++dropped;
    if (dropped < text.size()) {
      warn(h, "WARNING: The system option text has " + std::to_string(text.size()) +
              " characters, and a module reads at most " + std::to_string(*length) +
              ": the words from " + shown_word(word_at(h, text.substr(dropped))) +
              " on (character " + std::to_string(dropped + 1) + ") were not given to it.");
    }
  }
  check_equals_signs(h, text.substr(0, n));
  if (n > 0) std::memcpy(buffer, text.data(), n);
  *length = static_cast<int64_t>(n);
  return 0;
}

uint32_t option_value(const char* name, int64_t name_length, int64_t, int64_t, int64_t,
                      void* result, int64_t, HostTaskContext*) {
  HostState& h = active();
  if (!name || !result || name_length < 0) return kHostStatusInvalid;
  if (upper_ascii(std::string_view(name, static_cast<size_t>(name_length))) != "YEARCUTOFF") {
    return kHostStatusUnknown;
  }
  if (h.options.year_cutoff_failure != 0) return h.options.year_cutoff_failure;
  std::memcpy(result, &h.options.year_cutoff, sizeof h.options.year_cutoff);
  return 0;
}

void name_fill(char field[8]) {
  const std::string& name = active().options.host_name;
  for (size_t i = 0; i < 8; ++i) field[i] = i < name.size() ? name[i] : ' ';
}

// A signed decimal integer of 32 bits at text. What cannot be read as one
// is also said in the log, naming the text: the caller (the module's seed
// scan) then follows its own rules without a word of its own, and the user
// would not learn that the number was never read. An empty word (a blank
// right after '=') is left to the option text's own check.
int32_t text_to_integer(const char* text, int64_t length, int32_t, int32_t* consumed,
                        int32_t* value) {
  HostState& h = active();
  auto hold = h.hold();
  if (consumed) *consumed = 0;
  if (value) *value = 0;
  if (!text || length <= 0 || !consumed || !value) return static_cast<int32_t>(kHostStatusInvalid);
  const std::string_view word = word_at(h, std::string_view(text, static_cast<size_t>(length)));
  int64_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  const int64_t first_digit = i;
  int64_t magnitude = 0;
  bool overflow = false;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i++] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) overflow = true, magnitude = int64_t{INT32_MAX} + 1;
  }
  if (i == first_digit) {
    if (!word.empty()) warn(h, "WARNING: " + shown_word(word) + " cannot be read as a number.");
    return static_cast<int32_t>(kHostStatusNoDigits);
  }
  int64_t v = negative ? -magnitude : magnitude;
  if (v > INT32_MAX) overflow = true, v = INT32_MAX;
  *consumed = static_cast<int32_t>(i);
  *value = static_cast<int32_t>(v);
  if (overflow) {
    warn(h, "WARNING: " + shown_word(word) + " cannot be read as a number from -2147483648 to "
            "2147483647.");
    return static_cast<int32_t>(kHostStatusOverflow);
  }
  if (static_cast<size_t>(i) < word.size()) {
    warn(h, "WARNING: " + shown_word(word) + " cannot be read as a number; only its start " +
            shown_word(word.substr(0, static_cast<size_t>(i))) + " was read.");
  }
  return 0;
}

// Only a single integer conversion is accepted as a format: the format is
// handed to snprintf with one 64-bit argument.
bool integer_format(const char* format, std::string* conversion) {
  if (!format || format[0] != '%') return false;
  size_t i = 1;
  std::string s = "%";
  while (std::strchr("-+ #0", format[i]) && format[i]) s += format[i++];
  while (format[i] >= '0' && format[i] <= '9') s += format[i++];
  if (format[i] == '.') {
    s += format[i++];
    while (format[i] >= '0' && format[i] <= '9') s += format[i++];
  }
  while (format[i] == 'l' || format[i] == 'j' || format[i] == 'q') ++i;
  if (!format[i] || !std::strchr("dixXuo", format[i]) || format[i + 1]) return false;
  s += "ll";
  s += format[i];
  *conversion = s;
  return s.size() < 32;
}

int32_t format_integer(char* buffer, int32_t width, const char* format, int64_t value) {
  std::string conversion;
  if (!buffer || width < 0 || !integer_format(format, &conversion)) {
    return static_cast<int32_t>(kHostStatusInvalid);
  }
  char text[128];
  int n = std::snprintf(text, sizeof text, conversion.c_str(), static_cast<long long>(value));
  if (n < 0 || n >= static_cast<int>(sizeof text) || n > width) {
    std::memset(buffer, '*', static_cast<size_t>(width));  // does not fit: shown as such
    return static_cast<int32_t>(kHostStatusTruncated);
  }
  // Right-aligned in exactly width characters.
  std::memset(buffer, ' ', static_cast<size_t>(width - n));
  std::memcpy(buffer + (width - n), text, static_cast<size_t>(n));
  return 0;
}

}  // namespace

const HostOptionOps kOptionOps = {option_text, option_value, name_fill, text_to_integer,
                                  format_integer};

void ReferenceHost::set_option_text(std::string text) { impl_->options.text = std::move(text); }
void ReferenceHost::set_year_cutoff(int64_t value) { impl_->options.year_cutoff = value; }
void ReferenceHost::fail_year_cutoff(uint32_t status) { impl_->options.year_cutoff_failure = status; }
void ReferenceHost::set_host_name(std::string name) { impl_->options.host_name = std::move(name); }

}  // namespace luma::host
