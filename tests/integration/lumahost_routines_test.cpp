// lumahost randperm, randperk and shuffle as a user runs them: output,
// exit statuses, and the same output for the same seed on every run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using luma::test::lines;
using luma::test::Outcome;

// Runs the permuting subcommands through a shell and checks their output as a whole or piece by
// piece. Most tests fix the seed with kSeed, so two runs can be compared exactly. Where the order
// itself is not the point, the values are sorted first and compared as a set, which shows that
// none was lost, added or changed. The shuffle tests compare CSV files row by row, and the
// remaining ones check the exit statuses: 2 for bad usage, 1 for an error from the routine.
Outcome lumahost(const std::string& arguments) { return luma::test::run_shell("LUMAHOST " + arguments); }

// Splits at any white space and drops the padding, so it suits only values without blanks of their
// own; split below keeps them.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, by)) out.push_back(field);
  // getline gives no field after a final separator, so the empty one is added here: "a,,b," gives
  // a, an empty field, b and another empty field. An empty line gives no fields.
  if (!line.empty() && line.back() == by) out.emplace_back();
  return out;
}

// The blank at the end lets a subcommand follow directly.
const std::string kSeed = "--option \"rngseed=12345\" ";

TEST(LumahostRandperm, PrintsAPermutationAndTheSeedVariablesTheSameEveryRun) {
  const Outcome first = lumahost(kSeed + "randperm --show-vars 1 2 3 4 5 6 7 8 9 10");
  ASSERT_EQ(first.status, 0) << first.out;
  const auto out = lines(first.out);
  ASSERT_EQ(out.size(), 3u) << first.out;
  auto values = words(out[0]);
  // Checked before sorting, since afterwards an unmoved list would look the same as a permuted
  // one.
  EXPECT_NE(values, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  // Compares as numbers, because as text "10" would come before "2".
  std::sort(values.begin(), values.end(), [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); });
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(out[1], "SYSRANDOM=               12345");
  ASSERT_EQ(out[2].rfind("SYSRANEND=", 0), 0u);
  // The name and its equals sign take 10 characters and the value is padded to 20.
  EXPECT_EQ(out[2].size(), 10u + 20u);

  const Outcome second = lumahost(kSeed + "randperm --show-vars 1 2 3 4 5 6 7 8 9 10");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, first.out);
}

// A RANUNI seed that is a multiple of 2^31 - 1 must not leave the values
// where they are, as the fixed point 0 would: it allocates as the seed 1.
TEST(LumahostRandperm, RanuniSeedOfTheModulusAllocatesAsSeedOne) {
  const std::string method = "--set OSENV.ZOV_RNG_METHOD=RANUNI ";
  const std::string values = " randperm 1 2 3 4 5 6 7 8 9 10";
  const Outcome multiple = lumahost(method + "--option rngseed=2147483647" + values);
  const Outcome one = lumahost(method + "--option rngseed=1" + values);
  ASSERT_EQ(multiple.status, 0) << multiple.err;
  // Equality with seed 1 would also hold if both runs left the list alone, so the order is checked
  // as well.
  EXPECT_NE(words(multiple.out), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(multiple.out, one.out);
}

TEST(LumahostRandperm, RepeatsThroughOneListAndQuietShowsOnlyTheLast) {
  const Outcome loud = lumahost(kSeed + "randperm --repeat 3 --seq 6");
  ASSERT_EQ(loud.status, 0);
  ASSERT_EQ(lines(loud.out).size(), 3u);
  const Outcome quiet = lumahost(kSeed + "randperm --repeat 3 --quiet --seq 6");
  ASSERT_EQ(quiet.status, 0);
  ASSERT_EQ(lines(quiet.out).size(), 1u);
  // The single quiet line must be the third of the loud run, which shows that --quiet still
  // carries out the first two repeats and hides only their lines.
  EXPECT_EQ(lines(quiet.out)[0], lines(loud.out)[2]);
}

TEST(LumahostRandperm, TextsAndVaryingTextsPermuteTheSameWayAsNumbers) {
  const Outcome fixed = lumahost(kSeed + "randperm --text alpha be c delta");
  const Outcome varying = lumahost(kSeed + "randperm --varying alpha be c delta");
  ASSERT_EQ(fixed.status, 0);
  ASSERT_EQ(varying.status, 0);
  // The outputs are compared unsplit, so blanks padding a short text such as "c" in one of the two
  // forms would show up as a difference.
  EXPECT_EQ(fixed.out, varying.out);
  auto got = words(fixed.out);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "be", "c", "delta"}));
}

TEST(LumahostRandperm, ModeXShowsTheStatusVariables) {
  const Outcome run = lumahost(kSeed + "randperm --mode x --show-vars 1 2 3");
  ASSERT_EQ(run.status, 0);
  const auto out = lines(run.out);
  // Two lines more than the three that --show-vars gives without --mode x in the first test; the
  // status variables come last.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[3], "syserr=0");
  EXPECT_EQ(out[4], "sysinfo=0");
}

TEST(LumahostRandperk, ChoosesKValuesIntoTheFirstPlaces) {
  const Outcome run = lumahost(kSeed + "randperk 2 A B C D E");
  ASSERT_EQ(run.status, 0);
  auto got = words(run.out);
  // All five values are printed, not just the two chosen; --chosen, tested below, cuts the list.
  ASSERT_EQ(got.size(), 5u);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
}

// Values come back as they were written: numbers as numbers (whole ones in
// plain digits), a number no double holds as the text it is, texts with
// their blanks, one a line on request, from standard input too.
TEST(LumahostRandperm, ValuesReadBackAsTheyWereWritten) {
  struct Case {
    std::string arguments;
    std::vector<std::string> values;  // what the output holds, in any order
    char separator;  // between values; the last one ends with a newline after ' '
  };
  // 1e6 and 1.50 come back as 1000000 and 1.5, and -0 keeps its sign. 9007199254740993 is 2^53 +
  // 1, which a double would round to 9007199254740992. The last case has a newline inside a value,
  // so only the zero byte can separate.
  const Case cases[] = {
      {"randperm 1000000 2 3", {"1000000", "2", "3"}, ' '},
      {"randperm 1e6 1.50 -0 0.1", {"1000000", "1.5", "-0", "0.1"}, ' '},
      {"randperm 9007199254740993 2", {"9007199254740993", "2"}, ' '},
      {"randperm nan inf 0x10", {"nan", "inf", "0x10"}, ' '},
      {"randperm --lines 'a b' c", {"a b", "c"}, '\n'},
      {"randperm --lines 'a ' ' b' c", {"a ", " b", "c"}, '\n'},
      {"randperm -z 'a b' 'c\nd'", {"a b", "c\nd"}, '\0'},
  };
  for (const Case& c : cases) {
    const Outcome run = lumahost(kSeed + c.arguments);
    ASSERT_EQ(run.status, 0) << c.arguments << ": " << run.err;
    ASSERT_FALSE(run.out.empty()) << c.arguments;
    ASSERT_EQ(run.out.back(), c.separator == ' ' ? '\n' : c.separator) << c.arguments;
    // Drops the final terminator first, since split would otherwise return an extra empty value
    // after it.
    std::vector<std::string> got = split(run.out.substr(0, run.out.size() - 1), c.separator);
    std::vector<std::string> want = c.values;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.arguments;
  }
}

TEST(LumahostRandperm, ReadsStandardInputOneValueALine) {
  const Outcome given = lumahost(kSeed + "randperm --lines 'arm A' 'arm B' 'arm C'");
  ASSERT_EQ(given.status, 0) << given.err;
  // The doubled backslash leaves \n for the shell's printf to turn into a newline. The same values
  // in the same order with the same seed must give the same permutation, whichever way they
  // arrive.
  const Outcome piped = luma::test::run_shell("printf 'arm A\\narm B\\narm C\\n' | LUMAHOST " + kSeed +
                                              "randperm --lines");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, given.out);
  // The last value has no zero byte after it and must still be read. tr turns the zero bytes of
  // the output into newlines, so it can be compared with the --lines run.
  const Outcome zero = luma::test::run_shell("printf 'arm A\\0arm B\\0arm C' | LUMAHOST " + kSeed +
                                             "randperm -z | tr '\\0' '\\n'");
  EXPECT_EQ(zero.out, given.out);
  // With no arguments and an empty standard input there is nothing to permute, which counts as bad
  // usage.
  EXPECT_EQ(luma::test::run_shell("LUMAHOST randperm </dev/null").status, 2);
}

TEST(LumahostRandperk, ChosenPrintsTheFirstKValuesOnly) {
  const Outcome all = lumahost(kSeed + "randperk --lines 2 A B C D E");
  const Outcome chosen = lumahost(kSeed + "randperk --lines --chosen 2 A B C D E");
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  const auto first = lines(all.out);
  ASSERT_EQ(first.size(), 5u);
  // Both runs use the same seed, so the chosen values must be the first two of the full list, in
  // the same order.
  EXPECT_EQ(lines(chosen.out), (std::vector<std::string>{first[0], first[1]}));
}

TEST(LumahostRoutines, BadUsageGivesExitTwo) {
  EXPECT_EQ(lumahost("randperm").status, 2);
  EXPECT_EQ(lumahost("randperm --mode xy 1 2").status, 2);
  EXPECT_EQ(lumahost("randperk nope 1 2").status, 2);
  EXPECT_EQ(lumahost("shuffle --columns nope " + std::string(LUMASHUF_SOURCE_DIR) + "/examples/arms.csv").status, 2);
}

TEST(LumahostShuffle, PermutesTheChosenColumnsWithinEachRowAndKeepsTheRest) {
  const std::string file = std::string(LUMASHUF_SOURCE_DIR) + "/examples/arms.csv";
  std::ifstream in(file);
  std::stringstream original;
  original << in.rdbuf();
  const Outcome run = lumahost(kSeed + "shuffle --columns slot1,slot2,slot3,slot4 " + file);
  ASSERT_EQ(run.status, 0);
  const auto before = lines(original.str());
  const auto after = lines(run.out);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0], before[0]);
  bool any_moved = false;
  for (size_t r = 1; r < before.size(); ++r) {
    auto b = split(before[r], ',');
    auto a = split(after[r], ',');
    // Must stop the test on a mismatch, as the loop below indexes both rows by the same column.
    ASSERT_EQ(a.size(), b.size()) << after[r];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a[c], b[c]) << "row " << r;
    // The first three columns are not named in --columns and must stay as they are; the slots
    // start at index 3. A change to the columns of arms.csv must be matched here.
    std::vector<std::string> bs(b.begin() + 3, b.end()), as(a.begin() + 3, a.end());
    // A permutation may leave a single row as it was, so one moved row anywhere is enough. The
    // comparison has to come before the sorting.
    any_moved |= as != bs;
    std::sort(bs.begin(), bs.end());
    std::sort(as.begin(), as.end());
    EXPECT_EQ(as, bs) << "row " << r;
  }
  EXPECT_TRUE(any_moved);
  EXPECT_EQ(lumahost(kSeed + "shuffle --columns slot1,slot2,slot3,slot4 " + file).out, run.out);
}

TEST(LumahostShuffle, MixedKindsAreTheRoutinesErrorAndQuotingSurvives) {
  const std::string dir = testing::TempDir();
  const std::string file = dir + "/lumahost_shuffle_mixed.csv";
  {
    // The inner block closes the stream, so the rows are in the file before the command opens it.
    std::ofstream out(file);
    out << "id,a,b\n1,\"x, y\",2\n";
  }
  // Column a holds a text and column b a number. The command line itself is valid, so the status
  // is 1 and not the 2 of bad usage.
  EXPECT_EQ(lumahost(kSeed + "shuffle --columns a,b " + file).status, 1);
  const Outcome texts = lumahost(kSeed + "shuffle --text-columns --columns a,b " + file);
  ASSERT_EQ(texts.status, 0);
  const auto out = lines(texts.out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "id,a,b");
  // Either order is accepted. What counts is that the value containing a comma keeps its quotes,
  // without which the row would read as four fields.
  EXPECT_TRUE(out[1] == "1,\"x, y\",2" || out[1] == "1,2,\"x, y\"") << out[1];
}

TEST(LumahostShuffle, KChoosesIntoTheFirstColumns) {
  const std::string file = std::string(LUMASHUF_SOURCE_DIR) + "/examples/arms.csv";
  const Outcome run = lumahost(kSeed + "shuffle --k 1 --columns slot1,slot2,slot3,slot4 " + file);
  ASSERT_EQ(run.status, 0);
  // The header and 12 rows of arms.csv; a row added to that file changes this number.
  EXPECT_EQ(lines(run.out).size(), 13u);
}

}  // namespace
