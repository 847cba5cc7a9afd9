// hxnr::make_children and hxnr::children_left over every method of the
// registry: each method's children come as its record says (the next
// counters, the sequence 2^64 words apart, or a refusal reported with its
// reason), from the stream as it was made, into blocks that are streams of
// their own; counters stop at what the method takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/advance.h"
#include "hxnr/children.h"
#include "hxnr/methods.h"
#include "hxnr/registry.h"
#include "hxnr/stream.h"
#include "interface/status.h"
#include "tests/support/host_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<std::string> repeating_methods() {
  std::vector<std::string> names;
  hxnr::for_each_method([&](const hxnr::MethodEntry& m) {
    if (m.row->flags & hxnr::kFlagDeterministic) names.push_back(m.name());
  });
  return names;
}

class ChildrenTest : public luma::test::HostFixture {
 protected:
  ~ChildrenTest() override {
    for (hxnrStream* s : blocks_) std::free(s);
  }
  hxnrStream* block() {
    blocks_.push_back(static_cast<hxnrStream*>(std::calloc(1, sizeof(hxnrStream))));
    return blocks_.back();
  }
  // A stream as hxnrcreate makes one for the request.
  hxnrStream* stream(const std::string& name, uint64_t seed, uint64_t key, uint64_t counter) {
    hxnrStream* s = hxnr::new_stream();
    EXPECT_NE(s, nullptr);
    names_.push_back(name);
    s->method_request = names_.back().c_str();
    s->seed = seed;
    s->key = key;
    s->counter = counter;
    EXPECT_EQ(hxnrinit(s), hxnr::kOk) << name;
    host.clear_messages();
    return s;
  }
  static Bytes state_of(const hxnrStream* s) {
    const auto* base = static_cast<const unsigned char*>(s->state);
    return Bytes(base, base + s->working_size);
  }
  std::vector<hxnrStream*> blocks(size_t n) {
    std::vector<hxnrStream*> out;
    for (size_t i = 0; i < n; ++i) out.push_back(block());
    return out;
  }

 private:
  std::vector<hxnrStream*> blocks_;
  std::vector<std::string> names_;  // alive while the streams read them
};

class EveryMethod : public ChildrenTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EveryMethod, ChildrenComeAsTheRecordSays) {
  const hxnr::MethodEntry& method = *hxnr::find_method(GetParam().c_str());
  hxnrDescriptor d{};
  method.initializer(&d);
  const uint64_t key = (d.flags & hxnr::kFlagTakesKey) ? 3 : 0;
  const uint64_t counter = hxnr::counter_bits(d) > 0 ? 10 : 0;
  hxnrStream* origin = stream(GetParam(), 5, key, counter);
  origin->descriptor->next64(origin->state);  // children come from the start, not from here
  std::vector<hxnrStream*> made = blocks(3);

  switch (method.children.by) {
    case hxnr::ChildrenBy::kRefused: {
      EXPECT_EQ(hxnr::children_left(origin, 1), 0u);
      EXPECT_EQ(hxnr::make_children(origin, 1, 3, made.data()), hxnr::kStatusChildrenRefused);
      ASSERT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgChildrenRefused});
      EXPECT_NE(host.messages()[0].text.find(GetParam() + " does not spawn children: " +
                                             method.children.refusal),
                std::string::npos)
          << host.messages()[0].text;
      return;
    }
    case hxnr::ChildrenBy::kCounter:
      ASSERT_EQ(hxnr::make_children(origin, 2, 3, made.data()), hxnr::kOk);
      for (uint64_t i = 0; i < 3; ++i) {
        const hxnrStream* expected = stream(GetParam(), 5, key, counter + 2 + i);
        EXPECT_EQ(made[i]->counter, counter + 2 + i);
        EXPECT_EQ(state_of(made[i]), state_of(expected)) << "child " << 2 + i;
      }
      break;
    case hxnr::ChildrenBy::kJump:
      ASSERT_EQ(hxnr::make_children(origin, 2, 3, made.data()), hxnr::kOk);
      for (uint64_t i = 0; i < 3; ++i) {
        hxnrStream* expected = stream(GetParam(), 5, key, counter);
        for (uint64_t j = 0; j < 2 * (2 + i); ++j)
          ASSERT_EQ(hxnradvance(expected, uint64_t{1} << 63), hxnr::kOk);
        EXPECT_EQ(state_of(made[i]), state_of(expected)) << "child " << 2 + i;
      }
      break;
  }
  EXPECT_TRUE(host.message_codes().empty());
  // Each child is a stream of its own block, drawn from without its origin.
  const uint64_t word = made[0]->descriptor->next64(made[0]->state);
  EXPECT_EQ(made[0]->descriptor, &made[0]->embedded);
  EXPECT_EQ(made[0]->state, static_cast<void*>(made[0]->state_area));
  hxnrStream* again = block();
  ASSERT_EQ(hxnr::make_children(origin, 2, 1, &again), hxnr::kOk);
  EXPECT_EQ(again->descriptor->next64(again->state), word);
  // Child 0 would be the stream itself.
  EXPECT_EQ(hxnr::children_left(origin, 0), 0u);
  EXPECT_EQ(hxnr::make_children(origin, 0, 1, made.data()), hxnr::kStatusChildrenRefused);
  EXPECT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgChildrenBeyond});
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::ValuesIn(repeating_methods()),
                         [](const auto& p) { return p.param; });

struct CounterLimit {
  const char* method;
  uint64_t counter, first, left;
};

// counter + j stays within the bits the method takes: 32 for the 32-bit
// substream slots, 21 and 43 where key and counter share a word, 64.
const CounterLimit kCounterLimits[] = {
    {"MT32", (uint64_t{1} << 32) - 3, 1, 2},
    {"MT32", (uint64_t{1} << 32) - 1, 1, 0},
    {"SUBKEY32", 0, (uint64_t{1} << 21) - 1, 1},
    {"SUBKEY64", 5, 1, (uint64_t{1} << 43) - 6},
    {"FRY2X64", 0, 1, UINT64_MAX},
    {"FRY2X64", UINT64_MAX, 1, 0},
};

TEST_F(ChildrenTest, CountersStopAtWhatTheMethodTakes) {
  for (const CounterLimit& c : kCounterLimits) {
    SCOPED_TRACE(std::string(c.method) + " at counter " + std::to_string(c.counter));
    hxnrStream* origin = stream(c.method, 1, 0, c.counter);
    EXPECT_EQ(hxnr::children_left(origin, c.first), c.left);
    if (c.left == UINT64_MAX) continue;
    // The count is checked before any block is touched.
    std::vector<hxnrStream*> made = blocks(c.left < 4 ? c.left : 1);
    if (c.left < 4) {
      EXPECT_EQ(hxnr::make_children(origin, c.first, c.left, made.data()), hxnr::kOk);
    }
    host.clear_messages();
    EXPECT_EQ(hxnr::make_children(origin, c.first, c.left + 1, made.data()),
              hxnr::kStatusChildrenRefused);
    ASSERT_EQ(host.message_codes(), std::vector<uint32_t>{hxnr::kMsgChildrenBeyond});
    EXPECT_NE(host.messages()[0].text.find("A stream of " + std::string(c.method) + " gives " +
                                           std::to_string(c.left) + " children from child " +
                                           std::to_string(c.first) + " on"),
              std::string::npos)
        << host.messages()[0].text;
  }
  EXPECT_EQ(hxnr::children_left(stream("XORGENS", 1, 0, 0), 1), UINT64_MAX);
}

TEST_F(ChildrenTest, WithoutAStreamNothingIsMade) {
  hxnrStream* made = block();
  EXPECT_EQ(hxnr::make_children(nullptr, 1, 1, &made), hxnr::kStatusNoStream);
  EXPECT_EQ(hxnr::make_children(stream("MT32", 1, 0, 0), 1, 1, nullptr), hxnr::kStatusNoStream);
  EXPECT_EQ(hxnr::children_left(nullptr, 1), 0u);
  EXPECT_EQ(hxnr::children_left(block(), 1), 0u);  // never initialized
}

}  // namespace
