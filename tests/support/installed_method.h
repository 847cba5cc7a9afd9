// A method's initializer found by name in the one list of method families,
// as the registry finds it, and the fixture of the tests of one engine.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "hxnr/descriptor.h"
#include "hxnr/registry.h"
#include "tests/support/host_fixture.h"

namespace luma::test {

// The initializer of the method that `name` selects. A name that selects
// nothing is a mistake in the test itself: it stops the program, saying so.
inline hxnr::Initializer initializer_of(const char* name) {
  const hxnr::MethodEntry* method = hxnr::find_method(name);
  if (!method) {
    std::fprintf(stderr, "no method is selected by the name %s\n", name);
    std::abort();
  }
  return method->initializer;
}

// Fills d as the initializer of the method that `name` selects does.
inline void install(const char* name, hxnrDescriptor* d) { initializer_of(name)(d); }

// A host bound, and descriptors of the methods under test:
//   hxnrDescriptor d = installed("XOR64");
class MethodFixture : public HostFixture {
 protected:
  // The descriptor the method's initializer fills, its announcement cleared.
  hxnrDescriptor installed(const char* name) {
    hxnrDescriptor d{};
    install(name, &d);
    host.clear_messages();
    return d;
  }
};

}  // namespace luma::test
