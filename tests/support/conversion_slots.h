// The descriptor's conversion slots by family: what a 32-bit native method
// fills, and what a 64-bit native method fills.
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

}  // namespace luma::test
