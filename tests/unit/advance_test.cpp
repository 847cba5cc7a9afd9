// hxnradvance and hxnrconsumed over every method the registry can install:
// an advance leaves exactly the state that as many draws leave, at the
// boundaries of every state's blocks, vectors and buffers and at the point
// where a jump takes over from stepping, on both code paths; advances
// compose for counts up to 2^63; large counts agree with the independent
// formulas of the counter-based and congruential methods and their
// published implementations; refusals and a lack of memory change nothing.
#include <gtest/gtest.h>

#include <Random123/threefry.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <pcg_random.hpp>
#include <random>
#include <string>
#include <vector>

#include "hxnr/advance.h"
#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/engine.h"
#include "hxnr/methods.h"
#include "hxnr/processor.h"
#include "hxnr/registry.h"
#include "hxnr/seed.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "module/module.h"
#include "tests/support/data_file.h"
#include "tests/support/host_fixture.h"
#include "tests/support/opened_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The methods without a shortcut, which step through every word, as their
// records say.
bool stepped(const std::string& name) { return hxnr::find_method(name.c_str())->advance_steps; }

// Every method of the one list of families that repeats a sequence.
std::vector<std::string> deterministic_methods() {
  std::vector<std::string> names;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    if (method.row->flags & hxnr::kFlagDeterministic) names.push_back(method.name());
  });
  return names;
}

class AdvanceTest : public luma::test::HostFixture {
 protected:
  // A stream of the method with seed, key and counter where it takes them,
  // on the code path that the host's processor information allows.
  hxnrStream* stream(const std::string& name, uint64_t seed = 12345) {
    const hxnr::MethodRow& row = *hxnr::find_method(name.c_str())->row;
    hxnrStream* s = luma::test::open_test_stream(
        name.c_str(), seed, (row.flags & hxnr::kFlagTakesKey) ? 5 : 0,
        hxnr::counter_bits(row.flags, row.seed_bits) > 0 ? 3 : 0);
    EXPECT_EQ(std::string(s->descriptor->name), name);
    host.clear_messages();
    return s;
  }

  static Bytes state_of(const hxnrStream* s) {
    const auto* base = static_cast<const unsigned char*>(s->state);
    return Bytes(base, base + s->working_size);
  }
  static void set_state(hxnrStream* s, const Bytes& state) {
    std::memcpy(s->state, state.data(), state.size());
  }

  // `count` native words drawn from the state, through the bulk forms.
  static void draw(const hxnrStream* s, Bytes& state, uint64_t count) {
    const hxnrDescriptor& d = *s->descriptor;
    constexpr uint64_t kChunk = 1 << 14;
    if (d.flags & hxnr::kFlagNative64) {
      std::vector<uint64_t> out(kChunk);
      const hxnr::WordDraws64 draws(d.next64, state.data());
      for (uint64_t done = 0; done < count; done += kChunk)
        draws.draw(out.data(), static_cast<int64_t>(std::min(kChunk, count - done)));
    } else {
      std::vector<uint32_t> out(kChunk);
      const hxnr::WordDraws32 draws(d.next32, state.data());
      for (uint64_t done = 0; done < count; done += kChunk)
        draws.draw(out.data(), static_cast<int64_t>(std::min(kChunk, count - done)));
    }
  }

  // The state after hxnradvance from `start`.
  static Bytes advanced(hxnrStream* s, const Bytes& start, uint64_t words) {
    set_state(s, start);
    EXPECT_EQ(hxnradvance(s, words), hxnr::kOk) << words << " words";
    return state_of(s);
  }

  // Advancing by each count from `start` leaves the state that drawing as
  // many words leaves, and the words after it agree.
  void expect_as_drawn(hxnrStream* s, const Bytes& start, const std::vector<uint64_t>& counts) {
    for (const uint64_t n : counts) {
      SCOPED_TRACE(testing::Message() << n << " words");
      Bytes drawn = start;
      draw(s, drawn, n);
      const Bytes jumped = advanced(s, start, n);
      ASSERT_EQ(jumped, drawn);
      Bytes after_drawn = drawn, after_jumped = jumped;
      draw(s, after_drawn, 700);
      draw(s, after_jumped, 700);
      ASSERT_EQ(after_jumped, after_drawn);
    }
  }

  void on_each_path(const std::function<void()>& body) {
    for (bool hidden : {false, true}) {
      SCOPED_TRACE(hidden ? "scalar path" : "vector path where the processor has one");
      host.hide_vector_features(hidden);
      lumashuf::start_module(host.env());
      ASSERT_TRUE(!hidden || !hxnr::processor_paths().avx2);
      body();
    }
    host.hide_vector_features(false);
    lumashuf::start_module(host.env());
  }
};

class EveryMethod : public AdvanceTest, public ::testing::WithParamInterface<std::string> {};

// 0 and 1; the block sizes of Threefry (2, 4), the arrays of the xorshift
// generators (16, 64) and the twisters' vectors (312, 624, with a partly
// used vector before them, so that every count crosses a regeneration
// somewhere), each less one and plus one; the points where the jumps take
// over from stepping (1024, 8192 and 32768 steps; for the twisters 2048 and
// 4096 vectors after the first); a few thousand; and counts drawn at random
// up to 10^6 and, for the twisters, past their points up to 4 * 10^6.
bool twister(const std::string& name) { return name.rfind("MT", 0) == 0; }

std::vector<uint64_t> boundary_counts(const std::string& name) {
  std::vector<uint64_t> counts = {0,   1,   2,    3,    4,    5,    15,   16,   17,   63,
                                  64,  65,  311,  312,  313,  623,  624,  625,  1023, 1024,
                                  1025, 1248, 4999, 8191, 8192, 8193, 32767, 32768, 32769};
  std::mt19937_64 random(20);
  for (int i = 0; i < 3; ++i) counts.push_back(random() % 1000000);
  if (!twister(name)) return counts;
  for (const uint64_t around : {uint64_t{2049 * 624}, uint64_t{2050 * 624}, uint64_t{4097 * 312},
                                uint64_t{4098 * 312}}) {
    counts.push_back(around - 1);
    counts.push_back(around);
    counts.push_back(around + 1);
  }
  for (int i = 0; i < 2; ++i) counts.push_back(1300000 + random() % 2700000);
  return counts;
}

// The records hold an advance exactly for the methods that repeat a sequence.
TEST_F(AdvanceTest, EveryMethodThatRepeatsASequenceHasAnAdvance) {
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    const bool repeats = (method.row->flags & hxnr::kFlagDeterministic) != 0;
    EXPECT_EQ(method.advance != nullptr, repeats) << method.name();
  });
}

TEST_P(EveryMethod, LeavesTheStateThatDrawingLeaves) {
  on_each_path([&] {
    hxnrStream* s = stream(GetParam());
    ASSERT_NE(s, nullptr);
    const Bytes fresh = state_of(s);
    expect_as_drawn(s, fresh, boundary_counts(GetParam()));
    // Part of a block, buffer or vector used already.
    for (const uint64_t used : {uint64_t{1}, uint64_t{5}}) {
      SCOPED_TRACE(testing::Message() << "after " << used << " words");
      Bytes start = fresh;
      draw(s, start, used);
      expect_as_drawn(s, start, {0, 1, 2, 3, 4, 15, 16, 17, 311, 312, 623, 624, 625, 41000,
                                 twister(GetParam()) ? uint64_t{1300001} : uint64_t{100003}});
    }
  });
}

TEST_P(EveryMethod, AdvancesCompose) {
  const bool steps = stepped(GetParam());
  // Up to 2^63 each where the method jumps; up to 10^8 in all where it steps.
  const uint64_t a = steps ? 60000007 : (uint64_t{1} << 63) - 12345;
  const uint64_t b = steps ? 39999989 : 0x1234567890ABCDEFu;
  on_each_path([&] {
    hxnrStream* s = stream(GetParam());
    ASSERT_NE(s, nullptr);
    const Bytes start = state_of(s);
    ASSERT_EQ(hxnradvance(s, a), hxnr::kOk);
    ASSERT_EQ(hxnradvance(s, b), hxnr::kOk);
    const Bytes twice = state_of(s);
    EXPECT_EQ(advanced(s, start, a + b), twice);
    EXPECT_NE(twice, start);
    EXPECT_EQ(host.scratch_in_use(), 0u) << "scratch memory kept";
  });
  if (steps) return;
  // The largest count there is.
  hxnrStream* s = stream(GetParam());
  const Bytes start = state_of(s);
  const uint64_t half = uint64_t{1} << 63;
  ASSERT_EQ(hxnradvance(s, half), hxnr::kOk);
  ASSERT_EQ(hxnradvance(s, half - 1), hxnr::kOk);
  EXPECT_EQ(advanced(s, start, ~uint64_t{0}), state_of(s));
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryMethod, ::testing::ValuesIn(deterministic_methods()),
                         [](const auto& row) { return luma::test::test_name_of(row.param); });

// --- Independent formulas

// The Threefry methods after seeding: the block counter starts at 1, so the
// word n on is word n mod B of the block for counter 1 + n / B, carried
// across the counter words, under the seeded key.
template <class Cbrng>
void expect_threefry(AdvanceTest& test, hxnrStream* s, uint64_t seed, uint64_t n) {
  using Word = typename Cbrng::ctr_type::value_type;
  constexpr size_t kWords = Cbrng::ctr_type::static_size;
  constexpr int kBits = 8 * sizeof(Word);
  typename Cbrng::ctr_type counter{};
  typename Cbrng::key_type key{};
  key[0] = static_cast<Word>(seed);
  for (size_t i = 1; i < kWords; ++i)
    key[i] = kBits == 64 ? static_cast<Word>(hxnr::fmix64(seed + i))
                         : static_cast<Word>(hxnr::fmix32(static_cast<uint32_t>(seed + i)));
  const unsigned __int128 block = static_cast<unsigned __int128>(n / kWords) + 1;
  for (size_t i = 0; i < kWords && i * kBits < 128; ++i)
    counter[i] = static_cast<Word>(block >> (i * kBits));
  const auto expected = Cbrng()(counter, key);
  ASSERT_EQ(hxnradvance(s, n), hxnr::kOk);
  const hxnrDescriptor& d = *s->descriptor;
  for (size_t i = n % kWords; i < kWords; ++i) {
    const uint64_t got = kBits == 64 ? d.next64(s->state) : d.next32(s->state);
    EXPECT_EQ(got, expected[i]) << "word " << i << " of the block " << n << " words on";
  }
  (void)test;
}

TEST_F(AdvanceTest, ThreefryGivesTheBlockOfTheCounter) {
  const uint64_t counts[] = {0, 3, 4, 5, 1000003, uint64_t{1} << 40, 0xFFFFFFFFFFFFFFFEu,
                             0xFFFFFFFFFFFFFFFFu, 0x9E3779B97F4A7C15u};
  for (const uint64_t n : counts) {
    SCOPED_TRACE(testing::Message() << n << " words");
    // No key or counter: the stream's seeding alone.
    auto plain = [&](const char* name) { return luma::test::open_test_stream(name, 977); };
    expect_threefry<r123::Threefry4x64_R<20>>(*this, plain("FRY4X64"), 977, n);
    expect_threefry<r123::Threefry2x64_R<20>>(*this, plain("FRY2X64"), 977, n);
    expect_threefry<r123::Threefry2x32_R<20>>(*this, plain("FRY2X32"), 977, n);
  }
}

// pcg-cpp's own advance, from the published generator for the same state
// and stream (tests/unit/pcg_test.cpp shows the sequences agree).
TEST_F(AdvanceTest, PcgAgreesWithThePublishedAdvance) {
  const uint64_t counts[] = {1, 1000, uint64_t{1} << 32, (uint64_t{1} << 63) + 77,
                             0xFFFFFFFFFFFFFFFFu};
  for (const uint64_t n : counts) {
    SCOPED_TRACE(testing::Message() << n << " words");
    hxnrStream* wide = stream("PCG64I", 42);
    pcg64_once_insecure oracle64(42, uint64_t{5} << 43 | 3);  // the key packed with the counter
    ASSERT_EQ(hxnradvance(wide, n), hxnr::kOk);
    oracle64.advance(n);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(wide->descriptor->next64(wide->state), oracle64());

    hxnrStream* narrow = stream("PCG32I", 42);
    pcg32_once_insecure oracle32(42, 5 << 21 | 3);
    ASSERT_EQ(hxnradvance(narrow, n), hxnr::kOk);
    oracle32.advance(n);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(narrow->descriptor->next32(narrow->state), oracle32());
  }
}

// x_n = 397204094^n x_0 modulo 2^31 - 1, the power taken here bit by bit
// with exact 128-bit products; SUBKEY's x_n = x_0 - n k.
TEST_F(AdvanceTest, RanuniAndSubkeyFollowTheirFormulas) {
  constexpr uint64_t kModulus = 2147483647;
  auto power = [](uint64_t e) {
    unsigned __int128 result = 1, base = 397204094;
    for (; e; e >>= 1, base = base * base % kModulus)
      if (e & 1) result = result * base % kModulus;
    return static_cast<uint64_t>(result);
  };
  const uint64_t counts[] = {1, 2147483646, 2147483647, uint64_t{1} << 62, 0xFFFFFFFFFFFFFFFFu};
  for (const uint64_t seed : {uint64_t{1}, uint64_t{2147483647}, uint64_t{0xFFFFFFFF}}) {
    for (const uint64_t n : counts) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << n << " words");
      hxnrStream* s = stream("RANUNI", seed);
      ASSERT_EQ(hxnradvance(s, n), hxnr::kOk);
      uint32_t x;
      std::memcpy(&x, s->state, sizeof x);
      // A seed that is a multiple of the modulus is taken as 1.
      const uint64_t start = seed % kModulus == 0 ? 1 : seed % kModulus;
      EXPECT_EQ(x, power(n) * start % kModulus);
    }
  }
  for (const uint64_t n : counts) {
    hxnrStream* s32 = stream("SUBKEY32", 10);
    ASSERT_EQ(hxnradvance(s32, n), hxnr::kOk);
    // The key 5 packed above the counter 3.
    EXPECT_EQ(s32->descriptor->next32(s32->state),
              static_cast<uint32_t>(10 - (n + 1) * ((5u << 21) | 3)));
    hxnrStream* s64 = stream("SUBKEY64", 10);
    ASSERT_EQ(hxnradvance(s64, n), hxnr::kOk);
    EXPECT_EQ(s64->descriptor->next64(s64->state), 10 - (n + 1) * ((uint64_t{5} << 43) | 3));
  }
}

// --- The twisters' zero words

// A vector word of 0 tempers to 0, which the draws skip; the advance counts
// it as the word it is, and hxnrconsumed finds it.
TEST_F(AdvanceTest, TwistersCountTheZeroWordTheirDrawsSkip) {
  hxnrStream* s = stream("MT32");
  const hxnrDescriptor& d = *s->descriptor;
  d.next32(s->state);  // regenerated; the next word is mt[1]
  uint32_t zero = 0;
  std::memcpy(static_cast<unsigned char*>(s->state) + 3 * sizeof(uint32_t), &zero, sizeof zero);
  const Bytes start = state_of(s);
  for (int i = 0; i < 5; ++i) EXPECT_NE(d.next32(s->state), 0u);
  const Bytes after_draws = state_of(s);
  uint64_t words = 0;
  ASSERT_EQ(hxnrconsumed(s, start.data(), 5, 10, &words), hxnr::kOk);
  EXPECT_EQ(words, 6u);
  EXPECT_NE(advanced(s, start, 5), after_draws);
  EXPECT_EQ(advanced(s, start, 6), after_draws);
}

// --- Counting the words a run took

// uniform_full takes a second word for every value whose first word has a
// leading zero bit: counted here from the words themselves.
TEST_F(AdvanceTest, ConsumedCountsTheWordsOfConversionsThatTakeMoreThanOne) {
  hxnrStream* s = stream("MT64");
  const hxnrDescriptor& d = *s->descriptor;
  const Bytes start = state_of(s);
  constexpr uint64_t kValues = 5000;
  for (uint64_t i = 0; i < kValues; ++i) d.uniform_full(s->state);
  Bytes words_copy = start;
  uint64_t expected = 0;
  for (uint64_t i = 0; i < kValues; ++i) {
    const uint64_t a = d.next64(words_copy.data());
    ASSERT_NE(a, 0u);
    expected += 1;
    if (!(a >> 63)) {
      d.next64(words_copy.data());
      expected += 1;
    }
  }
  uint64_t words = 0;
  ASSERT_EQ(hxnrconsumed(s, start.data(), kValues, 2 * kValues, &words), hxnr::kOk);
  EXPECT_EQ(words, expected);
  EXPECT_EQ(hxnrconsumed(s, start.data(), kValues, expected - 1, &words),
            hxnr::kStatusWordsNotReached);
  EXPECT_EQ(hxnrconsumed(s, start.data(), expected + 1, 2 * kValues, &words),
            hxnr::kStatusWordsNotReached);
  EXPECT_EQ(hxnrconsumed(s, start.data(), 10, 9, &words), hxnr::kStatusWordsNotReached);
  EXPECT_EQ(hxnrconsumed(s, start.data(), 0, (uint64_t{1} << 40) + 1, &words),
            hxnr::kStatusAdvanceTooFar);
  EXPECT_EQ(hxnrconsumed(nullptr, start.data(), 0, 1, &words), hxnr::kStatusNoStream);
  EXPECT_EQ(hxnrconsumed(s, nullptr, 0, 1, &words), hxnr::kStatusNoStream);
}

// --- Refusals

TEST_F(AdvanceTest, RefusalsChangeNothingAndSayWhy) {
  EXPECT_EQ(hxnradvance(nullptr, 1), hxnr::kStatusNoStream);

  // The hardware method, installed directly so that the refusal shows on
  // any processor: nothing to skip.
  hxnrStream* hardware = stream("MT32");
  hxnr::find_method("RDRAND")->initializer(hardware->descriptor);
  std::memcpy(hardware->method_label, hardware->descriptor->wide_name, sizeof hardware->method_label);
  host.clear_messages();
  EXPECT_EQ(hxnradvance(hardware, 10), hxnr::kStatusAdvanceRefused);
  EXPECT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgAdvanceRefused});
  uint64_t words = 0;
  Bytes any(16);
  EXPECT_EQ(hxnrconsumed(hardware, any.data(), 0, 1, &words), hxnr::kStatusAdvanceRefused);

  // A method that steps refuses a count it could not finish in reasonable time.
  hxnrStream* stepper = stream("MH3");
  const Bytes before = state_of(stepper);
  host.clear_messages();
  EXPECT_EQ(hxnradvance(stepper, hxnr::kMostSteppedWords + 1), hxnr::kStatusAdvanceTooFar);
  EXPECT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgAdvanceTooFar});
  EXPECT_EQ(state_of(stepper), before);
}

// Every jump takes scratch memory; whichever request fails, the state stays
// as it was and the status says so, and the next attempt succeeds.
TEST_F(AdvanceTest, NoMemoryForAJumpChangesNothing) {
  host.scratch_may_fail(true);
  for (const char* name : {"MT32", "MT64", "XOR64", "XOR1024", "XOR4096", "XORGENS"}) {
    SCOPED_TRACE(name);
    hxnrStream* s = stream(name);
    const Bytes before = state_of(s);
    for (int failing = 1; failing <= 3; ++failing) {
      host.fail_allocation(failing);
      EXPECT_EQ(hxnradvance(s, 1000000007), hxnr::kStatusAdvanceNoMemory) << "request " << failing;
      EXPECT_EQ(state_of(s), before);
      EXPECT_EQ(host.scratch_in_use(), 0u);
      host.fail_allocation(0);
    }
    EXPECT_EQ(hxnradvance(s, 1000000007), hxnr::kOk);
    EXPECT_EQ(host.scratch_in_use(), 0u);
  }
  host.scratch_may_fail(false);
}

}  // namespace
