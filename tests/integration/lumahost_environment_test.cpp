// lumahost's settings from its process environment: a host's "OSENV.NAME"
// is the environment variable NAME, and --set overrides it, for every
// command that reads a setting.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/command.h"

namespace {

using luma::test::Outcome;
using luma::test::run_shell;

std::string table_file() {
  const std::string path = testing::TempDir() + "/lumahost_environment.csv";
  std::ofstream out(path, std::ios::binary);
  out << "id,a,b,c,d\n";
  for (int r = 1; r <= 20; ++r) out << r << ",a" << r << ",b" << r << ",c" << r << ",d" << r << "\n";
  return path;
}

struct Case {
  const char* name;
  const char* command;  // after LUMAHOST and the settings
  bool on_table;        // the table's path follows the command
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MethodFromTheEnvironment : public ::testing::TestWithParam<Case> {
 protected:
  Outcome run(const std::string& environment, const std::string& settings) {
    std::string line = environment + " LUMAHOST " + settings + " " + GetParam().command;
    if (GetParam().on_table) line += " '" + table_file() + "'";
    const Outcome o = run_shell(line);
    EXPECT_EQ(o.status, 0) << environment << " " << settings << ": " << o.err;
    return o;
  }
};

TEST_P(MethodFromTheEnvironment, IsTheSettingAndSetOverridesIt) {
  const std::string as_set = run("", "--set OSENV.ZOV_RNG_METHOD=XORGENS").out;
  const std::string mt32 = run("", "--set OSENV.ZOV_RNG_METHOD=MT32").out;
  ASSERT_NE(as_set, run("", "").out) << "the case cannot tell the methods apart";
  EXPECT_EQ(run("ZOV_RNG_METHOD=XORGENS", "").out, as_set);
  EXPECT_EQ(run("ZOV_RNG_METHOD=xorgens", "").out, as_set) << "read as a stored setting is";
  EXPECT_EQ(run("ZOV_RNG_METHOD=XORGENS", "--set OSENV.ZOV_RNG_METHOD=MT32").out, mt32);
}

const Case kCases[] = {
    {"shuffle", "shuffle --seed 7 --columns a,b,c,d", true},
    {"randperm", "randperm --seed 7 --seq 12", false},
    {"draw", "draw --seed 7 --slot next64 --count 4", false},
};
INSTANTIATE_TEST_SUITE_P(Commands, MethodFromTheEnvironment, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// An unknown method from the environment is what the same setting stored
// by --set would be: the default, with the warning that names the request.
TEST(UnknownMethodFromTheEnvironment, FallsBackWithAWarning) {
  const Outcome o = run_shell("ZOV_RNG_METHOD=NOSUCH LUMAHOST randperm --seed 7 --seq 5");
  const Outcome plain = run_shell("LUMAHOST randperm --seed 7 --seq 5");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, plain.out);
  EXPECT_NE(o.err.find("NOSUCH"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("MTHYBRID"), std::string::npos) << o.err;
}

}  // namespace
