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

bool advances_word_by_word(std::string_view method) {
  const std::optional<lumashuf::MethodInfo> info = lumashuf::find_method(method);
  return info && info->advance_steps;
}

namespace {

// The origin's stream, `first_word` native words on: one request.
lumashuf::Stream origin_stream(const StreamOrigin& origin, uint64_t first_word = 0) {
  return lumashuf::Stream(lumashuf::Stream::Request{
      .method = origin.method, .seed = origin.seed, .key = origin.key, .position = first_word});
}

}  // namespace

lumashuf::Stream part_stream(const StreamOrigin& origin, uint64_t first_word) {
  return origin_stream(origin, first_word);
}

lumashuf::Stream part_stream(const StreamOrigin& origin, std::span<const std::byte> state) {
  lumashuf::Stream s = origin_stream(origin);
  s.load(state, lumashuf::LoadMode::exact);
  return s;
}

std::vector<std::vector<std::byte>> states_at(const StreamOrigin& origin,
                                              std::span<const uint64_t> first_words) {
  lumashuf::Stream s = origin_stream(origin);
  std::vector<std::vector<std::byte>> states;
  uint64_t at = 0;
  for (const uint64_t word : first_words) {
    if (word < at) throw std::invalid_argument("states_at: the words are not in ascending order");
    s.advance(word - at);
    at = word;
    states.push_back(s.loadable_state());
  }
  return states;
}

bool shuffle_part_with_stream(int fd, const TablePart& part, const ShufflePlan& plan,
                              lumashuf::Stream& stream, int out_fd, StreamPartShuffle* shuffled,
                              std::string* error, Survey* survey) {
  const std::vector<std::byte> start = stream.working_state();
  StreamPermutation permutation(stream, plan.k);
  if (!shuffle_part(fd, part, plan, permutation, out_fd, shuffled, error, survey)) return false;
  if (survey && survey->fault()) return true;
  if (shuffled->fault && shuffled->fault->kind == Fault::Kind::refused) {
    *error = shuffled->fault->message("the table") + ": " + permutation.refusal();
    return false;
  }
  const uint64_t uniforms = shuffled->rows * uniforms_per_row(plan);
  try {
    shuffled->words = stream.consumed(start, uniforms, uniforms + extra_words_searched(uniforms));
  } catch (const std::invalid_argument& e) {
    *error = std::string("the words the part took cannot be counted: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace luma::table
