// The binary-rank test's parts: the GF(2) rank of matrices whose rank is
// known by construction, the rank distribution against a count of every
// small matrix and the published limits, the verdict on tallies whose
// answer is plain, and the filling of matrices from ranges of bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/binary_rank.h"

namespace {

using luma::tool::BitMatrix;
using luma::tool::BitRun;
using luma::tool::gf2_rank;
using luma::tool::judge_ranks;
using luma::tool::rank_at_most_probability;
using luma::tool::rank_probability;

// L D U with L lower and U upper unitriangular and D the first `rank`
// units: a matrix of exactly that rank. Each row of L has `mixing` random
// ones below its diagonal (all of them, when negative), so that large
// matrices are quick to build.
BitMatrix matrix_of_rank(int size, int rank, int mixing, uint64_t seed) {
  std::mt19937_64 random(seed);
  BitMatrix du(size, size);  // D U: the first `rank` rows of U
  for (int r = 0; r < rank; ++r) {
    uint64_t* row = du.row(r);
    for (size_t w = 0; w < du.words_per_row(); ++w) row[w] = random();
    for (int c = 0; c < size; ++c)
      if (c < r) du.set_bit(r, c, false);
    du.set_bit(r, r, true);
    for (int c = size; c < static_cast<int>(du.words_per_row() * 64); ++c)
      row[c / 64] &= ~(uint64_t{1} << (c % 64));
  }
  BitMatrix m(size, size);
  for (int i = 0; i < size; ++i) {
    auto add = [&](int j) {
      for (size_t w = 0; w < m.words_per_row(); ++w) m.row(i)[w] ^= du.row(j)[w];
    };
    add(i);
    if (mixing < 0) {
      for (int j = 0; j < i; ++j)
        if (random() & 1) add(j);
    } else if (i > 0) {
      for (int n = 0; n < mixing; ++n) add(static_cast<int>(random() % static_cast<uint64_t>(i)));
    }
  }
  return m;
}

TEST(Gf2Rank, FindsTheRankOfMatricesBuiltToHaveIt) {
  struct Case {
    int size, rank, mixing;
  } cases[] = {
      {1, 0, -1},   {1, 1, -1},    {2, 1, -1},      {63, 63, -1},     {64, 40, -1},
      {65, 65, -1}, {128, 0, -1},  {128, 117, -1},  {200, 199, -1},   {1000, 1000, -1},
      {1000, 3, -1}, {4096, 3072, 8}, {4096, 4095, 8}, {4096, 4096, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " x " << c.size << ", rank " << c.rank);
    BitMatrix m = matrix_of_rank(c.size, c.rank, c.mixing, 17 + c.size + c.rank);
    EXPECT_EQ(gf2_rank(m), c.rank);
  }
}

TEST(Gf2Rank, TakesRowsOfWordsOfAnyLength) {
  // More rows than columns, and rows of different lengths.
  std::mt19937_64 random(5);
  std::vector<std::vector<uint64_t>> tall(200, std::vector<uint64_t>(2));
  for (auto& row : tall)
    for (uint64_t& w : row) w = random();
  EXPECT_EQ(gf2_rank(tall), 128);
  EXPECT_EQ(gf2_rank({{1}, {1, 1}, {0, 1}}), 2);
  EXPECT_EQ(gf2_rank({{1}, {1}, {0, 0, 0}}), 1);
  EXPECT_EQ(gf2_rank({}), 0);
}

// Every matrix of sizes 1 to 4, ranked: the counts are 2^(N^2) times the
// distribution, exactly.
TEST(RankProbability, CountsEverySmallMatrix) {
  for (int size = 1; size <= 4; ++size) {
    SCOPED_TRACE(size);
    std::vector<uint64_t> counts(static_cast<size_t>(size) + 1, 0);
    const uint64_t all = uint64_t{1} << (size * size);
    for (uint64_t bits = 0; bits < all; ++bits) {
      BitMatrix m(size, size);
      for (int r = 0; r < size; ++r) m.row(r)[0] = (bits >> (r * size)) & ((1u << size) - 1);
      ++counts[static_cast<size_t>(size - gf2_rank(m))];
    }
    for (int k = 0; k <= size; ++k)
      EXPECT_NEAR(rank_probability(size, k) * static_cast<double>(all),
                  static_cast<double>(counts[static_cast<size_t>(k)]), 1e-9)
          << "deficiency " << k;
  }
  // The counts above for size 4 by rank 4 ... 0.
  EXPECT_NEAR(rank_probability(4, 0) * 65536, 20160, 1e-9);
  EXPECT_NEAR(rank_probability(4, 3) * 65536, 225, 1e-9);
}

TEST(RankProbability, ReachesThePublishedLimitsAndSumsToOne) {
  // As N grows: 0.2888, 0.5776, 0.1284, 0.0052 for ranks N ... N - 3.
  const double limits[] = {0.28878809508660236, 0.5775761901732047, 0.12835026448293443,
                           0.0052387863054258925};
  for (int size : {64, 512, 4096}) {
    SCOPED_TRACE(size);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rank_probability(size, k), limits[k], 1e-15);
    double sum = 0;
    for (int k = 0; k <= size; ++k) sum += rank_probability(size, k);
    EXPECT_NEAR(sum, 1.0, 1e-14);
    EXPECT_NEAR(rank_at_most_probability(size, 1), 1 - limits[0], 1e-15);
    EXPECT_NEAR(rank_at_most_probability(size, 3), 1 - limits[0] - limits[1] - limits[2], 1e-15);
  }
  // Far below full rank: negligible, never a NaN.
  EXPECT_EQ(rank_probability(4096, 1024), 0.0);
  EXPECT_EQ(rank_at_most_probability(4096, 1024), 0.0);
  EXPECT_EQ(rank_probability(8, 9), 0.0);
  EXPECT_EQ(rank_at_most_probability(8, 0), 1.0);
}

TEST(JudgeRanks, PassesTheExpectedTallyAndFailsTooLowOrTooRegular) {
  // 1000 matrices of 256 x 256 in proportion: a pass, with four classes.
  const std::vector<uint64_t> expected = {289, 578, 128, 5};
  std::vector<uint64_t> counts(257, 0);
  std::copy(expected.begin(), expected.end(), counts.begin());
  const auto fair = judge_ranks(256, counts);
  EXPECT_FALSE(fair.fails());
  EXPECT_EQ(fair.lowest_rank, 253);
  EXPECT_EQ(fair.highest_rank, 256);
  ASSERT_EQ(fair.classes.size(), 4u);
  EXPECT_EQ(fair.classes[3].highest, 253);
  EXPECT_EQ(fair.classes[3].observed, 5u);
  EXPECT_EQ(fair.freedom, 3);
  EXPECT_GT(fair.chi_square_p, 0.5);

  // One matrix of rank 192 among six: a linear generator's mark.
  std::vector<uint64_t> low(257, 0);
  low[0] = 2;
  low[1] = 3;
  low[64] = 1;
  const auto linear = judge_ranks(256, low);
  EXPECT_TRUE(linear.fails());
  EXPECT_TRUE(linear.lowest_fails);
  EXPECT_EQ(linear.lowest_rank, 192);
  EXPECT_EQ(linear.highest_rank, 256);
  EXPECT_LT(linear.lowest_p, 1e-300);
  EXPECT_EQ(linear.freedom, 0);  // too few matrices for the chi-square

  // A thousand matrices all of full rank: too regular.
  std::vector<uint64_t> full(257, 0);
  full[0] = 1000;
  const auto regular = judge_ranks(256, full);
  EXPECT_TRUE(regular.fails());
  EXPECT_TRUE(regular.chi_square_fails);
  EXPECT_FALSE(regular.lowest_fails);
  EXPECT_LT(regular.chi_square_p, 1e-100);
  EXPECT_EQ(regular.lowest_p, 1.0);
}

TEST(BitRun, LaysTheChosenBitsEndToEnd) {
  // Bits 0-3 of words 0x...0, 0x...1, ...: row 0 holds 16 nibbles 0 ... 15.
  uint64_t next = 0;
  BitRun low4([&] { return 0xABCDEF0000000000 | next++; }, 0, 4);
  BitMatrix m(2, 64);
  low4.fill(m);
  EXPECT_EQ(m.row(0)[0], 0xFEDCBA9876543210);
  EXPECT_EQ(m.row(1)[0], 0xFEDCBA9876543210);
  EXPECT_EQ(low4.words(), 32u);

  // The high half of each word; rows of 48 bits split words across rows.
  uint64_t k = 0;
  BitRun high([&] { return (++k) << 32; }, 32, 32);
  BitMatrix h(2, 48);
  high.fill(h);
  EXPECT_EQ(h.row(0)[0], 0x0002'0000'0001u);  // word 1, and the low 16 bits of word 2
  EXPECT_EQ(h.row(1)[0], 0x0003'0000u);       // the rest of word 2, then word 3
  EXPECT_EQ(high.words(), 3u);

  // Whole words go through unchanged.
  uint64_t w = 0x0123456789ABCDEF;
  BitRun whole([&] { return w++; }, 0, 64);
  BitMatrix one(1, 128);
  whole.fill(one);
  EXPECT_EQ(one.row(0)[0], 0x0123456789ABCDEF);
  EXPECT_EQ(one.row(0)[1], 0x0123456789ABCDF0);
}

}  // namespace
