// Reading a CSV table through libcsv, which is told to report every line
// break outside quotes: that is how blank lines become records and how a
// carriage return and the line feed after it are told apart from two ends.
#include "tools/csv_table.h"

#include <csv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace luma::tool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kChunk = size_t{1} << 16;

int no_space(unsigned char) { return 0; }  // fields are kept exactly as written

// Line breaks inside a field: a CR LF pair counts once.
uint64_t breaks(const char* data, size_t size) {
  uint64_t n = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') ++n;
    else if (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) ++n;
  }
  return n;
}

}  // namespace

std::string_view CsvTable::field(size_t record, size_t index) const {
  const uint64_t i = records_[record].first + index;
  const uint64_t begin = i == 0 ? 0 : field_ends_[i - 1];
  return std::string_view(text_).substr(begin, field_ends_[i] - begin);
}

void CsvTable::on_field(void* data, size_t size, void* table) {
  auto& t = *static_cast<CsvTable*>(table);
  if (size > 0) t.text_.append(static_cast<const char*>(data), size);
  t.field_ends_.push_back(t.text_.size());
  t.pending_breaks_ += breaks(static_cast<const char*>(data), size);
  ++t.pending_fields_;
}

void CsvTable::on_record(int terminator, void* table) {
  auto& t = *static_cast<CsvTable*>(table);
  if (t.pending_fields_ == 0) {
    // The line feed of a CR LF pair: the record before ended there.
    if (terminator == '\n' && t.after_cr_) {
      t.records_.back().ending = Ending::crlf;
      t.after_cr_ = false;
      return;
    }
    if (terminator < 0) return;  // nothing left at the end of the input
    // A blank line: one empty field.
    t.field_ends_.push_back(t.text_.size());
    t.pending_fields_ = 1;
  }
  const Ending ending = terminator == '\n' ? Ending::lf : terminator == '\r' ? Ending::cr : Ending::none;
  t.records_.push_back({t.field_ends_.size() - t.pending_fields_, t.pending_fields_, ending, t.line_});
  t.line_ += t.pending_breaks_ + (ending == Ending::none ? 0 : 1);
  t.pending_fields_ = 0;
  t.pending_breaks_ = 0;
  t.after_cr_ = terminator == '\r';
}

bool CsvTable::read(int fd, const std::string& name, std::string* error) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
    *error = "cannot set up the CSV parser";
    return false;
  }
  csv_set_space_func(&parser, no_space);
  std::string head;  // the first bytes, until the byte-order mark is known
  bool head_done = false;
  bool ok = true;
  auto malformed = [&] {
    *error = "malformed CSV in " + name + " (the record from line " + std::to_string(line_) +
             "): " + csv_strerror(csv_error(&parser));
    ok = false;
  };
  auto parse = [&](const char* data, size_t size) {
    if (csv_parse(&parser, data, size, on_field, on_record, this) != size) malformed();
  };
  auto finish_head = [&] {
    head_done = true;
    std::string_view rest = head;
    byte_order_mark_ = rest.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (byte_order_mark_) rest.remove_prefix(kByteOrderMark.size());
    parse(rest.data(), rest.size());
  };
  std::vector<char> chunk(kChunk);
  while (ok) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + name + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    const auto size = static_cast<size_t>(n);
    if (head_done) {
      parse(chunk.data(), size);
    } else {
      head.append(chunk.data(), size);
      if (head.size() >= kByteOrderMark.size()) finish_head();
    }
  }
  if (ok && !head_done) finish_head();
  if (ok && csv_fini(&parser, on_field, on_record, this) != 0) malformed();
  csv_free(&parser);
  return ok;
}

void write_record(std::FILE* out, const std::vector<std::string_view>& fields,
                  CsvTable::Ending ending) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) std::fputc(',', out);
    const std::string_view field = fields[i];
    // A field that starts with the byte-order mark's bytes is quoted too:
    // unquoted at the start of a file it would read back as the mark.
    const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (field.empty() && fields.size() == 1) ||
                        field.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (quoted) {
      csv_fwrite(out, field.data(), field.size());
    } else if (!field.empty()) {
      std::fwrite(field.data(), 1, field.size(), out);
    }
  }
  switch (ending) {
    case CsvTable::Ending::none: break;
    case CsvTable::Ending::lf: std::fputc('\n', out); break;
    case CsvTable::Ending::crlf: std::fputs("\r\n", out); break;
    case CsvTable::Ending::cr: std::fputc('\r', out); break;
  }
}

}  // namespace luma::tool
