// PCG64I and PCG32I through their descriptors, with pcg-cpp's
// pcg64_once_insecure and pcg32_once_insecure (the same RXS M XS
// permutation) as oracles: the draws of both widths from one stepped state,
// the words each seed and key slot leaves with the count it returns, the
// automatic seed of each width, and a state whose increment was never set.
// Their sequences over seeds and keys are the contract suite's known
// sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <pcg_random.hpp>

#include "hxnr/descriptor.h"
#include "hxnr/real.h"
#include "tests/support/installed_method.h"
#include "tests/support/value_slot_call.h"

namespace {

using luma::test::ValueSlot;

// The state as the dumps show it: the congruential word, then the increment.
template <class W>
struct Words {
  W lcg_state;
  W increment;
  bool operator==(const Words&) const = default;
};
using Words64 = Words<uint64_t>;
using Words32 = Words<uint32_t>;

constexpr uint64_t kTop = uint64_t{1} << 63;
const double kMissingValue = hxnr::from_bits(0xFFFF000000000000u);

class Pcg : public luma::test::MethodFixture {
 protected:
  // Seeded through seed64 and, for a nonzero key, keyed through key64, as
  // a caller at the method's own width does.
  Words64 seeded64(uint64_t seed, uint64_t key) {
    Words64 s{};
    d64.seed64(&s, seed);
    d64.key64(&s, key);
    return s;
  }
  Words32 seeded32(uint32_t seed, uint32_t key) {
    Words32 s{};
    d32.seed32(&s, seed);
    d32.key32(&s, key);
    return s;
  }
  hxnrDescriptor d64 = installed("PCG64I"), d32 = installed("PCG32I");
};

// A draw steps the congruence, then permutes the new state: next32 of
// PCG64I is the high half of that one output, next64 of PCG32I two outputs
// joined high first.
TEST_F(Pcg, NarrowAndWideDrawsComeFromTheSameSteppedStates) {
  Words64 a = seeded64(1, 0), b = a;
  const uint64_t first = d64.next64(&a);
  EXPECT_EQ(a.lcg_state, 2 * 0x5851F42D4C957F2Du + 1);
  EXPECT_EQ(d64.next32(&b), first >> 32);
  EXPECT_EQ(b, a);
  pcg64_once_insecure oracle64(1, 0);
  EXPECT_EQ(first, oracle64());

  Words32 c = seeded32(1, 0), e = c;
  const uint64_t joined = d32.next64(&c);
  const uint64_t high = d32.next32(&e);
  const uint64_t low = d32.next32(&e);
  EXPECT_EQ(joined, (high << 32) | low);
  EXPECT_EQ(e, c);
}

// What each seed and key slot leaves in the two words, and what it
// returns. Every case starts from seed 1: state 2, increment 1.
const luma::test::ValueSlotCase<Words64> kSlots64[] = {
    {ValueSlot::kSeed64, 1, 0, 2, {2, 1}},
    {ValueSlot::kSeed32, 1, 0, 1, {2, 1}},
    {ValueSlot::kSeed32, 0xFFFFFFFF, 0, 1, {1ull << 32, 1}},
    {ValueSlot::kSeed64, ~0ull, 0, 2, {0, 1}},
    {ValueSlot::kSeedReal, 0, 5.0, 1, {6, 1}},
    {ValueSlot::kSeedReal, 0, 0.75, 1, {(1ull << 52) + 1, 1}},
    {ValueSlot::kKey64, 5, 0, 2, {12, 11}},
    {ValueSlot::kKey32, 5, 0, 1, {12, 11}},
    {ValueSlot::kKey64, kTop | 5, 0, 2, {12, 11}},  // the top bit is lost
    {ValueSlot::kKey64, 0, 0, 0, {2, 1}},
    {ValueSlot::kKey32, 0, 0, 0, {2, 1}},
    {ValueSlot::kKeyReal, 0, 5.0, 1, {12, 11}},
    {ValueSlot::kKeyReal, 0, -1.0, 1, {0, ~0ull}},
    {ValueSlot::kKeyReal, 0, 0x1.0000000000001p64, 1, {2 + 8192, 8193}},
    {ValueSlot::kKeyReal, 0, 0x1p64, 1, {2, 1}},  // reduces to 0
    // No two's complement below -2^63: the key is 2^63, whose doubled
    // value wraps to 0, so both words stay as they were, as with key64.
    {ValueSlot::kKeyReal, 0, -1.5e19, 1, {2, 1}},
    {ValueSlot::kKey64, kTop, 0, 2, {2, 1}},
    {ValueSlot::kKeyReal, 0, 0.0, 0, {2, 1}},
    {ValueSlot::kKeyReal, 0, kMissingValue, 0, {2, 1}},
    {ValueSlot::kSub64, 3, 0, 0, {2, 1}},
    {ValueSlot::kSub32, 3, 0, 0, {2, 1}},
};
const luma::test::ValueSlotCase<Words32> kSlots32[] = {
    {ValueSlot::kSeed32, 1, 0, 2, {2, 1}},
    {ValueSlot::kSeed64, 1, 0, 1, {2, 1}},
    {ValueSlot::kSeed64, 0x500000003u, 0, 1, {7, 1}},  // folded
    {ValueSlot::kSeed64, 0x100000001u, 0, 1, {1, 1}},  // folds to 0, used as 0
    {ValueSlot::kSeedReal, 0, 0.75, 1, {0x80000000u, 1}},
    {ValueSlot::kKey32, 5, 0, 2, {12, 11}},
    {ValueSlot::kKey64, 0x100000005u, 0, 1, {12, 11}},  // the low half
    {ValueSlot::kKey64, 0x100000000u, 0, 1, {2, 1}},    // a low half of 0 changes nothing
    {ValueSlot::kKey64, 0, 0, 0, {2, 1}},
    {ValueSlot::kKey32, 0, 0, 0, {2, 1}},
    {ValueSlot::kKeyReal, 0, -1.0, 1, {0, 0xFFFFFFFFu}},
    {ValueSlot::kKeyReal, 0, 4294967301.0, 1, {12, 11}},
    {ValueSlot::kKeyReal, 0, 0x1p32, 1, {2, 1}},  // reduces to 0
    {ValueSlot::kKeyReal, 0, kMissingValue, 0, {2, 1}},
    {ValueSlot::kSub32, 3, 0, 0, {2, 1}},
};

TEST_F(Pcg, SeedAndKeySlotsSetTheWordsAndReturnHowTheValueWasTaken) {
  {
    SCOPED_TRACE("PCG64I");
    luma::test::expect_value_slot_cases(d64, seeded64(1, 0), kSlots64);
  }
  SCOPED_TRACE("PCG32I");
  luma::test::expect_value_slot_cases(d32, seeded32(1, 0), kSlots32);
}

// A debug seed above 2^32 tells the two automatic seeds apart: the 64-bit
// one is the whole value, the 32-bit one its low half.
TEST_F(Pcg, ZeroSeedsTakeTheAutomaticSeedOfTheMethodsWidth) {
  constexpr uint64_t kDebugSeed = luma::test::kWideDebugSeed;
  host.set_real("hxbug.RNGSEED", static_cast<double>(kDebugSeed));
  const Words64 automatic64{kDebugSeed + 1, 1};
  const Words32 automatic32{6, 1};  // the low half, 5, plus one
  const luma::test::ValueSlotCase<Words64> cases64[] = {
      {ValueSlot::kSeed32, 0, 0, 1, automatic64},
      {ValueSlot::kSeed64, 0, 0, 2, automatic64},
      {ValueSlot::kSeedReal, 0, -2.0, 1, automatic64},
      {ValueSlot::kSeedReal, 0, kMissingValue, 1, automatic64},
  };
  const luma::test::ValueSlotCase<Words32> cases32[] = {
      {ValueSlot::kSeed32, 0, 0, 2, automatic32},
      {ValueSlot::kSeed64, 0, 0, 1, automatic32},
      {ValueSlot::kSeedReal, 0, -2.0, 1, automatic32},
      {ValueSlot::kSeedReal, 0, kMissingValue, 1, automatic32},
  };
  luma::test::expect_value_slot_cases(d64, Words64{}, cases64);
  luma::test::expect_value_slot_cases(d32, Words32{}, cases32);
}

// Only a caller that loads zeros into a block never seeded can make both
// words 0; every output is then 0, and the rejecting conversions give up.
TEST_F(Pcg, AStateWithoutIncrementGivesZerosWithoutWaiting) {
  const unsigned char zeros[8] = {};
  Words64 s{7, 0};
  ASSERT_EQ(d64.load_state(&s, zeros, 8, 0), 2);
  EXPECT_EQ(d64.next64(&s), 0u);
  EXPECT_EQ(d64.u53_open_reject(&s), 0.0);
  EXPECT_EQ(d64.u64_open_reject(&s), 0x1p-64);
  EXPECT_EQ(d64.uniform(&s), 0x1p-64);
  EXPECT_EQ(s, (Words64{0, 0}));
  Words32 t{7, 0};
  ASSERT_EQ(d32.load_state(&t, zeros, 4, 0), 2);
  EXPECT_EQ(d32.next32(&t), 0u);
  EXPECT_EQ(d32.u32_open_reject(&t), 0.0);
  EXPECT_EQ(d32.uniform(&t), 0.0);
  EXPECT_EQ(t, (Words32{0, 0}));
}

}  // namespace
