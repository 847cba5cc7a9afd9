// Scanning CSV as written: records and the byte spans of their fields, with
// nothing unquoted or copied, so that a table can be written back byte for
// byte with only some cells moved; and, for cutting a table at byte offsets
// into parts that are read apart, the record starts of each part.
//
// The dialect is strict: fields separated by commas; a field either holds no
// quote, comma or line break, or is quoted from its first byte to a closing
// quote that a comma, a line break or the end of the input follows, with a
// quote inside written twice. A record ends at a line feed, a carriage
// return, a carriage return with its line feed, or the end of the input; a
// blank line is a record of one empty field. Bytes are bytes: any encoding
// that keeps these five characters single bytes (UTF-8 among them) passes.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace luma::table {

enum class Ending : uint8_t { none, lf, crlf, cr };

// One field as written, by its bytes' offsets from the record's first byte;
// quoted when its first byte is a quote.
struct FieldSpan {
  size_t begin = 0;
  size_t end = 0;
};

enum class Scan : uint8_t {
  record,      // a whole record
  incomplete,  // the record may go on past the text given
  malformed,   // not CSV of the dialect above
};

struct ScanResult {
  Scan what = Scan::incomplete;
  size_t length = 0;  // a record's bytes, its line ending included
  Ending ending = Ending::none;
  uint64_t quoted_breaks = 0;  // line breaks inside its quoted fields (CR LF once)
  const char* problem = nullptr;  // what is malformed
};

// Scans the record at the start of `text` into `fields` (cleared first).
// `final` says that the input ends where text does; otherwise a record that
// reaches the end of text, or a carriage return there, is incomplete. Text
// that is empty holds no record (incomplete, or at the end of the input).
ScanResult scan_record(std::string_view text, bool final, std::vector<FieldSpan>* fields);

namespace scan_detail {
// Finds the bytes of a set of four, sixty-four at a time: the stops of one
// block are kept as a bit mask, so the fields of a record cost a shift and
// a count of zeros each, and a short record is one block. Unquoted fields
// stop at a comma, a quote (which spoils them) or a line break; quoted
// ones at a quote or a line break (which they may hold). Near the end of
// the text the blocks are sixteen bytes, then single bytes.
class StopFinder {
 public:
  StopFinder(const char* s, size_t n, char a, char b, char c, char d)
      : s_(s), n_(n), a_(a), b_(b), c_(c), d_(d) {}

  // The first stop at or after p, or n.
  size_t next(size_t p) {
#if defined(__SSE2__)
    for (;;) {
      if (p - block_ < width_) {
        if (const uint64_t m = mask_ >> (p - block_)) return p + static_cast<size_t>(__builtin_ctzll(m));
        p = block_ + width_;
      }
      block_ = p;
      if (p + 64 <= n_) {
        width_ = 64;
        mask_ = stops16(p) | stops16(p + 16) << 16 | stops16(p + 32) << 32 | stops16(p + 48) << 48;
      } else if (p + 16 <= n_) {
        width_ = 16;
        mask_ = stops16(p);
      } else {
        width_ = 0;  // the single bytes follow: no block
        break;
      }
    }
#endif
    while (p < n_ && !stop(s_[p])) ++p;
    return p;
  }

 private:
  bool stop(char x) const { return x == a_ || x == b_ || x == c_ || x == d_; }
#if defined(__SSE2__)
  uint64_t stops16(size_t p) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + p));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a16_), _mm_cmpeq_epi8(x, b16_)),
                                       _mm_or_si128(_mm_cmpeq_epi8(x, c16_), _mm_cmpeq_epi8(x, d16_)));
    return static_cast<uint32_t>(_mm_movemask_epi8(stops));
  }
#endif

  const char* s_;
  size_t n_;
  char a_, b_, c_, d_;
  size_t block_ = SIZE_MAX - 64;  // no block yet: p - block_ is never below width_
  size_t width_ = 0;
  uint64_t mask_ = 0;
#if defined(__SSE2__)
  const __m128i a16_ = _mm_set1_epi8(a_), b16_ = _mm_set1_epi8(b_);
  const __m128i c16_ = _mm_set1_epi8(c_), d16_ = _mm_set1_epi8(d_);
#endif
};

}  // namespace scan_detail

// The records of one text in turn, as scan_record scans each: scan(offset)
// is scan_record(text.substr(offset), final), and the blocks of stops found
// for one record serve the records after it. The text must not change while
// the scanner is in use.
class RecordScanner {
 public:
  RecordScanner(std::string_view text, bool final);
  ScanResult scan(size_t offset, std::vector<FieldSpan>* fields);

 private:
  std::string_view text_;
  bool final_;
  scan_detail::StopFinder stops_;
  scan_detail::StopFinder quotes_;
};

// The value of a field as written: the field itself when unquoted, else its
// text between the quotes with each doubled quote made one (in *scratch).
std::string_view field_value(std::string_view field, std::string* scratch);

// A record that is a blank line: nothing before its line ending.
inline bool blank_line(std::span<const FieldSpan> fields, Ending ending) {
  return fields.size() == 1 && fields[0].end == 0 && ending != Ending::none;
}

// Lines a record takes: its line ending and the breaks inside its quotes.
inline uint64_t lines_taken(const ScanResult& scan) {
  return scan.quoted_breaks + (scan.ending == Ending::none ? 0 : 1);
}

// `text` in double quotes, each quote inside doubled: how messages name a
// column, as it would be written in a CSV record.
std::string quoted(std::string_view text);

// ---- Cutting a table into parts at byte offsets.
//
// In well-formed CSV every quote opens, closes or doubles, so a byte lies
// inside a quoted field exactly when an odd number of quotes precede it in
// the table; a record starts at the table's first byte and after each line
// ending outside quotes. Each block of the table is summarised on its own
// under both states it may begin in (pass one, in parallel); the parities of
// the blocks before it then say which state is the true one (pass two),
// giving every block's first record start and the number of records and
// lines before it. Malformed input has no such guarantee, but the part
// holding its first fault starts right, so reading the parts still finds it.

struct BlockSummary {
  bool odd_quotes = false;
  uint64_t line_breaks = 0;  // every line break, quoted or not (CR LF once)
  // Indexed by the state at the block's first byte: 0 outside quotes, 1 inside.
  uint64_t record_starts[2] = {0, 0};
  uint64_t first_start[2] = {kNoStart, kNoStart};  // offset in the block
  uint64_t breaks_to_first[2] = {0, 0};  // line breaks in the block before it

  static constexpr uint64_t kNoStart = UINT64_MAX;
};

// Summarises one block; `before` is the byte that precedes it in the table,
// or -1 for the table's first block.
BlockSummary summarize_block(std::string_view block, int before);

// The summary of two blocks side by side, `first` of `first_size` bytes: a
// block read a piece at a time is summarised piece by piece.
BlockSummary join_summaries(const BlockSummary& first, uint64_t first_size, const BlockSummary& second);

struct BlockStart {
  bool inside_quotes = false;  // the block's first byte is inside a quoted field
  uint64_t first_start = BlockSummary::kNoStart;  // offset in the block of its first record start
  uint64_t records_before = 0;  // records starting in earlier blocks
  uint64_t lines_before = 0;    // line breaks in earlier blocks
  uint64_t lines_to_first = 0;  // line breaks before the first record start, this block's included
};

// Pass two over the summaries of the table's blocks, in order.
std::vector<BlockStart> fix_starts(std::span<const BlockSummary> blocks);

// The first record start at or after `offset` in a table held whole (the
// table's size when none), by the two passes over blocks of `block_size`.
size_t record_start_at_or_after(std::string_view table, size_t offset,
                                size_t block_size = size_t{1} << 20);

}  // namespace luma::table
