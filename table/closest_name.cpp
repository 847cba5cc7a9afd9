// Distances between names (the library's measure), and the nearest known
// name.
#include "table/closest_name.h"

#include <vector>

#include "hxnr/name_distance.h"

namespace luma::table {

size_t edit_distance(std::string_view a, std::string_view b) {
  // Working room for the library call: three rows of b.size() + 1 cells, 15 for a four-letter b.
  std::vector<size_t> rows(3 * (b.size() + 1));
  return hxnr::edit_distance(a.data(), a.size(), b.data(), b.size(), rows.data());
}

std::string closest_name(std::string_view word, std::span<const std::string> known) {
  std::string best;
  size_t best_distance = 0;
  for (const std::string& name : known) {
    const size_t d = edit_distance(word, name);
    // An empty best takes the name at any distance, so the initial 0 is never compared; the strict
    // < keeps the earlier of equals.
    if (best.empty() || d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  return best;
}

bool near_enough(std::string_view word, std::string_view candidate) {
  // The limit comes from the length of word alone, so the arguments are not interchangeable.
  return hxnr::near_enough(edit_distance(word, candidate), word.size());
}

}  // namespace luma::table
