// Opening a stream from a request: every request it takes gives the very
// stream the library's initialization makes of the same numbers, a
// published seed gives the routines' stream, every request it refuses is
// one the library would cut, ignore or fall back from, and a refusal
// installs nothing and says nothing but its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/advance.h"
#include "hxnr/methods.h"
#include "hxnr/open_stream.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/host_fixture.h"

namespace {

using hxnr::RequestPart;
using hxnr::RequestRefusal;
using hxnr::StreamRequest;

constexpr uint64_t kLowestSignExtended = ~uint64_t{0} - ((uint64_t{1} << 31) - 1);

class OpenStream : public luma::test::HostFixture {
 protected:
  struct Opened {
    uint32_t status;
    hxnrStream* stream;
    RequestRefusal refusal;
  };
  Opened open(const StreamRequest& r) {
    Opened o{0, hxnr::new_stream(), {}};
    EXPECT_NE(o.stream, nullptr);
    o.status = hxnr::open_stream(r, o.stream, &o.refusal);
    return o;
  }
  static StreamRequest request(const char* method, uint64_t seed = 0, uint64_t key = 0,
                               uint64_t counter = 0) {
    StreamRequest r;
    r.method = method;
    r.seed = seed;
    r.key = key;
    r.counter = counter;
    return r;
  }
  // The stream the library's initialization makes of the numbers as they
  // are, set on a new block's record.
  hxnrStream* initialized(const char* method, uint64_t seed, uint64_t key, uint64_t counter) {
    hxnrStream* s = hxnr::new_stream();
    s->method_request = method;
    s->seed = seed;
    s->key = key;
    s->counter = counter;
    hxnrinit(s);
    return s;
  }
  static std::vector<unsigned char> state_of(const hxnrStream* s) {
    const auto* base = static_cast<const unsigned char*>(s->state);
    return {base, base + s->working_size};
  }
};

// What a request would lose in the library, by the method's record: the
// reasons a request is refused, each with its status.
uint32_t expected_refusal(const hxnr::MethodRow& row, uint64_t seed, uint64_t key,
                          uint64_t counter) {
  const bool takes_seed = row.flags & hxnr::kFlagTakesSeed;
  const bool sign_extended = row.seed_bits <= 32 && seed >= kLowestSignExtended;
  if (!takes_seed && seed != 0) return hxnr::kStatusSeedNotTaken;
  if (takes_seed && seed > row.max_seed && !sign_extended) return hxnr::kStatusValueRefused;
  if (!(row.flags & hxnr::kFlagTakesKey) && key != 0) return hxnr::kStatusKeyNotTaken;
  if (key > hxnr::key_limit(row.flags, row.seed_bits, row.max_key)) return hxnr::kStatusKeyInvalid;
  const int bits = hxnr::counter_bits(row.flags, row.seed_bits);
  if (counter != 0 && (bits == 0 || (bits < 64 && counter >> bits != 0)))
    return hxnr::kStatusValueRefused;
  return hxnr::kOk;
}

TEST_F(OpenStream, EveryRequestItTakesIsTheStreamTheLibraryMakesOfIt) {
  const uint64_t seeds[] = {1,
                            12345,
                            uint64_t{1} << 31,
                            0xFFFFFFFFu,
                            uint64_t{1} << 32,
                            kLowestSignExtended - 1,
                            kLowestSignExtended,
                            ~uint64_t{0} - 4};
  const uint64_t keys[] = {0, 7, 1023, 1024, uint64_t{1} << 20, uint64_t{1} << 32};
  const uint64_t counters[] = {0, 3, uint64_t{1} << 21, uint64_t{1} << 32, uint64_t{1} << 43};
  int opened = 0, refused = 0;
  hxnr::for_each_method([&](const hxnr::MethodEntry& m) {
    if (m.available && !m.available()) return;
    const hxnr::MethodRow& row = *m.row;
    for (uint64_t seed : seeds) {
      for (uint64_t key : keys) {
        for (uint64_t counter : counters) {
          SCOPED_TRACE(testing::Message() << row.name << " seed " << seed << " key " << key
                                          << " counter " << counter);
          const Opened o = open(request(row.name, seed, key, counter));
          const uint32_t expected = expected_refusal(row, seed, key, counter);
          ASSERT_EQ(o.status, expected) << o.refusal.text;
          if (o.status != hxnr::kOk) {
            ++refused;
            EXPECT_NE(o.refusal.text[0], 0);
            continue;
          }
          ++opened;
          const hxnrStream* library = initialized(row.name, seed, key, counter);
          ASSERT_EQ(library->status, hxnr::kOk);
          EXPECT_STREQ(o.stream->descriptor->name, row.name);
          EXPECT_EQ(state_of(o.stream), state_of(library));
          EXPECT_EQ(o.stream->end_value, library->end_value);
          // A 32-bit method's seed in use is the 32-bit seed the negative
          // number stood for.
          const bool wide = row.seed_bits > 32;
          EXPECT_EQ(o.stream->seed, !(row.flags & hxnr::kFlagTakesSeed) || wide
                                        ? library->seed
                                        : library->seed & 0xFFFFFFFFu);
        }
      }
    }
  });
  EXPECT_GT(opened, 1000);
  EXPECT_GT(refused, 1000);
}

// RANDPERM prints the stream's seed signed: the seed 3000000000 of a 32-bit
// method is published as -1294967296, and the routines' stream takes the
// system option of that value sign-extended. The number as printed opens
// the very same stream.
TEST_F(OpenStream, APublishedSeedOpensTheRoutinesStream) {
  for (const char* method : {"MT32", "MTHYBRID", "RANUNI", "FRY2X32", "PCG32I", "MT64", "XOR64"}) {
    SCOPED_TRACE(method);
    host.set_text("OSENV.ZOV_RNG_METHOD", method);
    const int64_t published = -1294967296;
    const hxnrStream* routines = hxnrcreate(static_cast<uint64_t>(published), 0);
    ASSERT_EQ(routines->status, hxnr::kOk);
    const Opened o = open(request(method, static_cast<uint64_t>(published)));
    ASSERT_EQ(o.status, hxnr::kOk) << o.refusal.text;
    EXPECT_EQ(state_of(o.stream), state_of(routines));
    EXPECT_EQ(o.stream->end_value, routines->end_value);
    EXPECT_EQ(static_cast<int64_t>(routines->seed), published);
  }
}

// A refusal leaves the block as it was, issues nothing (at any threshold),
// and names the part refused.
TEST_F(OpenStream, ARefusalInstallsNothingAndSaysOnlyItsReason) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  struct Case {
    StreamRequest r;
    RequestPart part;
    uint32_t status;
    const char* text;
  };
  StreamRequest nul = request("MT32");
  nul.method = "MT32\0XX";
  nul.method_length = 7;
  StreamRequest real_key = request("FRY4X64", 1);
  real_key.key_is_real = true;
  real_key.real_key = 2.5;
  StreamRequest real_seed = request("RDRAND");
  real_seed.seed_is_real = true;
  real_seed.real_seed = 0.75;
  const Case cases[] = {
      {request("NOSUCH", 1), RequestPart::method, hxnr::kStatusMethodUnknown,
       "'NOSUCH' is not a method name; the methods are MT1998, MT32, MTHYBRID, MT64, "},
      {request("  mt12 "), RequestPart::method, hxnr::kStatusMethodUnknown,
       "'mt12' is not a method name; did you mean 'MT32'? The methods are "},
      {nul, RequestPart::method, hxnr::kStatusMethodUnknown,
       "the method name 'MT32' is followed by a NUL character (byte 5 of 7); no method name holds "
       "one"},
      {request("MT32", uint64_t{1} << 32), RequestPart::seed, hxnr::kStatusValueRefused,
       "the seed 4294967296 is above 4294967295, the largest seed of MT32"},
      {real_seed, RequestPart::seed, hxnr::kStatusSeedNotTaken, "RDRAND takes no seed"},
      {request("PCG32I", 1, 5000), RequestPart::key, hxnr::kStatusKeyInvalid,
       "the key 5000 is above the limit 1023 of a stream of PCG32I, which packs key and counter "
       "into one 32-bit word, the key above the counter's 21 bits (the method's own keys go up "
       "to 2147483647)"},
      {real_key, RequestPart::key, hxnr::kStatusKeyInvalid,
       "the key 2.5 is not a whole number from 0 to 18446744073709551615, the limit of the method "
       "FRY4X64"},
      {request("XOR4096", 1, 0, 1), RequestPart::counter, hxnr::kStatusValueRefused,
       "XOR4096 takes no counter; the methods that take counters are MT1998, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host.clear_messages();
    hxnrStream* fresh = hxnr::new_stream();
    hxnrStream* block = hxnr::new_stream();
    RequestRefusal refusal;
    EXPECT_EQ(hxnr::open_stream(c.r, block, &refusal), c.status);
    EXPECT_EQ(refusal.part, c.part);
    EXPECT_EQ(std::string(refusal.text).substr(0, std::strlen(c.text)), c.text) << refusal.text;
    EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
    // The same block as a new one, but for its own pointers.
    EXPECT_EQ(block->descriptor, &block->embedded);
    EXPECT_EQ(std::memcmp(&block->embedded, &fresh->embedded, sizeof block->embedded), 0);
    EXPECT_EQ(block->method_request, nullptr);
  }
  RequestRefusal refusal;
  EXPECT_EQ(hxnr::open_stream(request("MT32"), nullptr, &refusal), hxnr::kStatusNoStream);

  // Long names, blanks around a name, and characters beyond ASCII: the
  // refusal shows as much of the request as fits, and never more.
  std::string long_name(5000, 'X');
  long_name.replace(0, 4, "MT32");
  Opened o = open(request(long_name.c_str()));
  EXPECT_EQ(o.status, hxnr::kStatusMethodUnknown);
  EXPECT_LT(std::strlen(o.refusal.text), static_cast<size_t>(RequestRefusal::kCapacity));
  EXPECT_EQ(std::string(o.refusal.text).rfind("'MT32XXXX", 0), 0u) << o.refusal.text;
  std::string blanks(3000, ' ');
  blanks.replace(1500, 4, "mt64");
  o = open(request(blanks.c_str(), 9));
  EXPECT_EQ(o.status, hxnr::kOk) << o.refusal.text;
  EXPECT_STREQ(o.stream->descriptor->name, "MT64");
  o = open(request("MT\xC3\xA9\xE2\x82\xAC"));  // "MTé€" in UTF-8
  EXPECT_EQ(o.status, hxnr::kStatusMethodUnknown);
  EXPECT_EQ(std::string(o.refusal.text).rfind("'MT\xC3\xA9\xE2\x82\xAC' is not a method name", 0),
            0u)
      << o.refusal.text;
}

// Without a name, the setting's method as it stands, else the default; a
// setting that names none is refused in words that name the setting. A
// stream of a name asked for is announced, the setting's is not, as the
// routines' stream is not.
TEST_F(OpenStream, TheSettingsMethod) {
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  EXPECT_STREQ(open(request(nullptr, 5)).stream->descriptor->name, "MTHYBRID");
  host.set_text("OSENV.ZOV_RNG_METHOD", "xor128");
  host.clear_messages();
  const Opened by_setting = open(request("   ", 5));
  ASSERT_EQ(by_setting.status, hxnr::kOk);
  EXPECT_STREQ(by_setting.stream->descriptor->name, "XOR128");
  for (uint32_t code : host.message_codes()) EXPECT_NE(code, hxnr::kMsgAnnounceSeed);
  host.clear_messages();
  open(request("MT64", 5));
  const std::vector<uint32_t> codes = host.message_codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), hxnr::kMsgAnnounceSeed), 1);

  host.set_text("OSENV.ZOV_RNG_METHOD", "NOSUCH");
  host.clear_messages();
  Opened o = open(request(""));
  EXPECT_EQ(o.status, hxnr::kStatusMethodUnknown);
  EXPECT_EQ(std::string(o.refusal.text).rfind(
                "the setting OSENV.ZOV_RNG_METHOD holds 'NOSUCH', which is not a method name; the "
                "methods are ",
                0),
            0u)
      << o.refusal.text;
  EXPECT_TRUE(host.messages().empty()) << "no fallback, no word of one";
  host.set_integer("OSENV.ZOV_RNG_METHOD", -7);
  o = open(request(""));
  EXPECT_EQ(o.status, hxnr::kStatusMethodUnknown);
  EXPECT_EQ(std::string(o.refusal.text).rfind(
                "the setting OSENV.ZOV_RNG_METHOD holds the integer -7, not a method name; the "
                "methods are ",
                0),
            0u)
      << o.refusal.text;
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
}

// Real numbers are derived and checked as the library derives and checks
// a host's; a position is the advance of the stream opened.
TEST_F(OpenStream, RealNumbersAndPositions) {
  StreamRequest r = request("MT1998");
  r.seed_is_real = true;
  r.real_seed = 0.75;
  EXPECT_EQ(open(r).stream->seed, 2147483647u);
  r = request("FRY4X64", 1);
  r.key_is_real = true;
  r.real_key = 7;
  const Opened keyed = open(r);
  ASSERT_EQ(keyed.status, hxnr::kOk);
  EXPECT_EQ(keyed.stream->key, 7u);
  EXPECT_EQ(state_of(keyed.stream), state_of(open(request("FRY4X64", 1, 7)).stream));

  for (const char* method : {"MT32", "XOR128", "FRY4X64", "PCG64I"}) {
    SCOPED_TRACE(method);
    StreamRequest at = request(method, 99);
    at.position = 1000003;
    const Opened moved = open(at);
    ASSERT_EQ(moved.status, hxnr::kOk) << moved.refusal.text;
    hxnrStream* advanced = open(request(method, 99)).stream;
    ASSERT_EQ(hxnradvance(advanced, 1000003), hxnr::kOk);
    EXPECT_EQ(state_of(moved.stream), state_of(advanced));
  }
  StreamRequest far = request("MH3", 1);
  far.position = uint64_t{1} << 41;
  const Opened refused = open(far);
  EXPECT_EQ(refused.status, hxnr::kStatusAdvanceTooFar);
  EXPECT_EQ(refused.refusal.part, RequestPart::position);
}

}  // namespace
