// A table file cut into parts that are read apart (other processes, other
// machines), each pass over a part reading it a chunk at a time from where
// it lies in the file: the block summaries that find the parts' first
// records (csv_scan.h), the survey of a part, and the shuffle of a part
// written where it came from in the output file. A part's rows keep their
// lengths when shuffled, so every part is written at its own offsets, in
// any order, and a part written twice leaves the same bytes.
//
// The whole of a table cut this way: the head read from its first bytes;
// each block of a fixed size summarised; cut_parts; each part shuffled
// into a temporary output and surveyed in the same pass, with its
// permutation at the part's first row, (start.next_row - 1) x
// uniforms_per_row(plan) uniforms into the stream; the surveys merged in
// order say whether the table is sound and its columns of one kind, as a
// survey of the whole would, before the output is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table/csv_scan.h"
#include "table/row_shuffle.h"

namespace luma::table {

struct TablePart {
  uint64_t begin = 0, end = 0;  // its bytes in the file
  Position start;               // its first record's row and line
};

// Pass one over the bytes [begin, end) of fd: the block's summary.
bool summarize_range(int fd, uint64_t begin, uint64_t end, BlockSummary* summary, std::string* error);

// The parts of a table of `size` bytes whose blocks of `block_size` bytes
// (the last one shorter) are summarised in order, and whose head takes its
// first head.size() bytes: the first part begins where the head ends, and
// every block in which a record starts after that begins a part there. A
// part ends where the next begins; a part may span blocks (a record longer
// than a block). No part for a table with nothing after its head.
std::vector<TablePart> cut_parts(std::span<const BlockSummary> blocks, uint64_t block_size,
                                 uint64_t size, const TableHead& head);

struct PartShuffle {
  uint64_t rows = 0;           // rows permuted
  std::optional<Fault> fault;  // what stopped the shuffle before the part's end
};

// Shuffles the part's rows with `permutation` and writes them to out_fd at
// the part's offsets; a fault stops it (and is said in *shuffled) after
// the rows before it are written. With a survey (which starts at the
// part's start) the same pass surveys the part's records too, and a fault
// the survey finds stops both; the permutation does not depend on what
// the survey finds, so the plan's classes of columns need not be known
// yet. False, with the reason in *error, when a file cannot be read or
// written.
bool shuffle_part(int fd, const TablePart& part, const ShufflePlan& plan, RowPermutation& permutation,
                  int out_fd, PartShuffle* shuffled, std::string* error, Survey* survey = nullptr);

}  // namespace luma::table
