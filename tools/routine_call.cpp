// One CALL of a module routine, and the report of a failed one.
#include "tools/routine_call.h"

#include <cstdio>
#include <iostream>

namespace luma::tool {

Routine find_routine(Session& session, const std::string& name) {
  return Routine{name, session.module.entry(name)};
}

// The routine's numeric result lands in a local and is dropped; the caller learns only the status
// and the fatal flag.
CallOutcome call_routine(Session& session, const Routine& called, HostRoutineArgumentList* list) {
  const std::string& routine = called.name;
  double result = 0;
  CallOutcome outcome;
  outcome.status = session.module.call(called.entry, list, &result, &outcome.fatal);
  // Tested first, so a call that sets both is reported once, by its fatal condition.
  if (outcome.fatal) {
    std::cerr << "lumahost: " << routine << ": the host's fatal error "
              << session.host.fatal_condition() << " was raised\n";
  } else if (outcome.status != 0) {
    // 0x, eight digits and the terminator take 11 bytes; status 5 prints as 0x00000005.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", outcome.status);
    std::cerr << "lumahost: " << routine << " failed with status " << code << ": "
              << host::ReferenceHost::catalogue_text(outcome.status) << "\n";
  }
  return outcome;
}

}  // namespace luma::tool
