// The lumahost command's frame: global options shared by every subcommand,
// and the static registration through which each tools/cmd_*.cpp file adds
// its subcommand without touching main.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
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
};

// A subcommand's setup: declares its options on `sub` and returns the action
// that runs once the command line has been parsed. The action returns the
// exit status (0 success, 1 routine failure, 2 usage error).
using Action = std::function<int(Session&)>;
using Setup = std::function<Action(CLI::App& sub)>;

struct Subcommand {
  Subcommand(const char* name, const char* help, Setup setup);
};

// Prints a one-line usage error and gives exit status 2.
int usage_error(const std::string& message);

}  // namespace luma::tool

// In a tools/cmd_*.cpp file:
//   static luma::tool::Subcommand info("info", "Show the module's records", [](CLI::App& sub) {...});
