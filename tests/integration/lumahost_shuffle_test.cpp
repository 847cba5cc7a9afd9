// lumahost shuffle as a user runs it on small tables: each row is exactly
// the routine's permutation, even of cells that are equal as values, each
// cell moving as it was written; every record, quote, line ending, blank
// line at the end and byte-order mark comes back, whether the table is a
// file, standard input from a file or from a pipe; bad tables and bad column
// names are refused with a message that names them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

using luma::test::Outcome;

Outcome lumahost(const std::string& arguments) { return luma::test::run_shell("LUMAHOST " + arguments); }

std::string table_file(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + "/lumahost_shuffle_" + name + ".csv";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct PermutationCase {
  const char* name;
  const char* routine;   // randperm or randperk with its K, over the letters a b c d
  const char* shuffle;   // the shuffle options
  std::vector<std::string> cells;  // the cells of columns a, b, c and d
};

void PrintTo(const PermutationCase& c, std::ostream* os) { *os << c.name; }

class ShufflePermutation : public ::testing::TestWithParam<PermutationCase> {};

// Cells that the routine would take for equal (1, 1.0, 01; x and x padded)
// still go where its permutation sends them: the same seed permutes the
// letters a b c d on the command line the same way.
TEST_P(ShufflePermutation, IsTheRoutinesPermutationOfTheCells) {
  const PermutationCase& c = GetParam();
  std::string row = "7";
  for (const std::string& cell : c.cells) row += "," + cell;
  const std::string file = table_file(c.name, "id,a,b,c,d\n" + row + "\n");
  bool moved = false;
  for (int seed = 1; seed <= 6; ++seed) {
    const std::string option = "--option rngseed=" + std::to_string(seed) + " ";
    const Outcome letters = lumahost(option + c.routine + " a b c d");
    ASSERT_EQ(letters.status, 0) << letters.err;
    std::string expected = "id,a,b,c,d\n7";
    for (const std::string& letter : words(letters.out)) expected += "," + c.cells[letter[0] - 'a'];
    const Outcome shuffled = lumahost(option + "shuffle " + c.shuffle + " --columns a,b,c,d " + file);
    ASSERT_EQ(shuffled.status, 0) << shuffled.err;
    EXPECT_EQ(shuffled.out, expected + "\n") << "seed " << seed;
    moved |= shuffled.out != "id,a,b,c,d\n" + row + "\n";
  }
  EXPECT_TRUE(moved) << "no seed moved any cell";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShufflePermutation,
    ::testing::Values(
        PermutationCase{"equal_numbers", "randperm", "", {"1", "1.0", "01", "+1"}},
        PermutationCase{"padded_texts", "randperm", "", {"x", "x ", "x  ", " x"}},
        PermutationCase{"numbers_as_texts", "randperm", "--text-columns", {"1", "1.0", "01", "+1"}},
        PermutationCase{"randperk", "randperk 2", "--k 2", {"1", "1.0", "01", "+1"}},
        PermutationCase{"quoted_cells", "randperm", "--text-columns",
                        {"\"1\"", "1", "\"a,b\"", "\"\"\"\""}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct RecordCase {
  const char* name;
  std::string input;
  const char* columns;  // as the shell reads them
  std::string output;   // empty: the input as it was
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ShuffleRecords : public ::testing::TestWithParam<RecordCase> {};

// The chosen cells of each row are equal, so that whatever the permutation
// the table must come back byte for byte; and a shuffle of the shuffle
// gives it back again.
TEST_P(ShuffleRecords, ComeBackAsTheyWere) {
  const RecordCase& c = GetParam();
  const std::string expected = c.output.empty() ? c.input : c.output;
  const std::string file = table_file(c.name, c.input);
  const std::string command = std::string("--option rngseed=3 shuffle --columns ") + c.columns;
  const Outcome once = lumahost(command + " " + file);
  ASSERT_EQ(once.status, 0) << once.err;
  EXPECT_EQ(once.out, expected);
  const Outcome twice = lumahost(command + " " + file + " | LUMAHOST " + command);
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShuffleRecords,
    ::testing::Values(
        RecordCase{"crlf_inside_a_quoted_field", "id,a,b\n\"x\r\ny\",1,1\n2,1,1\n", "a,b", ""},
        RecordCase{"crlf_file", "id,a,b\r\n1,1,1\r\n2,1,1\r\n", "a,b", ""},
        RecordCase{"cr_file", "id,a,b\r1,1,1\r", "a,b", ""},
        RecordCase{"mixed_endings_and_none_at_the_end", "id,a,b\r\n1,1,1\n2,1,1", "a,b", ""},
        RecordCase{"byte_order_mark", "\xEF\xBB\xBFid,a\n1,1\n", "id,a", ""},
        RecordCase{"mark_bytes_inside_a_first_quoted_field", "\"\xEF\xBB\xBFid\",a\n1,1\n",
                   "a", ""},
        RecordCase{"one_column_with_a_blank_line", "a\n1\n\n2\n", "a", ""},
        RecordCase{"a_blank_line_at_the_end", "a,b\n1,1\n\n", "a,b", ""},
        RecordCase{"blank_lines_at_the_end", "a,b\r\n1,1\r\n\r\n\n\r", "a,b", ""},
        RecordCase{"header_and_a_blank_line", "a,b\n\n", "a,b", ""},
        RecordCase{"quotes_as_written", "\"a\",\"b\",c\n\"1\",\"1\",\"x\"\"y\"\n", "a,b", ""},
        RecordCase{"a_name_with_a_comma", "\"arm, first\",arm2,id\nA,A,1\n",
                   "'\"arm, first\",arm2'", ""},
        RecordCase{"one_column_empty_cell", "a\n\"\"\n\"\"\r\n", "a", ""},
        RecordCase{"header_only", "id,a,b\n", "a,b", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct RefusalCase {
  const char* name;
  std::string input;
  const char* arguments;
  int status;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ShuffleRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ShuffleRefusal, SaysWhyAndWritesNothing) {
  const RefusalCase& c = GetParam();
  const std::string file = table_file(c.name, c.input);
  const Outcome run = lumahost(std::string("--option rngseed=3 shuffle ") + c.arguments + " " + file);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShuffleRefusal,
    ::testing::Values(
        RefusalCase{"blank_line_in_two_columns", "a,b\n1,2\n\n3,4\n", "--columns a,b", 2,
                    "lumahost: row 2 (line 3) has 1 field, the header 2\n"},
        RefusalCase{"empty_name_last", "a,b,c\n1,2,3\n", "--columns b,c,", 2,
                    "lumahost: --columns: an empty column name in 'b,c,'\n"},
        RefusalCase{"empty_name_first", ",b,c\n1,2,3\n", "--columns ,b,c", 2,
                    "lumahost: --columns: an empty column name in ',b,c'\n"},
        RefusalCase{"name_twice_in_the_header", "a,b,b\n1,2,3\n", "--columns a,b", 2,
                    "lumahost: --columns: the header names 2 columns \"b\" (columns 2, 3); a name "
                    "must pick one column\n"},
        RefusalCase{"unknown_name", "a,b\n1,2\n", "--columns a,zzz", 2,
                    "lumahost: unknown column: \"zzz\"\n"},
        RefusalCase{"unknown_name_near_one", "slot1,slot2\n1,2\n", "--columns 'slot1, slot2'", 2,
                    "lumahost: unknown column: \" slot2\"; did you mean \"slot2\"?\n"},
        RefusalCase{"columns_not_csv", "a,b\n1,2\n", "--columns '\"a'", 2,
                    "lumahost: --columns: '\"a' is not one CSV record of names"},
        RefusalCase{"numbers_and_texts", "id,a,b,c\n1,x,2,3\n", "--columns a,b,c", 1,
                    "lumahost: numbers (columns \"b\", \"c\") and texts (column \"a\") cannot "
                    "change places; --text-columns passes every chosen column as texts\n"},
        RefusalCase{"a_number_column_with_one_text", "a,b\n1,2\n3,x\n4,5\n", "--columns a,b", 1,
                    "lumahost: numbers (column \"a\") and texts (column \"b\") cannot"},
        RefusalCase{"no_header", "", "--columns a", 2, "lumahost: the table has no header row\n"},
        RefusalCase{"unclosed_quote", "a,b\n\"x,1\n", "--columns a,b", 2,
                    "lumahost: malformed CSV in "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A table of one and a half megabytes, read a megabyte at a time (from a
// pipe, as the pipe gives it), so that records lie across a chunk's end:
// cells that hold line breaks, quotes and commas, rows of both line
// endings. The chosen cells of a row are equal, so it must come back byte
// for byte from a file, from standard input that is a file, and from a pipe
// (which is copied aside for the second pass).
TEST(ShuffleInput, ALargeTableComesBackAsItWasFromFileAndPipe) {
  std::string table = "id,a,b,c\r\n";
  const char* cells[] = {"x", "\"line\nbreak\"", "\"q\"\"uote\"", "\"a,b\"", "\"\r\n\"", ""};
  for (int r = 0; table.size() < (size_t{3} << 19); ++r) {
    const std::string cell = cells[r % 6];
    table += std::to_string(r) + "," + cell + "," + cell + "," + cell + (r % 5 ? "\n" : "\r\n");
  }
  const std::string file = table_file("large", table);
  for (const std::string& input : {file, "< " + file, "- < " + file}) {
    const Outcome run = lumahost("--option rngseed=9 shuffle --columns c,a,b " + input);
    ASSERT_EQ(run.status, 0) << input << ": " << run.err;
    EXPECT_TRUE(run.out == table) << input;
  }
  const Outcome piped = lumahost("--option rngseed=9 shuffle --columns c,a,b < " + file +
                                 " | cat | LUMAHOST --option rngseed=9 shuffle --columns c,a,b");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == table);
}

// A record of megabytes is held about twice, as the reader's window and
// as the row written, and not once more for every copy of its cells: the
// peak resident memory beyond that of a small table's run stays within
// 2.25 times the record, cells of text and of numbers, from a file and
// from a pipe.
TEST(ShuffleInput, ALongRecordIsHeldAboutTwice) {
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the sanitizers' own memory is counted";
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "under memcheck";
  if (std::system("test -x /usr/bin/time") != 0) GTEST_SKIP() << "no /usr/bin/time";
  constexpr size_t kCell = size_t{24} << 20;
  const std::string record = std::string(kCell, 'x') + ",y,1\n";
  const std::string file = table_file("long_record", "a,b,n\n" + record);
  const std::string small = table_file("short_record", "a,b,n\nx,y,1\n");
  auto peak_kb = [](const std::string& arguments) -> long {
    const Outcome run = luma::test::run_shell("/usr/bin/time -f %M LUMAHOST --option rngseed=3 shuffle " +
                                              arguments + " | wc -c");
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t last = run.err.find_last_not_of('\n');
    const size_t line = run.err.rfind('\n', last);
    return std::atol(run.err.c_str() + (line == std::string::npos ? 0 : line + 1));
  };
  for (const char* options : {"--text-columns --columns a,b ", "--columns b,a ", "--columns n,b "}) {
    SCOPED_TRACE(options);
    const long base = peak_kb(std::string(options) + small);
    for (const std::string& input : {file, "< " + file, "- < " + file}) {
      const long held = peak_kb(std::string(options) + input) - base;
      EXPECT_LT(held * 1024.0, 2.25 * static_cast<double>(record.size())) << input << ": " << held << " KB";
    }
  }
}

TEST(ShuffleInput, ADirectoryIsNamedWithTheReason) {
  const Outcome run = lumahost("shuffle --columns a " + testing::TempDir());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("lumahost: cannot read " + testing::TempDir() + ": Is a directory"),
            std::string::npos)
      << run.err;
}

}  // namespace
