// A published seed repeats the run, for every method that has seeds: a run
// that seeded itself publishes SYSRANDOM, and the same command given that
// seed with --seed prints the same permutation and the same variables.
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(EveryMethod, Replay, ::testing::ValuesIn(seeded_methods()),
                         [](const auto& method) { return method.param; });

TEST(ReplayMethods, AreAllThere) { EXPECT_EQ(seeded_methods().size(), 18u); }

}  // namespace
