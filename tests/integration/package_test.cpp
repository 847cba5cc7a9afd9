// The Debian package as a user gets it: built by cpack from this build,
// unpacked into a scratch root, and its lumahost run from there, finding
// the module in the package's own library folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/command.h"

namespace {

TEST(Package, InstallsAndRunsFromAScratchRoot) {
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the release build is the one packaged";
  if (std::system("command -v dpkg-deb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dpkg-deb";
  char scratch[] = "/tmp/lumashuf_package_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string root = std::string(scratch) + "/root";
  const luma::test::Outcome built = luma::test::run_shell(
      std::string("cd '") + LUMASHUF_BINARY_DIR + "' && cpack -G DEB -B '" + scratch +
      "' >/dev/null && dpkg-deb -x \"$(ls '" + scratch + "'/*.deb)\" '" + root + "'");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(std::filesystem::exists(root + "/usr/lib/lumashuf/lumashuf.so"));
  EXPECT_TRUE(std::filesystem::exists(root + "/usr/share/man/man1/lumahost.1"));
  EXPECT_TRUE(std::filesystem::exists(root + "/usr/share/doc/lumashuf/README.md"));

  const luma::test::Outcome info =
      luma::test::run_shell("env -u LUMASHUF_MODULE '" + root + "/usr/bin/lumahost' info");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("RANDPERM"), std::string::npos) << info.out;
  const luma::test::Outcome version = luma::test::run_shell("'" + root + "/usr/bin/lumahost' --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("lumahost "), std::string::npos);
  std::filesystem::remove_all(scratch);
}

}  // namespace
