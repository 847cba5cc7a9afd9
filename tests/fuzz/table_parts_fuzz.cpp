// A table cut into parts and shuffled part by part, exactly as the Dask
// layer does it, against the same table shuffled in one run. The table is
// built from the fuzzed bytes by a small grammar of CSV: a header of
// distinct names, rows of cells that are empty, plain, numbers, quoted with
// separators, quotes, LF or CRLF inside, UTF-8 of every length, or long;
// rows ended by LF or CRLF, now and then a byte-order mark, blank lines at
// the end, a last row without its ending, or a row of another width. The
// columns chosen, RANDPERK's k, texts or classified columns, the method,
// seed and key, and the block size the table is cut at come from the bytes
// too.
//
// The parts: every block summarised apart, the parts cut where records
// start, each part's stream made at its first uniform (moved there by the
// library's advance, or for the methods that step through every word taken
// from one pass over the words), each part shuffled and surveyed in one
// pass into its place in the output, the surveys merged in order, and every
// part whose rows started at another word than the words before it took
// shuffled again from there. Properties: the merged survey finds what the
// whole one finds (a fault with the same message, the same kinds), and
// without a fault the output is byte for byte the single run's.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumashuf/random.hpp"
#include "table/parts.h"
#include "table/row_shuffle.h"
#include "table/stream_rows.h"
#include "tests/fuzz/require.h"

namespace {

using namespace luma::table;

constexpr int kMaxColumns = 6;
constexpr int kMaxRows = 24;
constexpr size_t kLongCell = 200;

// The methods that repeat their sequence, the only ones a table is cut for.
const std::vector<lumashuf::MethodInfo>& repeating_methods() {
  static const std::vector<lumashuf::MethodInfo> methods = [] {
    std::vector<lumashuf::MethodInfo> out;
    for (const lumashuf::MethodInfo& m : lumashuf::methods())
      if (m.deterministic()) out.push_back(m);
    return out;
  }();
  return methods;
}

// --- The grammar ------------------------------------------------------------

std::string utf8_character(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return "\xC3\xA9";                  // 2 bytes
    case 1: return "\xE6\x97\xA5";              // 3 bytes
    case 2: return "\xF0\x9F\x8E\xB2";          // 4 bytes
    default: return "\xEF\xBB\xBF";             // a byte-order mark inside a cell
  }
}

std::string cell(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: return "";
    case 1: return std::to_string(in.ConsumeIntegralInRange<int>(-999, 99999));
    case 2: return in.PickValueInArray({"1.5", "-0", "1e3", "0x10", ".5", "+7", "nan", "\"1,5\""});
    case 3: return "\"" + std::string(in.ConsumeIntegralInRange(0, 3), ',') + "a,b\"";
    case 4: return "\"two\nlines\"";
    case 5: return "\"cr\r\nlf\"";
    case 6: return "\"say \"\"hi\"\"\"";
    case 7: return utf8_character(in) + "x" + utf8_character(in);
    case 8: return "\"" + utf8_character(in) + ",\n" + utf8_character(in) + "\"";
    case 9: return std::string(in.ConsumeIntegralInRange<size_t>(1, kLongCell), 'w');
    case 10: return "\"\"";
    default: {
      // Plain letters from the bytes, without anything CSV reads.
      std::string word;
      const size_t n = in.ConsumeIntegralInRange<size_t>(1, 8);
      for (size_t i = 0; i < n; ++i) word += static_cast<char>('a' + in.ConsumeIntegralInRange(0, 25));
      return word;
    }
  }
}

struct Built {
  std::string table;
  std::vector<std::string> names;
};

Built build_table(FuzzedDataProvider& in) {
  Built b;
  const int columns = in.ConsumeIntegralInRange(1, kMaxColumns);
  const bool crlf_header = in.ConsumeBool();
  if (in.ConsumeIntegralInRange(0, 7) == 0) b.table += "\xEF\xBB\xBF";
  for (int c = 0; c < columns; ++c) {
    b.names.push_back("c" + std::to_string(c));
    const bool quoted = in.ConsumeIntegralInRange(0, 3) == 0;
    b.table += (c ? "," : "") + (quoted ? "\"" + b.names.back() + "\"" : b.names.back());
  }
  b.table += crlf_header ? "\r\n" : "\n";
  const int rows = in.ConsumeIntegralInRange(0, kMaxRows);
  for (int r = 0; r < rows; ++r) {
    // Now and then a row of another width, which both surveys refuse.
    const int width = in.ConsumeIntegralInRange(0, 31) == 0 ? in.ConsumeIntegralInRange(1, kMaxColumns + 1)
                                                            : columns;
    for (int c = 0; c < width; ++c) b.table += (c ? "," : "") + cell(in);
    const bool last = r + 1 == rows;
    if (!last || in.ConsumeIntegralInRange(0, 3) != 0) b.table += in.ConsumeBool() ? "\r\n" : "\n";
  }
  if (rows > 0 && in.ConsumeIntegralInRange(0, 5) == 0)
    b.table += std::string(in.ConsumeIntegralInRange(1, 3), '\n');
  return b;
}

// --- The two ways ------------------------------------------------------------

struct Request {
  ColumnChoice choice;
  std::optional<double> k;
  bool classify = true;
  StreamOrigin origin;
};

// A file of the bytes, for the parts' reads by offset.
int file_of(const std::string& bytes) {
  const int fd = memfd_create("table_parts_fuzz", 0);
  if (fd < 0) std::abort();
  if (!bytes.empty() && ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  return fd;
}

std::string contents(int fd) {
  std::string out(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  if (!out.empty() && ::pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
    std::abort();
  return out;
}

struct Outcome {
  std::optional<Fault> fault;
  std::string kinds;   // kinds_error of the plan the survey leads to
  std::string written;
};

// One run over the whole table, as one process makes it: a survey, then
// every row permuted by one stream from its start.
Outcome single_run(const std::string& table, const TableHead& head, const Request& r,
                   const std::vector<std::string>& names) {
  Outcome o;
  const std::string_view rows = std::string_view(table).substr(head.size());
  Survey survey(names.size(), r.choice.chosen, r.classify, head.rows_start());
  survey.read(rows, true);
  o.fault = survey.fault();
  const ShufflePlan plan = survey.plan(r.k);
  o.kinds = kinds_error(names, plan);
  if (o.fault) return o;
  lumashuf::Stream stream = part_stream(r.origin, 0);
  StreamPermutation permutation(stream, r.k);
  RowShuffler shuffler(plan, permutation, head.rows_start());
  o.written = table.substr(0, head.size());
  REQUIRE(shuffler.write(rows, true, &o.written) == rows.size() && !shuffler.fault(),
          "the single run stopped at row %llu",
          static_cast<unsigned long long>(shuffler.position().next_row));
  return o;
}

// The table cut at blocks of block_size bytes, as the Dask layer cuts and
// shuffles it.
Outcome in_parts(int fd, uint64_t size, const TableHead& head, const Request& r,
                 const std::vector<std::string>& names, uint64_t block_size) {
  Outcome o;
  std::string error;
  std::vector<BlockSummary> blocks;
  for (uint64_t at = 0; at < size; at += block_size) {
    blocks.emplace_back();
    REQUIRE(summarize_range(fd, at, std::min(at + block_size, size), &blocks.back(), &error),
            "block at %llu: %s", static_cast<unsigned long long>(at), error.c_str());
  }
  const std::vector<TablePart> parts = cut_parts(blocks, block_size, size, head);
  const ShufflePlan plan = Survey(names.size(), r.choice.chosen, r.classify, head.rows_start()).plan(r.k);

  const int out = memfd_create("table_parts_fuzz_out", 0);
  if (out < 0) std::abort();
  std::string bytes_of_head(head.size(), '\0');
  if (head.size() > 0 && ::pread(fd, bytes_of_head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
    std::abort();
  if (::pwrite(out, bytes_of_head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) std::abort();

  std::vector<uint64_t> first_words, words(parts.size()), rows(parts.size());
  for (const TablePart& part : parts) first_words.push_back(uniforms_before(part, plan));
  // The methods that step through every word take each part's state from
  // one pass; the others move the origin's stream on, as part_stream does
  // (here a copy of one made once: making a stream costs more than moving
  // it, and the first part's is part_stream's own).
  const bool by_steps = advances_word_by_word(r.origin.method);
  const lumashuf::Stream origin = part_stream(r.origin, 0);
  auto stream_at = [&](const std::vector<uint64_t>& at) {
    std::vector<lumashuf::Stream> streams;
    if (by_steps) {
      for (const std::vector<std::byte>& state : states_at(r.origin, at)) streams.push_back(part_stream(r.origin, state));
    } else {
      for (uint64_t w : at) {
        streams.push_back(origin);
        streams.back().advance(w);
      }
    }
    return streams;
  };

  std::optional<Survey> merged;
  {
    std::vector<lumashuf::Stream> streams = stream_at(first_words);
    for (size_t i = 0; i < parts.size(); ++i) {
      Survey survey(names.size(), r.choice.chosen, r.classify, parts[i].start);
      StreamPartShuffle shuffled;
      const bool done =
          shuffle_part_with_stream(fd, parts[i], plan, streams[i], out, &shuffled, &error, &survey);
      REQUIRE(done || survey.fault(), "part %zu: %s", i, error.c_str());
      words[i] = shuffled.words;
      rows[i] = shuffled.rows;
      if (!merged) {
        merged = survey;
      } else {
        merged->merge(survey);
      }
    }
  }
  if (!merged) merged.emplace(names.size(), r.choice.chosen, r.classify, head.rows_start());
  o.fault = merged->fault();
  o.kinds = kinds_error(names, merged->plan(r.k));
  if (!o.fault) {
    // The parts whose rows began at another word than the words before them took.
    uint64_t exact = 0;
    std::vector<size_t> again;
    std::vector<uint64_t> again_at;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (rows[i] > 0 && first_words[i] != exact) {
        again.push_back(i);
        again_at.push_back(exact);
      }
      exact += words[i];
    }
    std::vector<lumashuf::Stream> streams = stream_at(again_at);
    for (size_t j = 0; j < again.size(); ++j) {
      StreamPartShuffle shuffled;
      REQUIRE(shuffle_part_with_stream(fd, parts[again[j]], plan, streams[j], out, &shuffled, &error),
              "part %zu again: %s", again[j], error.c_str());
    }
    o.written = contents(out);
  }
  ::close(out);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Built built = build_table(in);

  Request r;
  std::string columns;
  const int chosen = in.ConsumeIntegralInRange(1, static_cast<int>(built.names.size()));
  std::vector<bool> taken(built.names.size());
  for (int i = 0; i < chosen; ++i) {
    size_t c = in.ConsumeIntegralInRange<size_t>(0, built.names.size() - 1);
    while (taken[c]) c = (c + 1) % built.names.size();
    taken[c] = true;
    columns += (i ? "," : "") + built.names[c];
  }
  r.choice = choose_columns(built.names, columns);
  REQUIRE(r.choice.error.empty(), "%s", r.choice.error.c_str());
  if (chosen > 1 && in.ConsumeIntegralInRange(0, 3) == 0)
    r.k = in.ConsumeIntegralInRange(1, chosen - 1);
  r.classify = in.ConsumeBool();
  const auto& methods = repeating_methods();
  const lumashuf::MethodInfo& method = methods[in.ConsumeIntegralInRange<size_t>(0, methods.size() - 1)];
  r.origin.method = method.name;
  r.origin.seed = in.ConsumeIntegralInRange<uint64_t>(1, method.max_seed);
  r.origin.key = method.takes_key() ? in.ConsumeIntegralInRange<uint64_t>(0, 1023) : 0;
  // Blocks of a few bytes cut records everywhere; larger ones leave parts
  // of many rows, and one block the whole table.
  const uint64_t block = in.ConsumeIntegralInRange(0, 2) == 0
                             ? in.ConsumeIntegralInRange<uint64_t>(1, 16)
                             : in.ConsumeIntegralInRange<uint64_t>(1, built.table.size() + 1);

  TableHead head;
  std::string error;
  if (read_head(built.table, true, "t", &head, &error) != HeadRead::done) return 0;
  const std::vector<std::string> names = column_names(head.text, head.fields);
  REQUIRE(names == built.names, "the header reads as %zu names", names.size());

  const Outcome whole = single_run(built.table, head, r, names);
  const int fd = file_of(built.table);
  {
    const Outcome parts = in_parts(fd, built.table.size(), head, r, names, block);
    REQUIRE(parts.fault.has_value() == whole.fault.has_value(), "blocks of %llu: %s a fault",
            static_cast<unsigned long long>(block), parts.fault ? "only the parts find" : "the parts miss");
    if (whole.fault) {
      REQUIRE(parts.fault->message("t") == whole.fault->message("t"), "blocks of %llu: %s, whole: %s",
              static_cast<unsigned long long>(block), parts.fault->message("t").c_str(),
              whole.fault->message("t").c_str());
    } else {
      REQUIRE(parts.kinds == whole.kinds, "blocks of %llu: kinds '%s', whole '%s'",
              static_cast<unsigned long long>(block), parts.kinds.c_str(), whole.kinds.c_str());
      REQUIRE(parts.written == whole.written,
              "%s seed %llu, blocks of %llu: the parts wrote other bytes", r.origin.method.c_str(),
              static_cast<unsigned long long>(r.origin.seed), static_cast<unsigned long long>(block));
    }
  }
  ::close(fd);
  return 0;
}
