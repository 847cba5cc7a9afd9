// lumahost uniformity: CALLs RANDPERM (or RANDPERK with --k) over the values
// 1 ... n again and again from one seed, as a trial's allocation would, and
// reports whether values are spread evenly over the places: the chi-square
// statistics of how often value v lands at place p, and of how often value
// a is followed by value b, with their degrees of freedom and p-values. A
// heatmap of the standardized deviations of the place counts can be written
// as SVG, so that a preference of any value for any place shows at a glance.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/argument_list.h"
#include "tools/numbers.h"
#include "tools/routine_seed.h"
#include "tools/statistics.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

struct UniformityOptions {
  RoutineSeed seed;
  bool quiet = false;
  int64_t n = 10;
  int64_t runs = 100000;
  int64_t k = 0;  // 0: RANDPERM
  std::string svg;
};

// How often each value reached each of the places looked at, and how often
// each ordered pair of values stood side by side there.
struct Counts {
  int64_t n = 0, places = 0, runs = 0;
  std::vector<int64_t> at;     // at[v * places + p]
  std::vector<int64_t> pairs;  // pairs[a * n + b]
};

struct ChiSquare {
  double statistic = 0;
  double freedom = 0;
  double p_value = 0;
};

ChiSquare place_statistic(const Counts& c) {
  const double expected = static_cast<double>(c.runs) / static_cast<double>(c.n);
  ChiSquare r;
  for (int64_t cell : c.at) r.statistic += (cell - expected) * (cell - expected) / expected;
  // Every place takes one value a run; under RANDPERM every value also takes
  // one place, which fixes the other margin too.
  r.freedom = static_cast<double>(c.places == c.n ? (c.n - 1) * (c.n - 1) : c.places * (c.n - 1));
  r.p_value = chi_square_tail(r.statistic, r.freedom);
  return r;
}

ChiSquare pair_statistic(const Counts& c) {
  const double expected = static_cast<double>(c.runs * (c.places - 1)) /
                          static_cast<double>(c.n * (c.n - 1));
  ChiSquare r;
  for (int64_t a = 0; a < c.n; ++a)
    for (int64_t b = 0; b < c.n; ++b) {
      if (a == b) continue;
      const double o = static_cast<double>(c.pairs[a * c.n + b]);
      r.statistic += (o - expected) * (o - expected) / expected;
    }
  r.freedom = static_cast<double>(c.n * (c.n - 1) - 1);
  r.p_value = chi_square_tail(r.statistic, r.freedom);
  return r;
}

// Blue below the expected count, red above, white at it; full colour at
// four standard deviations.
std::string colour_of(double z) {
  const double t = std::fmin(std::fabs(z) / 4.0, 1.0);
  const int fade = static_cast<int>(std::lround(255 * (1 - t)));
  char buffer[16];
  if (z >= 0)
    std::snprintf(buffer, sizeof buffer, "#ff%02x%02x", fade, fade);
  else
    std::snprintf(buffer, sizeof buffer, "#%02x%02xff", fade, fade);
  return buffer;
}

// The legend under the heatmap, a line each, and the width a character of
// it takes at most at the picture's font size.
constexpr const char* kLegend[] = {"rows: values; columns: places;",
                                   "red above, blue below the expected count",
                                   "(full colour at 4 standard deviations)"};
constexpr int kLegendLine = 13;
constexpr int kCharacterWidth = 6;

// Writes all of bytes to fd. False, with errno set, when it cannot.
bool write_all(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// A file made whole or not at all: the bytes go to a temporary beside the
// file (a symbolic link's target), which is renamed over it once every byte
// is written, so that a failed write leaves no truncated picture and any
// earlier one as it was. The file keeps its mode, else takes the usual one.
// A device or a pipe (--svg /dev/stdout) is written as it stands. False,
// with the reason.
bool write_file_whole(const std::string& path, const std::string& bytes, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec) target = path;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *why = std::strerror(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write_all(fd, bytes);
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
      *why = std::strerror(errno);
      return false;
    }
    if (!written) *why = std::strerror(error);
    return written;
  }
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool done = ::fchmod(fd, mode) == 0 && write_all(fd, bytes);
  int error = errno;
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    ::unlink(temporary.c_str());
    *why = std::strerror(error);
  }
  return done;
}

bool write_heatmap(const std::string& path, const Counts& c, const std::string& routine,
                   std::string* why) {
  constexpr int kCell = 24, kMargin = 40;
  const double expected = static_cast<double>(c.runs) / static_cast<double>(c.n);
  int64_t legend_width = 0;
  for (const char* line : kLegend)
    legend_width = std::max<int64_t>(legend_width, kCharacterWidth * static_cast<int64_t>(std::strlen(line)));
  const int64_t legend_height = kLegendLine * static_cast<int64_t>(std::size(kLegend));
  const int64_t width = std::max(kMargin + c.places * kCell, kMargin + legend_width) + 10;
  const int64_t height = kMargin + c.n * kCell + legend_height + 16;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"10\">\n";
  svg << "<title>" << routine << ": standardized deviation of how often value v (row) lands at"
      << " place p (column), over " << c.runs << " calls</title>\n";
  for (int64_t v = 0; v < c.n; ++v) {
    svg << "<text x=\"" << kMargin - 4 << "\" y=\"" << kMargin + v * kCell + kCell / 2 + 3
        << "\" text-anchor=\"end\">" << v + 1 << "</text>\n";
    for (int64_t p = 0; p < c.places; ++p) {
      const double z = (c.at[v * c.places + p] - expected) / std::sqrt(expected);
      svg << "<rect x=\"" << kMargin + p * kCell << "\" y=\"" << kMargin + v * kCell
          << "\" width=\"" << kCell << "\" height=\"" << kCell << "\" fill=\"" << colour_of(z)
          << "\"><title>value " << v + 1 << ", place " << p + 1 << ": z = " << z
          << "</title></rect>\n";
    }
  }
  for (int64_t p = 0; p < c.places; ++p)
    svg << "<text x=\"" << kMargin + p * kCell + kCell / 2 << "\" y=\"" << kMargin - 6
        << "\" text-anchor=\"middle\">" << p + 1 << "</text>\n";
  int64_t y = kMargin + c.n * kCell + 16;
  for (const char* line : kLegend) {
    svg << "<text x=\"" << kMargin << "\" y=\"" << y << "\">" << line << "</text>\n";
    y += kLegendLine;
  }
  svg << "</svg>\n";
  return write_file_whole(path, svg.str(), why);
}

int run_uniformity(Session& session, const UniformityOptions& o) {
  if (const int status = give_seed(session, o.seed)) return status;
  session.quiet = o.quiet;
  session.show_automatic_seed = true;
  const bool subset = o.k > 0;
  if (subset && o.k >= o.n) return usage_error("--k must be below --n");
  const std::string routine = subset ? "RANDPERK" : "RANDPERM";
  Counts c;
  c.n = o.n;
  c.places = subset ? o.k : o.n;
  c.runs = o.runs;
  c.at.assign(static_cast<size_t>(c.n * c.places), 0);
  c.pairs.assign(static_cast<size_t>(c.n * c.n), 0);

  // One argument list for every call, as a host's CALL statement is.
  ArgumentList list;
  if (subset) list.add_number(static_cast<double>(o.k));
  const int32_t first = subset ? 1 : 0;
  for (int64_t v = 1; v <= o.n; ++v) list.add_number(static_cast<double>(v));
  HostRoutineArgumentList* raw = list.get();
  for (int64_t run = 0; run < o.runs; ++run) {
    for (int64_t v = 0; v < o.n; ++v) {
      const double value = static_cast<double>(v + 1);
      std::memcpy(raw->entries[first + v].value, &value, sizeof value);
    }
    double result = 0;
    bool fatal = false;
    const uint32_t status = session.module.call(routine, raw, &result, &fatal);
    if (fatal || status != 0) {
      std::cerr << "lumahost: " << routine << " failed with status " << status << "\n";
      return 1;
    }
    int64_t previous = -1;
    for (int64_t p = 0; p < c.places; ++p) {
      const int64_t v = static_cast<int64_t>(list.number(first + static_cast<int32_t>(p))) - 1;
      ++c.at[static_cast<size_t>(v * c.places + p)];
      if (previous >= 0) ++c.pairs[static_cast<size_t>(previous * c.n + v)];
      previous = v;
    }
  }

  // The chi-square approximation wants about 5 or more expected in each
  // cell, of the place counts and of the pair counts.
  const double per_place = static_cast<double>(c.runs) / static_cast<double>(c.n);
  const double per_pair = c.places >= 2 ? static_cast<double>(c.runs * (c.places - 1)) /
                                              static_cast<double>(c.n * (c.n - 1))
                                        : per_place;
  const double least = std::min(per_place, per_pair);
  if (least < 5) {
    const int64_t runs = std::max<int64_t>(
        5 * c.n, c.places >= 2 ? (5 * c.n * (c.n - 1) + c.places - 2) / (c.places - 1) : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%.3g", least);
    warning("with " + std::to_string(c.runs) + (c.runs == 1 ? " call" : " calls") +
            " a count is expected " + text +
            " times, too few for the chi-square test (5 or more); --runs " +
            std::to_string(runs) + " or more gives enough");
  }
  const ChiSquare places = place_statistic(c);
  std::printf("%s over the values 1 ... %lld, %lld call%s\n", routine.c_str(),
              static_cast<long long>(o.n), static_cast<long long>(o.runs), o.runs == 1 ? "" : "s");
  std::printf("places: chi-square %.6f with %.0f degrees of freedom, p-value %.6f\n",
              places.statistic, places.freedom, places.p_value);
  if (c.places >= 2) {
    const ChiSquare pairs = pair_statistic(c);
    std::printf("adjacent pairs: chi-square %.6f with %.0f degrees of freedom, p-value %.6f\n",
                pairs.statistic, pairs.freedom, pairs.p_value);
  }
  // Closing the output says why it could not be written.
  std::fflush(stdout);
  if (output_failed()) return 1;
  std::string why;
  if (!o.svg.empty() && !write_heatmap(o.svg, c, routine, &why)) {
    std::cerr << "lumahost: cannot write " << o.svg << ": " << why << "\n";
    return 1;
  }
  return 0;
}

Subcommand uniformity_command(
    "uniformity",
    "CALL RANDPERM (or RANDPERK with --k) many times over 1 ... n and test that every value "
    "is equally likely at every place",
    [](CLI::App& sub) {
      auto options = std::make_shared<UniformityOptions>();
      options->seed.declare(sub);
      sub.add_option("--n", options->n, "How many values (default 10)")
          ->transform(whole_number<int64_t>(2, 1000));
      sub.add_option("--runs", options->runs, "How many calls (default 100000)")
          ->transform(whole_number<int64_t>(1, 100000000));
      sub.add_option("--k", options->k, "Call RANDPERK with this K, looking at the first K places")
          ->transform(whole_number<int64_t>(1, 999));
      sub.add_option("--svg", options->svg, "Write a heatmap of the place counts to this file");
      set_examples(sub, {"lumahost uniformity --seed 12345 --n 10 --runs 100000 --svg places.svg",
                         "lumahost uniformity --seed 12345 --n 10 --k 3"});
      sub.add_flag("--quiet", options->quiet,
                   "Show neither the automatic seed nor the library's notes");
      return [options](Session& session) { return run_uniformity(session, *options); };
    });

}  // namespace
}  // namespace luma::tool
