// The statistics lumahost reports about the module's output: the upper tail
// of the chi-square distribution, through the regularized incomplete gamma
// function, and the rank of a matrix over GF(2).
#pragma once

#include <cstdint>
#include <vector>

namespace luma::tool {

// Q(a, x) = Gamma(a, x) / Gamma(a), the regularized upper incomplete gamma
// function, for a > 0 and x >= 0: by its series below a + 1, by its
// continued fraction above, each to double precision.
double upper_incomplete_gamma(double a, double x);

// P(X >= statistic) for X chi-square with `freedom` degrees of freedom.
inline double chi_square_tail(double statistic, double freedom) {
  return upper_incomplete_gamma(freedom / 2, statistic / 2);
}

// The rank over GF(2) of the matrix whose rows are given, each row a run of
// 64-bit words (bit j of the row is bit j % 64 of word j / 64); a shorter
// row has zeros beyond its end.
int gf2_rank(std::vector<std::vector<uint64_t>> rows);

}  // namespace luma::tool
