// A published seed repeats the run, for every method that has seeds: a run
// that seeded itself publishes SYSRANDOM, and the same command given that
// seed with --seed prints the same permutation and the same variables; the
// table shuffle says its seed as the routines' commands do, and every
// command that draws from a stream of its own says the seed it took. A
// method that repeats nothing (the hardware one) is said to, wherever a
// seed is asked for or shown.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/data_file.h"

namespace {

// Every installed method but the hardware one, which has no seed to repeat.
std::vector<std::string> seeded_methods() {
  std::set<std::string> methods;
  for (const auto& line : luma::test::read_data_file(std::string(LUMASHUF_TEST_DATA) + "/method_names.txt"))
    if (line.fields.size() >= 2 && line.fields[1] != "RDRAND") methods.insert(line.fields[1]);
  return {methods.begin(), methods.end()};
}

std::string published_seed(const std::string& out) {
  const std::string key = "SYSRANDOM=";
  const size_t at = out.find(key);
  if (at == std::string::npos) return "";
  size_t first = out.find_first_not_of(' ', at + key.size());
  return out.substr(first, out.find('\n', first) - first);
}

class Replay : public ::testing::TestWithParam<std::string> {};

TEST_P(Replay, APublishedSeedRepeatsTheRun) {
  const std::string command =
      "LUMAHOST --set OSENV.ZOV_RNG_METHOD=" + GetParam() + " randperm --show-vars --seq 20";
  const luma::test::Outcome automatic = luma::test::run_shell(command);
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  const std::string seed = published_seed(automatic.out);
  ASSERT_FALSE(seed.empty()) << automatic.out;
  const luma::test::Outcome again = luma::test::run_shell(command + " --seed " + seed);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, automatic.out) << "seed " << seed;
  EXPECT_EQ(again.err, "");
}

// The number an "automatic seed N (--seed N repeats the run)" line gives, or "".
std::string said_seed(const std::string& err) {
  static const std::regex line("lumahost: automatic seed (-?[0-9]+) \\(--seed \\1 repeats the run\\)\n");
  std::smatch m;
  return std::regex_search(err, m, line) ? m[1].str() : "";
}

// The table shuffle seeds itself, says so with the seed, shows SYSRANDOM on
// standard error with --show-vars, and that seed gives the same bytes.
TEST_P(Replay, TheShufflesAutomaticSeedRepeatsItsTable) {
  const std::string command = "LUMAHOST --set OSENV.ZOV_RNG_METHOD=" + GetParam() +
                              " shuffle --columns slot1,slot2,slot3,slot4 " LUMASHUF_SOURCE_DIR
                              "/examples/arms.csv";
  const luma::test::Outcome automatic = luma::test::run_shell(command + " --show-vars");
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  const std::string seed = said_seed(automatic.err);
  ASSERT_FALSE(seed.empty()) << automatic.err;
  EXPECT_EQ(published_seed(automatic.err), seed) << automatic.err;
  const luma::test::Outcome again = luma::test::run_shell(command + " --seed " + seed);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, automatic.out) << "seed " << seed;
  EXPECT_EQ(again.err, "");
  const luma::test::Outcome quiet = luma::test::run_shell(command + " --quiet");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, Replay, ::testing::ValuesIn(seeded_methods()),
                         [](const auto& method) { return method.param; });

TEST(ReplayMethods, AreAllThere) { EXPECT_EQ(seeded_methods().size(), 18u); }

// Every command that makes its own stream says the seed it took, and that
// seed repeats its output; startup-rank's seeds are its own (1, 2, ...)
// and name themselves.
TEST(ReplayStreams, EveryCommandSaysItsAutomaticSeed) {
  const char* commands[] = {
      "draw --method MT64 --count 5",
      "draw --method MT32 --slot next32 --count 5",
      "stream --method XOR1024 --bytes 64",
      "stream --method FRY4X64 --keys 3 --bytes 96",
      "rank --method XORGENS --bits 0-7 --size 64 --matrices 2",
      "uniformity --n 3 --runs 30",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const luma::test::Outcome automatic = luma::test::run_shell(std::string("LUMAHOST ") + command);
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    const std::string seed = said_seed(automatic.err);
    ASSERT_FALSE(seed.empty()) << automatic.err;
    const luma::test::Outcome again =
        luma::test::run_shell(std::string("LUMAHOST ") + command + " --seed " + seed);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, automatic.out);
    EXPECT_EQ(again.err.find("automatic seed"), std::string::npos) << again.err;
  }
  const luma::test::Outcome ranks = luma::test::run_shell("LUMAHOST startup-rank --streams 2 --matrices 1");
  ASSERT_EQ(ranks.status, 0) << ranks.err;
  EXPECT_NE(ranks.out.find("seeds 1 ... 2"), std::string::npos) << ranks.out;
  EXPECT_EQ(luma::test::run_shell("LUMAHOST startup-rank --streams 2 --matrices 1").out, ranks.out);
}

// RDRAND takes no seed and draws anew every time: whatever is published
// or asked for, every command that would say how to repeat a run says its
// runs cannot be repeated, and none says a seed repeats it.
TEST(ReplayHardware, TheHardwareMethodsRunsAreSaidNotToRepeat) {
  const std::string method = "LUMAHOST --set OSENV.ZOV_RNG_METHOD=RDRAND ";
  const luma::test::Outcome probe = luma::test::run_shell(method + "randperm 1 2");
  if (probe.err.find("installed instead") != std::string::npos)
    GTEST_SKIP() << "this processor lacks the instruction";
  const std::string arms = " --columns slot1,slot2 " LUMASHUF_SOURCE_DIR "/examples/arms.csv";
  struct Case {
    std::string command;
    bool warned;  // a seed was asked for: a warning, shown even when quiet
  };
  const Case cases[] = {
      {"randperm --show-vars --seed 5 1 2 3 4", true},
      {"randperm --show-vars --seed 3000000000 1 2 3 4", true},
      {"randperm --show-vars 1 2 3 4", false},
      {"randperk --show-vars --seed 5 2 a b c", true},
      {"uniformity --n 3 --runs 30", false},
      {"uniformity --n 3 --runs 30 --seed 7", true},
      {"shuffle" + arms, false},
      {"shuffle --seed 9 --quiet" + arms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const luma::test::Outcome run = luma::test::run_shell(method + c.command);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("lumahost: ") + (c.warned ? "warning: " : "") +
                           "RDRAND's runs cannot be repeated"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("repeats the run"), std::string::npos) << run.err;
  }
  // Nothing asked for and nothing shown: nothing to say.
  EXPECT_EQ(luma::test::run_shell(method + "randperm 1 2 3").err.find("repeated"), std::string::npos);
}

}  // namespace
