// Seed, key and substream slots named as data, so that a table of cases
// can say which slot gets which value: a 32-bit slot takes the low half of
// the integer, a real slot the real number.
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"

namespace luma::test {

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

}  // namespace luma::test
