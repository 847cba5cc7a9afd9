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
      "' >/dev/null && dpkg-deb -x '" + scratch + "/lumashuf_" + LUMASHUF_VERSION + "_'*.deb '" +
      root + "'");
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

// The C++ library's two packages: the runtime library named after its
// SONAME, and the development files depending on it, with which a program
// builds through pkg-config wherever they are unpacked.
TEST(Package, CarriesTheCppLibraryAndItsDevelopmentFiles) {
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the release build is the one packaged";
  if (std::system("command -v dpkg-deb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dpkg-deb";
  char scratch[] = "/tmp/lumashuf_package_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string dir = scratch;
  const std::string root = dir + "/root";
  const std::string runtime = dir + "/runtime.deb";
  const std::string development = dir + "/development.deb";
  const luma::test::Outcome built = luma::test::run_shell(
      std::string("cd '") + LUMASHUF_BINARY_DIR + "' && cpack -G DEB -B '" + dir + "' >/dev/null && cd '" +
      dir + "' && mv liblumashuf-random1_*.deb runtime.deb && mv liblumashuf-random-dev_*.deb "
      "development.deb && dpkg-deb -x runtime.deb root && dpkg-deb -x development.deb root");
  ASSERT_EQ(built.status, 0) << built.err;
  for (const char* file :
       {"usr/lib/liblumashuf_random.so.1", "usr/lib/liblumashuf_random.so", "usr/lib/liblumashuf_random.a",
        "usr/include/lumashuf/random.hpp", "usr/lib/cmake/lumashuf/lumashufConfig.cmake",
        "usr/lib/cmake/lumashuf/lumashufConfigVersion.cmake", "usr/lib/pkgconfig/lumashuf.pc"})
    EXPECT_TRUE(std::filesystem::exists(root + "/" + file)) << file;
  EXPECT_FALSE(std::filesystem::exists(root + "/usr/bin/lumahost"));

  const luma::test::Outcome depends = luma::test::run_shell("dpkg-deb -f '" + development + "' Depends");
  EXPECT_NE(depends.out.find(std::string("liblumashuf-random1 (= ") + LUMASHUF_VERSION + ")"),
            std::string::npos)
      << depends.out;
  const luma::test::Outcome shlibs = luma::test::run_shell("dpkg-deb -I '" + runtime + "' shlibs");
  EXPECT_EQ(shlibs.out, std::string("liblumashuf_random 1 liblumashuf-random1 (>= ") + LUMASHUF_VERSION + ")\n");

  const luma::test::Outcome program = luma::test::run_shell(
      "printf '#include <lumashuf/random.hpp>\\nint main() { return lumashuf::Stream(\"MT64\", 1).next64() "
      "== 0; }\\n' > '" + dir + "/main.cpp' && c++ -std=c++20 '" + dir + "/main.cpp' -o '" + dir +
      "/main' $(PKG_CONFIG_PATH='" + root + "/usr/lib/pkgconfig' pkg-config --cflags --libs lumashuf) && "
      "LD_LIBRARY_PATH='" + root + "/usr/lib' '" + dir + "/main'");
  EXPECT_EQ(program.status, 0) << program.err;
  std::filesystem::remove_all(scratch);
}

}  // namespace
