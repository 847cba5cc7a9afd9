// The module's start, as mcn_main makes it and as programs that link the
// module's code make it: binding the host's tables alone prepares nothing;
// the start also prepares the library for the processor the host reports.
#include "module/module.h"

#include <gtest/gtest.h>

#include "host/reference_host.h"
#include "hxnr/bulk.h"
#include "hxnr/processor.h"
#include "hxnr/stream.h"
#include "interface/host.h"

namespace {

// The bulk form of a stream's uniform, as the routines look it up.
hxnr::BulkFill uniform_bulk_form() {
  hxnrStream* s = hxnrcreate(12345, 0);
  EXPECT_NE(s, nullptr);
  return s ? hxnr::bulk_form_of(s->uniform) : nullptr;
}

TEST(ModuleStart, BindingTheHostPreparesNothingAndTheStartPreparesTheLibrary) {
  luma::host::ReferenceHost host;
  lumashuf::start_module(host.env());
  ASSERT_NE(uniform_bulk_form(), nullptr);

  hxnr::clear_bulk_forms();
  lumashuf::bind_host(host.env());
  EXPECT_EQ(lumashuf::g_host, host.env());
  EXPECT_EQ(uniform_bulk_form(), nullptr) << "the host binding prepared the library";

  lumashuf::start_module(host.env());
  EXPECT_NE(uniform_bulk_form(), nullptr);

  // The processor the host reports is read at the start, not when bound.
  host.hide_vector_features(true);
  lumashuf::bind_host(host.env());
  const bool vectors_before = hxnr::processor_paths().avx2;
  lumashuf::start_module(host.env());
  EXPECT_FALSE(hxnr::processor_paths().avx2);
  host.hide_vector_features(false);
  lumashuf::start_module(host.env());
  EXPECT_EQ(hxnr::processor_paths().avx2, vectors_before);

  lumashuf::start_module(nullptr);
  EXPECT_EQ(lumashuf::g_host, nullptr);
  EXPECT_EQ(lumashuf::g_kernel, nullptr);
}

}  // namespace
