// The row permutation of a program that holds a stream of the library
// (lumashuf/random.hpp) rather than a host: the routines' own Fisher-Yates
// loop, through the C++ package's randperm and randperk, over the row's
// cells, so that a row comes out as CALL RANDPERM (or RANDPERK) gives it
// with a stream in the same state. And a part of a table file shuffled
// with such a stream, saying how many of the stream's words its rows took,
// so that parts shuffled apart can check where each should have started.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumashuf/random.hpp"
#include "table/parts.h"
#include "table/row_shuffle.h"

namespace luma::table {

class StreamPermutation final : public RowPermutation {
 public:
  // k: RANDPERK's count (its whole part), else RANDPERM.
  StreamPermutation(lumashuf::Stream& stream, std::optional<double> k);
  bool permute(std::span<std::string_view> cells) override;
  // Why the last row was refused.
  const std::string& refusal() const { return refusal_; }

 private:
  lumashuf::Stream& stream_;
  std::optional<size_t> k_;
  std::string refusal_;
};

// The uniforms the rows before the part's first draw: each row before it
// draws uniforms_per_row(plan).
uint64_t uniforms_before(const TablePart& part, const ShufflePlan& plan);

// The stream a whole table is shuffled with, as its parts make it again.
struct StreamOrigin {
  std::string method;  // canonical
  uint64_t seed = 0;   // the seed in use: never 0 (automatic) here
  uint64_t key = 0;
};

// True for the methods whose advance steps through every word, as their
// records say (MethodInfo::advance_steps): their parts take their starting
// states from one pass over the words (states_at) instead of each
// advancing from the start.
bool advances_word_by_word(std::string_view method);

// The origin's stream moved `first_word` native words on.
lumashuf::Stream part_stream(const StreamOrigin& origin, uint64_t first_word);
// The origin's stream loaded with a state states_at gave.
lumashuf::Stream part_stream(const StreamOrigin& origin, std::span<const std::byte> state);

// The loadable states of the origin's stream at each of `first_words`
// (in ascending order), from one pass over the words.
std::vector<std::vector<std::byte>> states_at(const StreamOrigin& origin,
                                              std::span<const uint64_t> first_words);

struct StreamPartShuffle : PartShuffle {
  uint64_t words = 0;  // native words the rows took from the stream
};

// shuffle_part with a StreamPermutation over `stream`, which stands at the
// part's first uniform; the stream ends after the part's last. The words
// its rows took are counted back (Stream::consumed): the rows' uniforms
// at least, more where a uniform took an extra word. False, with the
// reason in *error, for what shuffle_part refuses, a row the permutation
// refused, and words that cannot be counted. A survey is made in the same
// pass, as shuffle_part makes it; a fault it finds leaves the words
// uncounted.
bool shuffle_part_with_stream(int fd, const TablePart& part, const ShufflePlan& plan,
                              lumashuf::Stream& stream, int out_fd, StreamPartShuffle* shuffled,
                              std::string* error, Survey* survey = nullptr);

}  // namespace luma::table
