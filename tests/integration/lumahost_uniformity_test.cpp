// lumahost uniformity against a reference computed here: the permutations
// replayed by the forward Fisher-Yates rule over the stream's own uniforms,
// the counts and statistics formed again, and the p-values from the closed
// forms of the chi-square tail for integer and half-integer a.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/routine_harness.h"

namespace {

// Q(a, x) for a = m or a = m + 1/2, by the finite sums.
double closed_form_tail(double a, double x) {
  double sum = 0;
  // For whole a the tail is exp(-x) times the sum of x^i / i! for i below a. Each pass adds the
  // current term before turning it into the next, so a = 8 sums the terms i = 0 to 7.
  if (a == std::floor(a)) {
    double term = 1;
    for (int i = 0; i < static_cast<int>(a); ++i) {
      sum += term;
      term *= x / (i + 1);
    }
    return std::exp(-x) * sum;
  }
  double term = std::sqrt(x) / std::tgamma(1.5);  // x^(1/2) / Gamma(3/2)
  // Nine terms for a = 9.5, each made from the one before by x / (i + 1.5), since Gamma(z + 1) = z
  // Gamma(z). For a = 1/2 the loop does not run and erfc alone is the tail.
  for (int i = 0; i < static_cast<int>(a - 0.5); ++i) {
    sum += term;
    term *= x / (i + 1.5);
  }
  return std::erfc(std::sqrt(x)) + std::exp(-x) * sum;
}

struct Reported {
  // A chi-square statistic, its freedom and a p-value cannot be negative, so a line that is absent
  // or does not parse leaves values that fail the comparisons.
  double statistic = -1, freedom = -1, p_value = -1;
};

Reported reported(const std::string& out, const std::string& label) {
  Reported r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The label must open the line and be followed by a colon and a space; the scan below starts
    // just past those two characters.
    if (line.rfind(label + ": ", 0) != 0) continue;
    std::sscanf(line.c_str() + label.size() + 2,
                "chi-square %lf with %lf degrees of freedom, p-value %lf", &r.statistic,
                &r.freedom, &r.p_value);
  }
  return r;
}

class LumahostUniformity : public luma::test::RoutineHarness {};

TEST_F(LumahostUniformity, ReportsTheStatisticsOfTheRoutinesOwnPermutations) {
  constexpr int n = 5, runs = 400;
  struct Case {
    int k;  // 0: RANDPERM
    // With all 5 places, both the values' and the places' totals are fixed at 400, which leaves (5
    // - 1) * (5 - 1) = 16. With k = 2 only the places' totals are fixed, which leaves 2 * (5 - 1)
    // = 8.
    double place_freedom;
  } cases[] = {{0, 16}, {2, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const int places = c.k ? c.k : n;
    // One uniform for each place of each run, laid end to end, so run r owns the slice from r *
    // places. With n = 5 and no k that is 2000 draws, the last place of a permutation included.
    const std::vector<double> u = fresh_draws(runs * places);
    std::vector<double> at(n * places, 0), pairs(n * n, 0);
    for (int run = 0; run < runs; ++run) {
      const std::vector<double> step(u.begin() + run * places, u.begin() + (run + 1) * places);
      const std::vector<int> order = luma::test::fisher_yates(n, places, step);
      for (int p = 0; p < places; ++p) {
        at[order[p] * places + p] += 1;
        // Pairs are ordered: the row is the value before, the column the value after, so 1 then 2
        // counts apart from 2 then 1.
        if (p > 0) pairs[order[p - 1] * n + order[p]] += 1;
      }
    }
    double place_statistic = 0, pair_statistic = 0;
    const double e_at = static_cast<double>(runs) / n;
    for (double o : at) place_statistic += (o - e_at) * (o - e_at) / e_at;
    // A run has places - 1 adjacent pairs spread over 20 ordered pairs of different values: 400 *
    // 4 / 20 = 80 for the full permutation, 400 * 1 / 20 = 20 for k = 2. The diagonal is left out
    // below because a value cannot follow itself.
    const double e_pair = static_cast<double>(runs) * (places - 1) / (n * (n - 1));
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        if (a != b) pair_statistic += std::pow(pairs[a * n + b] - e_pair, 2) / e_pair;

    const std::string svg = "/tmp/lumashuf_uniformity_" + std::to_string(c.k) + ".svg";
    // The counts can agree only if the command draws the same uniforms as u, hence the harness's
    // own seed option.
    std::string command = "LUMAHOST --option " + std::string(kSeedOption) +
                          " uniformity --n 5 --runs 400 --svg " + svg;
    if (c.k) command += " --k " + std::to_string(c.k);
    const luma::test::Outcome run = luma::test::run_shell(command);
    ASSERT_EQ(run.status, 0) << run.err;

    const Reported by_place = reported(run.out, "places");
    EXPECT_NEAR(by_place.statistic, place_statistic, 1e-6);
    EXPECT_EQ(by_place.freedom, c.place_freedom);
    EXPECT_NEAR(by_place.p_value, closed_form_tail(c.place_freedom / 2, place_statistic / 2), 1e-6);
    const Reported by_pair = reported(run.out, "adjacent pairs");
    EXPECT_NEAR(by_pair.statistic, pair_statistic, 1e-6);
    // The 20 ordered pairs have one fixed total, whatever k is, so 19 degrees remain; half of
    // that, 9.5, takes the half-integer branch of the tail.
    EXPECT_EQ(by_pair.freedom, 19);
    EXPECT_NEAR(by_pair.p_value, closed_form_tail(9.5, pair_statistic / 2), 1e-6);

    std::ifstream file(svg);
    std::stringstream text;
    text << file.rdbuf();
    const std::string picture = text.str();
    size_t cells = 0;
    for (size_t at_pos = 0; (at_pos = picture.find("<rect", at_pos)) != std::string::npos; ++at_pos)
      ++cells;
    // One rectangle for each value and place, 25 or 10, so a rectangle drawn for anything else,
    // such as a background, would fail this.
    EXPECT_EQ(cells, static_cast<size_t>(n * places));
    // Every line of the legend fits the picture, at 6 pixels a character
    // (more than the font's letters take).
    std::smatch width;
    ASSERT_TRUE(std::regex_search(picture, width, std::regex("<svg[^>]* width=\"([0-9]+)\"")));
    const std::regex legend("<text x=\"([0-9]+)\" y=\"[0-9]+\">([^<]*)</text>");
    int legend_lines = 0;
    for (std::sregex_iterator it(picture.begin(), picture.end(), legend), end; it != end; ++it) {
      ++legend_lines;
      EXPECT_LE(std::stoi((*it)[1]) + 6 * static_cast<int>((*it)[2].length()), std::stoi(width[1]))
          << (*it)[2];
    }
    EXPECT_GE(legend_lines, 2);
    EXPECT_NE(picture.find("blue below the expected count"), std::string::npos);
    std::remove(svg.c_str());
  }
}

// A picture that cannot be written whole (here: past the file-size limit)
// leaves no part of itself: the file keeps what it held and its mode, no
// temporary stays beside it, and the failure is said with its reason. A
// picture that is written replaces the file whole, its mode kept.
TEST(LumahostUniformityPicture, IsWrittenWholeOrNotAtAll) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "memcheck's own files would meet the limit";
  char scratch[] = "/tmp/lumashuf_svg_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string dir = scratch;
  const std::string svg = dir + "/places.svg";
  std::ofstream(svg) << "an earlier picture\n";
  ASSERT_EQ(chmod(svg.c_str(), 0640), 0);
  const std::string command = "LUMAHOST uniformity --seed 1 --n 30 --runs 200 --svg " + svg;
  const luma::test::Outcome failed = luma::test::run_shell("ulimit -f 8; " + command);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("lumahost: cannot write " + svg + ": File too large"), std::string::npos)
      << failed.err;
  std::ifstream kept(svg);
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), "an earlier picture\n");
  const luma::test::Outcome listed = luma::test::run_shell("ls -A " + dir);
  EXPECT_EQ(listed.out, "places.svg\n");

  const luma::test::Outcome written = luma::test::run_shell(command);
  EXPECT_EQ(written.status, 0) << written.err;
  struct stat st;
  ASSERT_EQ(stat(svg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_GT(st.st_size, 8 * 1024);
  EXPECT_EQ(luma::test::run_shell("tail -c 7 " + svg).out, "</svg>\n");
  std::remove(svg.c_str());
  rmdir(dir.c_str());
}

TEST_F(LumahostUniformity, RefusesAKThatLeavesNothingToChoose) {
  const luma::test::Outcome run = luma::test::run_shell("LUMAHOST uniformity --n 5 --k 5");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--k"), std::string::npos) << run.err;
}

}  // namespace
