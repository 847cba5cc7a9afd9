// MH3 through its descriptor: the first draws of seed 1, and the seeding of
// a first state word that MH3 shares with XOR64, slot for slot, with what
// each value gives and returns. Its sequences are the published MurmurHash3
// fmix64 iterated (the contract suite's known sequences).
#include <gtest/gtest.h>

#include <cstdint>

#include "hxnr/descriptor.h"
#include "hxnr/real.h"
#include "tests/support/installed_method.h"
#include "tests/support/reference_fmix64.h"
#include "tests/support/value_slot_call.h"

namespace {

using luma::test::reference_fmix64;
using luma::test::ValueSlot;

class Mh3 : public luma::test::MethodFixture {
 protected:
  hxnrDescriptor d = installed("MH3"), xor64 = installed("XOR64");
};

// Each output is the new state.
TEST_F(Mh3, SeedOneGivesTheFinalizerOfOneThenOfThat) {
  uint64_t z = 0;
  d.seed64(&z, 1);
  EXPECT_EQ(d.next64(&z), 0xB456BCFC34C2CB2Cu);
  EXPECT_EQ(z, 0xB456BCFC34C2CB2Cu);
  EXPECT_EQ(d.next64(&z), reference_fmix64(0xB456BCFC34C2CB2Cu));
  EXPECT_EQ(z, reference_fmix64(0xB456BCFC34C2CB2Cu));
}

// XOR64 and MH3 (and every method whose seed is its first word) share
// these slots: one function each, so one table of cases covers them all.
using luma::test::kWideDebugSeed;

// From a state of 0x5A5A5A5A5A5A5A5A; a zero seed takes the automatic one.
const luma::test::ValueSlotCase<uint64_t> kSeeds[] = {
    {ValueSlot::kSeed32, 7, 0, 1, 7},
    {ValueSlot::kSeed64, 7, 0, 2, 7},
    {ValueSlot::kSeed32, 0xFFFFFFFF, 0, 1, 0xFFFFFFFF},
    {ValueSlot::kSeed64, ~0ull, 0, 2, ~0ull},
    {ValueSlot::kSeedReal, 0, 7.0, 1, 7},
    {ValueSlot::kSeedReal, 0, 0x1p63, 1, 1ull << 63},
    {ValueSlot::kSeedReal, 0, 0.75, 1, 1ull << 52},
    {ValueSlot::kSeed32, 0, 0, 1, kWideDebugSeed},
    {ValueSlot::kSeed64, 0, 0, 2, kWideDebugSeed},
    {ValueSlot::kSeedReal, 0, -1.0, 1, kWideDebugSeed},
    {ValueSlot::kSeedReal, 0, hxnr::from_bits(0xFFFF000000000000u), 1, kWideDebugSeed},  // missing
};

TEST_F(Mh3, SeedSlotsAreSharedWithXor64AndSetTheFirstWord) {
  EXPECT_EQ(d.seed32, xor64.seed32);
  EXPECT_EQ(d.seed64, xor64.seed64);
  EXPECT_EQ(d.seed_real, xor64.seed_real);
  host.set_real("hxbug.RNGSEED", static_cast<double>(kWideDebugSeed));
  luma::test::expect_value_slot_cases(d, uint64_t{0x5A5A5A5A5A5A5A5A}, kSeeds);
}

}  // namespace
