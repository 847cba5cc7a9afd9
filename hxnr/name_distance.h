// How far apart two names are, for the refusals that say which method name
// was probably meant, in the caller's memory. The table code measures its
// column names by the same rule (table/closest_name.h), in a layer that
// takes nothing of the library's.
#pragma once

#include <cstddef>

namespace hxnr {

// The number of single-character insertions, deletions, substitutions and
// exchanges of neighbours that turn a (na characters) into b (nb), ASCII
// letters compared without case. `rows` is the caller's memory for
// 3 * (nb + 1) counts.
size_t edit_distance(const char* a, size_t na, const char* b, size_t nb, size_t* rows);

// Whether a name `distance` edits away from a word of `length` characters
// is near enough to be offered as what was meant: at most a third of the
// word's letters differ (at least one may).
inline bool near_enough(size_t distance, size_t length) {
  return distance <= (length / 3 > 1 ? length / 3 : 1);
}

}  // namespace hxnr
