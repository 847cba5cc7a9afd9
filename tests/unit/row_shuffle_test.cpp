// The table shuffle below lumahost: numbers as strtod reads them, the choice
// of columns from one CSV record of names, the survey's faults, and the
// shuffle of a table cut into parts at byte offsets (each part surveyed and
// shuffled apart, from the uniform its first row draws) giving the bytes of
// the table shuffled whole, through a Fisher-Yates permutation of the row
// over known uniforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "table/csv_scan.h"
#include "table/row_shuffle.h"

namespace {

using luma::table::Fault;
using luma::table::Position;
using luma::table::RowShuffler;
using luma::table::ShufflePlan;
using luma::table::Survey;

TEST(IsNumber, AsStrtodReadsTheWholeText) {
  const char* texts[] = {"1",   "-1",   "+1.5", ".5",    "5.",  "1e5",  "1E-5", "1e",  "e5",
                         ".",   "-",    "",     " 1",    "1 ",  "\t2",  "0x1A", "0x",  "inf",
                         "nan", "NaN(1)", "Infinity", "infx", "1,5", "1e+",  "--1", "+-1", "00",
                         "1.2.3", "North", "arm-A", "i", "n", "1e99999", "0x1p3"};
  for (const char* text : texts) {
    char* end = nullptr;
    std::strtod(text, &end);
    // When strtod converts nothing it leaves end at the start, so for the empty text *end is
    // already the terminator and the first test is what rejects it. Leading white space is
    // consumed, so " 1" counts as a number while "1 " does not; "1e" stops at the e and fails, and
    // "1e99999" overflows but is read to its end and passes.
    const bool whole = *text != '\0' && *end == '\0';
    EXPECT_EQ(luma::table::is_number(text), whole) << '"' << text << '"';
  }
  // The view holds two characters, the second a NUL. strtod would stop there and see a whole 1, so
  // is_number has to go by the view's length.
  EXPECT_FALSE(luma::table::is_number(std::string_view("1\0", 2)));
}

// The chosen indexes count from 0 and follow the order of the request, not of the header:
// "arm2,id" gives 2, 0. Positions inside an error text count from 1, so the two columns b at
// indexes 4 and 5 appear as 5, 6.
struct ChoiceCase {
  const char* columns;
  std::vector<size_t> chosen;
  const char* error;
  const char* unknown;
};

TEST(ChooseColumns, OneCsvRecordOfNames) {
  const std::vector<std::string> header = {"id", "arm, first", "arm2", " slot2", "b", "b", "x\"y"};
  const ChoiceCase cases[] = {
      {"arm2,id", {2, 0}, "", ""},
      {"\"arm, first\",arm2", {1, 2}, "", ""},
      {"\" slot2\"", {3}, "", ""},
      {"\"x\"\"y\"", {6}, "", ""},
      {"slot2", {}, "unknown column: \"slot2\"; did you mean \" slot2\"?", "slot2"},
      {"zzz", {}, "unknown column: \"zzz\"", "zzz"},
      {"arm2,", {}, "--columns: an empty column name in 'arm2,'", ""},
      {"b", {}, "--columns: the header names 2 columns \"b\" (columns 5, 6); a name must pick one column", ""},
      {"id,arm2,id", {}, "column named twice: \"id\"", ""},
      {"id,\"arm2", {}, "--columns: 'id,\"arm2' is not one CSV record of names (a quoted field is not closed at the end of the input)", ""},
      {"id\narm2", {}, "--columns: 'id\narm2' is not one CSV record of names", ""},
  };
  for (const ChoiceCase& c : cases) {
    const auto choice = luma::table::choose_columns(header, c.columns);
    EXPECT_EQ(choice.chosen, c.chosen) << c.columns;
    EXPECT_EQ(choice.error, c.error) << c.columns;
    EXPECT_EQ(choice.unknown, c.unknown) << c.columns;
  }
}

// The routines' forward Fisher-Yates steps over a row's cells, drawing from
// a known sequence of uniforms from a given one on.
class FisherYates final : public luma::table::RowPermutation {
 public:
  // The uniforms are held by reference, so the vector must outlive this object. The draw index
  // runs on from row to row, which is why one object has to serve consecutive rows.
  FisherYates(const std::vector<double>& uniforms, size_t first, std::optional<double> k)
      : uniforms_(uniforms), next_(first), k_(k) {}
  bool permute(std::span<std::string_view> cells) override {
    const size_t m = cells.size();
    // A fractional k is cut to whole steps, 2.5 to 2, and this must agree with uniforms_per_row or
    // a part would start at the wrong draw. k must not exceed the number of cells, or the swap
    // would index past the span.
    const size_t steps = k_ ? static_cast<size_t>(std::trunc(*k_)) : m;
    for (size_t i = 0; i < steps; ++i) {
      // With a uniform in [0, 1), t stays below m - i and i + t within the row. For m = 3, i = 1
      // and 0.6, the product 1.2 gives t = 1, so cells 1 and 2 change places. The last of m steps
      // swaps a cell with itself but still draws, so a full row uses exactly m uniforms.
      const auto t = static_cast<size_t>(uniforms_.at(next_++) * static_cast<double>(m - i));
      std::swap(cells[i], cells[i + t]);
    }
    return true;
  }
  size_t next() const { return next_; }

 private:
  const std::vector<double>& uniforms_;
  size_t next_;
  std::optional<double> k_;
};

std::vector<double> known_uniforms(size_t n) {
  std::mt19937_64 engine(12345);
  std::vector<double> u(n);
  // The top 53 bits fit a double exactly, so the scaled value is never rounded up to 1. The fixed
  // engine seed makes a shorter sequence a prefix of a longer one.
  for (double& x : u) x = static_cast<double>(engine() >> 11) * 0x1.0p-53;
  return u;
}

struct Header {
  size_t length;
  Position start;
  std::vector<std::string> names;
};

Header read_header(std::string_view table) {
  std::vector<luma::table::FieldSpan> fields;
  const auto scan = luma::table::scan_record(table, true, &fields);
  EXPECT_EQ(scan.what, luma::table::Scan::record);
  return {scan.length, Position{.next_row = 1, .next_line = 1 + luma::table::lines_taken(scan)},
          luma::table::column_names(table, fields)};
}

// The table surveyed and shuffled as a whole.
std::string shuffle_whole(const std::string& table, const std::string& columns,
                          std::optional<double> k, const std::vector<double>& uniforms,
                          std::optional<Fault>* fault = nullptr) {
  const Header h = read_header(table);
  const auto choice = luma::table::choose_columns(h.names, columns);
  EXPECT_EQ(choice.error, "");
  const std::string_view rows = std::string_view(table).substr(h.length);
  Survey survey(h.names.size(), choice.chosen, true, h.start);
  const size_t used = survey.read(rows, true);
  if (!survey.fault()) {
    EXPECT_EQ(used, rows.size());
  }
  if (fault) *fault = survey.fault();
  // The empty result marks a fault; a successful shuffle holds at least the header, so callers can
  // tell the two apart.
  if (survey.fault()) return "";
  const ShufflePlan plan = survey.plan(k);
  FisherYates permutation(uniforms, 0, k);
  RowShuffler shuffler(plan, permutation, h.start);
  std::string out = table.substr(0, h.length);
  EXPECT_EQ(shuffler.write(rows, true, &out), rows.size());
  EXPECT_FALSE(shuffler.fault());
  return out;
}

// The same table cut near each of `cuts`, as parts read apart would be:
// block summaries give each part its first record, row and line; the parts'
// surveys merged give the plan; each part draws from its own first uniform.
std::string shuffle_in_parts(const std::string& table, const std::string& columns,
                             std::optional<double> k, const std::vector<double>& uniforms,
                             std::vector<size_t> cuts) {
  const Header h = read_header(table);
  const auto choice = luma::table::choose_columns(h.names, columns);
  // The cuts passed in must be ascending, distinct and above 0, since each block runs from its cut
  // to the next one.
  cuts.insert(cuts.begin(), 0);
  std::vector<luma::table::BlockSummary> summaries;
  for (size_t b = 0; b < cuts.size(); ++b) {
    const size_t end = b + 1 < cuts.size() ? cuts[b + 1] : table.size();
    // Each block is also given the byte before it, or -1 at the start of the table. The cast keeps
    // bytes from 0x80 up positive, so that 0xFF cannot be mistaken for that -1.
    summaries.push_back(luma::table::summarize_block(
        std::string_view(table).substr(cuts[b], end - cuts[b]),
        cuts[b] == 0 ? -1 : static_cast<unsigned char>(table[cuts[b] - 1])));
  }
  // Whether a block opens inside a quoted field depends on the blocks before it, so the starts are
  // settled from all the summaries together, in order.
  const auto starts = luma::table::fix_starts(summaries);
  struct Part {
    std::string_view records;
    Position start;
  };
  std::vector<Part> parts;
  for (size_t b = 0; b < cuts.size(); ++b) {
    // A block in which no record starts makes no part; its bytes stay with the part before, whose
    // view reaches to the next part's beginning.
    if (starts[b].first_start == luma::table::BlockSummary::kNoStart) continue;
    size_t begin = cuts[b] + starts[b].first_start;
    // records_before counts the header too, so it is already the number of the next data row: the
    // header and one row before give 2.
    Position start{.next_row = starts[b].records_before, .next_line = starts[b].lines_before + 1};
    if (begin == 0) {  // the first part: its rows begin after the header
      begin = h.length;
      start = h.start;
    }
    // The previous part was opened to the end of the table and is now trimmed to where this one
    // begins. A cut inside the header makes both begin at h.length, which leaves the first part
    // empty.
    if (!parts.empty()) parts.back().records = std::string_view(table).substr(
        parts.back().records.data() - table.data(), begin - (parts.back().records.data() - table.data()));
    parts.push_back({std::string_view(table).substr(begin), start});
  }
  Survey whole(h.names.size(), choice.chosen, true, h.start);
  for (const Part& p : parts) {
    Survey part(h.names.size(), choice.chosen, true, p.start);
    EXPECT_EQ(part.read(p.records, true), p.records.size());
    whole.merge(part);
  }
  EXPECT_FALSE(whole.fault());
  const ShufflePlan plan = whole.plan(k);
  std::string out = table.substr(0, h.length);
  for (const Part& p : parts) {
    // Rows all draw the same number of uniforms, so the offset is a plain product: with k = 2.5 a
    // row takes 2, and a part starting at row 4 begins at uniform 6.
    FisherYates permutation(uniforms, (p.start.next_row - 1) * luma::table::uniforms_per_row(plan), k);
    RowShuffler shuffler(plan, permutation, p.start);
    EXPECT_EQ(shuffler.write(p.records, true, &out), p.records.size());
  }
  return out;
}

TEST(RowShuffle, KeepsEveryByteButTheMovedCells) {
  const std::vector<double> u = known_uniforms(64);
  // The header takes 14 bytes and "1," two more, so the first cell that may move is at offset 16.
  // The rows end differently, \r\n and \n, to show that endings are kept row by row.
  const std::string table = "\"id\",\"a\",b,c\r\n1,\"x\",\"y,z\",w\r\n2,,\"\"\"q\",v\n\n\r\n";
  const std::string out = shuffle_whole(table, "a,b,c", std::nullopt, u);
  // The header, the ids, the separators, the line endings and the blank
  // lines at the end as written; each row's three cells as written, moved.
  ASSERT_EQ(out.substr(0, 16), "\"id\",\"a\",b,c\r\n1,");
  EXPECT_EQ(out.substr(out.size() - 4), "\n\n\r\n");
  std::vector<std::string> first = {"\"x\"", "\"y,z\"", "w"};
  FisherYates replay(u, 0, std::nullopt);
  std::vector<std::string_view> cells(first.begin(), first.end());
  replay.permute(cells);
  EXPECT_EQ(out.substr(16, out.find("\r\n2,") - 16),
            std::string(cells[0]) + "," + std::string(cells[1]) + "," + std::string(cells[2]));
}

TEST(RowShuffle, PartsCutAnywhereGiveTheWholeTablesBytes) {
  std::mt19937_64 rng(7);
  const std::vector<double> u = known_uniforms(4096);
  // Quoted line breaks and two-byte characters let a cut fall inside a field, between \r and \n,
  // or within a character.
  const char* cells[] = {"a", "\"b,c\"", "\"d\r\ne\"", "\"f\ng\"", "", "\"\"\"\"", "\xC3\xA9t\xC3\xA9", "12"};
  for (int trial = 0; trial < 20; ++trial) {
    std::string table = "id,\"one\",two,three\n";
    const char* ending = trial % 2 ? "\r\n" : "\n";
    const size_t rows = 1 + rng() % 30;
    for (size_t r = 0; r < rows; ++r) {
      table += std::to_string(r);
      for (int c = 0; c < 3; ++c) table += std::string(",") + cells[rng() % std::size(cells)];
      table += ending;
    }
    if (trial % 3 == 0) table += "\n\n";
    const std::optional<double> k = trial % 4 == 1 ? std::optional<double>(2.5) : std::nullopt;
    const std::string whole = shuffle_whole(table, "one,two,three", k, u);
    ASSERT_FALSE(whole.empty());
    for (int split = 0; split < 10; ++split) {
      std::vector<size_t> cuts;
      // Offsets run from 1 to the last byte, as shuffle_in_parts adds 0 itself; sorting and
      // removing duplicates below meets its other conditions.
      for (size_t n = 1 + rng() % 6; n > 0; --n) cuts.push_back(1 + rng() % (table.size() - 1));
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      ASSERT_EQ(shuffle_in_parts(table, "one,two,three", k, u, cuts), whole)
          << testing::PrintToString(table);
    }
  }
}

TEST(RowShuffle, UniformsPerRow) {
  ShufflePlan plan{5, {1, 2, 3, 4}, {true, true, true, true}, std::nullopt};
  EXPECT_EQ(luma::table::uniforms_per_row(plan), 4u);
  plan.k = 2.9;
  EXPECT_EQ(luma::table::uniforms_per_row(plan), 2u);
}

struct FaultCase {
  const char* name;
  std::string table;
  const char* message;  // empty: no fault
};

TEST(Survey, FaultsNameTheirRowAndLine) {
  const FaultCase cases[] = {
      {"blank lines at the end", "a,b\n1,2\n\n\r\n", ""},
      {"blank line then a row", "a,b\n1,2\n\n3,4\n", "row 2 (line 3) has 1 field, the header 2"},
      {"blank lines then a row", "a,b\n1,2\n\n\r\n3,4\n", "row 2 (line 3) has 1 field, the header 2"},
      {"blank line then a malformed record", "a,b\n1,2\n\n3\"\n",
       "malformed CSV in t.csv (the record from line 4): a quote inside a field that does not start with one"},
      {"one column: a blank line is a row", "a\n1\n\n2\n", ""},
      {"ragged", "a,b\n1,2\n\"x\ny\",2,3\n4,5\n", "row 2 (line 3) has 3 fields, the header 2"},
      {"after a quoted line break", "a,b\n\"x\ny\",2\n3\n", "row 2 (line 4) has 1 field, the header 2"},
      {"malformed", "a,b\n1,2\n3,4\"\n", "malformed CSV in t.csv (the record from line 3): a quote inside a field that does not start with one"},
  };
  const std::vector<double> u = known_uniforms(64);
  for (const FaultCase& c : cases) {
    const Header h = read_header(c.table);
    const auto choice = luma::table::choose_columns(h.names, h.names.size() > 1 ? "a,b" : "a");
    const std::string_view rows = std::string_view(c.table).substr(h.length);
    Survey survey(h.names.size(), choice.chosen, true, h.start);
    survey.read(rows, true);
    EXPECT_EQ(survey.fault() ? survey.fault()->message("t.csv") : "", c.message) << c.name;
    // Cut after each byte, the survey's merged parts find the same fault.
    for (size_t cut = 1; cut < rows.size(); ++cut) {
      const size_t at = luma::table::record_start_at_or_after(rows, cut);
      Survey first(h.names.size(), choice.chosen, true, h.start);
      first.read(rows.substr(0, at), true);
      // The second survey learns just its starting row and line. When the cut follows a blank
      // line, its own rows look sound, so merge has to find the fault from what the first survey
      // ended with.
      const Position next{.next_row = first.position().next_row, .next_line = first.position().next_line};
      Survey second(h.names.size(), choice.chosen, true, next);
      second.read(rows.substr(at), true);
      first.merge(second);
      EXPECT_EQ(first.fault() ? first.fault()->message("t.csv") : "", c.message) << c.name << " cut " << cut;
    }
  }
}

TEST(Survey, AColumnIsNumbersWhenEveryCellIs) {
  // Column b fails because of the one cell x, although its other cell is 2; column c shows that a
  // quoted "2" counts as a number.
  const std::string table = "a,b,c\n1,x,\"2\"\n1.5,2,-3\n";
  const Header h = read_header(table);
  Survey survey(3, {0, 1, 2}, true, h.start);
  survey.read(std::string_view(table).substr(h.length), true);
  EXPECT_EQ(survey.plan(std::nullopt).numeric, (std::vector<bool>{true, false, true}));
  // With the third argument false, no column is reported as numeric, whatever its cells hold.
  Survey texts(3, {0, 1, 2}, false, h.start);
  texts.read(std::string_view(table).substr(h.length), true);
  EXPECT_EQ(texts.plan(std::nullopt).numeric, (std::vector<bool>{false, false, false}));
}

}  // namespace
