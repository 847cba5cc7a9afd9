// Runs a command line as a user would, in a shell, for the tests of the
// built programs: its standard output, standard error and exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace luma::test {

struct Outcome {
  int status = -1;  // exit status; -1 when the command did not exit normally
  std::string out;
  std::string err;
};

// Runs a shell command line in which LUMAHOST, where defined, stands for the
// built command. Standard error goes to a file of its own, so tests may run
// side by side.
inline Outcome run_shell(const std::string& line) {
  std::string command = line;
#ifdef LUMAHOST_EXE
  const std::string exe = std::string("'") + LUMAHOST_EXE + "'";
  for (size_t at; (at = command.find("LUMAHOST")) != std::string::npos;)
    command.replace(at, 8, exe);
#endif
  char err_path[] = "/tmp/lumashuf_test_err_XXXXXX";
  const int fd = mkstemp(err_path);
  if (fd >= 0) close(fd);
  // Standard input is empty unless the line gives one: a command that reads
  // it (lumahost randperm without values) must not wait on the test's own.
  const std::string full = "{ " + command + " ; } </dev/null 2>'" + err_path + "'";
  Outcome run;
  if (FILE* pipe = popen(full.c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::ifstream in(err_path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.err = text.str();
  std::remove(err_path);
  return run;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace luma::test
