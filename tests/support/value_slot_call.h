// Seed, key and substream slots named as data, so that a table of cases
// can say which slot gets which value: a 32-bit slot takes the low half of
// the integer, a real slot the real number.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hxnr/descriptor.h"

namespace luma::test {

// A debug seed ("hxbug.RNGSEED") above 2^32: an automatic seed of 64 bits
// is the whole value, one of 32 bits would show as its low half.
inline constexpr uint64_t kWideDebugSeed = (uint64_t{1} << 40) + 5;

enum class ValueSlot { kSeed32, kSeed64, kSeedReal, kKey32, kKey64, kKeyReal, kSub32, kSub64 };

inline const char* value_slot_name(ValueSlot slot) {
  switch (slot) {
    case ValueSlot::kSeed32:
      return "seed32";
    case ValueSlot::kSeed64:
      return "seed64";
    case ValueSlot::kSeedReal:
      return "seed_real";
    case ValueSlot::kKey32:
      return "key32";
    case ValueSlot::kKey64:
      return "key64";
    case ValueSlot::kKeyReal:
      return "key_real";
    case ValueSlot::kSub32:
      return "substream32";
    case ValueSlot::kSub64:
      return "substream64";
  }
  return "?";
}

inline int32_t call_value_slot(const hxnrDescriptor& d, void* state, ValueSlot slot, uint64_t word,
                               double real) {
  const auto low = static_cast<uint32_t>(word);
  switch (slot) {
    case ValueSlot::kSeed32:
      return d.seed32(state, low);
    case ValueSlot::kSeed64:
      return d.seed64(state, word);
    case ValueSlot::kSeedReal:
      return d.seed_real(state, real);
    case ValueSlot::kKey32:
      return d.key32(state, low);
    case ValueSlot::kKey64:
      return d.key64(state, word);
    case ValueSlot::kKeyReal:
      return d.key_real(state, real);
    case ValueSlot::kSub32:
      return d.substream32(state, low);
    case ValueSlot::kSub64:
      return d.substream64(state, word);
  }
  return -100;
}

// One case of a table: a slot and its value, what it returns, and the
// state it leaves.
template <class State>
struct ValueSlotCase {
  ValueSlot slot;
  uint64_t word;
  double real;
  int32_t result;
  State expected;
};

// Each case applied to its own copy of `start`; states compare byte for byte.
template <class State, size_t N>
void expect_value_slot_cases(const hxnrDescriptor& d, const State& start,
                             const ValueSlotCase<State> (&cases)[N]) {
  for (const ValueSlotCase<State>& c : cases) {
    SCOPED_TRACE(testing::Message() << value_slot_name(c.slot) << " " << c.word << " " << c.real);
    State s = start;
    EXPECT_EQ(call_value_slot(d, &s, c.slot, c.word, c.real), c.result);
    EXPECT_EQ(std::memcmp(&s, &c.expected, sizeof s), 0) << "not the state expected";
  }
}

}  // namespace luma::test
