// Automatic seeds, seeds from real numbers, the finalizers and the power-of-
// two scaling, with the hardware draws scripted through HardwareSource and
// the clock and processor information coming from the reference host.
#include <cpuid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/diag.h"
#include "hxnr/methods.h"
#include "hxnr/real.h"
#include "hxnr/seed.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/host_fixture.h"

namespace {

// A hardware source whose answers the test chooses.
struct Script {
  // The members are static because HardwareSource is given plain functions, which carry no object.
  // All tests therefore share these values, and draws counts the calls of both widths together.
  static inline bool present = true;
  static inline uint32_t value32 = 0;
  static inline uint64_t value64 = 0;
  static inline int draws = 0;
  static int available() { return present ? 1 : 0; }
  static uint32_t draw32() { return ++draws, value32; }
  static uint64_t draw64() { return ++draws, value64; }
};
const hxnr::HardwareSource kScripted = {Script::available, Script::draw32, Script::draw64};

class SeedTest : public luma::test::HostFixture {
 protected:
  // A fixture object is made for each test, so nothing scripted by an earlier test, such as
  // present = false, carries over.
  SeedTest() {
    Script::present = true;
    Script::value32 = 0;
    Script::value64 = 0;
    Script::draws = 0;
  }
  int count(uint32_t code) const {
    int n = 0;
    for (uint32_t c : host.message_codes()) n += c == code;
    return n;
  }
};

// Copying the bytes gives exactly the NaN pattern asked for, which arithmetic could not promise.
double from_bits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

bool processor_has_rdrand() {
  unsigned a, b, c, d;
  // CPUID leaf 1 reports RDRAND in bit 30 of ECX.
  return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 30)) != 0;
}

TEST_F(SeedTest, DebugSeedOverridesBothWidths) {
  Script::value32 = 777;
  Script::value64 = 777;
  host.set_real("hxbug.RNGSEED", 12345);
  EXPECT_EQ(hxnr::autoseed64_from(kScripted), 12345u);
  EXPECT_EQ(hxnr::autoseed32_from(kScripted), 12345);
  EXPECT_EQ(hxnrautoseed64(), 12345u);
  EXPECT_EQ(hxnrautoseed32(), 12345);
  // The count of 0 shows that the setting is consulted before any draw is made, not merely
  // preferred afterwards.
  EXPECT_EQ(Script::draws, 0);

  host.set_real("hxbug.RNGSEED", 0);  // zero means "not set"
  EXPECT_EQ(hxnr::autoseed64_from(kScripted), 777u);
  EXPECT_EQ(hxnr::autoseed32_from(kScripted), 777);
}

// A debug seed that no seed is taken from as it stands is warned about at
// the default threshold: the automatic seed stands in for what gives none,
// and what is cut to a seed is named with it. Whole numbers within 2^53,
// negative ones too, are taken in silence.
TEST_F(SeedTest, ADebugSeedThatCannotBeTakenIsWarnedAbout) {
  Script::value32 = 777;
  Script::value64 = 777;
  struct Case {
    double value;
    uint32_t code;             // 0: no warning
    uint64_t seed64;           // what the 64-bit automatic seed gives
  } cases[] = {
      {std::numeric_limits<double>::infinity(), hxnr::kMsgDebugSeedIgnored, 777},
      {std::numeric_limits<double>::quiet_NaN(), hxnr::kMsgDebugSeedIgnored, 777},
      {0.5, hxnr::kMsgDebugSeedIgnored, 777},
      {-0.5, hxnr::kMsgDebugSeedIgnored, 777},
      {2.5, hxnr::kMsgDebugSeedCut, 2},
      {9007199254740993.0, hxnr::kMsgDebugSeedCut, 9007199254740992u},  // read as 2^53
      {1e300, hxnr::kMsgDebugSeedIgnored, 777},
      {9007199254740991.0, 0, 9007199254740991u},
      {-5, 0, ~uint64_t{0} - 4},
      {4294967296.0, 0, 4294967296u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    host.set_real("hxbug.RNGSEED", c.value);
    host.clear_messages();
    EXPECT_EQ(hxnr::autoseed64_from(kScripted), c.seed64);
    EXPECT_EQ(count(c.code), c.code ? 1 : 0);
    if (c.code == 0) {
      EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
      continue;
    }
    EXPECT_EQ(host.messages()[0].severity, hxnr::kSeverityWarning);
    EXPECT_NE(host.messages()[0].text.find("The setting hxbug.RNGSEED holds "), std::string::npos)
        << host.messages()[0].text;
  }
  host.set_real("hxbug.RNGSEED", 2.5);
  host.clear_messages();
  EXPECT_EQ(hxnr::autoseed32_from(kScripted), 2);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text,
            "WARNING: The setting hxbug.RNGSEED holds 2.5, which is no whole number from "
            "-9007199254740991 to 9007199254740991, the whole numbers a real number holds "
            "exactly; the seed 2 is taken from it.");
  host.set_real("hxbug.RNGSEED", std::numeric_limits<double>::infinity());
  host.clear_messages();
  EXPECT_EQ(hxnr::autoseed32_from(kScripted), 777);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text,
            "WARNING: The setting hxbug.RNGSEED holds inf, from which no seed is made (a seed is a "
            "whole number from -9007199254740991 to 9007199254740991); an automatic seed is used "
            "instead.");
}

TEST_F(SeedTest, Hardware64BitDrawsAboveTheSmallBoundLoseTheirLowBits) {
  struct Case { uint64_t drawn, seed; };
  // Draws up to 2048 are kept; larger ones are shifted right by 11 bits, so 2049 gives 1 and 4096
  // gives 2. The largest draw gives 2^53 - 1, which a double still holds exactly.
  for (Case c : {Case{1, 1}, Case{2048, 2048}, Case{2049, 1}, Case{4096, 2},
                 Case{~0ull, (~0ull) >> 11}}) {
    Script::value64 = c.drawn;
    EXPECT_EQ(hxnr::autoseed64_from(kScripted), c.seed) << c.drawn;
  }
}

TEST_F(SeedTest, Hardware32BitDrawsAreFoldedIntoThePositiveRange) {
  struct Case { uint32_t drawn; int32_t seed; };
  // The results are those of dropping the top bit and then turning 0x7FFFFFFF into 1, so seeds run
  // from 0 to 0x7FFFFFFE. 0x80000000 gives 0 and keeps it: only a draw of 0 itself counts as
  // failed.
  for (Case c : {Case{5, 5}, Case{0x80000000u, 0}, Case{0xFFFFFFFFu, 1},
                 Case{0x7FFFFFFFu, 1}, Case{0xFFFFFFFEu, 0x7FFFFFFE}}) {
    Script::value32 = c.drawn;
    EXPECT_EQ(hxnr::autoseed32_from(kScripted), c.seed) << c.drawn;
  }
}

TEST_F(SeedTest, FailingHardwareFallsBackToTheClock) {
  // A source that never succeeds draws 0 after its bounded retries; the seed
  // must then come from the clock, and differ from one call to the next.
  Script::value32 = 0;
  Script::value64 = 0;
  uint64_t a64 = hxnr::autoseed64_from(kScripted);
  uint64_t b64 = hxnr::autoseed64_from(kScripted);
  int32_t a32 = hxnr::autoseed32_from(kScripted);
  int32_t b32 = hxnr::autoseed32_from(kScripted);
  // One draw for each of the four calls: the retries belong to the source, and the seed functions
  // do not repeat them.
  EXPECT_EQ(Script::draws, 4);
  EXPECT_NE(a64, b64);
  EXPECT_NE(a32, b32);
  for (uint64_t s : {a64, b64}) EXPECT_TRUE(s <= 2048 || s < (1ull << 53)) << s;
  for (int32_t s : {a32, b32}) {
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 0x7FFFFFFE);
  }
}

TEST_F(SeedTest, AvailabilityFollowsTheHostsProcessorInformation) {
  EXPECT_EQ(hxnr::hardware_available(), processor_has_rdrand() ? 1 : 0);
  host.hide_rdrand(true);
  EXPECT_EQ(hxnr::hardware_available(), 0) << "asked afresh, not cached";
  // With the processor's generator hidden these seeds come from the clock, and two calls in a row
  // must still differ.
  int32_t a = hxnrautoseed32();
  int32_t b = hxnrautoseed32();
  EXPECT_NE(a, b);
  EXPECT_GE(a, 0);
  EXPECT_NE(hxnrautoseed64(), hxnrautoseed64());
  host.hide_rdrand(false);
  EXPECT_EQ(hxnr::hardware_available(), processor_has_rdrand() ? 1 : 0);
}

TEST_F(SeedTest, ProcessorDrawsVary) {
  if (!hxnr::hardware_available()) GTEST_SKIP() << "no RDRAND on this processor";
  EXPECT_NE(hxnr::hardware_draw64(), hxnr::hardware_draw64());
  // Two honest 32-bit draws agree by chance about once in 2^32 runs, so a rare failure here is
  // possible.
  EXPECT_NE(hxnr::hardware_draw32(), hxnr::hardware_draw32());
}

TEST_F(SeedTest, StoppedClockEndsTheWaitAfterTheSpinLimit) {
  host.freeze_clock(true);
  // Without hardware the seed has to come from the clock, and a wait for a frozen clock to move on
  // would never end without a limit.
  Script::present = false;
  int32_t a = hxnr::autoseed32_from(kScripted);
  EXPECT_GE(a, 1) << "the reading itself is used, and 0 becomes 1";
  EXPECT_LE(a, 0x7FFFFFFE);
}

// limit is the largest seed allowed, seed the expected result as a double, and reported tells
// whether the range message must appear.
struct RealSeedCase {
  double x;
  uint64_t limit;
  double seed;
  bool reported;
};

TEST_F(SeedTest, RealSeedsAreKeptOrDerivedFromTheirFraction) {
  const uint64_t u32 = 0xFFFFFFFFull;
  const uint64_t u64 = ~0ull;
  // A whole number from 1 to the limit is kept. Others above 0 are derived from the fraction in
  // [0.5, 1) that remains when the power of two is taken out: 4294967295 is kept for the 32-bit
  // limit, while 4294967296 is 0.5 * 2^33 and gives 1, as 0.5 does.
  const RealSeedCase cases[] = {
      {5, u32, 5, false},
      {0.5, u64, 1, false},
      {std::ldexp(1.0, 40), u32, 1, false},  // too large; its fraction is 0.5
      {std::ldexp(1.0, 40), u64, std::ldexp(1.0, 40), false},
      {0.75, u32, 2147483647, false},
      {1.5, u32, 2147483647, false},  // same fraction as 0.75
      {2.5, u64, std::ldexp(1.0, 51), false},
      {u32, u32, u32, false},
      {4294967296.0, u32, 1, false},
      {-3, u64, 0, false},
      {0, u64, 0, false},
      {from_bits(0xFFFF000000000000ull), u64, 0, false},  // the host's missing value
      {from_bits(0xFFFF800000000001ull), u64, 0, false},
      {std::numeric_limits<double>::infinity(), u64, 0, false},
      {0.75, 1, 0, true},  // a limit this small cannot hold the derived value
  };
  for (const RealSeedCase& c : cases) {
    // Messages pile up in the host, so they are cleared for the count to concern this case alone.
    host.clear_messages();
    EXPECT_EQ(hxnrrealseed(c.x, c.limit), c.seed) << c.x << " limit " << c.limit;
    EXPECT_EQ(count(hxnr::kMsgRealSeedRange), c.reported ? 1 : 0) << c.x;
  }
}

// A real seed that gives none (not above 0, missing, infinite, NaN: no
// fraction to derive a seed from) takes the automatic seed in every
// method's seed_real slot, as seed64(0) does, never the seed word 0, which
// some methods (the xorshift family, MH3) would keep at 0 for ever.
TEST_F(SeedTest, RealSeedsThatGiveNoSeedTakeTheAutomaticOneInEveryMethod) {
  // Fixing the automatic seed makes the states comparable; otherwise each seeding could take a
  // different one.
  host.set_real("hxbug.RNGSEED", 4242);
  const double none[] = {0.0, -1.0, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), from_bits(0xFFFF000000000000u)};
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    hxnrDescriptor d{};
    method.initializer(&d);
    if (!(d.flags & hxnr::kFlagDeterministic)) return;
    SCOPED_TRACE(d.name);
    // Both buffers start as zeros, so bytes that a method does not write compare equal and the
    // whole area can be checked.
    std::vector<unsigned char> automatic(hxnr::kStateAreaBytes);
    d.seed64(automatic.data(), 0);
    for (double x : none) {
      std::vector<unsigned char> state(hxnr::kStateAreaBytes);
      d.seed_real(state.data(), x);
      EXPECT_EQ(state, automatic) << x;
    }
  });
}

TEST_F(SeedTest, FinalizersMatchTheReference) {
  std::ifstream data(std::string(LUMASHUF_TEST_DATA) + "/murmur3_fmix.txt");
  ASSERT_TRUE(data) << "murmur3_fmix.txt";
  std::string line;
  int rows = 0;
  while (std::getline(data, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int width;
    uint64_t in, expected;
    // The width is read as decimal before std::hex switches the stream for the two values after
    // it.
    fields >> width >> std::hex >> in >> expected;
    ASSERT_TRUE(fields) << line;
    if (width == 32)
      EXPECT_EQ(hxnr::fmix32(static_cast<uint32_t>(in)), expected) << line;
    else
      EXPECT_EQ(hxnr::fmix64(in), expected) << line;
    ++rows;
  }
  // Without a least number of rows, a data file holding only remarks would pass.
  EXPECT_GE(rows, 4);
  static_assert(hxnr::fmix64(0) == 0 && hxnr::fmix32(0) == 0);
}

TEST(ScalePow2, EdgeCases) {
  const double tiny = std::numeric_limits<double>::min();  // 2^-1022
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double v; int n; double expected; };
  // 2^-1022 is the smallest normal double, so halving it must give 0 instead of a subnormal; at
  // the other end 2^1023 is still finite and 2^1024 becomes infinity. The huge exponents check
  // that n itself may lie far outside the range.
  const Case cases[] = {
      {1.0, -64, std::ldexp(1.0, -64)},
      {0.75, 10, 768},
      {std::ldexp(1.0, 63), -64, 0.5},
      {1.0, 64, 18446744073709551616.0},
      {tiny, 0, tiny},
      {tiny, -1, 0.0},  // would be subnormal: +0.0
      {1.0, -1074, 0.0},
      {1.0, -100000, 0.0},
      {1.0, 1023, std::ldexp(1.0, 1023)},
      {1.0, 1024, inf},
      {1.5, 100000, inf},
      {0.0, 5, 0.0},
      {0.0, -5000, 0.0},
  };
  for (const Case& c : cases) {
    double r = hxnr::scale_pow2(c.v, c.n);
    EXPECT_EQ(r, c.expected) << c.v << " * 2^" << c.n;
    if (c.expected == 0) {
      // -0.0 compares equal to 0.0, so the sign needs a check of its own.
      EXPECT_FALSE(std::signbit(r)) << c.v << " * 2^" << c.n;
    }
  }
}

}  // namespace
