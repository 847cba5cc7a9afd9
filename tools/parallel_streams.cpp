// Making the streams of a split for `stream` and `rank`: each one made as
// the command's single stream is, then given its key, counter, child
// number, advance or position.
#include "tools/parallel_streams.h"

#include <cstdio>

#include "host/reference_host.h"
#include "hxnr/advance.h"
#include "hxnr/children.h"
#include "hxnr/open_stream.h"
#include "hxnr/descriptor.h"
#include "hxnr/methods.h"
#include "tools/numbers.h"

namespace luma::tool {
namespace {

constexpr uint64_t kMostStreams = 1024;
constexpr uint32_t kPositioned = hxnr::kFlagPosition32 | hxnr::kFlagPosition64;

// The methods whose descriptor has any of `flags`.
std::string methods_with(uint32_t flags) {
  std::string out;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    hxnrDescriptor d{};
    method.initializer(&d);
    if (d.flags & flags) out += (out.empty() ? "" : ", ") + std::string(d.name);
  });
  return out;
}

// "P,Q,...": two or more whole numbers, decimal or 0x hex.
bool read_positions(const std::string& text, std::vector<uint64_t>* out, std::string* error) {
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    WholeNumber value;
    const Reading r = read_whole_number(item, whole(uint64_t{0}), whole(UINT64_MAX), true, &value);
    if (r != Reading::number) {
      *error = whole_number_error(r, item, whole(uint64_t{0}), whole(UINT64_MAX), true);
      return false;
    }
    out->push_back(value.magnitude);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (out->size() < 2 || out->size() > kMostStreams) {
    *error = "expected 2 to " + std::to_string(kMostStreams) + " positions P,Q,..., got '" + text + "'";
    return false;
  }
  return true;
}

// The first `count` children of `origin`, as spawn(count) gives them, in
// blocks of their own. Empty when the method gives none (the library says
// why).
std::vector<hxnrStream*> children_of(const hxnrStream* origin, uint64_t count) {
  std::vector<hxnrStream*> blocks;
  for (uint64_t j = 0; j < count; ++j) {
    hxnrStream* block = hxnr::new_stream();
    if (!block) {
      std::fprintf(stderr, "lumahost: out of memory\n");
      return {};
    }
    blocks.push_back(block);
  }
  const uint32_t status = hxnr::make_children(origin, 1, count, blocks.data());
  if (status == hxnr::kOk) return blocks;
  std::fprintf(stderr, "lumahost: --children: status 0x%08X: %s\n", status,
               host::ReferenceHost::catalogue_text(status).c_str());
  return {};
}

// Moves a stream `words` on, saying of `option` why it cannot be, in the
// words the library refuses a stream's position with.
bool advance_by(hxnrStream* s, uint64_t words, const char* option) {
  if (words == 0) return true;
  const uint32_t status = hxnradvance(s, words);
  if (status == hxnr::kOk) return true;
  hxnr::RequestRefusal refusal;
  hxnr::describe_advance_refusal(status, s->descriptor->name, words, &refusal);
  std::fprintf(stderr, "lumahost: %s: %s (status 0x%08X)\n", option, refusal.text, status);
  return false;
}

// Puts a just-made stream of a counter-based method at `position`: where
// that many native draws after its seeding leave it.
int place(hxnrStream* s, uint64_t position) {
  const hxnrDescriptor& d = *s->descriptor;
  if (d.set_position64 && (d.flags & hxnr::kFlagPosition64)) {
    d.set_position64(s->state, position);
    return 0;
  }
  if (d.set_position32 && (d.flags & hxnr::kFlagPosition32)) {
    if (position > UINT32_MAX)
      return usage_error("--positions: " + std::string(d.name) +
                         " takes positions below 2^32 (4294967296), not " +
                         std::to_string(position));
    d.set_position32(s->state, static_cast<uint32_t>(position));
    return 0;
  }
  return usage_error("--positions: " + std::string(d.name) +
                     " has no positions; the counter-based methods have them: " +
                     methods_with(kPositioned) +
                     " (a position is a place in one stream: give tasks keys or counters)");
}

}  // namespace

void SplitOptions::declare(CLI::App& sub) {
  auto* by_key = sub.add_option("--keys", keys,
                                "Interleave, word by word, the streams with keys 1 ... N")
                     ->transform(whole_number<uint64_t>(1, kMostStreams));
  auto* by_counter = sub.add_option("--counters", counters,
                                    "Interleave, word by word, the streams with counters 1 ... N")
                         ->transform(whole_number<uint64_t>(1, kMostStreams));
  auto* by_child =
      sub.add_option("--children", children,
                     "Interleave, word by word, the stream's first N children, as spawn(N) "
                     "gives them")
          ->transform(whole_number<uint64_t>(1, kMostStreams));
  auto* by_advance =
      sub.add_option("--advanced", advanced,
                     "Interleave, word by word, the stream and itself advanced D native words "
                     "(decimal or 0x hex)")
          ->transform(whole_number<uint64_t>(1, UINT64_MAX, true));
  auto* by_position =
      sub.add_option("--positions", positions,
                     "Interleave, word by word, the streams at positions P,Q,... (counter-based "
                     "methods; decimal or 0x hex)");
  const std::vector<CLI::Option*> all = {by_key, by_counter, by_child, by_advance, by_position};
  for (CLI::Option* a : all)
    for (CLI::Option* b : all)
      if (a != b) a->excludes(b);
}

ParallelStreams make_parallel_streams(Session& session, const StreamOptions& stream,
                                      const SplitOptions& split) {
  ParallelStreams out;
  std::vector<uint64_t> positions;
  if (!split.positions.empty()) {
    std::string error;
    if (!read_positions(split.positions, &positions, &error)) {
      out.exit_status = usage_error("--positions: " + error);
      return out;
    }
  }
  const uint64_t skip = stream.position;
  if (split.children) {
    // The children of the stream as it was made; each then moved on.
    StreamOptions origin_options = stream;
    origin_options.position = 0;
    const StreamSetup origin = make_stream(session, origin_options);
    if (!origin.stream) {
      out.exit_status = origin.exit_status;
      return out;
    }
    std::vector<hxnrStream*> children = children_of(origin.stream, split.children);
    if (children.empty()) {
      out.exit_status = 1;
      return out;
    }
    for (hxnrStream* child : children)
      if (!advance_by(child, skip, "--skip")) {
        out.exit_status = 1;
        return out;
      }
    out.streams = std::move(children);
    return out;
  }
  const uint64_t count = split.keys         ? split.keys
                         : split.counters   ? split.counters
                         : split.advanced   ? 2
                         : !positions.empty() ? positions.size()
                                            : 1;
  StreamOptions one = stream;
  if (split.keys) one.key_option = "--keys";
  if (split.counters) one.counter_option = "--counters";
  // A position is counted from the seeding: the skip follows it.
  if (!positions.empty()) one.position = 0;
  std::vector<hxnrStream*> streams;
  for (uint64_t j = 0; j < count; ++j) {
    if (split.keys) one.key = j + 1;
    if (split.counters) one.counter = j + 1;
    const StreamSetup setup = make_stream(session, one);
    if (!setup.stream) {
      out.exit_status = setup.exit_status;
      return out;
    }
    hxnrStream* s = setup.stream;
    if (!positions.empty()) {
      if (const int status = place(s, positions[j]); status != 0) {
        out.exit_status = status;
        return out;
      }
      if (!advance_by(s, skip, "--skip")) {
        out.exit_status = 1;
        return out;
      }
    }
    if (j == 1 && split.advanced && !advance_by(s, *split.advanced, "--advanced")) {
      out.exit_status = 1;
      return out;
    }
    streams.push_back(s);
    // The tasks of one run share one seed: the first stream's, automatic or not.
    if (one.seed == 0 && one.real_seed.empty()) {
      one.seed = s->seed;
      one.seed_from_command = true;
    }
  }
  out.streams = std::move(streams);
  return out;
}

}  // namespace luma::tool
