// lumahost rank, run as a user runs it: the ranks it reports against ranks
// worked out here from the words `lumahost stream` writes (bits picked one
// by one, elimination over rows of bools), its verdicts where the answer is
// known, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using luma::test::lines;
using luma::test::Outcome;
using luma::test::run_shell;

// Computes matrix ranks independently and compares them with the report of the command. The main
// test reads the words of a stream as decimal numbers, lays the chosen bits end to end, cuts them
// into square matrices row by row and finds each rank by elimination. The lowest and highest ranks
// must then appear in the output of the rank subcommand for the same stream. Two more tests cover
// the pass or fail verdicts and the options that are refused with status 2.
int rank_of(std::vector<std::vector<bool>> rows) {
  int rank = 0;
  const size_t columns = rows.empty() ? 0 : rows[0].size();
  for (size_t c = 0; c < columns; ++c) {
    auto pivot = std::find_if(rows.begin() + rank, rows.end(), [&](const auto& r) { return r[c]; });
    // A column with no 1 at or below row `rank` adds nothing. Once every row has served as a pivot
    // the search range is empty, so the remaining columns end here too.
    if (pivot == rows.end()) continue;
    std::swap(rows[static_cast<size_t>(rank)], *pivot);
    // Clears the column in the other rows; != on bools is exclusive or. Two equal rows 11 and 11
    // become 11 and 00, the second column finds no pivot, and the rank is 1.
    for (size_t i = 0; i < rows.size(); ++i)
      if (static_cast<int>(i) != rank && rows[i][c])
        for (size_t j = 0; j < columns; ++j)
          rows[i][j] = rows[i][j] != rows[static_cast<size_t>(rank)][j];
    ++rank;
  }
  return rank;
}

// `low` and `high` pick the bits here, while `bits` gives the same range as text for the command,
// so the two must agree: "high" goes with 16 to 31 for 32-bit words.
struct Case {
  const char* stream;  // method, seed and key, as `stream` and `rank` take them
  int word_bits;
  int size, matrices, low, high;
  const char* bits;
  int skip;
};

TEST(LumahostRank, RanksTheMatricesOfTheStreamsWords) {
  const Case cases[] = {
      {"--method SUBKEY64 --seed 12345 --key 977", 64, 100, 1, 0, 6, "0-6", 0},
      {"--method SUBKEY32 --seed 12345 --key 977", 32, 100, 2, 16, 31, "high", 7},
      {"--method MT32 --seed 5489", 32, 64, 3, 0, 31, "all", 0},
      {"--method MT64 --seed 5489", 64, 96, 2, 5, 9, "5-9", 1000},
      {"--method XOR64 --seed 3", 64, 130, 2, 2, 2, "2", 0},
      // The bits RANUNI's values fill, the default.
      {"--method RANUNI --seed 7", 32, 62, 2, 0, 30, "values", 0},
      // Splits: the streams' words interleaved word by word.
      {"--method MT32 --seed 5 --counters 3", 32, 70, 2, 0, 31, "all", 0},
      {"--method FRY2X64 --seed 5 --advanced 0x123456789", 64, 90, 1, 3, 40, "3-40", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stream << " --bits " << c.bits);
    const int width = c.high - c.low + 1;
    const long bits = static_cast<long>(c.size) * c.size * c.matrices;
    const long words = c.skip + (bits + width - 1) / width;
    const Outcome raw = run_shell(std::string("LUMAHOST stream ") + c.stream + " --bytes " +
                                  std::to_string(words * c.word_bits / 8) + " | od -An -v -tu" +
                                  std::to_string(c.word_bits / 8));
    ASSERT_EQ(raw.status, 0) << raw.err;
    std::istringstream text(raw.out);
    std::vector<bool> run;  // the chosen bits end to end
    long index = 0;
    for (unsigned long long w; text >> w; ++index)
      if (index >= c.skip)
        for (int b = c.low; b <= c.high; ++b) run.push_back((w >> b) & 1);
    ASSERT_GE(static_cast<long>(run.size()), bits);
    int lowest = c.size, highest = 0;
    for (int m = 0; m < c.matrices; ++m) {
      std::vector<std::vector<bool>> rows(static_cast<size_t>(c.size));
      for (int r = 0; r < c.size; ++r) {
        const auto from = run.begin() + (static_cast<long>(m) * c.size + r) * c.size;
        rows[static_cast<size_t>(r)].assign(from, from + c.size);
      }
      const int rank = rank_of(rows);
      lowest = std::min(lowest, rank);
      highest = std::max(highest, rank);
    }

    const Outcome r = run_shell(std::string("LUMAHOST rank ") + c.stream + " --size " +
                                std::to_string(c.size) + " --matrices " +
                                std::to_string(c.matrices) + " --bits " + c.bits + " --skip " +
                                std::to_string(c.skip));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected =
        "ranks " + std::to_string(lowest) + " to " + std::to_string(highest) + ";";
    bool found = false;
    for (const std::string& line : lines(r.out)) found = found || line.rfind(expected, 0) == 0;
    EXPECT_TRUE(found) << "expected '" << expected << "' in:\n" << r.out;
    const std::string stream = c.stream;
    if (stream.find("--counters") != std::string::npos || stream.find("--advanced") != std::string::npos)
      EXPECT_NE(r.out.find("streams interleaved word by word"), std::string::npos) << r.out;
    else
      EXPECT_NE(r.out.find("words " + std::to_string(c.skip) + " ... " + std::to_string(words - 1) +
                           " of the stream"),
                std::string::npos)
          << r.out;
  }
}

// The linear low bits of xorshift64* and the sums kept by the XOR128
// variant fail at once; a counter-based method passes the same tests.
TEST(LumahostRank, FailsTheLinearBitsAndPassesAGoodMethod) {
  struct Verdict {
    const char* args;
    const char* result;
  } verdicts[] = {
      {"--method XOR64 --seed 1 --bits 0-3 --size 256 --matrices 32", "result: FAIL (rank "},
      {"--method FRY4X64 --seed 1 --bits 0-3 --size 256 --matrices 32", "result: pass"},
      {"--method XOR128 --seed 1 --size 512 --matrices 32", "result: FAIL ("},
      {"--method FRY4X64 --seed 1 --size 512 --matrices 32", "result: pass"},
      // RANUNI's words hold 31-bit values: read by default as such, they
      // pass; read whole, their top bit of 0 fails them.
      {"--method RANUNI --seed 1 --size 512 --matrices 32", "result: pass"},
      {"--method RANUNI --seed 1 --size 512 --matrices 32 --bits all", "result: FAIL ("},
  };
  for (const Verdict& v : verdicts) {
    const Outcome r = run_shell(std::string("LUMAHOST rank ") + v.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind(v.result, 0), 0u) << v.args << "\n" << r.out;
  }
}

// --skip is the library's advance, as draw's and stream's: far beyond what
// drawing could pass over.
TEST(LumahostRank, SkipsByTheAdvance) {
  const Outcome r = run_shell("LUMAHOST rank --method MT32 --seed 1 --size 64 --matrices 1 "
                              "--skip 0x4000000000000");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("words 1125899906842624 ... 1125899906842751 of the stream"),
            std::string::npos)
      << r.out;
}

TEST(LumahostRank, RefusesBitsAndSizesOutsideTheirRanges) {
  const char* refused[] = {
      "--method XOR64 --bits 64",     "--method XOR64 --bits 0-64", "--method MT32 --bits 32",
      "--method MT32 --bits 5-3",     "--method MT32 --bits low4",  "--method MT32 --bits -3",
      "--method MT32 --size 4097",    "--method MT32 --size 0",     "--method MT32 --matrices 0",
  };
  for (const char* args : refused) {
    const Outcome r = run_shell(std::string("LUMAHOST rank --seed 1 ") + args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << args << "\n" << r.out;
    EXPECT_NE(r.err.find("lumahost: "), std::string::npos) << args;
  }
}

}  // namespace
