// XOR128 through its descriptor, with the published xorshift128+ step
// (shifts 23, 17, 26) changed in the one way this method differs from it,
// the second word storing the sum, as the oracle; and its seeding of the
// two words from one value.
#include <gtest/gtest.h>

#include <cstdint>

#include "hxnr/descriptor.h"
#include "tests/support/host_fixture.h"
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

// The published xorshift128+ step; where it stores the bare xorshift value
// in s[1] and returns s[1] + s0, this method stores the sum and returns it.
struct Xorshift128PlusStoredSum {
  uint64_t s[2];
  uint64_t next() {
    uint64_t s1 = s[0];
    const uint64_t s0 = s[1];
    s[0] = s0;
    s1 ^= s1 << 23;
    s[1] = (s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26)) + s0;
    return s[1];
  }
};

class Xor128 : public luma::test::HostFixture {
 protected:
  void SetUp() override {
    luma::test::install("XOR128", &d);
    host.clear_messages();
  }
  hxnrDescriptor d{};
};

TEST_F(Xor128, SequencesAreThoseOfTheStoredSumStep) {
  for (uint64_t seed : {uint64_t{1}, uint64_t{0xFFFFFFFF}, ~uint64_t{0}, 0x243F6A8885A308D3u}) {
    SCOPED_TRACE(seed);
    Words wide{}, narrow{};
    d.seed64(&wide, seed);
    d.seed64(&narrow, seed);
    Xorshift128PlusStoredSum oracle{{seed, reference_fmix64(seed + 1)}};
    for (int i = 0; i < 20000; ++i) {
      const uint64_t expected = oracle.next();
      ASSERT_EQ(d.next64(&wide), expected) << "draw " << i;
      ASSERT_EQ(d.next32(&narrow), expected >> 32) << "draw " << i;
      ASSERT_EQ(wide.s1, expected) << "the second word keeps the output";
    }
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
