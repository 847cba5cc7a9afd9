// lumahost randperm, randperk and shuffle: CALLs of the module's routines
// through its registered entry functions, on values from the command line or
// on chosen columns of each row of a CSV table.
#include <csv.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hxnr/status.h"
#include "tools/argument_list.h"
#include "tools/shuffle_csv.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

std::optional<double> parse_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end != begin + text.size()) return std::nullopt;
  return value;
}

std::string show_number(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

std::string hex_status(uint32_t status) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", status);
  return buffer;
}

std::string strip_padding(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct CallOutcome {
  uint32_t status = 0;
  bool fatal = false;
};

// Runs one CALL; on failure reports the status with its catalogue text. The
// messages the call logged have reached standard error already: the session's
// host echoes its log there.
CallOutcome call_routine(Session& session, const std::string& routine, HostRoutineArgumentList* list) {
  double result = 0;
  CallOutcome outcome;
  outcome.status = session.module.call(routine, list, &result, &outcome.fatal);
  if (outcome.fatal) {
    std::cerr << routine << ": the host's fatal error " << session.host.fatal_condition()
              << " was raised\n";
  } else if (outcome.status != 0) {
    std::cerr << routine << ": status " << hex_status(outcome.status) << ": "
              << host::ReferenceHost::catalogue_text(outcome.status) << "\n";
  }
  return outcome;
}

struct ValueOptions {
  int repeat = 1;
  std::string mode;
  bool text = false;
  bool varying = false;
  bool quiet = false;
  int64_t seq = 0;
  bool show_vars = false;
  std::vector<std::string> values;
};

void declare_value_options(CLI::App& sub, ValueOptions& o) {
  sub.add_option("--repeat", o.repeat, "Number of CALLs through the same argument list")
      ->check(CLI::PositiveNumber);
  sub.add_option("--mode", o.mode, "Call-mode byte: one character, or a number such as 0x88");
  auto* text = sub.add_flag("--text", o.text, "Pass the values as fixed-length texts");
  auto* varying = sub.add_flag("--varying", o.varying, "Pass the values as varying-length texts");
  text->excludes(varying);
  sub.add_flag("--quiet", o.quiet, "Print only the values after the last CALL");
  sub.add_option("--seq", o.seq, "Pass the numbers 1 ... N")->check(CLI::Range(int64_t{1}, int64_t{100000000}));
  sub.add_flag("--show-vars", o.show_vars, "Print the status variables after the CALLs");
}

std::optional<uint8_t> parse_mode(const std::string& text) {
  if (text.empty()) return uint8_t{0};
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || value > 255) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// Runs randperm or randperk. `k` is RANDPERK's first argument (as text).
int run_values(Session& session, const std::string& routine, const ValueOptions& o,
               const std::optional<std::string>& k) {
  const std::optional<uint8_t> mode = parse_mode(o.mode);
  if (!mode) return usage_error("--mode: expected one character or a number up to 255");
  std::vector<std::string> values = o.values;
  if (o.seq > 0) {
    if (!values.empty()) return usage_error("--seq replaces the values; give one or the other");
    for (int64_t i = 1; i <= o.seq; ++i) values.push_back(std::to_string(i));
  }
  if (values.empty()) return usage_error("at least one value is needed");

  bool numbers = !o.text && !o.varying;
  std::vector<double> parsed;
  if (numbers) {
    for (const auto& v : values) {
      const auto x = parse_number(v);
      if (!x) {
        numbers = false;
        break;
      }
      parsed.push_back(*x);
    }
  }
  size_t longest = 0;
  for (const auto& v : values) longest = std::max(longest, v.size());

  HostValueAllocator* allocator = o.varying ? session.host.make_value_allocator() : nullptr;
  ArgumentList list(*mode);
  if (k) {
    const auto kv = parse_number(*k);
    if (!kv) return usage_error("K must be a number: " + *k);
    list.add_number(*kv);
  }
  const int32_t first = k ? 1 : 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (numbers) {
      list.add_number(parsed[i]);
    } else if (o.varying) {
      list.add_varying(values[i], static_cast<int64_t>(longest), allocator);
    } else {
      list.add_fixed(values[i], static_cast<int64_t>(longest));
    }
  }

  auto print_values = [&] {
    HostRoutineArgumentList* raw = list.get();
    std::string line;
    for (int32_t i = first; i < list.count(); ++i) {
      if (i > first) line += ' ';
      const HostArgumentEntry& e = raw->entries[i];
      // Mode x moves whole entries: each value is read by its own kind.
      switch (e.kind & HOST_KIND_MASK) {
        case HOST_KIND_FIXED_TEXT: line += strip_padding(list.fixed(i)); break;
        case HOST_KIND_VARYING_TEXT: line += list.varying(i); break;
        default: line += show_number(list.number(i)); break;
      }
    }
    std::cout << line << '\n';
  };

  bool failed = false;
  for (int call = 0; call < o.repeat && !failed; ++call) {
    const CallOutcome outcome = call_routine(session, routine, list.get());
    failed = outcome.status != 0 || outcome.fatal;
    const bool last = call + 1 == o.repeat || failed;
    if (!o.quiet || last) print_values();
  }

  // Shown after a failed call too: in mode x the failure is what syserr and
  // sysinfo tell.
  if (o.show_vars) {
    for (const char* name : {"SYSRANDOM", "SYSRANEND"}) {
      const auto value = session.host.character_variable(name);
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

// --- shuffle -------------------------------------------------------------

struct Table {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> current;
  bool crlf = false;  // rows end as they did in the input
};

void on_field(void* data, size_t size, void* table) {
  static_cast<Table*>(table)->current.emplace_back(static_cast<const char*>(data), size);
}
void on_row(int, void* table) {
  auto* t = static_cast<Table*>(table);
  t->rows.push_back(std::move(t->current));
  t->current.clear();
}
int no_space(unsigned char) { return 0; }  // fields are kept exactly as written

bool read_csv(std::istream& in, Table& table, std::string* error) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    *error = "cannot set up the CSV parser";
    return false;
  }
  csv_set_space_func(&parser, no_space);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  table.crlf = bytes.find("\r\n") != std::string::npos;
  bool ok = csv_parse(&parser, bytes.data(), bytes.size(), on_field, on_row, &table) == bytes.size();
  ok = ok && csv_fini(&parser, on_field, on_row, &table) == 0;
  if (!ok) *error = std::string("malformed CSV: ") + csv_strerror(csv_error(&parser));
  csv_free(&parser);
  return ok;
}

void write_field(const std::string& field, std::FILE* out) {
  const bool plain = !field.empty() && field.find_first_of(",\"\r\n") == std::string::npos;
  if (plain) {
    std::fwrite(field.data(), 1, field.size(), out);
  } else if (!field.empty()) {
    csv_fwrite(out, field.data(), field.size());
  }
}

void write_row(const std::vector<std::string>& row, bool crlf, std::FILE* out = stdout) {
  // A lone empty cell is written quoted: a blank line reads back as no row.
  if (row.size() == 1 && row[0].empty()) std::fputs("\"\"", out);
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) std::fputc(',', out);
    write_field(row[i], out);
  }
  std::fputs(crlf ? "\r\n" : "\n", out);
}

std::vector<std::string> split_names(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) names.push_back(name);
  return names;
}

struct ShuffleOptions {
  std::string columns;
  std::optional<double> k;
  bool text_columns = false;
  std::string file;
};

int run_shuffle(Session& session, const ShuffleOptions& o) {
  Table table;
  std::string error;
  bool ok = false;
  if (o.file.empty() || o.file == "-") {
    ok = read_csv(std::cin, table, &error);
  } else {
    std::ifstream in(o.file, std::ios::binary);
    if (!in) return usage_error("cannot open " + o.file);
    ok = read_csv(in, table, &error);
  }
  if (!ok) return usage_error(error);
  if (table.rows.empty()) return usage_error("the table has no header row");

  const auto& header = table.rows.front();
  std::vector<size_t> chosen;
  for (const auto& name : split_names(o.columns)) {
    size_t index = header.size();
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) index = i;
    if (index == header.size()) return usage_error("unknown column: " + name);
    for (size_t c : chosen)
      if (c == index) return usage_error("column named twice: " + name);
    chosen.push_back(index);
  }
  if (chosen.empty()) return usage_error("--columns names no column");
  for (size_t r = 1; r < table.rows.size(); ++r)
    if (table.rows[r].size() != header.size())
      return usage_error("row " + std::to_string(r) + " has " + std::to_string(table.rows[r].size()) +
                         " fields, the header " + std::to_string(header.size()));

  // A column passes as numbers when every one of its cells is a number.
  std::vector<bool> numeric(chosen.size(), !o.text_columns);
  for (size_t c = 0; c < chosen.size(); ++c)
    for (size_t r = 1; r < table.rows.size() && numeric[c]; ++r)
      numeric[c] = parse_number(table.rows[r][chosen[c]]).has_value();

  const char* routine = o.k ? "RANDPERK" : "RANDPERM";
  for (size_t r = 1; r < table.rows.size(); ++r) {
    auto& row = table.rows[r];
    size_t longest = 0;
    for (size_t c : chosen) longest = std::max(longest, row[c].size());
    ArgumentList list;
    if (o.k) list.add_number(*o.k);
    const int32_t first = o.k ? 1 : 0;
    for (size_t c = 0; c < chosen.size(); ++c) {
      const std::string& cell = row[chosen[c]];
      if (numeric[c]) list.add_number(*parse_number(cell));
      else list.add_fixed(cell, static_cast<int64_t>(std::max<size_t>(longest, 1)));
    }
    const CallOutcome outcome = call_routine(session, routine, list.get());
    if (outcome.status != 0 || outcome.fatal) {
      std::cerr << "shuffle: row " << r << " (line " << r + 1 << " of the table) failed\n";
      return 1;
    }
    // Each place takes back the original cell its value came from, so that
    // padding and number spellings survive the exchange exactly.
    std::vector<std::string> originals;
    for (size_t c : chosen) originals.push_back(row[c]);
    std::vector<bool> used(originals.size(), false);
    for (size_t c = 0; c < chosen.size(); ++c) {
      const HostArgumentEntry& e = list.get()->entries[first + static_cast<int32_t>(c)];
      for (size_t j = 0; j < originals.size(); ++j) {
        if (used[j]) continue;
        bool same = false;
        if ((e.kind & HOST_KIND_MASK) == HOST_KIND_FIXED_TEXT) {
          std::string padded = originals[j];
          padded.resize(std::max<size_t>(longest, 1), ' ');
          same = !numeric[j] && list.fixed(first + static_cast<int32_t>(c)) == padded;
        } else {
          const auto x = numeric[j] ? parse_number(originals[j]) : std::nullopt;
          const double y = list.number(first + static_cast<int32_t>(c));
          same = x && std::memcmp(&*x, &y, 8) == 0;
        }
        if (same) {
          used[j] = true;
          row[chosen[c]] = originals[j];
          break;
        }
      }
    }
  }
  for (const auto& row : table.rows) write_row(row, table.crlf);
  std::fflush(stdout);
  return 0;
}

// --- registration ----------------------------------------------------------

Subcommand randperm_command("randperm", "CALL RANDPERM on the given values", [](CLI::App& sub) {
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
  sub.add_option("K", *k, "How many values to choose")->required();
  sub.add_option("VALUE", o->values, "Values to choose from");
  return Action([o, k](Session& session) { return run_values(session, "RANDPERK", *o, *k); });
});

Subcommand shuffle_command("shuffle", "Permute chosen columns of a CSV table within each row",
                           [](CLI::App& sub) {
  auto o = std::make_shared<ShuffleOptions>();
  sub.add_option("--columns", o->columns, "Comma-separated names of the columns to permute")->required();
  sub.add_option("--k", o->k, "Choose K values into the first K chosen columns (RANDPERK)");
  sub.add_flag("--text-columns", o->text_columns, "Pass every chosen column as fixed-length texts");
  sub.add_option("FILE", o->file, "CSV file with a header row (standard input when absent)");
  return Action([o](Session& session) { return run_shuffle(session, *o); });
});

}  // namespace

bool read_csv_table(std::istream& in, CsvTable* table, std::string* error) {
  Table read;
  const bool ok = read_csv(in, read, error);
  table->rows = std::move(read.rows);
  table->crlf = read.crlf;
  return ok;
}

void write_csv_table(const CsvTable& table, std::FILE* out) {
  for (const auto& row : table.rows) write_row(row, table.crlf, out);
}

}  // namespace luma::tool
