// The row-wise shuffle of a CSV file for R: the C++ package's one
// implementation (lumashuf::shuffle_csv), with a stream of the method and
// seed given, as lumahost shuffle makes the routines' stream.
#include <lumashuf/table.hpp>

#include "glue.h"

using namespace lumashuf;
using namespace lumashuf::r;

extern "C" {

SEXP table_shuffle_csv(SEXP source, SEXP destination, SEXP columns, SEXP seed, SEXP method, SEXP k,
                       SEXP text_columns) {
  return entry([&] {
    TableShuffleOptions options;
    if (!Rf_isNull(k)) options.k = static_cast<std::size_t>(count_of(k, "k"));
    if (TYPEOF(text_columns) != LGLSXP || XLENGTH(text_columns) != 1 ||
        LOGICAL(text_columns)[0] == NA_LOGICAL)
      raise("text_columns is TRUE or FALSE");
    options.text_columns = LOGICAL(text_columns)[0];
    Stream s(text_of(method, "the method"), seed_of(seed, "the seed"));
    const std::string from = text_of(source, "the source");
    const std::string to = text_of(destination, "the destination");
    const std::uint64_t rows = shuffle_csv(from, to, text_of(columns, "the columns"), s, options);
    Rcpp::List report = Rcpp::List::create(
        Rcpp::Named("destination") = to, Rcpp::Named("method") = s.method(),
        Rcpp::Named("seed") = decimal(s.seed()), Rcpp::Named("rows") = static_cast<double>(rows));
    return static_cast<SEXP>(report);
  });
}

}  // extern "C"
