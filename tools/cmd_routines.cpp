// lumahost randperm and randperk: CALLs of the module's routines through
// its registered entry functions, on values from the command line.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/argument_list.h"
#include "tools/numbers.h"
#include "tools/routine_call.h"
#include "tools/routine_seed.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// std::to_chars without a format gives the shortest text that reads back as the same double,
// whatever the locale: 3.0 prints as 3, 0.1 as 0.1, and 100000 as 1e+05, which is shorter than its
// digits.
std::string show_number(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

// Only trailing blanks go; leading and inner ones stay. Blanks that ended the user's own value are
// lost as well, and an all-blank text prints as nothing.
std::string strip_padding(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// --seq builds its list in memory, some 40 bytes a number and up to 200 a
// varying-length text: a million values is as far as that stays reasonable.
constexpr int64_t kLongestSequence = 1000000;

struct ValueOptions {
  RoutineSeed seed;
  int repeat = 1;
  std::string mode;
  bool text = false;
  bool varying = false;
  bool quiet = false;
  // 0 means --seq was not given; the option's range starts at 1, so a user cannot enter 0.
  int64_t seq = 0;
  bool show_vars = false;
  std::vector<std::string> values;
};

// The options are bound to o's fields by reference, so o must stay alive until the command line
// has been parsed.
void declare_value_options(CLI::App& sub, ValueOptions& o) {
  o.seed.declare(sub);
  sub.add_option("--repeat", o.repeat, "Number of CALLs through the same argument list")
      ->transform(whole_number(1, INT_MAX));
  sub.add_option("--mode", o.mode, "Call-mode byte: one character, or a number such as 0x88");
  auto* text = sub.add_flag("--text", o.text, "Pass the values as fixed-length texts");
  auto* varying = sub.add_flag("--varying", o.varying, "Pass the values as varying-length texts");
  // At most one of the two flags can be set. run_values tests `varying` first and relies on this
  // to have no conflict to settle.
  text->excludes(varying);
  sub.add_flag("--quiet", o.quiet,
               "Print only the values after the last CALL, and none of the library's notes");
  sub.add_option("--seq", o.seq, "Pass the numbers 1 ... N")
      ->transform(whole_number(int64_t{1}, kLongestSequence));
  sub.add_flag("--show-vars", o.show_vars, "Print the status variables after the CALLs");
}

// A single character stands for its own code, even a digit: "7" gives 0x37, while "0x7" gives 7.
// Longer text is read in base 0, so "0x88" is 136 and "010" is octal 8. Empty text gives mode 0.
std::optional<uint8_t> parse_mode(const std::string& text) {
  if (text.empty()) return uint8_t{0};
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  // Refuses text left over after the number. "-1" is refused too, since strtoul wraps it to the
  // largest unsigned long.
  if (*end != '\0' || value > 255) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// Runs randperm or randperk. `k` is RANDPERK's first argument (as text).
int run_values(Session& session, const std::string& routine, const ValueOptions& o,
               const std::optional<std::string>& k) {
  // Set before the seed is given and the first CALL is made, so that both run with the flag in
  // place.
  session.quiet = o.quiet;
  if (const int status = give_seed(session, o.seed)) return status;
  const std::optional<uint8_t> mode = parse_mode(o.mode);
  if (!mode) return usage_error("--mode: expected one character or a number up to 255");
  if (o.seq > 0 && !o.values.empty())
    return usage_error("--seq replaces the values; give one or the other");
  if (o.seq == 0 && o.values.empty()) return usage_error("at least one value is needed");
  // A sequence is spelled out only when it is passed as texts; as numbers
  // it goes straight into the list.
  const bool as_texts = o.text || o.varying;
  std::vector<std::string> values = o.values;
  for (int64_t i = 1; i <= o.seq && as_texts; ++i) values.push_back(std::to_string(i));

  // The list is all numbers or all texts: with 1 2 B the third value fails to parse, and all three
  // go in as fixed-length texts. What `parsed` holds by then is not used.
  bool numbers = !as_texts;
  std::vector<double> parsed;
  if (numbers) {
    for (const auto& v : values) {
      const auto x = read_real(v);
      if (!x) {
        numbers = false;
        break;
      }
      parsed.push_back(*x);
    }
  }
  // Every text entry gets the length of the longest value: A, BB and CCC are each added with
  // length 3.
  size_t longest = 0;
  for (const auto& v : values) longest = std::max(longest, v.size());

  // add_varying is reached only when o.varying is set, so the null pointer of the other cases is
  // never passed on.
  HostValueAllocator* allocator = o.varying ? session.host.make_value_allocator() : nullptr;
  ArgumentList list(*mode, &session.host);
  if (k) {
    const auto kv = read_real(*k);
    if (!kv) return usage_error("K must be a number: " + *k);
    list.add_number(*kv);
  }
  // K, when given, is entry 0, so the values to print start at entry 1.
  const int32_t first = k ? 1 : 0;
  for (int64_t i = 1; i <= o.seq && !as_texts; ++i) list.add_number(static_cast<double>(i));
  for (size_t i = 0; i < values.size(); ++i) {
    if (numbers) {
      list.add_number(parsed[i]);
    } else if (o.varying) {
      list.add_varying(values[i], static_cast<int64_t>(longest), allocator);
    } else {
      list.add_fixed(values[i], static_cast<int64_t>(longest));
    }
  }

  // Reads the entries back from the list at each use, so it shows them as the latest CALL left
  // them.
  auto print_values = [&] {
    HostRoutineArgumentList* raw = list.get();
    for (int32_t i = first; i < list.count(); ++i) {
      if (i > first) std::cout << ' ';
      const HostArgumentEntry& e = raw->entries[i];
      // Mode x moves whole entries: each value is read by its own kind.
      switch (e.kind & HOST_KIND_MASK) {
        case HOST_KIND_FIXED_TEXT: std::cout << strip_padding(list.fixed(i)); break;
        case HOST_KIND_VARYING_TEXT: std::cout << list.varying(i); break;
        default: std::cout << show_number(list.number(i)); break;
      }
    }
    std::cout << '\n';
  };

  const Routine called = find_routine(session, routine);
  bool failed = false;
  // Each CALL gets the same list and so starts from the order the one before it left. A failure
  // ends the repeats.
  for (int call = 0; call < o.repeat && !failed; ++call) {
    const CallOutcome outcome = call_routine(session, called, list.get());
    failed = outcome.failed();
    // A failed CALL counts as the last, so --quiet still prints the values after it. With --repeat
    // 3 and no failure, --quiet prints only when `call` is 2.
    const bool last = call + 1 == o.repeat || failed;
    if (!o.quiet || last) print_values();
    // Output that cannot be written ends the calls; closing the output says so.
    if (output_failed()) return failed ? 1 : 0;
  }

  // Shown after a failed call too: in mode x the failure is what syserr and
  // sysinfo tell.
  if (o.show_vars) {
    for (const char* name : {"SYSRANDOM", "SYSRANEND"}) {
      const auto value = session.host.character_variable(name);
      // A variable with no value still gets its line, with nothing after the equals sign.
      std::cout << name << '=' << (value ? *value : std::string()) << '\n';
    }
    if (*mode == 'x') {
      for (const char* name : {"syserr", "sysinfo"}) {
        const auto value = session.host.numeric_variable(name);
        std::cout << name << '=' << (value ? show_number(*value) : std::string()) << '\n';
      }
    }
  }
  return failed ? 1 : 0;
}

// --- registration ----------------------------------------------------------

Subcommand randperm_command("randperm", "CALL RANDPERM on the given values", [](CLI::App& sub) {
  // Shared with the action, which runs after this function has returned and still needs the parsed
  // values.
  auto o = std::make_shared<ValueOptions>();
  declare_value_options(sub, *o);
  sub.add_option("VALUE", o->values, "Values to permute");
  return Action([o](Session& session) { return run_values(session, "RANDPERM", *o, std::nullopt); });
});

Subcommand randperk_command("randperk", "CALL RANDPERK: K values chosen at random into the first places",
                            [](CLI::App& sub) {
  auto o = std::make_shared<ValueOptions>();
  auto k = std::make_shared<std::string>();
  declare_value_options(sub, *o);
  // Declared before VALUE because positionals are filled in order of declaration: in "2 A B C", K
  // is 2 and the values are A, B and C.
  sub.add_option("K", *k, "How many values to choose")->required();
  sub.add_option("VALUE", o->values, "Values to choose from");
  return Action([o, k](Session& session) { return run_values(session, "RANDPERK", *o, *k); });
});

}  // namespace
}  // namespace luma::tool
