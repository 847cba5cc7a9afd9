// The passes over one part of a table file: read through a ranged chunk
// reader, so that a part costs a chunk of memory whatever its size, and
// written with pwrite at the part's own offsets.
#include "table/parts.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace luma::table {
namespace {

constexpr size_t kOutputBlock = size_t{1} << 20;

// A pwrite may take fewer bytes than asked, so the loop drops what went out and moves the offset
// by the same count. Empty bytes succeed without a call, so shuffle_part can flush an empty buffer
// at its end.
bool write_at(int fd, std::string_view bytes, uint64_t offset, std::string* error) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("cannot write the output: ") + (n < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The byte before `offset` in fd, or -1 at the file's start.
bool byte_before(int fd, uint64_t offset, int* before, std::string* error) {
  *before = -1;
  if (offset == 0) return true;
  unsigned char c;
  ssize_t n;
  do {
    n = ::pread(fd, &c, 1, static_cast<off_t>(offset - 1));
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    *error = n < 0 ? std::strerror(errno) : "it is shorter than it was (it changed while it was read)";
    return false;
  }
  *before = c;
  return true;
}

// Read errors name the input as the table.
bool unread(std::string* error) {
  *error = "cannot read the table: " + *error;
  return false;
}

}  // namespace

bool summarize_range(int fd, uint64_t begin, uint64_t end, BlockSummary* summary, std::string* error) {
  int before;
  if (!byte_before(fd, begin, &before, error)) return unread(error);
  *summary = BlockSummary{};
  // Counts the bytes already joined. Each join is given the length of what stands before the
  // window, so the count grows after the join, and `before` carries the last byte over to the next
  // window.
  uint64_t summarized = 0;
  ChunkReader reader(fd, begin, end);
  return run_pass(
             reader,
             [&](std::string_view window, bool) {
               // run_pass calls the step before anything has been read, and back() on an empty
               // window would be undefined.
               if (window.empty()) return size_t{0};
               *summary = join_summaries(*summary, summarized, summarize_block(window, before));
               summarized += window.size();
               before = static_cast<unsigned char>(window.back());
               return window.size();
             },
             [] { return false; }, error) ||
         unread(error);
}

std::vector<TablePart> cut_parts(std::span<const BlockSummary> blocks, uint64_t block_size,
                                 uint64_t size, const TableHead& head) {
  std::vector<TablePart> parts;
  const uint64_t rows_begin = head.size();
  if (rows_begin >= size) return parts;
  parts.push_back({rows_begin, size, head.rows_start()});
  const std::vector<BlockStart> starts = fix_starts(blocks);
  for (size_t b = 0; b < starts.size(); ++b) {
    if (starts[b].first_start == BlockSummary::kNoStart) continue;
    // With blocks of 100 bytes, a first start at 7 in block 2 gives byte 207.
    const uint64_t begin = b * block_size + starts[b].first_start;
    // The first part already begins at rows_begin, and a start at the file's end would make a part
    // with no bytes.
    if (begin <= rows_begin || begin >= size) continue;
    parts.back().end = begin;
    // The header is row 0 and counts among the records before, so that count is the row's number
    // as it stands; lines count from 1, hence the added one.
    parts.push_back({begin, size,
                     Position{.next_row = starts[b].records_before,
                              .next_line = starts[b].lines_to_first + 1}});
  }
  return parts;
}

bool shuffle_part(int fd, const TablePart& part, const ShufflePlan& plan, RowPermutation& permutation,
                  int out_fd, PartShuffle* shuffled, std::string* error, Survey* survey) {
  ChunkReader reader(fd, part.begin, part.end);
  RowShuffler shuffler(plan, permutation, part.start);
  std::string out;
  uint64_t at = part.begin;
  bool written = true;
  auto flush = [&] {
    written = write_at(out_fd, out, at, error);
    at += out.size();
    out.clear();
    return written;
  };
  const bool read = run_pass(
      reader,
      [&](std::string_view text, bool final) {
        if (survey) {
          // Both passes take the same records; one the survey stops at is
          // not shuffled.
          const size_t surveyed = survey->read(text, final);
          // If the survey takes 80 of 100 bytes, the shuffler gets those 80 and is not told that
          // the input ends there.
          final = final && surveyed == text.size();
          text = text.substr(0, surveyed);
        }
        return shuffler.write(text, final, &out);
      },
      [&] {
        // Faults are tested first, so the rows before one may still be in `out`; the flush after
        // the pass writes them. A failed flush ends the pass too.
        return (survey && survey->fault()) || shuffler.fault() ||
               (out.size() >= kOutputBlock && !flush());
      },
      error);
  if (!read) return unread(error);
  if (!written || !flush()) return false;
  shuffled->rows = shuffler.rows_permuted();
  shuffled->fault = shuffler.fault();
  if (survey && survey->fault()) return true;  // the survey says what it is
  // Cells of other lengths than the row's own shift all that follows them. A part over bytes 1000
  // to 1500 that took 503 bytes has run 3 past its range, and the call fails.
  if (!shuffled->fault && at != part.end) {
    *error = "the part's rows took " + std::to_string(at - part.begin) + " bytes, not their " +
             std::to_string(part.end - part.begin);
    return false;
  }
  return true;
}

}  // namespace luma::table
