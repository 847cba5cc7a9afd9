// The built module shows the host only its two entries and depends on
// nothing but the C runtime and the math library.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/command.h"

namespace {

// The standard output of a command; *status is its exit status.
std::string run(const std::string& command, int* status) {
  const luma::test::Outcome o = luma::test::run_shell(command);
  *status = o.status;
  return o.out;
}

TEST(Exports, OnlyTheTwoEntriesAreDefined) {
  int status = 0;
  const std::string out =
      run(std::string("nm -D --defined-only '") + LUMASHUF_MODULE_FILE + "'", &status);
  ASSERT_EQ(status, 0) << out;
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"hxvercn1", "mcn_main"})) << out;
}

TEST(Exports, NeedsOnlyLibcAndLibm) {
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "sanitizer runtimes are linked in this build";
  int status = 0;
  const std::string out = run(std::string("readelf -d '") + LUMASHUF_MODULE_FILE + "'", &status);
  ASSERT_EQ(status, 0) << out;
  std::set<std::string> needed;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const size_t open = line.find('[');
    const size_t close = line.find(']', open);
    if (open != std::string::npos && close != std::string::npos) {
      needed.insert(line.substr(open + 1, close - open - 1));
    }
  }
  EXPECT_FALSE(needed.empty()) << out;
  for (const std::string& library : needed) {
    EXPECT_TRUE(library == "libc.so.6" || library == "libm.so.6") << library;
  }
}

}  // namespace
