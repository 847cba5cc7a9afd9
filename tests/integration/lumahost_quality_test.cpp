// lumahost startup-rank against ranks worked out here: the first words of
// std::mt19937 for the same seeds (MT32 is that generator), rows of 128 bits
// from consecutive words, and Gaussian elimination over bitsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <random>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

int rank_of(std::vector<std::bitset<128>> rows) {
  int rank = 0;
  for (int bit = 0; bit < 128; ++bit) {
    auto pivot = std::find_if(rows.begin() + rank, rows.end(), [&](const auto& r) { return r[bit]; });
    if (pivot == rows.end()) continue;
    std::swap(rows[rank], *pivot);
    for (size_t i = 0; i < rows.size(); ++i)
      if (static_cast<int>(i) != rank && rows[i][bit]) rows[i] ^= rows[rank];
    ++rank;
  }
  return rank;
}

// The ranks of `count` matrices whose rows take four 32-bit words each,
// the first word in the low bits.
template <class Next>
std::string ranks(int count, Next next) {
  std::string out;
  for (int m = 0; m < count; ++m) {
    std::vector<std::bitset<128>> rows(128);
    for (auto& row : rows)
      for (int w = 0; w < 4; ++w) {
        const uint32_t word = next();
        for (int b = 0; b < 32; ++b) row[32 * w + b] = (word >> b) & 1;
      }
    out += ' ';
    out += std::to_string(rank_of(rows));
  }
  return out;
}

TEST(LumahostStartupRank, RanksTheFirstMatricesOfEachSeedAndOfTheInterleaving) {
  const luma::test::Outcome run = luma::test::run_shell(
      "LUMAHOST startup-rank --method MT32 --seed 5489 --streams 2 --matrices 3");
  ASSERT_EQ(run.status, 0) << run.err;
  std::mt19937 a(5489), b(5490), c(5489), d(5490);
  const std::string alone_a = ranks(3, [&] { return static_cast<uint32_t>(a()); });
  const std::string alone_b = ranks(3, [&] { return static_cast<uint32_t>(b()); });
  bool turn = false;
  const std::string mixed = ranks(3, [&] {
    turn = !turn;
    return static_cast<uint32_t>(turn ? c() : d());
  });
  const std::vector<std::string> out = luma::test::lines(run.out);
  ASSERT_GE(out.size(), 5u) << run.out;
  EXPECT_EQ(out[1], std::string("seed 5489:").append(alone_a));
  EXPECT_EQ(out[2], std::string("seed 5490:").append(alone_b));
  EXPECT_EQ(out[3], std::string("interleaved:").append(mixed));
}

// A method that takes no seed gives its streams unseeded: RDRAND's start-up
// ranks are those of streams of its own, where seeds would be refused.
TEST(LumahostStartupRank, RanksTheStreamsOfAMethodWithoutSeeds) {
  const luma::test::Outcome run =
      luma::test::run_shell("LUMAHOST startup-rank --method RDRAND --streams 2 --matrices 1");
  if (run.status == 1 && run.err.find("0x8C7FE80C") != std::string::npos)
    GTEST_SKIP() << "no hardware generator here";
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> out = luma::test::lines(run.out);
  ASSERT_EQ(out.size(), 5u) << run.out;
  EXPECT_EQ(out[0], "RDRAND, 2 streams (it takes no seed), ranks of the first 1 128 x 128 matrices");
  EXPECT_EQ(out[1].rfind("stream 1: ", 0), 0u) << out[1];
  EXPECT_EQ(out[2].rfind("stream 2: ", 0), 0u) << out[2];
}

}  // namespace
