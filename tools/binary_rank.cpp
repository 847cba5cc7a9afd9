// Gaussian elimination over GF(2) on packed rows, and the distribution of
// the rank of a random square bit matrix, behind lumahost's rank and
// startup-rank reports.
#include "tools/binary_rank.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/statistics.h"

namespace luma::tool {
namespace {

// Beyond this j, 1 - 2^-j is 1 in double precision.
constexpr int kVanishingTerm = 60;

// log prod_{j=from..to} (1 - 2^-j).
double log_product(int from, int to) {
  double sum = 0;
  for (int j = std::max(from, 1); j <= std::min(to, kVanishingTerm); ++j)
    sum += std::log1p(-std::ldexp(1.0, -j));
  return sum;
}

// A chi-square class must expect at least this many matrices.
constexpr double kLeastExpected = 5;

}  // namespace

BitMatrix::BitMatrix(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      stride_((static_cast<size_t>(columns) + 63) / 64),
      bits_(static_cast<size_t>(rows) * stride_, 0) {}

void BitMatrix::set_bit(int r, int c, bool value) {
  uint64_t& word = row(r)[c / 64];
  const uint64_t mask = uint64_t{1} << (c % 64);
  word = value ? word | mask : word & ~mask;
}

int gf2_rank(BitMatrix& m) {
  // Rows are exchanged by their pointers: a 4096-bit row is 64 words.
  std::vector<uint64_t*> rows(static_cast<size_t>(m.rows()));
  for (int i = 0; i < m.rows(); ++i) rows[static_cast<size_t>(i)] = m.row(i);
  const size_t words = m.words_per_row();
  const size_t count = rows.size();
  size_t rank = 0;
  for (int column = 0; column < m.columns() && rank < count; ++column) {
    const size_t word = static_cast<size_t>(column) / 64;
    const uint64_t mask = uint64_t{1} << (column % 64);
    size_t pivot = rank;
    while (pivot < count && !(rows[pivot][word] & mask)) ++pivot;
    if (pivot == count) continue;
    std::swap(rows[rank], rows[pivot]);
    // Only the rows below need the column cleared for the rank, and only
    // the words from the pivot's on: those before are zero in both.
    const uint64_t* p = rows[rank];
    for (size_t i = rank + 1; i < count; ++i) {
      uint64_t* r = rows[i];
      if (!(r[word] & mask)) continue;
      for (size_t w = word; w < words; ++w) r[w] ^= p[w];
    }
    ++rank;
  }
  return static_cast<int>(rank);
}

int gf2_rank(const std::vector<std::vector<uint64_t>>& rows) {
  size_t words = 0;
  for (const auto& r : rows) words = std::max(words, r.size());
  BitMatrix m(static_cast<int>(rows.size()), static_cast<int>(words * 64));
  for (size_t i = 0; i < rows.size(); ++i)
    std::copy(rows[i].begin(), rows[i].end(), m.row(static_cast<int>(i)));
  return gf2_rank(m);
}

double rank_probability(int size, int deficiency) {
  if (size < 0 || deficiency < 0 || deficiency > size) return 0;
  const double k = deficiency;
  const double log_p = -k * k * std::log(2.0) + 2 * log_product(deficiency + 1, size) -
                       log_product(1, size - deficiency);
  return std::exp(log_p);
}

double rank_at_most_probability(int size, int deficiency) {
  if (deficiency <= 0) return 1;
  // The terms fall as 2^(-2k-1) from one to the next: a few give the sum.
  double sum = 0;
  for (int k = deficiency; k <= size; ++k) {
    const double term = rank_probability(size, k);
    sum += term;
    if (term == 0 || term < sum * 1e-18) break;
  }
  return std::min(sum, 1.0);
}

RankVerdict judge_ranks(int size, const std::vector<uint64_t>& counts) {
  RankVerdict v;
  uint64_t matrices = 0;
  int deepest = 0, shallowest = -1;  // the largest and smallest deficiency seen
  for (size_t k = 0; k < counts.size(); ++k) {
    matrices += counts[k];
    if (counts[k] == 0) continue;
    deepest = static_cast<int>(k);
    if (shallowest < 0) shallowest = deepest;
  }
  const double n = static_cast<double>(matrices);
  v.lowest_rank = size - deepest;
  v.highest_rank = size - std::max(shallowest, 0);
  if (matrices == 0) return v;

  // Full rank, then one class per rank while the ranks below it still
  // expect enough matrices for a class of their own; the last class takes
  // the rest.
  int k = 0;
  while (k < size && (k == 0 || n * rank_at_most_probability(size, k + 1) >= kLeastExpected)) {
    v.classes.push_back({size - k, size - k, counts[static_cast<size_t>(k)],
                         n * rank_probability(size, k)});
    ++k;
  }
  uint64_t rest = 0;
  for (size_t j = static_cast<size_t>(k); j < counts.size(); ++j) rest += counts[j];
  v.classes.push_back({size - k, 0, rest, n * rank_at_most_probability(size, k)});
  const bool enough =
      std::all_of(v.classes.begin(), v.classes.end(),
                  [](const RankVerdict::Class& c) { return c.expected >= kLeastExpected; });
  if (v.classes.size() >= 2 && enough) {
    for (const RankVerdict::Class& c : v.classes) {
      const double d = static_cast<double>(c.observed) - c.expected;
      v.chi_square += d * d / c.expected;
    }
    v.freedom = static_cast<int>(v.classes.size()) - 1;
    v.chi_square_p = chi_square_tail(v.chi_square, v.freedom);
  }

  const double q = rank_at_most_probability(size, deepest);
  v.lowest_p = q >= 1 ? 1 : -std::expm1(n * std::log1p(-q));
  v.lowest_fails = v.lowest_p < kRankFailP;
  v.chi_square_fails =
      v.freedom > 0 && (v.chi_square_p < kRankFailP || v.chi_square_p > 1 - kRankFailP);
  return v;
}

}  // namespace luma::tool
