// Making the stream a lumahost command draws from, refusing what the
// method would not do as asked, and moving it on before its first draw.
#include "tools/stream_setup.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/advance.h"
#include "hxnr/descriptor.h"
#include "hxnr/methods.h"
#include "module/module.h"
#include "tools/numbers.h"

namespace luma::tool {
namespace {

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

std::string decimal(uint64_t value) { return std::to_string(value); }

// A seed, key or counter the method would ignore, or fold into another
// value, is not what the user asked for.
int refuse_idle_options(const hxnrDescriptor& d, const StreamOptions& o, bool real_seed,
                        bool real_key) {
  const std::string method = d.name;
  if ((o.seed != 0 || real_seed) && !o.seed_from_command && !(d.flags & hxnr::kFlagTakesSeed))
    return usage_error(std::string(real_seed ? "--real-seed" : "--seed") + ": " + method +
                       " takes no seed; the methods that take seeds are " +
                       methods_with(hxnr::kFlagTakesSeed));
  if ((o.key != 0 || real_key) && !(d.flags & hxnr::kFlagTakesKey))
    return usage_error((real_key ? std::string("--real-key") : o.key_option) + ": " + method +
                       " takes no key; the methods that take keys are " +
                       methods_with(hxnr::kFlagTakesKey));
  if (o.counter == 0) return 0;
  const uint32_t counted = hxnr::kFlagTakesSubstream | hxnr::kFlagTakesKey;
  if (!(d.flags & counted))
    return usage_error(o.counter_option + ": " + method +
                       " takes no counter; the methods that take counters are " +
                       methods_with(counted));
  const int bits = hxnr::counter_bits(d);
  if (bits < 64 && o.counter >> bits != 0)
    return usage_error(o.counter_option + ": " + method + " takes counters below 2^" +
                       std::to_string(bits) + " (" + decimal(uint64_t{1} << bits) + "), not " +
                       decimal(o.counter));
  return 0;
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
  if (o.seed == 0) {
    if (!o.quiet && !o.seed_from_command)
      std::fprintf(stderr, "lumahost: automatic seed %s (--seed %s repeats the run)\n",
                   in_use.c_str(), in_use.c_str());
    return;
  }
  if (o.seed <= d.max_seed) return;
  const uint64_t taken = o.seed & d.max_seed;
  warning("the seed " + decimal(o.seed) + " is above the largest seed of " + d.name + ", " +
          decimal(d.max_seed) + ", which takes its low " + std::to_string(d.seed_bits) + " bits" +
          (taken == 0 ? ": they are 0, which asks for an automatic seed; the seed in use is " + in_use
                      : ", " + decimal(taken)));
}

}  // namespace

void StreamOptions::declare(CLI::App& sub) {
  sub.add_option("--method", method, "Method name (default: the setting, else MTHYBRID)");
  auto* given_seed = sub.add_option("--seed", seed, "Seed, decimal or 0x hex (0: automatic)")
                         ->transform(any_whole_number<uint64_t>(true));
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

StreamSetup make_stream(Session& session, const StreamOptions& options, std::string& method_text) {
  StreamSetup out;
  std::optional<double> real_seed, real_key;
  if (!options.real_seed.empty() && !(real_seed = read_real(options.real_seed))) {
    out.exit_status = usage_error("--real-seed: not a number: " + options.real_seed);
    return out;
  }
  if (!options.real_key.empty() && !(real_key = read_real(options.real_key))) {
    out.exit_status = usage_error("--real-key: not a number: " + options.real_key);
    return out;
  }
  session.quiet = options.quiet;
  // A real key is checked by the stream; the key applied is the integer one.
  uint64_t key = options.key;
  if (real_key && *real_key >= 0 && *real_key < 18446744073709551616.0) key = static_cast<uint64_t>(*real_key);

  bind_library(session);
  hxnrStream* s = hxnr::new_stream();
  if (!s) {
    std::fprintf(stderr, "lumahost: out of memory\n");
    out.exit_status = 1;
    return out;
  }
  if (!options.method.empty()) {
    method_text = options.method;  // outlives the stream's use of it
    s->method_request = method_text.c_str();
    s->stream_flags &= ~hxnr::kStreamRequestWide;
  }
  s->seed = options.seed;
  s->key = key;
  s->counter = options.counter;
  s->real_seed = real_seed.value_or(0.0);
  s->real_key = real_key.value_or(0.0);
  const uint32_t status = hxnrinit(s);

  out.exit_status = refuse_idle_options(*s->descriptor, options, real_seed.has_value(),
                                        real_key.has_value());
  if (out.exit_status != 0) return out;
  if (status != 0) {
    std::fprintf(stderr, "lumahost: the stream failed with status 0x%08X: %s\n", status,
                 host::ReferenceHost::catalogue_text(status).c_str());
    out.exit_status = 1;
    return out;
  }
  report_seed(*s, options, real_seed);
  out.stream = s;
  return out;
}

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

}  // namespace luma::tool
