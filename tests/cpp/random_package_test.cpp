// The C++ package as a user gets it: this build installed into a scratch
// prefix, the example program built against it through find_package (with
// the shared and with the static library) and through pkg-config, and its
// values and permutations compared with lumahost's for every method that
// repeats its sequence, on the processor's vector paths and without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lumashuf/random.hpp"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;
using luma::test::Outcome;
using luma::test::run_shell;

// Kept as text because it is only ever pasted into command lines.
constexpr const char* kSeed = "20261223";

// Single quotes keep a path with spaces as one word of the shell command.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  out += path.string();
  out += "'";
  return out;
}

// Installs and builds once for every case of the program.
class PackageBuild : public ::testing::Environment {
 public:
  void SetUp() override {
    if (LUMASHUF_SANITIZED) return;  // the release build is the one installed
    char scratch[] = "/tmp/lumashuf_cpp_package_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    scratch_ = scratch;
    prefix_ = scratch_ / "prefix";
    const std::string build = quoted(LUMASHUF_BINARY_DIR);
    const std::string source = quoted(fs::path(LUMASHUF_SOURCE_DIR) / "examples/cpp");
    const std::string install = "cmake --install " + build + " --prefix " + quoted(prefix_);
    const Outcome installed =
        run_shell(install + " --component random && " + install + " --component random_dev");
    ASSERT_EQ(installed.status, 0) << installed.err;
    const Outcome whole = run_shell("cmake --install " + build + " --prefix " +
                                    quoted(scratch_ / "whole") + " >/dev/null");
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The three builds side by side.
    const std::string configure = "cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -S " + source +
                                  " -DCMAKE_PREFIX_PATH=" + quoted(prefix_);
    const std::string builds[] = {
        configure + " -B " + quoted(scratch_ / "shared") + " && cmake --build " + quoted(scratch_ / "shared"),
        configure + " -DLUMASHUF_USE_STATIC_LIBS=ON -B " + quoted(scratch_ / "static") +
            " && cmake --build " + quoted(scratch_ / "static"),
        "mkdir -p " + quoted(scratch_ / "pkgconfig") + " && PKG_CONFIG_PATH=" +
            quoted(prefix_ / "lib/pkgconfig") + " make -s -f " + source + "/Makefile -C " +
            quoted(scratch_ / "pkgconfig"),
    };
    std::string together;
    for (size_t i = 0; i < std::size(builds); ++i)
      together += "( " + builds[i] + " ) >/dev/null & p" + std::to_string(i) + "=$!; ";
    const Outcome done =
        run_shell(together + "wait $p0; a=$?; wait $p1; b=$?; wait $p2; c=$?; test $a$b$c = 000");
    ASSERT_EQ(done.status, 0) << done.err;
    built_ = true;
  }
  void TearDown() override {
    if (!scratch_.empty()) fs::remove_all(scratch_);
  }

  // Static so that the test fixture can read them without holding the environment object.
  static inline fs::path scratch_, prefix_;
  static inline bool built_ = false;
};
// Registered during static initialization, so that SetUp runs before the first test. GoogleTest
// takes ownership of the object, which must not be deleted here.
const ::testing::Environment* const kPackageBuild =
    ::testing::AddGlobalTestEnvironment(new PackageBuild);

// Serves both TEST_F and TEST_P; the TEST_F cases run once and must not call GetParam().
class InstalledPackage : public ::testing::TestWithParam<std::string> {
 protected:
  // References, not copies: these are bound before the environment's SetUp has filled in the
  // paths, and a copy made then would stay empty.
  static inline const fs::path& scratch_ = PackageBuild::scratch_;
  static inline const fs::path& prefix_ = PackageBuild::prefix_;

  void SetUp() override {
    if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the release build is the one installed";
    // When the build failed, each test stops here instead of failing on a program that does not
    // exist.
    ASSERT_TRUE(PackageBuild::built_);
  }

  // The example's output, from the build through find_package with the
  // shared library; `paths` may hide the processor's vector paths.
  static std::string example(const std::string& arguments, const char* build = "shared",
                             const char* paths = "") {
    const fs::path program = scratch_ / build / "lumashuf_example";
    // `paths` is put directly before the program as a shell variable assignment, so a value that
    // is not empty must end in a space.
    const Outcome run = run_shell(std::string(paths) + quoted(program) + " " + arguments);
    EXPECT_EQ(run.status, 0) << build << " " << arguments << "\n" << run.err;
    return run.out;
  }
  static std::string lumahost(const std::string& arguments) {
    const Outcome run = run_shell("LUMAHOST " + arguments);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
    return run.out;
  }
};

TEST_F(InstalledPackage, HasItsFiles) {
  for (const char* file :
       {"include/lumashuf/random.hpp", "include/lumashuf/settings.hpp", "include/lumashuf/export.hpp",
        "include/lumashuf/table.hpp",
        "lib/liblumashuf_random.so.1.0.0", "lib/liblumashuf_random.so.1", "lib/liblumashuf_random.so",
        "lib/liblumashuf_random.a", "lib/cmake/lumashuf/lumashufConfig.cmake",
        "lib/cmake/lumashuf/lumashufConfigVersion.cmake", "lib/pkgconfig/lumashuf.pc"})
    EXPECT_TRUE(fs::exists(prefix_ / file)) << file;
  const Outcome soname =
      run_shell("objdump -p " + quoted(prefix_ / "lib/liblumashuf_random.so.1.0.0") + " | grep SONAME");
  EXPECT_NE(soname.out.find("liblumashuf_random.so.1"), std::string::npos) << soname.out;
  // Only the public layer is seen from outside.
  const Outcome symbols = run_shell("nm -DC --defined-only " +
                                    quoted(prefix_ / "lib/liblumashuf_random.so.1") +
                                    " | grep -c -e hxnr -e 'luma::host' -e mcn_main");
  EXPECT_EQ(symbols.out, "0\n");
}

// A whole installation into a plain prefix keeps the libraries in its lib/
// and brings nothing that only a Debian package needs.
TEST_F(InstalledPackage, WholeInstallationKeepsThePrefixPlain) {
  const fs::path whole = scratch_ / "whole";
  for (const char* file : {"lib/liblumashuf_random.so.1", "lib/liblumashuf_random.a",
                           "lib/pkgconfig/lumashuf.pc", "lib/cmake/lumashuf/lumashufConfig.cmake",
                           "bin/lumahost"})
    EXPECT_TRUE(fs::exists(whole / file)) << file;
  EXPECT_FALSE(fs::exists(whole / "share/lintian"));
  EXPECT_FALSE(fs::exists(whole / "share/doc/liblumashuf-random1"));
  for (const auto& entry : fs::directory_iterator(whole / "lib"))
    EXPECT_FALSE(entry.is_directory() && entry.path().filename().string().find("-linux-") !=
                                             std::string::npos)
        << entry.path();
}

// The static library leaves a program its own names: every global symbol
// it defines is the public layer's (or a weak one of the standard
// library's), so that a program with its own hxnradvance links.
TEST_F(InstalledPackage, StaticLibraryDefinesOnlyThePublicNames) {
  const fs::path archive = prefix_ / "lib/liblumashuf_random.a";
  const Outcome symbols = run_shell("nm -gC --defined-only " + quoted(archive) +
                                    " | grep -v -e ' [WVw] ' -e 'lumashuf::' -e '^$' -e ':$'");
  EXPECT_EQ(symbols.out, "") << "symbols beside the public layer's";
  const fs::path program = scratch_ / "own_names.cpp";
  std::ofstream(program) << "#include <lumashuf/random.hpp>\n"
                            "extern \"C\" long hxnradvance(long x) { return x + 1; }\n"
                            "extern \"C\" int hxnrinit(int x) { return x; }\n"
                            "namespace hxnr { int kSettingMethod = 3; }\n"
                            "int main() {\n"
                            "  lumashuf::Stream s(\"XOR1024\", 5);\n"
                            "  s.advance(3);\n"
                            "  return hxnradvance(1) == 2 && hxnrinit(0) == 0 && s.next64() != 0 ? 0 : 1;\n"
                            "}\n";
  const Outcome built = run_shell("c++ -std=c++20 -I" + quoted(prefix_ / "include") + " " +
                                  quoted(program) + " " + quoted(archive) + " -lm -o " +
                                  quoted(scratch_ / "own_names") + " && " + quoted(scratch_ / "own_names"));
  EXPECT_EQ(built.status, 0) << built.err;
}

// Under an older standard the header says, in one error, what it needs.
TEST_F(InstalledPackage, HeaderSaysItNeedsCxx20) {
  const fs::path program = scratch_ / "old_standard.cpp";
  std::ofstream(program) << "#include <lumashuf/random.hpp>\nint main() {}\n";
  const Outcome built = run_shell("c++ -std=c++17 -fsyntax-only -I" + quoted(prefix_ / "include") +
                                  " " + quoted(program) + " 2>&1 | grep -c 'error:'");
  EXPECT_EQ(built.out, "1\n");
  const Outcome said = run_shell("c++ -std=c++17 -fsyntax-only -I" + quoted(prefix_ / "include") + " " +
                                 quoted(program) + " 2>&1");
  EXPECT_NE(said.out.find("needs C++20"), std::string::npos) << said.out;
}

// The static library and pkg-config's flags make the same program.
TEST_F(InstalledPackage, EveryBuildRunsAlike) {
  for (const char* arguments : {"draw FRY4X64 7 next64 5", "draw MT32 7 uniform 5",
                                "randperm XOR1024 7 a b c d e f g h", "methods"}) {
    const std::string shared = example(arguments);
    EXPECT_FALSE(shared.empty()) << arguments;
    EXPECT_EQ(example(arguments, "static"), shared) << arguments;
    EXPECT_EQ(example(arguments, "pkgconfig"), shared) << arguments;
  }
  const Outcome refused = run_shell(quoted(scratch_ / "shared/lumashuf_example") + " draw NOSUCH 1 next64 1");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("'NOSUCH' is not a method name; the methods are "), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("instead"), std::string::npos) << refused.err;
}

TEST_P(InstalledPackage, DrawsAreLumahostsOnBothPaths) {
  const std::string& method = GetParam();
  for (const char* slot : {"next32", "next64", "uniform", "uniform_scaled"}) {
    SCOPED_TRACE(slot);
    const std::string arguments = "draw " + method + " " + kSeed + " " + slot + " 40";
    const std::string ours = example(arguments);
    EXPECT_EQ(ours, lumahost("draw --method " + method + " --seed " + kSeed + " --slot " + slot +
                             " --count 40"));
    // One line for each number drawn; this also rules out two empty outputs agreeing.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 40);
    // The same draws with the AVX features hidden must give the same text, so the values do not
    // depend on the path taken.
    EXPECT_EQ(example(arguments, "shared", "LUMASHUF_HIDE_FEATURES=avx "), ours);
  }
}

TEST_P(InstalledPackage, PermutationsAreLumahosts) {
  const std::string& method = GetParam();
  const std::string routine_stream =
      "--set OSENV.ZOV_RNG_METHOD=" + method + " --option rngseed=" + kSeed + " ";
  // The texts are t7, t14, t21, t28, t4 and so on: 31 is prime, so i * 7 % 31 differs for each i
  // from 1 to 30 and any exchange shows. Both lists begin with a space, so they can be appended
  // straight to a command.
  std::string numbers, texts;
  for (int i = 1; i <= 30; ++i) {
    numbers.append(" ").append(std::to_string(i));
    texts.append(" t").append(std::to_string(i * 7 % 31));
  }
  for (const std::string& values : {numbers, texts}) {
    const std::string ours = example("randperm " + method + " " + kSeed + values);
    EXPECT_EQ(ours, lumahost(routine_stream + "randperm" + values));
    // SUBKEY without a key draws its seed again and again: a uniform near 0
    // leaves every value where it is.
    if (method.rfind("SUBKEY", 0) != 0) {
      // substr(1) drops the leading space, giving the input as the program would print it unmoved;
      // a permutation that did nothing would otherwise pass whenever both programs did nothing.
      EXPECT_NE(ours, values.substr(1) + "\n");
    }
    EXPECT_EQ(example("randperm " + method + " " + kSeed + values, "shared",
                      "LUMASHUF_HIDE_FEATURES=avx "),
              ours);
    // The 4 before the values is RANDPERK's count; the values themselves are the same as for
    // randperm.
    EXPECT_EQ(example("randperk " + method + " " + kSeed + " 4" + values),
              lumahost(routine_stream + "randperk 4" + values));
  }
}

// Methods that do not repeat their sequence are left out, because two separate runs could not be
// compared.
std::vector<std::string> repeating_methods() {
  std::vector<std::string> names;
  for (const lumashuf::MethodInfo& m : lumashuf::methods())
    if (m.deterministic()) names.push_back(m.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Methods, InstalledPackage, ::testing::ValuesIn(repeating_methods()));

}  // namespace
