// The user guide's and the README's lumahost recipes, run as they are
// written: every command in their code blocks succeeds, and where a block
// shows the output, the command prints exactly that. The guide's recipe for
// repeating a published allocation gives the table scripts/run.sh gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

struct Recipe {
  std::string where;    // file:line
  std::string command;  // as written, continuation lines joined
  std::string output;   // what the block shows after it; empty when nothing
};

void PrintTo(const Recipe& r, std::ostream* os) { *os << r.where << ": " << r.command; }

bool is_command(const std::string& line) {
  return std::regex_search(line, std::regex("(^|\\| *)lumahost( |$)"));
}

// The commands of the indented code blocks of a Markdown file, each with
// the lines shown after it up to the next command or the block's end.
std::vector<Recipe> recipes_of(const std::string& name) {
  std::vector<Recipe> out;
  std::ifstream in(std::string(LUMASHUF_SOURCE_DIR) + "/" + name);
  std::string line;
  bool in_block = false, previous_blank = true;
  Recipe* current = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    const bool code = line.rfind("    ", 0) == 0 && (in_block || previous_blank);
    previous_blank = line.empty();
    if (!code) {
      if (!line.empty()) in_block = false, current = nullptr;
      continue;
    }
    in_block = true;
    std::string text = line.substr(4);
    if (is_command(text)) {
      std::string where = name;
      where += ':';
      where += std::to_string(number);
      out.push_back({where, "", ""});
      current = &out.back();
      // A command ends at its first line without a closing backslash.
      while (!text.empty() && text.back() == '\\' && std::getline(in, line)) {
        ++number;
        text.pop_back();
        text += ' ';
        text += line.substr(line.find_first_not_of(' '));
      }
      current->command = text;
    } else if (current) {
      current->output += text + "\n";
    }
  }
  return out;
}

std::vector<Recipe> all_recipes() {
  std::vector<Recipe> all = recipes_of("docs/user-guide.md");
  for (Recipe& r : recipes_of("README.md")) all.push_back(r);
  return all;
}

// Runs a recipe in a scratch folder where examples/ is the source's: the
// built command for each lumahost, and a statistical battery (a long run,
// not installed by the setup) replaced by reading a megabyte.
luma::test::Outcome run_recipe(const std::string& command) {
  // One folder for each test process (the tests run side by side), gone
  // when the process ends.
  struct Scratch {
    fs::path path;
    Scratch() : path(fs::path(testing::TempDir()) / ("lumashuf_recipes_" + std::to_string(::getpid()))) {
      fs::create_directories(path);
      std::error_code ignored;
      fs::create_directory_symlink(fs::path(LUMASHUF_SOURCE_DIR) / "examples", path / "examples", ignored);
    }
    ~Scratch() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  };
  static const Scratch scratch;
  const fs::path& folder = scratch.path;
  std::string line = std::regex_replace(command, std::regex("\\| *dieharder[^|]*"),
                                        "| head -c 1048576 >/dev/null ");
  line = std::regex_replace(line, std::regex("(^|\\| *)lumahost "), "$1'" LUMAHOST_EXE "' ");
  std::string name = "recipe_";
  name += std::to_string(std::hash<std::string>{}(command));
  name += ".sh";
  const fs::path script = folder / name;
  std::ofstream(script) << "set -o pipefail\ncd '" << folder.string() << "'\n" << line << "\n";
  std::string run = "bash '";
  run += script.string();
  run += "'";
  return luma::test::run_shell(run);
}

class GuideRecipe : public ::testing::TestWithParam<Recipe> {};

TEST_P(GuideRecipe, RunsAsWritten) {
  const Recipe& r = GetParam();
  const luma::test::Outcome run = run_recipe(r.command);
  EXPECT_EQ(run.status, 0) << run.err;
  if (!r.output.empty()) {
    EXPECT_EQ(run.out, r.output);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, GuideRecipe, ::testing::ValuesIn(all_recipes()),
                         [](const auto& recipe) {
                           std::string name = recipe.param.where;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(GuideRecipes, CoverEveryCommand) {
  std::string all;
  for (const Recipe& r : all_recipes()) {
    all += r.command;
    all += '\n';
  }
  for (const char* command : {"info", "randperm", "randperk", "shuffle", "draw", "stream", "methods",
                              "uniformity", "startup-rank"})
    EXPECT_NE(all.find("lumahost " + std::string(command)), std::string::npos) << command;
}

// scripts/run.sh's table is the one the guide's recipe repeats.
TEST(GuideRecipes, TheReproduceRecipeGivesTheMainJobsTable) {
  std::ifstream in(std::string(LUMASHUF_SOURCE_DIR) + "/scripts/run.sh");
  std::stringstream text;
  text << in.rdbuf();
  std::string script = std::regex_replace(text.str(), std::regex("\\\\\n *"), "");
  std::smatch job;
  ASSERT_TRUE(std::regex_search(script, job, std::regex("exec build/release/lumahost ([^\n]*)")));
  std::string line = "cd '" LUMASHUF_SOURCE_DIR "' && LUMAHOST ";
  line += job[1].str();
  const luma::test::Outcome main_job = luma::test::run_shell(line);
  ASSERT_EQ(main_job.status, 0) << main_job.err;

  std::string recipe;
  for (const Recipe& r : recipes_of("docs/user-guide.md"))
    if (r.command.find("shuffle --seed 20261223") != std::string::npos && recipe.empty())
      recipe = r.command;
  ASSERT_FALSE(recipe.empty()) << "the guide has no recipe with the main job's seed";
  const luma::test::Outcome repeated = run_recipe(recipe);
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.out, main_job.out);
}

}  // namespace
