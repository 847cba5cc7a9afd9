// Random streams through the real reference host: creation and its
// allocation, the method chosen on (re)initialization and its single
// announcement, seeds from integers, reals and the debug setting, key and
// counter applied in order, validation with first-status-wins, and the end
// value the routines publish.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/seed.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/host_fixture.h"
#include "tests/support/installed_method.h"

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

// A method installed over another (the default the stream was made with)
// starts from a cleared state: SUBKEY's step, which no key sets here, is 0,
// not a word the twister left, so its draws stay at the seed every run.
TEST_F(StreamTest, AMethodInstalledOverAnotherStartsCleared) {
  for (const char* method : {"SUBKEY32", "SUBKEY64"}) {
    hxnrStream* s = make(method, 20261223);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->descriptor->next64(s->state) & 0xFFFFFFFFu, 20261223u) << method;
  }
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

// A real seed that does not become the seed in use is reported with the
// seed that replaced it, whether derived or automatic.
TEST_F(StreamTest, RealSeedsThatAreNotTheSeedInUseAreReported) {
  struct Case {
    double real_seed;
    int warnings;
  } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 1},
               {std::numeric_limits<double>::infinity(), 1},
               {-5.0, 1},
               {0.75, 1},
               {77.0, 0}};
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "WARNING");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.real_seed);
    host.clear_messages();
    hxnrStream* s = make("MT1998", 0, 0, 0, c.real_seed);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->seed, 0u);
    EXPECT_EQ(count(hxnr::kMsgRealSeedChanged), c.warnings);
  }
}

// A 32-bit method seeds from the low half of the seed; the stream's seed is
// the one in use, so a low half of 0 gets the automatic seed, recorded.
TEST_F(StreamTest, ThirtyTwoBitMethodsRecordTheSeedInUse) {
  host.set_real("hxbug.RNGSEED", 42);
  hxnrStream* s = make("MT32", 0x100000000u);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->seed, 42u);
  EXPECT_EQ(s->end_value, hxnr::fmix32(42));
  std::vector<unsigned char> expected(s->working_size);
  s->descriptor->seed32(expected.data(), 42);
  EXPECT_EQ(state_of(s), expected);
}

// Seed first, then the counter, then the key: the stream's state is exactly
// what the slots give when applied by hand in that order.
TEST_F(StreamTest, CounterThenKeyOnMt1998) {
  hxnrStream* s = make("MT1998", 1234, 5, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->status, hxnr::kOk);

  hxnrDescriptor d{};
  luma::test::install("MT1998", &d);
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
  luma::test::install("MT1998", &d);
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

// A working state the method is stuck in is refused, whole states as a
// restore hands them (the parts outside the loadable bytes included), and
// every seeded state is taken. Each case spoils a seeded state of the method
// at a byte offset.
TEST_F(StreamTest, CheckStateRefusesWhatTheMethodCannotDrawFrom) {
  struct Case {
    const char* method;
    const char* spoiled;  // what the bytes below make of the state
    size_t from, to;      // zero these bytes
    uint32_t set_at;      // then write this word at byte `at` (0: nothing)
    size_t at;
  };
  const Case cases[] = {
      {"XOR64", "zero", 0, 8, 0, 0},
      {"XOR128", "zero", 0, 16, 0, 0},
      {"XOR1024", "every word zero, the index kept", 0, 128, 0, 0},
      {"XOR4096", "every word zero, the index kept", 0, 512, 0, 0},
      {"XORGENS", "the array zero, the Weyl word kept", 0, 512, 0, 0},
      {"MH3", "zero", 0, 8, 0, 0},
      {"MT64", "only the low 31 bits of mt[0] set", 0, 2496, 0x7FFFFFFF, 0},
      {"MT1998", "only the low 31 bits of mt[0] set", 0, 2496, 0x7FFFFFFF, 0},
      {"MT32", "the vector zero, the position kept", 0, 2496, 0, 0},
      {"PCG64I", "an even increment", 8, 16, 0, 0},
      {"PCG32I", "an even increment", 4, 8, 2, 4},
      {"RANUNI", "the modulus, which steps to 0", 0, 4, 0x7FFFFFFF, 0},
      {"RANUNI", "twice the modulus", 0, 4, 0xFFFFFFFE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + ": " + c.spoiled);
    hxnrStream* s = make(c.method, 12345);
    ASSERT_NE(s, nullptr);
    std::vector<unsigned char> state = state_of(s);
    EXPECT_EQ(hxnr::check_state(s, state.data()), hxnr::kOk) << "a seeded state";
    std::fill(state.begin() + static_cast<long>(c.from), state.begin() + static_cast<long>(c.to), 0);
    if (c.set_at != 0) std::memcpy(state.data() + c.at, &c.set_at, sizeof c.set_at);
    host.clear_messages();
    EXPECT_EQ(hxnr::check_state(s, state.data()), hxnr::kStatusStateUnusable);
    EXPECT_EQ(count(hxnr::kMsgStateUnusable), 1);
  }
  // Every state is one to draw from for these.
  for (const char* method : {"FRY4X64", "FRY2X64", "FRY2X32", "SUBKEY32", "SUBKEY64"}) {
    SCOPED_TRACE(method);
    hxnrStream* s = make(method, 12345);
    ASSERT_NE(s, nullptr);
    const std::vector<unsigned char> zeros(static_cast<size_t>(s->working_size));
    EXPECT_EQ(hxnr::check_state(s, zeros.data()), hxnr::kOk);
  }
}

// A scripted method installed in a stream's own descriptor, for the paths
// that no registered method takes yet: key and counter packed into one
// word, and methods that take no seed or no key. Its slots record what the
// stream hands them, in order.
std::vector<std::string> g_slot_calls;

int32_t record_seed32(void*, uint32_t v) { g_slot_calls.push_back("seed32 " + std::to_string(v)); return 0; }
int32_t record_seed64(void*, uint64_t v) { g_slot_calls.push_back("seed64 " + std::to_string(v)); return 0; }
int32_t record_key32(void*, uint32_t v) { g_slot_calls.push_back("key32 " + std::to_string(v)); return 0; }
int32_t record_key64(void*, uint64_t v) { g_slot_calls.push_back("key64 " + std::to_string(v)); return 0; }
int32_t record_sub32(void*, uint32_t v) { g_slot_calls.push_back("sub32 " + std::to_string(v)); return 0; }
int32_t record_sub64(void*, uint64_t v) { g_slot_calls.push_back("sub64 " + std::to_string(v)); return 0; }

class ScriptedMethodTest : public StreamTest {
 protected:
  // A stream whose installed method is the scripted one with these traits.
  hxnrStream* scripted(int32_t seed_bits, uint32_t flags) {
    hxnrStream* s = hxnrcreate(1, 0);
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    hxnrDescriptor& d = s->embedded;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.name, "SCRIPTED");
    for (int i = 0; d.name[i]; ++i) d.wide_name[i] = static_cast<char16_t>(d.name[i]);
    d.seed_bits = seed_bits;
    d.flags = flags;
    d.max_seed = UINT64_MAX;
    d.max_key = (flags & hxnr::kFlagTakesKey) ? UINT64_MAX : 0;
    d.seed32 = record_seed32;
    d.seed64 = record_seed64;
    d.key32 = record_key32;
    d.key64 = record_key64;
    d.substream32 = record_sub32;
    d.substream64 = record_sub64;
    s->method_request = d.name;  // installed: hxnrinit keeps it
    std::memcpy(s->method_label, d.wide_name, sizeof s->method_label);
    g_slot_calls.clear();
    host.clear_messages();
    return s;
  }
  std::string text_of(uint32_t code) const {
    for (const auto& m : host.messages())
      if (m.code == code) return m.text;
    return {};
  }
};

struct PackedCase {
  const char* label;
  int32_t seed_bits;
  uint64_t key;
  uint64_t counter;
  std::vector<std::string> calls;  // slot calls after seeding, in order
  uint32_t status;
  const char* limit;               // in the 0x8C7FE81C text; null: no message
};

// Without counter slots the key sits above the counter's 43 (or 21) bits;
// too large a key is reported and applied with its high bits cut off.
TEST_F(ScriptedMethodTest, KeyAndCounterPackedIntoOneWord) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ERROR");
  const PackedCase cases[] = {
      {"64-bit key 3, counter 1", 64, 3, 1, {"seed64 9", "key64 26388279066625"}, hxnr::kOk,
       nullptr},
      {"64-bit largest key", 64, 0xFFFFF, 0, {"seed64 9", "key64 9223363240761753600"},
       hxnr::kOk, nullptr},
      {"64-bit key above 0xFFFFF", 64, 0x100000, 5, {"seed64 9", "key64 9223372036854775813"},
       hxnr::kStatusKeyInvalid, "limit 1048575 "},
      {"32-bit key 1023, counter 5", 32, 1023, 5, {"seed32 9", "key32 2145386501"}, hxnr::kOk,
       nullptr},
      {"32-bit key 1024, counter 7", 32, 1024, 7, {"seed32 9", "key32 2147483655"},
       hxnr::kStatusKeyInvalid, "limit 1023 "},
      {"32-bit key 2048 loses every key bit", 32, 2048, 0, {"seed32 9", "key32 0"},
       hxnr::kStatusKeyInvalid, "limit 1023 "},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.label);
    const uint32_t flags = c.seed_bits > 32 ? hxnr::kFlagSeed64 | hxnr::kFlagKey64
                                            : hxnr::kFlagSeed32 | hxnr::kFlagKey32;
    hxnrStream* s = scripted(c.seed_bits, flags);
    ASSERT_NE(s, nullptr);
    s->seed = 9;
    s->key = c.key;
    s->counter = c.counter;
    EXPECT_EQ(hxnrinit(s), c.status);
    EXPECT_EQ(g_slot_calls, c.calls);
    EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), c.limit ? 1 : 0);
    if (c.limit) {
      EXPECT_NE(text_of(hxnr::kMsgKeyTooLarge).find(c.limit), std::string::npos);
    }
    EXPECT_EQ(s->key, c.key);
    EXPECT_EQ(s->initialized, 1);
  }
}

// With counter slots nothing is packed: seed, then counter, then key.
TEST_F(ScriptedMethodTest, CounterSlotThenKeyOn64Bits) {
  hxnrStream* s = scripted(64, hxnr::kFlagSeed64 | hxnr::kFlagKey64 | hxnr::kFlagSubstream64);
  ASSERT_NE(s, nullptr);
  s->seed = 9;
  s->key = 0x100000;
  s->counter = 3;
  EXPECT_EQ(hxnrinit(s), hxnr::kOk);
  EXPECT_EQ(g_slot_calls, (std::vector<std::string>{"seed64 9", "sub64 3", "key64 1048576"}));
  EXPECT_EQ(s->end_value, static_cast<uint32_t>(hxnr::fmix64(9)));
}

// A method without a seed keeps the seed it was given, seeds nothing, and
// says so; a key it cannot take is reported too, the first status staying.
TEST_F(ScriptedMethodTest, SeedAndKeyTheMethodCannotTake) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "WARNING");
  hxnrStream* s = scripted(0, 0);
  ASSERT_NE(s, nullptr);
  s->seed = 7;
  s->key = 4;
  EXPECT_EQ(hxnrinit(s), hxnr::kStatusSeedNotTaken);
  EXPECT_EQ(s->seed, 7u);
  EXPECT_TRUE(g_slot_calls.empty());
  EXPECT_EQ(count(hxnr::kMsgSeedIgnored), 1);
  EXPECT_NE(text_of(hxnr::kMsgSeedIgnored).find("seed 7 "), std::string::npos);
  EXPECT_NE(text_of(hxnr::kMsgSeedIgnored).find("SCRIPTED"), std::string::npos);
  EXPECT_EQ(count(hxnr::kMsgKeyIgnored), 1);
  EXPECT_NE(text_of(hxnr::kMsgKeyIgnored).find("key 4 "), std::string::npos);
  EXPECT_EQ(s->end_value, hxnr::fmix32(7));

  // A real seed is what the warning shows; the key alone gives its own status.
  host.clear_messages();
  s->seed = 0;
  s->real_seed = 2.5;
  s->key = 0;
  s->real_key = 6;
  EXPECT_EQ(hxnrinit(s), hxnr::kStatusSeedNotTaken);
  EXPECT_NE(text_of(hxnr::kMsgSeedIgnored).find("seed 2.5 "), std::string::npos);
  EXPECT_NE(text_of(hxnr::kMsgKeyIgnored).find("key 6 "), std::string::npos);
  s->real_seed = 0;
  EXPECT_EQ(hxnrinit(s), hxnr::kStatusKeyNotTaken);
  EXPECT_TRUE(g_slot_calls.empty());
}

TEST_F(StreamTest, SettingChoosesTheMethod) {
  host.set_text("OSENV.ZOV_RNG_METHOD", "mt1998");
  hxnrStream* s = hxnrcreate(9, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->descriptor->name, "MT1998");
  EXPECT_EQ(s->status, hxnr::kOk);
}

}  // namespace
