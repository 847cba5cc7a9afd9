// XOR64 through its descriptor: where the output is taken. Its sequences
// are the published xorshift64*'s (the contract suite's known sequences),
// and its seed slots are MH3's, tested there.
#include <gtest/gtest.h>

#include <cstdint>

#include "hxnr/descriptor.h"
#include "tests/support/installed_method.h"

namespace {

class Xor64 : public luma::test::MethodFixture {
 protected:
  hxnrDescriptor d = installed("XOR64");
};

// The output is taken from the state after the step.
TEST_F(Xor64, TheFirstStepOfSeedOneLeavesTwoToThe25PlusOne) {
  uint64_t x = 0;
  ASSERT_EQ(d.seed64(&x, 1), 2);
  const uint64_t stepped = (uint64_t{1} << 25) + 1;
  EXPECT_EQ(d.next64(&x), stepped * 0x2545F4914F6CDD1DULL);
  EXPECT_EQ(x, stepped);
}

}  // namespace
