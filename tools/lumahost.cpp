// lumahost: the reference host as a command. Parses the global options and
// the chosen subcommand (each registered by its own tools/cmd_*.cpp file),
// sets up a reference host with the settings and option text, loads the
// module and runs the subcommand's action.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/numbers.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

struct Registered {
  std::string name;
  std::string help;
  Setup setup;
};

// Function-local so that registration from other files' static objects
// works whatever the order of static initialization.
std::vector<Registered>& registry() {
  static std::vector<Registered> subcommands;
  return subcommands;
}

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Everything written to standard output must have arrived, whatever the
// subcommand made of it: a full disk or a failed close is a failure. A
// reader that went away (a closed pipe, as in `draw | head`, where the
// command ignores SIGPIPE) is the normal end of the output.
int g_output_error = 0;  // the first reason writing failed, once known

int close_output(int status) {
  errno = 0;
  std::cout.flush();
  bool failed = !std::cout.good();
  int reason = failed ? errno : 0;
  if (std::fflush(stdout) != 0) {
    failed = true;
    reason = errno;
  }
  failed = failed || std::ferror(stdout);
  errno = 0;
  if (std::fclose(stdout) != 0) {
    failed = true;
    if (reason == 0) reason = errno;
  }
  if (g_output_error != 0) reason = g_output_error;
  if (!failed || reason == EPIPE) return status;
  output_error(reason != 0 ? std::strerror(reason) : "");
  return status == 0 ? 1 : status;
}

// A --set argument: NAME=VALUE (text), NAME:int=VALUE, NAME:real=VALUE,
// NAME:text=VALUE.
bool apply_setting(host::ReferenceHost& host, const std::string& setting, std::string* error) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos || eq == 0) {
    *error = "--set: expected NAME=VALUE, got '" + setting + "'";
    return false;
  }
  std::string name = setting.substr(0, eq);
  const std::string value = setting.substr(eq + 1);
  enum { kText, kInteger, kReal } type = kText;
  auto strip = [&](const std::string& suffix) {
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.resize(name.size() - suffix.size());
      return true;
    }
    return false;
  };
  if (strip(":int")) {
    type = kInteger;
  } else if (strip(":real")) {
    type = kReal;
  } else {
    strip(":text");
  }
  switch (type) {
    case kText:
      host.set_text(name, value);
      return true;
    case kInteger: {
      int64_t v = 0;
      const char* end = value.data() + value.size();
      auto [ptr, ec] = std::from_chars(value.data(), end, v);
      if (value.empty() || ec != std::errc() || ptr != end) {
        *error = "--set " + name + ": not a 64-bit integer: '" + value + "'";
        return false;
      }
      host.set_integer(name, v);
      return true;
    }
    case kReal: {
      const std::optional<double> v = read_real(value);
      if (!v) {
        *error = "--set " + name + ": not a real number: '" + value + "'";
        return false;
      }
      host.set_real(name, *v);
      return true;
    }
  }
  return false;
}

int run(int argc, char** argv) {
  CLI::App app{"The reference host of the lumashuf module", "lumahost"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "lumahost " LUMASHUF_VERSION);
  app.fallthrough();  // global options may follow the subcommand too

  std::vector<std::string> settings;
  std::optional<std::string> option_text;
  std::optional<std::string> module_path;
  std::optional<int64_t> year_cutoff;
  app.add_option("--set", settings,
                 "Store a setting: NAME=VALUE (text), NAME:int=VALUE or NAME:real=VALUE")
      ->allow_extra_args(false);
  app.add_option("--option", option_text, "The host's system option text, e.g. \"rngseed=42\"");
  app.add_option("--module", module_path, "Load this build of the module instead");
  app.add_option("--year-cutoff", year_cutoff, "The host's YEARCUTOFF option")
      ->transform(any_whole_number<int64_t>());

  std::vector<std::pair<CLI::App*, Action>> commands;
  for (Registered& r : registry()) {
    CLI::App* sub = app.add_subcommand(r.name, r.help);
    commands.emplace_back(sub, r.setup(*sub));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    return usage_error(one_line(e.what()));
  }

  host::ReferenceHost host;
  host.set_echo(true);
  for (const std::string& s : settings) {
    std::string error;
    if (!apply_setting(host, s, &error)) return usage_error(error);
  }
  if (option_text) host.set_option_text(*option_text);
  if (year_cutoff) host.set_year_cutoff(*year_cutoff);

  std::string error;
  auto module = host::LoadedModule::load(
      host, module_path ? *module_path : host::LoadedModule::default_path(), &error);
  if (!module) {
    std::cerr << "lumahost: " << one_line(error) << "\n";
    return 2;
  }
  Session session{host, *module};
  for (auto& [sub, action] : commands) {
    if (sub->parsed()) return action ? action(session) : 0;
  }
  return usage_error("no subcommand given");
}

}  // namespace

Subcommand::Subcommand(const char* name, const char* help, Setup setup) {
  registry().push_back({name, help, std::move(setup)});
}

int usage_error(const std::string& message) {
  std::cerr << "lumahost: " << message << "\n";
  return 2;
}

bool output_failed() {
  if (!std::ferror(stdout) && std::cout.good()) return false;
  if (g_output_error == 0) g_output_error = errno;
  return true;
}

int output_error(const std::string& reason) {
  std::cerr << "lumahost: cannot write the output" << (reason.empty() ? "" : ": " + reason) << "\n";
  return 1;
}

}  // namespace luma::tool

int main(int argc, char** argv) {
  int status = 2;
  try {
    status = luma::tool::run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "lumahost: " << luma::tool::one_line(e.what()) << "\n";
  }
  return luma::tool::close_output(status);
}
