// Random streams through the real reference host: creation and its
// allocation, the method chosen on (re)initialization and its single
// announcement, seeds from integers, reals and the debug setting, key and
// counter applied in order, validation with first-status-wins, and the end
// value the routines publish.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/engines/engines.h"
#include "hxnr/seed.h"
#include "hxnr/status.h"
#include "hxnr/stream.h"
#include "tests/support/host_fixture.h"

namespace {

double from_bits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

class StreamTest : public luma::test::HostFixture {
 protected:
  int count(uint32_t code) const {
    int n = 0;
    for (uint32_t c : host.message_codes()) n += c == code;
    return n;
  }
  int announcements() const {
    return count(hxnr::kMsgAnnounce) + count(hxnr::kMsgAnnounceSeed) +
           count(hxnr::kMsgAnnounceSeedKey);
  }
  // A stream of the named method with the given numbers, initialized once
  // with all of them in place.
  hxnrStream* make(const char* method, uint64_t seed, uint64_t key = 0, uint64_t counter = 0,
                   double real_seed = 0, double real_key = 0) {
    hxnrStream* s = hxnrcreate(seed, 0);
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    s->method_request = method;
    s->seed = seed;
    s->key = key;
    s->counter = counter;
    s->real_seed = real_seed;
    s->real_key = real_key;
    hxnrinit(s);
    return s;
  }
  static std::vector<unsigned char> state_of(const hxnrStream* s) {
    const auto* p = static_cast<const unsigned char*>(s->state);
    return {p, p + s->working_size};
  }
};

TEST_F(StreamTest, CreationWithAutomaticSeed) {
  hxnrStream* s = hxnrcreate(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->status, hxnr::kOk);
  EXPECT_STREQ(s->descriptor->name, "MTHYBRID");
  EXPECT_EQ(s->descriptor, &s->embedded);
  EXPECT_EQ(s->state, s->state_area);
  EXPECT_EQ(s->method_request, s->descriptor->name);
  EXPECT_EQ(std::u16string(s->method_label), u"MTHYBRID");
  EXPECT_LE(s->seed, 2147483646u);
  EXPECT_EQ(s->end_value, hxnr::fmix32(static_cast<uint32_t>(s->seed)));
  EXPECT_EQ(s->head_marker, hxnr::kHeadMarker);
  EXPECT_EQ(s->tail_marker, hxnr::kTailMarker);
  EXPECT_EQ(s->initialized, 1);
  EXPECT_EQ(s->working_size, s->descriptor->state_size());
  ASSERT_NE(s->uniform, nullptr);
  if (s->descriptor->uniform_native) {
    EXPECT_EQ(s->uniform, s->descriptor->uniform_native);
  }
  // The first creation announces nothing, and nothing passes the default
  // threshold.
  EXPECT_TRUE(host.message_codes().empty());
  for (int i = 0; i < 1000; ++i) {
    const double u = s->uniform(s->state);
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST_F(StreamTest, CreationTakesItsMemoryFromTheHost) {
  const int64_t before = host.allocations();
  ASSERT_NE(hxnrcreate(1, 0), nullptr);
  EXPECT_EQ(host.allocations(), before + 1);
}

TEST_F(StreamTest, AllocationFailureGivesNull) {
  host.fail_next_allocations(1);
  EXPECT_EQ(hxnrcreate(5, 0), nullptr);
  EXPECT_NE(hxnrcreate(5, 0), nullptr);
}

TEST_F(StreamTest, NoStream) {
  EXPECT_EQ(hxnrinit(nullptr), hxnr::kStatusNoStream);
  EXPECT_EQ(hxnrapply(nullptr), hxnr::kStatusNoStream);
}

TEST_F(StreamTest, DebugSeedSetsTheAutomaticSeed) {
  host.set_real("hxbug.RNGSEED", 42);
  hxnrStream* s = hxnrcreate(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->seed, 42u);
  EXPECT_EQ(s->end_value, hxnr::fmix32(42));
}

TEST_F(StreamTest, SameSeedSameSequence) {
  hxnrStream* a = hxnrcreate(20240601, 0);
  hxnrStream* b = hxnrcreate(20240601, 0);
  hxnrStream* c = hxnrcreate(20240602, 0);
  ASSERT_TRUE(a && b && c);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const double x = a->uniform(a->state);
    ASSERT_EQ(x, b->uniform(b->state));
    differs |= x != c->uniform(c->state);
  }
  EXPECT_TRUE(differs);
}

TEST_F(StreamTest, RealSeedOnMt1998) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "WARNING");
  hxnrStream* s = make("MT1998", 0, 0, 0, 0.75);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->descriptor->name, "MT1998");
  EXPECT_EQ(s->seed, 2147483647u);
  EXPECT_EQ(s->status, hxnr::kOk);
  EXPECT_EQ(count(hxnr::kMsgRealSeedChanged), 1);
}

TEST_F(StreamTest, WholeRealSeedIsUsedSilently) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  hxnrStream* s = make("MT1998", 0, 0, 0, 5.0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->seed, 5u);
  EXPECT_EQ(count(hxnr::kMsgRealSeedChanged), 0);
  // Equal to the integer seed 5.
  hxnrStream* t = make("MT1998", 5);
  EXPECT_EQ(state_of(s), state_of(t));
}

TEST_F(StreamTest, MissingValueRealSeedCountsAsNone) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  const double missing = from_bits(0xFFFF000000000000ull);
  hxnrStream* s = make("MT1998", 77, 0, 0, missing, missing);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->seed, 77u);
  EXPECT_EQ(s->real_seed, 0.0);
  EXPECT_EQ(s->real_key, 0.0);
  EXPECT_EQ(s->status, hxnr::kOk);
  EXPECT_EQ(count(hxnr::kMsgRealSeedChanged), 0);
  EXPECT_EQ(count(hxnr::kMsgRealKeyInvalid), 0);
}

// Any real number, however odd, ends in a seeded stream within the method's
// seed range.
TEST_F(StreamTest, OddRealSeedsStillSeed) {
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e300,
                        -0.0,
                        -5.0,
                        18446744073709551616.0,
                        5e-324};
  for (double x : odd) {
    hxnrStream* s = make("MT1998", 0, 0, 0, x);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->initialized, 1) << x;
    EXPECT_LE(s->seed, s->descriptor->max_seed) << x;
    const double u = s->uniform(s->state);
    EXPECT_TRUE(u > 0 && u < 1) << x;
  }
}

// Seed first, then the counter, then the key: the stream's state is exactly
// what the slots give when applied by hand in that order.
TEST_F(StreamTest, CounterThenKeyOnMt1998) {
  hxnrStream* s = make("MT1998", 1234, 5, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->status, hxnr::kOk);

  hxnrDescriptor d{};
  hxnr::init_mt1998(&d);
  alignas(16) unsigned char state[hxnr::kStateAreaBytes] = {};
  d.seed32(state, 1234);
  d.substream32(state, 3);
  d.key32(state, 5);
  ASSERT_EQ(static_cast<int64_t>(d.state_size()), s->working_size);
  EXPECT_EQ(std::memcmp(state, s->state, static_cast<size_t>(s->working_size)), 0);
}

TEST_F(StreamTest, KeyAboveTheLimit) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ERROR");
  const uint64_t key = 0x100000005ull;
  hxnrStream* s = make("MT1998", 99, key);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->status, hxnr::kStatusKeyInvalid);
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), 1);
  EXPECT_EQ(s->key, key);
  // Reported, and still applied through the 32-bit key slot.
  hxnrDescriptor d{};
  hxnr::init_mt1998(&d);
  alignas(16) unsigned char state[hxnr::kStateAreaBytes] = {};
  d.seed32(state, 99);
  d.key32(state, static_cast<uint32_t>(key));
  EXPECT_EQ(std::memcmp(state, s->state, static_cast<size_t>(s->working_size)), 0);
}

struct RealKeyCase {
  double real_key;
  bool valid;
};

TEST_F(StreamTest, RealKeyIsOnlyValidated) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ERROR");
  const RealKeyCase cases[] = {
      {2.5, false},          {-1.0, false},        {4294967296.0, false},
      {4294967295.0, true},  {7.0, true},          {std::numeric_limits<double>::quiet_NaN(), false},
      {std::numeric_limits<double>::infinity(), false},
  };
  hxnrStream* plain = make("MT1998", 31, 6);
  ASSERT_NE(plain, nullptr);
  const std::vector<unsigned char> expected = state_of(plain);
  for (const RealKeyCase& c : cases) {
    host.clear_messages();
    hxnrStream* s = make("MT1998", 31, 6, 0, 0, c.real_key);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->status, c.valid ? hxnr::kOk : hxnr::kStatusKeyInvalid) << c.real_key;
    EXPECT_EQ(count(hxnr::kMsgRealKeyInvalid), c.valid ? 0 : 1) << c.real_key;
    // The integer key is what is applied, whatever the real key says.
    EXPECT_EQ(state_of(s), expected) << c.real_key;
  }
}

// Only the first problem's status stays; later ones are still reported.
TEST_F(StreamTest, FirstStatusWins) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ERROR");
  hxnrStream* s = make("NOSUCH", 8, 0x1FFFFFFFFull);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->descriptor->name, "MTHYBRID");
  EXPECT_EQ(s->status, hxnr::kStatusMethodUnknown);
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), 1);
  // A clean re-initialization starts over.
  s->key = 1;
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_EQ(s->status, hxnr::kOk);
}

TEST_F(StreamTest, NewMethodIsAnnouncedOnce) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "NOTE");
  hxnrStream* s = hxnrcreate(11, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(announcements(), 0);

  s->method_request = "mt2002";
  s->stream_flags &= ~hxnr::kStreamRequestWide;
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_STREQ(s->descriptor->name, "MT32");
  EXPECT_EQ(s->method_request, s->descriptor->name);
  EXPECT_EQ(std::u16string(s->method_label), u"MT32");
  EXPECT_EQ(count(hxnr::kMsgAnnounceSeed), 1);
  EXPECT_EQ(announcements(), 1);
  EXPECT_NE(s->stream_flags & hxnr::kStreamAnnounced, 0u);

  s->seed = 12;
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_EQ(announcements(), 1);
  EXPECT_EQ(s->seed, 12u);
}

TEST_F(StreamTest, AnnouncementNamesSeedAndKey) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "NOTE");
  hxnrStream* s = make("MT1998", 3, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(count(hxnr::kMsgAnnounceSeedKey), 1);
  EXPECT_EQ(announcements(), 1);
}

TEST_F(StreamTest, AnnouncementHiddenAtDefaultThreshold) {
  hxnrStream* s = make("MT1998", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(announcements(), 0);
  EXPECT_NE(s->stream_flags & hxnr::kStreamAnnounced, 0u);
}

TEST_F(StreamTest, WideMethodRequest) {
  hxnrStream* s = hxnrcreate(1, 0);
  ASSERT_NE(s, nullptr);
  s->method_request = u"  mt1998";
  s->stream_flags |= hxnr::kStreamRequestWide;
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_STREQ(s->descriptor->name, "MT1998");
}

// Changing only the numbers keeps the method and re-seeds; the state then
// matches a fresh stream with those numbers.
TEST_F(StreamTest, ReinitializationReseeds) {
  hxnrStream* s = make("MT1998", 100);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 10; ++i) s->uniform(s->state);
  s->seed = 200;
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_STREQ(s->descriptor->name, "MT1998");
  hxnrStream* fresh = make("MT1998", 200);
  EXPECT_EQ(state_of(s), state_of(fresh));
  EXPECT_EQ(s->end_value, hxnr::fmix32(200));
}

TEST_F(StreamTest, SettingChoosesTheMethod) {
  host.set_text("OSENV.ZOV_RNG_METHOD", "mt1998");
  hxnrStream* s = hxnrcreate(9, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->descriptor->name, "MT1998");
  EXPECT_EQ(s->status, hxnr::kOk);
}

}  // namespace
