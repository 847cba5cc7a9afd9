// The options and the run that lumahost randperm and randperk share: the
// values (from the command line, --seq or standard input), their kind, the
// call mode, the number of CALLs and what is printed afterwards.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tools/routine_seed.h"
#include "tools/tool.h"

namespace luma::tool {

struct ValueOptions {
  RoutineSeed seed;
  int repeat = 1;
  std::optional<std::string> mode;
  bool text = false;
  bool varying = false;
  bool quiet = false;
  int64_t seq = 0;
  bool show_vars = false;
  bool lines = false;
  bool zero = false;
  bool chosen = false;
  std::vector<std::string> values;
};

void declare_value_options(CLI::App& sub, ValueOptions& o);

// CALLs `routine` (RANDPERM, or RANDPERK with the count `k`) over the values
// and prints them; gives the exit status.
int run_values(Session& session, const std::string& routine, ValueOptions& o,
               const std::optional<std::string>& k);

}  // namespace luma::tool
