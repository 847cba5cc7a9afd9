// The record scanner and the block summaries. The scanner finds the end of
// an unquoted field sixteen bytes at a time (the four bytes that end or
// spoil it compared at once), and the quotes and line breaks of a quoted
// one likewise: no byte is copied.
#include "table/csv_scan.h"

#include <cstring>

namespace luma::table {
namespace {

// Line breaks in text, a CR LF pair once; `before` is the byte before text.
uint64_t line_breaks(std::string_view text, int before) {
  uint64_t n = 0;
  int previous = before;
  for (const char c : text) {
    if (c == '\r' || (c == '\n' && previous != '\r')) ++n;
    previous = static_cast<unsigned char>(c);
  }
  return n;
}

}  // namespace

RecordScanner::RecordScanner(std::string_view text, bool final)
    : text_(text),
      final_(final),
      stops_(text.data(), text.size(), ',', '"', '\r', '\n'),
      quotes_(text.data(), text.size(), '"', '"', '\r', '\n') {}

ScanResult RecordScanner::scan(size_t offset, std::vector<FieldSpan>* fields) {
  fields->clear();
  ScanResult result;
  const char* const s = text_.data();
  const size_t n = text_.size();
  const bool final = final_;
  if (offset >= n) return result;
  auto malformed = [&](const char* problem) {
    result.what = Scan::malformed;
    result.problem = problem;
    return result;
  };
  size_t p = offset;
  for (;;) {
    const size_t begin = p;
    if (p < n && s[p] == '"') {
      bool breaks = false;  // a line break inside the quotes
      for (++p;;) {
        p = quotes_.next(p);
        if (p == n) {
          if (final) return malformed("a quoted field is not closed at the end of the input");
          return result;
        }
        if (s[p++] != '"') {
          breaks = true;
          continue;
        }
        if (p == n && !final) return result;  // a doubled quote may follow
        if (p < n && s[p] == '"') {
          ++p;
          continue;
        }
        break;
      }
      if (p < n && s[p] != ',' && s[p] != '\r' && s[p] != '\n')
        return malformed("a closing quote is followed by neither a comma nor the end of the line");
      if (breaks) result.quoted_breaks += line_breaks(text_.substr(begin + 1, p - begin - 2), '"');
    } else {
      p = stops_.next(p);
      if (p < n && s[p] == '"') return malformed("a quote inside a field that does not start with one");
    }
    fields->push_back({begin - offset, p - offset});
    if (p == n) {
      if (!final) return result;
      result.what = Scan::record;
      result.length = n - offset;
      return result;
    }
    const char c = s[p++];
    if (c == ',') continue;
    if (c == '\n') {
      result.ending = Ending::lf;
    } else if (p < n) {
      result.ending = s[p] == '\n' ? Ending::crlf : Ending::cr;
      p += result.ending == Ending::crlf ? 1 : 0;
    } else {
      if (!final) return result;  // its line feed may follow
      result.ending = Ending::cr;
    }
    result.what = Scan::record;
    result.length = p - offset;
    return result;
  }
}

ScanResult scan_record(std::string_view text, bool final, std::vector<FieldSpan>* fields) {
  return RecordScanner(text, final).scan(0, fields);
}

std::string_view field_value(std::string_view field, std::string* scratch) {
  if (field.empty() || field.front() != '"') return field;
  const std::string_view inside = field.substr(1, field.size() - 2);
  if (inside.find('"') == std::string_view::npos) return inside;
  scratch->clear();
  for (size_t i = 0; i < inside.size(); ++i) {
    scratch->push_back(inside[i]);
    if (inside[i] == '"') ++i;  // the second of the pair
  }
  return *scratch;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += c;
  }
  return out + "\"";
}

// Only quotes and line breaks change a summary, and they are rare: the block
// is searched for them sixteen bytes at a time, and each is taken in turn.
BlockSummary summarize_block(std::string_view block, int before) {
  BlockSummary summary;
  const char* const s = block.data();
  const size_t n = block.size();
  unsigned parity = 0;  // of the quotes in the block so far
  // A record starts at p, outside quotes when the block starts in the state
  // equal to the parity of the quotes before p.
  auto starts_at = [&](size_t p) {
    if (summary.record_starts[parity]++ == 0) {
      summary.first_start[parity] = p;
      summary.breaks_to_first[parity] = summary.line_breaks;
    }
  };
  auto take = [&](size_t p) {
    switch (s[p]) {
      case '"': parity ^= 1; return;
      case '\n':
        if ((p == 0 ? before : static_cast<unsigned char>(s[p - 1])) != '\r') ++summary.line_breaks;
        if (p + 1 < n) starts_at(p + 1);
        return;
      case '\r':
        ++summary.line_breaks;
        // Before a line feed the record starts after it; at the block's end
        // the next block's first byte decides.
        if (p + 1 < n && s[p + 1] != '\n') starts_at(p + 1);
        return;
      default: return;
    }
  };
  if (n == 0) return summary;
  if (before == -1 || before == '\n' || (before == '\r' && s[0] != '\n')) starts_at(0);
  size_t p = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; p + 16 <= n; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)))));
    for (; mask != 0; mask &= mask - 1) take(p + static_cast<size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; p < n; ++p) take(p);
  summary.odd_quotes = parity != 0;
  return summary;
}

BlockSummary join_summaries(const BlockSummary& first, uint64_t first_size, const BlockSummary& second) {
  BlockSummary joined;
  joined.odd_quotes = first.odd_quotes != second.odd_quotes;
  joined.line_breaks = first.line_breaks + second.line_breaks;
  for (unsigned state = 0; state < 2; ++state) {
    // The second block begins in the state its first changes this one to.
    const unsigned then = first.odd_quotes ? state ^ 1 : state;
    joined.record_starts[state] = first.record_starts[state] + second.record_starts[then];
    if (first.first_start[state] != BlockSummary::kNoStart) {
      joined.first_start[state] = first.first_start[state];
      joined.breaks_to_first[state] = first.breaks_to_first[state];
    } else if (second.first_start[then] != BlockSummary::kNoStart) {
      joined.first_start[state] = first_size + second.first_start[then];
      joined.breaks_to_first[state] = first.line_breaks + second.breaks_to_first[then];
    }
  }
  return joined;
}

std::vector<BlockStart> fix_starts(std::span<const BlockSummary> blocks) {
  std::vector<BlockStart> starts;
  starts.reserve(blocks.size());
  BlockStart next;
  for (const BlockSummary& b : blocks) {
    const unsigned state = next.inside_quotes ? 1 : 0;
    next.first_start = b.first_start[state];
    next.lines_to_first = next.lines_before + b.breaks_to_first[state];
    starts.push_back(next);
    next.inside_quotes = next.inside_quotes != b.odd_quotes;
    next.records_before += b.record_starts[state];
    next.lines_before += b.line_breaks;
  }
  return starts;
}

size_t record_start_at_or_after(std::string_view table, size_t offset, size_t block_size) {
  if (offset >= table.size()) return table.size();
  if (block_size == 0) block_size = 1;
  std::vector<BlockSummary> blocks;
  for (size_t at = 0; at < offset; at += block_size) {
    const size_t size = std::min(block_size, offset - at);
    const int previous = at == 0 ? -1 : static_cast<unsigned char>(table[at - 1]);
    blocks.push_back(summarize_block(table.substr(at, size), previous));
  }
  const int before = offset == 0 ? -1 : static_cast<unsigned char>(table[offset - 1]);
  blocks.push_back(summarize_block(table.substr(offset), before));
  const BlockStart last = fix_starts(blocks).back();
  return last.first_start == BlockSummary::kNoStart ? table.size() : offset + last.first_start;
}

}  // namespace luma::table
