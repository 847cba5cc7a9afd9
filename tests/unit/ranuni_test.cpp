// RANUNI through its descriptor: the congruential step against the exact
// remainder for every word, the fixed point 0, the refusing loader, the
// seeding shared with SUBKEY32 and the two kinds of uniform (the native one
// over the unit interval, the shared 32-bit ones below 1/2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/shared_slots.h"
#include "tests/support/installed_method.h"

namespace {

constexpr uint64_t kModulus = 2147483647;  // 2^31 - 1
constexpr uint64_t kMultiplier = 397204094;

// The oracle: the step by an exact remainder.
uint32_t oracle_step(uint32_t x) { return static_cast<uint32_t>(x * kMultiplier % kModulus); }

class Ranuni : public luma::test::MethodFixture {
 protected:
  uint32_t seeded(uint32_t seed) const {
    uint32_t x = 0;
    d.seed32(&x, seed);
    return x;
  }
  hxnrDescriptor d = installed("RANUNI");
};

// The state is the output, and the native uniform the new state divided by
// the modulus. The sequences themselves are the contract suite's known
// ones.
TEST_F(Ranuni, TheStateIsTheOutputAndTheNativeUniformItsQuotient) {
  uint32_t x = seeded(1);
  EXPECT_EQ(d.next32(&x), 397204094u);
  EXPECT_EQ(x, 397204094u);
  x = seeded(1);
  uint32_t expected = 1;
  for (int i = 0; i < 1000; ++i) {
    expected = oracle_step(expected);
    ASSERT_EQ(d.uniform_native(&x), static_cast<double>(expected) / 2147483647.0);
    ASSERT_EQ(x, expected) << "step " << i;
  }
}

// The step without division must equal the remainder for every 32-bit
// state, also those a seed puts at or above the modulus.
TEST_F(Ranuni, StepIsExactForEveryWord) {
  const uint32_t edges[] = {0,          1,          2,          0x7FFFFFFE, 0x7FFFFFFF,
                            0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD,
                            397204094,  0x5A827999};
  for (uint32_t x : edges) {
    uint32_t s = x;
    EXPECT_EQ(d.next32(&s), oracle_step(x)) << x;
  }
  for (uint64_t x = 0; x <= 0xFFFFFFFF; x += 4093) {
    uint32_t s = static_cast<uint32_t>(x);
    ASSERT_EQ(d.next32(&s), oracle_step(static_cast<uint32_t>(x))) << x;
  }
}

// Multiples of the modulus reach 0 and stay there: every draw is 0 and
// every conversion gives its value for a zero output, without waiting.
TEST_F(Ranuni, MultiplesOfTheModulusGiveZeroForEver) {
  struct Slot {
    const char* name;
    hxnrUniformSlot slot;
    double value;
  };
  const Slot slots[] = {
      {"uniform_native", d.uniform_native, 0.0}, {"uniform", d.uniform, 0.0},
      {"uniform_scaled", d.uniform_scaled, 0.0}, {"u32_open_reject", d.u32_open_reject, 0.0},
      {"u32_open_mid", d.u32_open_mid, 0x1p-33}, {"u32_open_closed", d.u32_open_closed, 0x1p-32},
      {"u32_closed_open", d.u32_closed_open, 0.0}, {"u32_closed", d.u32_closed, 0.0},
  };
  for (uint32_t seed : {2147483647u, 4294967294u}) {
    SCOPED_TRACE(seed);
    uint32_t x = seeded(seed);
    EXPECT_EQ(d.next32(&x), 0u);
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(d.next32(&x), 0u);
      ASSERT_EQ(d.next64(&x), 0u);
    }
    for (const Slot& s : slots) EXPECT_EQ(s.slot(&x), s.value) << s.name;
    EXPECT_EQ(x, 0u);
  }
}

TEST_F(Ranuni, LoaderRefusesEveryByteAndKeepsTheState) {
  EXPECT_EQ(d.load_state, &hxnr::load_state_refused);
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Row {
    int32_t length, options, result;
  } rows[] = {{4, 0, -1}, {1, 0, -1}, {8, 2, -1}, {4, 1, -1}, {0, 0, 0}, {-3, 0, 0}};
  for (const Row& r : rows) {
    uint32_t x = seeded(12345);
    EXPECT_EQ(d.load_state(&x, bytes, r.length, r.options), r.result) << r.length;
    EXPECT_EQ(x, 12345u);
  }
}

// The seed slots are SUBKEY32's, the very same functions, whose values are
// tested there.
TEST_F(Ranuni, SeedSlotsAreTheOnesOfSubkey32) {
  const hxnrDescriptor subkey = installed("SUBKEY32");
  EXPECT_EQ(d.seed32, subkey.seed32);
  EXPECT_EQ(d.seed64, subkey.seed64);
  EXPECT_EQ(d.seed_real, subkey.seed_real);
}

// The native uniform spreads over the unit interval; the shared 32-bit
// conversions see a 31-bit state and stay below 1/2.
TEST_F(Ranuni, NativeUniformSpreadsAndTheSharedOnesStayBelowOneHalf) {
  constexpr int kDraws = 200000;
  for (uint32_t seed : {1u, 12345u, 0x7FFFFFFEu}) {
    SCOPED_TRACE(seed);
    uint32_t x = seeded(seed);
    double sum = 0, low = 1, high = 0;
    for (int i = 0; i < kDraws; ++i) {
      const double u = d.uniform_native(&x);
      sum += u;
      low = std::min(low, u);
      high = std::max(high, u);
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.005);
    EXPECT_LT(low, 0.001);
    EXPECT_GT(high, 0.999);
    EXPECT_LT(high, 1.0);
    for (hxnrUniformSlot slot : {d.u32_open_reject, d.u32_open_mid, d.u32_open_closed,
                                 d.u32_closed_open, d.u32_closed}) {
      x = seeded(seed);
      double top = 0;
      for (int i = 0; i < kDraws; ++i) top = std::max(top, slot(&x));
      EXPECT_LT(top, 0.5);
      EXPECT_GT(top, 0.499);
    }
  }
  // The largest state, 2^31 - 2, through each conversion.
  constexpr uint32_t kBeforeLargest = 2088740405;
  ASSERT_EQ(oracle_step(kBeforeLargest), 0x7FFFFFFEu);
  struct Row {
    hxnrUniformSlot slot;
    double value;
  } rows[] = {{d.u32_closed_open, 0x7FFFFFFE * 0x1p-32},
              {d.u32_closed, 0x7FFFFFFE * 0x1p-32},
              {d.u32_open_mid, 0x7FFFFFFE.8p0 * 0x1p-32},
              {d.u32_open_closed, 0x7FFFFFFF * 0x1p-32},
              {d.uniform_native, 0x7FFFFFFE / 2147483647.0}};
  for (const Row& r : rows) {
    uint32_t before = kBeforeLargest;
    EXPECT_EQ(r.slot(&before), r.value);
  }
}

TEST_F(Ranuni, DumpsShowTheOneWord) {
  uint32_t x = 0x1234ABCD;
  d.print_state32(&x, 4);
  d.print_state64(&x, 4);  // no whole 64-bit word: nothing
  d.print_state64(&x, -1);
  std::vector<std::string> printed;
  for (const auto& m : host.messages()) printed.push_back(m.text);
  EXPECT_EQ(printed, (std::vector<std::string>{"     0: 1234abcd",
                                               "        Further elements omitted."}));
}

}  // namespace
