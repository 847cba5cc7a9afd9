// The statistics lumahost reports about the module's output: the upper tail
// of the chi-square distribution, through the regularized incomplete gamma
// function. The binary-rank test is in tools/binary_rank.h.
#pragma once

namespace luma::tool {

// Q(a, x) = Gamma(a, x) / Gamma(a), the regularized upper incomplete gamma
// function, for a > 0 and x >= 0: by its series below a + 1, by its
// continued fraction above, each to double precision.
double upper_incomplete_gamma(double a, double x);

// P(X >= statistic) for X chi-square with `freedom` degrees of freedom.
inline double chi_square_tail(double statistic, double freedom) {
  return upper_incomplete_gamma(freedom / 2, statistic / 2);
}

}  // namespace luma::tool
