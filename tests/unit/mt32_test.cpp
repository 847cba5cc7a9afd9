// MT1998, MT2002 and MTHYBRID through their descriptors, with std::mt19937
// and the published MurmurHash3_x86_32 as oracles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/text_format.h"
#include "hxnr/descriptor.h"
#include "hxnr/engines/mt32.h"
#include "hxnr/seed.h"
#include "interface/status.h"
#include "tests/support/installed_method.h"
#include "tests/support/twister_oracle.h"
#include "tests/support/value_slot_call.h"

namespace {

using hxnr::mt32::State;
using luma::test::ValueSlot;

// Comparing doubles through their bit patterns makes a difference of one unit in the last place,
// or in the sign of a zero, count as a mismatch.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// The published MurmurHash3_x86_32, byte-oriented as released.
uint32_t murmur3_x86_32(const void* key, int len, uint32_t seed) {
  const auto* data = static_cast<const uint8_t*>(key);
  const int nblocks = len / 4;
  uint32_t h1 = seed;
  const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
  for (int i = 0; i < nblocks; i++) {
    uint32_t k1;
    std::memcpy(&k1, data + i * 4, 4);
    k1 *= c1;
    k1 = std::rotl(k1, 15);
    k1 *= c2;
    h1 ^= k1;
    h1 = std::rotl(h1, 13);
    h1 = h1 * 5 + 0xe6546b64;
  }
  const uint8_t* tail = data + nblocks * 4;
  uint32_t k1 = 0;
  switch (len & 3) {
    case 3:
      k1 ^= tail[2] << 16;
      [[fallthrough]];
    case 2:
      k1 ^= tail[1] << 8;
      [[fallthrough]];
    case 1:
      k1 ^= tail[0];
      k1 *= c1;
      k1 = std::rotl(k1, 15);
      k1 *= c2;
      h1 ^= k1;
  }
  h1 ^= static_cast<uint32_t>(len);
  return hxnr::fmix32(h1);
}

// A word that tempers to y, so that a draw can be forced to any output.
uint32_t untemper(uint32_t y) {
  y ^= y >> 18;
  y ^= (y << 15) & hxnr::mt32::kTemperC;
  uint32_t x = y;
  // The low 7 bits of y are right from the start, and each pass makes 7 more right (14, 21, 28,
  // then all 32). The XOR must use the fixed y, not the previous x.
  for (int i = 0; i < 5; ++i) x = y ^ ((x << 7) & hxnr::mt32::kTemperB);
  y = x;
  // The same idea from the top: 11 bits are right at the start, 22 after one pass and all 32 after
  // two.
  for (int i = 0; i < 3; ++i) x = y ^ (x >> 11);
  return x;
}

// std::mt19937 continuing from a given vector and position.
std::mt19937 oracle_from(const State& s) {
  return luma::test::twister_from<std::mt19937>(s.mt, s.position);
}

// The engine's next32 skips zero outputs, so the oracle has to skip them as well to stay in step.
// The oracle must hold a live state, since an all-zero one would keep this loop running.
uint32_t oracle_next_nonzero(std::mt19937& e) {
  uint32_t x;
  do x = static_cast<uint32_t>(e());
  while (x == 0);
  return x;
}

class Mt32 : public luma::test::MethodFixture {
 protected:
  // The 2002 seeding is installed under the name "MT32".
  hxnrDescriptor d1998 = installed("MT1998"), d2002 = installed("MT32"),
                 dhybrid = installed("MTHYBRID");
  // Starting from a zero-filled State gives same() defined bytes to compare. A seed of 0 would ask
  // for the automatic seed instead of being used as a word.
  static State seeded(const hxnrDescriptor& d, uint32_t seed) {
    State s{};
    d.seed32(&s, seed);
    return s;
  }
  // Compares the whole object, so a position that moved fails the test just as a changed word
  // does.
  static bool same(const State& a, const State& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  static bool all_zero(const State& s) {
    for (uint32_t w : s.mt)
      if (w != 0) return false;
    return true;
  }
};

// --- Reference sequences

// The standard's own check value: the 10000th output for the default
// seed. The sequences of every seed are the contract suite's known ones.
TEST_F(Mt32, Mt2002GivesTheStandardsCheckValue) {
  State s = seeded(d2002, 5489);
  uint32_t x = 0;
  for (int i = 0; i < 10000; ++i) x = d2002.next32(&s);
  EXPECT_EQ(x, 4123659995u);
}

TEST_F(Mt32, SeedingsDifferAndKeepTheSeedAsFirstWord) {
  const uint32_t seed = 123456789;
  State a = seeded(d1998, seed), b = seeded(d2002, seed);
  EXPECT_EQ(a.mt[0], seed);
  EXPECT_EQ(b.mt[0], seed);
  // The 1998 seeding multiplies each word by 69069 to get the next, modulo 2^32.
  EXPECT_EQ(a.mt[1], seed * 69069u);
  // Position 624 is one past the last word, so the first draw regenerates the vector before it
  // reads anything.
  EXPECT_EQ(a.position, 624u);
  EXPECT_EQ(b.position, 624u);
  EXPECT_NE(d1998.next32(&a), d2002.next32(&b));
}

// A multiple of 8192 has its low 13 bits clear, and multiplying by 69069 would keep them clear in
// every word of the 1998 seeding. The rows probe the boundary: 0xFFFFE000 is such a multiple,
// while 0xFFFFF000 is a multiple of 4096 only.
TEST_F(Mt32, HybridTakesThe2002SeedingForMultiplesOf8192) {
  struct Row {
    uint32_t seed;
    const hxnrDescriptor* same_as;
  } rows[] = {{8193, &d1998}, {8192, &d2002}, {16384, &d2002}, {1, &d1998},
              {0xFFFFE000, &d2002}, {0xFFFFF000, &d1998}};
  for (const Row& r : rows)
    EXPECT_TRUE(same(seeded(dhybrid, r.seed), seeded(*r.same_as, r.seed))) << r.seed;
}

// --- Seed words

TEST_F(Mt32, ZeroSeedsAskForTheAutomaticSeed) {
  // Fixing the automatic seed makes the result predictable: each zero, negative or missing seed
  // below must give the same state as seeding with 12345 directly.
  host.set_real("hxbug.RNGSEED", 12345);
  for (const hxnrDescriptor* d : {&d1998, &d2002, &dhybrid}) {
    State expected = seeded(*d, 12345);
    State s{};
    d->seed32(&s, 0);
    EXPECT_TRUE(same(s, expected)) << d->name;
    s = State{};
    d->seed64(&s, 0);
    EXPECT_TRUE(same(s, expected)) << d->name;
    for (double x : {0.0, -1.0, -std::numeric_limits<double>::infinity(),
                     std::bit_cast<double>(uint64_t{0xFFFF000000000000})}) {
      s = State{};
      d->seed_real(&s, x);
      EXPECT_TRUE(same(s, expected)) << d->name << " " << x;
    }
  }
}

// The 64-bit seed is reduced to the XOR of its halves. Only a whole value of 0 asks for the
// automatic seed; a nonzero value whose halves cancel, such as 0x0000000100000001, is used as the
// seed word 0.
TEST_F(Mt32, Seed64FoldsTheHalves) {
  host.set_real("hxbug.RNGSEED", 12345);  // a fold to 0 must not reach it
  // The seed word 0 itself: the 1998 seeding gives zeros, the 2002 seeding
  // (MTHYBRID's for 0) counts up from it.
  State zero1998{}, zero2002{};
  zero1998.position = zero2002.position = 624;
  // From mt[0] = 0 this gives mt[1] = 1 and mt[2] = 1812433253 * 1 + 2 = 1812433255, so the vector
  // is live although its seed word is 0.
  for (uint32_t k = 1; k < 624; ++k)
    zero2002.mt[k] = 1812433253u * (zero2002.mt[k - 1] ^ (zero2002.mt[k - 1] >> 30)) + k;
  for (const hxnrDescriptor* d : {&d1998, &d2002, &dhybrid}) {
    State s{};
    EXPECT_EQ(d->seed64(&s, 0x0000000100000001), 1);
    // 0 is a multiple of 8192, which is why MTHYBRID is expected to match the 2002 vector here.
    EXPECT_TRUE(same(s, d == &d1998 ? zero1998 : zero2002)) << d->name;
    // With a high half of 0 the fold leaves the low half as it is, so these seeds must agree with
    // seed32.
    for (uint64_t a : {uint64_t{1}, uint64_t{5489}, uint64_t{0xFFFFFFFF}}) {
      s = State{};
      d->seed64(&s, a);
      EXPECT_TRUE(same(s, seeded(*d, static_cast<uint32_t>(a)))) << d->name << " " << a;
    }
    s = State{};
    // The halves fold to 0x88888888, which differs from both of them, so using either half alone
    // would fail.
    d->seed64(&s, 0x1234567800000000 | 0x9ABCDEF0);
    EXPECT_TRUE(same(s, seeded(*d, 0x12345678 ^ 0x9ABCDEF0))) << d->name;
  }
}

TEST_F(Mt32, RealSeedsFollowTheRealSeedRule) {
  struct Row {
    double x;
    uint32_t word;
  } rows[] = {{5.0, 5}, {4294967295.0, 4294967295u}, {0x1p40, 1}, {0.75, 2147483647}};
  for (const Row& r : rows) {
    State s{};
    EXPECT_EQ(dhybrid.seed_real(&s, r.x), 1);
    EXPECT_TRUE(same(s, seeded(dhybrid, r.word))) << r.x;
  }
  // No integer part: a fixed word, reproducibly, and no undefined conversion.
  State a{}, b{};
  dhybrid.seed_real(&a, std::numeric_limits<double>::quiet_NaN());
  dhybrid.seed_real(&b, std::numeric_limits<double>::infinity());
  EXPECT_EQ(a.position, 624u);
  EXPECT_EQ(b.position, 624u);
}

// --- Keys and substreams

TEST_F(Mt32, KeyMixesEveryWordWithMurmurHash3) {
  State s = seeded(d2002, 5489);
  State expected = s;
  for (uint32_t i = 0; i < 624; ++i) {
    uint32_t message[3] = {i, 15, 0xCAFEF00D};
    // Each word is hashed with its own old value as the hash seed and its index in the message, so
    // equal words at different places get different results. The middle message word is 15 for
    // keys and 255 for substreams.
    expected.mt[i] = murmur3_x86_32(message, 12, s.mt[i]);
  }
  EXPECT_EQ(d2002.key32(&s, 0xCAFEF00D), 2);
  // expected began as a copy of s, so this also checks that keying leaves the position alone.
  EXPECT_TRUE(same(s, expected));

  s = seeded(d2002, 5489);
  expected = s;
  for (uint32_t i = 0; i < 624; ++i) {
    uint32_t message[3] = {i, 255, 0xCAFEF00D};
    expected.mt[i] = murmur3_x86_32(message, 12, s.mt[i]);
  }
  EXPECT_EQ(d2002.substream32(&s, 0xCAFEF00D), 2);
  EXPECT_TRUE(same(s, expected));
}

TEST_F(Mt32, KeyAndSubstreamValueHandling) {
  const State base = seeded(dhybrid, 424242);
  auto keyed = [&](uint32_t k) {
    State s = base;
    dhybrid.key32(&s, k);
    return s;
  };
  State substream7 = base;
  dhybrid.substream32(&substream7, 7);
  const double missing = std::bit_cast<double>(uint64_t{0xFFFFFFFF00000000});
  // Each row gives the slot, its integer and real arguments, the expected return value and the
  // expected state. Keys are not folded as seeds are: 0x500000007 acts as key 7, where folding
  // would give 5 ^ 7 = 2. A missing value returns 0, while an ordinary NaN returns 1 and still
  // changes nothing.
  const luma::test::ValueSlotCase<State> cases[] = {
      {ValueSlot::kKey32, 0, 0, 0, base},
      {ValueSlot::kKey64, 0, 0, 0, base},
      {ValueSlot::kKey64, 0x700000000, 0, 1, base},  // the high half alone
      {ValueSlot::kKey64, 0x500000007, 0, 1, keyed(7)},  // the low half is used
      {ValueSlot::kKeyReal, 0, 0.0, 0, base},
      {ValueSlot::kKeyReal, 0, missing, 0, base},
      {ValueSlot::kKeyReal, 0, 7.9, 1, keyed(7)},
      {ValueSlot::kKeyReal, 0, 0x1p32 + 7, 1, keyed(7)},  // modulo 2^32
      {ValueSlot::kKeyReal, 0, 0x1p32, 1, base},          // reduces to 0
      {ValueSlot::kKeyReal, 0, -1.0, 1, keyed(0xFFFFFFFF)},
      {ValueSlot::kKeyReal, 0, std::numeric_limits<double>::quiet_NaN(), 1, base},
      {ValueSlot::kSub32, 0, 0, 2, base},
      {ValueSlot::kSub64, 0x700000000, 0, 1, base},  // the high half alone
      {ValueSlot::kSub64, 0x900000007, 0, 1, substream7},  // the low half is used
  };
  luma::test::expect_value_slot_cases(dhybrid, base, cases);
  // The same value 7 must lead to different states as a key and as a substream number, or the two
  // uses would overlap.
  EXPECT_FALSE(same(keyed(7), substream7));
  State a = keyed(7), b = substream7;
  EXPECT_NE(dhybrid.next32(&a), dhybrid.next32(&b));
}

// --- Draws and conversions

TEST_F(Mt32, Next64JoinsTwoDrawsHighFirst) {
  State a = seeded(d2002, 99), b = a;
  for (int i = 0; i < 1000; ++i) {  // across a regeneration
    // The two draws need separate statements, because C++ does not fix the order in which the
    // operands of | are evaluated.
    uint64_t high = d2002.next32(&b);
    uint64_t low = d2002.next32(&b);
    ASSERT_EQ(d2002.next64(&a), (high << 32) | low);
  }
}

TEST_F(Mt32, ZeroOutputsAreSkippedAndConsumed) {
  State s = seeded(d2002, 5489);
  // This draw must come before the planting: at position 624 the next draw would regenerate the
  // vector and overwrite the planted words.
  d2002.next32(&s);  // regenerated, position 1
  s.mt[1] = untemper(0);
  s.mt[2] = untemper(5);
  EXPECT_EQ(d2002.next32(&s), 5u);
  // The draw read mt[1], skipped its 0 and returned 5 from mt[2], so the position went from 1 to
  // 3.
  EXPECT_EQ(s.position, 3u);
}

// Forces the next draw to x by planting the word that tempers to it.
State forced(const hxnrDescriptor& d, uint32_t x) {
  State s{};
  d.seed32(&s, 1);
  // Any position below 624 makes the next draw read the planted word directly. x must not be 0,
  // since next32 would skip it.
  s.position = 10;
  s.mt[10] = untemper(x);
  return s;
}

TEST_F(Mt32, ConversionsOfForcedOutputs) {
  // Checks the inverse first, since the rows below depend on it to force their outputs.
  ASSERT_EQ(hxnr::mt32::temper(untemper(0xFFFFFFFF)), 0xFFFFFFFFu);
  struct Row {
    const char* what;
    hxnrUniformSlot hxnrDescriptor::*slot;
    uint32_t x;
    double expected;
  } rows[] = {
      {"uniform_native of 1", &hxnrDescriptor::uniform_native, 1, 0x1.fffffffffffffp-33},
      {"uniform_native of 2^32-1", &hxnrDescriptor::uniform_native, 0xFFFFFFFF,
       1.0 - 0x1p-32 - 0x1p-53},
      {"uniform of 1", &hxnrDescriptor::uniform, 1, 0x1p-32},
      {"uniform of 2^32-1", &hxnrDescriptor::uniform, 0xFFFFFFFF, 1.0 - 0x1p-32},
      {"u32_open_closed of 2^32-1", &hxnrDescriptor::u32_open_closed, 0xFFFFFFFF, 1.0},
      {"u32_closed of 2^32-1", &hxnrDescriptor::u32_closed, 0xFFFFFFFF, 1.0},
      {"u32_open_mid of 1", &hxnrDescriptor::u32_open_mid, 1, 1.5 * 0x1p-32},
      {"uniform_scaled of 3", &hxnrDescriptor::uniform_scaled, 3, 3 * 0x1p-32},
  };
  // In its two rows uniform_native gives the double just below x * 2^-32, where uniform gives x *
  // 2^-32 itself. Only a bitwise comparison with exact constants tells such neighbours apart
  // reliably.
  for (const Row& r : rows) {
    State s = forced(dhybrid, r.x);
    double got = (dhybrid.*r.slot)(&s);
    EXPECT_EQ(bits(got), bits(r.expected)) << r.what << ": " << got;
  }
}

// --- Degenerate states

TEST_F(Mt32, AllZeroVectorRecoversInsteadOfHanging) {
  State s{};
  // The halves cancel to the seed word 0, and the 1998 seeding multiplies that into a vector of
  // zeros. Skipping zero outputs would then never end without the replacement of the state.
  d1998.seed64(&s, 0x0000000100000001);
  ASSERT_TRUE(all_zero(s));
  std::mt19937 recovered(5489);  // the fixed working state put in its place
  EXPECT_EQ(d1998.next32(&s), oracle_next_nonzero(recovered));
  // The second draw shows that the replacement was stored in s and is carried on from, not made
  // afresh for each draw.
  EXPECT_EQ(d1998.next32(&s), oracle_next_nonzero(recovered));

  // Every slot that draws comes back, from any all-zero state.
  const std::vector<uint8_t> zeros(2496, 0);
  for (hxnrUniformSlot hxnrDescriptor::*slot :
       {&hxnrDescriptor::uniform, &hxnrDescriptor::uniform_native,
        &hxnrDescriptor::u32_open_reject, &hxnrDescriptor::u32_closed}) {
    State z = seeded(d1998, 1);
    z.position = 300;
    // 2496 bytes are all 624 words of the vector, so nothing of the seeding survives the load.
    EXPECT_EQ(d1998.load_state(&z, zeros.data(), 2496, hxnr::kLoadCopyOnly), 2);
    double u = (d1998.*slot)(&z);
    EXPECT_GT(u, 0.0);
    // The upper bound is inclusive because u32_closed can return exactly 1.
    EXPECT_LE(u, 1.0);
  }
}

TEST_F(Mt32, LowBitsOfTheFirstWordAloneAreDegenerate) {
  // The recurrence never reads the low 31 bits of mt[0]: once they have been
  // drawn, nothing is left.
  State s{};
  s.mt[0] = untemper(9);
  // With the top bit set, the recurrence would still have something to read and the state would be
  // live, so the second draw would not come from the replacement.
  ASSERT_EQ(s.mt[0] & 0x80000000u, 0u) << "pick an output whose word has the top bit clear";
  s.position = 0;
  EXPECT_EQ(d2002.next32(&s), 9u);
  std::mt19937 recovered(5489);
  EXPECT_EQ(d2002.next32(&s), oracle_next_nonzero(recovered));
}

TEST_F(Mt32, SparseButLiveStatesAreNotReseeded) {
  // Only the top bit of mt[0]: live, so the draws follow the recurrence
  // through many zero outputs without any replacement.
  for (uint32_t position : {624u, 1u, 600u}) {
    State s{};
    s.mt[0] = 0x80000000u;
    s.position = position;
    std::mt19937 oracle = oracle_from(s);
    for (int i = 0; i < 5000; ++i)
      ASSERT_EQ(d2002.next32(&s), oracle_next_nonzero(oracle)) << position << " at " << i;
  }
  State s{};
  // Here the last word alone is nonzero, so a test for a zero vector has to look as far as
  // mt[623].
  s.mt[623] = 1;
  s.position = 624;
  std::mt19937 oracle = oracle_from(s);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(d2002.next32(&s), oracle_next_nonzero(oracle)) << i;
}

TEST_F(Mt32, KeyingAZeroVectorGivesALiveState) {
  State s{};
  d1998.seed64(&s, 0x0000000100000001);
  d1998.key32(&s, 1);
  // All words are 0 as hash seeds, but the word index in each message still sets them apart.
  EXPECT_FALSE(all_zero(s));
  std::mt19937 oracle = oracle_from(s);
  EXPECT_EQ(d1998.next32(&s), oracle_next_nonzero(oracle));
}

// --- Loading and dumping

uint64_t word64(const State& s, size_t j) {
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const uint8_t*>(s.mt) + 8 * j, 8);
  return w;
}

TEST_F(Mt32, LoadEightBytesFillsTheVectorByFinalizerChain) {
  State s = seeded(dhybrid, 3);
  // Moves the position away from 624, so that a load which reset it there would be noticed below.
  dhybrid.next32(&s);
  const uint32_t position = s.position;
  const uint64_t given = 0x0123456789ABCDEF;
  EXPECT_EQ(dhybrid.load_state(&s, &given, 8, 0), 4);
  EXPECT_EQ(word64(s, 0), given);
  EXPECT_EQ(s.mt[0], 0x89ABCDEFu);  // the low half is the even word
  for (size_t j = 1; j < 312; ++j) ASSERT_EQ(word64(s, j), hxnr::fmix64(word64(s, j - 1))) << j;
  EXPECT_EQ(s.position, position);
}

TEST_F(Mt32, LoadWholeAndReplicated) {
  std::vector<uint8_t> bytes(3000);
  // The pattern repeats every 256 bytes and 1000 is not a multiple of that, so a restarted copy
  // differs from a continued one: byte 1000 is 89 in the source but 1 in a replica.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  State s = seeded(dhybrid, 3);
  s.position = 17;
  EXPECT_EQ(dhybrid.load_state(&s, bytes.data(), 3000, 0), 2);
  EXPECT_EQ(std::memcmp(s.mt, bytes.data(), 2496), 0);
  EXPECT_EQ(s.position, 17u);

  s = seeded(dhybrid, 3);
  EXPECT_EQ(dhybrid.load_state(&s, bytes.data(), 1000, hxnr::kLoadReplicate), 3);
  const auto* loaded = reinterpret_cast<const uint8_t*>(s.mt);
  EXPECT_EQ(std::memcmp(loaded, bytes.data(), 1000), 0);
  EXPECT_EQ(std::memcmp(loaded + 1000, bytes.data(), 1000), 0);
  // 1000 + 1000 + 496 makes 2496: the last copy is cut off at the end of the vector.
  EXPECT_EQ(std::memcmp(loaded + 2000, bytes.data(), 496), 0);
  EXPECT_EQ(s.position, 624u);
}

TEST_F(Mt32, DumpsShowVectorAndPosition) {
  State s = seeded(d2002, 5489);
  d2002.print_state32(&s, 625);
  // m is read again after each clear_messages, so it has to stay a reference to the host's own
  // list and not become a copy.
  const auto& m = host.messages();
  ASSERT_EQ(m.size(), 157u);  // 156 lines of four, then the position alone
  EXPECT_EQ(m[0].text, "     0:     1571    1: 4d98ee96    2: af25f095    3: afd9ba96");
  // The dump is hexadecimal: 270 is position 624, just as 1571 above is the seed 5489.
  EXPECT_EQ(m.back().text, "   624:      270");
  host.clear_messages();

  // 312 wide elements cover the vector without the position, at four to a line. Each shows the odd
  // word before the even one, so mt[1] = 4d98ee96 precedes mt[0] = 00001571.
  d2002.print_state64(&s, 312);
  ASSERT_EQ(m.size(), 78u);
  EXPECT_EQ(m[0].text.substr(0, 24), "     0: 4d98ee9600001571");
  host.clear_messages();

  // A count short of the whole state gives one line of elements and then the note that the rest is
  // left out.
  d2002.print_state32(&s, 3);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].text, "        Further elements omitted.");
}

}  // namespace
