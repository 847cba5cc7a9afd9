// lumahost info and the command frame's exit statuses, run as a user runs
// the command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/command.h"

namespace {

using luma::test::Outcome;

Outcome lumahost(const std::string& arguments) { return luma::test::run_shell("LUMAHOST " + arguments); }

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
  for (const char* line : {"RANDPERM least 1  type B  flags 0x00608001  limit 0x3FFFFFFF",
                           "RANDPERM least 1  type B  flags 0x00608000  limit 0x3FFFFFFF",
                           "RANDPERK least 2  type B  flags 0x00608001  limit 0x3FFFFFF9",
                           "RANDPERK least 2  type B  flags 0x00608000  limit 0x3FFFFFF9"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
  EXPECT_NE(o.out.find("\"base\""), std::string::npos) << o.out;
}

TEST(LumahostInfo, GlobalOptionsAreTakenAfterTheSubcommandToo) {
  const Outcome o = lumahost("info --set OSENV.ZOV_RNG_METHOD=MT64 --set A:int=5 --set B:real=0.5 "
                             "--option rngseed=7");
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST(LumahostInfo, UsageErrorsGiveOneLineAndStatus2) {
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
  EXPECT_TRUE(o.out.empty()) << o.out;
}

TEST(LumahostInfo, HelpExitsWithZero) {
  const Outcome o = lumahost("--help");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("info"), std::string::npos) << o.out;
}

}  // namespace
