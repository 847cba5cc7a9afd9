// XOR64 through its descriptor, with the published xorshift64* step as
// the oracle: the sequences of several seeds and the first step of seed 1.
// Its seed slots are MH3's, tested there.
#include <gtest/gtest.h>

#include <cstdint>

#include "hxnr/descriptor.h"
#include "tests/support/host_fixture.h"
#include "tests/support/installed_method.h"

namespace {

// The published xorshift64*, as released.
struct Xorshift64Star {
  uint64_t x;
  uint64_t next() {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545F4914F6CDD1DULL;
  }
};

class Xor64 : public luma::test::HostFixture {
 protected:
  void SetUp() override {
    luma::test::install("XOR64", &d);
    host.clear_messages();
  }
  hxnrDescriptor d{};
};

TEST_F(Xor64, SequencesAreThoseOfThePublishedGenerator) {
  for (uint64_t seed :
       {uint64_t{1}, uint64_t{0xFFFFFFFF}, ~uint64_t{0}, 0x243F6A8885A308D3u, uint64_t{1} << 63}) {
    SCOPED_TRACE(seed);
    uint64_t wide = 0, narrow = 0;
    d.seed64(&wide, seed);
    d.seed64(&narrow, seed);
    Xorshift64Star oracle{seed};
    for (int i = 0; i < 20000; ++i) {
      const uint64_t expected = oracle.next();
      ASSERT_EQ(d.next64(&wide), expected) << "draw " << i;
      ASSERT_EQ(d.next32(&narrow), expected >> 32) << "draw " << i;
    }
  }
}

// The output is taken from the state after the step.
TEST_F(Xor64, TheFirstStepOfSeedOneLeavesTwoToThe25PlusOne) {
  uint64_t x = 0;
  ASSERT_EQ(d.seed64(&x, 1), 2);
  const uint64_t stepped = (uint64_t{1} << 25) + 1;
  EXPECT_EQ(d.next64(&x), stepped * 0x2545F4914F6CDD1DULL);
  EXPECT_EQ(x, stepped);
}

}  // namespace
