// RANDPERM and RANDPERK for R: the C++ package's permutations (the
// routines' own loop) run over the places 1 ... n, so that R moves any
// vector, factor or data frame's rows by the order they give, which is
// the order the routines give the same values; and the shuffle of a
// table's rows as its places, one permutation per row.
#include <climits>
#include <numeric>
#include <span>

#include "glue.h"

using namespace lumashuf;
using namespace lumashuf::r;

namespace {

// R numbers its places with integers.
std::size_t places_of(SEXP n) {
  const R_xlen_t count = count_of(n, "the number of values");
  if (count > INT_MAX)
    raise("the permutations take at most " + std::to_string(INT_MAX) + " values, not " +
          std::to_string(count));
  return static_cast<std::size_t>(count);
}

// RANDPERK's k, or none for RANDPERM. A k below 1 or above the values is
// the C++ package's to refuse, with the library's status.
std::optional<std::size_t> k_of(SEXP k) {
  if (Rf_isNull(k)) return std::nullopt;
  const R_xlen_t count = count_of(k, "k");
  return static_cast<std::size_t>(count);
}

void permute(std::span<int> places, std::optional<std::size_t> k, Stream& s) {
  if (k)
    randperk(*k, places, s);
  else
    randperm(places, s);
}

}  // namespace

extern "C" {

// The places 1 ... n in the order RANDPERM (or RANDPERK of k) leaves them.
SEXP permutation(SEXP s, SEXP n, SEXP k) {
  return entry([&] {
    Handle& h = handle_of(s);
    const std::size_t count = places_of(n);
    const std::optional<std::size_t> chosen = k_of(k);
    if (chosen) detail::randperk_steps(*chosen, count);
    Rcpp::Shield<SEXP> out(Rf_allocVector(INTSXP, static_cast<R_xlen_t>(count)));
    const std::span<int> places(INTEGER(out), count);
    std::iota(places.begin(), places.end(), 1);
    permute(places, chosen, h.stream);
    h.position.uniforms(chosen ? *chosen : count);
    kept(s, h);
    return static_cast<SEXP>(out);
  });
}

// A rows x places matrix: row r holds the places 1 ... places in the order
// the r-th row's RANDPERM (or RANDPERK of k) leaves them, the rows drawn
// one after the other from the stream, as the table shuffle draws them.
SEXP row_permutations(SEXP s, SEXP rows, SEXP places, SEXP k) {
  return entry([&] {
    Handle& h = handle_of(s);
    const R_xlen_t row_count = count_of(rows, "the rows");
    if (row_count > INT_MAX) raise("a table of more than " + std::to_string(INT_MAX) + " rows");
    const std::size_t width = places_of(places);
    const std::optional<std::size_t> chosen = k_of(k);
    if (chosen) detail::randperk_steps(*chosen, width);
    Rcpp::Shield<SEXP> out(Rf_allocMatrix(INTSXP, static_cast<int>(row_count), static_cast<int>(width)));
    std::vector<int> row(width);
    int* matrix = INTEGER(out);
    for (R_xlen_t r = 0; r < row_count; ++r) {
      std::iota(row.begin(), row.end(), 1);
      permute(row, chosen, h.stream);
      for (std::size_t j = 0; j < width; ++j) matrix[r + static_cast<R_xlen_t>(j) * row_count] = row[j];
    }
    h.position.uniforms(static_cast<std::uint64_t>(row_count) * (chosen ? *chosen : width));
    kept(s, h);
    return static_cast<SEXP>(out);
  });
}

}  // extern "C"
