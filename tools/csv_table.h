// A CSV table as lumahost shuffle reads and writes it: every record kept,
// blank lines included (a blank line is a record of one empty field), each
// record's own line ending, and a UTF-8 byte-order mark kept aside. Fields
// are held unquoted in one text, so that a large table costs little more
// in memory than its own size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace luma::tool {

class CsvTable {
 public:
  enum class Ending : uint8_t { none, lf, crlf, cr };

  // Reads everything from fd; false and *error when it cannot be read or is
  // not well-formed CSV. `name` is what the messages call the input.
  bool read(int fd, const std::string& name, std::string* error);

  bool byte_order_mark() const { return byte_order_mark_; }
  size_t records() const { return records_.size(); }
  size_t fields(size_t record) const { return records_[record].count; }
  std::string_view field(size_t record, size_t index) const;
  // The line of the input on which the record starts (1 for the first).
  uint64_t line(size_t record) const { return records_[record].line; }
  Ending ending(size_t record) const { return records_[record].ending; }

 private:
  struct Record {
    uint64_t first;  // index of its first field in field_ends_
    uint32_t count;
    Ending ending;
    uint64_t line;
  };
  static void on_field(void* data, size_t size, void* table);
  static void on_record(int terminator, void* table);

  bool byte_order_mark_ = false;
  std::string text_;                  // every field's bytes, one after another
  std::vector<uint64_t> field_ends_;  // where each field ends in text_
  std::vector<Record> records_;
  // While reading: the record being read and where the input stands.
  uint32_t pending_fields_ = 0;
  uint64_t pending_breaks_ = 0;  // line breaks inside its quoted fields
  uint64_t line_ = 1;
  bool after_cr_ = false;  // the last record ended at a carriage return
};

// Writes one record with the given ending: fields quoted where they must
// be, and a record whose only field is empty as "", so that it reads back
// as that record and not as a blank line.
void write_record(std::FILE* out, const std::vector<std::string_view>& fields,
                  CsvTable::Ending ending);

}  // namespace luma::tool
