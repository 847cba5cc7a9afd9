// lumahost stream and rank over the splits of one stream (--advanced,
// --positions, --children), run as a user runs them: the interleaved words
// against the words of each part written alone, and the refusals with what
// they tell the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using luma::test::lines;
using luma::test::Outcome;
using luma::test::run_shell;

// The native words `lumahost stream ARGS` writes, one hexadecimal word a line.
std::vector<std::string> words(const std::string& args, int width, int count) {
  const Outcome r = run_shell("LUMAHOST stream " + args + " --bytes " +
                              std::to_string(count * width / 8) + " | od -An -v -tx" +
                              std::to_string(width / 8) + " -w" + std::to_string(width / 8));
  EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
  return lines(r.out);
}

// Each split against its parts written alone: the parts' words in turn.
TEST(LumahostSplit, InterleavesThePartsWordByWord) {
  struct Case {
    const char* stream;  // method, seed, key, counter
    const char* split;
    std::vector<const char*> parts;  // each part as `stream` gives it alone
    int width;
  } cases[] = {
      // The stream beside itself advanced, across the twister's regeneration.
      {"--method MT32 --seed 5", "--advanced 1000", {"", "--skip 1000"}, 32},
      {"--method PCG64I --seed 12345", "--advanced 0x10000000000", {"", "--skip 0x10000000000"}, 64},
      // A position is where that many draws after the seeding leave the
      // stream, key and counter kept.
      {"--method FRY4X64 --seed 1 --key 3 --counter 2", "--positions 1000,1001",
       {"--skip 1000", "--skip 1001"}, 64},
      {"--method FRY2X32 --seed 9", "--positions 0,7,0xFFFFFFF0",
       {"", "--skip 7", "--skip 0xFFFFFFF0"}, 32},
      // Children as spawn gives them: here the next counters.
      {"--method MT32 --seed 5", "--counter 7 --children 3",
       {"--counter 8", "--counter 9", "--counter 10"}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stream) + " " + c.split);
    const int per_part = 9;
    const int n = static_cast<int>(c.parts.size());
    const std::vector<std::string> together =
        words(std::string(c.stream) + " " + c.split, c.width, per_part * n);
    std::vector<std::string> expected(static_cast<size_t>(per_part * n));
    for (int j = 0; j < n; ++j) {
      const std::vector<std::string> alone =
          words(std::string(c.stream) + " " + c.parts[static_cast<size_t>(j)], c.width, per_part);
      ASSERT_EQ(alone.size(), static_cast<size_t>(per_part));
      for (int i = 0; i < per_part; ++i)
        expected[static_cast<size_t>(i * n + j)] = alone[static_cast<size_t>(i)];
    }
    EXPECT_EQ(together, expected);
    // --skip moves every part alike.
    const std::vector<std::string> skipped =
        words(std::string(c.stream) + " " + c.split + " --skip 2", c.width, n);
    EXPECT_EQ(skipped, std::vector<std::string>(expected.begin() + 2 * n, expected.begin() + 3 * n));
  }
}

// The splits the measurements show correlated fail the project's own tests
// at once: adjacent positions are one stream shifted by a word.
TEST(LumahostSplit, RankFailsAdjacentPositionsAndPassesCounters) {
  const Outcome shifted =
      run_shell("LUMAHOST rank --method FRY4X64 --seed 1 --positions 1000,1001 --size 512 "
                "--matrices 8");
  ASSERT_EQ(shifted.status, 0) << shifted.err;
  EXPECT_NE(shifted.out.find("of 2 streams interleaved word by word"), std::string::npos)
      << shifted.out;
  EXPECT_EQ(lines(shifted.out).back().rfind("result: FAIL", 0), 0u) << shifted.out;
  const Outcome counted =
      run_shell("LUMAHOST rank --method FRY4X64 --seed 1 --counters 16 --size 512 --matrices 8");
  ASSERT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(lines(counted.out).back(), "result: pass") << counted.out;
}

TEST(LumahostSplit, RefusesWhatTheMethodCannotSplitSayingWhatToUse) {
  struct Refusal {
    const char* args;
    const char* says;
  } refusals[] = {
      {"stream --method MT32 --seed 1 --positions 1,2 --bytes 8",
       "--positions: MT32 has no positions; the counter-based methods have them: FRY2X32, "
       "FRY2X64, FRY4X64 (a position is a place in one stream: give tasks keys or counters)"},
      {"stream --method FRY2X32 --seed 1 --positions 1,0x100000000 --bytes 8",
       "--positions: FRY2X32 takes positions below 2^32 (4294967296), not 4294967296"},
      {"stream --method FRY4X64 --seed 1 --positions 1 --bytes 8", "expected 2 to 1024 positions"},
      {"rank --method FRY4X64 --seed 1 --positions 1,x", "expected a whole number"},
      {"stream --method MT32 --seed 1 --keys 2 --advanced 5 --bytes 8", "--keys excludes --advanced"},
      {"rank --method MT32 --seed 1 --counters 2 --positions 1,2", "excludes"},
      {"stream --method XOR128 --seed 1 --advanced 0x1000000000000 --bytes 8", "no jump"},
      {"stream --method PCG64I --seed 1 --children 4 --bytes 8",
       "PCG64I does not spawn children: its streams of one seed with other keys differ only in "
       "the congruence's increment and are correlated"},
      {"rank --method MT32 --seed 1 --children 2 --advanced 9", "excludes"},
  };
  for (const Refusal& r : refusals) {
    const Outcome run = run_shell(std::string("LUMAHOST ") + r.args);
    SCOPED_TRACE(r.args);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
}

}  // namespace
