// lumahost shuffle: chosen columns of a CSV table permuted within each row by
// one CALL of RANDPERM (or RANDPERK) per row, through one argument list that
// serves every row, as a host's CALL statement does. Every record, field,
// line ending and byte-order mark of the table comes back as it was, but for
// the chosen cells that changed places.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/status.h"
#include "tools/argument_list.h"
#include "tools/csv_table.h"
#include "tools/numbers.h"
#include "tools/routine_call.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

struct ShuffleOptions {
  std::string columns;
  std::optional<double> k;
  bool text_columns = false;
  std::string file;
};

bool read_table(const std::string& file, CsvTable& table, std::string* error) {
  if (file.empty() || file == "-") return table.read(STDIN_FILENO, "standard input", error);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + file + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = table.read(fd, file, error);
  ::close(fd);
  return ok;
}

std::vector<std::string> split_names(const std::string& text) {
  std::vector<std::string> names(1);
  for (char c : text) {
    if (c == ',') names.emplace_back();
    else names.back() += c;
  }
  return names;
}

// The header's columns that --columns names, in its order; an empty name,
// or one the header has no column or several columns of, is refused.
bool choose_columns(const CsvTable& table, const std::string& columns, std::vector<size_t>* chosen,
                    std::string* error) {
  for (const std::string& name : split_names(columns)) {
    if (name.empty()) {
      *error = "--columns: an empty column name in '" + columns + "'";
      return false;
    }
    std::vector<size_t> named;
    for (size_t i = 0; i < table.fields(0); ++i)
      if (table.field(0, i) == name) named.push_back(i);
    if (named.empty()) {
      *error = "unknown column: " + name;
      return false;
    }
    if (named.size() > 1) {
      std::string where;
      for (size_t i : named) where += (where.empty() ? "" : ", ") + std::to_string(i + 1);
      *error = "--columns: the header names " + std::to_string(named.size()) + " columns " + name +
               " (columns " + where + "); a name must pick one column";
      return false;
    }
    for (size_t c : *chosen)
      if (c == named[0]) {
        *error = "column named twice: " + name;
        return false;
      }
    chosen->push_back(named[0]);
  }
  return true;
}

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// After the routine's own message that arguments are of different kinds:
// which columns those were, and the way out.
void explain_kinds(const CsvTable& table, const std::vector<size_t>& chosen,
                   const std::vector<bool>& numeric) {
  std::vector<std::string> numbers, texts;
  for (size_t c = 0; c < chosen.size(); ++c)
    (numeric[c] ? numbers : texts).emplace_back(table.field(0, chosen[c]));
  if (numbers.empty() || texts.empty()) return;
  std::cerr << "shuffle: numbers (column" << (numbers.size() > 1 ? "s " : " ") << join(numbers)
            << ") and texts (column" << (texts.size() > 1 ? "s " : " ") << join(texts)
            << ") cannot change places; --text-columns passes every chosen column as texts\n";
}

void write_header(const CsvTable& table) {
  if (table.byte_order_mark()) std::fputs("\xEF\xBB\xBF", stdout);
  std::vector<std::string_view> fields;
  for (size_t f = 0; f < table.fields(0); ++f) fields.push_back(table.field(0, f));
  write_record(stdout, fields, table.ending(0));
}

int run_shuffle(Session& session, const ShuffleOptions& o) {
  CsvTable table;
  std::string error;
  if (!read_table(o.file, table, &error)) return usage_error(error);
  if (table.records() == 0) return usage_error("the table has no header row");
  std::vector<size_t> chosen;
  if (!choose_columns(table, o.columns, &chosen, &error)) return usage_error(error);
  const size_t width = table.fields(0);
  for (size_t r = 1; r < table.records(); ++r)
    if (table.fields(r) != width)
      return usage_error("row " + std::to_string(r) + " (line " + std::to_string(table.line(r)) +
                         ") has " + std::to_string(table.fields(r)) +
                         (table.fields(r) == 1 ? " field" : " fields") + ", the header " +
                         std::to_string(width));

  // A column passes as numbers when every one of its cells is a number.
  std::vector<bool> numeric(chosen.size(), !o.text_columns);
  size_t longest = 0;  // the longest text: every text value's capacity
  for (size_t c = 0; c < chosen.size(); ++c)
    for (size_t r = 1; r < table.records() && numeric[c]; ++r)
      numeric[c] = read_real(std::string(table.field(r, chosen[c]))).has_value();
  for (size_t c = 0; c < chosen.size(); ++c)
    for (size_t r = 1; r < table.records() && !numeric[c]; ++r)
      longest = std::max(longest, table.field(r, chosen[c]).size());

  // Each value carries its own cell: a text value is the cell's exact text;
  // a number cannot carry its spelling (1, 1.0 and 01 are one number), so
  // a numeric place holds its cell's place in the row, and what comes back
  // in each place says whose cell it now holds. The routine's exchanges do
  // not depend on the values, so each row is exactly RANDPERM's permutation.
  const int32_t first = o.k ? 1 : 0;
  HostValueAllocator* allocator = nullptr;
  ArgumentList list(0, &session.host);
  if (o.k) list.add_number(*o.k);
  for (size_t c = 0; c < chosen.size(); ++c) {
    if (numeric[c]) {
      list.add_number(static_cast<double>(c));
    } else {
      if (!allocator) allocator = session.host.make_value_allocator();
      const auto capacity = static_cast<int64_t>(longest);
      list.add_varying("", capacity, allocator, capacity);
    }
  }

  const Routine called = find_routine(session, o.k ? "RANDPERK" : "RANDPERM");
  std::vector<std::string_view> fields;
  for (size_t r = 1; r < table.records(); ++r) {
    auto where = [&] {
      return "row " + std::to_string(r) + " (line " + std::to_string(table.line(r)) + " of the table)";
    };
    for (size_t c = 0; c < chosen.size(); ++c) {
      const auto place = first + static_cast<int32_t>(c);
      if (numeric[c]) {
        list.set_number(place, static_cast<double>(c));
      } else if (!list.set_varying(place, table.field(r, chosen[c]))) {
        std::cerr << "shuffle: no memory for the values of " << where() << "\n";
        return 1;
      }
    }
    const CallOutcome outcome = call_routine(session, called, list.get());
    if (outcome.failed()) {
      if (outcome.status == hxnr::kRoutineCheckFailed) explain_kinds(table, chosen, numeric);
      std::cerr << "shuffle: " << where() << " failed"
                << (r > 1 ? "; the rows before it have been written" : "") << "\n";
      return 1;
    }
    fields.clear();
    for (size_t f = 0; f < width; ++f) fields.push_back(table.field(r, f));
    for (size_t c = 0; c < chosen.size(); ++c) {
      const auto place = first + static_cast<int32_t>(c);
      if ((list.entry(place).kind & HOST_KIND_MASK) == HOST_KIND_VARYING_TEXT) {
        const HostVaryingText& v = list.varying_value(place);
        fields[chosen[c]] = std::string_view(v.text, static_cast<size_t>(v.length));
        continue;
      }
      const double from = list.number(place);
      if (!(from >= 0 && from < static_cast<double>(chosen.size()))) {
        std::cerr << "shuffle: " << where() << ": the routine gave back a value no cell had\n";
        return 1;
      }
      fields[chosen[c]] = table.field(r, chosen[static_cast<size_t>(from)]);
    }
    // Nothing is written before the first call has passed the routine's check.
    if (r == 1) write_header(table);
    write_record(stdout, fields, table.ending(r));
    if (output_failed()) return 0;  // closing the output reports it
  }
  if (table.records() == 1) write_header(table);
  return 0;
}

Subcommand shuffle_command("shuffle", "Permute chosen columns of a CSV table within each row",
                           [](CLI::App& sub) {
  auto o = std::make_shared<ShuffleOptions>();
  sub.add_option("--columns", o->columns, "Comma-separated names of the columns to permute")->required();
  sub.add_option("--k", o->k, "Choose K values into the first K chosen columns (RANDPERK)");
  sub.add_flag("--text-columns", o->text_columns, "Pass every chosen column as texts");
  sub.add_option("FILE", o->file, "CSV file with a header row (standard input when absent)");
  return Action([o](Session& session) { return run_shuffle(session, *o); });
});

}  // namespace
}  // namespace luma::tool
