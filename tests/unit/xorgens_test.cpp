// XORGENS through its descriptor, with the published 64-bit xorgens
// generator of 4096 bits written here as the oracle: the seeded array,
// Weyl accumulator and index, the draws, the seeding slots, and the loader
// that refuses every buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/engines/engines.h"
#include "hxnr/shared_slots.h"
#include "tests/support/host_fixture.h"

namespace {

// The published generator as released (word length 64, r = 64, s = 53),
// its static state made members. Its first call seeds and draws; a seed of
// 0 on a later call draws on.
struct PublishedXorgens {
  uint64_t w = 0, weyl = 0, zero = 0, x[64] = {};
  int i = -1;
  uint64_t xor4096i(uint64_t seed) {
    const int wlen = 64, r = 64, s = 53, a = 33, b = 26, c = 27, d = 29, ws = 27;
    uint64_t t, v;
    int k;
    if ((i < 0) || (seed != zero)) {
      weyl = ((((uint64_t)0x61c88646) << 16) << 16) + (uint64_t)0x80b583eb;
      v = (seed != zero) ? seed : ~seed;
      for (k = wlen; k > 0; k--) {
        v ^= v << 10;
        v ^= v >> 15;
        v ^= v << 4;
        v ^= v >> 13;
      }
      for (w = v, k = 0; k < r; k++) {
        v ^= v << 10;
        v ^= v >> 15;
        v ^= v << 4;
        v ^= v >> 13;
        x[k] = v + (w += weyl);
      }
      for (i = r - 1, k = 4 * r; k > 0; k--) {
        t = x[i = (i + 1) & (r - 1)];
        t ^= t << a;
        t ^= t >> b;
        v = x[(i + (r - s)) & (r - 1)];
        v ^= v << c;
        v ^= v >> d;
        x[i] = t ^ v;
      }
    }
    t = x[i = (i + 1) & (r - 1)];
    v = x[(i + (r - s)) & (r - 1)];
    t ^= t << a;
    t ^= t >> b;
    v ^= v << c;
    v ^= v >> d;
    x[i] = (v ^= t);
    w += weyl;
    return (v + (w ^ (w >> ws)));
  }
};

constexpr uint64_t kWeylIncrement = 0x61C8864680B583EBu;
constexpr size_t kStateSize = 528;
constexpr size_t kWeylOffset = 512;   // after the 64 words
constexpr size_t kIndexOffset = 520;  // the low half of the last word

constexpr uint64_t kSeeds[] = {1, 9, 12345, 0xFFFFFFFFu, uint64_t{1} << 32, 0x243F6A8885A308D3u,
                               ~uint64_t{0}};

class Xorgens : public luma::test::HostFixture {
 protected:
  void SetUp() override {
    hxnr::init_xorgens(&d);
    host.clear_messages();
  }
  // Exactly state_size bytes, so that the address sanitizer sees any read past it.
  std::vector<unsigned char> seeded(uint64_t seed) const {
    std::vector<unsigned char> state(kStateSize);
    d.seed64(state.data(), seed);
    return state;
  }
  template <class T>
  static T at(const std::vector<unsigned char>& state, size_t offset) {
    T v;
    std::memcpy(&v, state.data() + offset, sizeof v);
    return v;
  }
  hxnrDescriptor d{};
};

// Seeding leaves the index at 63 and the accumulator one increment short of
// where the oracle's first draw takes it; after one draw the whole dump
// order (array, accumulator, index) matches the oracle's state.
TEST_F(Xorgens, SeedingAndDrawsFollowThePublishedGenerator) {
  for (uint64_t seed : kSeeds) {
    SCOPED_TRACE(seed);
    std::vector<unsigned char> state = seeded(seed);
    EXPECT_EQ(at<uint32_t>(state, kIndexOffset), 63u);
    PublishedXorgens oracle;
    const uint64_t first = oracle.xor4096i(seed);
    EXPECT_EQ(at<uint64_t>(state, kWeylOffset) + kWeylIncrement, oracle.w);

    std::vector<unsigned char> copy = state;
    EXPECT_EQ(d.next32(copy.data()), static_cast<uint32_t>(first >> 32));
    ASSERT_EQ(d.next64(state.data()), first);
    EXPECT_EQ(std::memcmp(state.data(), oracle.x, sizeof oracle.x), 0);
    EXPECT_EQ(at<uint64_t>(state, kWeylOffset), oracle.w);
    EXPECT_EQ(at<uint32_t>(state, kIndexOffset), static_cast<uint32_t>(oracle.i));
    for (int i = 1; i < 20000; ++i) ASSERT_EQ(d.next64(state.data()), oracle.xor4096i(0)) << i;
  }
}

// Every seeding slot is the seeding of one 64-bit value: a 32-bit seed is
// widened, 0 and a real not above 0 take the 64-bit automatic seed, whose
// debug value is set above 2^32 so that a 32-bit one would show.
TEST_F(Xorgens, SeedSlotsAgreeAndReturnTheirCounts) {
  constexpr uint64_t kDebugSeed = (uint64_t{1} << 40) + 5;
  host.set_real("hxbug.RNGSEED", static_cast<double>(kDebugSeed));
  struct Case {
    int width;     // 32, 64, or 0 for the real slot
    double value;  // exact in every case
    uint64_t same_as;
    int32_t result;
  };
  const Case cases[] = {
      {32, 9, 9, 1},           {64, 9, 9, 2},          {0, 9, 9, 1},
      {32, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},               {0, 0x1p63, uint64_t{1} << 63, 1},
      {32, 0, kDebugSeed, 1},  {64, 0, kDebugSeed, 2}, {0, -1, kDebugSeed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "-bit slot, " + std::to_string(c.value));
    std::vector<unsigned char> state(kStateSize, 0x5A);
    const int32_t result = c.width == 32   ? d.seed32(state.data(), static_cast<uint32_t>(c.value))
                           : c.width == 64 ? d.seed64(state.data(), static_cast<uint64_t>(c.value))
                                           : d.seed_real(state.data(), c.value);
    EXPECT_EQ(result, c.result);
    std::vector<unsigned char> expected = seeded(c.same_as);
    std::memset(expected.data() + kIndexOffset + 4, 0x5A, 4);  // the unused half
    EXPECT_EQ(state, expected);
  }
}

TEST_F(Xorgens, TheLoaderRefusesEveryBufferAndChangesNothing) {
  EXPECT_EQ(d.load_state, &hxnr::load_state_refused);
  EXPECT_EQ(d.state_bytes, 0u);
  const std::vector<unsigned char> bytes(1000, 0xC3);
  std::vector<unsigned char> state = seeded(12345);
  const std::vector<unsigned char> before = state;
  struct Case {
    int32_t length, options, result;
  };
  for (const Case& c : {Case{1, 0, -1}, Case{8, 0, -1}, Case{528, 0, -1}, Case{1000, 0, -1},
                        Case{8, 1, -1}, Case{8, 2, -1}, Case{0, 0, 0}, Case{-1, 0, 0}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(d.load_state(state.data(), bytes.data(), c.length, c.options), c.result);
    EXPECT_EQ(state, before);
  }
}

}  // namespace
