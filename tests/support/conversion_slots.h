// The descriptor's conversion slots: each with the interval it promises, and
// by family, what a 32-bit native method fills and what a 64-bit native
// method fills.
#pragma once

#include "hxnr/descriptor.h"

namespace luma::test {

using UniformMember = hxnrUniformSlot hxnrDescriptor::*;

inline constexpr UniformMember kU32Family[] = {
    &hxnrDescriptor::u32_open_reject, &hxnrDescriptor::u32_open_mid,
    &hxnrDescriptor::u32_open_closed, &hxnrDescriptor::u32_closed_open,
    &hxnrDescriptor::u32_closed};

inline constexpr UniformMember kU64Family[] = {
    &hxnrDescriptor::u53_open_reject, &hxnrDescriptor::u53_open_odd,
    &hxnrDescriptor::u53_open_closed, &hxnrDescriptor::u53_closed_open,
    &hxnrDescriptor::u53_closed,      &hxnrDescriptor::u64_open_reject,
    &hxnrDescriptor::u64_open_odd,    &hxnrDescriptor::u64_open_closed,
    &hxnrDescriptor::u64_closed_open, &hxnrDescriptor::u64_closed,
    &hxnrDescriptor::uniform_full};

// A uniform slot and the interval it promises.
struct Conversion {
  const char* name;
  hxnrUniformSlot hxnrDescriptor::*slot;
  bool zero_allowed;
  bool one_allowed;
};
// uniform_scaled is [0,1) over 32-bit outputs and [0,1] over 64-bit ones.
inline constexpr Conversion kConversions[] = {
    {"uniform", &hxnrDescriptor::uniform, false, false},
    {"uniform_native", &hxnrDescriptor::uniform_native, false, false},
    {"uniform_scaled", &hxnrDescriptor::uniform_scaled, true, true},
    {"u32_open_reject", &hxnrDescriptor::u32_open_reject, false, false},
    {"u32_open_mid", &hxnrDescriptor::u32_open_mid, false, false},
    {"u32_open_closed", &hxnrDescriptor::u32_open_closed, false, true},
    {"u32_closed_open", &hxnrDescriptor::u32_closed_open, true, false},
    {"u32_closed", &hxnrDescriptor::u32_closed, true, true},
    {"u53_open_reject", &hxnrDescriptor::u53_open_reject, false, false},
    {"u53_open_odd", &hxnrDescriptor::u53_open_odd, false, false},
    {"u53_open_closed", &hxnrDescriptor::u53_open_closed, false, true},
    {"u53_closed_open", &hxnrDescriptor::u53_closed_open, true, false},
    {"u53_closed", &hxnrDescriptor::u53_closed, true, true},
    {"u64_open_reject", &hxnrDescriptor::u64_open_reject, false, false},
    {"u64_open_odd", &hxnrDescriptor::u64_open_odd, false, false},
    {"u64_open_closed", &hxnrDescriptor::u64_open_closed, false, true},
    {"u64_closed_open", &hxnrDescriptor::u64_closed_open, true, false},
    {"u64_closed", &hxnrDescriptor::u64_closed, true, true},
    {"uniform_full", &hxnrDescriptor::uniform_full, false, true},
};

inline bool inside(const Conversion& c, double u) {
  // Written so that NaN is outside.
  const bool low = c.zero_allowed ? u >= 0.0 : u > 0.0;
  const bool high = c.one_allowed ? u <= 1.0 : u < 1.0;
  return low && high;
}

}  // namespace luma::test
