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

using luma::test::call_value_slot;
using luma::test::reference_fmix64;
using luma::test::value_slot_name;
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

struct SeedCase {
  ValueSlot slot;
  uint64_t word;
  double real;
  uint64_t first_word;  // the second is fmix64 of it plus one. 0: the automatic seed
  int32_t result;
};
const SeedCase kSeeds[] = {
    {ValueSlot::kSeed64, 1, 0, 1, 2},
    {ValueSlot::kSeed32, 5, 0, 5, 1},
    {ValueSlot::kSeed64, 5, 0, 5, 2},
    {ValueSlot::kSeed64, ~0ull, 0, ~0ull, 2},  // the second word is fmix64(0) = 0
    {ValueSlot::kSeedReal, 0, 5.0, 5, 1},
    {ValueSlot::kSeed32, 0, 0, 0, 1},
    {ValueSlot::kSeed64, 0, 0, 0, 2},
    {ValueSlot::kSeedReal, 0, 0.0, 0, 1},
};

TEST_F(Xor128, SeedingSetsTheValueAndTheFinalizerOfTheValuePlusOne) {
  constexpr uint64_t kDebugSeed = (uint64_t{1} << 40) + 5;
  host.set_real("hxbug.RNGSEED", static_cast<double>(kDebugSeed));
  for (const SeedCase& c : kSeeds) {
    SCOPED_TRACE(testing::Message() << value_slot_name(c.slot) << " " << c.word << " " << c.real);
    Words s{3, 4};
    EXPECT_EQ(call_value_slot(d, &s, c.slot, c.word, c.real), c.result);
    const uint64_t v = c.first_word ? c.first_word : kDebugSeed;
    EXPECT_EQ(s, (Words{v, reference_fmix64(v + 1)}));
  }
}

}  // namespace
