// XOR1024 and XOR4096 through their descriptors, with the published
// xorshift1024* and xorshift4096* steps as oracles: seeding, the index
// after seeding and after a full turn, an index that a loaded or edited
// state holds outside the array, and the all-zero array, from which every
// draw is 0 and no conversion waits for ever. Their sequences from seeding
// on are the contract suite's known sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/seed.h"
#include "hxnr/shared_slots.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/installed_method.h"
#include "tests/support/opened_stream.h"
#include "tests/support/published_xorshift.h"
#include "tests/support/wide_seeding.h"

namespace {

struct Method {
  const char* name;
  int words;
};
const Method kMethods[] = {{"XOR1024", 16}, {"XOR4096", 64}};

constexpr uint64_t kSeeds[] = {1, 2, 12345, 0xFFFFFFFFu, uint64_t{1} << 32, 0x243F6A8885A308D3u,
                               ~uint64_t{0}};

class XorshiftStar : public luma::test::MethodFixture,
                     public ::testing::WithParamInterface<Method> {
 protected:
  int words() const { return GetParam().words; }
  // The documented working state, in exactly state_size bytes so that the
  // address sanitizer sees any read past it: the words, then the index in
  // the low half of one more 64-bit word.
  std::vector<unsigned char> seeded(uint64_t seed) const {
    std::vector<unsigned char> state(static_cast<size_t>(8 * words() + 8));
    d.seed64(state.data(), seed);
    return state;
  }
  uint64_t word(const std::vector<unsigned char>& state, int i) const {
    uint64_t w;
    std::memcpy(&w, state.data() + 8 * i, 8);
    return w;
  }
  uint32_t index(const void* state) const {
    uint32_t p;
    std::memcpy(&p, static_cast<const unsigned char*>(state) + 8 * words(), 4);
    return p;
  }
  uint32_t index(const std::vector<unsigned char>& state) const { return index(state.data()); }
  void set_index(std::vector<unsigned char>& state, uint32_t p) const {
    std::memcpy(state.data() + 8 * words(), &p, 4);
  }
  // Outputs of the published step from the array and index of `state`.
  std::vector<uint64_t> published(const std::vector<unsigned char>& state, int count) const {
    std::vector<uint64_t> out;
    auto run = [&](auto oracle) {
      std::memcpy(oracle.s, state.data(), sizeof oracle.s);
      oracle.p = static_cast<int>(index(state));
      for (int i = 0; i < count; ++i) out.push_back(oracle.next());
    };
    if (words() == 16) {
      run(luma::test::Xorshift1024Star{});
    } else {
      run(luma::test::Xorshift4096Star{});
    }
    return out;
  }
  std::vector<uint64_t> ours(std::vector<unsigned char>& state, int count) const {
    std::vector<uint64_t> out;
    for (int i = 0; i < count; ++i) out.push_back(d.next64(state.data()));
    return out;
  }
  hxnrDescriptor d = installed(GetParam().name);
};

TEST_P(XorshiftStar, SeedingFillsTheArrayFromTheSeedAndStartsTheIndexAtZero) {
  for (uint64_t seed : kSeeds) {
    SCOPED_TRACE(seed);
    std::vector<unsigned char> state = seeded(seed);
    state[8 * words() + 4] = 0xAB;  // the unused half is not written
    d.seed64(state.data(), seed);
    EXPECT_EQ(index(state), 0u);
    EXPECT_EQ(state[8 * words() + 4], 0xAB);
    EXPECT_EQ(word(state, 0), seed);
    for (int i = 1; i < words(); ++i) EXPECT_EQ(word(state, i), hxnr::fmix64(seed + i)) << i;
  }
}

TEST_P(XorshiftStar, TheIndexTurnsOnceRoundTheArrayInAsManySteps) {
  std::vector<unsigned char> state = seeded(1);
  for (int step = 1; step <= 3 * words(); ++step) {
    d.next64(state.data());
    ASSERT_EQ(index(state), static_cast<uint32_t>(step % words())) << step;
  }
}

TEST_P(XorshiftStar, TheMethodsDifferForTheSameSeed) {
  hxnrDescriptor other{};
  luma::test::install(words() == 16 ? "XOR4096" : "XOR1024", &other);
  std::vector<unsigned char> ours_state = seeded(1);
  std::vector<unsigned char> other_state(8 * 64 + 8);
  other.seed64(other_state.data(), 1);
  std::vector<uint64_t> a = ours(ours_state, 8), b;
  for (int i = 0; i < 8; ++i) b.push_back(other.next64(other_state.data()));
  EXPECT_NE(a, b);
}

TEST_P(XorshiftStar, SeedSlotsAgreeAndReturnTheirCounts) {
  luma::test::expect_wide_seeding(d, static_cast<size_t>(8 * words() + 8), host);
}

TEST_P(XorshiftStar, KeysAndCountersChangeNothing) {
  const std::vector<unsigned char> state = seeded(12345);
  std::vector<unsigned char> copy = state;
  for (uint64_t v : {uint64_t{1}, uint64_t{0xFFFFFFFF}, ~uint64_t{0}}) {
    EXPECT_EQ(d.key64(copy.data(), v), 0);
    EXPECT_EQ(d.key32(copy.data(), static_cast<uint32_t>(v)), 0);
    EXPECT_EQ(d.substream64(copy.data(), v), 0);
    EXPECT_EQ(d.substream32(copy.data(), static_cast<uint32_t>(v)), 0);
    EXPECT_EQ(d.key_real(copy.data(), static_cast<double>(v)), 0);
  }
  EXPECT_EQ(copy, state);
}

// A loaded state keeps whatever index it had, and a dumped-and-edited one
// may hold any. Each step reads the index masked to the array, so any index
// acts as its low bits: the published step from the masked index, never a
// word outside the array (the buffer is exactly the working state, so the
// address sanitizer would see one), and a valid index after the first step.
TEST_P(XorshiftStar, AnIndexOutsideTheArrayActsAsItsLowBits) {
  const uint32_t mask = static_cast<uint32_t>(words() - 1);
  for (uint32_t p : {static_cast<uint32_t>(words()), static_cast<uint32_t>(words() + 3),
                     0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(p);
    std::vector<unsigned char> state = seeded(0x243F6A8885A308D3u);
    for (int i = 0; i < 5; ++i) d.next64(state.data());
    const std::vector<unsigned char> array(state.begin(), state.begin() + 8 * words());
    std::vector<unsigned char> valid = state;
    set_index(valid, p & mask);
    set_index(state, p);
    // The loader leaves the index alone.
    ASSERT_EQ(d.load_state(state.data(), array.data(), static_cast<int32_t>(array.size()), 0),
              hxnr::kLoadWhole);
    ASSERT_EQ(index(state), p);

    std::vector<unsigned char> stepped = state;
    d.next64(stepped.data());
    EXPECT_EQ(index(stepped), ((p & mask) + 1) & mask);
    EXPECT_EQ(ours(state, 3 * words()), published(valid, 3 * words()));
  }
}

// Every rejecting conversion on the all-zero array returns its value for a
// zero output after its bounded number of draws, the stream's own uniform
// included; the array stays zero. The array is made zero both by a whole
// copy and by the loader's fill from one zero word (fmix64 keeps 0 at 0).
TEST_P(XorshiftStar, NoDrawWaitsOnTheZeroArray) {
  struct Rejecting {
    const char* what;
    hxnrUniformSlot slot;
    double zero_value;
  };
  hxnrStream* s = luma::test::open_test_stream(GetParam().name, 12345);
  const hxnrDescriptor& sd = *s->descriptor;
  ASSERT_STREQ(sd.name, GetParam().name);
  const Rejecting rejecting[] = {
      {"stream uniform", s->uniform, 0x1p-64},
      {"uniform", sd.uniform, 0x1p-64},
      {"u64_open_reject", sd.u64_open_reject, 0x1p-64},
      {"u53_open_reject", sd.u53_open_reject, 0.0},
      {"uniform_full", sd.uniform_full, 0.0},
  };
  const std::vector<unsigned char> zeros(8 * words(), 0);
  for (int32_t length : {8 * words(), 8}) {
    SCOPED_TRACE(length);
    ASSERT_GT(sd.load_state(s->state, zeros.data(), length, 0), 0);
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(sd.next64(s->state), 0u);
      ASSERT_EQ(sd.next32(s->state), 0u);
    }
    for (const Rejecting& r : rejecting) {
      SCOPED_TRACE(r.what);
      ASSERT_NE(r.slot, nullptr);
      EXPECT_EQ(r.slot(s->state), r.zero_value);
      EXPECT_EQ(std::memcmp(s->state, zeros.data(), zeros.size()), 0);
      EXPECT_LT(index(s->state), static_cast<uint32_t>(words()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, XorshiftStar, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<Method>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
