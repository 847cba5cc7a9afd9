// The contract every method keeps, checked over every method of the one
// list of families: a descriptor of the shape the stream relies on, slots
// filled exactly as the flags promise, reproducible sequences, conversions
// inside their intervals, state loads and dumps that stay within the state,
// and draws that return from any state a caller can load. The parameters
// come from the list alone, so a method added there is covered here without
// a change. Where a method's own definition departs from one of these
// general expectations, tests/data/contract_exceptions.txt names the
// departure and its reason; a method is skipped only where the processor
// lacks the hardware it needs. Then the known sequences: one table of each
// method and the published generator it follows, compared slot by slot.
// Each method's own values and edge cases are tested beside its engine.
#include <gtest/gtest.h>

#include <Random123/threefry.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <pcg_random.hpp>
#include <random>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/reference_host.h"
#include "host/text_format.h"
#include "hxnr/bulk.h"
#include "hxnr/descriptor.h"
#include "hxnr/engine.h"
#include "hxnr/processor.h"
#include "hxnr/registry.h"
#include "hxnr/shared_slots.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "module/module.h"
#include "tests/support/code_paths.h"
#include "tests/support/data_file.h"
#include "tests/support/host_fixture.h"
#include "tests/support/intervals.h"
#include "tests/support/opened_stream.h"
#include "tests/support/published_xorshift.h"
#include "tests/support/reference_fmix64.h"
#include "tests/support/twister_oracle.h"

namespace {

using hxnr::kFlagDeterministic;
using luma::test::code_paths;
using luma::test::CodePath;
using luma::test::restore_widest_path;
using luma::test::select_path;
using hxnr::kFlagLoadable;
using hxnr::kFlagNative32;
using hxnr::kFlagNative64;

struct Method {
  const hxnr::MethodEntry* entry;
  hxnr::Initializer init;
  std::string name;  // the method's name, made fit for a test name
};

void PrintTo(const Method& m, std::ostream* out) { *out << m.name; }

// A method's line of tests/data/descriptors.txt: the values its descriptor
// must hold, and what it makes of an all-zero loaded state.
struct PublishedRow {
  std::string name, description, degenerate;
  int32_t seed_bits = -1;
  uint64_t flags = 0, max_seed = 0, max_key = 0, state_bytes = 0, state_size = 0;
};

// The row whose first field is the method's name. Fields are separated by
// blanks, whatever their widths; a row of the wrong shape fails, naming its
// line, rather than passing for a missing one.
std::optional<PublishedRow> published_row(const std::string& name) {
  for (const luma::test::DataLine& line :
       luma::test::read_data_file(LUMASHUF_TEST_DATA "/descriptors.txt")) {
    const auto& f = line.fields;
    if (f.empty() || f[0] != name) continue;
    if (f.size() != 9) {
      ADD_FAILURE() << line.where() << ": " << f.size() << " fields, not the 9 of the header";
      return std::nullopt;
    }
    PublishedRow row;
    row.name = f[0];
    const auto bits = luma::test::parse_unsigned(f[1]);
    const auto flags = luma::test::parse_unsigned(f[2]);
    const auto max_seed = luma::test::parse_unsigned(f[3]);
    const auto max_key = luma::test::parse_unsigned(f[4]);
    const auto state_bytes = luma::test::parse_unsigned(f[5]);
    const auto state_size = luma::test::parse_unsigned(f[6]);
    if (!bits || !flags || !max_seed || !max_key || !state_bytes || !state_size) {
      ADD_FAILURE() << line.where() << ": fields 2 to 7 must be numbers";
      return std::nullopt;
    }
    row.seed_bits = static_cast<int32_t>(*bits);
    row.flags = *flags;
    row.max_seed = *max_seed;
    row.max_key = *max_key;
    row.state_bytes = *state_bytes;
    row.state_size = *state_size;
    row.degenerate = f[7];
    row.description = f[8];
    return row;
  }
  return std::nullopt;
}

// Whether tests/data/contract_exceptions.txt lists this departure of the
// method from the suite's general expectations.
bool has_exception(const std::string& name, const std::string& exception) {
  for (const luma::test::DataLine& line :
       luma::test::read_data_file(LUMASHUF_TEST_DATA "/contract_exceptions.txt")) {
    if (line.fields.size() >= 2 && line.fields[0] == name && line.fields[1] == exception)
      return true;
  }
  return false;
}

// Every method of the one list of families, in list order.
std::vector<Method> registered_methods() {
  std::vector<Method> methods;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    methods.push_back({&method, method.initializer, luma::test::test_name_of(method.name())});
  });
  return methods;
}

using Conversion = hxnr::UniformSlotName;
using hxnr::kUniformSlots;
using hxnr::UniformFamily;
using luma::test::inside;

// The standard deviation of a uniform variate on (0,1), 1 / sqrt(12).
constexpr double kUniformDeviation = 0.28867513459481287;

// What a run of draws of one conversion gave.
struct Tally {
  double min = 2.0, max = -1.0, sum = 0.0;
  int outside = 0;
  double first_outside = 0.0;
};

Tally tally(const Conversion& c, hxnrUniformSlot slot, void* state, int draws) {
  Tally r;
  for (int i = 0; i < draws; ++i) {
    const double u = slot(state);
    if (!inside(c, u) && r.outside++ == 0) r.first_outside = u;
    r.min = std::min(r.min, u);
    r.max = std::max(r.max, u);
    r.sum += u;
  }
  return r;
}

// The dump lines of words [0, min(count, W)) of state, as the format has them.
std::vector<std::string> expected_dump(const unsigned char* state, int32_t words, int32_t count,
                                       int width) {
  std::vector<std::string> lines;
  const int32_t n = std::max(0, std::min(count, words));
  std::string line;
  for (int32_t i = 0; i < n; ++i) {
    char entry[48];
    if (width == 64) {
      uint64_t w;
      std::memcpy(&w, state + 8 * i, 8);
      std::snprintf(entry, sizeof entry, "   %3i: %16llx", i, static_cast<unsigned long long>(w));
    } else {
      uint32_t w;
      std::memcpy(&w, state + 4 * i, 4);
      std::snprintf(entry, sizeof entry, "   %3i: %8x", i, w);
    }
    if (i % 4 != 0) line += "  ";
    line += (i % 4 != 0) ? std::string(entry + 3) : std::string(entry);
    if (i % 4 == 3 || i == n - 1) lines.push_back(std::exchange(line, std::string()));
  }
  if (count < words) lines.push_back("        Further elements omitted.");
  return lines;
}

class MethodContract : public luma::test::HostFixture,
                       public ::testing::WithParamInterface<Method> {
 protected:
  void SetUp() override {
    // Anything the initializer leaves unset would show as this pattern.
    std::memset(&d, 0x77, sizeof d);
    GetParam().init(&d);
    size = d.state_size ? d.state_size() : 0;
    host.clear_messages();
  }

  bool takes_seed() const { return (d.flags & hxnr::kFlagTakesSeed) != 0; }
  bool takes_key() const { return (d.flags & hxnr::kFlagTakesKey) != 0; }
  // The counter reaches the state through a substream slot, or packed with the key.
  bool takes_counter() const {
    return (d.flags & (hxnr::kFlagTakesSubstream | hxnr::kFlagTakesKey)) != 0;
  }

  // A method that needs hardware this processor lacks (the hardware
  // generator without its instruction) is replaced by the default one at
  // selection and never drawn from, so its draws are not tested here; that
  // is the one reason a test of this suite is skipped.
  bool hardware_missing() const {
    const hxnr::MethodEntry& entry = *GetParam().entry;
    return entry.available && !entry.available();
  }

  // Without these a draw test would crash; the slot test names the gap.
  bool draws_filled() const { return d.next32 && d.next64 && d.uniform && d.load_state; }

  // A stream of this method initialized with the given numbers; the key
  // and counter are given only where the method takes them.
  hxnrStream* stream(uint64_t seed, uint64_t key, uint64_t counter) {
    hxnrStream* s = luma::test::open_test_stream(d.name, takes_seed() ? seed : 0,
                                                 takes_key() ? key : 0,
                                                 takes_counter() ? counter : 0);
    EXPECT_STREQ(s->descriptor->name, d.name);
    return s;
  }

  // A state of exactly state_size bytes, so that any slot reaching past it
  // is caught by the address sanitizer, seeded as a stream seeds it.
  std::vector<unsigned char> seeded_state(uint64_t seed) {
    std::vector<unsigned char> state(std::max<int64_t>(size, 1));
    hxnrStream* s = stream(seed, 5, 3);
    if (s) std::memcpy(state.data(), s->state, static_cast<size_t>(size));
    host.clear_messages();
    return state;
  }

  // Every filled conversion, each from its own copy of state, drawn
  // `draws` times; fails on any value outside its interval, and, when
  // `spread` is set, on a mean far from 1/2 (five standard deviations).
  void expect_conversions_inside(const std::vector<unsigned char>& state, int draws,
                                 bool spread) {
    for (const Conversion& c : kUniformSlots) {
      const hxnrUniformSlot slot = d.*c.slot;
      if (!slot) continue;
      std::vector<unsigned char> copy = state;
      const Tally r = tally(c, slot, copy.data(), draws);
      EXPECT_EQ(r.outside, 0) << c.name << " first outside value " << r.first_outside;
      EXPECT_LT(r.min, r.max) << c.name << " gives one value only: " << r.min;
      if (spread) {
        const double tolerance = 5 * kUniformDeviation / std::sqrt(static_cast<double>(draws));
        EXPECT_NEAR(r.sum / draws, 0.5, tolerance) << c.name;
      }
    }
  }

  // The native draws from their own copies of state must come back and
  // must not be stuck on one value.
  void expect_native_draws_live(const std::vector<unsigned char>& state, int draws) {
    std::vector<unsigned char> copy = state;
    std::set<uint32_t> seen32;
    for (int i = 0; i < draws; ++i) seen32.insert(d.next32(copy.data()));
    EXPECT_GT(seen32.size(), 1u) << "next32 is stuck";
    copy = state;
    std::set<uint64_t> seen64;
    for (int i = 0; i < draws; ++i) seen64.insert(d.next64(copy.data()));
    EXPECT_GT(seen64.size(), 1u) << "next64 is stuck";
  }

  // A generator stuck at 0: both draws give 0 and every conversion, the
  // default ones included, its value for a zero output.
  void expect_zero_outputs(const std::vector<unsigned char>& state) {
    std::vector<unsigned char> copy = state;
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(d.next32(copy.data()), 0u);
      ASSERT_EQ(d.next64(copy.data()), 0u);
    }
    auto zero_draw_of = [&](hxnrUniformSlot slot) -> std::optional<double> {
      for (const Conversion& c : kUniformSlots)
        if (c.family != UniformFamily::kDefault && d.*c.slot == slot) return c.zero_draw;
      return std::nullopt;
    };
    for (const Conversion& c : kUniformSlots) {
      const hxnrUniformSlot slot = d.*c.slot;
      if (!slot) continue;
      SCOPED_TRACE(c.name);
      const std::optional<double> expected = zero_draw_of(slot);
      ASSERT_TRUE(expected) << "not one of the shared conversions";
      copy = state;
      EXPECT_EQ(slot(copy.data()), *expected);
      // Positions and indexes outside the loadable words may move on.
      EXPECT_TRUE(std::all_of(copy.begin(), copy.begin() + static_cast<int64_t>(d.state_bytes),
                              [](unsigned char b) { return b == 0; }))
          << "the zero state did not stay zero";
    }
    // The bulk forms of the stream's uniforms give what their slots give,
    // the values of words rejected to the end included.
    for (hxnrUniformSlot slot : {d.uniform, d.uniform_native}) {
      if (!slot || !hxnr::bulk_form_of(slot)) continue;
      std::vector<unsigned char> one = state, bulk = state;
      double expected[3], got[3];
      for (double& v : expected) v = slot(one.data());
      hxnr::UniformDraws(slot, bulk.data()).draw(got, 3);
      EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(got)));
      EXPECT_EQ(one, bulk);
    }
  }

  hxnrDescriptor d;
  int64_t size = 0;
};

// --- The descriptor

TEST_P(MethodContract, DescriptorHasTheShapeTheStreamReliesOn) {
  const size_t name_length = strnlen(d.name, sizeof d.name);
  EXPECT_GT(name_length, 0u);
  EXPECT_LT(name_length, sizeof d.name) << "name not NUL-terminated within its 16 bytes";
  EXPECT_LT(strnlen(d.description, sizeof d.description), sizeof d.description);
  size_t wide_length = 0;
  while (wide_length < 16 && d.wide_name[wide_length] != 0) ++wide_length;
  ASSERT_LT(wide_length, 16u) << "wide_name not NUL-terminated";
  EXPECT_EQ(std::u16string(d.wide_name, wide_length),
            luma::host::to_utf16(std::string(d.name, name_length)));
  EXPECT_EQ(d.name_capacity, hxnr::kNameCapacity);
  EXPECT_EQ(d.description_capacity, hxnr::kDescriptionCapacity);
  EXPECT_EQ(d.reserved, 0u);

  // The stream keeps the working state in its fixed area, and the loadable
  // part lies inside the working state.
  EXPECT_EQ(static_cast<uint64_t>(d.state_bits), 8 * d.state_bytes);
  EXPECT_GE(size, 0);
  EXPECT_LE(size, static_cast<int64_t>(hxnr::kStateAreaBytes));
  EXPECT_LE(d.state_bytes, static_cast<uint64_t>(std::max<int64_t>(size, 0)));

  // state_size tells the host the name and the size it returns.
  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  EXPECT_EQ(d.state_size(), size);
  ASSERT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgStateSize});
  const std::string& text = host.messages()[0].text;
  EXPECT_NE(text.find(d.name), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(size)), std::string::npos) << text;
}

// The values every caller relies on, from the one table of them, and the
// initializer's message naming the method by its description.
TEST_P(MethodContract, DescriptorHoldsItsPublishedValues) {
  const std::optional<PublishedRow> row = published_row(d.name);
  ASSERT_TRUE(row) << d.name << " has no line in descriptors.txt";
  EXPECT_STREQ(d.description, row->description.c_str());
  EXPECT_EQ(d.seed_bits, row->seed_bits);
  EXPECT_EQ(d.flags, row->flags);
  EXPECT_EQ(d.max_seed, row->max_seed);
  EXPECT_EQ(d.max_key, row->max_key);
  EXPECT_EQ(d.state_bytes, row->state_bytes);
  EXPECT_EQ(static_cast<uint64_t>(size), row->state_size);

  host.set_text("OSENV.ZOV_RNG_MESSAGES", "ALL");
  hxnrDescriptor again;
  GetParam().init(&again);
  ASSERT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgDescriptorFilled});
  const std::string announced = row->description.empty() ? row->name : row->description;
  EXPECT_NE(host.messages()[0].text.find(announced), std::string::npos)
      << host.messages()[0].text;
}

TEST_P(MethodContract, FlagsAgreeWithSizesWidthsAndLimits) {
  EXPECT_EQ(d.flags & ~uint32_t{0x3FFF}, 0u) << "undefined flag bits";
  EXPECT_NE(d.flags & (kFlagNative32 | kFlagNative64), 0u) << "no native output width";
  EXPECT_EQ((d.flags & kFlagLoadable) != 0, d.state_bytes > 0);
  if (d.flags & hxnr::kFlagAnnounceDescription) {
    EXPECT_NE(d.description[0], '\0') << "announced by an empty description";
  }

  // seed_bits chooses the width of the seed, key and substream slots the
  // stream calls, so the flags name slots of that width only.
  const int32_t bits = d.seed_bits;
  EXPECT_TRUE(bits == 0 || bits == 31 || bits == 32 || bits == 64) << bits;
  EXPECT_EQ(takes_seed(), bits > 0);
  EXPECT_EQ((d.flags & hxnr::kFlagSeed64) != 0, bits > 32);
  EXPECT_EQ((d.flags & hxnr::kFlagSeed32) != 0, bits > 0 && bits <= 32);
  const uint32_t wide_flags = hxnr::kFlagKey64 | hxnr::kFlagSubstream64;
  const uint32_t narrow_flags = hxnr::kFlagKey32 | hxnr::kFlagSubstream32;
  EXPECT_EQ(d.flags & (bits > 32 ? narrow_flags : wide_flags), 0u);

  // A limit of 0 means the value is not taken; 32-bit slots see only the
  // low 32 bits, so a larger limit would let values through that are cut.
  EXPECT_EQ(takes_seed(), d.max_seed > 0);
  EXPECT_EQ(takes_key(), d.max_key > 0);
  if (bits <= 32) {
    EXPECT_LE(d.max_seed, uint64_t{UINT32_MAX});
    EXPECT_LE(d.max_key, uint64_t{UINT32_MAX});
  }
}

TEST_P(MethodContract, SlotsAreFilledExactlyAsTheFlagsPromise) {
  EXPECT_NE(d.state_size, nullptr);
  EXPECT_NE(d.print_state32, nullptr);
  EXPECT_NE(d.print_state64, nullptr);
  EXPECT_NE(d.load_state, nullptr);
  // The stream calls these without looking: methods without a value carry
  // the shared no-ops, methods with one their own slot of that width.
  for (auto slot : {d.seed32, d.key32, d.substream32}) EXPECT_NE(slot, nullptr);
  for (auto slot : {d.seed64, d.key64, d.substream64}) EXPECT_NE(slot, nullptr);
  EXPECT_NE(d.seed_real, nullptr);
  EXPECT_NE(d.key_real, nullptr);
  struct Value {
    const char* what;
    uint32_t flag32, flag64;
    hxnrSeed32Slot slot32;
    hxnrSeed64Slot slot64;
  };
  for (const Value& v : {Value{"seed", hxnr::kFlagSeed32, hxnr::kFlagSeed64, d.seed32, d.seed64},
                         Value{"key", hxnr::kFlagKey32, hxnr::kFlagKey64, d.key32, d.key64},
                         Value{"substream", hxnr::kFlagSubstream32, hxnr::kFlagSubstream64,
                               d.substream32, d.substream64}}) {
    SCOPED_TRACE(v.what);
    if ((d.flags & (v.flag32 | v.flag64)) == 0) {
      EXPECT_EQ(v.slot32, &hxnr::ignore_value32);
      EXPECT_EQ(v.slot64, &hxnr::ignore_value64);
    }
    if (d.flags & v.flag32) {
      EXPECT_NE(v.slot32, &hxnr::ignore_value32);
    }
    if (d.flags & v.flag64) {
      EXPECT_NE(v.slot64, &hxnr::ignore_value64);
    }
  }
  if (!takes_key()) {
    EXPECT_EQ(d.key_real, &hxnr::refuse_real_key);
  }

  EXPECT_EQ(d.set_position32 != nullptr, (d.flags & hxnr::kFlagPosition32) != 0);
  EXPECT_EQ(d.set_position64 != nullptr, (d.flags & hxnr::kFlagPosition64) != 0);

  // Every method draws; the default and scaled uniforms are the shared
  // conversions of the widest native output.
  EXPECT_NE(d.next32, nullptr);
  EXPECT_NE(d.next64, nullptr);
  const bool native32 = (d.flags & kFlagNative32) != 0;
  const bool native64 = (d.flags & kFlagNative64) != 0;
  for (const Conversion& c : kUniformSlots) {
    if (c.family == UniformFamily::kDefault) continue;
    const bool filled = c.family == UniformFamily::k32 ? native32 : native64;
    EXPECT_EQ(d.*c.slot != nullptr, filled) << c.name;
  }
  EXPECT_NE(d.uniform, nullptr);
  EXPECT_NE(d.uniform_scaled, nullptr);
  if (native64) {
    EXPECT_EQ(d.uniform, d.u64_open_reject);
    EXPECT_EQ(d.uniform_scaled, d.u64_closed);
  } else if (native32) {
    EXPECT_EQ(d.uniform, d.u32_open_reject);
    EXPECT_EQ(d.uniform_scaled, d.u32_closed_open);
  }
}

// --- Drawing

TEST_P(MethodContract, SameNumbersGiveTheSameSequenceAndOtherNumbersAnother) {
  if (hardware_missing()) GTEST_SKIP() << d.name << ": this processor lacks its hardware";
  ASSERT_TRUE(draws_filled()) << "draw or load slots missing";
  enum Draw { kNext32, kNext64, kUniform };
  constexpr int kDraws = 1000;
  auto sequence = [&](uint64_t seed, uint64_t key, uint64_t counter, Draw what) {
    std::vector<uint64_t> out;
    hxnrStream* s = stream(seed, key, counter);
    if (!s) return out;
    for (int i = 0; i < kDraws; ++i) {
      switch (what) {
        case kNext32: out.push_back(s->descriptor->next32(s->state)); break;
        case kNext64: out.push_back(s->descriptor->next64(s->state)); break;
        case kUniform: out.push_back(std::bit_cast<uint64_t>(s->uniform(s->state))); break;
      }
    }
    return out;
  };
  for (Draw what : {kNext32, kNext64, kUniform}) {
    SCOPED_TRACE(what == kNext32 ? "next32" : what == kNext64 ? "next64" : "uniform");
    const std::vector<uint64_t> first = sequence(12345, 5, 3, what);
    if (!(d.flags & kFlagDeterministic)) {
      EXPECT_NE(sequence(12345, 5, 3, what), first) << "a method without flag 0x2 repeated";
      continue;
    }
    EXPECT_EQ(sequence(12345, 5, 3, what), first);
    const bool low_bits_show = what == kNext64 || !has_exception(d.name, "low-bits");
    if (takes_seed() && low_bits_show) {
      EXPECT_NE(sequence(12346, 5, 3, what), first) << "seed ignored";
    }
    if (takes_key()) {
      EXPECT_NE(sequence(12345, 6, 3, what), first) << "key ignored";
    }
    if (takes_counter() && low_bits_show) {
      EXPECT_NE(sequence(12345, 5, 4, what), first) << "counter ignored";
    }
  }
}

TEST_P(MethodContract, EveryConversionStaysInsideItsInterval) {
  if (hardware_missing()) GTEST_SKIP() << d.name << ": this processor lacks its hardware";
  ASSERT_TRUE(draws_filled()) << "draw or load slots missing";
  for (uint64_t seed : {uint64_t{1}, uint64_t{8192}, uint64_t{0xFFFFFFFF}, 0x243F6A8885A308D3u}) {
    SCOPED_TRACE(seed);
    expect_conversions_inside(seeded_state(std::max<uint64_t>(seed & d.max_seed, 1)), 20000,
                              !has_exception(d.name, "unspread"));
  }
}

// --- Loading and dumping

TEST_P(MethodContract, LoadFillsOnlyTheLoadableBytesAndDrawsGoOn) {
  std::vector<unsigned char> bytes(std::max<uint64_t>(d.state_bytes, 16));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(31 * i + 7);
  const size_t loadable = static_cast<size_t>(d.state_bytes);
  const int32_t whole = static_cast<int32_t>(loadable);

  if (!(d.flags & kFlagLoadable)) {
    // Refused (-1) or ignored (0); either way the state stays as it was.
    std::vector<unsigned char> state(std::max<int64_t>(size, 1), 0x5A);
    const std::vector<unsigned char> before = state;
    const int32_t result = d.load_state(state.data(), bytes.data(), 16, 0);
    EXPECT_TRUE(result == hxnr::kLoadRefused || result == hxnr::kLoadNothing) << result;
    EXPECT_EQ(d.load_state(state.data(), bytes.data(), 0, 0), hxnr::kLoadNothing);
    EXPECT_EQ(state, before);
    return;
  }
  if (hardware_missing()) GTEST_SKIP() << d.name << ": this processor lacks its hardware";
  ASSERT_TRUE(draws_filled()) << "draw or load slots missing";

  ASSERT_LE(d.state_bytes, static_cast<uint64_t>(size));
  std::vector<unsigned char> state = seeded_state(77);
  d.next64(state.data());  // so that position words are not where seeding left them
  auto tail = [&] { return std::vector<unsigned char>(state.begin() + whole, state.begin() + size); };

  std::vector<unsigned char> before = state;
  EXPECT_EQ(d.load_state(state.data(), bytes.data(), 0, 0), hxnr::kLoadNothing);
  EXPECT_EQ(state, before);

  std::vector<unsigned char> kept = tail();
  EXPECT_EQ(d.load_state(state.data(), bytes.data(), whole, 0), hxnr::kLoadWhole);
  EXPECT_EQ(std::memcmp(state.data(), bytes.data(), loadable), 0);
  EXPECT_EQ(tail(), kept) << "load wrote past the loadable state";
  expect_conversions_inside(state, 200, false);

  kept = tail();
  EXPECT_EQ(d.load_state(state.data(), bytes.data(), 3, 0), hxnr::kLoadFilled);
  EXPECT_EQ(std::memcmp(state.data(), bytes.data(), 3), 0);
  EXPECT_EQ(tail(), kept) << "load wrote past the loadable state";
  expect_conversions_inside(state, 200, false);
}

TEST_P(MethodContract, DumpsPrintTheStateWordsThroughTheHost) {
  std::vector<unsigned char> state(std::max<int64_t>(size, 1));
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<unsigned char>(13 * i + 1);
  struct Width {
    int bits;
    hxnrPrintSlot print;
  };
  for (const Width& w : {Width{32, d.print_state32}, Width{64, d.print_state64}}) {
    const int32_t words = static_cast<int32_t>(size / (w.bits / 8));
    for (int32_t count : {3, words}) {
      SCOPED_TRACE(std::to_string(w.bits) + "-bit dump, count " + std::to_string(count));
      host.clear_messages();
      const std::vector<unsigned char> before = state;
      w.print(state.data(), count);
      std::vector<std::string> printed;
      for (const auto& m : host.messages()) {
        EXPECT_EQ(m.code, 0u);
        EXPECT_EQ(m.severity, 0);
        printed.push_back(m.text);
      }
      EXPECT_EQ(printed, expected_dump(state.data(), words, count, w.bits));
      if (count < words) {
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), "        Further elements omitted.");
      }
      EXPECT_EQ(state, before) << "a dump changed the state";
    }
  }
}

// --- Code paths and bulk draws

// A copy of a stream's state to draw from; never empty, so that a method
// without state (the hardware one) is still handed a block.
std::vector<unsigned char> state_copy(const unsigned char* state, int64_t size) {
  std::vector<unsigned char> copy(static_cast<size_t>(std::max<int64_t>(size, 1)));
  if (size > 0) std::memcpy(copy.data(), state, static_cast<size_t>(size));
  return copy;
}

// Everything a caller can observe of a stream of this method, drawn on the
// code path the bound host's processor information allows: words of both
// widths, every conversion, the dumps, and the draws after a load. Enough
// draws to run through several regenerations of the largest states. Of a
// method whose sequences cannot repeat, what its draws must show on every
// path: values that vary, and conversions inside their intervals.
std::vector<std::string> observed(const hxnrDescriptor& d, hxnrStream* s,
                                  luma::host::ReferenceHost& host) {
  constexpr int kDraws = 2000;
  const bool repeats = (d.flags & kFlagDeterministic) != 0;
  std::vector<std::string> out;
  const int64_t size = d.state_size();
  const auto* base = static_cast<const unsigned char*>(s->state);
  const std::vector<unsigned char> start = state_copy(base, size);
  auto fresh = [&] { return start; };
  auto words = [&](auto next, std::vector<unsigned char> state,
                   const Conversion* c = nullptr) -> std::string {
    std::string line;
    std::set<uint64_t> seen;
    bool all_inside = true;
    for (int i = 0; i < kDraws; ++i) {
      const uint64_t v = next(state.data());
      if (repeats) line += std::to_string(v) + ' ';
      seen.insert(v);
      if (c) all_inside = all_inside && inside(*c, std::bit_cast<double>(v));
    }
    if (repeats) return line;
    return std::string(seen.size() > 1 ? "varies" : "stuck") + (all_inside ? "" : ", outside");
  };
  out.push_back(words(d.next32, fresh()));
  out.push_back(words(d.next64, fresh()));
  for (const Conversion& c : kUniformSlots) {
    const hxnrUniformSlot slot = d.*c.slot;
    if (slot)
      out.push_back(c.name + words([&](void* st) { return std::bit_cast<uint64_t>(slot(st)); },
                                   fresh(), &c));
  }
  host.clear_messages();
  std::vector<unsigned char> state = fresh();
  d.print_state32(state.data(), static_cast<int32_t>(size / 4));
  d.print_state64(state.data(), static_cast<int32_t>(size / 8));
  for (const auto& m : host.messages()) out.push_back(m.text);
  std::vector<unsigned char> bytes(std::max<uint64_t>(d.state_bytes, 16));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(31 * i + 7);
  out.push_back(std::to_string(d.load_state(state.data(), bytes.data(),
                                            static_cast<int32_t>(bytes.size()), 0)));
  out.push_back(words(d.next64, state));
  return out;
}

TEST_P(MethodContract, EveryCodePathGivesTheSameSequencesDumpsAndLoads) {
  if (hardware_missing()) GTEST_SKIP() << d.name << ": this processor lacks its hardware";
  ASSERT_TRUE(draws_filled()) << "draw or load slots missing";
  const std::vector<CodePath> paths = code_paths(host);
  std::vector<std::vector<std::string>> on_path;
  for (const CodePath& path : paths) {
    SCOPED_TRACE(path.name);
    select_path(host, path);
    EXPECT_TRUE(!path.hide_vectors || !hxnr::processor_paths().avx2);
    EXPECT_TRUE(!path.avx2_at_most || !hxnr::processor_paths().avx512);
    // Bytes of the state area that this method never writes keep what the
    // stream's first (default) method left there: seeded alike, they agree.
    hxnrStream* s = hxnrcreate(12345, 0);
    ASSERT_NE(s, nullptr);
    s->method_request = d.name;
    s->seed = takes_seed() ? s->seed : 0;
    s->key = takes_key() ? 5 : 0;
    s->counter = 3;
    ASSERT_EQ(hxnrinit(s), hxnr::kOk);
    on_path.push_back(observed(*s->descriptor, s, host));
  }
  restore_widest_path(host);
  for (size_t p = 1; p < on_path.size(); ++p) {
    SCOPED_TRACE(paths[p].name);
    ASSERT_EQ(on_path[0].size(), on_path[p].size());
    for (size_t i = 0; i < on_path[0].size(); ++i)
      EXPECT_EQ(on_path[0][i], on_path[p][i]) << "observation " << i;
  }
  if (!(d.flags & kFlagDeterministic)) {
    for (const std::string& o : on_path[0]) EXPECT_EQ(o.find("stuck"), std::string::npos) << o;
    for (const std::string& o : on_path[0]) EXPECT_EQ(o.find("outside"), std::string::npos) << o;
  }
}

// The bulk forms the routines and the stream writer use give exactly the
// values, in the order and number, and leave exactly the state, of one
// slot call per value; runs of awkward lengths cross the blocks and
// vectors of every state. A method whose sequences cannot repeat must give
// as many values, varying, its uniforms inside their interval.
TEST_P(MethodContract, BulkDrawsGiveWhatOneCallPerValueGives) {
  if (hardware_missing()) GTEST_SKIP() << d.name << ": this processor lacks its hardware";
  ASSERT_TRUE(draws_filled()) << "draw or load slots missing";
  const bool repeats = (d.flags & kFlagDeterministic) != 0;
  for (const CodePath& path : code_paths(host)) {
    SCOPED_TRACE(path.name);
    select_path(host, path);
    hxnrStream* s = stream(12345, 5, 3);
    ASSERT_NE(s, nullptr);
    const hxnrDescriptor& sd = *s->descriptor;
    const auto* base = static_cast<const unsigned char*>(s->state);
    const std::vector<unsigned char> start = state_copy(base, size);
    auto compare = [&](const char* what, auto slot, auto draws_type) {
      using Draws = decltype(draws_type);
      using Value = decltype(slot(nullptr));
      SCOPED_TRACE(what);
      EXPECT_NE(hxnr::bulk_form_of(slot), nullptr) << "no bulk form";
      std::vector<unsigned char> one = start, bulk = start;
      std::vector<Value> expected, got;
      const Draws draws(slot, bulk.data());
      for (int64_t run : {1, 7, 623, 1, 1000, 4096, 33}) {
        for (int64_t i = 0; i < run; ++i) expected.push_back(slot(one.data()));
        got.resize(got.size() + static_cast<size_t>(run));
        draws.draw(got.data() + got.size() - run, run);
      }
      EXPECT_EQ(one, bulk) << "the states differ after the runs";
      if (repeats) {
        EXPECT_TRUE(expected == got);
        return;
      }
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_GT(std::set<Value>(got.begin(), got.end()).size(), 1u) << "bulk draws are stuck";
      if constexpr (std::is_floating_point_v<Value>) {
        for (Value u : got) ASSERT_TRUE(inside(*hxnr::find_uniform_slot("uniform"), u)) << u;
      }
    };
    compare("next32", sd.next32, hxnr::WordDraws32(nullptr, nullptr));
    compare("next64", sd.next64, hxnr::WordDraws64(nullptr, nullptr));
    compare("the stream's uniform", s->uniform, hxnr::UniformDraws(nullptr, nullptr));
  }
  restore_widest_path(host);
}

// --- Degenerate states

// Zero bytes, copied whole or spread by the loader's fill (fmix64 keeps 0
// at 0), leave the loadable state all zero; all-ones bytes are the other
// extreme. Whatever a caller loads, every draw must come back. From all ones
// the generator must be live: values inside their intervals, not stuck on
// one output. From all zeros it does what its line of descriptors.txt says:
// a method that repairs the state or for which zero is an ordinary state
// stays live; one for which zero is a fixed point gives 0 from every draw
// and every conversion its value for a zero output, without waiting.
TEST_P(MethodContract, DegenerateStatesCannotHang) {
  if (hardware_missing()) GTEST_SKIP() << d.name << ": this processor lacks its hardware";
  ASSERT_TRUE(draws_filled()) << "draw or load slots missing";
  if (!(d.flags & kFlagLoadable)) {
    // Nothing can be loaded: both extremes are refused or ignored, and the
    // draws go on from the state as seeding left it.
    for (unsigned char fill : {0x00, 0xFF}) {
      SCOPED_TRACE(fill ? "all ones" : "all zeros");
      const std::vector<unsigned char> bytes(16, fill);
      std::vector<unsigned char> state = seeded_state(99);
      const std::vector<unsigned char> before = state;
      const int32_t result = d.load_state(state.data(), bytes.data(), 16, 0);
      EXPECT_TRUE(result == hxnr::kLoadRefused || result == hxnr::kLoadNothing) << result;
      EXPECT_EQ(state, before);
      expect_conversions_inside(state, 3000, false);
      expect_native_draws_live(state, 3000);
    }
    return;
  }
  const std::optional<PublishedRow> row = published_row(d.name);
  ASSERT_TRUE(row) << d.name << " has no line in descriptors.txt";
  ASSERT_TRUE(row->degenerate == "repair" || row->degenerate == "live" ||
              row->degenerate == "zero")
      << "a loadable method repairs a zero state, takes it as ordinary, or keeps it zero";
  const int32_t whole = static_cast<int32_t>(d.state_bytes);
  const int32_t part = whole > 8 ? 8 : whole / 2;
  struct Load {
    const char* what;
    int32_t length;
    int32_t options;
    int32_t result;
  };
  const Load loads[] = {
      {"whole, copy only", whole, hxnr::kLoadCopyOnly, hxnr::kLoadWhole},
      {"part, filled", part, 0, hxnr::kLoadFilled},
  };
  for (unsigned char fill : {0x00, 0xFF}) {
    const std::vector<unsigned char> bytes(static_cast<size_t>(whole), fill);
    for (const Load& load : loads) {
      for (int drawn_before : {0, 7}) {
        SCOPED_TRACE(std::string(fill ? "all ones, " : "all zeros, ") + load.what + ", " +
                     std::to_string(drawn_before) + " draws before");
        std::vector<unsigned char> state = seeded_state(99);
        for (int i = 0; i < drawn_before; ++i) d.next32(state.data());
        ASSERT_EQ(d.load_state(state.data(), bytes.data(), load.length, load.options),
                  load.result);
        if (fill == 0x00 && row->degenerate == "zero") {
          expect_zero_outputs(state);
        } else {
          expect_conversions_inside(state, 3000, false);
          expect_native_draws_live(state, 3000);
        }
      }
    }
  }
}

// --- Known sequences

// The native outputs of a published generator, one a call; a 32-bit
// generator's in the low half.
using Outputs = std::function<uint64_t()>;

template <class Generator>
Outputs outputs_of(Generator g) {
  return [g]() mutable -> uint64_t {
    if constexpr (requires { g.next(); }) {
      return g.next();
    } else {
      return g();
    }
  };
}

// The published Mersenne Twister with the zero outputs the 32-bit methods
// skip left out.
Outputs nonzero_outputs(std::mt19937 e) {
  return [e]() mutable -> uint64_t {
    uint32_t x;
    do x = static_cast<uint32_t>(e());
    while (x == 0);
    return x;
  };
}

// From the published 1998 seeding: successive products by 69069.
Outputs twister1998(uint32_t seed) {
  uint32_t mt[624];
  mt[0] = seed;
  for (int k = 1; k < 624; ++k) mt[k] = 69069u * mt[k - 1];
  return nonzero_outputs(luma::test::twister_from<std::mt19937>(mt, 624));
}

// From the published 2002 seeding, which is std::mt19937's own.
Outputs twister2002(uint32_t seed) { return nonzero_outputs(std::mt19937(seed)); }

// Random123's block function driven as a sequential generator: counter
// words from 1 upwards, a block's words in order; the key is the seed word
// with the finalizer of seed + i in word i, and a key value is mixed into
// word 1.
template <class Cbrng>
Outputs threefry_blocks(uint64_t seed, uint64_t key) {
  using Word = typename Cbrng::ctr_type::value_type;
  constexpr size_t kWords = Cbrng::ctr_type::static_size;
  auto fmix = [](Word v) -> Word {
    if constexpr (sizeof(Word) == 8) {
      return luma::test::reference_fmix64(v);
    } else {
      return luma::test::reference_fmix32(v);
    }
  };
  typename Cbrng::key_type k{};
  k[0] = static_cast<Word>(seed);
  for (size_t i = 1; i < kWords; ++i) k[i] = fmix(static_cast<Word>(k[0] + i));
  if (key != 0) k[1] ^= fmix(static_cast<Word>(key));
  typename Cbrng::ctr_type counter{};
  counter[0] = 1;
  return [k, counter, block = typename Cbrng::ctr_type{}, used = kWords]() mutable -> uint64_t {
    if (used == kWords) {
      block = Cbrng()(counter, k);
      used = 0;
      for (Word& c : counter)
        if (++c != 0) break;
    }
    return block[used++];
  };
}

template <class Star>
Outputs xorshift_star(uint64_t seed) {
  Star g{};
  g.s[0] = seed;
  for (size_t i = 1; i < std::size(g.s); ++i) g.s[i] = luma::test::reference_fmix64(seed + i);
  g.p = 0;
  return outputs_of(g);
}

template <class Word>
Outputs subtract_key(uint64_t seed, uint64_t key) {
  return [x = static_cast<Word>(seed), k = static_cast<Word>(key)]() mutable -> uint64_t {
    x -= k;
    return x;
  };
}

// One method and the published generator its sequences are those of,
// given the seed and key as the method's slots of its own width take them
// (a 32-bit method's the low halves). A method without a row here is
// checked against its known answers alone.
struct KnownSequence {
  const char* method;
  const char* reference;
  Outputs (*start)(uint64_t seed, uint64_t key);
  std::vector<uint64_t> keys = {0};  // tried with every seed; 0 leaves the key as seeding set it
  int words = 20000;                 // draws of next32 and next64; the conversions take fewer
};

void PrintTo(const KnownSequence& row, std::ostream* out) { *out << row.method; }

const KnownSequence kKnownSequences[] = {
    {"MT1998", "std::mt19937 from the 1998 seeding, zero outputs skipped",
     [](uint64_t seed, uint64_t) { return twister1998(static_cast<uint32_t>(seed)); }, {0},
     200000},
    {"MT32", "std::mt19937, zero outputs skipped",
     [](uint64_t seed, uint64_t) { return twister2002(static_cast<uint32_t>(seed)); }, {0},
     200000},
    {"MTHYBRID", "std::mt19937 from the 2002 seeding for multiples of 8192, else the 1998 one",
     [](uint64_t seed, uint64_t) {
       const auto word = static_cast<uint32_t>(seed);
       return (word & 0x1FFF) ? twister1998(word) : twister2002(word);
     },
     {0}, 200000},
    {"MT64", "std::mt19937_64",
     [](uint64_t seed, uint64_t) { return outputs_of(std::mt19937_64(seed)); }, {0}, 100000},
    {"FRY2X32", "Random123 Threefry2x32, 20 rounds", threefry_blocks<r123::Threefry2x32_R<20>>,
     {0, 5, 0xCAFEF00D}},
    {"FRY2X64", "Random123 Threefry2x64, 20 rounds", threefry_blocks<r123::Threefry2x64_R<20>>,
     {0, 5, 0xCAFEF00D12345678}},
    {"FRY4X64", "Random123 Threefry4x64, 20 rounds", threefry_blocks<r123::Threefry4x64_R<20>>,
     {0, 5, 0xCAFEF00D12345678}},
    {"XOR64", "xorshift64*",
     [](uint64_t seed, uint64_t) { return outputs_of(luma::test::Xorshift64Star{seed}); }},
    {"XOR128", "xorshift128+ storing its sum, from the seed and fmix64(seed + 1)",
     [](uint64_t seed, uint64_t) {
       return outputs_of(
           luma::test::Xorshift128PlusStoredSum{{seed, luma::test::reference_fmix64(seed + 1)}});
     }},
    {"XOR1024", "xorshift1024*, word i the fmix64 of seed + i",
     [](uint64_t seed, uint64_t) { return xorshift_star<luma::test::Xorshift1024Star>(seed); }},
    {"XOR4096", "xorshift4096*, word i the fmix64 of seed + i",
     [](uint64_t seed, uint64_t) { return xorshift_star<luma::test::Xorshift4096Star>(seed); }},
    {"XORGENS", "xorgens xor4096i, 64-bit",
     [](uint64_t seed, uint64_t) -> Outputs {
       return [g = luma::test::Xorgens4096{}, seed, first = true]() mutable -> uint64_t {
         const uint64_t x = g.xor4096i(first ? seed : 0);
         first = false;
         return x;
       };
     }},
    {"PCG64I", "pcg64_once_insecure",
     [](uint64_t seed, uint64_t key) { return outputs_of(pcg64_once_insecure(seed, key)); },
     {0, 5, 0x7FFFFFFFFFFFFFFF, 0x8000000000000005, 0x13198A2E03707344}},
    {"PCG32I", "pcg32_once_insecure",
     [](uint64_t seed, uint64_t key) {
       return outputs_of(
           pcg32_once_insecure(static_cast<uint32_t>(seed), static_cast<uint32_t>(key)));
     },
     {0, 5, 0x7FFFFFFF, 0xFFFFFFFF, 0x03707344}},
    {"MH3", "MurmurHash3 fmix64 iterated from the seed",
     [](uint64_t seed, uint64_t) -> Outputs {
       return [z = seed]() mutable -> uint64_t { return z = luma::test::reference_fmix64(z); };
     }},
    {"SUBKEY32", "the seed less the key at every step", subtract_key<uint32_t>,
     {1, 3, 0x9E3779B9}},
    {"SUBKEY64", "the seed less the key at every step", subtract_key<uint64_t>,
     {1, 3, 0x9E3779B97F4A7C15}},
    {"RANUNI", "the exact remainder of 397204094 x modulo 2^31 - 1, a seed that is a multiple "
               "of the modulus taken as 1",
     [](uint64_t seed, uint64_t) -> Outputs {
       const auto word = static_cast<uint32_t>(seed);
       return [x = word % 2147483647 == 0 ? 1u : word]() mutable -> uint64_t {
         return x = static_cast<uint32_t>(uint64_t{x} * 397204094 % 2147483647);
       };
     }},
};

// Zeros aside (0 asks for an automatic seed): small seeds, the reference
// twisters' own, multiples of 8192 for the hybrid, all ones, the top bits
// alone, and digits of pi.
constexpr uint64_t kKnownSequenceSeeds[] = {
    1,           2,          9,          42,         5489,       8192,
    12345,       16384,      19650218,   0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
    uint64_t{1} << 32,       uint64_t{1} << 63,      0x123456789ABCDEF0,
    0x243F6A8885A308D3,      0xA4093822299F31D0,     ~uint64_t{0},
};

// The engine the shared conversions are instantiated over to give what
// each slot must make of the reference's outputs.
struct ReferenceState {
  Outputs next;
};
struct Reference32 {
  using State = ReferenceState;
  static uint32_t draw32(State& s) { return static_cast<uint32_t>(s.next()); }
};
struct Reference64 {
  using State = ReferenceState;
  static uint64_t draw64(State& s) { return s.next(); }
};

// A value of any slot, as bits.
struct DrawnSlot {
  std::string name;
  uint64_t (*draw)(const hxnrDescriptor& d, hxnrUniformSlot slot, void* state);
  hxnrUniformSlot hxnrDescriptor::*slot;  // for the uniform slots
};

std::vector<DrawnSlot> drawn_slots() {
  std::vector<DrawnSlot> slots = {
      {"next32", [](const hxnrDescriptor& d, hxnrUniformSlot, void* s) -> uint64_t {
         return d.next32(s);
       }, nullptr},
      {"next64", [](const hxnrDescriptor& d, hxnrUniformSlot, void* s) -> uint64_t {
         return d.next64(s);
       }, nullptr},
  };
  for (const Conversion& c : kUniformSlots)
    slots.push_back({c.name,
                     [](const hxnrDescriptor&, hxnrUniformSlot slot, void* s) -> uint64_t {
                       return std::bit_cast<uint64_t>(slot(s));
                     },
                     c.slot});
  return slots;
}

class KnownSequences : public luma::test::HostFixture,
                       public ::testing::WithParamInterface<KnownSequence> {};

// Every slot that draws, from the state the seed and key slots of the
// method's width leave, gives what the same slot gives over the published
// generator's outputs: the words themselves, or the shared conversion of
// them. The method's own uniform (uniform_native) has its own rule and is
// tested beside its engine.
TEST_P(KnownSequences, EverySlotDrawsWhatItDrawsOverThePublishedGenerator) {
  const KnownSequence& row = GetParam();
  SCOPED_TRACE(std::string("checked against ") + row.reference);
  const hxnr::MethodEntry* method = hxnr::find_method(row.method);
  ASSERT_NE(method, nullptr) << row.method << " is in no family's record";
  ASSERT_EQ(std::string(method->name()), row.method) << "a row names the method by its own name";
  hxnrDescriptor d{};
  method->initializer(&d);
  const bool wide = d.seed_bits > 32;
  const bool takes_key = (d.flags & hxnr::kFlagTakesKey) != 0;
  ReferenceState reference;
  hxnrDescriptor expected{};
  if (d.flags & kFlagNative64) {
    hxnr::fill_draws<Reference64>(&expected);
  } else {
    hxnr::fill_draws<Reference32>(&expected);
  }
  const uint64_t width_mask = wide ? ~uint64_t{0} : 0xFFFFFFFF;
  std::set<std::pair<uint64_t, uint64_t>> tried;
  for (uint64_t seed : kKnownSequenceSeeds) {
    for (uint64_t key : row.keys) {
      seed &= width_mask;
      key &= width_mask;
      if (seed == 0 || !tried.insert({seed, key}).second) continue;
      ASSERT_TRUE(key == 0 || takes_key) << row.method << " takes no key";
      std::vector<unsigned char> seeded(static_cast<size_t>(std::max<int64_t>(d.state_size(), 1)));
      if (wide) {
        d.seed64(seeded.data(), seed);
        if (key) d.key64(seeded.data(), key);
      } else {
        d.seed32(seeded.data(), static_cast<uint32_t>(seed));
        if (key) d.key32(seeded.data(), static_cast<uint32_t>(key));
      }
      for (const DrawnSlot& slot : drawn_slots()) {
        const hxnrUniformSlot ours = slot.slot ? d.*slot.slot : nullptr;
        const hxnrUniformSlot theirs = slot.slot ? expected.*slot.slot : nullptr;
        if (slot.slot && (!theirs || !ours)) continue;  // the filling rules are tested above
        std::vector<unsigned char> state = seeded;
        reference.next = row.start(seed, key);
        const int draws = slot.slot ? 1000 : row.words;
        for (int i = 0; i < draws; ++i) {
          const uint64_t got = slot.draw(d, ours, state.data());
          const uint64_t want = slot.draw(expected, theirs, &reference);
          ASSERT_EQ(got, want) << slot.name << " of seed " << seed << " key " << key << ", draw "
                               << i;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Published, KnownSequences, ::testing::ValuesIn(kKnownSequences),
                         [](const ::testing::TestParamInfo<KnownSequence>& param_info) {
                           return std::string(param_info.param.method);
                         });

INSTANTIATE_TEST_SUITE_P(Registry, MethodContract, ::testing::ValuesIn(registered_methods()),
                         [](const ::testing::TestParamInfo<Method>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
