// SUBKEY32 and SUBKEY64 through their descriptors and through streams: the
// arithmetic sequence, the joined and halved draws, what each key slot
// makes of its value, and constant sequences that must not hold the
// default uniform.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "hxnr/convert.h"
#include "hxnr/descriptor.h"
#include "hxnr/shared_slots.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/installed_method.h"
#include "tests/support/opened_stream.h"
#include "tests/support/value_slot_call.h"

namespace {

using luma::test::call_value_slot;
using luma::test::value_slot_name;
using luma::test::ValueSlot;

// The state as the dump order has it: the running value, then the key.
template <class W>
struct State {
  W x;
  W k;
};
using State32 = State<uint32_t>;
using State64 = State<uint64_t>;

constexpr double kMissing = std::bit_cast<double>(uint64_t{0xFFFF000000000000});

class Subkey : public luma::test::MethodFixture {
 protected:

  // A new stream of the method, on its zero-filled state (so that the key
  // word starts at 0), with the given numbers.
  hxnrStream* stream(const char* method, uint64_t seed, uint64_t key, uint64_t counter) {
    hxnrStream* s = luma::test::open_test_stream(method, seed, key, counter);
    EXPECT_EQ(s->status, hxnr::kOk);
    EXPECT_STREQ(s->descriptor->name, method);
    return s;
  }

  // A value slot applied to both widths, from a state of running value kX
  // and key kK: its result and the word it sets on each.
  struct ValueCase {
    ValueSlot slot;
    uint64_t word;
    double real;
    int32_t result32, result64;
    uint64_t word32, word64;
  };
  static constexpr uint32_t kX = 0xAAAA, kK = 0x5555;

  // Seeding must set the running value alone, keying the key alone.
  template <size_t N>
  void expect_cases(const ValueCase (&cases)[N], bool keying) {
    for (const ValueCase& c : cases) {
      SCOPED_TRACE(testing::Message() << value_slot_name(c.slot) << " " << c.word << " " << c.real);
      State32 a{kX, kK};
      EXPECT_EQ(call_value_slot(d32, &a, c.slot, c.word, c.real), c.result32);
      EXPECT_EQ(keying ? a.k : a.x, c.word32);
      EXPECT_EQ(keying ? a.x : a.k, keying ? kX : kK) << "the other word changed";
      State64 b{kX, kK};
      EXPECT_EQ(call_value_slot(d64, &b, c.slot, c.word, c.real), c.result64);
      EXPECT_EQ(keying ? b.k : b.x, c.word64);
      EXPECT_EQ(keying ? b.x : b.k, keying ? kX : kK) << "the other word changed";
    }
  }

  hxnrDescriptor d32 = installed("SUBKEY32"), d64 = installed("SUBKEY64");
};

TEST_F(Subkey, EachDrawSubtractsTheKey) {
  State32 a{};
  EXPECT_EQ(d32.seed32(&a, 10), 2);
  EXPECT_EQ(d32.key32(&a, 3), 2);
  State32 joined = a;
  for (uint32_t expected : {7u, 4u, 1u, 0xFFFFFFFEu}) EXPECT_EQ(d32.next32(&a), expected);
  EXPECT_EQ(d32.next64(&joined), (uint64_t{7} << 32) | 4);
  EXPECT_EQ(joined.x, 4u) << "two steps taken";
  EXPECT_EQ(d32.next64(&joined), (uint64_t{1} << 32) | 0xFFFFFFFE);

  State64 b{};
  EXPECT_EQ(d64.seed64(&b, 10), 2);
  EXPECT_EQ(d64.key64(&b, 3), 2);
  State64 halved = b;
  for (uint64_t expected : {uint64_t{7}, uint64_t{4}, uint64_t{1}, 0xFFFFFFFFFFFFFFFEu})
    EXPECT_EQ(d64.next64(&b), expected);
  EXPECT_EQ(d64.next32(&halved), 0u);  // the high half of 7
  d64.next32(&halved);
  d64.next32(&halved);
  EXPECT_EQ(d64.next32(&halved), 0xFFFFFFFFu);  // of 2^64 - 2
}

// Through a stream the counter is packed below the key: key 3 and counter
// 1 on 64 bits step by 3 * 2^43 + 1; on 32 bits by 3 * 2^21 + 1.
TEST_F(Subkey, StreamsStepByThePackedKeyAndCounter) {
  hxnrStream* s = stream("SUBKEY64", 10, 3, 1);
  ASSERT_NE(s, nullptr);
  const uint64_t step64 = (uint64_t{3} << 43) + 1;
  for (uint64_t i = 1; i <= 4; ++i) EXPECT_EQ(s->descriptor->next64(s->state), 10 - i * step64);
  s = stream("SUBKEY32", 10, 3, 1);
  ASSERT_NE(s, nullptr);
  const uint32_t step32 = (3u << 21) + 1;
  for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(s->descriptor->next32(s->state), 10 - i * step32);
}

// Seeding sets the running value only and keying the key only; a key of 0
// is refused by key32 and key64, but a key that reduces to 0 is applied.
TEST_F(Subkey, KeySlotsOfBothWidths) {
  constexpr uint32_t kOld = kK;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const ValueCase cases[] = {
      {ValueSlot::kKey32, 0, 0, 0, 0, kOld, kOld},
      {ValueSlot::kKey32, 9, 0, 2, 1, 9, 9},
      {ValueSlot::kKey64, 0, 0, 0, 0, kOld, kOld},
      // On 32 bits the low half, 0, is the key.
      {ValueSlot::kKey64, 0x100000000, 0, 1, 2, 0, 0x100000000},
      {ValueSlot::kKey64, 0x900000007, 0, 1, 2, 7, 0x900000007},
      {ValueSlot::kKeyReal, 0, 0.0, 0, 0, kOld, kOld},
      {ValueSlot::kKeyReal, 0, kMissing, 0, 0, kOld, kOld},
      {ValueSlot::kKeyReal, 0, 7.9, 1, 1, 7, 7},
      {ValueSlot::kKeyReal, 0, -2.9, 1, 1, 0xFFFFFFFE, 0xFFFFFFFFFFFFFFFE},
      {ValueSlot::kKeyReal, 0, 0x1p32 + 7, 1, 1, 7, 0x100000007},
      {ValueSlot::kKeyReal, 0, 0x1p32, 1, 1, 0, 0x100000000},
      {ValueSlot::kKeyReal, 0, 0x1p63, 1, 1, 0, 0x8000000000000000},
      {ValueSlot::kKeyReal, 0, 0x1.8p63, 1, 1, 0, 0xC000000000000000},
      {ValueSlot::kKeyReal, 0, 0x1p64, 1, 1, 0, 0},
      {ValueSlot::kKeyReal, 0, 0x1p64 + 0x1p12, 1, 1, 4096, 4096},
      {ValueSlot::kKeyReal, 0, -0x1p63, 1, 1, 0, 0x8000000000000000},
      // Below -2^63 a 64-bit remainder has no two's complement: its key is
      // 2^63, as at -2^63 itself. On 32 bits the remainder is small.
      {ValueSlot::kKeyReal, 0, -0x1.8p63, 1, 1, 0, 0x8000000000000000},
      {ValueSlot::kKeyReal, 0, -0x1.fffffffffffffp63, 1, 1, 2048, 0x8000000000000000},
      {ValueSlot::kKeyReal, 0, -0x1p64, 1, 1, 0, 0},
      {ValueSlot::kKeyReal, 0, kInfinity, 1, 1, 0, 0},
  };
  expect_cases(cases, true);
}

TEST_F(Subkey, SeedSlotsSetTheRunningValueOnly) {
  host.set_real("hxbug.RNGSEED", 42);  // the automatic seed of both widths
  const ValueCase cases[] = {
      {ValueSlot::kSeed32, 7, 0, 2, 1, 7, 7},
      {ValueSlot::kSeed32, 0, 0, 2, 1, 42, 42},
      {ValueSlot::kSeed32, 0xFFFFFFFF, 0, 2, 1, 0xFFFFFFFF, 0xFFFFFFFF},
      {ValueSlot::kSeed64, 0, 0, 1, 2, 42, 42},
      {ValueSlot::kSeed64, 0x0000000300000005, 0, 1, 2, 6, 0x0000000300000005},  // folded on 32
      {ValueSlot::kSeed64, 0x0000000100000001, 0, 1, 2, 0, 0x0000000100000001},  // folds to 0
      {ValueSlot::kSeedReal, 0, 5.0, 1, 1, 5, 5},
      {ValueSlot::kSeedReal, 0, 0.75, 1, 1, 2147483647, 4503599627370496},
      {ValueSlot::kSeedReal, 0, 0x1p63, 1, 1, 1, 0x8000000000000000},
      {ValueSlot::kSeedReal, 0, kMissing, 1, 1, 42, 42},
      {ValueSlot::kSeedReal, 0, -3.0, 1, 1, 42, 42},
  };
  expect_cases(cases, false);
}

// A key of 0 makes the sequence constant at the seed. A constant 0, or on
// 64 bits one whose conversion rounds to 1.0, is rejected by the default
// uniform at every draw: it gives up after its bounded number of draws
// instead of waiting for ever.
TEST_F(Subkey, ConstantSequencesCannotHoldTheDefaultUniform) {
  hxnrStream* s = stream("SUBKEY32", 77, 0, 0);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s->descriptor->next32(s->state), 77u);
  EXPECT_EQ(s->uniform(s->state), 77 * 0x1p-32);

  const unsigned char zeros[8] = {};
  ASSERT_EQ(s->descriptor->load_state(s->state, zeros, 4, 0), hxnr::kLoadWhole);
  EXPECT_EQ(s->uniform(s->state), 0.0) << "99 zero draws give 0";
  EXPECT_EQ(s->descriptor->u32_open_mid(s->state), 0x1p-33);

  struct Row {
    uint64_t seed;  // the constant; 0 is loaded, as seed 0 asks for an automatic seed
    double uniform;
  } rows[] = {
      {0, hxnr::kOpenRejectFallback},
      {0xFFFFFFFFFFFFFFFF, hxnr::kOpenRejectFallback},
      {0xFFFFFFFFFFFFFC00, hxnr::kOpenRejectFallback},  // the smallest that rounds to 1.0
      {0xFFFFFFFFFFFFFBFF, 0x1.fffffffffffffp-1},
      {12345, 12345 * 0x1p-64},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seed);
    s = stream("SUBKEY64", r.seed == 0 ? 1 : r.seed, 0, 0);
    ASSERT_NE(s, nullptr);
    if (r.seed == 0) {
      ASSERT_EQ(s->descriptor->load_state(s->state, zeros, 8, 0), hxnr::kLoadWhole);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->uniform(s->state), r.uniform);
    EXPECT_EQ(s->descriptor->next64(s->state), r.seed) << "the sequence stays constant";
  }
}

// The low-bits exception of the contract suite leaves out next32 and the
// uniform for seed and counter changes; here they show once the difference
// reaches the high half, and a step of about 2^64 over the golden ratio
// spreads every conversion evenly, which the unspread exception leaves out.
TEST_F(Subkey, Subkey64SpreadsWithALargeStep) {
  State64 a{12345, 0}, b{12345 + (uint64_t{1} << 33), 0};
  d64.key64(&a, 0x9E3779B97F4A7C15);
  d64.key64(&b, 0x9E3779B97F4A7C15);
  EXPECT_NE(d64.next32(&a), d64.next32(&b));
  EXPECT_NE(d64.uniform(&a), d64.uniform(&b));

  // Conversions of one draw each: uniform_full takes a second draw after a
  // small first one, which on an arithmetic sequence favours certain values.
  constexpr int kDraws = 20000;
  for (hxnrUniformSlot slot : {d64.uniform, d64.uniform_scaled, d64.u53_open_reject,
                               d64.u53_closed, d64.u64_open_odd, d64.u64_closed_open}) {
    State64 s{1, 0x9E3779B97F4A7C15};
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += slot(&s);
    EXPECT_NEAR(sum / kDraws, 0.5, 0.001);
  }
}

}  // namespace
