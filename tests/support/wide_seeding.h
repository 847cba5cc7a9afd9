// The seeding slots of a method whose seed is one 64-bit value, checked
// against its own seed64: every slot must end in the same state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/descriptor.h"
#include "tests/support/value_slot_call.h"

namespace luma::test {

// A 32-bit seed is widened, a real seed goes through the real-number rule
// with the limit 2^64 - 1, and 0 (or a real that is not above 0) takes the
// 64-bit automatic seed, whose debug value is set above 2^32 here so that a
// 32-bit automatic seed would show. Both states start from one pattern, so
// that bytes the seeding leaves alone compare equal. The results are 1, 2
// and 1 for seed32, seed64 and seed_real.
inline void expect_wide_seeding(const hxnrDescriptor& d, size_t state_size,
                                luma::host::ReferenceHost& host) {
  constexpr uint64_t kDebugSeed = kWideDebugSeed;
  host.set_real("hxbug.RNGSEED", static_cast<double>(kDebugSeed));
  enum Slot { kSeed32, kSeed64, kSeedReal };
  struct Case {
    Slot slot;
    double value;  // exact in every case
    uint64_t same_as;
    int32_t result;
  };
  const Case cases[] = {
      {kSeed32, 9, 9, 1},
      {kSeed64, 9, 9, 2},
      {kSeedReal, 9, 9, 1},
      {kSeed32, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
      {kSeedReal, 0x1p63, uint64_t{1} << 63, 1},
      {kSeed32, 0, kDebugSeed, 1},
      {kSeed64, 0, kDebugSeed, 2},
      {kSeedReal, 0, kDebugSeed, 1},
      {kSeedReal, -1, kDebugSeed, 1},
  };
  const char* const names[] = {"seed32", "seed64", "seed_real"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(names[c.slot]) + " of " + std::to_string(c.value));
    std::vector<unsigned char> state(state_size, 0x5A), expected(state_size, 0x5A);
    int32_t result = 0;
    switch (c.slot) {
      case kSeed32: result = d.seed32(state.data(), static_cast<uint32_t>(c.value)); break;
      case kSeed64: result = d.seed64(state.data(), static_cast<uint64_t>(c.value)); break;
      case kSeedReal: result = d.seed_real(state.data(), c.value); break;
    }
    EXPECT_EQ(result, c.result);
    d.seed64(expected.data(), c.same_as);
    EXPECT_EQ(state, expected);
  }
  host.erase("hxbug.RNGSEED");
}

}  // namespace luma::test
