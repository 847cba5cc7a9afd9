// lumahost startup-rank: how random the first draws of a method are, seed by
// seed. Batteries of statistical tests read long streams and barely see the
// first thousand words, which is where a poorly mixed seeding shows: the
// GF(2) rank of 128 x 128 bit matrices made of those words (rows of 128
// bits from consecutive words) falls below the 126 ... 128 of a random
// matrix. Reported for each of a run of consecutive seeds, and for the same
// streams interleaved word by word, as parallel tasks seeded one apart draw.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "tools/numbers.h"
#include "tools/binary_rank.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

constexpr int kRowBits = 128;
constexpr size_t kRowWords = kRowBits / 64;

struct RankOptions {
  StreamOptions stream;
  int64_t streams = 16;
  int64_t matrices = 8;
};

// The next 64 bits of a stream in the order its words come: one 64-bit
// word, or two 32-bit words, the first in the low half.
uint64_t next_bits(const hxnrStream& s) {
  const hxnrDescriptor& d = *s.descriptor;
  if (d.flags & hxnr::kFlagNative64) return d.next64(s.state);
  const uint64_t low = d.next32(s.state);
  return low | (uint64_t{d.next32(s.state)} << 32);
}

// The ranks of the first `count` matrices drawn by `next`.
template <class Next>
std::vector<int> ranks(int64_t count, Next next) {
  std::vector<int> out;
  for (int64_t m = 0; m < count; ++m) {
    std::vector<std::vector<uint64_t>> rows(kRowBits, std::vector<uint64_t>(kRowWords));
    for (auto& row : rows)
      for (uint64_t& word : row) word = next();
    out.push_back(gf2_rank(rows));
  }
  return out;
}

void print_ranks(const std::string& label, const std::vector<int>& r) {
  std::printf("%s:", label.c_str());
  for (int rank : r) std::printf(" %d", rank);
  std::printf("\n");
}

int run_ranks(Session& session, const RankOptions& o) {
  const uint64_t first = o.stream.seed != 0 ? o.stream.seed : 1;
  // Two streams per seed, each initialized alike: one read alone, one in
  // the interleaving.
  // A method that takes no seed (RDRAND) gives streams of its own instead.
  bool seeded = true;
  if (o.stream.seed == 0) {
    StreamOptions probe = o.stream;
    probe.seed_from_command = true;
    StreamSetup setup = make_stream(session, probe);
    if (!setup.stream) return setup.exit_status;
    seeded = (setup.stream->descriptor->flags & hxnr::kFlagTakesSeed) != 0;
  }
  std::vector<hxnrStream*> alone, together;
  for (int64_t j = 0; j < o.streams; ++j) {
    StreamOptions one = o.stream;
    one.seed_from_command = o.stream.seed == 0;  // the seeds 1, 2, ... are its own
    one.seed = seeded ? first + static_cast<uint64_t>(j) : 0;
    for (auto* list : {&alone, &together}) {
      StreamSetup setup = make_stream(session, one);
      if (!setup.stream) return setup.exit_status;
      list->push_back(setup.stream);
    }
  }
  if (seeded)
    std::printf("%s, seeds %llu ... %llu, ranks of the first %lld 128 x 128 matrices\n",
                alone[0]->descriptor->name, static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + o.streams - 1),
                static_cast<long long>(o.matrices));
  else
    std::printf("%s, %lld streams (it takes no seed), ranks of the first %lld 128 x 128 matrices\n",
                alone[0]->descriptor->name, static_cast<long long>(o.streams),
                static_cast<long long>(o.matrices));
  int lowest = kRowBits, highest = 0;
  for (int64_t j = 0; j < o.streams; ++j) {
    const std::vector<int> r = ranks(o.matrices, [&] { return next_bits(*alone[j]); });
    print_ranks(seeded ? "seed " + std::to_string(first + j) : "stream " + std::to_string(j + 1), r);
    lowest = std::min(lowest, *std::min_element(r.begin(), r.end()));
    highest = std::max(highest, *std::max_element(r.begin(), r.end()));
  }
  // Word by word: the native words of each stream in turn.
  size_t turn = 0;
  const bool wide = (together[0]->descriptor->flags & hxnr::kFlagNative64) != 0;
  auto next_word = [&]() -> uint64_t {
    const hxnrStream& s = *together[turn];
    turn = (turn + 1) % together.size();
    return wide ? s.descriptor->next64(s.state) : s.descriptor->next32(s.state);
  };
  const std::vector<int> mixed = ranks(o.matrices, [&]() -> uint64_t {
    if (wide) return next_word();
    const uint64_t low = next_word();
    return low | (next_word() << 32);
  });
  print_ranks("interleaved", mixed);
  std::printf("lowest %d, highest %d; interleaved lowest %d, highest %d\n", lowest, highest,
              *std::min_element(mixed.begin(), mixed.end()),
              *std::max_element(mixed.begin(), mixed.end()));
  return 0;
}

Subcommand startup_rank_command(
    "startup-rank",
    "GF(2) ranks of the first 128 x 128 bit matrices of consecutive seeds' streams",
    [](CLI::App& sub) -> Action {
      auto options = std::make_shared<RankOptions>();
      options->stream.declare(sub);
      sub.add_option("--streams", options->streams, "How many consecutive seeds (1 ... 1024)")
          ->transform(whole_number<int64_t>(1, 1024));
      sub.add_option("--matrices", options->matrices, "Matrices per stream (1 ... 1000)")
          ->transform(whole_number<int64_t>(1, 1000));
      set_examples(sub, {"lumahost startup-rank --method MT1998 --seed 4096 --streams 16"});
      return [options](Session& session) { return run_ranks(session, *options); };
    });

}  // namespace
}  // namespace luma::tool
