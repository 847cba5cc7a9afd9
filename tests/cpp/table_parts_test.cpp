// A table file cut into parts at arbitrary byte offsets and shuffled part
// by part, each part's stream a lumashuf::Stream moved by advance to the
// part's first uniform: the file written is byte for byte what
// `lumahost shuffle` writes, for tables with quoted separators and line
// breaks, CRLF and LF, UTF-8, empty cells, a byte-order mark and blank
// lines at the end, for every block size and every kind of start. Where a
// uniform took an extra word the parts' counts say so, and a part started
// again from the corrected start gives the single run's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lumashuf/random.hpp"
#include "table/parts.h"
#include "table/stream_rows.h"
#include "tests/support/command.h"

namespace {

using luma::table::TablePart;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string temp_path(const std::string& name) { return testing::TempDir() + "/table_parts_" + name; }

struct Fd {
  int fd;
  explicit Fd(const std::string& path, int flags = O_RDONLY) : fd(::open(path.c_str(), flags, 0644)) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct Request {
  Request(std::string names, std::optional<double> count, bool texts)
      : columns(std::move(names)), k(count), text_columns(texts) {}
  std::string columns;
  std::optional<double> k;
  bool text_columns = false;
};

// How each part's stream is made at its first uniform.
using PartStream = std::function<lumashuf::Stream(uint64_t first_word)>;

struct Cut {
  std::string out;                  // the file written
  std::vector<TablePart> parts;
  std::vector<uint64_t> starts;     // the word each part started at
  std::vector<uint64_t> words;      // the words each part took
  std::vector<uint64_t> rows;       // the rows each part permuted
  int redone = 0;                   // parts shuffled again from a corrected start
};

// The whole of a table file cut into blocks of `block_size` bytes: the head,
// the blocks' summaries, the parts, each part shuffled at the word its rows'
// uniforms start at and surveyed in the same pass, the surveys merged; then,
// in order, any part
// with rows whose predecessors took more words than their uniforms is
// shuffled again from the sum of their words.
Cut shuffle_in_parts(const std::string& path, const Request& request, uint64_t block_size,
                     const PartStream& stream_at) {
  Cut cut;
  const std::string table = read_file(path);
  luma::table::TableHead head;
  std::string error;
  EXPECT_EQ(luma::table::read_head(table, true, path, &head, &error), luma::table::HeadRead::done) << error;
  const std::vector<std::string> names = luma::table::column_names(head.text, head.fields);
  const luma::table::ColumnChoice choice = luma::table::choose_columns(names, request.columns);
  EXPECT_EQ(choice.error, "");

  Fd in(path);
  std::vector<luma::table::BlockSummary> blocks;
  for (uint64_t at = 0; at < table.size(); at += block_size) {
    blocks.emplace_back();
    EXPECT_TRUE(luma::table::summarize_range(in.fd, at, std::min<uint64_t>(at + block_size, table.size()),
                                             &blocks.back(), &error))
        << error;
  }
  cut.parts = luma::table::cut_parts(blocks, block_size, table.size(), head);

  // The plan's classes of columns are the surveys' to find; the shuffle
  // does not need them.
  luma::table::Survey whole(names.size(), choice.chosen, !request.text_columns, head.rows_start());
  const luma::table::ShufflePlan plan = whole.plan(request.k);

  const std::string out_path = path + ".out";
  Fd out(out_path, O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_EQ(::pwrite(out.fd, table.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  auto shuffle = [&](size_t i, uint64_t first_word, luma::table::Survey* survey) {
    lumashuf::Stream stream = stream_at(first_word);
    luma::table::StreamPartShuffle shuffled;
    EXPECT_TRUE(luma::table::shuffle_part_with_stream(in.fd, cut.parts[i], plan, stream, out.fd, &shuffled,
                                                      &error, survey))
        << error;
    EXPECT_FALSE(shuffled.fault);
    EXPECT_GE(shuffled.words, shuffled.rows * luma::table::uniforms_per_row(plan));
    cut.starts[i] = first_word;
    cut.words[i] = shuffled.words;
    cut.rows[i] = shuffled.rows;
  };
  cut.starts.resize(cut.parts.size());
  cut.words.resize(cut.parts.size());
  cut.rows.resize(cut.parts.size());
  for (size_t i = 0; i < cut.parts.size(); ++i) {
    luma::table::Survey survey(names.size(), choice.chosen, !request.text_columns, cut.parts[i].start);
    shuffle(i, luma::table::uniforms_before(cut.parts[i], plan), &survey);
    if (i == 0) {
      whole = survey;
    } else {
      whole.merge(survey);
    }
  }
  EXPECT_FALSE(whole.fault()) << whole.fault()->message(path);
  EXPECT_EQ(luma::table::kinds_error(names, whole.plan(request.k)), "");
  uint64_t exact = 0;
  for (size_t i = 0; i < cut.parts.size(); ++i) {
    if (cut.rows[i] > 0 && cut.starts[i] != exact) {
      shuffle(i, exact, nullptr);
      ++cut.redone;
    }
    exact += cut.words[i];
  }
  cut.out = read_file(out_path);
  std::remove(out_path.c_str());
  return cut;
}

// The parts' streams as the table's layers make them: moved on by advance,
// or, for the methods that step through every word, loaded with a state
// taken from one pass.
PartStream advanced(const std::string& method, uint64_t seed, uint64_t key = 0) {
  const luma::table::StreamOrigin origin{method, seed, key};
  return [=](uint64_t first_word) {
    if (!luma::table::advances_word_by_word(method)) return luma::table::part_stream(origin, first_word);
    const uint64_t words[] = {first_word / 2, first_word};
    return luma::table::part_stream(origin, luma::table::states_at(origin, words).back());
  };
}

struct StreamCase {
  const char* method;
  uint64_t seed;
};

struct TableCase {
  TableCase(const char* n, std::string b, Request r, std::vector<StreamCase> s)
      : name(n), bytes(std::move(b)), request(std::move(r)), streams(std::move(s)) {}
  const char* name;
  std::string bytes;
  Request request;
  std::vector<StreamCase> streams;  // every method's kind of start among the cases
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string lumahost_shuffle(const std::string& path, const Request& r, const std::string& method,
                             uint64_t seed) {
  std::string line = "LUMAHOST --option rngseed=" + std::to_string(seed) +
                     " --set OSENV.ZOV_RNG_METHOD=" + method + " shuffle --columns " +
                     shell_quoted(r.columns);
  if (r.k) line += " --k " + std::to_string(static_cast<int>(*r.k));
  if (r.text_columns) line += " --text-columns";
  const luma::test::Outcome run = luma::test::run_shell(line + " " + shell_quoted(path));
  EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
  return run.out;
}

// Rows of every kind of cell, quoted and not, some of them over two lines.
std::string generated_table(int rows, uint64_t seed) {
  static const char* const kCells[] = {"",        "x",     "\"q,uo\"",         "\"two\nlines\"",
                                       "\"cr\r\nlf\"", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                                       "\"\"\"\"",   "12",    "3.5",       "\"a \"\"b\"\", c\""};
  std::mt19937_64 rng(seed);
  std::string t = "id,a,b,note,c,d\n";
  for (int r = 1; r <= rows; ++r) {
    t += std::to_string(r);
    for (int c = 0; c < 5; ++c) t += std::string(",") + kCells[rng() % std::size(kCells)];
    t += r % 3 == 0 ? "\r\n" : "\n";
  }
  return t;
}

std::vector<TableCase> table_cases() {
  return {
      {"quoted_separators_and_breaks",
       "id,\"name, full\",a,b,c\n1,\"Smith, J\",\"x,y\",\"two\nlines\",\n2,Ng,,\"\"\"q\"\"\",z\n"
       "3,\"a\nb\nc\",p,q,r\n",
       {"\"name, full\",a,b,c", std::nullopt, true},
       {{"MTHYBRID", 12345}, {"XOR128", 5}}},
      {"crlf_utf8_mark_numbers",
       "\xEF\xBB\xBFid,\xC3\xA9,b,c\r\n1,1.5,2,3\r\n2,-4,5e3,6\r\n3,7,8,9\r\n4,0x10,+1,.5",
       {"\xC3\xA9,b,c", std::nullopt, false},
       {{"MT32", 7}, {"MH3", 11}}},
      {"randperk_and_blank_lines_at_end",
       "k,a,b,c,d\n1,A,B,C,D\n2,E,F,G,H\n3,I,J,K,L\n\n\r\n",
       {"a,b,c,d", 2.0, false},
       {{"FRY4X64", 3}, {"PCG32I", 99}}},
      {"one_column_with_empty_rows", "v\n1\n\n2\n\n", {"v", std::nullopt, false}, {{"MT64", 20261223}}},
      {"header_only", "a,b\r\n", {"a,b", std::nullopt, false}, {{"MTHYBRID", 1}}},
      {"arms", read_file(LUMASHUF_SOURCE_DIR "/examples/arms.csv"), {"slot1,slot2,slot3,slot4", std::nullopt, false},
       {{"XORGENS", 1}, {"MT32", 20261223}}},
      {"generated", generated_table(300, 7), {"a,b,c,d,note", std::nullopt, true},
       {{"MT64", 5}, {"FRY2X32", 8}, {"XOR128", 2}}},
  };
}

class TableParts : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableParts, GiveLumahostsBytesForEveryBlockSize) {
  const TableCase& c = GetParam();
  const std::string path = temp_path(std::string(c.name) + ".csv");
  std::ofstream(path, std::ios::binary) << c.bytes;
  const std::vector<uint64_t> small_blocks = {1, 2, 3, 7, 64, 1 << 20};
  const std::vector<uint64_t> large_blocks = {700, 4096, 1 << 20};
  const auto& blocks = c.bytes.size() > 2000 ? large_blocks : small_blocks;
  for (const StreamCase& s : c.streams) {
    SCOPED_TRACE(s.method);
    const std::string expected = lumahost_shuffle(path, c.request, s.method, s.seed);
    for (const uint64_t block : blocks) {
      SCOPED_TRACE("blocks of " + std::to_string(block) + " bytes");
      const Cut cut = shuffle_in_parts(path, c.request, block, advanced(s.method, s.seed));
      ASSERT_EQ(cut.out, expected);
      EXPECT_EQ(cut.redone, 0);
      if (block == 1 && c.bytes.size() > 20) {
        EXPECT_GE(cut.parts.size(), 3u);
      }
    }
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Tables, TableParts, ::testing::ValuesIn(table_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// SUBKEY32 from 10 x 2^21 with key 1 (which steps by 2^21) draws 9 x 2^21,
// ..., 0: its tenth uniform rejects the 0 and takes a second word, so every
// part after the row that drew it started a word early, and is shuffled
// again.
TEST(TablePartsCorrection, APartStartedWrongIsShuffledAgainFromTheRightWord) {
  const std::string path = temp_path("correction.csv");
  std::ofstream(path, std::ios::binary) << generated_table(40, 3);
  const Request r{"a,b,c,d,note", std::nullopt, true};
  const Cut whole = shuffle_in_parts(path, r, 1 << 20, advanced("SUBKEY32", 10 << 21, 1));
  ASSERT_EQ(whole.parts.size(), 1u);
  EXPECT_EQ(whole.words[0], 40u * 5 + 1);
  for (const uint64_t block : {7, 50, 300}) {
    SCOPED_TRACE("blocks of " + std::to_string(block) + " bytes");
    const Cut cut = shuffle_in_parts(path, r, block, advanced("SUBKEY32", 10 << 21, 1));
    EXPECT_EQ(cut.out, whole.out);
    EXPECT_GT(cut.redone, 0);
  }
  std::remove(path.c_str());
}

// A part of a file that is shorter than the parts were cut for says so.
TEST(TablePartsErrors, AFileThatChangedIsNamed) {
  const std::string path = temp_path("changed.csv");
  std::ofstream(path, std::ios::binary) << "a,b\n1,2\n";
  Fd in(path);
  luma::table::BlockSummary summary;
  std::string error;
  EXPECT_FALSE(luma::table::summarize_range(in.fd, 0, 100, &summary, &error));
  EXPECT_NE(error.find("cannot read the table"), std::string::npos) << error;
  EXPECT_NE(error.find("changed"), std::string::npos) << error;
  std::remove(path.c_str());
}

}  // namespace
