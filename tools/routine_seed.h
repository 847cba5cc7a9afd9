// --seed N of the commands that CALL the routines, which take their seed
// from the host: a seed of 32 bits goes into the system option text, as
// --option rngseed=N does; a larger one, up to the 2^53 below which every
// automatic seed lies, becomes the debug seed, which the stream then takes
// as its automatic seed, so that a published SYSRANDOM of any method
// repeats its run. After the run, a seed given that is not the seed in use
// is said, with the seed that is.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/tool.h"

namespace luma::tool {

struct RoutineSeed {
  std::optional<int64_t> seed;
  void declare(CLI::App& sub);
};

// The largest seed --seed takes: every automatic seed lies below 2^53.
inline constexpr int64_t kLargestRoutineSeed = (int64_t{1} << 53) - 1;

// Hands the seed (if one was given) to the host. 0, or the exit status of
// the usage error reported (two seeds given).
int give_seed(Session& session, const RoutineSeed& seed);

// After the command: the seed asked for (by --seed or the system option
// text) that is not the SYSRANDOM the routines published is warned about;
// without one, the command may have the automatic seed shown. A method
// that repeats no sequence (its descriptor says so) has neither: a seed
// asked for, or a published one shown, is said to repeat nothing.
void check_seed_in_use(const Session& session);

}  // namespace luma::tool
