// The lumahost command's frame: global options shared by every subcommand,
// and the static registration through which each tools/cmd_*.cpp file adds
// its subcommand without touching main.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "host/reference_host.h"

namespace luma::tool {

// What every subcommand runs with: a reference host with the global options
// applied (settings stored, option text set) and the module loaded.
struct Session {
  host::ReferenceHost& host;
  host::LoadedModule& module;
  std::optional<int32_t> option_seed;  // the seed the system option text gives
  bool quiet = false;  // the command's --quiet: the library's notes are not shown
  bool show_automatic_seed = false;  // say the routines' seed when they seeded themselves
  bool shows_vars = false;  // the command prints the status variables, SYSRANDOM among them
  std::optional<int64_t> requested_seed;  // the routines' seed the user asked for
};

// A subcommand's setup: declares its options on `sub` and returns the action
// that runs once the command line has been parsed. The action returns the
// exit status (0 success, 1 routine failure, 2 usage error).
using Action = std::function<int(Session&)>;
using Setup = std::function<Action(CLI::App& sub)>;

struct Subcommand {
  Subcommand(const char* name, const char* help, Setup setup);
};

// Sets a command's examples: the end of its --help, and its part of the
// manual page.
void set_examples(CLI::App& sub, std::vector<std::string> examples);

// Prints a one-line usage error and gives exit status 2.
int usage_error(const std::string& message);

// Prints a one-line warning of the command's own.
void warning(const std::string& message);

// Says that the output cannot be written (with the reason, when there is
// one) and gives exit status 1.
int output_error(const std::string& reason);

// True once writing to standard output has failed; asked right after a
// write, it keeps the reason for the report made when the output is closed
// (a reader that went away ends the output quietly there).
bool output_failed();

}  // namespace luma::tool

// In a tools/cmd_*.cpp file:
//   static luma::tool::Subcommand info("info", "Show the module's records", [](CLI::App& sub) {...});
