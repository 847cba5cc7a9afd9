// XORGENS through its descriptor, with the published 64-bit xorgens
// generator of 4096 bits as the oracle: the seeded array,
// Weyl accumulator and index, the draws, the seeding slots, and the loader
// that refuses every buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/shared_slots.h"
#include "tests/support/installed_method.h"
#include "tests/support/published_xorshift.h"
#include "tests/support/wide_seeding.h"

namespace {

constexpr uint64_t kWeylIncrement = 0x61C8864680B583EBu;
constexpr size_t kStateSize = 528;
constexpr size_t kWeylOffset = 512;   // after the 64 words
constexpr size_t kIndexOffset = 520;  // the low half of the last word

constexpr uint64_t kSeeds[] = {1, 9, 12345, 0xFFFFFFFFu, uint64_t{1} << 32, 0x243F6A8885A308D3u,
                               ~uint64_t{0}};

class Xorgens : public luma::test::MethodFixture {
 protected:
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
  hxnrDescriptor d = installed("XORGENS");
};

// Seeding leaves the index at 63 and the accumulator one increment short of
// where the oracle's first draw takes it; after one draw the whole dump
// order (array, accumulator, index) matches the oracle's state. The draws
// after it are the contract suite's known sequences.
TEST_F(Xorgens, SeedingAndDrawsFollowThePublishedGenerator) {
  for (uint64_t seed : kSeeds) {
    SCOPED_TRACE(seed);
    std::vector<unsigned char> state = seeded(seed);
    EXPECT_EQ(at<uint32_t>(state, kIndexOffset), 63u);
    luma::test::Xorgens4096 oracle;
    const uint64_t first = oracle.xor4096i(seed);
    EXPECT_EQ(at<uint64_t>(state, kWeylOffset) + kWeylIncrement, oracle.w);

    std::vector<unsigned char> copy = state;
    EXPECT_EQ(d.next32(copy.data()), static_cast<uint32_t>(first >> 32));
    ASSERT_EQ(d.next64(state.data()), first);
    EXPECT_EQ(std::memcmp(state.data(), oracle.x, sizeof oracle.x), 0);
    EXPECT_EQ(at<uint64_t>(state, kWeylOffset), oracle.w);
    EXPECT_EQ(at<uint32_t>(state, kIndexOffset), static_cast<uint32_t>(oracle.i));
  }
}

TEST_F(Xorgens, SeedSlotsAgreeAndReturnTheirCounts) {
  luma::test::expect_wide_seeding(d, kStateSize, host);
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
