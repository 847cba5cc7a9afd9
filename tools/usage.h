// What lumahost says about its own use, written once for --help and for the
// manual page: each command's examples, the exit statuses, the settings and
// the system option text.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

namespace luma::tool {

// A command's examples (set by set_examples in tool.h); empty for none.
const std::vector<std::string>& examples_of(const CLI::App& command);

// Ends the help of the command and of each of its commands with their
// examples, after what each has as its own footer (the top level's being
// `top_level_footer()`); the manual page shows both. Called once, when
// every command is set up.
void finish_help(CLI::App& app);

// The exit statuses and what each means.
const std::vector<std::pair<int, std::string>>& exit_statuses();

// The end of the top-level --help: the settings, the system option text,
// where the commands' options are, and the exit statuses.
std::string top_level_footer();

// The manual page, in roff, of the whole command as `app` declares it.
std::string manual_page(const CLI::App& app);

}  // namespace luma::tool
