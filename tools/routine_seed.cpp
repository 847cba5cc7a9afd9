// The routines' seed as lumahost gives it to the host, and the check that
// it is the seed in use.
#include "tools/routine_seed.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hxnr/descriptor.h"
#include "routines/context.h"
#include "tools/numbers.h"

namespace luma::tool {
namespace {

// Carries a seed too large for the rngseed option. Its presence on the host also shows that a seed
// was set by hand when none was requested through `--seed`.
const char kDebugSeed[] = "hxbug.RNGSEED";

// The stream the routines drew from in this run, or null when none ran.
const hxnrStream* routines_stream(const Session& session) {
  const lumashuf::RoutineContext* context = lumashuf::routine_context(session.host.task());
  return context ? context->stream : nullptr;
}

}  // namespace

// The option is read as int64_t because its range starts at INT32_MIN yet may pass INT32_MAX. The
// transform takes plain decimal only, so 010 is ten and 0x10 is refused.
void RoutineSeed::declare(CLI::App& sub) {
  sub.add_option("--seed", seed,
                 "The routines' seed, as a published SYSRANDOM gives it (default: automatic)")
      ->type_name("N")
      ->transform(whole_number<int64_t>(INT32_MIN, kLargestRoutineSeed));
}

// Has to run before the routines do, since it only stores the seed on the host. A seed of
// 2147483647 goes in as rngseed text, 2147483648 as the debug variable. A conflict returns the
// usage error with nothing set, and requested_seed stays empty.
int give_seed(Session& session, const RoutineSeed& given) {
  if (!given.seed) return 0;
  const int64_t n = *given.seed;
  if (session.option_seed)
    return usage_error("--seed and the rngseed of --option both give a seed; give one");
  if (n >= INT32_MIN && n <= INT32_MAX) {
    session.host.set_option_text("rngseed=" + std::to_string(n));
  } else {
    // Tested before set_real, after which the user's own value could not be told from this one.
    if (session.host.has(kDebugSeed))
      return usage_error("--seed " + std::to_string(n) + " and --set " + kDebugSeed +
                         " both give the seed; give one");
    session.host.set_real(kDebugSeed, static_cast<double>(n));
  }
  session.requested_seed = n;
  return 0;
}

void check_seed_in_use(const Session& session) {
  const std::optional<std::string> published = session.host.character_variable("SYSRANDOM");
  if (!published) return;  // no routine ran
  const long long in_use = std::strtoll(published->c_str(), nullptr, 10);
  const hxnrStream* stream = routines_stream(session);
  // Comes before any comparison of seeds, which would mean nothing for such a method. The stream
  // may be null even though a seed was published.
  if (stream && stream->descriptor && !(stream->descriptor->flags & hxnr::kFlagDeterministic)) {
    const std::string why =
        std::string(stream->descriptor->name) +
        "'s runs cannot be repeated: its numbers come from the processor's instruction, whatever "
        "the seed (the published SYSRANDOM " + std::to_string(in_use) + " repeats nothing)";
    if (session.requested_seed) {
      warning(why);
    } else if ((session.show_automatic_seed || session.shows_vars) && !session.quiet) {
      std::fprintf(stderr, "lumahost: %s\n", why.c_str());
    }
    return;
  }
  if (!session.requested_seed) {
    // The debug seed was the user's own.
    if (session.show_automatic_seed && !session.quiet && !session.host.has(kDebugSeed))
      std::fprintf(stderr, "lumahost: automatic seed %lld (--seed %lld repeats the run)\n", in_use,
                   in_use);
    return;
  }
  const int64_t asked = *session.requested_seed;
  if (in_use == asked) return;
  const std::string used = std::to_string(in_use);
  if (asked == 0) {
    warning("the seed 0 asks for an automatic seed; the seed in use is " + used);
    return;
  }
  std::string why;
  if (asked > INT32_MAX) {
    // Zero was handled above, so only a multiple of 2^32 gets here with its low 32 bits zero:
    // 4294967296 becomes 0, while 4294967297 becomes 1 and gets the shorter reason.
    why = static_cast<uint32_t>(asked) == 0
              ? ": the method's seeds have 32 bits, and in them it is 0, which asks for an "
                "automatic seed"
              : ": the method's seeds have 32 bits";
  }
  warning("the seed " + std::to_string(asked) + " is not the seed in use, " + used + why);
}

}  // namespace luma::tool
