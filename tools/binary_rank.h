// The binary-rank test: matrices over GF(2) packed into 64-bit words, filled
// from a chosen range of bits of consecutive words, their rank by Gaussian
// elimination, and the ranks of many such matrices set against the exact
// distribution of the rank of a random matrix. A generator whose bits (or
// some of them) are linear over GF(2) in a state of S bits gives matrices
// larger than S a rank of at most S, far below the N - 3 ... N a random
// N x N matrix all but always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace luma::tool {

// A rows x columns matrix over GF(2), each row a run of 64-bit words:
// column j of a row is bit j % 64 of its word j / 64. Bits beyond the last
// column are kept zero.
class BitMatrix {
 public:
  BitMatrix(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  size_t words_per_row() const { return stride_; }
  uint64_t* row(int i) { return &bits_[static_cast<size_t>(i) * stride_]; }
  const uint64_t* row(int i) const { return &bits_[static_cast<size_t>(i) * stride_]; }
  bool bit(int r, int c) const { return (row(r)[c / 64] >> (c % 64)) & 1; }
  void set_bit(int r, int c, bool value);

 private:
  int rows_;
  int columns_;
  size_t stride_;
  std::vector<uint64_t> bits_;
};

// The rank of m over GF(2). Eliminates in m's own rows, which are left in
// row-echelon form up to their order.
int gf2_rank(BitMatrix& m);

// The rank over GF(2) of the matrix whose rows are given, each row a run of
// 64-bit words (bit j of the row is bit j % 64 of word j / 64); a shorter
// row has zeros beyond its end.
int gf2_rank(const std::vector<std::vector<uint64_t>>& rows);

// The probability that a size x size matrix of independent fair bits has
// rank size - deficiency:
//   2^(-k^2) prod_{j=k+1..N} (1 - 2^-j)^2 / prod_{j=1..N-k} (1 - 2^-j)
// for N = size, k = deficiency; 0 outside 0 ... size.
double rank_probability(int size, int deficiency);

// The probability that such a matrix has rank size - deficiency or lower.
double rank_at_most_probability(int size, int deficiency);

// The verdict of the test on the ranks of many matrices of one size.
struct RankVerdict {
  // The classes the chi-square compares, from full rank down: one rank
  // each (`highest` = `lowest`), and a last class of every rank from its
  // `highest` down to 0; as many as leave every class expecting at least
  // five matrices, and never fewer than two.
  struct Class {
    int highest;
    int lowest;
    uint64_t observed;
    double expected;
  };
  std::vector<Class> classes;
  double chi_square = 0;
  int freedom = 0;  // 0: too few matrices for a chi-square
  double chi_square_p = 1;
  int lowest_rank = 0;  // of the matrices seen
  int highest_rank = 0;
  // The chance that this many random matrices include one of rank
  // lowest_rank or lower: small when some rank is far too low for chance,
  // as a linear generator's are, however few the matrices.
  double lowest_p = 1;
  bool lowest_fails = false;      // lowest_p below kRankFailP
  bool chi_square_fails = false;  // chi_square_p outside kRankFailP ... 1 - kRankFailP
  bool fails() const { return lowest_fails || chi_square_fails; }
};

// A failure is a p-value below this, or a chi-square p-value above one
// minus this (ranks too regular): the rule of the long batteries.
inline constexpr double kRankFailP = 1e-10;

// counts[k]: how many matrices had rank size - k (k from 0 to size).
RankVerdict judge_ranks(int size, const std::vector<uint64_t>& counts);

// Bits taken from consecutive words, `width` of each starting at `low_bit`,
// laid end to end (the lowest first): the stream of bits the matrices are
// filled from, row after row.
template <class NextWord>
class BitRun {
 public:
  BitRun(NextWord next_word, int low_bit, int width)
      : next_word_(next_word),
        low_bit_(low_bit),
        width_(width),
        mask_(width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1) {}

  // The next n bits (1 ... 64), the first in the lowest place.
  uint64_t take(int n) {
    uint64_t out = 0;
    for (int have = 0; have < n;) {
      if (held_ == 0) {
        pending_ = (next_word_() >> low_bit_) & mask_;
        held_ = width_;
        ++words_;
      }
      const int step = n - have < held_ ? n - have : held_;
      const uint64_t part = step == 64 ? pending_ : pending_ & ((uint64_t{1} << step) - 1);
      out |= part << have;
      pending_ = step == 64 ? 0 : pending_ >> step;
      held_ -= step;
      have += step;
    }
    return out;
  }

  // Fills every row of m, in order, from the run.
  void fill(BitMatrix& m) {
    for (int r = 0; r < m.rows(); ++r) {
      uint64_t* row = m.row(r);
      for (int c = 0; c < m.columns(); c += 64)
        row[c / 64] = take(m.columns() - c < 64 ? m.columns() - c : 64);
    }
  }

  // How many words the run has drawn.
  uint64_t words() const { return words_; }

 private:
  NextWord next_word_;
  int low_bit_;
  int width_;
  uint64_t mask_;
  uint64_t pending_ = 0;
  int held_ = 0;
  uint64_t words_ = 0;
};

}  // namespace luma::tool
