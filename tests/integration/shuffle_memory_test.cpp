// What `lumahost shuffle` holds, measured as the peak resident memory of
// the process (the kernel's count, not a clock): a table streams through in
// a bounded window, so a table of short records is shuffled in a few
// megabytes however long it is, and a table with one long record in about
// twice that record (the record read, and the record written). Skipped
// where the memory is not the program's own: under valgrind and the
// sanitizers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <fcntl.h>

#include <fstream>
#include <string>

namespace {

// Runs lumahost shuffle over the file, its output to /dev/null; the peak
// resident memory of the process in bytes, or -1 when it did not succeed.
long long shuffle_peak(const std::string& columns, const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(LUMAHOST_EXE, LUMAHOST_EXE, "--option", "rngseed=20261223", "shuffle", "--columns",
          columns.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

bool measurable() { return !LUMASHUF_SANITIZED && !RUNNING_ON_VALGRIND; }

constexpr long long kMegabyte = 1 << 20;

TEST(ShuffleMemory, ShortRecordsStreamInAFewMegabytes) {
  if (!measurable()) GTEST_SKIP() << "the memory is not the program's own here";
  const std::string path = testing::TempDir() + "/shuffle_memory_rows.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << "id,site,a,b,c\n";
    for (int i = 0; i < 600000; ++i)
      out << i << ",\"site, " << i % 97 << "\",arm-A-" << i % 7 << ",arm-B,\"arm, C\"\n";
  }
  const long long peak = shuffle_peak("a,b,c", path);
  ASSERT_GT(peak, 0);
  EXPECT_LE(peak, 16 * kMegabyte) << "a table of short records made the process hold " << peak
                                  << " bytes";
}

TEST(ShuffleMemory, ALongRecordIsHeldAboutTwice) {
  if (!measurable()) GTEST_SKIP() << "the memory is not the program's own here";
  constexpr long long kLong = 40 * kMegabyte;
  const std::string path = testing::TempDir() + "/shuffle_memory_long.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << "id,a,b\n1,\"" << std::string(static_cast<size_t>(kLong), 'x') << "\",y\n";
    for (int i = 2; i < 5000; ++i) out << i << ",p,q\n";
  }
  const long long peak = shuffle_peak("a,b", path);
  ASSERT_GT(peak, 0);
  // Twice the record, and the few megabytes any table takes.
  EXPECT_LE(peak, 2 * kLong + 12 * kMegabyte) << "a record of " << kLong
                                               << " bytes made the process hold " << peak;
}

}  // namespace
