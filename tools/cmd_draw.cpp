// lumahost draw, stream and methods: a random stream of the module's library,
// reached directly (the library's code is linked into this command and bound
// to the same reference host the loaded module uses), for looking at a
// method's values, feeding its raw output to statistical test suites, and
// listing every accepted method name with what it installs.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
#include "module/host/host.h"
#include "tools/tool.h"

namespace luma::tool {
namespace {

// Decimal, or hexadecimal after 0x; the whole text must be the number.
std::optional<uint64_t> parse_unsigned(const std::string& text) {
  int base = 10;
  size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  if (start >= text.size()) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    if (value > (UINT64_MAX - digit) / static_cast<unsigned>(base)) return std::nullopt;
    value = value * static_cast<unsigned>(base) + digit;
  }
  return value;
}

std::optional<double> parse_real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// The parser reads "-1" into an unsigned count as 2^64 - 1, which would draw
// for ever; a minus sign is refused before it gets there.
const CLI::Validator kNotNegative(
    [](std::string& text) -> std::string {
      const size_t first = text.find_first_not_of(" \t");
      if (first != std::string::npos && text[first] == '-') return "must not be negative: " + text;
      return {};
    },
    "NONNEGATIVE");

// The options that describe a stream, shared by draw and stream.
struct StreamOptions {
  std::string method;
  std::string seed = "0";
  std::string key = "0";
  std::string counter = "0";
  std::string real_seed;
  std::string real_key;

  void declare(CLI::App& sub) {
    sub.add_option("--method", method, "Method name (default: the setting, else MTHYBRID)");
    sub.add_option("--seed", seed, "Seed, decimal or 0x hex (0: automatic)");
    sub.add_option("--key", key, "Key, decimal or 0x hex");
    sub.add_option("--counter", counter, "Counter, decimal or 0x hex");
    sub.add_option("--real-seed", real_seed, "Seed given as a real number");
    sub.add_option("--real-key", real_key, "Key given as a real number");
  }
};

struct StreamSetup {
  hxnrStream* stream = nullptr;
  int exit_status = 0;  // non-zero: a usage error was reported
};

// The library's code in this command keeps its own view of the host; it
// must see the very environment the loaded module was given.
void bind_library(Session& session) { lumashuf::bind_host(session.host.env()); }

// Creates a stream with the default method, then sets every field the user
// gave and initializes it again, so that the user's stream is initialized
// exactly once with all of them in place.
StreamSetup make_stream(Session& session, const StreamOptions& options, std::string& method_text) {
  StreamSetup out;
  auto seed = parse_unsigned(options.seed);
  auto key = parse_unsigned(options.key);
  auto counter = parse_unsigned(options.counter);
  if (!seed) { out.exit_status = usage_error("--seed: not a number: " + options.seed); return out; }
  if (!key) { out.exit_status = usage_error("--key: not a number: " + options.key); return out; }
  if (!counter) {
    out.exit_status = usage_error("--counter: not a number: " + options.counter);
    return out;
  }
  std::optional<double> real_seed = 0.0, real_key = 0.0;
  if (!options.real_seed.empty() && !(real_seed = parse_real(options.real_seed))) {
    out.exit_status = usage_error("--real-seed: not a number: " + options.real_seed);
    return out;
  }
  if (!options.real_key.empty() && !(real_key = parse_real(options.real_key))) {
    out.exit_status = usage_error("--real-key: not a number: " + options.real_key);
    return out;
  }

  bind_library(session);
  hxnrStream* s = hxnrcreate(0, 0);
  if (!s) {
    std::fprintf(stderr, "lumahost: no memory for a stream\n");
    out.exit_status = 1;
    return out;
  }
  if (!options.method.empty()) {
    method_text = options.method;  // outlives the stream's use of it
    s->method_request = method_text.c_str();
    s->stream_flags &= ~hxnr::kStreamRequestWide;
  }
  s->seed = *seed;
  s->key = *key;
  s->counter = *counter;
  s->real_seed = *real_seed;
  s->real_key = *real_key;
  const uint32_t status = hxnrinit(s);
  if (status != 0)
    std::fprintf(stderr, "lumahost: stream status 0x%08X: %s\n", status,
                 host::ReferenceHost::catalogue_text(status).c_str());
  out.stream = s;
  return out;
}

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

template <class Word, class Next>
int pump(void* state, Next next, std::optional<uint64_t> limit) {
  // Large blocks: the draw loop, not the system call, should be the cost.
  constexpr size_t kWords = (size_t{1} << 20) / sizeof(Word);
  std::vector<Word> words(kWords);
  uint64_t remaining = limit.value_or(UINT64_MAX);
  while (remaining > 0) {
    const size_t bytes = remaining < kWords * sizeof(Word) ? static_cast<size_t>(remaining)
                                                            : kWords * sizeof(Word);
    const size_t count = (bytes + sizeof(Word) - 1) / sizeof(Word);
    for (size_t i = 0; i < count; ++i) {
      Word w = next(state);
      if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Word) == 8) w = __builtin_bswap64(w);
        else w = __builtin_bswap32(w);
      }
      words[i] = w;
    }
    bool reader_gone = false;
    if (!write_all(reinterpret_cast<const unsigned char*>(words.data()), bytes, &reader_gone)) {
      if (reader_gone) return 0;
      std::fprintf(stderr, "lumahost: write failed: %s\n", std::strerror(errno));
      return 1;
    }
    if (limit) remaining -= bytes;
  }
  return 0;
}

std::string hex64(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

std::string narrow(const char16_t* wide) {
  std::string out;
  for (; *wide; ++wide) out.push_back(*wide < 0x80 ? static_cast<char>(*wide) : '?');
  return out;
}

struct DrawOptions {
  StreamOptions stream;
  std::string method_text;
  uint64_t count = 10;
  std::string slot = "uniform";
};

Subcommand draw_command(
    "draw", "Print values drawn from a random stream", [](CLI::App& sub) -> Action {
      auto options = std::make_shared<DrawOptions>();
      options->stream.declare(sub);
      sub.add_option("--count", options->count, "How many values (default 10)")
          ->check(kNotNegative);
      sub.add_option("--slot", options->slot,
                     "uniform (the stream's), next32, next64, or a conversion slot name");
      return [options](Session& session) -> int {
        StreamSetup setup = make_stream(session, options->stream, options->method_text);
        if (!setup.stream) return setup.exit_status;
        hxnrStream& s = *setup.stream;
        auto choice = find_slot(s, options->slot);
        if (!choice) return usage_error("--slot: no such slot: " + options->slot);
        if (!choice->filled())
          return usage_error("--slot: method " + std::string(s.descriptor->name) +
                             " does not provide " + options->slot);
        // A reader that stops early (draw ... | head) ends the output quietly.
        std::signal(SIGPIPE, SIG_IGN);
        int written = 0;
        for (uint64_t i = 0; i < options->count && written >= 0; ++i) {
          switch (choice->kind) {
            case SlotChoice::Kind::word32:
              written = std::printf("%u\n", static_cast<unsigned>(choice->next32(s.state)));
              break;
            case SlotChoice::Kind::word64:
              written = std::printf("%llu\n",
                                    static_cast<unsigned long long>(choice->next64(s.state)));
              break;
            case SlotChoice::Kind::real:
              written = std::printf("%.17g\n", choice->real(s.state));
              break;
          }
        }
        if (std::fflush(stdout) == 0 && written >= 0) return 0;
        return errno == EPIPE ? 0 : 1;
      };
    });

struct RawOptions {
  StreamOptions stream;
  std::string method_text;
  std::optional<uint64_t> bytes;
};

Subcommand stream_command(
    "stream", "Write a method's native output as raw little-endian words",
    [](CLI::App& sub) -> Action {
      auto options = std::make_shared<RawOptions>();
      options->stream.declare(sub);
      sub.add_option("--bytes", options->bytes, "Stop after this many bytes (default: never)")
          ->check(kNotNegative);
      return [options](Session& session) -> int {
        StreamSetup setup = make_stream(session, options->stream, options->method_text);
        if (!setup.stream) return setup.exit_status;
        const hxnrStream& s = *setup.stream;
        const hxnrDescriptor& d = *s.descriptor;
        // A closed pipe must end the output quietly, not kill the command.
        std::signal(SIGPIPE, SIG_IGN);
        if ((d.flags & hxnr::kFlagNative64) && d.next64)
          return pump<uint64_t>(s.state, d.next64, options->bytes);
        if ((d.flags & hxnr::kFlagNative32) && d.next32)
          return pump<uint32_t>(s.state, d.next32, options->bytes);
        std::fprintf(stderr, "lumahost: method %s has no native output\n", d.name);
        return 1;
      };
    });

Subcommand methods_command(
    "methods", "List every accepted method name and what it installs", [](CLI::App&) -> Action {
      return [](Session& session) -> int {
        bind_library(session);
        std::printf("%-14s %-10s %4s %-8s %-20s %-20s %11s %10s  %s\n", "NAME", "METHOD", "SEED",
                    "FLAGS", "MAX_SEED", "MAX_KEY", "STATE_BYTES", "STATE_SIZE", "DESCRIPTION");
        for (int i = 0; i < hxnr::kMethodNameCount; ++i) {
          const hxnr::MethodName& row = hxnr::kMethodNames[i];
          hxnrDescriptor d{};
          row.initializer(&d);
          const long long size = d.state_size ? static_cast<long long>(d.state_size()) : 0;
          std::printf("%-14s %-10s %4d 0x%04X   %-20s %-20s %11llu %10lld  %s\n",
                      narrow(row.name).c_str(), d.name, d.seed_bits, d.flags,
                      hex64(d.max_seed).c_str(), hex64(d.max_key).c_str(),
                      static_cast<unsigned long long>(d.state_bytes), size, d.description);
        }
        return 0;
      };
    });

}  // namespace
}  // namespace luma::tool
