// The survey and the shuffle walk the records with one step, so that both
// passes agree on what is a row, a blank line and a fault; the shuffle
// writes a row as its own bytes with the chosen cells' spans exchanged.
#include "table/row_shuffle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "table/closest_name.h"

namespace luma::table {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// strtod's own leading blanks (isspace in the C locale).
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A plain decimal: [+-] digits [. digits] [e [+-] digits], a digit somewhere
// before the exponent; strtod reads every such text whole.
bool plain_decimal(std::string_view v) {
  size_t i = 0;
  const size_t n = v.size();
  if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
  // Counts the digits on both sides of the point together: "5." and ".5" pass, "." and "+" do not.
  size_t digits = 0;
  for (; i < n && digit(v[i]); ++i) ++digits;
  if (i < n && v[i] == '.')
    for (++i; i < n && digit(v[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < n && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
    size_t exponent = 0;
    for (; i < n && digit(v[i]); ++i) ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

enum class Next : uint8_t { stop, row, blank_line };

// The record at the start of text as a pass meets it. A blank line (in rows
// of several columns) is taken here; a row is left for the pass, which
// moves the position past it with `passed` once done with it.
Next next_record(RecordScanner& scanner, size_t offset, size_t width, Position* at,
                 std::vector<FieldSpan>* fields, ScanResult* scan) {
  if (at->fault) return Next::stop;
  *scan = scanner.scan(offset, fields);
  if (scan->what == Scan::incomplete) return Next::stop;
  auto stop = [&](Fault::Kind kind, uint64_t row, uint64_t line, size_t fields_found) {
    Fault fault;
    fault.kind = kind;
    fault.row = row;
    fault.line = line;
    fault.fields = fields_found;
    fault.width = width;
    if (scan->problem) fault.problem = scan->problem;
    at->fault = std::move(fault);
    return Next::stop;
  };
  if (scan->what == Scan::malformed)
    return stop(Fault::Kind::malformed, at->next_row, at->next_line, 0);
  if (width > 1 && blank_line(*fields, scan->ending)) {
    if (!at->blank_row) {
      at->blank_row = at->next_row;
      at->blank_line = at->next_line;
    }
    ++at->next_row;
    at->next_line += lines_taken(*scan);
    return Next::blank_line;
  }
  if (!at->first_filled) at->first_filled = at->next_row;
  if (at->blank_row) return stop(Fault::Kind::width, *at->blank_row, *at->blank_line, 1);
  if (fields->size() != width)
    return stop(Fault::Kind::width, at->next_row, at->next_line, fields->size());
  return Next::row;
}

// A copy of the few bytes a cell or the gap between two usually holds,
// without a call: two overlapping words where they fit.
inline void copy_short(char* to, const char* from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    // For 11 bytes the words cover 0 to 7 and 3 to 10; bytes 3 to 7 are written twice with the
    // same values.
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

constexpr size_t kOutputGrowth = size_t{1} << 20;

void passed(Position* at, const ScanResult& scan) {
  ++at->next_row;
  at->next_line += lines_taken(scan);
}

}  // namespace

bool is_number(std::string_view value) {
  if (plain_decimal(value)) return true;
  // Anything else strtod may still read whole: blanks before it, hexadecimal,
  // infinities and NaNs. Nothing else can start a number.
  size_t i = 0;
  while (i < value.size() && blank(value[i])) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  if (i == value.size() || !std::strchr("0123456789.iInN", value[i])) return false;
  // strtod needs a terminated string; on the view itself it could read on into the bytes after the
  // cell.
  const std::string text(value);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // "0x1F" is read to its end and passes, "12abc" stops after 2 characters, and a NUL inside the
  // value stops the reading early as well.
  return end == text.c_str() + text.size();
}

std::vector<std::string> column_names(std::string_view record, std::span<const FieldSpan> fields) {
  std::vector<std::string> names;
  std::string scratch;
  for (const FieldSpan& f : fields)
    names.emplace_back(field_value(record.substr(f.begin, f.end - f.begin), &scratch));
  return names;
}

Position TableHead::rows_start() const { return {.next_row = 1, .next_line = 1 + lines_taken(scan)}; }

HeadRead read_head(std::string_view text, bool final, std::string_view input, TableHead* head,
                   std::string* error) {
  if (!final && text.size() < kByteOrderMark.size()) return HeadRead::more;
  head->byte_order_mark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  // The field spans count from after the mark, as head->text does; size() adds its three bytes
  // back for offsets in the file.
  if (head->byte_order_mark) text.remove_prefix(kByteOrderMark.size());
  head->scan = scan_record(text, final, &head->fields);
  switch (head->scan.what) {
    case Scan::incomplete:
      if (!final) return HeadRead::more;
      *error = "the table has no header row";
      return HeadRead::failed;
    case Scan::malformed: {
      Fault fault;
      fault.line = 1;
      fault.problem = head->scan.problem;
      *error = fault.message(input);
      return HeadRead::failed;
    }
    case Scan::record: break;
  }
  head->text = text.substr(0, head->scan.length);
  return HeadRead::done;
}

ColumnChoice choose_columns(std::span<const std::string> header, std::string_view columns) {
  ColumnChoice choice;
  std::vector<FieldSpan> fields;
  const ScanResult scan = scan_record(columns, true, &fields);
  if (scan.what != Scan::record || scan.length != columns.size() || scan.ending != Ending::none) {
    choice.error = "--columns: '" + std::string(columns) + "' is not one CSV record of names" +
                   (scan.problem ? std::string(" (") + scan.problem + ")" : "");
    return choice;
  }
  for (const std::string& name : column_names(columns, fields)) {
    if (name.empty()) {
      choice.error = "--columns: an empty column name in '" + std::string(columns) + "'";
      break;
    }
    std::vector<size_t> named;
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) named.push_back(i);
    if (named.empty()) {
      choice.error = "unknown column: " + quoted(name);
      const std::string closest = closest_name(name, header);
      if (!closest.empty() && near_enough(name, closest)) choice.error += "; did you mean " + quoted(closest) + "?";
      choice.unknown = name;
      break;
    }
    if (named.size() > 1) {
      std::string where;
      for (size_t i : named) where += (where.empty() ? "" : ", ") + std::to_string(i + 1);
      choice.error = "--columns: the header names " + std::to_string(named.size()) + " columns " +
                     quoted(name) + " (columns " + where + "); a name must pick one column";
      break;
    }
    if (std::find(choice.chosen.begin(), choice.chosen.end(), named[0]) != choice.chosen.end()) {
      choice.error = "column named twice: " + quoted(name);
      break;
    }
    choice.chosen.push_back(named[0]);
  }
  if (!choice.error.empty()) choice.chosen.clear();
  return choice;
}

uint64_t uniforms_per_row(const ShufflePlan& plan) {
  // With three chosen columns and no k, a part starting at row 101 begins 300 uniforms into the
  // stream; a k of 2.7 counts as 2.
  if (!plan.k) return plan.chosen.size();
  return static_cast<uint64_t>(std::trunc(*plan.k));
}

std::string k_error(std::optional<double> k, size_t chosen) {
  if (!k || *k <= static_cast<double>(chosen)) return {};
  return "--k: " + std::to_string(static_cast<int64_t>(*k)) + " is more than the " +
         std::to_string(chosen) + " chosen columns";
}

namespace {
std::string join_quoted(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + quoted(n);
  return out;
}
}  // namespace

std::string kinds_error(std::span<const std::string> header, const ShufflePlan& plan) {
  // plan.numeric goes by place and header by column: for chosen {4, 1}, numeric[0] speaks of the
  // column at index 4.
  std::vector<std::string> numbers, texts;
  for (size_t place = 0; place < plan.chosen.size(); ++place)
    (plan.numeric[place] ? numbers : texts).push_back(header[plan.chosen[place]]);
  if (numbers.empty() || texts.empty()) return {};
  return "numbers (column" + std::string(numbers.size() > 1 ? "s " : " ") + join_quoted(numbers) +
         ") and texts (column" + (texts.size() > 1 ? "s " : " ") + join_quoted(texts) +
         ") cannot change places; --text-columns passes every chosen column as texts";
}

std::string Fault::message(std::string_view input) const {
  const std::string at = "row " + std::to_string(row) + " (line " + std::to_string(line);
  switch (kind) {
    case Kind::malformed:
      return "malformed CSV in " + std::string(input) + " (the record from line " +
             std::to_string(line) + "): " + problem;
    case Kind::width:
      return at + ") has " + std::to_string(fields) + (fields == 1 ? " field" : " fields") +
             ", the header " + std::to_string(width);
    case Kind::refused: break;
  }
  return at + " of the table) failed";
}

// Every place starts as `classify` says and can only turn from numbers to texts. When classifying,
// a column without rows therefore stays numbers; with `classify` false no cell is tested.
Survey::Survey(size_t width, std::vector<size_t> chosen, bool classify, Position start)
    : width_(width),
      chosen_(std::move(chosen)),
      numeric_(chosen_.size(), classify),
      position_(std::move(start)) {}

Survey::Survey(size_t width, std::vector<size_t> chosen, std::vector<bool> numeric, Position at)
    : width_(width), chosen_(std::move(chosen)), numeric_(std::move(numeric)), position_(std::move(at)) {
  numeric_.resize(chosen_.size(), false);
}

size_t Survey::read(std::string_view text, bool final) {
  size_t used = 0;
  ScanResult scan;
  RecordScanner scanner(text, final);
  for (;;) {
    const std::string_view rest = text.substr(used);
    const Next next = next_record(scanner, used, width_, &position_, &fields_, &scan);
    if (next == Next::stop) return used;
    if (next == Next::row) {
      for (size_t place = 0; place < chosen_.size(); ++place) {
        if (!numeric_[place]) continue;
        const FieldSpan& f = fields_[chosen_[place]];
        numeric_[place] = is_number(field_value(rest.substr(f.begin, f.end - f.begin), &scratch_));
      }
      passed(&position_, scan);
    }
    used += scan.length;
  }
}

// `later` must cover the records right after this survey's, with the same chosen columns: its
// position replaces this one, and its kinds are joined place by place.
void Survey::merge(const Survey& later) {
  const Position& next = later.position_;
  if (!position_.fault) {
    // A blank line here and a record there that is not one is the blank
    // line's fault, unless a malformed record comes first.
    const bool malformed_first = next.fault && next.fault->kind == Fault::Kind::malformed &&
                                 (!next.first_filled || next.fault->row < *next.first_filled);
    // Say this part ends with a blank row 10 and the next has a record at row 11: the fault is row
    // 10's, as one pass over both would find it. Had row 11 been malformed, first_filled would be
    // unset and that fault taken instead.
    if (position_.blank_row && next.first_filled && !malformed_first) {
      Fault fault;
      fault.kind = Fault::Kind::width;
      fault.row = *position_.blank_row;
      fault.line = *position_.blank_line;
      fault.fields = 1;
      fault.width = width_;
      position_.fault = std::move(fault);
    } else {
      position_.fault = next.fault;
    }
  }
  for (size_t place = 0; place < numeric_.size(); ++place)
    numeric_[place] = numeric_[place] && later.numeric_[place];
  if (!position_.first_filled) position_.first_filled = next.first_filled;
  // Done after the test above, which needs to know whether the blank line stood in this part or
  // the later one.
  if (!position_.blank_row) {
    position_.blank_row = next.blank_row;
    position_.blank_line = next.blank_line;
  }
  position_.next_row = next.next_row;
  position_.next_line = next.next_line;
}

ShufflePlan Survey::plan(std::optional<double> k) const { return {width_, chosen_, numeric_, k}; }

// The plan and the permutation are held by reference and must outlive the shuffler.
RowShuffler::RowShuffler(const ShufflePlan& plan, RowPermutation& permutation, Position start)
    : plan_(plan), permutation_(permutation), position_(std::move(start)) {
  for (size_t place = 0; place < plan.chosen.size(); ++place) by_column_.push_back(place);
  // Sorting lets write build a row from left to right while cells_ keeps the order in which the
  // columns were chosen. For chosen {3, 0} the order is places 1, 0.
  std::sort(by_column_.begin(), by_column_.end(),
            [&](size_t a, size_t b) { return plan.chosen[a] < plan.chosen[b]; });
  cells_.resize(plan.chosen.size());
}

size_t RowShuffler::write(std::string_view text, bool final, std::string* out) {
  size_t used = 0;
  ScanResult scan;
  RecordScanner scanner(text, final);
  // The output grows a megabyte at a time, or by what a longer row needs,
  // and is cut to what was written at the end, rather than a row at a time.
  // Growing for a row, it keeps room for the rest of the text too (rows
  // keep their lengths when their own cells come back), so that a long row
  // does not make it grow again, twice as large, for the short rows after.
  size_t at = out->size();
  auto room_for = [&](size_t bytes, size_t rest) {
    if (out->size() - at >= bytes) return;
    const size_t needed = at + bytes;
    if (needed + rest > out->capacity()) out->reserve(needed + rest);
    out->resize(std::max(needed, std::min(at + kOutputGrowth, needed + rest)));
  };
  for (;;) {
    const Next next = next_record(scanner, used, plan_.width, &position_, &fields_, &scan);
    if (next == Next::stop) {
      out->resize(at);
      return used;
    }
    const std::string_view record(text.data() + used, scan.length);
    if (next == Next::row) {
      for (size_t place = 0; place < cells_.size(); ++place) {
        const FieldSpan& f = fields_[plan_.chosen[place]];
        cells_[place] = std::string_view(record.data() + f.begin, f.end - f.begin);
      }
      if (!permutation_.permute(cells_)) {
        Fault fault;
        fault.kind = Fault::Kind::refused;
        fault.row = position_.next_row;
        fault.line = position_.next_line;
        position_.fault = std::move(fault);
        out->resize(at);
        return used;
      }
      // The row's bytes go out as one block, its chosen cells laid over
      // their places in it (the same length, unless the permutation gave
      // back other cells than it was given).
      size_t length = record.size();
      for (size_t place = 0; place < cells_.size(); ++place) {
        const FieldSpan& f = fields_[plan_.chosen[place]];
        length += cells_[place].size() - (f.end - f.begin);
      }
      room_for(length, text.size() - used - scan.length);
      char* row = out->data() + at;
      at += length;
      size_t cursor = 0;
      for (const size_t place : by_column_) {
        const FieldSpan& f = fields_[plan_.chosen[place]];
        copy_short(row, record.data() + cursor, f.begin - cursor);
        row += f.begin - cursor;
        copy_short(row, cells_[place].data(), cells_[place].size());
        row += cells_[place].size();
        cursor = f.end;
      }
      copy_short(row, record.data() + cursor, record.size() - cursor);
      passed(&position_, scan);
      ++rows_permuted_;
    } else {
      room_for(record.size(), text.size() - used - scan.length);
      std::memcpy(out->data() + at, record.data(), record.size());
      at += record.size();
    }
    used += scan.length;
  }
}

namespace {

// The window's buffer: a large one is mapped pages of its own, grown by
// remapping (a long record's growth copies nothing, reserves nothing the
// heap would keep, and holds no page nothing was read into); a small one,
// a part's few bytes, comes from the heap, which a map and an unmap per
// reader would cost more than the reading. Which a buffer is follows from
// its capacity.
constexpr size_t kMappedBuffer = size_t{1} << 16;

char* map_buffer(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

char* take_buffer(size_t bytes) {
  return bytes < kMappedBuffer ? static_cast<char*>(std::malloc(bytes)) : map_buffer(bytes);
}

void drop_buffer(char* buffer, size_t bytes) {
  if (!buffer) return;
  if (bytes < kMappedBuffer) std::free(buffer);
  else ::munmap(buffer, bytes);
}

// The buffer of `bytes` (its first `used` held) grown to `grown`; null,
// with the buffer as it was, when there is no memory.
char* grow_buffer(char* buffer, size_t bytes, size_t used, size_t grown) {
  if (!buffer) return take_buffer(grown);
  if (bytes >= kMappedBuffer) {
    void* moved = ::mremap(buffer, bytes, grown, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : static_cast<char*>(moved);
  }
  if (grown < kMappedBuffer) return static_cast<char*>(std::realloc(buffer, grown));
  char* mapped = map_buffer(grown);
  if (!mapped) return nullptr;
  std::memcpy(mapped, buffer, used);
  std::free(buffer);
  return mapped;
}

}  // namespace

ChunkReader::ChunkReader(int fd, size_t chunk)
    : fd_(fd), chunk_(chunk), buffer_(take_buffer(chunk)), capacity_(buffer_ ? chunk : 0) {}

ChunkReader::ChunkReader(int fd, uint64_t begin, uint64_t end, size_t chunk)
    : fd_(fd), chunk_(chunk), ranged_(true), offset_(begin), end_offset_(std::max(begin, end)), at_end_(begin >= end) {
  const size_t size = static_cast<size_t>(std::min<uint64_t>(chunk, end_offset_ - offset_)) + 1;
  buffer_ = take_buffer(size);
  capacity_ = buffer_ ? size : 0;
}

ChunkReader::~ChunkReader() { drop_buffer(buffer_, capacity_); }

void ChunkReader::release_if_done() {
  if (!at_end_ || begin_ != end_ || !buffer_) return;
  drop_buffer(buffer_, capacity_);
  buffer_ = nullptr;
  capacity_ = begin_ = end_ = 0;
}

bool ChunkReader::fill(std::string* error) {
  if (at_end_) return true;
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // A ranged reader never holds more than its range.
  const size_t next_read = ranged_ ? static_cast<size_t>(std::min<uint64_t>(chunk_, end_offset_ - offset_)) : chunk_;
  if (capacity_ - end_ < std::max<size_t>(next_read / 4, 1)) {
    const size_t grown = std::max(2 * capacity_, end_ + next_read);
    char* buffer = grow_buffer(buffer_, capacity_, end_, grown);
    if (!buffer) {
      *error = "no memory for a record of more than " + std::to_string(end_) + " bytes";
      return false;
    }
    buffer_ = buffer;
    capacity_ = grown;
  }
  const size_t room = capacity_ - end_;
  ssize_t n;
  do {
    n = ranged_ ? ::pread(fd_, buffer_ + end_,
                          static_cast<size_t>(std::min<uint64_t>(room, end_offset_ - offset_)),
                          static_cast<off_t>(offset_))
                : ::read(fd_, buffer_ + end_, room);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (ranged_) {
    offset_ += static_cast<uint64_t>(n);
    if (n == 0 && offset_ < end_offset_) {
      *error = "it ended " + std::to_string(end_offset_ - offset_) +
               " bytes early (it changed while it was read)";
      return false;
    }
    at_end_ = offset_ == end_offset_;
  } else if (n == 0) {
    at_end_ = true;
  }
  for (ssize_t written = 0; copy_fd_ >= 0 && written < n;) {
    const ssize_t w = ::write(copy_fd_, buffer_ + end_ + written, static_cast<size_t>(n - written));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      *error = std::string("its copy cannot be written: ") + std::strerror(errno);
      return false;
    }
    written += w;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

}  // namespace luma::table
