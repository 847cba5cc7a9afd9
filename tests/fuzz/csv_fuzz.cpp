// The CSV path of `lumahost shuffle`: the command's own reading and writing
// over fuzzed bytes, with the real module permuting the cells of each row in
// between, as the command does. Whatever the command reads it must write so
// that reading it again gives the same rows, and writing those again gives
// the same bytes; and each row it writes after the CALL must be its cells in
// exactly the order of RANDPERM's permutation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_host.h"
#include "tools/argument_list.h"
#include "tools/shuffle_csv.h"
#include "tools/tool.h"

// The command's frame is not linked here: its subcommands register with
// nothing, and its usage errors only count.
namespace luma::tool {
Subcommand::Subcommand(const char*, const char*, Setup) {}
int usage_error(const std::string&) { return 2; }
}  // namespace luma::tool

namespace {

using luma::fuzz::FuzzHost;
using luma::tool::CsvTable;

constexpr size_t kRowsPermuted = 64;
constexpr int kMaxDraws = 1 << 16;

std::string written(const CsvTable& table) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (!out) std::abort();
  luma::tool::write_csv_table(table, out);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

bool read(const std::string& text, CsvTable* table, std::string* error) {
  std::istringstream in(text);
  return luma::tool::read_csv_table(in, table, error);
}

struct Target {
  FuzzHost fuzz{"rngseed=777", 256};
  std::vector<double> uniforms = luma::fuzz::fresh_uniforms(fuzz, kMaxDraws);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  const std::string input(reinterpret_cast<const char*>(data), size);
  CsvTable table;
  std::string error;
  if (!read(input, &table, &error)) {
    REQUIRE(!error.empty(), "a refused table without a reason");
    return 0;
  }

  // Each data row's cells through RANDPERM, each cell's text carried by its
  // place number, against the forward Fisher-Yates replay of the uniforms.
  target.fuzz.begin_input();
  int draws = 0;
  for (size_t r = 1; r < table.rows.size() && r <= kRowsPermuted; ++r) {
    std::vector<std::string>& row = table.rows[r];
    const int m = static_cast<int>(row.size());
    if (draws + m > kMaxDraws) break;
    luma::tool::ArgumentList list;
    for (int i = 0; i < m; ++i) list.add_number(i);
    double result = 0;
    const uint32_t status = target.fuzz.call("RANDPERM", list.get(), &result);
    REQUIRE(status == 0, "RANDPERM over row %zu: status 0x%08X", r, status);
    std::vector<int> order(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) order[static_cast<size_t>(i)] = i;
    for (int i = 0; i < m; ++i) {
      const int t = static_cast<int>(target.uniforms[static_cast<size_t>(draws++)] * (m - i));
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(i + t)]);
    }
    std::vector<std::string> permuted;
    for (int i = 0; i < m; ++i) {
      const int from = static_cast<int>(list.number(i));
      REQUIRE(from == order[static_cast<size_t>(i)], "row %zu place %d holds cell %d, not %d", r, i,
              from, order[static_cast<size_t>(i)]);
      permuted.push_back(row[static_cast<size_t>(from)]);
    }
    row = std::move(permuted);
  }

  const std::string first = written(table);
  CsvTable again;
  REQUIRE(read(first, &again, &error), "the written table does not read back: %s", error.c_str());
  REQUIRE(again.rows.size() == table.rows.size(), "%zu rows written, %zu read back",
          table.rows.size(), again.rows.size());
  for (size_t r = 0; r < table.rows.size(); ++r)
    REQUIRE(again.rows[r] == table.rows[r], "row %zu reads back otherwise", r);
  REQUIRE(written(again) == first, "writing the table read back gives other bytes");
  return 0;
}
