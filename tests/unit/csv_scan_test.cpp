// The CSV scanner against libcsv in strict mode (what lumahost shuffle read
// tables with before): on every text of up to seven bytes over the bytes that
// matter (and amid long plain runs), both accept the same texts and find the same records, values, line
// endings and line numbers; a scan of a text cut short never settles on a
// record that the rest would change. And the record starts found from a
// byte offset by the two passes over blocks, against the records themselves.
#include <csv.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "table/csv_scan.h"

namespace {

using luma::table::BlockSummary;
using luma::table::Ending;
using luma::table::FieldSpan;
using luma::table::Scan;
using luma::table::ScanResult;

// One record as either reader reports it. The line is the one the record starts on, counted from
// 1, and the defaulted comparison covers values, ending and line together, so one ASSERT_EQ checks
// all three.
struct Record {
  std::vector<std::string> values;
  Ending ending;
  uint64_t line;
  bool operator==(const Record&) const = default;
};

// libcsv told to report every line break, a CR LF pair joined into one end.
struct LibcsvReading {
  std::vector<Record> records;
  // The fields seen since the last record ended. libcsv hands over fields one by one and names the
  // terminator only afterwards, so they wait here until on_record.
  std::vector<std::string> pending;
  uint64_t pending_breaks = 0;
  uint64_t line = 1;
  // True only while the last record ended in CR and no other terminator has come since, so records
  // is not empty when it is set.
  bool after_cr = false;

  static void on_field(void* data, size_t size, void* self) {
    auto& r = *static_cast<LibcsvReading*>(self);
    const std::string value(static_cast<const char*>(data), size);
    // Line breaks inside a quoted value still move the line number. A CR directly before an LF is
    // left for the LF to count, so "x\r\ny" adds one and "x\ry" also adds one.
    for (size_t i = 0; i < size; ++i)
      if (value[i] == '\n' || (value[i] == '\r' && (i + 1 == size || value[i + 1] != '\n')))
        ++r.pending_breaks;
    r.pending.push_back(value);
  }
  static void on_record(int terminator, void* self) {
    auto& r = *static_cast<LibcsvReading*>(self);
    if (r.pending.empty()) {
      // With every line break reported, "a\r\nb" calls this for the CR and again for the LF. The
      // second call finds no fields and only turns the stored ending into crlf; the line was
      // already counted at the CR. Clearing after_cr makes a further LF count as a blank line of
      // its own.
      if (terminator == '\n' && r.after_cr) {
        r.records.back().ending = Ending::crlf;
        r.after_cr = false;
        return;
      }
      // csv_fini passes -1 as the terminator. Without fields left over, the text ended right after
      // a line break, and no record follows it.
      if (terminator < 0) return;
      // A blank line is a record with one empty value, as the scanner reports it.
      r.pending.emplace_back();
    }
    const Ending ending = terminator == '\n'   ? Ending::lf
                          : terminator == '\r' ? Ending::cr
                                               : Ending::none;
    r.records.push_back({r.pending, ending, r.line});
    r.line += r.pending_breaks + (ending == Ending::none ? 0 : 1);
    r.pending.clear();
    r.pending_breaks = 0;
    r.after_cr = terminator == '\r';
  }
};

// Returns whether libcsv accepts the whole text. The records are filled in even on a refusal, so
// they mean something only when the result is true.
bool read_with_libcsv(const std::string& text, std::vector<Record>* records) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) std::abort();
  // libcsv drops spaces and tabs around fields by default. Treating no byte as a space keeps them
  // as data.
  csv_set_space_func(&parser, [](unsigned char) { return 0; });
  LibcsvReading reading;
  // csv_parse returns how many bytes it took, which falls short of the size when strict mode meets
  // a misplaced quote. A quote still open at the end shows only in csv_fini.
  bool ok = csv_parse(&parser, text.data(), text.size(), LibcsvReading::on_field,
                      LibcsvReading::on_record, &reading) == text.size();
  ok = ok && csv_fini(&parser, LibcsvReading::on_field, LibcsvReading::on_record, &reading) == 0;
  csv_free(&parser);
  *records = reading.records;
  return ok;
}

// Reads the text record by record, appending to records and, when asked, the byte offset of each
// start. On a refusal it returns false and leaves what it had already appended; an empty text is
// accepted with no records.
bool read_with_scanner(const std::string& text, std::vector<Record>* records,
                       std::vector<size_t>* starts = nullptr) {
  std::vector<FieldSpan> fields;
  std::string scratch;
  uint64_t line = 1;
  for (size_t at = 0; at < text.size();) {
    const std::string_view rest = std::string_view(text).substr(at);
    // The true says that no more text follows, so a last record without a line break still counts
    // as one. Field positions are relative to rest, not to the whole text.
    const ScanResult scan = luma::table::scan_record(rest, true, &fields);
    if (scan.what != Scan::record) return false;
    Record r{{}, scan.ending, line};
    for (const FieldSpan& f : fields)
      r.values.emplace_back(luma::table::field_value(rest.substr(f.begin, f.end - f.begin), &scratch));
    records->push_back(r);
    if (starts) starts->push_back(at);
    line += luma::table::lines_taken(scan);
    // The length includes the line ending, so the next scan starts on the next record's first
    // byte.
    at += scan.length;
  }
  return true;
}

TEST(CsvScan, AgreesWithLibcsvOnEveryShortText) {
  const std::string alphabet = "a,\"\r\n";
  size_t accepted = 0, texts = 0;
  std::vector<FieldSpan> whole_fields, part_fields;
  for (size_t length = 0; length <= 7; ++length) {
    std::vector<size_t> digits(length, 0);
    for (bool more = true; more;) {
      std::string text;
      for (size_t d : digits) text += alphabet[d];
      // Long plain runs around it put its bytes in every place of the
      // scanner's sixteen- and sixty-four-byte blocks; short fields around
      // it make it find many stops in one block and in the last ones.
      std::string fields_before, fields_after;
      for (int i = 0; i < 9; ++i) fields_before += "a,";
      for (int i = 0; i < 4; ++i) fields_after += ",a";
      // The text starts at byte 0, 13, 61 or 18. From 13, seven bytes reach over offset 16, and
      // from 61 over offset 64. After a run of plain bytes a leading quote is malformed, whereas
      // after "a," it opens a field, so the last input also tries quoted texts mid-record.
      for (const std::string& input :
           {text, std::string(13, 'a') + text + std::string(16, 'a'),
            std::string(61, 'a') + text + std::string(16, 'a'), fields_before + text + fields_after}) {
        std::vector<Record> expected, got;
        const bool libcsv_ok = read_with_libcsv(input, &expected);
        const bool ours_ok = read_with_scanner(input, &got);
        ++texts;
        ASSERT_EQ(ours_ok, libcsv_ok) << testing::PrintToString(input);
        if (ours_ok) {
          ++accepted;
          ASSERT_EQ(got, expected) << testing::PrintToString(input);
        }
      }
      // Cut short, the first record is either left for more or the whole one.
      const ScanResult whole = luma::table::scan_record(text, true, &whole_fields);
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        // The false says that more may follow. For "a\r\n" cut after the CR, settling on a record
        // of length 2 would contradict the whole one of length 3, so the scan has to answer
        // incomplete there.
        const ScanResult part = luma::table::scan_record(std::string_view(text).substr(0, cut), false,
                                                         &part_fields);
        if (part.what == Scan::incomplete) continue;
        ASSERT_EQ(part.what, whole.what) << testing::PrintToString(text) << " cut at " << cut;
        if (part.what == Scan::record) {
          ASSERT_EQ(part.length, whole.length) << testing::PrintToString(text) << " cut at " << cut;
          ASSERT_EQ(part.ending, whole.ending);
          ASSERT_EQ(part_fields.size(), whole_fields.size());
        }
      }
      more = false;
      // Counts up in base five with the first digit fastest; more stays false once every digit has
      // wrapped to zero. At length 0 there are no digits, so the empty text is tried once.
      for (size_t i = 0; i < length && !more; ++i) {
        if (++digits[i] < alphabet.size()) more = true;
        else digits[i] = 0;
      }
    }
  }
  // Lengths 0 to 7 over five bytes make 97656 texts, each tried in four inputs, so more than 19531
  // of the 390624 have to be accepted.
  EXPECT_GT(accepted, texts / 20);  // the walk reaches well-formed tables, not only refusals
}

TEST(CsvScan, MalformedTextsSayWhy) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // The last case shows that a leading space is data: the field has already begun without a quote,
  // so the quote after it is misplaced.
  const Case cases[] = {
      {"a,\"b\nc", "a quoted field is not closed at the end of the input"},
      {"\"b\"c,d\n", "a closing quote is followed by neither a comma nor the end of the line"},
      {"a\"b\n", "a quote inside a field that does not start with one"},
      {" \"b\"\n", "a quote inside a field that does not start with one"},
  };
  std::vector<FieldSpan> fields;
  for (const Case& c : cases) {
    const ScanResult scan = luma::table::scan_record(c.text, true, &fields);
    EXPECT_EQ(scan.what, Scan::malformed) << c.text;
    EXPECT_STREQ(scan.problem, c.problem) << c.text;
  }
}

TEST(CsvScan, FieldsKeepTheirQuotesAndValuesLoseThem) {
  std::vector<FieldSpan> fields;
  const std::string text = "\"a\",\"b\"\"c\",d,\"\"\r\n";
  // The text is settled even though more may follow, because its final CR LF is complete.
  const ScanResult scan = luma::table::scan_record(text, false, &fields);
  ASSERT_EQ(scan.what, Scan::record);
  EXPECT_EQ(scan.length, text.size());
  EXPECT_EQ(scan.ending, Ending::crlf);
  const std::vector<std::string> written = {"\"a\"", "\"b\"\"c\"", "d", "\"\""};
  const std::vector<std::string> values = {"a", "b\"c", "d", ""};
  ASSERT_EQ(fields.size(), written.size());
  std::string scratch;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = std::string_view(text).substr(fields[i].begin, fields[i].end - fields[i].begin);
    EXPECT_EQ(field, written[i]);
    EXPECT_EQ(luma::table::field_value(field, &scratch), values[i]);
  }
  EXPECT_EQ(luma::table::quoted("x\"y"), "\"x\"\"y\"");
}

// Tables whose quoted fields hold commas, quotes, and every kind of line
// break, with records of every line ending.
std::string random_table(std::mt19937_64& rng, size_t records) {
  const char* pieces[] = {"a", "bc", "\xC3\xA9", " ", "\"x\"", "\"\"", "\"\r\n\"", "\"\n\"",
                          "\"\r\"", "\",\"", "\"\"\"\"", "\"a\"\"\r\"", ""};
  const char* endings[] = {"\n", "\r\n", "\r"};
  std::string table;
  for (size_t r = 0; r < records; ++r) {
    const size_t fields = 1 + rng() % 4;
    for (size_t f = 0; f < fields; ++f) {
      if (f) table += ',';
      table += pieces[rng() % std::size(pieces)];
    }
    // The last record goes without an ending about half the time. Fewer records than asked for can
    // come out: a CR followed by a record of one empty field and an LF reads as a single CR LF.
    // Callers therefore take the starts from a scan instead of counting on the number.
    if (r + 1 < records || rng() % 2) table += endings[rng() % 3];
  }
  return table;
}

TEST(RecordStarts, FromAnyOffsetTheNextRecordWhateverTheBlocks) {
  std::mt19937_64 rng(20261223);
  for (int trial = 0; trial < 60; ++trial) {
    const std::string table = random_table(rng, 1 + rng() % 12);
    std::vector<Record> records;
    std::vector<size_t> starts;
    ASSERT_TRUE(read_with_scanner(table, &records, &starts)) << testing::PrintToString(table);
    // Blocks of one byte put the two halves of each CR LF, and of each doubled quote, in different
    // blocks.
    for (const size_t block : {size_t{1}, size_t{2}, size_t{5}, size_t{64}}) {
      for (size_t offset = 0; offset <= table.size(); ++offset) {
        // An offset beyond the last start is answered with the end of the table. The starts
        // ascend, so the first one not below the offset is the nearest.
        size_t expected = table.size();
        for (size_t s : starts)
          if (s >= offset) {
            expected = s;
            break;
          }
        ASSERT_EQ(luma::table::record_start_at_or_after(table, offset, block), expected)
            << testing::PrintToString(table) << " offset " << offset << " block " << block;
      }
      // Every block's count of records and lines before it.
      std::vector<BlockSummary> summaries;
      // Each block is given the byte before it, or -1 at the start of the table. The cast keeps
      // bytes above 127 from turning negative, where 0xFF would look like that -1.
      for (size_t at = 0; at < table.size(); at += block)
        summaries.push_back(luma::table::summarize_block(
            std::string_view(table).substr(at, block),
            at == 0 ? -1 : static_cast<unsigned char>(table[at - 1])));
      const auto fixed = luma::table::fix_starts(summaries);
      for (size_t b = 0; b < fixed.size(); ++b) {
        const size_t at = b * block;
        uint64_t records_before = 0, lines_before = 0;
        for (size_t s : starts) records_before += s < at ? 1 : 0;
        // Counts breaks inside quotes too, and a CR LF at its CR. For "a\r\nb" in blocks of two,
        // the second block starts at the LF with one line and one record before it.
        for (size_t i = 0; i < at; ++i)
          lines_before += table[i] == '\r' || (table[i] == '\n' && (i == 0 || table[i - 1] != '\r'));
        ASSERT_EQ(fixed[b].records_before, records_before) << testing::PrintToString(table) << " block " << b;
        ASSERT_EQ(fixed[b].lines_before, lines_before) << testing::PrintToString(table) << " block " << b;
      }
    }
  }
}

// A block summarised in two pieces and joined is the block summarised
// whole, wherever it is cut, whichever state it starts in; and every
// block's lines before its first record are counted.
TEST(RecordStarts, SummariesOfPiecesJoinToTheWholes) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    const std::string table = random_table(rng, 1 + rng() % 10);
    const size_t from = rng() % table.size();
    const std::string_view block = std::string_view(table).substr(from);
    const int before = from == 0 ? -1 : static_cast<unsigned char>(table[from - 1]);
    const BlockSummary whole = luma::table::summarize_block(block, before);
    // The cut runs from 0 to the full size, so either piece may be empty.
    for (size_t cut = 0; cut <= block.size(); ++cut) {
      const BlockSummary first = luma::table::summarize_block(block.substr(0, cut), before);
      // An empty first piece has no last byte, so the second piece then follows the same byte as
      // the whole block does.
      const int middle = cut == 0 ? before : static_cast<unsigned char>(block[cut - 1]);
      // The second piece's positions count from its own beginning; the length of the first, cut,
      // is what relates them to the whole block.
      const BlockSummary joined =
          luma::table::join_summaries(first, cut, luma::table::summarize_block(block.substr(cut), middle));
      ASSERT_EQ(joined.odd_quotes, whole.odd_quotes);
      ASSERT_EQ(joined.line_breaks, whole.line_breaks);
      // Both starting states are compared, because a block's text alone does not tell whether it
      // begins inside quotes.
      for (int state = 0; state < 2; ++state) {
        ASSERT_EQ(joined.record_starts[state], whole.record_starts[state]) << "cut " << cut;
        ASSERT_EQ(joined.first_start[state], whole.first_start[state]) << "cut " << cut;
        ASSERT_EQ(joined.breaks_to_first[state], whole.breaks_to_first[state]) << "cut " << cut;
      }
    }
    for (int state = 0; state < 2; ++state) {
      if (whole.first_start[state] == BlockSummary::kNoStart) continue;
      const std::string_view to_first = block.substr(0, whole.first_start[state]);
      // Recounts the breaks ahead of the first start directly from the bytes. An LF at the front
      // of the block counts only if the byte before the block is not a CR.
      uint64_t breaks = 0;
      for (size_t i = 0; i < to_first.size(); ++i)
        breaks += to_first[i] == '\r' ||
                  (to_first[i] == '\n' && (i == 0 ? before : static_cast<unsigned char>(to_first[i - 1])) != '\r');
      ASSERT_EQ(whole.breaks_to_first[state], breaks);
    }
  }
}

TEST(RecordStarts, InsideAQuotedLineBreakTheRecordAfterIt) {
  const std::string table = "id,note\n1,\"two\nlines\"\n2,x\n";
  // This is offset 15, right after the LF at 14 that lies within quotes. It looks like the start
  // of a line, but the quote closes only at 20, so the next record starts at 22.
  const size_t inside = table.find("lines");
  EXPECT_EQ(luma::table::record_start_at_or_after(table, inside, 4), table.find("2,x"));
  EXPECT_EQ(luma::table::record_start_at_or_after(table, 0), 0u);
  EXPECT_EQ(luma::table::record_start_at_or_after(table, 1), table.find("1,"));
  EXPECT_EQ(luma::table::record_start_at_or_after("a\r\nb", 2), 3u);  // not between CR and LF
}

}  // namespace
