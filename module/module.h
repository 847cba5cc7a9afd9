// The module's start, for the programs that link its code instead of
// loading it (lumahost, the tests, the benchmarks): what mcn_main does
// before it answers the host.
#pragma once

#include "interface/host_api.h"

namespace lumashuf {

// Keeps the host's tables and, when the host has a kernel, prepares the
// library for the processor it reports (the code paths and the bulk forms).
// A null environment unbinds the host.
void start_module(HostEnvironment* env);

}  // namespace lumashuf
