// lumahost info and the command frame's exit statuses, run as a user runs
// the command: usage errors, whole-number options out of their range, and
// output that cannot be written, which is never a success.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using luma::test::Outcome;

// The arguments go into a shell line unquoted, so the shell splits them into words and acts on
// redirections in them; the full-device test relies on this when it appends >/dev/full.
Outcome lumahost(const std::string& arguments) { return luma::test::run_shell("LUMAHOST " + arguments); }

// Counts newline characters, not pieces of text: "a\nb" gives 1 and a message without its final
// newline gives 0. A check for 1 therefore also demands that the line is ended.
int count_lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(LumahostInfo, ShowsTheRecordsAndFourRegistrations) {
  const Outcome o = lumahost("info");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("ZOV_Image_Information="), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("lumashuf"), std::string::npos) << o.out;
  // The lines come in pairs that differ only in the lowest flag bit, 0x00608001 against
  // 0x00608000, and RANDPERK's limit is 6 below RANDPERM's. Each is looked for on its own, so
  // their order in the output is free.
  for (const char* line : {"RANDPERM least 1  type B  flags 0x00608001  limit 0x3FFFFFFF",
                           "RANDPERM least 1  type B  flags 0x00608000  limit 0x3FFFFFFF",
                           "RANDPERK least 2  type B  flags 0x00608001  limit 0x3FFFFFF9",
                           "RANDPERK least 2  type B  flags 0x00608000  limit 0x3FFFFFF9"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
  EXPECT_NE(o.out.find("\"base\""), std::string::npos) << o.out;
}

// Covers --set with no type, with :int and with :real, plus --option, all placed after the
// subcommand. Only acceptance is checked here, not what the settings then do.
TEST(LumahostInfo, GlobalOptionsAreTakenAfterTheSubcommandToo) {
  const Outcome o = lumahost("info --set OSENV.ZOV_RNG_METHOD=MT64 --set OSENV.ZOV_RNG_NOTE_LIMIT:int=5 "
                             "--set hxbug.RNGSEED:real=0.5 --option rngseed=7");
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST(LumahostInfo, UsageErrorsGiveOneLineAndStatus2) {
  // The empty string stands for a run with no subcommand at all, which is a usage error just as an
  // unknown subcommand is.
  for (const char* arguments :
       {"--no-such-option info", "info --set NOEQUALS", "info --set N:int=12x",
        "info --set N:real=abc", "--year-cutoff soon info", "", "no-such-command"}) {
    const Outcome o = lumahost(arguments);
    EXPECT_EQ(o.status, 2) << arguments;
    EXPECT_EQ(count_lines(o.err), 1) << arguments << ": " << o.err;
  }
}

TEST(LumahostInfo, AModuleThatCannotBeLoadedGivesStatus2) {
  const Outcome o = lumahost("--module /nonexistent/lumashuf.so info");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(count_lines(o.err), 1) << o.err;
  // Nothing may reach standard output before the module has loaded, so a caller reading it never
  // sees half a report.
  EXPECT_TRUE(o.out.empty()) << o.out;
}

// The message is held without the "lumahost: " prefix and the final newline, which the test body
// adds.
struct RangeCase {
  const char* arguments;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RangeCase's namespace; it
// makes a failing case show its arguments.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.arguments; }

class OptionRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OptionRange, IsTheRangeTheOptionMeans) {
  const RangeCase& c = GetParam();
  const Outcome o = lumahost(c.arguments);
  EXPECT_EQ(o.status, 2) << c.arguments;
  EXPECT_EQ(o.out, "");
  // The whole of standard error is compared, so an extra warning or usage text would fail the case
  // too.
  EXPECT_EQ(o.err, std::string("lumahost: ") + c.message + "\n");
}

// Many values sit one step outside a limit: 18446744073709551616 is 2^64, and -9223372036854775809
// is one below -2^63. A seed may be signed or unsigned 64-bit, hence its wider range. Messages
// repeat the number as typed, so the hexadecimal key stays hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRange,
    ::testing::Values(
        RangeCase{"draw --count 1000000000000000000000000000000",
                  "--count: 1000000000000000000000000000000 is out of range (0 to 18446744073709551615)"},
        RangeCase{"draw --count -1", "--count: -1 is out of range (0 to 18446744073709551615)"},
        RangeCase{"stream --bytes 100000000000000000000",
                  "--bytes: 100000000000000000000 is out of range (0 to 18446744073709551615)"},
        RangeCase{"draw --seed 18446744073709551616",
                  "--seed: 18446744073709551616 is out of range (-9223372036854775808 to "
                  "18446744073709551615)"},
        RangeCase{"draw --seed -9223372036854775809",
                  "--seed: -9223372036854775809 is out of range (-9223372036854775808 to "
                  "18446744073709551615)"},
        RangeCase{"draw --key 0x10000000000000000",
                  "--key: 0x10000000000000000 is out of range (0 to 18446744073709551615)"},
        RangeCase{"draw --seed 12x",
                  "--seed: expected a whole number in decimal or 0x hexadecimal, got '12x'"},
        RangeCase{"draw --count 1e3", "--count: expected a whole number in decimal, got '1e3'"},
        RangeCase{"randperm --seq 1000001", "--seq: 1000001 is out of range (1 to 1000000)"},
        RangeCase{"randperm --repeat 0 1 2", "--repeat: 0 is out of range (1 to 2147483647)"},
        RangeCase{"randperk --repeat 2147483648 1 2 3",
                  "--repeat: 2147483648 is out of range (1 to 2147483647)"},
        RangeCase{"--year-cutoff 9223372036854775808 info",
                  "--year-cutoff: 9223372036854775808 is out of range (-9223372036854775808 to "
                  "9223372036854775807)"}));

TEST(LumahostInfo, WholeNumbersAreDecimalAndTheirLimitsAreTaken) {
  const Outcome ten = lumahost("draw --seed 1 --count 010");  // ten, not octal eight
  EXPECT_EQ(ten.status, 0) << ten.err;
  EXPECT_EQ(count_lines(ten.out), 10);
  // The largest seed accepted, 2^64 - 1; one more is refused in the table above.
  const Outcome top = lumahost("draw --seed 18446744073709551615 --count 1 --method MT64");
  EXPECT_EQ(top.status, 0) << top.err;
  EXPECT_EQ(count_lines(top.out), 1);
}

// Each subcommand's output to a full device: a message and status 1.
TEST(LumahostInfo, OutputThatCannotBeWrittenIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string arms = std::string(LUMASHUF_SOURCE_DIR) + "/examples/arms.csv";
  // The 100000-value runs write far more than the short ones, so a write error is met both in the
  // middle of a long output and where a short one may only fail at its last flush.
  const std::vector<std::string> commands = {
      "info", "methods", "randperm 1 2 3", "randperm --seq 100000", "randperk 1 a b c",
      "--option rngseed=1 shuffle --columns slot1,slot2 " + arms, "draw --count 3",
      "draw --count 100000", "stream --bytes 100"};
  for (const std::string& arguments : commands) {
    const Outcome o = lumahost(arguments + " >/dev/full");
    EXPECT_EQ(o.status, 1) << arguments;
    // Searched for rather than compared whole, because a command run without a seed, such as draw,
    // also reports its automatic seed on standard error.
    EXPECT_NE(o.err.find("lumahost: cannot write the output: No space left on device\n"),
              std::string::npos)
        << arguments << ": " << o.err;
  }
}

// Help that was asked for goes to standard output with status 0, unlike the empty command line,
// which gives status 2.
TEST(LumahostInfo, HelpExitsWithZero) {
  const Outcome o = lumahost("--help");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("info"), std::string::npos) << o.out;
}

}  // namespace
