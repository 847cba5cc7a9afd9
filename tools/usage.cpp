// lumahost's help and its manual page, from the one set of definitions: the
// command-line parser's options and commands, the examples each command
// sets, the known settings, and the exit statuses.
#include "tools/usage.h"

#include <map>
#include <sstream>

#include "tools/host_options.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// Text for roff: backslashes doubled, a leading dot or quote kept from
// being read as a request, hyphens of options kept as hyphens.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // Done after the loop, so that the backslash of this zero-width guard is not itself turned into
  // "\e": ".TP" becomes "\&.TP", which prints as .TP. A leading backslash or hyphen needs no
  // guard, since it has already become an escape.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "";
  text.erase(0, first);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

// Each command's examples, and the footer it had of its own.
struct Help {
  std::vector<std::string> examples;
  // The footer as it stood before finish_help added the examples to it. The manual page sets the
  // examples in its own form, so it needs the note without them.
  std::string note;
};

// Keyed by the command's address, so a CLI::App must stay where it is between set_examples,
// finish_help and manual_page. The table is built at the first call, whichever function makes it.
std::map<const CLI::App*, Help>& help_table() {
  static std::map<const CLI::App*, Help> help;
  return help;
}

// Empty until finish_help has run; the lookup adds no entry for an unknown command.
std::string note_of(const CLI::App& command) {
  const auto found = help_table().find(&command);
  return found == help_table().end() ? "" : found->second.note;
}

// A note for roff: its lines are one paragraph, but for those that start
// with blanks (a command line), which stand as they are.
void note(std::ostringstream& out, const std::string& text) {
  if (text.empty()) return;
  out << ".PP\n";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Two blanks mark a command line. The breaks keep it off the lines around it, and the
    // zero-width "\&" keeps its blanks from opening the roff line. A line with a single leading
    // blank flows into the paragraph.
    if (line.rfind("  ", 0) == 0)
      out << ".br\n\\&" << roff(line) << "\n.br\n";
    else
      out << roff(line) << "\n";
  }
}

// Kept as plain text because the --help footer prints it as it is; the manual page passes it
// through roff().
const char kOptionText[] =
    "The system option text of --option holds the routines' seed as rngseed=N, N a whole number "
    "from -2147483648 to 2147483647 (later words win; the word alone means 1); the commands that "
    "call the routines also take --seed N, up to 2^53 - 1.";

void options_of(std::ostringstream& out, const CLI::App& app) {
  const CLI::Formatter format;
  for (const CLI::Option* opt : app.get_options()) {
    // Hidden options, and each command's own --help, which the page names once.
    if (opt->get_group().empty() || (app.get_parent() && opt == app.get_help_ptr())) continue;
    // .TP takes the next line as the tag and what follows as its body, so name and type must share
    // one line. The type text is not trimmed, so a blank that leads it still parts it from the
    // name.
    out << ".TP\n\\fB" << roff(trimmed(format.make_option_name(opt, opt->get_positional())))
        << "\\fR" << roff(format.make_option_opts(opt)) << "\n"
        << roff(trimmed(format.make_option_desc(opt))) << "\n";
  }
}

void examples(std::ostringstream& out, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  out << ".PP\nExamples:\n.RS\n.nf\n";
  for (const std::string& line : lines) out << roff(line) << "\n";
  out << ".fi\n.RE\n";
}

}  // namespace

void set_examples(CLI::App& sub, std::vector<std::string> lines) {
  help_table()[&sub].examples = std::move(lines);
}

const std::vector<std::string>& examples_of(const CLI::App& command) {
  // Gives the reference returned for a command without an entry something lasting to refer to.
  static const std::vector<std::string> none;
  const auto found = help_table().find(&command);
  return found == help_table().end() ? none : found->second.examples;
}

// Runs once, after the examples are set and before manual_page. A second run would take a
// subcommand's footer, examples included, as its note and append the examples again.
void finish_help(CLI::App& app) {
  // The empty filter gives all declared subcommands; the call without an argument would give only
  // those parsed.
  std::vector<CLI::App*> commands = app.get_subcommands({});
  commands.push_back(&app);
  for (CLI::App* command : commands) {
    Help& help = help_table()[command];
    help.note = command == &app ? top_level_footer() : command->get_footer();
    std::string footer = help.note;
    if (!help.examples.empty()) {
      // A note "N" with the example "lumahost info" gives "N", a blank line, "Examples:" and the
      // indented command; without a note the footer starts at "Examples:".
      footer += footer.empty() ? "Examples:" : "\n\nExamples:";
      for (const std::string& e : help.examples) footer += "\n  " + e;
    }
    command->footer(footer);
  }
}

const std::vector<std::pair<int, std::string>>& exit_statuses() {
  static const std::vector<std::pair<int, std::string>> statuses = {
      {0, "success"},
      {1, "a routine or a stream failed, memory ran out, or the output could not be written"},
      {2, "a usage error: an unknown command, option or setting, a value out of range, or an "
          "argument the routines would refuse; nothing is written to standard output"},
  };
  return statuses;
}

std::string top_level_footer() {
  std::ostringstream out;
  out << "Settings for --set NAME=VALUE, each read as the system reads it (an OSENV.NAME not "
         "set so is the environment's variable NAME):\n";
  for (const KnownSetting& s : known_settings())
    out << "  " << s.name << "\n      " << s.description << " (unset: " << s.when_absent << ")\n";
  out << "\n" << kOptionText << "\n\n"
      << "Run 'lumahost help COMMAND' for a command's options.\n\nExit status:\n";
  for (const auto& [status, meaning] : exit_statuses()) out << "  " << status << "  " << meaning << "\n";
  return out.str();
}

// Literals here are roff already and bypass roff(); texts shared with --help go through it. The
// top-level note is not printed, as its settings and statuses have sections of their own.
std::string manual_page(const CLI::App& app) {
  const CLI::Formatter format;
  std::ostringstream out;
  out << ".TH LUMAHOST 1 \"\" \"lumahost " LUMASHUF_VERSION "\" \"User Commands\"\n"
      << ".SH NAME\nlumahost \\- the reference host of the lumashuf module\n"
      << ".SH SYNOPSIS\n.B lumahost\n[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR] "
         "[\\fIARGUMENTS\\fR]\n.br\n.B lumahost help\n[\\fICOMMAND\\fR]\n"
      << ".SH DESCRIPTION\n" << roff(app.get_description()) << "\n"
      << ".SH GLOBAL OPTIONS\nThey may stand before or after the command.\n";
  options_of(out, app);
  out << ".SH COMMANDS\n";
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_group().empty()) continue;
    // Drops the seven characters of "Usage: ", so "Usage: lumahost info" leaves "lumahost info".
    // Trimming comes first, since a leading newline would shift the cut.
    out << ".SS \"" << roff(trimmed(format.make_usage(sub, "lumahost " + sub->get_name())).substr(7))
        << "\"\n" << roff(sub->get_description()) << "\n";
    options_of(out, *sub);
    note(out, note_of(*sub));
    examples(out, examples_of(*sub));
  }
  out << ".SH SETTINGS\nStored in the host's name-value store with --set NAME=VALUE, read as the "
         "system reads them; NAME:int=VALUE, NAME:real=VALUE and NAME:text=VALUE store that type "
         "as it stands. An OSENV.NAME not set so is the environment's variable NAME, as a text.\n";
  for (const KnownSetting& s : known_settings())
    out << ".TP\n.B " << roff(s.name) << "\n" << roff(s.description) << " (unset: "
        << roff(s.when_absent) << ").\n";
  out << ".SH SYSTEM OPTION TEXT\n" << roff(kOptionText) << "\n";
  out << ".SH EXIT STATUS\n";
  for (const auto& [status, meaning] : exit_statuses())
    out << ".TP\n.B " << status << "\n" << roff(meaning) << "\n";
  out << ".SH EXAMPLES\n";
  examples(out, examples_of(app));
  out << ".SH SEE ALSO\n.BR shuf (1),\n.BR dieharder (1);\nthe user guide, "
         "/usr/share/doc/lumashuf/docs/user\\-guide.md.\n";
  return out.str();
}

}  // namespace luma::tool
