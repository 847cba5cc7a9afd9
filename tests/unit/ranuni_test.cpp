// RANUNI through its descriptor: the congruential step against the exact
// remainder for every word, the fixed point 0 that no seed reaches, the
// refusing loader, the seeding and the two kinds of uniform (the native one
// over the unit interval, the shared 32-bit ones below 1/2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/shared_slots.h"
#include "hxnr/stream.h"
#include "tests/support/installed_method.h"
#include "tests/support/opened_stream.h"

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

// The zero state is a fixed point: every draw is 0 and every conversion
// gives its value for a zero output, without waiting. No seed leads there
// (below); only a state set by hand does.
TEST_F(Ranuni, TheZeroStateGivesZeroForEverWithoutWaiting) {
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
  uint32_t x = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(d.next32(&x), 0u);
    ASSERT_EQ(d.next64(&x), 0u);
  }
  for (const Slot& s : slots) EXPECT_EQ(s.slot(&x), s.value) << s.name;
  EXPECT_EQ(x, 0u);
}

// The first step reduces the seed modulo 2^31 - 1, so seeds congruent
// modulo it give one sequence. A seed that is a multiple of the modulus
// (2^31 - 1 and 2^32 - 2, a 64-bit seed that folds to 0 or to one of them,
// a real seed the real-number rule turns into one) would reach the fixed
// point 0: it is taken as the seed 1, as the automatic seed takes 2^31 - 1.
TEST_F(Ranuni, MultiplesOfTheModulusSeedAsOne) {
  const uint32_t one = seeded(1);
  struct Row {
    const char* what;
    int32_t (*apply)(const hxnrDescriptor&, uint32_t&);
  } rows[] = {
      {"seed32 2^31 - 1", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed32(&x, 2147483647u); }},
      {"seed32 2^32 - 2", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed32(&x, 4294967294u); }},
      {"seed64 2^31 - 1", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed64(&x, 2147483647u); }},
      {"seed64 folding to 0",
       [](const hxnrDescriptor& r, uint32_t& x) { return r.seed64(&x, 0x0000000900000009); }},
      {"seed64 folding to 2^31 - 1",
       [](const hxnrDescriptor& r, uint32_t& x) { return r.seed64(&x, 0x000000017FFFFFFE); }},
      {"seed_real 2^31 - 1",
       [](const hxnrDescriptor& r, uint32_t& x) { return r.seed_real(&x, 2147483647.0); }},
      {"seed_real 0.75", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed_real(&x, 0.75); }},
  };
  for (const Row& r : rows) {
    uint32_t x = 0xDEADBEEF;
    r.apply(d, x);
    EXPECT_EQ(x, one) << r.what;
  }
  // Congruent seeds otherwise give the same sequence as they are.
  uint32_t a = seeded(5);
  uint32_t b = seeded(5 + 2147483647u);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(d.next32(&a), d.next32(&b));
}

// Through a stream: the open-interval uniform the routines draw is never 0
// for a seed of 2^31 - 1, which draws as the seed 1 does.
TEST_F(Ranuni, StreamWithAMultipleOfTheModulusDrawsAsSeedOne) {
  auto stream = [](uint64_t seed) { return luma::test::open_test_stream("RANUNI", seed); };
  hxnrStream* multiple = stream(2147483647);
  hxnrStream* one = stream(1);
  ASSERT_STREQ(multiple->descriptor->name, "RANUNI");
  EXPECT_EQ(multiple->seed, 2147483647u) << "the seed given is the seed published";
  for (int i = 0; i < 1000; ++i) {
    const double u = multiple->uniform(multiple->state);
    ASSERT_GT(u, 0.0) << i;
    ASSERT_EQ(u, one->uniform(one->state)) << i;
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

// The seed slots take values as SUBKEY32's do, but for the multiples of
// the modulus (above).
TEST_F(Ranuni, SeedSlotsTakeValuesAsSubkey32Does) {
  host.set_real("hxbug.RNGSEED", 42);  // the automatic seed
  struct Row {
    const char* what;
    int32_t (*apply)(const hxnrDescriptor&, uint32_t&);
    int32_t result;
    uint32_t x;
  } rows[] = {
      {"seed32 7", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed32(&x, 7); }, 2, 7},
      {"seed32 0", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed32(&x, 0); }, 2, 42},
      {"seed64 folds",
       [](const hxnrDescriptor& r, uint32_t& x) { return r.seed64(&x, 0x0000000300000005); }, 1,
       6},
      {"seed64 folds to 0",
       [](const hxnrDescriptor& r, uint32_t& x) { return r.seed64(&x, 0x0000000900000009); }, 1,
       1},
      {"seed64 0", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed64(&x, 0); }, 1, 42},
      {"seed_real 5", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed_real(&x, 5.0); },
       1, 5},
      {"seed_real 0.75",
       [](const hxnrDescriptor& r, uint32_t& x) { return r.seed_real(&x, 0.75); }, 1,
       1},
      {"seed_real -1", [](const hxnrDescriptor& r, uint32_t& x) { return r.seed_real(&x, -1.0); },
       1, 42},
  };
  for (const Row& r : rows) {
    uint32_t x = 0xDEADBEEF;
    EXPECT_EQ(r.apply(d, x), r.result) << r.what;
    EXPECT_EQ(x, r.x) << r.what;
  }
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
