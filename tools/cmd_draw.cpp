// lumahost draw, stream and methods: a random stream of the module's library,
// reached directly (the library's code is linked into this command and bound
// to the same reference host the loaded module uses), for looking at a
// method's values, feeding its raw output to statistical test suites, and
// listing every accepted method name with what it installs.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/advance.h"
#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
#include "interface/host.h"
#include "tools/numbers.h"
#include "tools/stream_setup.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// The slots a user can draw from, by their descriptor names.
struct SlotChoice {
  enum class Kind { word32, word64, real } kind;
  hxnrNext32Slot next32 = nullptr;
  hxnrNext64Slot next64 = nullptr;
  hxnrUniformSlot real = nullptr;
  bool filled() const { return next32 || next64 || real; }
};

std::optional<SlotChoice> find_slot(const hxnrStream& s, const std::string& name) {
  const hxnrDescriptor& d = *s.descriptor;
  using K = SlotChoice::Kind;
  if (name == "uniform") return SlotChoice{K::real, nullptr, nullptr, s.uniform};
  if (name == "next32") return SlotChoice{K::word32, d.next32, nullptr, nullptr};
  if (name == "next64") return SlotChoice{K::word64, nullptr, d.next64, nullptr};
  // `uniform` is the stream's; the descriptor's slot of that name is
  // reached as descriptor_uniform.
  const std::string slot_name = name == "descriptor_uniform" ? "uniform" : name;
  if (const hxnr::UniformSlotName* row = hxnr::find_uniform_slot(slot_name.c_str()))
    return SlotChoice{K::real, nullptr, nullptr, d.*row->slot};
  return std::nullopt;
}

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

// One stream's words through the slot's bulk form; several streams' words
// interleaved, one call of the slot per word; packed 31 bits a word when
// asked.
template <class Word, class Slot>
int pump_streams(Slot slot, const std::vector<hxnrStream*>& streams, std::optional<uint64_t> limit,
                 bool pack31) {
  const hxnr::BulkDraws<Slot, Word> draws(slot, streams[0]->state);
  size_t turn = 0;
  auto fill = [&](Word* out, size_t count) {
    if (streams.size() == 1) {
      draws.draw(out, static_cast<int64_t>(count));
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      out[i] = slot(streams[turn]->state);
      if (++turn == streams.size()) turn = 0;
    }
  };
  if constexpr (sizeof(Word) == 4) {
    if (pack31) return pump<Word>(Pack31<decltype(fill)>(fill), limit);
  }
  return pump<Word>(fill, limit);
}

// --skip: the stream moved that many native words on before anything is
// drawn. False, with the reason on standard error, when it cannot be.
bool skip_words(hxnrStream* s, uint64_t words) {
  if (words == 0) return true;
  const uint32_t status = hxnradvance(s, words);
  if (status == hxnr::kOk) return true;
  std::fprintf(stderr, "lumahost: --skip: status 0x%08X: %s\n", status,
               host::ReferenceHost::catalogue_text(status).c_str());
  return false;
}

void declare_skip(CLI::App& sub, uint64_t& skip) {
  sub.add_option("--skip", skip,
                 "First move the stream this many native words on (32-bit words of 32-bit "
                 "methods, else 64-bit ones) without drawing them; decimal or 0x hex")
      ->transform(any_whole_number<uint64_t>(true));
}

std::string hex64(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

struct DrawOptions {
  StreamOptions stream;
  std::string method_text;
  uint64_t count = 10;
  std::string slot = "uniform";
  uint64_t skip = 0;
};

Subcommand draw_command(
    "draw", "Print values drawn from a random stream", [](CLI::App& sub) -> Action {
      auto options = std::make_shared<DrawOptions>();
      options->stream.declare(sub);
      sub.add_option("--count", options->count, "How many values (default 10)")
          ->transform(any_whole_number<uint64_t>());
      sub.add_option("--slot", options->slot,
                     "uniform (the stream's), next32, next64, or a conversion slot name");
      declare_skip(sub, options->skip);
      set_examples(sub, {"lumahost draw --method MT2002 --seed 5489 --slot next32 --count 5",
                         "lumahost draw --method FRY4X64 --seed 1 --key 7 --counter 3 --slot "
                         "u53_closed_open",
                         "lumahost draw --method MT32 --seed 7 --slot next32 --count 3 --skip "
                         "1000000000"});
      return [options](Session& session) -> int {
        StreamSetup setup = make_stream(session, options->stream, options->method_text);
        if (!setup.stream) return setup.exit_status;
        if (!skip_words(setup.stream, options->skip)) return 1;
        hxnrStream& s = *setup.stream;
        auto choice = find_slot(s, options->slot);
        if (!choice) return usage_error("--slot: no such slot: " + options->slot);
        if (!choice->filled())
          return usage_error("--slot: method " + std::string(s.descriptor->name) +
                             " does not provide " + options->slot);
        // A reader that stops early (draw ... | head) ends the output quietly;
        // any other failure to write is reported when the output is closed.
        for (uint64_t i = 0; i < options->count && !output_failed(); ++i) {
          switch (choice->kind) {
            case SlotChoice::Kind::word32:
              std::printf("%u\n", static_cast<unsigned>(choice->next32(s.state)));
              break;
            case SlotChoice::Kind::word64:
              std::printf("%llu\n",
                                    static_cast<unsigned long long>(choice->next64(s.state)));
              break;
            case SlotChoice::Kind::real:
              std::printf("%.17g\n", choice->real(s.state));
              break;
          }
        }
        return 0;
      };
    });

struct RawOptions {
  StreamOptions stream;
  std::string method_text;
  std::optional<uint64_t> bytes;
  uint64_t keys = 0;
  uint64_t counters = 0;
  bool pack31 = false;
  uint64_t skip = 0;
};

Subcommand stream_command(
    "stream", "Write a method's native output as raw little-endian words",
    [](CLI::App& sub) -> Action {
      auto options = std::make_shared<RawOptions>();
      options->stream.declare(sub);
      sub.add_option("--bytes", options->bytes, "Stop after this many bytes (default: never)")
          ->transform(any_whole_number<uint64_t>());
      auto* keys = sub.add_option("--keys", options->keys,
                                  "Interleave, word by word, the streams with keys 1 ... N")
                       ->transform(whole_number<uint64_t>(1, 1024));
      auto* counters =
          sub.add_option("--counters", options->counters,
                         "Interleave, word by word, the streams with counters 1 ... N")
              ->transform(whole_number<uint64_t>(1, 1024));
      keys->excludes(counters);
      declare_skip(sub, options->skip);
      sub.add_flag("--pack31", options->pack31,
                   "Pack the low 31 bits of each 32-bit word end to end, for RANUNI");
      set_examples(sub, {"lumahost stream --method MT32 --seed 1 | dieharder -g 200 -a",
                         "lumahost stream --method FRY4X64 --seed 1 --keys 16 | dieharder -g 200 -d 0",
                         "lumahost stream --method RANUNI --seed 1 --pack31 | RNG_test stdin32"});
      sub.footer(
          "64-bit methods write 64-bit words, 32-bit methods 32-bit words. RANUNI writes\n"
          "one 31-bit value per 32-bit word, with the top bit 0: a battery that reads\n"
          "whole 32-bit words fails it at once for that bit alone. Give such a battery\n"
          "the values packed end to end (--pack31: the low 31 bits of each word, the\n"
          "lowest first, cut into 32-bit words), or one that reads them as u = x / 2^31.");
      return [options](Session& session) -> int {
        // One stream, or one per key or counter, as parallel tasks would have.
        const uint64_t parallel = std::max<uint64_t>({options->keys, options->counters, 1});
        std::vector<std::string> method_texts(parallel);
        std::vector<hxnrStream*> streams;
        StreamOptions one = options->stream;
        if (options->keys) one.key_option = "--keys";
        if (options->counters) one.counter_option = "--counters";
        for (uint64_t j = 1; j <= parallel; ++j) {
          if (options->keys) one.key = j;
          if (options->counters) one.counter = j;
          StreamSetup setup = make_stream(session, one, method_texts[j - 1]);
          if (!setup.stream) return setup.exit_status;
          if (!skip_words(setup.stream, options->skip)) return 1;
          streams.push_back(setup.stream);
          // Parallel tasks share one seed: the first stream's, automatic or not.
          if (one.seed == 0 && one.real_seed.empty()) {
            one.seed = setup.stream->seed;
            one.seed_from_command = true;
          }
        }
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

Subcommand methods_command(
    "methods", "List every accepted method name and what it installs", [](CLI::App& sub) -> Action {
      set_examples(sub, {"lumahost methods"});
      return [](Session& session) -> int {
        bind_library(session);
        // Columns as wide as the longest name needs, never narrower than these.
        int name_width = 14, method_width = 10;
        hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry& method) {
          name_width = std::max(name_width, static_cast<int>(std::strlen(name)));
          method_width = std::max(method_width, static_cast<int>(std::strlen(method.name())));
        });
        std::printf("%-*s %-*s %4s %-8s %-20s %-20s %11s %10s  %s\n", name_width, "NAME",
                    method_width, "METHOD", "SEED", "FLAGS", "MAX_SEED", "MAX_KEY", "STATE_BYTES",
                    "STATE_SIZE", "DESCRIPTION");
        hxnr::for_each_method_name([&](const char* name, const hxnr::MethodEntry& method) {
          hxnrDescriptor d{};
          method.initializer(&d);
          const long long size = d.state_size ? static_cast<long long>(d.state_size()) : 0;
          std::printf("%-*s %-*s %4d 0x%04X   %-20s %-20s %11llu %10lld  %s\n", name_width, name,
                      method_width, d.name, d.seed_bits, d.flags, hex64(d.max_seed).c_str(),
                      hex64(d.max_key).c_str(), static_cast<unsigned long long>(d.state_bytes),
                      size, d.description);
        });
        std::printf(
            "\nNot for new work, kept for the sequences earlier results rely on:\n"
            "  XOR128  fails binary-rank tests after 16 MB of output (it stores its sum back\n"
            "          into its state); use XORGENS or PCG64I, FRY4X64 for parallel tasks.\n"
            "  PCG32I  32 bits of state: too regular for long runs, fails after 1 GB; use\n"
            "          PCG64I, FRY4X64 for parallel tasks.\n");
        return 0;
      };
    });

}  // namespace
}  // namespace luma::tool
