// lumashuf::shuffle_csv, the table shuffle the C++ package installs: the
// file it writes is byte for byte what `lumahost shuffle` writes with the
// routines' stream in the same state, for tables of every kind of cell;
// the stream goes on after the rows' uniforms; and what it refuses it
// refuses before the destination or the stream change, naming the fault.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "lumashuf/random.hpp"
#include "lumashuf/table.hpp"
#include "tests/support/command.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CRLF and the other bytes as they are, which the byte comparisons rely on. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Column
// lists with double quotes, commas and spaces pass through unchanged.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A fresh directory per test, removed with its contents at the end. Since nothing else writes
// there, the tests can count its entries to detect leftover files.
class Folder {
 public:
  Folder() {
    std::string name = testing::TempDir() + "/random_table_XXXXXX";
    // mkdtemp replaces the X's in name's own buffer, so name holds the created path once the
    // condition has been evaluated.
    path_ = ::mkdtemp(name.data()) ? name : "";
  }
  ~Folder() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path file(const std::string& name, const std::string& bytes) const {
    const fs::path p = path_ / name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct TableCase {
  const char* name;
  std::string bytes;
  const char* columns;
  // Counted by hand, since a quoted name may hold a comma: "name, full",a,b,c is 4 columns, not 5.
  // It gives the uniforms per row when k is not set.
  std::size_t places;  // the columns it names
  std::optional<std::size_t> k;
  bool text_columns;
  std::vector<std::pair<const char*, uint64_t>> streams;  // method, seed
};

// GoogleTest finds this by argument lookup and prints the case's name in place of a dump of its
// bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

std::vector<TableCase> table_cases() {
  return {
      {"quoted_separators_and_breaks",
       "id,\"name, full\",a,b,c\n1,\"Smith, J\",\"x,y\",\"two\nlines\",\n2,Ng,,\"\"\"q\"\"\",z\n"
       "3,\"a\nb\nc\",p,q,r\n",
       "\"name, full\",a,b,c", 4, std::nullopt, true, {{"MTHYBRID", 12345}, {"XOR128", 5}}},
      {"crlf_utf8_mark_numbers",
       "\xEF\xBB\xBFid,\xC3\xA9,b,c\r\n1,1.5,2,3\r\n2,-4,5e3,6\r\n3,7,8,9\r\n4,0x10,+1,.5",
       "\xC3\xA9,b,c", 3, std::nullopt, false, {{"MT32", 7}, {"MH3", 11}}},
      {"randperk_and_blank_lines_at_end", "k,a,b,c,d\n1,A,B,C,D\n2,E,F,G,H\n3,I,J,K,L\n\n\r\n",
       "a,b,c,d", 4, 2, false, {{"FRY4X64", 3}, {"PCG32I", 99}}},
      {"randperk_of_all", "k,a,b,c\n1,A,B,C\n2,E,F,G\n", "c,a,b", 3, 3, false, {{"MT64", 8}}},
      {"one_column_with_empty_rows", "v\n1\n\n2\n\n", "v", 1, std::nullopt, false, {{"MT64", 20261223}}},
      {"header_only", "a,b\r\n", "a,b", 2, std::nullopt, false, {{"MTHYBRID", 1}}},
      {"arms", read_file(LUMASHUF_SOURCE_DIR "/examples/arms.csv"), "slot1,slot2,slot3,slot4", 4,
       std::nullopt, false, {{"XORGENS", 1}, {"MT32", 20261223}, {"FRY2X32", 4}}},
  };
}

// Runs the command on the same source file and returns its standard output as the expected table.
// The status check is an EXPECT because ASSERT macros cannot be used in a function that returns a
// value; a failed run is recorded and its output still compared.
std::string lumahost_shuffle(const fs::path& path, const TableCase& c, const char* method,
                             uint64_t seed) {
  std::string line = "LUMAHOST --option rngseed=" + std::to_string(seed) +
                     " --set OSENV.ZOV_RNG_METHOD=" + method + " shuffle --columns " +
                     shell_quoted(c.columns);
  if (c.k) line += " --k " + std::to_string(*c.k);
  if (c.text_columns) line += " --text-columns";
  const luma::test::Outcome run = luma::test::run_shell(line + " " + shell_quoted(path.string()));
  EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
  return run.out;
}

class TableShuffle : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableShuffle, WritesLumahostsBytesAndDrawsTheRowsUniforms) {
  const TableCase& c = GetParam();
  Folder folder;
  const fs::path source = folder.file("in.csv", c.bytes);
  const fs::path destination = folder.path() / "out.csv";
  // The source is reused for each stream, while from the second stream on the destination already
  // exists and has to be replaced.
  for (const auto& [method, seed] : c.streams) {
    SCOPED_TRACE(method);
    lumashuf::Stream s(method, seed);
    const std::uint64_t rows = lumashuf::shuffle_csv(source, destination, c.columns, s,
                                                     {.k = c.k, .text_columns = c.text_columns});
    EXPECT_EQ(read_file(destination), lumahost_shuffle(source, c, method, seed));
    // The stream stands where a run of the rows' uniforms leaves it.
    const std::size_t per_row = c.k ? *c.k : c.places;
    // A second stream from the same method and seed skips rows * per_row uniforms: with k = 2 and
    // 3 rows that is 6, whatever the number of columns. The next uniforms agree only if both stand
    // at the same place, so this also checks the returned row count.
    lumashuf::Stream fresh(method, seed);
    std::vector<double> skipped(rows * per_row);
    fresh.fill(skipped);
    EXPECT_EQ(s.uniform(), fresh.uniform());
  }
  // Nothing is left beside the destination.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableShuffle, ::testing::ValuesIn(table_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TableShuffleInPlace, ADestinationThatIsTheSourceGetsTheShuffledTable) {
  Folder folder;
  const std::string table = "a,b,c\n1,2,3\n4,5,6\n7,8,9\n";
  const fs::path path = folder.file("t.csv", table);
  // The in-place run overwrites its own source, so the reference run needs a separate copy, and a
  // stream in the same starting state.
  const fs::path copy = folder.file("copy.csv", table);
  lumashuf::Stream s("MT32", 5), t("MT32", 5);
  lumashuf::shuffle_csv(path, path, "a,b,c", s);
  lumashuf::shuffle_csv(copy, folder.path() / "other.csv", "a,b,c", t);
  EXPECT_EQ(read_file(path), read_file(folder.path() / "other.csv"));
  // Without this, a shuffle that changed nothing would pass the comparison above. It depends on
  // the seed moving at least one cell.
  EXPECT_NE(read_file(path), table);
}

TEST(TableShuffleLinks, ALinkedDestinationIsWrittenThroughWithItsMode) {
  Folder folder;
  const fs::path source = folder.file("in.csv", "a,b\n1,2\n3,4\n");
  const fs::path target = folder.file("target.csv", "old\n");
  ::chmod(target.c_str(), 0640);
  const fs::path link = folder.path() / "link.csv";
  fs::create_symlink(target, link);
  lumashuf::Stream s("MT32", 5);
  lumashuf::shuffle_csv(source, link, "a,b", s);
  // Renaming a new file over the link would leave a regular file here.
  EXPECT_TRUE(fs::is_symlink(link));
  // Only the header is compared, as its 4 bytes are the same whichever way the rows fall.
  EXPECT_EQ(read_file(target).substr(0, 4), "a,b\n");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

struct Refusal {
  const char* name;
  std::string table;
  const char* columns;
  std::optional<std::size_t> k;
  // A part of the message, searched for with find, so the full text may say more.
  const char* says;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class TableShuffleRefusals : public ::testing::TestWithParam<Refusal> {};

// Each refusal names its cause, and leaves the destination and the stream
// as they were, with no file beside them.
TEST_P(TableShuffleRefusals, LeaveDestinationAndStreamAsTheyWere) {
  const Refusal& r = GetParam();
  Folder folder;
  const fs::path source = folder.file("in.csv", r.table);
  // Known contents make it visible if the destination is truncated or written before the refusal.
  const fs::path destination = folder.file("out.csv", "kept\n");
  lumashuf::Stream s("MT32", 9), untouched("MT32", 9);
  try {
    lumashuf::shuffle_csv(source, destination, r.columns, s, {.k = r.k});
    // Not fatal, so the checks after the try block still run. An exception of another type is not
    // caught here and fails the test.
    ADD_FAILURE() << "not refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(destination), "kept\n");
  EXPECT_EQ(s.next64(), untouched.next64());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// In row_too_short the faulty row follows a good one, so the refusal must hold even when the fault
// comes after rows that could have been written.
INSTANTIATE_TEST_SUITE_P(
    Tables, TableShuffleRefusals,
    ::testing::Values(
        Refusal{"unknown_column", "a,b\n1,2\n", "a,c", std::nullopt, "unknown column: \"c\""},
        Refusal{"column_twice", "a,b\n1,2\n", "a,a", std::nullopt, "column named twice"},
        Refusal{"numbers_and_texts", "a,b\n1,x\n2,y\n", "a,b", std::nullopt, "cannot change places"},
        Refusal{"row_too_short", "a,b\n1,2\n3\n", "a,b", std::nullopt, "has 1 field, the header 2"},
        Refusal{"unclosed_quote", "a,b\n1,\"2\n", "a,b", std::nullopt, "malformed CSV"},
        Refusal{"no_header", "", "a", std::nullopt, "no header row"},
        Refusal{"k_above_columns", "a,b\n1,2\n", "a,b", 3, "is more than the 2 chosen columns"},
        Refusal{"k_of_none", "a,b\n1,2\n", "a,b", 0, "chooses at least one value"}),
    [](const auto& p) { return std::string(p.param.name); });

// The exception type tells the causes apart: system_error for a missing source or a missing parent
// folder, invalid_argument for a path that exists but is a directory.
TEST(TableShuffleFiles, WhatCannotBeReadOrWrittenIsNamed) {
  Folder folder;
  lumashuf::Stream s("MT32", 9);
  const fs::path source = folder.file("in.csv", "a,b\n1,2\n");
  EXPECT_THROW(lumashuf::shuffle_csv(folder.path() / "none.csv", folder.path() / "o.csv", "a", s),
               std::system_error);
  EXPECT_THROW(lumashuf::shuffle_csv(source, folder.path() / "no/such/folder.csv", "a", s),
               std::system_error);
  // A folder is not a table, nor a place to write one.
  EXPECT_THROW(lumashuf::shuffle_csv(folder.path(), folder.path() / "o.csv", "a", s),
               std::invalid_argument);
  EXPECT_THROW(lumashuf::shuffle_csv(source, folder.path(), "a", s), std::invalid_argument);
}

}  // namespace
