// Making the stream a lumahost command draws from: its options read into
// a request, which the library opens or refuses in its own words, each
// refusal said of the option the user gave.
#include "tools/stream_setup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "hxnr/open_stream.h"
#include "interface/status.h"
#include "module/module.h"
#include "tools/numbers.h"

namespace luma::tool {
namespace {

std::string decimal(uint64_t value) { return std::to_string(value); }

// The option a refused part of the request was given by.
std::string option_of(hxnr::RequestPart part, const StreamOptions& o) {
  switch (part) {
    case hxnr::RequestPart::method:
      return o.method.empty() ? "" : "--method";
    case hxnr::RequestPart::seed:
      // The seeds of a command that numbers its streams are its own: what
      // refuses them is the method chosen.
      if (o.seed_from_command) return "--method";
      return o.real_seed.empty() ? "--seed" : "--real-seed";
    case hxnr::RequestPart::key:
      return o.real_key.empty() ? o.key_option : "--real-key";
    case hxnr::RequestPart::counter:
      return o.counter_option;
    case hxnr::RequestPart::position:
      return o.position_option;
    case hxnr::RequestPart::none:
      break;
  }
  return "";
}

// What the method would take but ignore or cut is a usage error (exit 2);
// what the library itself refuses (an unknown method, one this processor
// cannot run, a key beyond its limit, a position that cannot be reached)
// fails the command (exit 1) with its status.
int refuse(uint32_t status, const hxnr::RequestRefusal& refusal, const StreamOptions& o) {
  const std::string option = option_of(refusal.part, o);
  const std::string message = (option.empty() ? "" : option + ": ") + refusal.text;
  if (status == hxnr::kStatusSeedNotTaken || status == hxnr::kStatusKeyNotTaken ||
      status == hxnr::kStatusValueRefused)
    return usage_error(message);
  std::fprintf(stderr, "lumahost: %s (status 0x%08X)\n", message.c_str(), status);
  return 1;
}

// What became of the seed asked for: the seed in use is said whenever it
// is not that one.
void report_seed(const hxnrStream& s, const StreamOptions& o, std::optional<double> real_seed) {
  const hxnrDescriptor& d = *s.descriptor;
  if (!(d.flags & hxnr::kFlagTakesSeed)) return;
  const std::string in_use = decimal(s.seed);
  if (real_seed) {
    // What is not above 0 (NaN and the host's missing value among it) and
    // infinity have nothing to derive a seed from: the stream seeds itself.
    if (!(*real_seed > 0) || std::isinf(*real_seed))
      warning("the real seed " + o.real_seed + " gives no seed, which asks for an automatic " +
              "seed; the seed in use is " + in_use);
    else if (static_cast<double>(s.seed) != *real_seed)
      warning("the real seed " + o.real_seed + " is not the seed in use, " + in_use);
    return;
  }
  if (o.seed == 0 && !o.quiet && !o.seed_from_command)
    std::fprintf(stderr, "lumahost: automatic seed %s (--seed %s repeats the run)\n",
                 in_use.c_str(), in_use.c_str());
}

// --seed: every 64-bit word, and a negative number as SYSRANDOM prints a
// seed (its two's complement, which the library takes as a 32-bit method's
// seed from 2^31 on).
CLI::Validator seed_number() {
  const WholeNumber lowest = whole(INT64_MIN), highest = whole(UINT64_MAX);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        WholeNumber n;
        const Reading reading = read_whole_number(text, lowest, highest, true, &n);
        if (reading != Reading::number)
          return whole_number_error(reading, text, lowest, highest, true);
        text = std::to_string(n.negative ? uint64_t{0} - n.magnitude : n.magnitude);
        return {};
      },
      std::to_string(INT64_MIN) + " TO " + std::to_string(UINT64_MAX));
}

}  // namespace

void StreamOptions::declare(CLI::App& sub) {
  sub.add_option("--method", method, "Method name (default: the setting, else MTHYBRID)");
  auto* given_seed =
      sub.add_option("--seed", seed,
                     "Seed, decimal or 0x hex (0: automatic); a negative one as SYSRANDOM "
                     "publishes it (a 32-bit method's seeds from 2^31 on)")
          ->transform(seed_number());
  auto* given_key = sub.add_option("--key", key, "Key, decimal or 0x hex (methods that take keys)")
                        ->transform(any_whole_number<uint64_t>(true));
  sub.add_option("--counter", counter, "Counter, decimal or 0x hex (methods that take counters)")
      ->transform(any_whole_number<uint64_t>(true));
  sub.add_option("--real-seed", real_seed, "Seed given as a real number")->excludes(given_seed);
  sub.add_option("--real-key", real_key,
                 "Key given as a real number, checked as a host's real key is, then applied")
      ->excludes(given_key);
  sub.add_flag("--quiet", quiet, "Show neither the automatic seed nor the library's notes");
}

void bind_library(Session& session) { lumashuf::start_module(session.host.env()); }

StreamSetup make_stream(Session& session, const StreamOptions& options) {
  StreamSetup out;
  hxnr::StreamRequest request;
  request.method = options.method.c_str();
  request.method_length = static_cast<int64_t>(options.method.size());
  request.seed = options.seed;
  request.key = options.key;
  request.counter = options.counter;
  request.position = options.position;
  std::optional<double> real_seed;
  if (!options.real_seed.empty()) {
    if (!(real_seed = read_real(options.real_seed))) {
      out.exit_status = usage_error("--real-seed: not a number: " + options.real_seed);
      return out;
    }
    request.seed_is_real = true;
    request.real_seed = *real_seed;
  }
  if (!options.real_key.empty()) {
    const std::optional<double> real_key = read_real(options.real_key);
    if (!real_key) {
      out.exit_status = usage_error("--real-key: not a number: " + options.real_key);
      return out;
    }
    request.key_is_real = true;
    request.real_key = *real_key;
  }
  session.quiet = options.quiet;

  bind_library(session);
  hxnrStream* s = hxnr::new_stream();
  if (!s) {
    std::fprintf(stderr, "lumahost: out of memory\n");
    out.exit_status = 1;
    return out;
  }
  hxnr::RequestRefusal refusal;
  const uint32_t status = hxnr::open_stream(request, s, &refusal);
  if (status != hxnr::kOk) {
    out.exit_status = refuse(status, refusal, options);
    return out;
  }
  report_seed(*s, options, real_seed);
  out.stream = s;
  return out;
}

void declare_skip(CLI::App& sub, uint64_t& skip) {
  sub.add_option("--skip", skip,
                 "First move the stream this many native words on (32-bit words of 32-bit "
                 "methods, else 64-bit ones) without drawing them; decimal or 0x hex")
      ->transform(any_whole_number<uint64_t>(true));
}

}  // namespace luma::tool
