// Making the stream a lumahost subcommand draws from.
#include "tools/stream_setup.h"

#include <cstdio>
#include <optional>

#include "host/reference_host.h"
#include "hxnr/descriptor.h"
#include "module/module.h"
#include "tools/numbers.h"

namespace luma::tool {

void StreamOptions::declare(CLI::App& sub) {
  sub.add_option("--method", method, "Method name (default: the setting, else MTHYBRID)");
  sub.add_option("--seed", seed, "Seed, decimal or 0x hex (0: automatic)")
      ->transform(any_whole_number<uint64_t>(true));
  sub.add_option("--key", key, "Key, decimal or 0x hex")->transform(any_whole_number<uint64_t>(true));
  sub.add_option("--counter", counter, "Counter, decimal or 0x hex")
      ->transform(any_whole_number<uint64_t>(true));
  sub.add_option("--real-seed", real_seed, "Seed given as a real number");
  sub.add_option("--real-key", real_key, "Key given as a real number");
}

void bind_library(Session& session) { lumashuf::start_module(session.host.env()); }

StreamSetup make_stream(Session& session, const StreamOptions& options, std::string& method_text) {
  StreamSetup out;
  std::optional<double> real_seed = 0.0, real_key = 0.0;
  if (!options.real_seed.empty() && !(real_seed = read_real(options.real_seed))) {
    out.exit_status = usage_error("--real-seed: not a number: " + options.real_seed);
    return out;
  }
  if (!options.real_key.empty() && !(real_key = read_real(options.real_key))) {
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
  s->seed = options.seed;
  s->key = options.key;
  s->counter = options.counter;
  s->real_seed = *real_seed;
  s->real_key = *real_key;
  const uint32_t status = hxnrinit(s);
  if (status != 0)
    std::fprintf(stderr, "lumahost: stream status 0x%08X: %s\n", status,
                 host::ReferenceHost::catalogue_text(status).c_str());
  // The library reports this only above its default threshold; a user who
  // gave a real seed must learn that it is not the seed in use.
  if (*real_seed != 0 && static_cast<double>(s->seed) != *real_seed &&
      (s->descriptor->flags & hxnr::kFlagTakesSeed))
    std::fprintf(stderr, "lumahost: warning: the real seed %s is not the seed in use, %llu\n",
                 options.real_seed.c_str(), static_cast<unsigned long long>(s->seed));
  out.stream = s;
  return out;
}

}  // namespace luma::tool
