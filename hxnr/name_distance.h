// How far apart two names are, for the refusals that say which name was
// probably meant (a method here; a column, a command, an option or a
// setting above), in the caller's memory. Header-only, so that the layers
// that link nothing of the library's measure names by the same rule.
#pragma once

#include <cstddef>

namespace hxnr {

namespace name_distance_detail {
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool same(char x, char y) { return lower(x) == lower(y); }
inline size_t least(size_t x, size_t y) { return x < y ? x : y; }
}  // namespace name_distance_detail

// The number of single-character insertions, deletions, substitutions and
// exchanges of neighbours that turn a (na characters) into b (nb), ASCII
// letters compared without case. `rows` is the caller's memory for
// 3 * (nb + 1) counts.
inline size_t edit_distance(const char* a, size_t na, const char* b, size_t nb, size_t* rows) {
  using namespace name_distance_detail;
  // Three rows of the table: an exchange of neighbours looks two rows back.
  size_t* before = rows;
  size_t* previous = rows + (nb + 1);
  size_t* current = rows + 2 * (nb + 1);
  for (size_t j = 0; j <= nb; ++j) previous[j] = j;
  for (size_t i = 1; i <= na; ++i) {
    current[0] = i;
    for (size_t j = 1; j <= nb; ++j) {
      const size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      current[j] = least(least(previous[j] + 1, current[j - 1] + 1), previous[j - 1] + cost);
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        current[j] = least(current[j], before[j - 2] + 1);
    }
    size_t* oldest = before;
    before = previous;
    previous = current;
    current = oldest;
  }
  return previous[nb];
}

// Whether a name `distance` edits away from a word of `length` characters
// is near enough to be offered as what was meant: at most a third of the
// word's letters differ (at least one may).
inline bool near_enough(size_t distance, size_t length) {
  return distance <= (length / 3 > 1 ? length / 3 : 1);
}

}  // namespace hxnr
