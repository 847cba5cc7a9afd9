// A stream initialised with one method and then with another must be the
// stream a fresh zero-filled block makes with the second method: the same
// record, state, dumps and draws from every slot. Every ordered pair of
// methods, over seeds, keys and counters that include those a packed key
// turns into 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/methods.h"
#include "hxnr/stream.h"
#include "tests/support/host_fixture.h"

namespace {

struct Numbers {
  uint64_t seed;
  uint64_t key;
  uint64_t counter;
};

// Nonzero seeds whose low halves are nonzero too, so that no automatic seed
// comes in; keys and counters that pack to 0 on 32 bits (2048 << 21 and
// 2^32 are 2^32, 0 modulo 2^32) and on 64 bits (2^21 << 43 is 2^64).
const Numbers kNumbers[] = {
    {1, 0, 0},
    {1, 2048, 0},
    {1, 0, uint64_t{1} << 32},
    {12345, uint64_t{1} << 21, 0},
    {5489, 3, 7},
    {(uint64_t{1} << 40) + 1, 2048, uint64_t{1} << 32},
    {0xFFFFFFFFu, 1023, 0x1FFFFF},
};

// What the first method of a pair was initialised with.
constexpr Numbers kEarlier = {99, 77, 5};

std::vector<std::string> canonical_methods() {
  std::vector<std::string> names;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) { names.push_back(method.name()); });
  return names;
}

class StreamReinit : public luma::test::HostFixture {
 protected:
  ~StreamReinit() override {
    for (hxnrStream* s : blocks_) std::free(s);
  }

  // A zero-filled block set up as creation sets it up, not yet initialised.
  hxnrStream* blank() {
    auto* s = static_cast<hxnrStream*>(std::calloc(1, sizeof(hxnrStream)));
    blocks_.push_back(s);
    s->descriptor = &s->embedded;
    s->state = s->state_area;
    return s;
  }
  static void initialise(hxnrStream* s, const std::string& method, const Numbers& n) {
    s->method_request = method.c_str();
    s->seed = n.seed;
    s->key = n.key;
    s->counter = n.counter;
    hxnrinit(s);
  }
  // Both dumps as the host printed them.
  std::vector<std::string> dumps(hxnrStream* s) {
    host.clear_messages();
    s->descriptor->print_state32(s->state, 1 << 20);
    s->descriptor->print_state64(s->state, 1 << 20);
    std::vector<std::string> lines;
    for (const auto& m : host.messages()) lines.push_back(m.text);
    return lines;
  }
  // Draws from every slot in turn, as bits; a method whose draws cannot
  // repeat (the hardware) has none to compare.
  static std::vector<uint64_t> draws(hxnrStream* s) {
    const hxnrDescriptor& d = *s->descriptor;
    std::vector<uint64_t> out;
    if (!(d.flags & hxnr::kFlagDeterministic)) return out;
    for (int round = 0; round < 3; ++round) {
      out.push_back(d.next32(s->state));
      out.push_back(d.next64(s->state));
      for (const auto& slot : hxnr::kUniformSlots) {
        if (!(d.*slot.slot)) continue;
        const double u = (d.*slot.slot)(s->state);
        uint64_t bits;
        std::memcpy(&bits, &u, sizeof bits);
        out.push_back(bits);
      }
    }
    const double u = s->uniform(s->state);
    uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    out.push_back(bits);
    return out;
  }

  // The dumps print what the state holds, which the state areas compare
  // already; they are compared too for the first rows of numbers, an
  // ordinary one and one whose packed key is 0.
  void expect_same(hxnrStream* reused, hxnrStream* fresh, bool with_dumps) {
    EXPECT_EQ(reused->status, fresh->status);
    EXPECT_EQ(reused->seed, fresh->seed);
    EXPECT_EQ(reused->end_value, fresh->end_value);
    EXPECT_EQ(reused->working_size, fresh->working_size);
    EXPECT_EQ(reused->uniform, fresh->uniform);
    EXPECT_EQ(std::memcmp(reused->method_label, fresh->method_label, sizeof fresh->method_label), 0);
    EXPECT_EQ(std::memcmp(&reused->embedded, &fresh->embedded, sizeof fresh->embedded), 0)
        << "descriptors differ";
    EXPECT_EQ(std::memcmp(reused->state_area, fresh->state_area, sizeof fresh->state_area), 0)
        << "state areas differ";
    if (with_dumps) {
      EXPECT_EQ(dumps(reused), dumps(fresh));
    }
    EXPECT_EQ(draws(reused), draws(fresh));
  }

 private:
  std::vector<hxnrStream*> blocks_;
};

TEST_F(StreamReinit, AnotherMethodBeforeLeavesNothingBehind) {
  const std::vector<std::string> methods = canonical_methods();
  ASSERT_GE(methods.size(), 2u) << "the registry lists too few methods to change between";
  for (const std::string& later : methods) {
    for (const std::string& earlier : methods) {
      if (earlier == later) continue;
      for (const Numbers& n : kNumbers) {
        SCOPED_TRACE(earlier + " then " + later + ", seed " + std::to_string(n.seed) + " key " +
                     std::to_string(n.key) + " counter " + std::to_string(n.counter));
        hxnrStream* fresh = blank();
        initialise(fresh, later, n);
        hxnrStream* reused = blank();
        initialise(reused, earlier, kEarlier);
        for (int i = 0; i < 3; ++i) reused->uniform(reused->state);
        initialise(reused, later, n);
        ASSERT_STREQ(reused->descriptor->name, fresh->descriptor->name);
        expect_same(reused, fresh, &n - kNumbers < 2);
        if (HasFailure()) return;
      }
    }
  }
}

// The same method initialised again with other numbers: what the first
// initialisation set and the second does not (a key of 0 leaves a key slot
// alone) must not stay behind either.
TEST_F(StreamReinit, TheSameMethodAgainLeavesNothingBehind) {
  for (const std::string& method : canonical_methods()) {
    for (const Numbers& n : kNumbers) {
      SCOPED_TRACE(method + ", seed " + std::to_string(n.seed) + " key " + std::to_string(n.key) +
                   " counter " + std::to_string(n.counter));
      hxnrStream* fresh = blank();
      initialise(fresh, method, n);
      hxnrStream* reused = blank();
      initialise(reused, method, kEarlier);
      for (int i = 0; i < 3; ++i) reused->uniform(reused->state);
      reused->seed = n.seed;
      reused->key = n.key;
      reused->counter = n.counter;
      hxnrinit(reused);  // the method is installed: only the numbers change
      expect_same(reused, fresh, true);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
