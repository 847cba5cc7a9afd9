// lumahost stream: a method's native output as raw little-endian words, for
// statistical test suites: one stream, or the streams a split of it gives
// (keys, counters, children, an advance, positions) interleaved word by
// word, as parallel tasks draw them.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/stream.h"
#include "tools/numbers.h"
#include "tools/parallel_streams.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// Writes all of data to standard output. False when the reader has gone
// (a closed pipe is the normal end of an endless stream) or writing failed.
bool write_all(const unsigned char* data, size_t size, bool* reader_gone) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *reader_gone = errno == EPIPE;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the words fill(out, count) gives, a block at a time, until the
// limit or the reader's end.
template <class Word, class Fill>
int pump(Fill fill, std::optional<uint64_t> limit) {
  // Large blocks: the draw loop, not the system call, should be the cost.
  constexpr size_t kWords = (size_t{1} << 20) / sizeof(Word);
  std::vector<Word> words(kWords);
  uint64_t remaining = limit.value_or(UINT64_MAX);
  while (remaining > 0) {
    const size_t bytes = remaining < kWords * sizeof(Word) ? static_cast<size_t>(remaining)
                                                            : kWords * sizeof(Word);
    const size_t count = (bytes + sizeof(Word) - 1) / sizeof(Word);
    fill(words.data(), count);
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t i = 0; i < count; ++i) {
        if constexpr (sizeof(Word) == 8) words[i] = __builtin_bswap64(words[i]);
        else words[i] = __builtin_bswap32(words[i]);
      }
    }
    bool reader_gone = false;
    if (!write_all(reinterpret_cast<const unsigned char*>(words.data()), bytes, &reader_gone)) {
      if (reader_gone) return 0;
      return output_error(std::strerror(errno));
    }
    if (limit) remaining -= bytes;
  }
  return 0;
}

// The low 31 bits of each word laid end to end, the lowest bit first, and
// cut into 32-bit words: RANUNI's values, which fill only 31 bits of each
// word, as the continuous bit stream that batteries expect.
template <class Fill>
class Pack31 {
 public:
  explicit Pack31(Fill fill) : fill_(fill) {}
  void operator()(uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      while (held_ < 32) {
        if (at_ == kValues) {
          fill_(values_, kValues);
          at_ = 0;
        }
        bits_ |= uint64_t{values_[at_++] & 0x7FFFFFFFu} << held_;
        held_ += 31;
      }
      out[i] = static_cast<uint32_t>(bits_);
      bits_ >>= 32;
      held_ -= 32;
    }
  }

 private:
  static constexpr size_t kValues = 4096;
  Fill fill_;
  uint32_t values_[kValues];
  size_t at_ = kValues;
  uint64_t bits_ = 0;
  int held_ = 0;
};

// The streams' words interleaved (one stream's through the slot's bulk
// form), packed 31 bits a word when asked.
template <class Word, class Slot>
int pump_streams(Slot slot, const std::vector<hxnrStream*>& streams, std::optional<uint64_t> limit,
                 bool pack31) {
  InterleavedWords<Slot, Word> words(slot, streams);
  auto fill = [&](Word* out, size_t count) { words.fill(out, count); };
  if constexpr (sizeof(Word) == 4) {
    if (pack31) return pump<Word>(Pack31<decltype(fill)>(fill), limit);
  }
  return pump<Word>(fill, limit);
}

struct RawOptions {
  StreamOptions stream;
  SplitOptions split;
  std::optional<uint64_t> bytes;
  bool pack31 = false;
};

Subcommand stream_command(
    "stream", "Write a method's native output as raw little-endian words",
    [](CLI::App& sub) -> Action {
      auto options = std::make_shared<RawOptions>();
      options->stream.declare(sub);
      sub.add_option("--bytes", options->bytes, "Stop after this many bytes (default: never)")
          ->transform(any_whole_number<uint64_t>());
      options->split.declare(sub);
      declare_skip(sub, options->stream.position);
      sub.add_flag("--pack31", options->pack31,
                   "Pack the low 31 bits of each 32-bit word end to end, for RANUNI");
      set_examples(sub, {"lumahost stream --method MT32 --seed 1 | dieharder -g 200 -a",
                         "lumahost stream --method FRY4X64 --seed 1 --keys 16 | dieharder -g 200 -d 0",
                         "lumahost stream --method PCG64I --seed 1 --advanced 0x10000000000 | "
                         "RNG_test stdin64",
                         "lumahost stream --method RANUNI --seed 1 --pack31 | RNG_test stdin32"});
      sub.footer(
          "64-bit methods write 64-bit words, 32-bit methods 32-bit words. RANUNI writes\n"
          "one 31-bit value per 32-bit word, with the top bit 0: a battery that reads\n"
          "whole 32-bit words fails it at once for that bit alone. Give such a battery\n"
          "the values packed end to end (--pack31: the low 31 bits of each word, the\n"
          "lowest first, cut into 32-bit words), or one that reads them as u = x / 2^31.\n\n" +
          std::string(kSplitWarning));
      return [options](Session& session) -> int {
        const ParallelStreams made = make_parallel_streams(session, options->stream, options->split);
        if (made.streams.empty()) return made.exit_status;
        const std::vector<hxnrStream*>& streams = made.streams;
        const hxnrDescriptor& d = *streams[0]->descriptor;
        if ((d.flags & hxnr::kFlagNative64) && d.next64) {
          if (options->pack31)
            return usage_error("--pack31: method " + std::string(d.name) +
                               " writes 64-bit words; it packs 32-bit words such as RANUNI's");
          return pump_streams<uint64_t>(d.next64, streams, options->bytes, false);
        }
        if ((d.flags & hxnr::kFlagNative32) && d.next32)
          return pump_streams<uint32_t>(d.next32, streams, options->bytes, options->pack31);
        std::fprintf(stderr, "lumahost: method %s has no native output\n", d.name);
        return 1;
      };
    });

}  // namespace
}  // namespace luma::tool
