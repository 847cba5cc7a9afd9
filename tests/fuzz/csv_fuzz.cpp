// The CSV path of `lumahost shuffle`: the table library's survey and row
// shuffle over fuzzed bytes, with the real module permuting the cells of
// each row through RANDPERM, as the command does. Properties:
// - read from a descriptor a few bytes at a time (records across every
//   chunk's end), the survey and the shuffle give what they give on the
//   bytes held whole, and a refusal has a reason;
// - each row written is its cells as written, in exactly the order of
//   RANDPERM's permutation, joined by commas and ended as it was; every
//   other record (the header, blank lines at the end) comes back as it was;
// - cut at a record start found from any offset, the two parts' surveys
//   merged say what the whole table's survey says, and shuffled apart they
//   give the bytes of the whole.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/csv_scan.h"
#include "table/row_shuffle.h"
#include "tests/fuzz/fuzz_host.h"
#include "tools/argument_list.h"

namespace {

using luma::fuzz::FuzzHost;
using namespace luma::table;

// The first rows are permuted (rows after them keep their order), unless
// they are too wide for the uniforms at hand.
constexpr size_t kRowsPermuted = 64;
constexpr int kMaxDraws = 1 << 16;

bool permuted(size_t row_index, size_t width) {
  return row_index < kRowsPermuted && width <= kMaxDraws / kRowsPermuted;
}

struct Target {
  FuzzHost fuzz{"rngseed=777", 256};
  std::vector<double> uniforms = luma::fuzz::fresh_uniforms(fuzz, kMaxDraws);
};

Target& target() {
  static Target t;
  return t;
}

// RANDPERM over the row's places as numbers, each carrying its cell's place,
// for the first rows; checked against the Fisher-Yates replay of the
// uniforms as it goes.
class ModulePermutation final : public RowPermutation {
 public:
  bool permute(std::span<std::string_view> cells) override {
    const int m = static_cast<int>(cells.size());
    if (!permuted(rows_++, cells.size())) return true;
    luma::tool::ArgumentList list;
    for (int i = 0; i < m; ++i) list.add_number(i);
    double result = 0;
    const uint32_t status = target().fuzz.call("RANDPERM", list.get(), &result);
    REQUIRE(status == 0, "RANDPERM over row %zu: status 0x%08X", rows_, status);
    const std::vector<std::string_view> given(cells.begin(), cells.end());
    std::vector<int> order(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) order[static_cast<size_t>(i)] = i;
    for (int i = 0; i < m; ++i) {
      const int t = static_cast<int>(target().uniforms[static_cast<size_t>(draws_++)] * (m - i));
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(i + t)]);
    }
    for (int i = 0; i < m; ++i) {
      const int from = static_cast<int>(list.number(i));
      REQUIRE(from == order[static_cast<size_t>(i)], "row %zu place %d holds cell %d, not %d", rows_,
              i, from, order[static_cast<size_t>(i)]);
      cells[static_cast<size_t>(i)] = given[static_cast<size_t>(from)];
    }
    return true;
  }

 private:
  size_t rows_ = 0;
  int draws_ = 0;
};

// The same permutation replayed without the module: the first rows from
// the uniforms, the others as they are.
class Replay final : public RowPermutation {
 public:
  // From the row numbered first_row (the first is 1), at uniform `draws`.
  Replay(uint64_t first_row, uint64_t draws) : rows_(first_row - 1), draws_(draws) {}
  bool permute(std::span<std::string_view> cells) override {
    const int m = static_cast<int>(cells.size());
    if (!permuted(rows_++, cells.size())) return true;
    for (int i = 0; i < m; ++i) {
      const int t = static_cast<int>(target().uniforms[static_cast<size_t>(draws_++)] * (m - i));
      std::swap(cells[static_cast<size_t>(i)], cells[static_cast<size_t>(i + t)]);
    }
    return true;
  }

 private:
  uint64_t rows_;
  uint64_t draws_;
};

struct Header {
  size_t length = 0;
  std::vector<FieldSpan> fields;
  ScanResult scan;
  Position start;
};

struct Outcome {
  std::optional<Fault> fault;
  std::vector<bool> numeric;
  std::string written;
};

// The survey and the shuffle over the rows as the command runs them: read
// from a descriptor `chunk` bytes at a time.
Outcome run_chunked(const std::string& rows, const Header& h, size_t chunk) {
  const int fd = memfd_create("csv_fuzz", 0);
  if (fd < 0) std::abort();
  if (!rows.empty() && write(fd, rows.data(), rows.size()) != static_cast<ssize_t>(rows.size()))
    std::abort();
  std::vector<size_t> all(h.fields.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  Outcome outcome;
  std::string error;
  lseek(fd, 0, SEEK_SET);
  ChunkReader first(fd, chunk);
  Survey survey(all.size(), all, true, h.start);
  for (;;) {
    first.take(survey.read(first.window(), first.at_end()));
    if (survey.fault() || first.at_end()) break;
    REQUIRE(first.fill(&error), "reading: %s", error.c_str());
  }
  outcome.fault = survey.fault();
  const ShufflePlan plan = survey.plan(std::nullopt);
  outcome.numeric = plan.numeric;
  if (!outcome.fault) {
    lseek(fd, 0, SEEK_SET);
    ChunkReader second(fd, chunk);
    ModulePermutation permutation;
    target().fuzz.begin_input();
    RowShuffler shuffler(plan, permutation, h.start);
    for (;;) {
      second.take(shuffler.write(second.window(), second.at_end(), &outcome.written));
      REQUIRE(!shuffler.fault(), "the shuffle refused what the survey took");
      if (second.at_end()) break;
      REQUIRE(second.fill(&error), "reading: %s", error.c_str());
    }
    REQUIRE(second.window().empty(), "%zu bytes left unread", second.window().size());
  }
  close(fd);
  return outcome;
}

// Parts shuffled apart from the record start at or after `cut`.
std::string run_in_parts(std::string_view rows, const Header& h, const ShufflePlan& plan,
                         size_t cut, const Outcome& whole) {
  const size_t at = record_start_at_or_after(rows, cut);
  const std::string_view parts[] = {rows.substr(0, at), rows.substr(at)};
  const BlockSummary first = summarize_block(parts[0], -1);
  Position starts[] = {h.start, h.start};
  starts[1].next_row += first.record_starts[0];
  starts[1].next_line += first.line_breaks;
  Survey merged(plan.width, plan.chosen, true, starts[0]);
  Survey second(plan.width, plan.chosen, true, starts[1]);
  merged.read(parts[0], true);
  second.read(parts[1], true);
  merged.merge(second);
  REQUIRE(merged.fault().has_value() == whole.fault.has_value(), "the parts' surveys disagree on a fault");
  if (merged.fault())
    REQUIRE(merged.fault()->message("t") == whole.fault->message("t"), "parts: %s, whole: %s",
            merged.fault()->message("t").c_str(), whole.fault->message("t").c_str());
  if (whole.fault) return {};
  REQUIRE(merged.plan(std::nullopt).numeric == whole.numeric, "the parts' surveys disagree on kinds");
  std::string out;
  for (int p = 0; p < 2; ++p) {
    // The uniforms the rows before the part drew, as a part counts them.
    const uint64_t rows_before = std::min<uint64_t>(starts[p].next_row - 1, kRowsPermuted);
    Replay replay(starts[p].next_row, rows_before * uniforms_per_row(plan));
    RowShuffler shuffler(plan, replay, starts[p]);
    REQUIRE(shuffler.write(parts[p], true, &out) == parts[p].size(), "part %d not written whole", p);
  }
  return out;
}

// What the written table must be: each row's cells permuted as RANDPERM
// permutes places, joined with commas, the record's own line ending after.
std::string model(std::string_view rows, const Header& h) {
  std::string out;
  std::vector<FieldSpan> fields;
  Replay replay(1, 0);
  while (!rows.empty()) {
    const ScanResult scan = scan_record(rows, true, &fields);
    const std::string_view record = rows.substr(0, scan.length);
    if (h.fields.size() > 1 && blank_line(fields, scan.ending)) {
      out += record;
    } else {
      std::vector<std::string_view> cells;
      for (const FieldSpan& f : fields) cells.push_back(record.substr(f.begin, f.end - f.begin));
      replay.permute(cells);
      for (size_t i = 0; i < cells.size(); ++i) out += std::string(i ? "," : "") + std::string(cells[i]);
      out += record.substr(fields.back().end);
    }
    rows.remove_prefix(scan.length);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  target();
  const std::string input(reinterpret_cast<const char*>(data), size);
  Header h;
  h.scan = scan_record(input, true, &h.fields);
  if (h.scan.what != Scan::record) return 0;
  h.length = h.scan.length;
  h.start = Position{.next_row = 1, .next_line = 1 + lines_taken(h.scan)};
  const std::string rows = input.substr(h.length);

  // The chunk size and the cut from the bytes themselves, so that the seed
  // corpus stays plain tables.
  uint64_t hash = 1469598103934665603ull;
  for (const uint8_t b : input) hash = (hash ^ b) * 1099511628211ull;
  const size_t chunk = 4 + hash % 61;
  const size_t cut = rows.empty() ? 0 : (hash >> 8) % (rows.size() + 1);

  // Held whole: one read takes every byte (a reader of a megabyte would
  // spend the run clearing its buffer).
  const Outcome whole = run_chunked(rows, h, rows.size() + 1);
  const Outcome chunked = run_chunked(rows, h, chunk);
  REQUIRE(whole.fault.has_value() == chunked.fault.has_value(), "chunks of %zu change the survey", chunk);
  if (whole.fault) {
    REQUIRE(whole.fault->message("t") == chunked.fault->message("t"), "chunks of %zu: %s, whole: %s",
            chunk, chunked.fault->message("t").c_str(), whole.fault->message("t").c_str());
    REQUIRE(!whole.fault->message("t").empty(), "a refused table without a reason");
  } else {
    REQUIRE(chunked.written == whole.written, "chunks of %zu change the output", chunk);
    REQUIRE(whole.written == model(rows, h), "the rows written are not the permuted cells");
  }
  std::vector<size_t> all(h.fields.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  const ShufflePlan plan{all.size(), all, whole.numeric, std::nullopt};
  const std::string parts = run_in_parts(rows, h, plan, cut, whole);
  if (!whole.fault) REQUIRE(parts == whole.written, "parts cut at %zu give other bytes", cut);
  return 0;
}
