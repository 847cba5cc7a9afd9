// A reference host bound to the module's code linked into a unit test.
#pragma once

#include <gtest/gtest.h>

#include "host/reference_host.h"
#include "module/host/host.h"

namespace luma::test {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() { lumashuf::bind_host(host.env()); }
  ~HostFixture() override { lumashuf::bind_host(nullptr); }
  luma::host::ReferenceHost host;
};

}  // namespace luma::test
