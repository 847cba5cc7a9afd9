// A reference host bound to the module's code linked into a unit test.
#pragma once

#include <gtest/gtest.h>

#include "host/reference_host.h"
#include "module/module.h"

namespace luma::test {

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() { lumashuf::start_module(host.env()); }
  ~HostFixture() override { lumashuf::start_module(nullptr); }
  luma::host::ReferenceHost host;
};

}  // namespace luma::test
