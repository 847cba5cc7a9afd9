// MT64 through its descriptor, with std::mt19937_64 and the published
// MurmurHash3_x64_128 as oracles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/engines/mt64.h"
#include "hxnr/seed.h"
#include "hxnr/stream.h"
#include "tests/support/installed_method.h"
#include "tests/support/twister_oracle.h"
#include "tests/support/value_slot_call.h"

namespace {

using hxnr::mt64::State;
using luma::test::call_value_slot;
using luma::test::value_slot_name;
using luma::test::ValueSlot;

// The published MurmurHash3_x64_128 for messages of whole 16-byte blocks,
// byte-oriented as released. The seed is widened from 32 to 64 bits (both
// halves start from it); for seeds below 2^32 this is the published
// function unchanged.
void murmur3_x64_128(const void* key, int len, uint64_t seed, uint64_t out[2]) {
  const auto* data = static_cast<const uint8_t*>(key);
  const int nblocks = len / 16;
  uint64_t h1 = seed, h2 = seed;
  const uint64_t c1 = 0x87c37b91114253d5ull, c2 = 0x4cf5ad432745937full;
  for (int i = 0; i < nblocks; i++) {
    uint64_t k1, k2;
    std::memcpy(&k1, data + 16 * i, 8);
    std::memcpy(&k2, data + 16 * i + 8, 8);
    k1 *= c1;
    k1 = std::rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    h1 = std::rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= c2;
    k2 = std::rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    h2 = std::rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
  }
  h1 ^= static_cast<uint64_t>(len);
  h2 ^= static_cast<uint64_t>(len);
  h1 += h2;
  h2 += h1;
  h1 = hxnr::fmix64(h1);
  h2 = hxnr::fmix64(h2);
  h1 += h2;
  h2 += h1;
  out[0] = h1;
  out[1] = h2;
}

uint64_t folded(const std::vector<uint64_t>& words, uint64_t seed) {
  uint64_t out[2];
  murmur3_x64_128(words.data(), static_cast<int>(8 * words.size()), seed, out);
  return out[0] ^ out[1];
}

// std::mt19937_64 continuing from a given vector and position.
std::mt19937_64 oracle_from(const State& s) {
  return luma::test::twister_from<std::mt19937_64>(s.mt, s.position);
}

class Mt64 : public luma::test::MethodFixture {
 protected:
  hxnrDescriptor d = installed("MT64");
  State seeded(uint64_t seed) const {
    State s{};
    d.seed64(&s, seed);
    return s;
  }
  static bool same(const State& a, const State& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// --- Reference sequences

// The standard's own check value: the 10000th output for the default
// seed. The sequences of every seed are the contract suite's known ones.
TEST_F(Mt64, Seed64GivesTheStandardsCheckValue) {
  State s = seeded(5489);
  uint64_t x = 0;
  for (int i = 0; i < 10000; ++i) x = d.next64(&s);
  EXPECT_EQ(x, 9981545732273789042u);
}

TEST_F(Mt64, Next32ConsumesAWholeWord) {
  State s = seeded(42);
  std::mt19937_64 oracle(42);
  for (int i = 0; i < 700; ++i) {  // across two regenerations
    ASSERT_EQ(d.next32(&s), oracle() >> 32) << i;
    ASSERT_EQ(d.next64(&s), oracle()) << i;
  }
}

// --- Seed words

TEST_F(Mt64, Seed32IsSeed64OfTheSameValue) {
  for (uint32_t seed : {1u, 5489u, 0x80000000u, 0xFFFFFFFFu}) {
    State a{}, b{};
    EXPECT_EQ(d.seed32(&a, seed), 1);
    EXPECT_EQ(d.seed64(&b, seed), 2);
    EXPECT_TRUE(same(a, b)) << seed;
    EXPECT_EQ(a.mt[0], seed);
    EXPECT_EQ(a.position, 312);
  }
}

TEST_F(Mt64, ZeroSeedsAskForTheAutomatic64BitSeed) {
  host.set_real("hxbug.RNGSEED", 0x1p40);  // beyond 32 bits: no 32-bit seed can give it
  const State expected = seeded(uint64_t{1} << 40);
  const double missing = std::bit_cast<double>(uint64_t{0xFFFF000000000000});
  for (const auto& [slot, real] : {std::pair{ValueSlot::kSeed32, 0.0}, {ValueSlot::kSeed64, 0.0},
                                   {ValueSlot::kSeedReal, 0.0}, {ValueSlot::kSeedReal, -1.0},
                                   {ValueSlot::kSeedReal, missing}}) {
    SCOPED_TRACE(testing::Message() << value_slot_name(slot) << " " << real);
    State s{};
    call_value_slot(d, &s, slot, 0, real);
    EXPECT_TRUE(same(s, expected));
  }
}

TEST_F(Mt64, StreamsTakeA64BitAutomaticSeedForIt) {
  host.set_real("hxbug.RNGSEED", 0x1p40);
  host.set_text("OSENV.ZOV_RNG_METHOD", "MT");
  hxnrStream* stream = hxnrcreate(0, 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->status, 0u);
  EXPECT_STREQ(stream->descriptor->name, "MT64");
  EXPECT_EQ(stream->seed, uint64_t{1} << 40);
  EXPECT_EQ(stream->end_value, static_cast<uint32_t>(hxnr::fmix64(uint64_t{1} << 40)));
  std::mt19937_64 oracle(uint64_t{1} << 40);
  EXPECT_EQ(stream->descriptor->next64(stream->state), oracle());
}

TEST_F(Mt64, RealSeedsFollowTheRealSeedRuleAtTheFullWidth) {
  for (double x : {5.0, 0x1p63, 0x1.fffffffffffffp63, 0.75, 0x1p64, 1e30}) {
    State s{};
    EXPECT_EQ(d.seed_real(&s, x), 1);
    const double derived = hxnrrealseed(x, ~uint64_t{0});
    EXPECT_TRUE(same(s, seeded(static_cast<uint64_t>(derived)))) << x;
  }
  State s{};
  d.seed_real(&s, 0x1p63);
  EXPECT_EQ(s.mt[0], uint64_t{1} << 63);  // the top bit is kept
}

// --- The hash behind keys and counters

TEST_F(Mt64, HashIsMurmurHash3x64FoldedAndPadsAnOddCount) {
  const std::vector<std::vector<uint64_t>> even = {
      {0, 0},
      {1, 2},
      {0xFFFFFFFFFFFFFFFF, 0x243F6A8885A308D3},
      {0x13198A2E03707344, 0xA4093822299F31D0, 0x082EFA98EC4E6C89, 0x452821E638D01377},
  };
  for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{0xFFFFFFFF}, 0xC0AC29B7C97C50DDu}) {
    for (const auto& words : even)
      EXPECT_EQ(hxnr::mt64::murmur_fold64(words.data(), words.size(), seed), folded(words, seed))
          << seed;
    // Three words: the fourth is fmix64(seed), and the length is 32.
    const uint64_t three[3] = {311, 15, 0xCAFEF00DCAFEF00D};
    EXPECT_EQ(hxnr::mt64::murmur_fold64(three, 3, seed),
              folded({311, 15, 0xCAFEF00DCAFEF00D, hxnr::fmix64(seed)}, seed))
        << seed;
  }
}

// --- Keys and substreams

State mixed(const State& s, uint64_t value, uint64_t tag) {
  State out = s;
  for (uint64_t i = 0; i < 312; ++i)
    out.mt[i] = folded({i, tag, value, hxnr::fmix64(s.mt[i])}, s.mt[i]);
  return out;
}

TEST_F(Mt64, KeysAndCountersMixEveryWord) {
  const State base = seeded(5489);
  const uint64_t v = 0xCAFEF00D12345678;
  const double missing = std::bit_cast<double>(0xFFFFFFFF00000000u);
  // The position is part of the state compared: no value slot moves it.
  const luma::test::ValueSlotCase<State> cases[] = {
      {ValueSlot::kKey64, v, 0, 2, mixed(base, v, 15)},
      {ValueSlot::kKey32, 0xCAFEF00D, 0, 1, mixed(base, 0xCAFEF00D, 15)},
      {ValueSlot::kKey64, 0xCAFEF00D, 0, 2, mixed(base, 0xCAFEF00D, 15)},  // as key32 gives
      {ValueSlot::kSub64, v, 0, 2, mixed(base, v, 255)},
      {ValueSlot::kSub32, 7, 0, 1, mixed(base, 7, 255)},
      {ValueSlot::kKey32, 0, 0, 0, base},
      {ValueSlot::kKey64, 0, 0, 0, base},
      {ValueSlot::kSub32, 0, 0, 1, base},
      {ValueSlot::kSub64, 0, 0, 2, base},
      {ValueSlot::kKeyReal, 0, 0.0, 0, base},
      {ValueSlot::kKeyReal, 0, missing, 0, base},
      {ValueSlot::kKeyReal, 0, 7.9, 1, mixed(base, 7, 15)},
      {ValueSlot::kKeyReal, 0, 0x1p64, 1, base},  // reduces to 0
      {ValueSlot::kKeyReal, 0, 0x1p64 + 0x1p12, 1, mixed(base, 4096, 15)},
      {ValueSlot::kKeyReal, 0, 0x1p63, 1, mixed(base, uint64_t{1} << 63, 15)},  // unsigned
      {ValueSlot::kKeyReal, 0, -1.0, 1, mixed(base, ~uint64_t{0}, 15)},  // two's complement
      {ValueSlot::kKeyReal, 0, -0x1.8p63, 1, mixed(base, uint64_t{1} << 63, 15)},
      {ValueSlot::kKeyReal, 0, std::numeric_limits<double>::quiet_NaN(), 1, base},
  };
  luma::test::expect_value_slot_cases(d, base, cases);
  State keyed = base, counted = base;
  d.key64(&keyed, 7);
  d.substream64(&counted, 7);
  EXPECT_FALSE(same(keyed, counted));
  EXPECT_NE(d.next64(&keyed), d.next64(&counted));
}

// --- The position slot

TEST_F(Mt64, LoaderIsTheOneOfThe32BitTwisters) {
  hxnrDescriptor twister{};
  luma::test::install("MT32", &twister);
  EXPECT_EQ(d.load_state, twister.load_state);
  EXPECT_EQ(d.state_bytes, twister.state_bytes);
}

// The high half of the position slot is reserved: no slot writes it, so it
// shows in the dump as whatever the state held, and a stream's state,
// which starts zero-filled and whose last four bytes no other method
// reaches, always holds 0 there.
TEST_F(Mt64, NoSlotWritesTheHighHalfOfThePositionSlot) {
  constexpr uint32_t kMark = 0xA5C3E1F0;
  const std::vector<uint8_t> bytes(3000, 0x5B);
  const std::function<void(State&)> slots[] = {
      [&](State& s) { d.seed32(&s, 9); },
      [&](State& s) { d.seed64(&s, 0); },
      [&](State& s) { d.seed_real(&s, 0.25); },
      [&](State& s) { d.key32(&s, 9); },
      [&](State& s) { d.key64(&s, 9); },
      [&](State& s) { d.key_real(&s, 9.0); },
      [&](State& s) { d.substream32(&s, 9); },
      [&](State& s) { d.substream64(&s, 9); },
      [&](State& s) { d.load_state(&s, bytes.data(), 3000, 0); },
      [&](State& s) { d.load_state(&s, bytes.data(), 2496, hxnr::kLoadCopyOnly); },
      [&](State& s) { d.load_state(&s, bytes.data(), 8, 0); },
      [&](State& s) { d.load_state(&s, bytes.data(), 100, hxnr::kLoadReplicate); },
      [&](State& s) { d.print_state32(&s, 626); },
      [&](State& s) {
        for (int i = 0; i < 700; ++i) d.next32(&s);
      },
      [&](State& s) {
        for (int i = 0; i < 700; ++i) d.uniform_full(&s);
      },
  };
  host.set_real("hxbug.RNGSEED", 77);
  for (size_t i = 0; i < std::size(slots); ++i) {
    State s = seeded(3);
    s.reserved = kMark;
    slots[i](s);
    EXPECT_EQ(s.reserved, kMark) << "slot case " << i;
  }

  State s = seeded(5489);
  s.reserved = kMark;
  host.clear_messages();
  d.print_state64(&s, 313);
  ASSERT_FALSE(host.messages().empty());
  EXPECT_EQ(host.messages().back().text, "   312: a5c3e1f000000138");  // position 312

  // After a 32-bit twister has drawn in the same stream block.
  hxnrStream* stream = hxnrcreate(12345, 0);
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < 1000; ++i) stream->uniform(stream->state);
  stream->method_request = "MT64";
  ASSERT_EQ(hxnrinit(stream), 0u);
  ASSERT_STREQ(stream->descriptor->name, "MT64");
  for (int i = 0; i < 1000; ++i) stream->uniform(stream->state);
  EXPECT_EQ(static_cast<const State*>(stream->state)->reserved, 0u);
}

TEST_F(Mt64, LoadsLeaveThePositionAsItWas) {
  const std::vector<uint8_t> bytes(3000, 0x21);
  for (int32_t length : {2496, 3000}) {
    State s = seeded(3);
    for (int i = 0; i < 17; ++i) d.next64(&s);
    EXPECT_EQ(d.load_state(&s, bytes.data(), length, 0), 2);
    EXPECT_EQ(std::memcmp(s.mt, bytes.data(), 2496), 0);
    EXPECT_EQ(s.position, 17);
  }
  State s = seeded(3);
  const uint64_t given = 0x0123456789ABCDEF;
  EXPECT_EQ(d.load_state(&s, &given, 8, 0), 4);
  EXPECT_EQ(s.mt[0], given);
  for (size_t j = 1; j < 312; ++j) ASSERT_EQ(s.mt[j], hxnr::fmix64(s.mt[j - 1])) << j;
  EXPECT_EQ(s.position, 312);
}

TEST_F(Mt64, PositionsOutsideTheVectorRegenerateFirst) {
  for (int32_t position : {312, 313, 0x7FFFFFFF, -1, -312, std::numeric_limits<int32_t>::min()}) {
    State s = seeded(99);
    s.position = position;
    State regenerated = s;
    regenerated.position = 312;
    std::mt19937_64 oracle = oracle_from(regenerated);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(d.next64(&s), oracle()) << position << " at " << i;
  }
}

// --- Degenerate states

TEST_F(Mt64, SparseLiveStatesFollowTheRecurrenceThroughZeroOutputs) {
  // Only the top bit of mt[0], or the last word: many zero outputs, all
  // returned, and the recurrence goes on as the reference's does.
  for (int which : {0, 311}) {
    State s{};
    s.mt[which] = which == 0 ? uint64_t{1} << 63 : 1;
    s.position = 312;
    std::mt19937_64 oracle = oracle_from(s);
    int zeros = 0;
    for (int i = 0; i < 5000; ++i) {
      const uint64_t x = d.next64(&s);
      ASSERT_EQ(x, oracle()) << which << " at " << i;
      zeros += x == 0;
    }
    EXPECT_GT(zeros, 0);
  }
}

// A zero vector is a fixed point: every output is 0 and the vector stays
// zero, while the position moves on as it does from any state.
TEST_F(Mt64, AZeroVectorGivesZerosForEver) {
  for (int32_t position : {0, 100, 311, 312}) {
    SCOPED_TRACE(position);
    State s{};
    s.position = position;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(d.next64(&s), 0u);
    EXPECT_EQ(d.u53_open_reject(&s), 0.0);
    EXPECT_EQ(d.uniform_full(&s), 0.0);
    for (uint64_t word : s.mt) ASSERT_EQ(word, 0u);
    EXPECT_GE(s.position, 0);
    EXPECT_LE(s.position, 312);
  }
  // Low bits of mt[0] alone are never read again: one nonzero output, then
  // zeros.
  State s{};
  s.mt[0] = 0x7FFFFFFF;
  s.position = 0;
  EXPECT_NE(d.next64(&s), 0u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(d.next64(&s), 0u);
}

}  // namespace
