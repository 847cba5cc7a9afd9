// One CALL of a module routine from a lumahost subcommand, with its failure
// reported on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "interface/host_records.h"
#include "tools/tool.h"

namespace luma::tool {

struct CallOutcome {
  uint32_t status = 0;
  bool fatal = false;
  bool failed() const { return status != 0 || fatal; }
};

// A routine of the loaded module, its entry looked up once for all the
// CALLs a subcommand makes (null when the module has no such routine).
struct Routine {
  std::string name;
  HostRoutineEntry entry;
};
Routine find_routine(Session& session, const std::string& name);

// Runs one CALL; on failure reports the status with its catalogue text. The
// messages the call logged have reached standard error already: the session's
// host echoes its log there.
CallOutcome call_routine(Session& session, const Routine& routine, HostRoutineArgumentList* list);

}  // namespace luma::tool
