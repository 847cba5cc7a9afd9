// lumahost shuffle: chosen columns of a CSV table permuted within each row by
// one CALL of RANDPERM (or RANDPERK) per row, through one argument list that
// serves every row, as a host's CALL statement does. The table streams
// through the row shuffle of table/ twice, a chunk at a time: a survey, then
// the shuffle, so that a bad table is refused before anything is written. An
// input that cannot be read twice (a pipe) is copied aside as it is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interface/status.h"
#include "table/csv_scan.h"
#include "table/row_shuffle.h"
#include "tools/argument_list.h"
#include "tools/numbers.h"
#include "tools/routine_call.h"
#include "tools/routine_seed.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

constexpr size_t kOutputBlock = size_t{1} << 20;

struct ShuffleOptions {
  RoutineSeed seed;
  std::string columns;
  std::optional<double> k;
  bool text_columns = false;
  bool quiet = false;
  bool show_vars = false;
  std::string file;
};

// The table's input, open for two passes.
struct Input {
  std::string name;
  int fd = -1;
  bool owned = false;
  off_t start = 0;  // where the table starts in fd
  int copy = -1;    // the copy aside, when fd cannot be read again
  ~Input() {
    if (owned) ::close(fd);
    if (copy >= 0) ::close(copy);
  }
};

bool open_input(const std::string& file, Input* in, std::string* error) {
  in->name = file.empty() || file == "-" ? "standard input" : file;
  if (file.empty() || file == "-") {
    in->fd = STDIN_FILENO;
  } else {
    in->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in->fd < 0) {
      *error = "cannot open " + file + ": " + std::strerror(errno);
      return false;
    }
    in->owned = true;
  }
  struct stat st;
  if (::fstat(in->fd, &st) == 0 && S_ISREG(st.st_mode)) {
    in->start = ::lseek(in->fd, 0, SEEK_CUR);
    if (in->start >= 0) return true;
  }
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/lumahost-shuffle-XXXXXX";
  in->copy = ::mkstemp(path.data());
  if (in->copy < 0) {
    *error = "cannot keep a copy of " + in->name + " in " + path + ": " + std::strerror(errno);
    return false;
  }
  ::unlink(path.c_str());
  return true;
}

// The descriptor the second pass reads, at the table's start.
int rewind_input(const Input& in) {
  const int fd = in.copy >= 0 ? in.copy : in.fd;
  ::lseek(fd, in.copy >= 0 ? 0 : in.start, SEEK_SET);
  return fd;
}

// Reads the byte-order mark and the header record from the window's start.
bool read_header(table::ChunkReader& reader, const Input& in, table::TableHead* head,
                 std::string* error) {
  for (;;) {
    switch (table::read_head(reader.window(), reader.at_end(), in.name, head, error)) {
      case table::HeadRead::done: reader.take(head->size()); return true;
      case table::HeadRead::failed: return false;
      case table::HeadRead::more: break;
    }
    if (!reader.fill(error)) {
      *error = "cannot read " + in.name + ": " + *error;
      return false;
    }
  }
}

// A pass of table::run_pass, its read errors naming the input.
template <class Step, class Stopped>
bool run_pass(table::ChunkReader& reader, const Input& in, Step step, Stopped stopped,
              std::string* error) {
  if (table::run_pass(reader, step, stopped, error)) return true;
  *error = "cannot read " + in.name + ": " + *error;
  return false;
}

// After the routine's own message that arguments are of different kinds:
// which columns those were, and the way out.
void explain_kinds(const std::vector<std::string>& header, const table::ShufflePlan& plan) {
  const std::string why = table::kinds_error(header, plan);
  if (!why.empty()) std::cerr << "lumahost: " << why << "\n";
}

// The row permutation of lumahost: one CALL per row through one argument
// list. Each place holds the number of its cell in the row, for text
// columns too (a number cannot carry its spelling, 1, 1.0 and 01 being one
// number, and a cell need not be copied into the list to be moved); what
// comes back in each place says whose cell it now holds, and that cell is
// written as it stands. The routine's exchanges depend on the values' kinds
// alone, never on what they hold, so each row is exactly the routine's
// permutation of its cells, and memory holds a cell once, however long it
// is. A plan whose chosen columns are of both kinds gives its text places
// an empty text, so that the routine refuses the row with its own message,
// as it refuses any list of both kinds.
class RoutinePermutation final : public table::RowPermutation {
 public:
  RoutinePermutation(Session& session, const table::ShufflePlan& plan)
      : session_(session),
        first_(plan.k ? 1 : 0),
        list_(0, &session.host),
        routine_(find_routine(session, plan.k ? "RANDPERK" : "RANDPERM")) {
    if (plan.k) list_.add_number(*plan.k);
    const bool one_kind = std::count(plan.numeric.begin(), plan.numeric.end(), true) == 0 ||
                          std::count(plan.numeric.begin(), plan.numeric.end(), false) == 0;
    HostValueAllocator* allocator = nullptr;
    for (size_t place = 0; place < plan.chosen.size(); ++place) {
      if (one_kind || plan.numeric[place]) {
        list_.add_number(static_cast<double>(place));
      } else {
        if (!allocator) allocator = session.host.make_value_allocator();
        list_.add_varying("", 0, allocator);
      }
    }
    for (size_t place = 0; place < plan.chosen.size(); ++place) {
      const bool number = one_kind || plan.numeric[place];
      numbers_.push_back(number ? list_.entry(where(place)).value : nullptr);
    }
  }

  bool permute(std::span<std::string_view> cells) override {
    given_.assign(cells.begin(), cells.end());
    // The routines exchange what the entries point to, never the entries:
    // each place's number is found where it was, and is set to its own
    // place again before every CALL.
    for (size_t place = 0; place < cells.size(); ++place) {
      if (!numbers_[place]) continue;
      const auto value = static_cast<double>(place);
      std::memcpy(numbers_[place], &value, sizeof value);
    }
    const CallOutcome outcome = call_routine(session_, routine_, list_.get());
    status_ = outcome.status;
    if (outcome.failed()) return false;
    for (size_t place = 0; place < cells.size(); ++place) {
      const std::optional<size_t> from = source_of(place, cells.size());
      if (!from) {
        std::cerr << "lumahost: the routine gave back a value no cell had\n";
        return false;
      }
      cells[place] = given_[*from];
    }
    return true;
  }

  uint32_t status() const { return status_; }

 private:
  int32_t where(size_t place) const { return first_ + static_cast<int32_t>(place); }

  // The place whose cell the number at `place` now names.
  std::optional<size_t> source_of(size_t place, size_t count) const {
    if (!numbers_[place]) return std::nullopt;
    double from;
    std::memcpy(&from, numbers_[place], sizeof from);
    if (!(from >= 0 && from < static_cast<double>(count))) return std::nullopt;
    return static_cast<size_t>(from);
  }

  Session& session_;
  const int32_t first_;
  ArgumentList list_;
  const Routine routine_;
  std::vector<void*> numbers_;  // by place: its number, or none (a text place)
  std::vector<std::string_view> given_;
  uint32_t status_ = 0;
};

int shuffle_table(Session& session, const ShuffleOptions& o) {
  Input in;
  std::string error;
  if (!open_input(o.file, &in, &error)) return usage_error(error);

  // The survey, which also copies aside an input that cannot be read again.
  // Its reader, which holds the longest record read, is let go before the
  // shuffle's reader fills.
  std::optional<table::ChunkReader> first_pass(std::in_place, in.fd);
  if (in.copy >= 0) first_pass->copy_to(in.copy);
  table::TableHead header;
  if (!read_header(*first_pass, in, &header, &error)) return usage_error(error);
  const std::vector<std::string> names = table::column_names(header.text, header.fields);
  const table::ColumnChoice choice = table::choose_columns(names, o.columns);
  if (!choice.error.empty()) return usage_error(choice.error);
  if (const std::string why = table::k_error(o.k, choice.chosen.size()); !why.empty())
    return usage_error(why);
  const table::Position start = header.rows_start();
  table::Survey survey(names.size(), choice.chosen, !o.text_columns, start);
  if (!run_pass(*first_pass, in, [&](std::string_view text, bool final) { return survey.read(text, final); },
                [&] { return survey.fault().has_value(); }, &error))
    return usage_error(error);
  first_pass.reset();
  if (survey.fault()) return usage_error(survey.fault()->message(in.name));
  const table::ShufflePlan plan = survey.plan(o.k);

  // The shuffle. Nothing is written before the first row's CALL has passed
  // the routine's check of the argument list.
  table::ChunkReader second_pass(rewind_input(in));
  table::TableHead again;
  if (!read_header(second_pass, in, &again, &error)) return usage_error(error);
  std::string out = (again.byte_order_mark ? std::string(table::kByteOrderMark) : "") + again.text;
  RoutinePermutation permutation(session, plan);
  table::RowShuffler shuffler(plan, permutation, start);
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
    if (out.capacity() > 4 * kOutputBlock) out.shrink_to_fit();  // after a long record
    return !output_failed();
  };
  bool writing = true;
  const bool read = run_pass(
      second_pass, in,
      [&](std::string_view text, bool final) {
        // The rows written are as long as the records read: room for them
        // at once, where growing by doubling would hold a long record twice.
        if (out.capacity() < out.size() + text.size()) out.reserve(out.size() + text.size());
        return shuffler.write(text, final, &out);
      },
      [&] {
        if (shuffler.fault()) return true;
        if (out.size() >= kOutputBlock && shuffler.rows_permuted() > 0) writing = flush();
        return !writing;
      },
      &error);
  if (!writing) return 0;  // closing the output reports it
  if (!read) return usage_error(error);
  if (const auto& fault = shuffler.fault()) {
    if (fault->kind != table::Fault::Kind::refused) {
      std::cerr << "lumahost: " << in.name << " changed while it was read: "
                << fault->message(in.name) << "\n";
      return 1;
    }
    if (permutation.status() == hxnr::kRoutineCheckFailed) explain_kinds(names, plan);
    const bool rows_before = shuffler.rows_permuted() > 0;
    if (rows_before) flush();
    std::cerr << "lumahost: " << fault->message(in.name)
              << (rows_before ? "; the rows before it have been written" : "") << "\n";
    return 1;
  }
  flush();
  return 0;
}

// The table goes to standard output, so the status variables go to
// standard error, once the routines have published them.
void show_status_variables(Session& session) {
  for (const char* name : {"SYSRANDOM", "SYSRANEND"}) {
    const auto value = session.host.character_variable(name);
    if (value) std::fprintf(stderr, "%s=%s\n", name, value->c_str());
  }
}

int run_shuffle(Session& session, const ShuffleOptions& o) {
  if (const int status = give_seed(session, o.seed)) return status;
  session.quiet = o.quiet;
  session.show_automatic_seed = true;
  session.shows_vars = o.show_vars;
  const int status = shuffle_table(session, o);
  if (o.show_vars) show_status_variables(session);
  return status;
}

Subcommand shuffle_command("shuffle", "Permute chosen columns of a CSV table within each row",
                           [](CLI::App& sub) {
  auto o = std::make_shared<ShuffleOptions>();
  o->seed.declare(sub);
  sub.add_option("--columns", o->columns,
                 "Names of the columns to permute, as one CSV record (\"a, b\",c names two)")
      ->required();
  sub.add_option("--k", o->k,
                 "Choose K values into the first K chosen columns (RANDPERK); K a whole number "
                 "from 1 to the number of chosen columns")
      ->type_name("K")
      ->transform(whole_number(1, INT_MAX));
  sub.add_flag("--text-columns", o->text_columns, "Pass every chosen column as texts");
  sub.add_flag("--quiet", o->quiet, "Show neither the automatic seed nor the library's notes");
  sub.add_flag("--show-vars", o->show_vars,
               "Print the status variables SYSRANDOM and SYSRANEND on standard error after the "
               "table");
  sub.add_option("FILE", o->file, "CSV file with a header row (standard input when absent or -)");
  set_examples(sub, {"lumahost --set OSENV.ZOV_RNG_METHOD=MT32 shuffle --seed 20261223 "
                     "--columns slot1,slot2,slot3,slot4 arms.csv"});
  return Action([o](Session& session) { return run_shuffle(session, *o); });
});

}  // namespace
}  // namespace luma::tool
