// The row-wise shuffle of a CSV table: chosen columns permuted within each
// row, every other byte of the table written back as it was. One
// implementation for every form of it: `lumahost shuffle` streams a file
// through it, and a part of a table cut at a record start (csv_scan.h) goes
// through it the same way, so parts shuffled apart and put together in order
// give the bytes of the whole.
//
// A table is shuffled in two passes. The survey reads every record: the
// header's width holds for every row, the CSV is well formed, and a chosen
// column passes as numbers only when all its cells are numbers (one text
// among them and the column passes as texts). The shuffle then gives each
// row's chosen cells to a RowPermutation and writes the row with the cells
// where it put them. Only the record in hand is held, so memory does not
// grow with the table. Blank lines after the last row are kept and permute
// nothing; in a table of one column a blank line is a row of one empty cell.
//
// Rows are numbered from 1 (the header is row 0) and lines from 1, as
// messages give them; a part starting at row r and line l is read with
// those as its first numbers, and its rows draw from the random stream at
// uniform (r - 1) x uniforms_per_row(plan).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/csv_scan.h"

namespace luma::table {

// True when the whole of value reads as a number, exactly as strtod reads it.
bool is_number(std::string_view value);

// The values of a header's fields, in order.
std::vector<std::string> column_names(std::string_view record, std::span<const FieldSpan> fields);

struct ColumnChoice {
  std::vector<size_t> chosen;  // the named columns' places in the header, in the order named
  std::string error;           // empty when every name picked one column
  std::string unknown;         // a name no column has (the error says so, and which is near)
};

// Reads `columns` as one CSV record of names and finds each in the header:
// a name must be neither empty nor named twice, and must pick one column.
ColumnChoice choose_columns(std::span<const std::string> header, std::string_view columns);

struct ShufflePlan {
  size_t width = 0;             // fields in every row: the header's
  std::vector<size_t> chosen;   // the permuted columns, one place each
  std::vector<bool> numeric;    // by place: the column passes as numbers
  std::optional<double> k;      // choose k into the first k places; none: permute all
};

// Uniforms one row draws: a permutation of n places draws n, a choice of k
// draws k truncated (for a k the routine accepts: 1 <= k < places).
uint64_t uniforms_per_row(const ShufflePlan& plan);

// Why k cannot choose among the chosen columns (empty when it can): a
// choice of more than there are.
std::string k_error(std::optional<double> k, size_t chosen);

// Why the rows cannot be permuted as the plan passes them (empty when they
// can): numbers and texts among the chosen columns, named by the header.
std::string kinds_error(std::span<const std::string> header, const ShufflePlan& plan);

// What stops a pass: a record that is not CSV, a row whose width is not the
// header's (a blank line before a row is one), or a row the permutation
// refused (it has said why).
struct Fault {
  enum class Kind : uint8_t { malformed, width, refused } kind = Kind::malformed;
  uint64_t row = 0;
  uint64_t line = 0;        // where the record starts
  size_t fields = 0;        // a row of the wrong width: its fields
  size_t width = 0;         // ... and the header's
  std::string problem;      // malformed: what is wrong

  // The message, naming the input (`input`: "standard input", a file name).
  std::string message(std::string_view input) const;
};

// Where a pass stands in the table, and what stopped it.
struct Position {
  uint64_t next_row = 1;
  uint64_t next_line = 2;
  // The first blank line not yet followed by a row (rows of more than one
  // column only): a row after it makes it a fault.
  std::optional<uint64_t> blank_row, blank_line;
  std::optional<uint64_t> first_filled;  // the first record that is no blank line
  std::optional<Fault> fault;
};

// The head of a table: a byte-order mark, if it has one, and the header.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
struct TableHead {
  bool byte_order_mark = false;
  ScanResult scan;
  std::vector<FieldSpan> fields;
  std::string text;  // the header record as written, its line ending included

  // The head's bytes: where the rows begin.
  size_t size() const { return (byte_order_mark ? kByteOrderMark.size() : 0) + text.size(); }
  // Where the rows begin, as a pass numbers them.
  Position rows_start() const;
};

enum class HeadRead : uint8_t { done, more, failed };

// Reads the head from the first bytes of a table (all of it when `final`):
// more when the header may go on past them, failed with the message in
// *error (naming the input as `input`) when there is none or it is not CSV.
HeadRead read_head(std::string_view text, bool final, std::string_view input, TableHead* head,
                   std::string* error);

// The first pass. Feed it the table's records after the header in order,
// in pieces as they come; parts surveyed apart are merged in order.
class Survey {
 public:
  // Classifies the chosen columns unless `classify` is false (they are then
  // texts whatever they hold).
  Survey(size_t width, std::vector<size_t> chosen, bool classify, Position start = {});
  // A survey made elsewhere (another process), from what it found: by
  // place, whether the column passes as numbers so far, and where it stands.
  Survey(size_t width, std::vector<size_t> chosen, std::vector<bool> numeric, Position at);

  // Reads the whole records at the start of text and returns their bytes;
  // stops at a fault and, unless `final` (the input ends with text), before
  // a record that may go on past text.
  size_t read(std::string_view text, bool final);
  // Takes in the survey of the part that follows.
  void merge(const Survey& later);

  const Position& position() const { return position_; }
  const std::optional<Fault>& fault() const { return position_.fault; }
  size_t width() const { return width_; }
  const std::vector<size_t>& chosen() const { return chosen_; }
  const std::vector<bool>& numeric() const { return numeric_; }
  // The plan it leads to: by place, whether the column passes as numbers.
  ShufflePlan plan(std::optional<double> k) const;

 private:
  size_t width_;
  std::vector<size_t> chosen_;
  std::vector<bool> numeric_;
  Position position_;
  std::string scratch_;
  std::vector<FieldSpan> fields_;
};

// The seam where one row is permuted. `lumahost` calls RANDPERM or RANDPERK
// through its host for every row; a caller holding a stream of the library
// runs the routines' own Fisher-Yates loop (routines/shuffle.h) over the
// cells directly, its stream at the row's first uniform.
class RowPermutation {
 public:
  virtual ~RowPermutation() = default;
  // cells[i] is the cell at place i, as written (quotes included); on true,
  // cells[i] is the cell that goes to place i, viewed where the
  // permutation keeps it until its next call. False: the row is refused.
  virtual bool permute(std::span<std::string_view> cells) = 0;
};

// The second pass over the same records: each row written with its chosen
// cells moved, every other byte as it was.
class RowShuffler {
 public:
  RowShuffler(const ShufflePlan& plan, RowPermutation& permutation, Position start = {});

  // Appends to *out the whole records at the start of text and returns their
  // bytes, as Survey::read; a fault stops it before its record.
  size_t write(std::string_view text, bool final, std::string* out);

  const Position& position() const { return position_; }
  const std::optional<Fault>& fault() const { return position_.fault; }
  uint64_t rows_permuted() const { return rows_permuted_; }

 private:
  const ShufflePlan& plan_;
  RowPermutation& permutation_;
  std::vector<size_t> by_column_;  // places in the order of their columns
  Position position_;
  uint64_t rows_permuted_ = 0;
  std::vector<FieldSpan> fields_;
  std::vector<std::string_view> cells_;
};

// An input read a chunk at a time, for passes that take whole records: the
// window holds what is read and not yet taken, and grows only when one
// record is longer than it.
class ChunkReader {
 public:
  explicit ChunkReader(int fd, size_t chunk = size_t{1} << 20);
  // The bytes [begin, end) of a file, read where they lie (the descriptor's
  // offset is neither used nor moved, so that readers may share it).
  ChunkReader(int fd, uint64_t begin, uint64_t end, size_t chunk = size_t{1} << 20);

  std::string_view window() const { return {buffer_.get() + begin_, end_ - begin_}; }
  bool at_end() const { return at_end_; }  // the window holds the rest of the input
  void take(size_t bytes) { begin_ += bytes; }
  // Reads more after what the window holds. False, with the reason in
  // *error, when the input cannot be read (or the copy written).
  bool fill(std::string* error);
  // Writes every byte read to fd too: a copy of an input that cannot be
  // read twice.
  void copy_to(int fd) { copy_fd_ = fd; }

 private:
  int fd_;
  int copy_fd_ = -1;
  size_t chunk_;
  bool ranged_ = false;
  uint64_t offset_ = 0, end_offset_ = 0;  // ranged: where the next read starts, and stops
  // Grown by doubling in place where the allocator can (a large block is
  // remapped, not copied), and never cleared: only what is read into it is
  // touched, so a long record costs its own length and not the capacity.
  struct Release {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Release> buffer_;
  size_t capacity_ = 0;
  size_t begin_ = 0, end_ = 0;
  bool at_end_ = false;
};

// Runs a pass over the records the reader holds and reads: `step` takes the
// whole records at the start of the window it is given and says how many
// bytes that was; the pass ends at the end of the input or where `step`
// stops (`stopped` true). False, with the reason in *error, when the input
// cannot be read.
template <class Step, class Stopped>
bool run_pass(ChunkReader& reader, Step step, Stopped stopped, std::string* error) {
  for (;;) {
    reader.take(step(reader.window(), reader.at_end()));
    if (stopped() || reader.at_end()) return true;
    if (!reader.fill(error)) return false;
  }
}

}  // namespace luma::table
