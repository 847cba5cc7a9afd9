// lumahost: the reference host as a command. Parses the global options and
// the chosen command (each registered by its own tools/cmd_*.cpp file), sets
// up a reference host with the settings and option text, loads the module
// and runs the command's action.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "hxnr/diag.h"
#include "tools/closest_name.h"
#include "tools/host_options.h"
#include "tools/numbers.h"
#include "tools/stream_setup.h"
#include "tools/routine_seed.h"
#include "tools/tool.h"
#include "tools/usage.h"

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
  static std::vector<Registered> commands;
  return commands;
}

std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Everything written to standard output must have arrived, whatever the
// command made of it: a full disk or a failed close is a failure. A reader
// that went away (a closed pipe, as in `draw | head`; SIGPIPE is ignored)
// is the normal end of the output.
int g_output_error = 0;      // the first reason writing failed, once known
bool g_output_reported = false;  // the failure has been said already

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
  if (!g_output_reported) output_error(reason != 0 ? std::strerror(reason) : "");
  return status == 0 ? 1 : status;
}

// Where the command word stands among the arguments: the first argument
// that is neither a global option nor the value of one (-1 when none).
int command_word(const CLI::App& app, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") return i + 1 < args.size() ? static_cast<int>(i + 1) : -1;
    if (a.size() < 2 || a[0] != '-') return static_cast<int>(i);
    if (a.find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(a);
    if (option && option->get_type_size() != 0) ++i;  // its value follows
  }
  return -1;
}

bool is_command(const std::string& word) {
  for (const Registered& r : registry())
    if (r.name == word) return true;
  return false;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names{"help"};
  for (const Registered& r : registry()) names.push_back(r.name);
  return names;
}

int unknown_command(const std::string& word) {
  if (word.find('=') != std::string::npos)
    return usage_error("unknown command '" + word + "' (each setting takes its own --set)");
  const std::string closest = closest_name(word, command_names());
  return usage_error("unknown command '" + word + "'" +
                     (near_enough(word, closest) ? "; did you mean '" + closest + "'?" : "") +
                     " (lumahost --help lists the commands)");
}

// The options every command takes, whichever it is.
struct GlobalOptions {
  std::vector<std::string> settings;
  std::optional<std::string> option_text;
  std::optional<std::string> module_path;
  std::optional<int64_t> year_cutoff;

  void declare(CLI::App& app) {
    app.add_option("--set", settings,
                   "Store a setting, NAME=VALUE (text), NAME:int=VALUE or NAME:real=VALUE; repeat "
                   "--set for several")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--option", option_text, "The host's system option text, e.g. \"rngseed=42\"")
        ->type_name("TEXT");
    app.add_option("--module", module_path, "Load this build of the module instead")
        ->type_name("PATH");
    app.add_option("--year-cutoff", year_cutoff, "The host's YEARCUTOFF option")
        ->type_name("N")
        ->transform(any_whole_number<int64_t>());
  }
};

using Commands = std::vector<std::pair<CLI::App*, Action>>;

// The whole command line: the global options and every registered command
// with its own options, and the help that shows them.
Commands declare_command_line(CLI::App& app, GlobalOptions& globals) {
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", "lumahost " LUMASHUF_VERSION);
  app.fallthrough();  // global options may follow the command too
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  globals.declare(app);
  Commands commands;
  for (Registered& r : registry()) {
    CLI::App* sub = app.add_subcommand(r.name, r.help);
    sub->group("Commands");
    commands.emplace_back(sub, r.setup(*sub));
  }
  // Set after the commands, which would take it over as their own.
  set_examples(app, {"lumahost info", "lumahost randperm --seed 12345 --show-vars 1 2 3 4 5 6 7 8 9 10",
                     "lumahost --set OSENV.ZOV_RNG_METHOD=MT32 shuffle --seed 20261223 "
                     "--columns slot1,slot2,slot3,slot4 arms.csv",
                     "lumahost stream --method MT32 --seed 1 | dieharder -g 200 -a",
                     "lumahost help randperm"});
  finish_help(app);
  return commands;
}

// `help [COMMAND]` becomes the command's --help, or the whole command's;
// an unknown command word is refused before parsing. Gives an exit status
// when the run ends here.
std::optional<int> rewrite_help(const CLI::App& app, std::vector<std::string>& args, int* at) {
  *at = command_word(app, args);
  if (*at >= 0 && args[*at] == "help") {
    args.erase(args.begin() + *at);
    if (*at < static_cast<int>(args.size()) && args[*at][0] != '-') {
      if (!is_command(args[*at])) return unknown_command(args[*at]);
      args.insert(args.begin() + *at + 1, "--help");
    } else {
      args.insert(args.begin() + *at, "--help");
    }
  } else if (*at >= 0 && !is_command(args[*at])) {
    return unknown_command(args[*at]);
  }
  return std::nullopt;
}

// Parses the arguments; gives an exit status when the run ends here (help,
// version, a usage error).
std::optional<int> parse(CLI::App& app, std::vector<std::string> args, int at) {
  try {
    std::reverse(args.begin(), args.end());  // the parser takes them last first
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    if (at < 0 && dynamic_cast<const CLI::RequiredError*>(&e) && app.get_subcommands().empty())
      return usage_error("a command is required (lumahost --help lists them)");
    return usage_error(one_line(e.what()));
  }
  return std::nullopt;
}

// The host as the global options describe it: settings stored, the option
// text (and the seed it gives) and YEARCUTOFF set. Gives an exit status
// when an option cannot be taken.
std::optional<int> set_up_host(host::ReferenceHost& host, const GlobalOptions& globals,
                               std::optional<int32_t>* option_seed) {
  host.set_echo(true);
  for (const std::string& s : globals.settings) {
    std::string error;
    if (!apply_setting(host, s, &error)) return usage_error(error);
  }
  if (globals.option_text) {
    std::string error;
    if (!read_option_text(*globals.option_text, option_seed, &error)) return usage_error(error);
    host.set_option_text(*globals.option_text);
  }
  if (globals.year_cutoff) host.set_year_cutoff(*globals.year_cutoff);
  return std::nullopt;
}

// What of the library's messages the host shows: a command's --quiet hides
// its information and notes, and the host's notice that the seed came from
// the option text speaks for the library, following its message settings as
// its notes do.
void filter_messages(host::ReferenceHost& host, const Session& session) {
  host.set_echo_filter([&session](int severity, bool notice) {
    if (session.quiet && severity >= hxnr::kSeverityInfo && severity <= hxnr::kSeverityNote)
      return false;
    return !notice || hxnr::admitted_severity(hxnr::kSeverityNote) != 0;
  });
}

// Runs the command the user chose.
int dispatch(const Commands& commands, Session& session) {
  for (const auto& [sub, action] : commands) {
    if (!sub->parsed()) continue;
    const int status = action ? action(session) : 0;
    check_seed_in_use(session);
    return status;
  }
  return usage_error("a command is required (lumahost --help lists them)");
}

int run(int argc, char** argv) {
  CLI::App app{"The reference host of the lumashuf module: loads the module as a host does and "
               "runs one command.",
               "lumahost"};
  GlobalOptions globals;
  const Commands commands = declare_command_line(app, globals);

  std::vector<std::string> args(argv + 1, argv + argc);
  // The build writes the manual page with this, from the definitions above.
  if (args.size() == 1 && args[0] == "--manual") {
    std::fputs(manual_page(app).c_str(), stdout);
    return 0;
  }
  int at = -1;
  if (const auto status = rewrite_help(app, args, &at)) return *status;
  if (const auto status = parse(app, args, at)) return *status;

  host::ReferenceHost host;
  std::optional<int32_t> option_seed;
  if (const auto status = set_up_host(host, globals, &option_seed)) return *status;
  std::string error;
  auto module = host::LoadedModule::load(
      host, globals.module_path ? *globals.module_path : host::LoadedModule::default_path(), &error);
  if (!module) return usage_error(one_line(error));

  Session session{host, *module};
  bind_library(session);
  filter_messages(host, session);
  session.option_seed = option_seed;
  if (option_seed) session.requested_seed = *option_seed;
  return dispatch(commands, session);
}

}  // namespace

Subcommand::Subcommand(const char* name, const char* help, Setup setup) {
  registry().push_back({name, help, std::move(setup)});
}

int usage_error(const std::string& message) {
  std::cerr << "lumahost: " << message << "\n";
  return 2;
}

void warning(const std::string& message) { std::cerr << "lumahost: warning: " << message << "\n"; }

bool output_failed() {
  if (!std::ferror(stdout) && std::cout.good()) return false;
  if (g_output_error == 0) g_output_error = errno;
  return true;
}

int output_error(const std::string& reason) {
  std::cerr << "lumahost: cannot write the output" << (reason.empty() ? "" : ": " + reason) << "\n";
  g_output_reported = true;
  return 1;
}

}  // namespace luma::tool

int main(int argc, char** argv) {
  // Every command ends quietly when its reader goes away (`lumahost ... |
  // head`): writes then fail with EPIPE, which ends the output. A file that
  // would grow past the process's limit fails its write (EFBIG) and is
  // reported like any other failure, instead of ending the process mid-file.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 2;
  try {
    status = luma::tool::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "lumahost: out of memory\n";
    status = 1;
  } catch (const std::exception& e) {
    std::cerr << "lumahost: " << luma::tool::one_line(e.what()) << "\n";
    status = 1;
  }
  return luma::tool::close_output(status);
}
