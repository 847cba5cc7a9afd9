// What lumahost randperm and randperk share: CALLs of the module's routines
// through its registered entry functions, on values from the command line or
// from standard input. What the routines would refuse is found first and is
// a usage error; a call that fails writes nothing of its own to standard
// output.
#include "tools/routine_values.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/argument_list.h"
#include "tools/numbers.h"
#include "tools/routine_call.h"
#include "tools/routine_seed.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// --seq builds its list in memory, some 40 bytes a number and up to 200 a
// varying-length text: a million values is as far as that stays reasonable.
constexpr int64_t kLongestSequence = 1000000;

}  // namespace

void declare_value_options(CLI::App& sub, ValueOptions& o) {
  o.seed.declare(sub);
  sub.add_option("--repeat", o.repeat, "Number of CALLs through the same argument list")
      ->transform(whole_number(1, INT_MAX));
  sub.add_option("--mode", o.mode, "Call-mode byte: one character, or a number such as 0x88");
  auto* text = sub.add_flag("--text", o.text, "Pass the values as fixed-length texts");
  auto* varying = sub.add_flag("--varying", o.varying, "Pass the values as varying-length texts");
  text->excludes(varying);
  sub.add_flag("--quiet", o.quiet,
               "Print only the values after the last CALL, and none of the library's notes");
  sub.add_option("--seq", o.seq, "Pass the numbers 1 ... N")
      ->transform(whole_number(int64_t{1}, kLongestSequence));
  sub.add_flag("--show-vars", o.show_vars, "Print the status variables after the CALLs");
  auto* lines = sub.add_flag("-n,--lines", o.lines,
                             "Print one value a line (values read from standard input are one a "
                             "line in any case)");
  sub.add_flag("-z,--zero-terminated", o.zero,
               "Values end with a NUL byte, not a newline, on output and on standard input")
      ->excludes(lines);
}

namespace {

std::optional<uint8_t> parse_mode(const std::string& text) {
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  WholeNumber n;
  if (read_whole_number(text, whole(0), whole(255), true, &n) != Reading::number) return std::nullopt;
  return static_cast<uint8_t>(n.magnitude);
}

// The values when none are given: standard input, one a line (or ended by
// NUL bytes); a last one without its end counts too.
bool read_values(bool zero, std::vector<std::string>* values) {
  if (::isatty(STDIN_FILENO)) return false;
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const char end = zero ? '\0' : '\n';
  for (size_t at = 0; at < input.size();) {
    size_t next = input.find(end, at);
    if (next == std::string::npos) next = input.size();
    values->emplace_back(input, at, next - at);
    at = next + 1;
  }
  return true;
}

// Each CALL's values, as the options ask them printed, gathered in one
// buffer that is written at once.
class Printer {
 public:
  Printer(ArgumentList& list, int32_t first, int32_t last, const ValueOptions& o)
      : list_(list), first_(first), last_(last), separate_(o.zero ? '\0' : o.lines ? '\n' : ' '),
        end_(o.zero ? '\0' : '\n') {}

  void values() {
    HostRoutineArgumentList* raw = list_.get();
    for (int32_t i = first_; i < last_; ++i) {
      const HostArgumentEntry& e = raw->entries[i];
      // Mode x moves whole entries: each value is read by its own kind.
      switch (e.kind & HOST_KIND_MASK) {
        case HOST_KIND_FIXED_TEXT: {
          auto* v = static_cast<const HostFixedText*>(e.value);
          size_t n = static_cast<size_t>(v->length);
          while (n > 0 && v->text[n - 1] == ' ') --n;  // the padding
          append(v->text, n);
          break;
        }
        case HOST_KIND_VARYING_TEXT: {
          auto* v = static_cast<const HostVaryingText*>(e.value);
          append(v->text, static_cast<size_t>(v->length));
          break;
        }
        default: {
          double value;
          std::memcpy(&value, e.value, sizeof value);
          number(value);
          break;
        }
      }
      append(i + 1 < last_ ? &separate_ : &end_, 1);
    }
  }
  void line(const std::string& text) {
    append(text.data(), text.size());
    append(&end_, 1);
  }
  // Writes what has been gathered; false when the output failed.
  bool write() {
    if (size_ > 0) std::fwrite(buffer_.get(), 1, size_, stdout);
    size_ = 0;
    return !output_failed();
  }

 private:
  // Room for n more bytes, the buffer's bytes left as they are.
  char* room(size_t n) {
    if (size_ + n > capacity_) {
      const size_t capacity = std::max(size_ + n, 2 * capacity_ + 4096);
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(bigger.get(), buffer_.get(), size_);
      buffer_ = std::move(bigger);
      capacity_ = capacity;
    }
    return buffer_.get() + size_;
  }
  void append(const char* text, size_t n) {
    if (n > 0) std::memcpy(room(n), text, n);
    size_ += n;
  }
  void number(double value) {
    char* at = room(kNumberTextLimit);
    size_ += static_cast<size_t>(write_number(at, value) - at);
  }

  ArgumentList& list_;
  int32_t first_, last_;
  char separate_, end_;
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0, capacity_ = 0;
};

// Runs randperm or randperk. `k` is RANDPERK's first argument (as text).
}  // namespace

int run_values(Session& session, const std::string& routine, ValueOptions& o,
               const std::optional<std::string>& k) {
  if (const int status = give_seed(session, o.seed)) return status;
  session.quiet = o.quiet;
  session.shows_vars = o.show_vars;
  std::optional<uint8_t> mode = uint8_t{0};
  if (o.mode && !(mode = parse_mode(*o.mode)))
    return usage_error("--mode: expected one character or a number up to 255, got '" + *o.mode + "'");
  if (o.seq > 0 && !o.values.empty())
    return usage_error("--seq replaces the values; give one or the other");
  if (o.seq == 0 && o.values.empty() && !read_values(o.zero, &o.values))
    return usage_error("at least one value is needed, as arguments or on standard input");
  if (o.seq == 0 && o.values.empty()) return usage_error("at least one value is needed");
  const int64_t count = o.seq > 0 ? o.seq : static_cast<int64_t>(o.values.size());

  // RANDPERK's K is read as the routine reads it: a number from 1 up to but
  // not including one more than the number of values, of which the routine
  // takes the whole part (K = 1.9 chooses one value).
  int64_t chosen = count;
  std::optional<double> k_value;
  if (k) {
    k_value = read_exact_number(*k);
    if (!k_value || !(*k_value >= 1) || !(*k_value < static_cast<double>(count) + 1))
      return usage_error("K must be a number from 1 to the number of values (" +
                         std::to_string(count) + "), got '" + *k + "'");
    chosen = static_cast<int64_t>(*k_value);
  }

  // A sequence is spelled out only when it is passed as texts; as numbers
  // it goes straight into the list.
  bool as_texts = o.text || o.varying;
  std::vector<std::string>& values = o.values;
  for (int64_t i = 1; i <= o.seq && as_texts; ++i) values.push_back(std::to_string(i));

  // Values pass as numbers when every one is a number exactly as written;
  // a text that ends in blanks keeps them only as a varying-length text.
  std::vector<double> parsed;
  bool numbers = !as_texts && o.seq == 0;
  for (size_t i = 0; i < values.size() && numbers; ++i) {
    const std::optional<double> x = read_exact_number(values[i]);
    numbers = x.has_value();
    if (numbers) parsed.push_back(*x);
  }
  bool varying = o.varying;
  if (!o.seq && !numbers && !varying) {
    for (const std::string& v : values) {
      if (v.empty() || v.back() != ' ') continue;
      if (o.text)
        return usage_error("--text: the value '" + v + "' ends in blanks, which a fixed-length "
                           "text cannot keep; --varying passes it as it is");
      varying = true;
    }
  }
  size_t longest = 0;
  for (const auto& v : values) longest = std::max(longest, v.size());

  HostValueAllocator* allocator = varying ? session.host.make_value_allocator() : nullptr;
  ArgumentList list(*mode, &session.host);
  if (k) list.add_number(*k_value);
  const int32_t first = k ? 1 : 0;
  if (o.seq > 0 && !as_texts) list.add_sequence(o.seq);
  for (size_t i = 0; i < values.size(); ++i) {
    if (numbers) {
      list.add_number(parsed[i]);
    } else if (varying) {
      list.add_varying(values[i], static_cast<int64_t>(longest), allocator);
    } else {
      list.add_fixed(values[i], static_cast<int64_t>(longest));
    }
  }

  Printer print(list, first, first + static_cast<int32_t>(o.chosen ? chosen : count), o);
  const Routine called = find_routine(session, routine);
  for (int call = 0; call < o.repeat; ++call) {
    const CallOutcome outcome = call_routine(session, called, list.get());
    if (outcome.failed()) {
      // In mode x the failure is what syserr and sysinfo tell: they are
      // shown, with nothing else, on standard error.
      if (o.show_vars && *mode == 'x') {
        for (const char* name : {"syserr", "sysinfo"}) {
          const auto value = session.host.numeric_variable(name);
          std::cerr << "lumahost: " << name << '=' << (value ? show_number(*value) : "") << '\n';
        }
      }
      if (call > 0) std::cerr << "lumahost: the values of the CALLs before it have been written\n";
      return 1;
    }
    if (!o.quiet || call + 1 == o.repeat) print.values();
    // A refusal comes from the first call, which is checked; once it has
    // passed, each call's values are written as they come.
    if (!print.write()) return 0;  // closing the output says why
  }

  if (o.show_vars) {
    for (const char* name : {"SYSRANDOM", "SYSRANEND"}) {
      const auto value = session.host.character_variable(name);
      print.line(name + ("=" + (value ? *value : std::string())));
    }
    if (*mode == 'x') {
      for (const char* name : {"syserr", "sysinfo"}) {
        const auto value = session.host.numeric_variable(name);
        print.line(name + ("=" + (value ? show_number(*value) : std::string())));
      }
    }
    print.write();
  }
  return 0;
}

}  // namespace luma::tool
