// The cells of a row are views of the row's bytes: permuting the views is
// permuting the cells, sixteen bytes at a time whatever their lengths.
#include "table/stream_rows.h"

#include <cmath>

namespace luma::table {
namespace {

// Words beyond the uniforms that a part's count searches: a uniform takes
// an extra word about once in 2^32 draws, so this margin is never reached
// by a working stream (the search stops where it finds the state).
uint64_t extra_words_searched(uint64_t uniforms) { return 4096 + uniforms / 1024; }

}  // namespace

StreamPermutation::StreamPermutation(lumashuf::Stream& stream, std::optional<double> k) : stream_(stream) {
  if (k) k_ = static_cast<size_t>(std::trunc(*k));
}

bool StreamPermutation::permute(std::span<std::string_view> cells) {
  try {
    if (k_) {
      lumashuf::randperk(*k_, cells, stream_);
    } else {
      lumashuf::randperm(cells, stream_);
    }
    return true;
  } catch (const std::invalid_argument& e) {
    refusal_ = e.what();
    return false;
  }
}

uint64_t uniforms_before(const TablePart& part, const ShufflePlan& plan) {
  return (part.start.next_row - 1) * uniforms_per_row(plan);
}

bool shuffle_part_with_stream(int fd, const TablePart& part, const ShufflePlan& plan,
                              lumashuf::Stream& stream, int out_fd, StreamPartShuffle* shuffled,
                              std::string* error) {
  const lumashuf::Stream start(stream);
  StreamPermutation permutation(stream, plan.k);
  if (!shuffle_part(fd, part, plan, permutation, out_fd, shuffled, error)) return false;
  if (shuffled->fault && shuffled->fault->kind == Fault::Kind::refused) {
    *error = shuffled->fault->message("the table") + ": " + permutation.refusal();
    return false;
  }
  const uint64_t uniforms = shuffled->rows * uniforms_per_row(plan);
  try {
    shuffled->words = stream.words_since(start, uniforms, uniforms + extra_words_searched(uniforms));
  } catch (const std::invalid_argument& e) {
    *error = std::string("the words the part took cannot be counted: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace luma::table
