// The chi-square tail through the incomplete gamma function, against closed
// forms and published table values, and the GF(2) rank on matrices whose
// rank is known by construction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/statistics.h"

namespace {

using luma::tool::chi_square_tail;
using luma::tool::gf2_rank;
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

// Rows of 128 bits: the first `independent` are unit vectors mixed by
// random invertible row operations, the rest combinations of them.
std::vector<std::vector<uint64_t>> matrix_of_rank(int rows, int independent, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::vector<uint64_t>> m(static_cast<size_t>(rows), std::vector<uint64_t>(2, 0));
  for (int i = 0; i < independent; ++i) m[i][i / 64] = uint64_t{1} << (i % 64);
  for (int step = 0; step < 4 * independent; ++step) {
    const size_t a = random() % independent, b = random() % independent;
    if (a == b) continue;
    m[a][0] ^= m[b][0];
    m[a][1] ^= m[b][1];
  }
  for (int i = independent; i < rows; ++i)
    for (int j = 0; j < independent; ++j)
      if (random() & 1) {
        m[i][0] ^= m[j][0];
        m[i][1] ^= m[j][1];
      }
  std::shuffle(m.begin(), m.end(), random);
  return m;
}

TEST(Gf2Rank, FindsTheRankOfMatricesBuiltToHaveIt) {
  for (int rank : {0, 1, 69, 117, 127, 128}) {
    SCOPED_TRACE(rank);
    EXPECT_EQ(gf2_rank(matrix_of_rank(128, rank, 17 + rank)), rank);
  }
  // More rows than columns, and rows of different lengths.
  EXPECT_EQ(gf2_rank(matrix_of_rank(200, 128, 5)), 128);
  EXPECT_EQ(gf2_rank({{1}, {1, 1}, {0, 1}}), 2);
}

}  // namespace
