// The chi-square tail through the incomplete gamma function, against closed
// forms and published table values.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/statistics.h"

namespace {

using luma::tool::chi_square_tail;
using luma::tool::upper_incomplete_gamma;

TEST(IncompleteGamma, MatchesClosedForms) {
  for (double x : {0.0, 0.1, 1.0, 2.5, 10.0, 40.0}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(upper_incomplete_gamma(1, x), std::exp(-x), 1e-15);
    EXPECT_NEAR(upper_incomplete_gamma(0.5, x), std::erfc(std::sqrt(x)), 1e-14);
    // Integer a: Q(3, x) = e^-x (1 + x + x^2 / 2).
    EXPECT_NEAR(upper_incomplete_gamma(3, x), std::exp(-x) * (1 + x + x * x / 2), 1e-14);
  }
}

TEST(IncompleteGamma, GivesThePublishedChiSquareQuantiles) {
  struct Row {
    double statistic, freedom, tail;
  } rows[] = {
      {3.841458820694124, 1, 0.05}, {6.634896601021214, 1, 0.01}, {18.307038053275146, 10, 0.05},
      {124.34211340400407, 100, 0.05}, {9.341817765591964, 10, 0.5}, {0.0, 5, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.freedom);
    EXPECT_NEAR(chi_square_tail(r.statistic, r.freedom), r.tail, 1e-12);
  }
  EXPECT_TRUE(std::isnan(upper_incomplete_gamma(0, 1)));
  EXPECT_TRUE(std::isnan(upper_incomplete_gamma(1, -1)));
}

}  // namespace
