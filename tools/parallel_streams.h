// The streams a split of one stream gives, interleaved word by word as
// parallel tasks would draw them, for `stream` and `rank`: the streams of
// keys or counters 1 ... N, the first N children, the stream beside itself
// advanced, or the counter-based methods' streams at two positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hxnr/bulk.h"
#include "hxnr/stream.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {

// What is said wherever a command moves or places a stream: which splits
// the measurements of docs/quality.md find correlated, and what to use.
inline constexpr char kSplitWarning[] =
    "Splitting one stream over tasks: the parts of one PCG64I or PCG32I stream\n"
    "advanced by power-of-two offsets are correlated (PCG64I beside itself 2^40\n"
    "words on fails PractRand at 1 GB, 2^48 words on at 256 MB): give tasks\n"
    "FRY4X64 counters, or seeds of their own. A position is a place in one\n"
    "stream, so nearby positions overlap: use keys or counters for tasks.\n"
    "XOR1024's children inherit its linear low bits (use the upper bits, or\n"
    "XOR4096 or XORGENS). docs/quality.md tests each method's splits.";

// The split asked for: at most one of these.
struct SplitOptions {
  uint64_t keys = 0;
  uint64_t counters = 0;
  uint64_t children = 0;
  std::optional<uint64_t> advanced;
  std::string positions;  // "P,Q"

  void declare(CLI::App& sub);
};

struct ParallelStreams {
  std::vector<hxnrStream*> streams;  // empty: refused, with the reason on standard error
  int exit_status = 0;
};

// Makes the streams of the split (one stream when none is asked for), each
// then moved the options' position (--skip) on. Every stream has the first
// one's seed, automatic or not, as tasks of one run have.
ParallelStreams make_parallel_streams(Session& session, const StreamOptions& stream,
                                      const SplitOptions& split);

// The native words of the streams in turn, one word each, through the
// slot's bulk form when there is one stream.
template <class Slot, class Word>
class InterleavedWords {
 public:
  InterleavedWords(Slot slot, const std::vector<hxnrStream*>& streams)
      : slot_(slot), streams_(streams), draws_(slot, streams[0]->state) {}

  void fill(Word* out, size_t count) {
    if (streams_.size() == 1) {
      draws_.draw(out, static_cast<int64_t>(count));
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      out[i] = slot_(streams_[turn_]->state);
      if (++turn_ == streams_.size()) turn_ = 0;
    }
  }

 private:
  Slot slot_;
  std::vector<hxnrStream*> streams_;
  hxnr::BulkDraws<Slot, Word> draws_;
  size_t turn_ = 0;
};

}  // namespace luma::tool
