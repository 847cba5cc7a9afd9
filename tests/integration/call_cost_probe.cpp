// The CALLs whose cost tests/integration/call_cost_test.cpp measures: the
// real module loaded through the reference host, one list made as a host
// makes it, a first CALL (which makes the routine context, the stream and
// the check record), then CALLS more of them through the routine's entry,
// as a host calls it. Under callgrind (--collect-atstart=no) only those
// later CALLs are counted: collection is switched on just before them and
// off just after.
//
// Usage: call_cost_probe ROUTINE KIND COUNT CALLS
//   ROUTINE  RANDPERM or RANDPERK (RANDPERK takes k = COUNT / 2)
//   KIND     numbers or texts (fixed-length texts of 20 bytes)
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/module_loader.h"
#include "host/reference_host.h"
#include "tools/argument_list.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: call_cost_probe ROUTINE KIND COUNT CALLS\n");
    return 2;
  }
  const std::string routine = argv[1];
  const std::string kind = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  const long calls = std::strtol(argv[4], nullptr, 10);
  if ((routine != "RANDPERM" && routine != "RANDPERK") || (kind != "numbers" && kind != "texts") ||
      count < 1 || calls < 1) {
    std::fprintf(stderr, "call_cost_probe: bad arguments\n");
    return 2;
  }

  luma::host::ReferenceHost host;
  host.set_option_text("rngseed=12345");
  std::string error;
  auto module = luma::host::LoadedModule::load(host, LUMASHUF_MODULE_FILE, &error);
  if (!module) {
    std::fprintf(stderr, "call_cost_probe: %s\n", error.c_str());
    return 1;
  }
  const HostRoutineEntry entry = module->entry(routine);

  luma::tool::ArgumentList list;
  if (routine == "RANDPERK") list.add_number(static_cast<double>(count / 2 > 0 ? count / 2 : 1));
  for (long i = 0; i < count; ++i) {
    if (kind == "numbers") {
      list.add_number(static_cast<double>(i));
    } else {
      list.add_fixed(std::to_string(i), 20);
    }
  }
  HostRoutineArgumentList* raw = list.get();
  double result = 0;
  if (entry(raw, &result, 0, 0) != 0) {
    std::fprintf(stderr, "call_cost_probe: the first CALL failed\n");
    return 1;
  }
  uint32_t failed = 0;
  CALLGRIND_TOGGLE_COLLECT;
  for (long i = 0; i < calls; ++i) failed |= entry(raw, &result, 0, 0);
  CALLGRIND_TOGGLE_COLLECT;
  if (failed != 0) {
    std::fprintf(stderr, "call_cost_probe: a CALL failed\n");
    return 1;
  }
  return 0;
}
