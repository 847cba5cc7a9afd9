// XOR128 through its descriptor: the second word keeping each output, and
// the seeding of the two words from one value. Its sequences are those of
// the published xorshift128+ storing its sum (the contract suite's known
// sequences).
#include <gtest/gtest.h>

#include <cstdint>

#include "hxnr/descriptor.h"
#include "tests/support/installed_method.h"
#include "tests/support/reference_fmix64.h"
#include "tests/support/value_slot_call.h"

namespace {

struct Words {
  uint64_t s0, s1;
  bool operator==(const Words&) const = default;
};

using luma::test::reference_fmix64;
using luma::test::ValueSlot;

class Xor128 : public luma::test::MethodFixture {
 protected:
  hxnrDescriptor d = installed("XOR128");
};

// The sum is stored, so the second word is always the last output and the
// first word the one before it.
TEST_F(Xor128, TheSecondWordKeepsTheOutput) {
  Words s{};
  d.seed64(&s, 0x243F6A8885A308D3u);
  uint64_t previous = s.s1;
  for (int i = 0; i < 100; ++i) {
    const uint64_t out = d.next64(&s);
    ASSERT_EQ(s.s1, out) << "draw " << i;
    ASSERT_EQ(s.s0, previous) << "draw " << i;
    previous = out;
  }
}

// The value, then the finalizer of the value plus one.
Words seeded_words(uint64_t v) { return {v, reference_fmix64(v + 1)}; }

using luma::test::kWideDebugSeed;

// From a state of {3, 4}; a zero seed takes the automatic one.
const luma::test::ValueSlotCase<Words> kSeeds[] = {
    {ValueSlot::kSeed64, 1, 0, 2, seeded_words(1)},
    {ValueSlot::kSeed32, 5, 0, 1, seeded_words(5)},
    {ValueSlot::kSeed64, 5, 0, 2, seeded_words(5)},
    {ValueSlot::kSeed64, ~0ull, 0, 2, {~0ull, 0}},  // the second word is fmix64(0) = 0
    {ValueSlot::kSeedReal, 0, 5.0, 1, seeded_words(5)},
    {ValueSlot::kSeed32, 0, 0, 1, seeded_words(kWideDebugSeed)},
    {ValueSlot::kSeed64, 0, 0, 2, seeded_words(kWideDebugSeed)},
    {ValueSlot::kSeedReal, 0, 0.0, 1, seeded_words(kWideDebugSeed)},
};

TEST_F(Xor128, SeedingSetsTheValueAndTheFinalizerOfTheValuePlusOne) {
  host.set_real("hxbug.RNGSEED", static_cast<double>(kWideDebugSeed));
  luma::test::expect_value_slot_cases(d, Words{3, 4}, kSeeds);
}

}  // namespace
