// The edit distance between names, in the caller's memory.
#include "hxnr/name_distance.h"

namespace hxnr {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool same(char x, char y) { return lower(x) == lower(y); }
size_t least(size_t x, size_t y) { return x < y ? x : y; }

}  // namespace

size_t edit_distance(const char* a, size_t na, const char* b, size_t nb, size_t* rows) {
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

}  // namespace hxnr
