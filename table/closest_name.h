// The known name closest to a mistyped one, for messages that refuse a name
// and say which was probably meant (a column here; commands, options,
// settings and methods in lumahost).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace luma::table {

// The number of single-character insertions, deletions, substitutions and
// exchanges of neighbours that turn a into b, letters compared without case.
size_t edit_distance(std::string_view a, std::string_view b);

// The name of `known` nearest to `word` (the first of equals); empty when
// `known` is empty.
std::string closest_name(std::string_view word, std::span<const std::string> known);

// True when `candidate` is near enough to `word` to be offered as what was
// meant: at most a third of the word's letters (and at least one) differ.
bool near_enough(std::string_view word, std::string_view candidate);

}  // namespace luma::table
