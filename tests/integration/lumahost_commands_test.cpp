// lumahost as its users meet it: a table of command lines, each with the
// exit status it must give, whether it may write to standard output, and
// what its standard error must say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/support/command.h"

namespace {

struct CommandCase {
  const char* line;     // a shell command line; LUMAHOST stands for the command
  int status;           // the exit status
  bool output;          // whether standard output has anything
  const char* error;    // a pattern standard error must contain; "" for nothing at all
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.line; }

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, GivesItsStatusOutputAndMessages) {
  const CommandCase& c = GetParam();
  const luma::test::Outcome run = luma::test::run_shell(c.line);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(!run.out.empty(), c.output) << run.out;
  if (*c.error == '\0')
    EXPECT_EQ(run.err, "");
  else
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.error))) << c.error << "\n" << run.err;
}

// Through bash with pipefail, so that the command's own status counts.
#define PIPED(line) "bash -c \"set -o pipefail; " line "\""

INSTANTIATE_TEST_SUITE_P(
    Frame, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST", 2, false, "^lumahost: a command is required"},
        CommandCase{"LUMAHOST shufle", 2, false,
                    "^lumahost: unknown command 'shufle'; did you mean 'shuffle'\\?"},
        CommandCase{"LUMAHOST --option rngseed=1 nosuch 1 2", 2, false,
                    "^lumahost: unknown command 'nosuch' \\(lumahost --help"},
        CommandCase{"LUMAHOST --set A=1 B=2 info", 2, false, "each setting takes its own --set"},
        CommandCase{"LUMAHOST help", 0, true, ""},
        CommandCase{"LUMAHOST help randperm", 0, true, ""},
        CommandCase{"LUMAHOST help shufle", 2, false, "did you mean 'shuffle'"},
        CommandCase{"LUMAHOST -V", 0, true, ""},
        CommandCase{"LUMAHOST --version", 0, true, ""},
        CommandCase{"LUMAHOST randperk 2 1 2 3 --mode x --no-such", 2, false,
                    "^lumahost: [^\\n]*--no-such"},
        // A reader that goes away ends every command quietly.
        CommandCase{PIPED("LUMAHOST methods | head -n 1"), 0, true, ""},
        CommandCase{PIPED("LUMAHOST randperm --seq 1000000 | head -c 10"), 0, true, ""},
        CommandCase{PIPED("LUMAHOST draw --seed 1 --count 100000000 | head -n 1"), 0, true, ""},
        // Output that cannot be written is said once.
        CommandCase{"LUMAHOST --option rngseed=1 uniformity --n 3 --runs 10 >/dev/full", 1, false,
                    "(^|\\n)lumahost: cannot write the output: No space left on device\\n$"}));

TEST(CommandMemory, RunningOutOfMemoryIsSaidAndFails) {
  // Neither the sanitizers nor memcheck run within a small address space.
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more address space";
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "under memcheck";
  const luma::test::Outcome run =
      luma::test::run_shell("ulimit -v 20000; LUMAHOST randperm --seq 1000000 --quiet");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "lumahost: out of memory\n");
}

}  // namespace
