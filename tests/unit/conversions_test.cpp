// The shared conversions, the generic loader and the dumps, checked to the
// bit through engines whose outputs are scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/engine.h"
#include "hxnr/seed.h"
#include "hxnr/shared_slots.h"
#include "interface/status.h"
#include "tests/support/host_fixture.h"

namespace {

// Gives its script in order, then repeats the last value for ever; counts draws.
template <class Word>
struct Script {
  // Must hold at least one value: scripted_draw reads values[next] without checking for an empty
  // script.
  std::vector<Word> values;
  size_t next = 0;
  // Goes on counting while the last value repeats, so a test can see how many draws a rule made
  // even after next has stopped moving.
  size_t draws = 0;
};

template <class Word>
Word scripted_draw(Script<Word>& s) {
  ++s.draws;
  Word v = s.values[s.next];
  // next stops at the last index instead of running past it. With the script {0, 7} the draws are
  // 0, 7, 7 and so on, so a one-value script {0} stands for a generator stuck at zero.
  if (s.next + 1 < s.values.size()) ++s.next;
  return v;
}
// An engine here is a State type plus static draw functions, which the hxnr templates take as a
// parameter. This one has only draw64, so fill_draws gives it the 64-bit family of uniforms;
// Scripted32 below gets the 32-bit family in the same way.
struct Scripted64 {
  using State = Script<uint64_t>;
  static uint64_t draw64(State& s) { return scripted_draw(s); }
};
struct Scripted32 {
  using State = Script<uint32_t>;
  static uint32_t draw32(State& s) { return scripted_draw(s); }
};
// Both widths from one script, each its own draw, as the hardware method has.
struct ScriptedBoth {
  using State = Script<uint64_t>;
  // Keeps the low half of a whole script entry. That differs from next32_of on a 64-bit engine,
  // which takes the high half, so a test can tell which of the two routes was used.
  static uint32_t draw32(State& s) { return static_cast<uint32_t>(scripted_draw(s)); }
  static uint64_t draw64(State& s) { return scripted_draw(s); }
};

// Results are compared as bit patterns because == on doubles takes +0 and -0 as equal, and some
// rules below must give exactly +0.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

constexpr uint64_t kMax64 = ~uint64_t{0};
constexpr uint32_t kMax32 = ~uint32_t{0};

// Puts a chosen word at an exact draw number: repeated(0, 98, {0x800}) gives 98 zeros and makes
// 0x800 the 99th draw. With then left empty, the script is just the repeated value.
std::vector<uint64_t> repeated(uint64_t value, size_t count, std::vector<uint64_t> then = {}) {
  std::vector<uint64_t> v(count, value);
  v.insert(v.end(), then.begin(), then.end());
  return v;
}

struct Case64 {
  const char* what;
  hxnrUniformSlot slot;
  std::vector<uint64_t> outputs;
  double expected;
  // The exact number of draws, not an upper bound: a rule that gives the right value but consumes
  // one word too many would shift everything drawn after it.
  size_t draws;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its
// description instead of as raw bytes.
void PrintTo(const Case64& c, std::ostream* os) { *os << c.what; }

class Conversion64 : public ::testing::TestWithParam<Case64> {};

TEST_P(Conversion64, GivesExactValueAfterExactDraws) {
  const Case64& c = GetParam();
  // Each case gets its own Script built from its outputs, so next and draws start at zero and no
  // case depends on another.
  Script<uint64_t> s{c.outputs};
  double got = c.slot(&s);
  EXPECT_EQ(bits(got), bits(c.expected)) << got << " vs " << c.expected;
  EXPECT_EQ(s.draws, c.draws);
}

// Expected values of the nearest-double steps come from the compiler's own
// unsigned conversion, an independent route from the split used inside.
double nearest(uint64_t x) { return static_cast<double>(x); }

// Doubles from 2^63 up to 2^64 lie 2048 apart, so 0xFFFFFFFFFFFFFC00, which is 2^64-1024, is
// halfway between 2^64-2048 and 2^64 and goes to the even one, 2^64, giving 1.0; one less rounds
// down to 1 - 2^-53. The open-ended rules therefore treat the top 1024 outputs specially:
// u64_closed_open maps them to their offset times 2^-10, so all ones, at offset 1023, gives 1023 *
// 2^-10. In the u53 rules the low 11 bits are dropped, so 0x7FF counts as zero and 0x800 as one.
INSTANTIATE_TEST_SUITE_P(
    Rules, Conversion64,
    ::testing::Values(
        Case64{"u64_closed of all ones is 1", hxnr::u64_closed<Scripted64>, {kMax64}, 1.0, 1},
        Case64{"u64_closed ties to even at 2^64-1024", hxnr::u64_closed<Scripted64>,
               {0xFFFFFFFFFFFFFC00}, 1.0, 1},
        Case64{"u64_closed just below the tie", hxnr::u64_closed<Scripted64>,
               {0xFFFFFFFFFFFFFBFF}, 1.0 - 0x1p-53, 1},
        Case64{"u64_closed of 0", hxnr::u64_closed<Scripted64>, {0}, 0.0, 1},
        Case64{"u64_closed of 1", hxnr::u64_closed<Scripted64>, {1}, 0x1p-64, 1},
        Case64{"u64_closed rounds 2^53+1 to even", hxnr::u64_closed<Scripted64>,
               {(uint64_t{1} << 53) + 1}, 0x1p-11, 1},
        Case64{"u64_closed_open of all ones", hxnr::u64_closed_open<Scripted64>, {kMax64},
               1023 * 0x1p-10, 1},
        Case64{"u64_closed_open of 2^64-1024 is 0", hxnr::u64_closed_open<Scripted64>,
               {0xFFFFFFFFFFFFFC00}, 0.0, 1},
        Case64{"u64_closed_open below the remapped range", hxnr::u64_closed_open<Scripted64>,
               {0xFFFFFFFFFFFFFBFF}, 1.0 - 0x1p-53, 1},
        Case64{"u64_open_odd of 0", hxnr::u64_open_odd<Scripted64>, {0}, 0x1p-64, 1},
        Case64{"u64_open_odd of all ones", hxnr::u64_open_odd<Scripted64>, {kMax64},
               1023 * 0x1p-10, 1},
        Case64{"u64_open_odd of 2^64-1024", hxnr::u64_open_odd<Scripted64>,
               {0xFFFFFFFFFFFFFC00}, 0x1p-10, 1},
        Case64{"u64_open_closed of all ones is 1", hxnr::u64_open_closed<Scripted64>, {kMax64},
               1.0, 1},
        Case64{"u64_open_closed of 0", hxnr::u64_open_closed<Scripted64>, {0}, 0x1p-64, 1},
        // double(x) + 1 would round twice: 2^54+2 ties down to 2^54 first.
        Case64{"u64_open_closed rounds x+1 once", hxnr::u64_open_closed<Scripted64>,
               {(uint64_t{1} << 54) + 2}, ((uint64_t{1} << 54) + 4) * 0x1p-64, 1},
        Case64{"u64_open_reject skips 0 and outputs rounding to 1",
               hxnr::u64_open_reject<Scripted64>, {0, kMax64, 0xFFFFFFFFFFFFFC00, 5},
               5 * 0x1p-64, 4},
        Case64{"u64_open_reject keeps the largest output below 1",
               hxnr::u64_open_reject<Scripted64>, {0xFFFFFFFFFFFFFBFF}, 1.0 - 0x1p-53, 1},
        Case64{"u64_open_reject ends on a zero generator", hxnr::u64_open_reject<Scripted64>,
               {0}, hxnr::kOpenRejectFallback, hxnr::kOpenRejectLimit},
        Case64{"u64_open_reject ends on a generator stuck at the top",
               hxnr::u64_open_reject<Scripted64>, {kMax64}, hxnr::kOpenRejectFallback,
               hxnr::kOpenRejectLimit},
        Case64{"u64_open_reject accepts on the last allowed draw",
               hxnr::u64_open_reject<Scripted64>, repeated(0, hxnr::kOpenRejectLimit - 1, {9}),
               9 * 0x1p-64, hxnr::kOpenRejectLimit},
        Case64{"u53_closed_open of all ones", hxnr::u53_closed_open<Scripted64>, {kMax64},
               1.0 - 0x1p-53, 1},
        Case64{"u53_closed of all ones is 1", hxnr::u53_closed<Scripted64>, {kMax64}, 1.0, 1},
        Case64{"u53_closed rounds odd up", hxnr::u53_closed<Scripted64>, {0x800}, 0x1p-52, 1},
        Case64{"u53_closed ignores the low 11 bits", hxnr::u53_closed<Scripted64>, {0x7FF}, 0.0,
               1},
        Case64{"u53_open_odd of 0", hxnr::u53_open_odd<Scripted64>, {0}, 0x1p-53, 1},
        Case64{"u53_open_odd of all ones", hxnr::u53_open_odd<Scripted64>, {kMax64},
               1.0 - 0x1p-53, 1},
        Case64{"u53_open_closed of all ones is 1", hxnr::u53_open_closed<Scripted64>, {kMax64},
               1.0, 1},
        Case64{"u53_open_closed of 0", hxnr::u53_open_closed<Scripted64>, {0}, 0x1p-53, 1},
        Case64{"u53_open_reject skips a zero mantissa", hxnr::u53_open_reject<Scripted64>,
               {0x7FF, 0x800}, 0x1p-53, 2},
        Case64{"u53_open_reject gives 0 after 99 zero draws", hxnr::u53_open_reject<Scripted64>,
               {0}, 0.0, 99},
        Case64{"u53_open_reject accepts the 99th draw", hxnr::u53_open_reject<Scripted64>,
               repeated(0, 98, {0x800}), 0x1p-53, 99},
        Case64{"u53_open_reject stops before a 100th draw", hxnr::u53_open_reject<Scripted64>,
               repeated(0, 99, {0x800}), 0.0, 99},
        Case64{"uniform_full gives +0 after 16 zero draws", hxnr::uniform_full<Scripted64>, {0},
               0.0, 16},
        Case64{"uniform_full can round up to exactly 1", hxnr::uniform_full<Scripted64>,
               {kMax64}, 1.0, 1},
        Case64{"uniform_full refills leading zeros", hxnr::uniform_full<Scripted64>,
               {1, kMax64}, 0x1p-63, 2},
        Case64{"uniform_full mantissa from two draws", hxnr::uniform_full<Scripted64>,
               {1, 0x123456789ABCDEF0}, nearest(0x891A2B3C4D5E6F79) * 0x1p-127, 2},
        Case64{"uniform_full after 15 zero words", hxnr::uniform_full<Scripted64>,
               repeated(0, 15, {uint64_t{1} << 63}), 0x1p-961, 16},
        Case64{"uniform_full reaches the smallest normal", hxnr::uniform_full<Scripted64>,
               repeated(0, 15, {4, 0}), 0x1p-1022, 17},
        Case64{"uniform_full gives +0 instead of a subnormal", hxnr::uniform_full<Scripted64>,
               repeated(0, 15, {1, 0}), 0.0, 17}));

// The 32-bit counterpart of Case64. Its outputs are 32-bit words, so its cases can only use
// conversions built on Scripted32, whose State is Script<uint32_t>.
struct Case32 {
  const char* what;
  hxnrUniformSlot slot;
  std::vector<uint32_t> outputs;
  double expected;
  size_t draws;
};

void PrintTo(const Case32& c, std::ostream* os) { *os << c.what; }

class Conversion32 : public ::testing::TestWithParam<Case32> {};

// The slot receives a pointer to the state, so the State of the engine in the case must be exactly
// Script<uint32_t>, the type built here.
TEST_P(Conversion32, GivesExactValueAfterExactDraws) {
  const Case32& c = GetParam();
  Script<uint32_t> s{c.outputs};
  double got = c.slot(&s);
  EXPECT_EQ(bits(got), bits(c.expected)) << got << " vs " << c.expected;
  EXPECT_EQ(s.draws, c.draws);
}

// A double holds any 32-bit integer exactly, so these expected values involve no rounding to 53
// bits. u32_closed still merges neighbours, since outputs 1 and 2 both give 2^-31, which lets
// 2^32-1 reach 1. u32_open_mid takes the middle of each step, so 0 gives 2^-33 and the top output
// gives 1 - 2^-33, and neither end is reached.
INSTANTIATE_TEST_SUITE_P(
    Rules, Conversion32,
    ::testing::Values(
        Case32{"u32_closed of 2^32-1 is 1", hxnr::u32_closed<Scripted32>, {kMax32}, 1.0, 1},
        Case32{"u32_closed of 1", hxnr::u32_closed<Scripted32>, {1}, 0x1p-31, 1},
        Case32{"u32_closed of 2", hxnr::u32_closed<Scripted32>, {2}, 0x1p-31, 1},
        Case32{"u32_closed of 0", hxnr::u32_closed<Scripted32>, {0}, 0.0, 1},
        Case32{"u32_open_mid of 0", hxnr::u32_open_mid<Scripted32>, {0}, 0x1p-33, 1},
        Case32{"u32_open_mid of 2^32-1", hxnr::u32_open_mid<Scripted32>, {kMax32},
               1.0 - 0x1p-33, 1},
        Case32{"u32_open_closed of 2^32-1 is 1", hxnr::u32_open_closed<Scripted32>, {kMax32},
               1.0, 1},
        Case32{"u32_open_closed of 0", hxnr::u32_open_closed<Scripted32>, {0}, 0x1p-32, 1},
        Case32{"u32_closed_open of 2^32-1", hxnr::u32_closed_open<Scripted32>, {kMax32},
               1.0 - 0x1p-32, 1},
        Case32{"u32_open_reject skips zeros", hxnr::u32_open_reject<Scripted32>, {0, 0, 7},
               7 * 0x1p-32, 3},
        Case32{"u32_open_reject gives 0 after 99 zero draws", hxnr::u32_open_reject<Scripted32>,
               {0}, 0.0, 99}));

// A small state that indexes a shared script: uniform_full draws ahead on a
// copy of such a state, where it draws behind a branch on a large one
// (Scripted64's).
std::vector<uint64_t> g_script;
// The state holds just an index, so a copy of it stays small and draws from the same g_script.
// g_script must therefore be set, and not empty, before the first draw.
struct SmallScripted64 {
  struct State {
    uint64_t next;
  };
  // next counts on past the end and only the index wraps, so next is also the number of draws
  // made. Wrapping differs from Script's repeated last word, but not in what uniform_full gives
  // for the scripts below: a refill runs past the end only when every word before the last is
  // zero. Wrapping then draws a zero word, while the repeated last word, with its k leading zeros,
  // shifts right by 64 - k to zero as well.
  static uint64_t draw64(State& s) { return g_script[s.next++ % g_script.size()]; }
};

// uniform_full as its rule reads, with the compiler's conversion and
// scaling, and the draws it made; past its end the script repeats its last
// word, as Script does.
double reference_full(const std::vector<uint64_t>& words, size_t& drawn) {
  drawn = 0;
  // drawn rises on every call while the index is held at the last word, so the caller gets the
  // true draw count even past the end of words.
  auto draw = [&] { return words[std::min(drawn++, words.size() - 1)]; };
  // The word a stands for a * 2^n, and a first word read as a 64-bit fraction has n = -64.
  int n = -64;
  uint64_t a = draw();
  while (a == 0) {
    n -= 64;
    // Checked before drawing again, so the search for a nonzero word ends. After the 16th zero
    // word n is -1088, below the exponent -1074 of the smallest double, and the result is 0 after
    // exactly 16 draws.
    if (n < -1074) return 0.0;
    a = draw();
  }
  const int k = std::countl_zero(a);
  // A word with its top bit set needs no refill and costs no second draw. The test also keeps out
  // k = 0, for which the shift by 64 - k would be a shift by 64, undefined for a 64-bit type.
  if (k > 0) {
    n -= k;
    // Moves the first one bit to the top and fills the k vacated low bits with the top k bits of
    // the next word. For the words 1 and all ones, k is 63, n becomes -127 and a becomes all ones,
    // which rounds to 2^64 and gives 2^-63.
    a = (a << k) | (draw() >> (64 - k));
  }
  // The forced low bit keeps a from lying exactly halfway between two doubles: 2^63 + 1024 alone
  // would tie to even and go down to 2^63, but with the bit set it rounds up to 2^63 + 2048.
  const double v = std::ldexp(static_cast<double>(a | 1), n);
  // Subnormal results become +0. Fifteen zero words, then 4 and 0, give exactly 2^-1022, which is
  // kept; with 1 in place of 4 the value is 2^-1024 and the result is 0.
  return v < 0x1p-1022 ? 0.0 : v;
}

// Each script is run through reference_full and through uniform_full on both kinds of state.
// Values and draw counts must agree, so a version that draws ahead on a copy must still leave the
// real state advanced by just the words it used.
TEST(UniformFull, MatchesItsRuleOnBothWaysOfDrawing) {
  std::mt19937_64 words(77);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint64_t> script;
    // Random words alone would hardly ever give long runs of zeros, so every 97th script starts
    // with 0 to 16 of them. That covers the last accepted word at draw 16 and the early end with
    // 0.
    const int zeros = i % 97 == 0 ? i % 17 : 0;
    for (int z = 0; z < zeros; ++z) script.push_back(0);
    for (int w = 0; w < 3; ++w) {
      const uint64_t word = words();
      // The shift is 0 to 63, so the number of leading zeros varies widely and the refill step is
      // exercised at many widths.
      script.push_back(word >> (words() % 64));
    }
    size_t drawn = 0;
    const double expected = reference_full(script, drawn);
    Script<uint64_t> large{script};
    ASSERT_EQ(bits(hxnr::uniform_full<Scripted64>(&large)), bits(expected)) << i;
    ASSERT_EQ(large.draws, drawn) << i;
    g_script = script;
    SmallScripted64::State small{0};
    ASSERT_EQ(bits(hxnr::uniform_full<SmallScripted64>(&small)), bits(expected)) << i;
    ASSERT_EQ(small.next, drawn) << i;
  }
}

TEST(NearestDouble, MatchesTheCompilersRoundingEverywhere) {
  // Values at and beside the halfway points. Above 2^63 the spacing is 2048, so 2^63 + 1024 ties
  // down to 2^63, one more rounds up, and 2^63 + 3072 ties up to 2^63 + 4096, whose significand is
  // even. Above 2^62 the spacing is 1024, so 2^62 + 512 ties down.
  std::vector<uint64_t> xs = {0, 1, (uint64_t{1} << 53) - 1, (uint64_t{1} << 53) + 1,
                              (uint64_t{1} << 63) - 1, uint64_t{1} << 63,
                              (uint64_t{1} << 63) + 1024, (uint64_t{1} << 63) + 1025,
                              (uint64_t{1} << 63) + 3072, (uint64_t{1} << 62) + 512,
                              0xFFFFFFFFFFFFFBFF, 0xFFFFFFFFFFFFFC00, kMax64};
  std::mt19937_64 oracle_input(2024);
  // Shifting by i % 64 gives inputs of every magnitude; unshifted words would nearly all lie close
  // to the top of the range, where rounding always happens.
  for (int i = 0; i < 100000; ++i) xs.push_back(oracle_input() >> (i % 64));
  for (uint64_t x : xs) {
    ASSERT_EQ(bits(hxnr::nearest_double(x)), bits(static_cast<double>(x))) << std::hex << x;
    ASSERT_EQ(bits(hxnr::unit_nearest(x)), bits(static_cast<double>(x) * 0x1p-64))
        << std::hex << x;
    // x + 1 wraps to 0 for all ones, so the oracle expression would give 0 there. The true sum
    // 2^64 scales to 1, which is checked separately after the loop.
    if (x != kMax64) {
      ASSERT_EQ(bits(hxnr::unit_nearest_plus_one(x)), bits(static_cast<double>(x + 1) * 0x1p-64))
          << std::hex << x;
    }
  }
  EXPECT_EQ(hxnr::unit_nearest_plus_one(kMax64), 1.0);
}

// The order is part of a generator's stream: two 32-bit draws join with the first as the high
// half, and a 64-bit draw gives its high half as the 32-bit value.
TEST(NativeDraws, JoinAndSplitHighHalfFirst) {
  Script<uint32_t> s32{{0x11111111, 0x22222222}};
  EXPECT_EQ(hxnr::next64_of<Scripted32>(&s32), 0x1111111122222222u);
  Script<uint64_t> s64{{0x1234567890ABCDEF}};
  EXPECT_EQ(hxnr::next32_of<Scripted64>(&s64), 0x12345678u);
}

// An engine with both draws takes next32 and next64 from them, fills both
// families, and has the 64-bit default and scaled uniforms.
TEST(FillHelpers, BothWidthsFillBothFamiliesFromTheirOwnDraws) {
  hxnrDescriptor d{};
  hxnr::fill_draws<ScriptedBoth>(&d);
  Script<uint64_t> s{{0x1234567890ABCDEF, 0x0FEDCBA987654321}};
  // 0x90ABCDEF is the low half of the first entry, as ScriptedBoth's draw32 returns it. Splitting
  // a 64-bit draw would have given 0x12345678 instead.
  EXPECT_EQ(d.next32(&s), 0x90ABCDEFu);
  // The second entry arrives whole, so next64 made one draw64 and did not join two 32-bit draws.
  // That accounts for the total of two draws.
  EXPECT_EQ(d.next64(&s), 0x0FEDCBA987654321u);
  EXPECT_EQ(s.draws, 2u);
  for (const hxnr::UniformSlotName& row : hxnr::kUniformSlots) {
    // Rows of the default family belong to neither width; the defaults are checked by name below.
    if (row.family == hxnr::UniformFamily::kDefault) continue;
    EXPECT_NE(d.*row.slot, nullptr) << row.name;
  }
  EXPECT_EQ(d.uniform, d.u64_open_reject);
  EXPECT_EQ(d.uniform_scaled, d.u64_closed);
}

// Each family fills its own slots and leaves the other family's empty.
TEST(FillHelpers, FillExactlyTheirFamily) {
  hxnrDescriptor d64{};
  hxnr::fill_draws<Scripted64>(&d64);
  hxnrDescriptor d32{};
  hxnr::fill_draws<Scripted32>(&d32);

  EXPECT_EQ(d64.uniform, d64.u64_open_reject);
  EXPECT_EQ(d64.uniform_scaled, d64.u64_closed);
  EXPECT_EQ(d32.uniform, d32.u32_open_reject);
  EXPECT_EQ(d32.uniform_scaled, d32.u32_closed_open);
  for (const hxnrDescriptor* d : {&d64, &d32}) {
    EXPECT_NE(d->next32, nullptr);
    EXPECT_NE(d->next64, nullptr);
    // fill_draws leaves uniform_native empty for both widths, so an engine with a uniform of its
    // own has to set that slot separately.
    EXPECT_EQ(d->uniform_native, nullptr);
  }
  for (const hxnr::UniformSlotName& row : hxnr::kUniformSlots) {
    if (row.family == hxnr::UniformFamily::kDefault) continue;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(d32.*row.slot != nullptr, row.family == hxnr::UniformFamily::k32);
    EXPECT_EQ(d64.*row.slot != nullptr, row.family == hxnr::UniformFamily::k64);
  }
}

// --- load_state

struct LoadCase {
  // Shown by PrintTo when a case fails.
  const char* what;
  size_t loadable;
  // Signed, and may be negative: such a length must count as no bytes.
  int32_t length;
  int32_t options;
  int32_t result;
  // Expected loadable bytes, given the supplied bytes 0xA1, 0xB2, ... and a
  // state that starts as 0xEE throughout.
  std::vector<uint8_t> (*expected)(const std::vector<uint8_t>& given, size_t loadable);
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

// Differs from every supplied byte at the lengths used here, so a byte the loader did not write
// can be told from one it did.
constexpr uint8_t kOld = 0xEE;
constexpr size_t kGuard = 16;  // bytes after the loadable state that must stay untouched

std::vector<uint8_t> unchanged(const std::vector<uint8_t>&, size_t loadable) {
  return std::vector<uint8_t>(loadable, kOld);
}
// Needs at least loadable bytes given; any beyond that are ignored, as in the case of 20 bytes
// into 16.
std::vector<uint8_t> whole(const std::vector<uint8_t>& given, size_t loadable) {
  return std::vector<uint8_t>(given.begin(), given.begin() + loadable);
}
// Needs given to be no longer than the state. Bytes after the copied ones keep their old value.
std::vector<uint8_t> copied(const std::vector<uint8_t>& given, size_t loadable) {
  std::vector<uint8_t> v(loadable, kOld);
  std::copy(given.begin(), given.end(), v.begin());
  return v;
}
// Needs at least one given byte, because the index is taken modulo the given size. Three bytes A1
// B2 C3 into a 4-byte state become A1 B2 C3 A1.
std::vector<uint8_t> replicated(const std::vector<uint8_t>& given, size_t loadable) {
  std::vector<uint8_t> v(loadable);
  for (size_t i = 0; i < loadable; ++i) v[i] = given[i % given.size()];
  return v;
}
// The rule written out word by word: zero-complete a short first word, then
// word k = fmix64(word k - w).
std::vector<uint8_t> filled(const std::vector<uint8_t>& given, size_t loadable) {
  std::vector<uint8_t> v(loadable, kOld);
  std::copy(given.begin(), given.end(), v.begin());
  // Runs only when fewer than 8 bytes were given, and stops at the end of a state shorter than a
  // word: 3 bytes into 4 clear just byte 3.
  for (size_t i = given.size(); i < std::min<size_t>(8, loadable); ++i) v[i] = 0;
  // w is the number of whole words given, but at least 1, since with 0 a word would be computed
  // from itself. Of 12 bytes only the first 8 count, so the loop overwrites bytes 8 to 11; with 16
  // bytes w is 2, and words 2, 3 and 4 come from words 0, 1 and 2.
  size_t w = std::max<size_t>(given.size() / 8, 1);
  for (size_t k = w; k < loadable / 8; ++k) {
    uint64_t word;
    std::memcpy(&word, &v[(k - w) * 8], 8);
    word = hxnr::fmix64(word);
    std::memcpy(&v[k * 8], &word, 8);
  }
  return v;
}

class LoadState : public ::testing::TestWithParam<LoadCase> {};

// The state is built longer than loadable by kGuard bytes, and the two parts are compared
// separately, so a write past the end is reported apart from a wrong value inside.
TEST_P(LoadState, FillsTheLoadableBytesOnly) {
  const LoadCase& c = GetParam();
  // A negative length is raised to 0 here; converted to an unsigned size it would ask for a huge
  // vector. The loader still receives the negative length itself.
  std::vector<uint8_t> given(std::max(c.length, 0));
  for (size_t i = 0; i < given.size(); ++i) given[i] = static_cast<uint8_t>(0xA1 + 0x11 * i);
  std::vector<uint8_t> state(c.loadable + kGuard, kOld);
  EXPECT_EQ(hxnr::load_state_bytes(state.data(), c.loadable, given.data(), c.length, c.options),
            c.result);
  std::vector<uint8_t> loaded(state.begin(), state.begin() + c.loadable);
  EXPECT_EQ(loaded, c.expected(given, c.loadable));
  EXPECT_EQ(std::vector<uint8_t>(state.begin() + c.loadable, state.end()),
            std::vector<uint8_t>(kGuard, kOld));
}

// The cases fix an order of tests: no bytes comes first whatever the options, then a length that
// covers the state, then replicate, then copy only, and filling is what remains. A negative length
// with the replicate option thus gives kLoadNothing, and 20 bytes with that option give
// kLoadWhole.
INSTANTIATE_TEST_SUITE_P(
    Rules, LoadState,
    ::testing::Values(
        LoadCase{"no bytes", 16, 0, 0, hxnr::kLoadNothing, unchanged},
        LoadCase{"negative length", 16, -5, hxnr::kLoadReplicate, hxnr::kLoadNothing, unchanged},
        LoadCase{"exactly the state", 16, 16, 0, hxnr::kLoadWhole, whole},
        LoadCase{"more than the state", 16, 20, hxnr::kLoadReplicate, hxnr::kLoadWhole, whole},
        LoadCase{"3 bytes into 16, filled", 16, 3, 0, hxnr::kLoadFilled, filled},
        LoadCase{"3 bytes into 16, copy only", 16, 3, hxnr::kLoadCopyOnly, hxnr::kLoadCopied,
                 copied},
        LoadCase{"3 bytes into 16, replicated", 16, 3, hxnr::kLoadReplicate,
                 hxnr::kLoadReplicated, replicated},
        LoadCase{"replicate is tested before copy only", 16, 3,
                 hxnr::kLoadReplicate | hxnr::kLoadCopyOnly, hxnr::kLoadReplicated, replicated},
        LoadCase{"12 bytes into 32: the partial word is overwritten", 32, 12, 0,
                 hxnr::kLoadFilled, filled},
        LoadCase{"16 bytes into 40: each word from two before", 40, 16, 0, hxnr::kLoadFilled,
                 filled},
        LoadCase{"5 bytes into 8", 8, 5, 0, hxnr::kLoadFilled, filled},
        LoadCase{"3 bytes into a 4-byte state", 4, 3, 0, hxnr::kLoadFilled, filled},
        LoadCase{"1 byte into a 4-byte state", 4, 1, 0, hxnr::kLoadFilled, filled},
        LoadCase{"3 bytes into a 4-byte state, replicated", 4, 3, hxnr::kLoadReplicate,
                 hxnr::kLoadReplicated, replicated}));

TEST(LoadStateRule, ThreeBytesIntoSixteenAsWords) {
  const uint8_t given[3] = {0x01, 0x02, 0x03};
  // Starts as all ones, so the five high bytes of words[0] turn to zero only if the loader really
  // completes the short word.
  uint64_t words[2] = {~0ull, ~0ull};
  // The literal 4 pins the numeric return code for a filled state, which the cases above check
  // only by its name.
  EXPECT_EQ(hxnr::load_state<16>(words, given, 3, 0), 4);
  // On a little-endian machine the first byte is the lowest, so 01 02 03 reads as 0x030201.
  EXPECT_EQ(words[0], 0x030201u);
  EXPECT_EQ(words[1], hxnr::fmix64(0x030201u));
}

// Bytes taken from the state itself, at several offsets, load exactly as
// the same bytes from a copy would.
TEST(LoadStateRule, BytesFromTheStateItselfLoadAsACopyWould) {
  constexpr size_t kLoadable = 2496;
  // The largest pair, offset 1000 with length 1496, ends exactly at byte 2496, so a source that
  // reaches the last byte of the state is covered too.
  for (size_t offset : {size_t{0}, size_t{3}, size_t{8}, size_t{100}, size_t{1000}}) {
    for (int32_t length : {1, 5, 8, 13, 1000, 1496}) {
      if (offset + static_cast<size_t>(length) > kLoadable) continue;
      for (int32_t options : {0, hxnr::kLoadCopyOnly, hxnr::kLoadReplicate}) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(length) +
                     ", options " + std::to_string(options));
        std::vector<uint8_t> state(kLoadable);
        // i * 37 alone repeats every 256 bytes; the i / 251 term breaks that period, so a load
        // from a wrong place in the state does not go unnoticed.
        for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i * 37 + i / 251);
        std::vector<uint8_t> expected = state;
        // Taken before either load, in a buffer of its own. In the overlapping load, writes can
        // land on source bytes still to be read: replicating 5 bytes from offset 3 writes byte 3,
        // the first source byte, before byte 5 needs it again.
        const std::vector<uint8_t> snapshot(state.begin() + offset, state.begin() + offset + length);
        const int32_t want =
            hxnr::load_state_bytes(expected.data(), kLoadable, snapshot.data(), length, options);
        EXPECT_EQ(hxnr::load_state_bytes(state.data(), kLoadable, state.data() + offset, length,
                                         options),
                  want);
        EXPECT_EQ(state, expected);
      }
    }
  }
}

// A null pointer with a positive length is handled like no bytes at all, and the state keeps its
// value.
TEST(LoadStateRule, NullBytesChangeNothing) {
  uint64_t word = 42;
  EXPECT_EQ(hxnr::load_state<8>(&word, nullptr, 8, 0), hxnr::kLoadNothing);
  EXPECT_EQ(word, 42u);
}

TEST(SharedSlots, RefusalsAndNoOpsReturnTheirCodes) {
  uint64_t word = 42;
  // A refusal needs bytes to refuse: length 8 gives kLoadRefused, while length 0 below gives
  // kLoadNothing, as the ordinary loader does.
  EXPECT_EQ(hxnr::load_state_refused(&word, &word, 8, 0), hxnr::kLoadRefused);
  EXPECT_EQ(hxnr::load_state_refused(&word, &word, 0, 0), hxnr::kLoadNothing);
  EXPECT_EQ(hxnr::ignore_value32(&word, 7), 0);
  EXPECT_EQ(hxnr::ignore_value64(&word, 7), 0);
  EXPECT_EQ(hxnr::ignore_value_real(&word, 7.0), 0);
  EXPECT_EQ(hxnr::refuse_real_key(&word, 7.0), 0);
  // Checked once after all the calls, so none of them may have written to the state.
  EXPECT_EQ(word, 42u);
}

// --- Dumps and the initializer's message, through the reference host.

class HostedSlots : public luma::test::HostFixture {
 protected:
  std::vector<std::string> printed() const {
    std::vector<std::string> lines;
    for (const auto& m : host.messages()) {
      // EXPECT is used because ASSERT needs a function returning void. A message with a code or
      // severity is still added to the lines, so the comparison in the caller fails as well.
      EXPECT_EQ(m.code, 0u);
      EXPECT_EQ(m.severity, 0);
      lines.push_back(m.text);
    }
    return lines;
  }
};

constexpr const char* kOmittedLine = "        Further elements omitted.";

TEST_F(HostedSlots, Dump64OfOneWordWithCountFive) {
  uint64_t word = 0x0123456789ABCDEF;
  // The count is cut to the words the state has: 5 asked of 1 prints one entry and no omission
  // line. Values are padded with blanks to 16 places, hence the extra space before these 15
  // digits.
  hxnr::print_state64<1>(&word, 5);
  EXPECT_EQ(printed(), std::vector<std::string>{"     0:  123456789abcdef"});
}

TEST_F(HostedSlots, DumpWithCountZeroPrintsOnlyTheOmission) {
  uint64_t word = 1;
  hxnr::print_state64<1>(&word, 0);
  EXPECT_EQ(printed(), std::vector<std::string>{kOmittedLine});
  // The host collects messages across calls, so they are cleared before the second dump is judged
  // on its own.
  host.clear_messages();
  // A negative count behaves like 0 and prints no element.
  hxnr::print_state32<2>(&word, -3);
  EXPECT_EQ(printed(), std::vector<std::string>{kOmittedLine});
}

TEST_F(HostedSlots, Dump32InLinesOfFour) {
  uint32_t words[6] = {0xDEADBEEF, 1, 0x10, 0xFFFFFFFF, 0xABC, 7};
  hxnr::print_state32<6>(words, 6);
  EXPECT_EQ(printed(), (std::vector<std::string>{
                           "     0: deadbeef    1:        1    2:       10    3: ffffffff",
                           "     4:      abc    5:        7"}));
  host.clear_messages();
  // One word fewer than the state holds: the partial line is printed first, and the omission
  // follows as a message of its own.
  hxnr::print_state32<6>(words, 5);
  EXPECT_EQ(printed(), (std::vector<std::string>{
                           "     0: deadbeef    1:        1    2:       10    3: ffffffff",
                           "     4:      abc", kOmittedLine}));
}

TEST_F(HostedSlots, Dump64PartialLines) {
  uint64_t words[7] = {1, 2, 3, 4, 5, 6, 0xFFFFFFFFFFFFFFFF};
  // A count far above the 7 words prints them all without an omission. 64-bit words also go four
  // to a line, so the second line holds three.
  hxnr::print_state64<7>(words, 100);
  EXPECT_EQ(printed(),
            (std::vector<std::string>{"     0:                1    1:                2    2:  "
                                      "              3    3:                4",
                                      "     4:                5    5:                6    6: "
                                      "ffffffffffffffff"}));
}

TEST_F(HostedSlots, DescriptorBeginClearsCutsAndAnnounces) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  hxnrDescriptor d;
  // Fills the descriptor with a nonzero pattern, so the zero and null fields checked below must
  // have been cleared by descriptor_begin.
  std::memset(&d, 0x5A, sizeof d);
  hxnr::descriptor_begin(&d, "ABCDEFGHIJKLMNOPQRS",
                         "0123456789012345678901234567890123456789012345678901234567890123456789");
  EXPECT_EQ(d.name_capacity, 16);
  EXPECT_EQ(d.description_capacity, 64);
  // The 19 letters are cut to 15, which leaves the last of the 16 places for the terminator; the
  // 70 digits of the description are cut to 63 in the same way. The wide name is cut at the same
  // letter.
  EXPECT_STREQ(d.name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(std::u16string(d.wide_name), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(std::string(d.description).size(), 63u);
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.state_bytes, 0u);
  EXPECT_EQ(d.uniform_full, nullptr);
  EXPECT_EQ(d.state_size, nullptr);
  // ASSERT, because the next check reads messages()[0], which needs at least one message to exist.
  ASSERT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgDescriptorFilled});
  // The search uses d.description, the text after the cut, not the longer argument passed in.
  EXPECT_NE(host.messages()[0].text.find(d.description), std::string::npos)
      << host.messages()[0].text;
}

TEST_F(HostedSlots, DescriptorBeginAnnouncesTheNameWithoutDescription) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  // Passed in uninitialized, so only fields that descriptor_begin writes may be read afterwards.
  hxnrDescriptor d;
  hxnr::descriptor_begin(&d, "RANUNI", "");
  EXPECT_STREQ(d.description, "");
  ASSERT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgDescriptorFilled});
  EXPECT_NE(host.messages()[0].text.find("RANUNI"), std::string::npos) << host.messages()[0].text;
}

}  // namespace
