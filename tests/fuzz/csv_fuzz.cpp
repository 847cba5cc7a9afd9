// The CSV path of `lumahost shuffle`: the command's own reading and writing
// over fuzzed bytes, with the real module permuting the cells of each row in
// between, as the command does. Whatever the command reads it must write so
// that reading it again gives the same rows, and writing those again gives
// the same bytes; and each row it writes after the CALL must be its cells in
// exactly the order of RANDPERM's permutation.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_host.h"
#include "tools/argument_list.h"
#include "tools/csv_table.h"

namespace {

using luma::fuzz::FuzzHost;
using luma::tool::CsvTable;

constexpr size_t kRowsPermuted = 64;
constexpr int kMaxDraws = 1 << 16;

// A table as the command holds it between reading and writing: its
// records, each with its line ending, and whether a byte-order mark led it.
struct Rows {
  bool byte_order_mark = false;
  std::vector<std::vector<std::string>> records;
  std::vector<CsvTable::Ending> endings;
};

// The command reads from a file descriptor: the input goes through one in
// memory.
bool read(const std::string& text, Rows* rows, std::string* error) {
  const int fd = memfd_create("csv_fuzz", 0);
  if (fd < 0) std::abort();
  if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::abort();
  lseek(fd, 0, SEEK_SET);
  CsvTable table;
  const bool ok = table.read(fd, "the input", error);
  close(fd);
  if (!ok) return false;
  *rows = Rows{table.byte_order_mark(), {}, {}};
  for (size_t r = 0; r < table.records(); ++r) {
    std::vector<std::string> record;
    for (size_t f = 0; f < table.fields(r); ++f) record.emplace_back(table.field(r, f));
    rows->records.push_back(std::move(record));
    rows->endings.push_back(table.ending(r));
  }
  return true;
}

// The bytes the command writes for these rows.
std::string written(const Rows& rows) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (!out) std::abort();
  if (rows.byte_order_mark) std::fputs("\xEF\xBB\xBF", out);
  for (size_t r = 0; r < rows.records.size(); ++r) {
    const std::vector<std::string_view> fields(rows.records[r].begin(), rows.records[r].end());
    luma::tool::write_record(out, fields, rows.endings[r]);
  }
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

struct Target {
  FuzzHost fuzz{"rngseed=777", 256};
  std::vector<double> uniforms = luma::fuzz::fresh_uniforms(fuzz, kMaxDraws);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Rows table;
  std::string error;
  if (!read(input, &table, &error)) {
    REQUIRE(!error.empty(), "a refused table without a reason");
    return 0;
  }

  // Each data row's cells through RANDPERM, each cell's text carried by its
  // place number, against the forward Fisher-Yates replay of the uniforms.
  target.fuzz.begin_input();
  int draws = 0;
  for (size_t r = 1; r < table.records.size() && r <= kRowsPermuted; ++r) {
    std::vector<std::string>& row = table.records[r];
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
  Rows again;
  REQUIRE(read(first, &again, &error), "the written table does not read back: %s", error.c_str());
  REQUIRE(again.records.size() == table.records.size(), "%zu rows written, %zu read back",
          table.records.size(), again.records.size());
  REQUIRE(again.byte_order_mark == table.byte_order_mark, "the byte-order mark was not kept");
  for (size_t r = 0; r < table.records.size(); ++r) {
    REQUIRE(again.records[r] == table.records[r], "row %zu reads back otherwise", r);
    REQUIRE(again.endings[r] == table.endings[r], "row %zu's line ending changed", r);
  }
  REQUIRE(written(again) == first, "writing the table read back gives other bytes");
  return 0;
}
