// The Debian packages as a user gets them: built by cpack from this build,
// unpacked into a scratch root, and lumahost run from there, finding the
// module in the package's own library folder; the documents installed as
// the README links them; the C++ library's runtime and development packages,
// with which a program builds; and lintian finding nothing wrong with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

// A path for the shell, in single quotes.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  out += path.string();
  out += "'";
  return out;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the release build is the one packaged";
    if (std::system("command -v dpkg-deb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dpkg-deb";
    char scratch[] = "/tmp/lumashuf_package_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    scratch_ = scratch;
    root_ = scratch_ / "root";
    deb_ = scratch_ / "lumashuf.deb";
    runtime_ = scratch_ / "runtime.deb";
    development_ = scratch_ / "development.deb";
    const luma::test::Outcome built = luma::test::run_shell(
        "cd " + quoted(LUMASHUF_BINARY_DIR) + " && cpack -G DEB -B " + quoted(scratch_) +
        " >/dev/null && cd " + quoted(scratch_) + " && mv lumashuf_*.deb lumashuf.deb && " +
        "mv liblumashuf-random1_*.deb runtime.deb && mv liblumashuf-random-dev_*.deb development.deb" +
        " && dpkg-deb -x lumashuf.deb " + quoted(root_));
    ASSERT_EQ(built.status, 0) << built.err;
  }
  void TearDown() override {
    if (!scratch_.empty()) fs::remove_all(scratch_);
  }

  fs::path scratch_, root_, deb_, runtime_, development_;
};

TEST_F(Package, InstallsAndRunsFromAScratchRoot) {
  EXPECT_TRUE(fs::exists(root_ / "usr/lib/lumashuf/lumashuf.so"));
  const luma::test::Outcome info =
      luma::test::run_shell("env -u LUMASHUF_MODULE " + quoted(root_ / "usr/bin/lumahost") + " info");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("RANDPERM"), std::string::npos) << info.out;
  const luma::test::Outcome version =
      luma::test::run_shell(quoted(root_ / "usr/bin/lumahost") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("lumahost "), std::string::npos);
}

// The README and the documents link one another by relative paths, and
// the README's commands use the example table: all of it is there.
TEST_F(Package, DocumentsAreInstalledAsTheyLinkOneAnother) {
  const fs::path doc = root_ / "usr/share/doc/lumashuf";
  EXPECT_TRUE(fs::exists(doc / "copyright"));
  EXPECT_TRUE(fs::exists(doc / "changelog.gz"));
  EXPECT_TRUE(fs::exists(doc / "examples/arms.csv"));
  int links = 0;
  const std::regex link("\\]\\(([^)#:]+)(#[^)]*)?\\)");
  for (const auto& entry : fs::recursive_directory_iterator(doc)) {
    if (entry.path().extension() != ".md") continue;
    const std::string text = contents(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      ++links;
      EXPECT_TRUE(fs::exists(entry.path().parent_path() / (*it)[1].str()))
          << entry.path() << " links to " << (*it)[1];
    }
  }
  EXPECT_GT(links, 0);
}

// The manual page is compressed and has every command with its options,
// the settings, the exit statuses and examples.
TEST_F(Package, ManualPageHasEveryCommand) {
  const fs::path page = root_ / "usr/share/man/man1/lumahost.1.gz";
  ASSERT_TRUE(fs::exists(page));
  EXPECT_FALSE(fs::exists(root_ / "usr/share/man/man1/lumahost.1"));
  const luma::test::Outcome text = luma::test::run_shell("gzip -dc " + quoted(page));
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* part :
       {".SH EXIT STATUS", ".SH SETTINGS", ".SH EXAMPLES", "OSENV.ZOV_RNG_METHOD", "hxbug.RNGSEED",
        "lumahost randperm [OPTIONS] [VALUE...]", "\\-\\-seed", "\\-\\-chosen", "lumahost shuffle",
        "lumahost draw", "lumahost stream", "lumahost uniformity", "lumahost methods",
        "lumahost info", "lumahost startup\\-rank", "Examples:"})
    EXPECT_NE(text.out.find(part), std::string::npos) << part;
}

// The C++ library's two packages: the runtime library named after its
// SONAME, and the development files depending on it, all in the multiarch
// library directory, with which a program builds through pkg-config
// wherever they are unpacked. Every package depends on the versions of the
// system's libraries it was linked against.
TEST_F(Package, CarriesTheCppLibraryAndItsDevelopmentFiles) {
  const fs::path lib = scratch_ / "lib";
  const luma::test::Outcome unpacked = luma::test::run_shell(
      "dpkg-deb -x " + quoted(runtime_) + " " + quoted(lib) + " && dpkg-deb -x " +
      quoted(development_) + " " + quoted(lib));
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  const std::string libdir = std::string("usr/lib/") + LUMASHUF_MULTIARCH;
  ASSERT_NE(std::string(LUMASHUF_MULTIARCH), "") << "no multiarch directory on this system";
  for (const std::string& file :
       {libdir + "/liblumashuf_random.so.1", libdir + "/liblumashuf_random.so",
        libdir + "/liblumashuf_random.a", std::string("usr/include/lumashuf/random.hpp"),
        libdir + "/cmake/lumashuf/lumashufConfig.cmake",
        libdir + "/cmake/lumashuf/lumashufConfigVersion.cmake", libdir + "/pkgconfig/lumashuf.pc",
        std::string("usr/share/doc/liblumashuf-random1/copyright"),
        std::string("usr/share/doc/liblumashuf-random-dev/copyright")})
    EXPECT_TRUE(fs::exists(lib / file)) << file;
  EXPECT_FALSE(fs::exists(lib / "usr/bin/lumahost"));
  EXPECT_FALSE(fs::exists(lib / "usr/lib/liblumashuf_random.so.1"));
  EXPECT_FALSE(fs::exists(lib / "usr/lib/pkgconfig"));
  EXPECT_FALSE(fs::exists(lib / "usr/share/lintian")) << "the layout needs no lintian override";
  EXPECT_FALSE(fs::exists(root_ / libdir / "liblumashuf_random.so.1"));

  const luma::test::Outcome depends = luma::test::run_shell("dpkg-deb -f " + quoted(development_) + " Depends");
  EXPECT_NE(depends.out.find(std::string("liblumashuf-random1 (= ") + LUMASHUF_VERSION + ")"),
            std::string::npos)
      << depends.out;
  for (const fs::path& deb : {runtime_, deb_}) {
    const luma::test::Outcome runtime = luma::test::run_shell("dpkg-deb -f " + quoted(deb) + " Depends");
    for (const char* versioned : {"libc6 (>= ", "libstdc++6 (>= "})
      EXPECT_NE(runtime.out.find(versioned), std::string::npos) << deb << ": " << runtime.out;
  }
  const luma::test::Outcome shlibs = luma::test::run_shell("dpkg-deb -I " + quoted(runtime_) + " shlibs");
  EXPECT_EQ(shlibs.out, std::string("liblumashuf_random 1 liblumashuf-random1 (>= ") + LUMASHUF_VERSION + ")\n");

  const fs::path program = scratch_ / "main.cpp";
  std::ofstream(program) << "#include <lumashuf/random.hpp>\n"
                            "int main() { return lumashuf::Stream(\"MT64\", 1).next64() == 0; }\n";
  const luma::test::Outcome built = luma::test::run_shell(
      "c++ -std=c++20 " + quoted(program) + " -o " + quoted(scratch_ / "main") + " $(PKG_CONFIG_PATH=" +
      quoted(lib / libdir / "pkgconfig") + " pkg-config --cflags --libs lumashuf) && LD_LIBRARY_PATH=" +
      quoted(lib / libdir) + " " + quoted(scratch_ / "main"));
  EXPECT_EQ(built.status, 0) << built.err;
}

TEST_F(Package, LintianFindsNoError) {
  if (std::system("command -v lintian >/dev/null 2>&1") != 0) GTEST_SKIP() << "no lintian";
  for (const fs::path& deb : {deb_, runtime_, development_}) {
    const luma::test::Outcome run = luma::test::run_shell("lintian --tag-display-limit 0 " + quoted(deb));
    EXPECT_EQ(run.out.find("E: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("W: "), std::string::npos) << run.out;
  }
}

}  // namespace
