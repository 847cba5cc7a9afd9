// lumahost rank: the binary-rank test on a method's native words. Matrices
// of N x N bits are filled row after row from consecutive words, from the
// whole word or from a chosen range of its bits laid end to end, and the
// count of matrices by rank is set against the exact distribution of the
// rank of a random matrix. Bits that are linear in a state of S bits give
// every matrix larger than S a rank of at most S: the weakness of the low
// bits of the xorshift-star methods, found here in seconds, that the long
// batteries take gigabytes to show.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/method_family.h"
#include "hxnr/registry.h"
#include "tools/binary_rank.h"
#include "tools/numbers.h"
#include "tools/parallel_streams.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

constexpr int64_t kLargestSize = 4096;

struct RankTestOptions {
  StreamOptions stream;
  SplitOptions split;
  int64_t size = 512;
  int64_t matrices = 64;
  std::string bits = "values";
};

// The native words of the streams in turn (one stream's through the
// slot's bulk form), 32-bit words widened, a block at a time.
class NativeWords {
 public:
  NativeWords(const std::vector<hxnrStream*>& streams, bool wide)
      : wide_(wide),
        words64_(streams[0]->descriptor->next64, streams),
        words32_(streams[0]->descriptor->next32, streams) {}

  int width() const { return wide_ ? 64 : 32; }
  uint64_t next() {
    if (at_ == filled_) refill();
    return block_[at_++];
  }

 private:
  static constexpr size_t kBlock = 4096;
  void refill() {
    if (wide_) {
      words64_.fill(block_, kBlock);
    } else {
      words32_.fill(narrow_, kBlock);
      std::copy(narrow_, narrow_ + kBlock, block_);
    }
    at_ = 0;
    filled_ = kBlock;
  }

  bool wide_;
  InterleavedWords<hxnrNext64Slot, uint64_t> words64_;
  InterleavedWords<hxnrNext32Slot, uint32_t> words32_;
  uint64_t block_[kBlock];
  uint32_t narrow_[kBlock];
  size_t at_ = 0;
  size_t filled_ = 0;
};

// The bits of its words a method's values fill: all of them, or the low
// bits its record names (RANUNI's 31).
int value_bits(const hxnrDescriptor& d, int width) {
  const hxnr::MethodEntry* method = hxnr::find_method(d.name);
  return method && method->value_bits > 0 && method->value_bits < width ? method->value_bits : width;
}

// --bits: "all", "low" or "high" (the halves of the native word), a bit
// "B" or a range "LO-HI", counting from 0 for the lowest bit.
bool read_bit_range(const std::string& text, int width, int values, int* low, int* high) {
  if (text == "values" || text == "all") {
    *low = 0;
    *high = (text == "all" ? width : values) - 1;
    return true;
  }
  if (text == "low" || text == "high") {
    *low = text == "low" ? 0 : width / 2;
    *high = *low + width / 2 - 1;
    return true;
  }
  const size_t dash = text.find('-');
  WholeNumber lo, hi;
  const WholeNumber first = whole(0), last = whole(width - 1);
  if (read_whole_number(text.substr(0, dash), first, last, false, &lo) != Reading::number)
    return false;
  hi = lo;
  if (dash != std::string::npos &&
      read_whole_number(text.substr(dash + 1), first, last, false, &hi) != Reading::number)
    return false;
  if (hi.magnitude < lo.magnitude) return false;
  *low = static_cast<int>(lo.magnitude);
  *high = static_cast<int>(hi.magnitude);
  return true;
}

std::string size_text(uint64_t bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char out[32];
  std::snprintf(out, sizeof out, value == static_cast<double>(static_cast<uint64_t>(value))
                                     ? "%.0f %s" : "%.1f %s",
                value, units[unit]);
  return out;
}

std::string p_text(double p) {
  if (p < 1e-300) return "p < 1e-300";
  char out[32];
  std::snprintf(out, sizeof out, "p = %.3g", p);
  return out;
}

std::string class_text(const RankVerdict::Class& c) {
  return c.lowest == c.highest ? std::to_string(c.highest) : "<= " + std::to_string(c.highest);
}

int run_rank(Session& session, RankTestOptions& o) {
  const ParallelStreams made = make_parallel_streams(session, o.stream, o.split);
  if (made.streams.empty()) return made.exit_status;
  const hxnrStream& s = *made.streams[0];
  const hxnrDescriptor& d = *s.descriptor;
  const bool native64 = (d.flags & hxnr::kFlagNative64) && d.next64;
  if (!native64 && !((d.flags & hxnr::kFlagNative32) && d.next32)) {
    std::fprintf(stderr, "lumahost: method %s has no native output\n", d.name);
    return 1;
  }
  NativeWords words(made.streams, native64);
  int low = 0, high = 0;
  if (!read_bit_range(o.bits, words.width(), value_bits(d, words.width()), &low, &high))
    return usage_error("--bits: expected values, all, low, high, B or LO-HI with bits from 0 to " +
                       std::to_string(words.width() - 1) + ", got '" + o.bits + "'");

  const int size = static_cast<int>(o.size);
  auto next = [&words] { return words.next(); };
  BitRun<decltype(next)> run(next, low, high - low + 1);
  std::vector<uint64_t> counts(static_cast<size_t>(size) + 1, 0);
  BitMatrix m(size, size);
  for (int64_t i = 0; i < o.matrices; ++i) {
    run.fill(m);
    ++counts[static_cast<size_t>(size - gf2_rank(m))];
  }
  const RankVerdict v = judge_ranks(size, counts);

  const uint64_t first = o.stream.position, used = run.words();
  const char* matrices = o.matrices == 1 ? "matrix" : "matrices";
  std::printf("%s, seed %llu: %lld %s of %d x %d bits from bits %d-%d of each %d-bit word\n",
              d.name, static_cast<unsigned long long>(s.seed), static_cast<long long>(o.matrices),
              matrices, size, size, low, high, words.width());
  const uint64_t bytes = used * static_cast<uint64_t>(words.width() / 8);
  const uint64_t streams = made.streams.size();
  if (streams == 1)
    std::printf("words %llu ... %llu of the stream (%s)\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + used - 1), size_text(bytes).c_str());
  else
    std::printf("words %llu ... %llu of %llu streams interleaved word by word (%s)\n",
                static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + (used + streams - 1) / streams - 1),
                static_cast<unsigned long long>(streams), size_text(bytes).c_str());
  std::printf("%-8s %12s %14s\n", "rank", "observed", "expected");
  for (const RankVerdict::Class& c : v.classes)
    std::printf("%-8s %12llu %14.2f\n", class_text(c).c_str(),
                static_cast<unsigned long long>(c.observed), c.expected);
  std::printf("ranks %d to %d; the lowest: %s that %lld random %s %s a rank this low\n",
              v.lowest_rank, v.highest_rank, p_text(v.lowest_p).c_str(),
              static_cast<long long>(o.matrices), matrices,
              o.matrices == 1 ? "has" : "include one of");
  if (v.freedom > 0)
    std::printf("chi-square %.2f, %d degrees of freedom: %s\n", v.chi_square, v.freedom,
                p_text(v.chi_square_p).c_str());
  else
    std::printf("chi-square: too few matrices (each class of ranks must expect 5)\n");
  std::string reasons;
  if (v.lowest_fails)
    reasons = "rank " + std::to_string(v.lowest_rank) + " of " + std::to_string(size) + ", " +
              p_text(v.lowest_p);
  if (v.chi_square_fails)
    reasons += (reasons.empty() ? "" : "; ") + std::string("chi-square ") + p_text(v.chi_square_p);
  std::printf("result: %s\n", v.fails() ? ("FAIL (" + reasons + ")").c_str() : "pass");
  return 0;
}

Subcommand rank_command(
    "rank",
    "The binary-rank test: GF(2) ranks of N x N bit matrices from a method's words",
    [](CLI::App& sub) -> Action {
      auto options = std::make_shared<RankTestOptions>();
      options->stream.declare(sub);
      sub.add_option("--size", options->size,
                     "N, the matrices' rows and columns (1 ... 4096; default 512)")
          ->transform(whole_number<int64_t>(1, kLargestSize));
      sub.add_option("--matrices", options->matrices,
                     "How many matrices (1 ... 1000000; default 64)")
          ->transform(whole_number<int64_t>(1, 1000000));
      sub.add_option("--bits", options->bits,
                     "The bits of each word that fill the rows: values (default: the bits the "
                     "method's values fill, 0-30 for RANUNI, else all), all, low or high (the "
                     "halves), B, or LO-HI (0 is the lowest bit)");
      options->split.declare(sub);
      declare_skip(sub, options->stream.position);
      sub.footer(
          "Rows take the chosen bits of consecutive native words end to end, the lowest\n"
          "bit first; a row of N bits may end inside a word. The test fails when a\n"
          "p-value is below 1e-10: the chance that this many random matrices include one\n"
          "of the lowest rank seen, or the chi-square of the counts by rank (made when\n"
          "each class of ranks expects at least 5 matrices; a p-value above 1 - 1e-10\n"
          "fails too: ranks too regular). With a split (--keys, --counters, --children,\n"
          "--advanced, --positions) the rows take the streams' words in turn.\n\n" +
          std::string(kSplitWarning));
      set_examples(sub, {"lumahost rank --method XOR64 --seed 1 --bits 0-3 --size 128 --matrices 32",
                         "lumahost rank --method FRY4X64 --seed 1 --positions 1000,1001"});
      return [options](Session& session) { return run_rank(session, *options); };
    });

}  // namespace
}  // namespace luma::tool
