// Whether a uniform is inside the interval its slot promises (NaN never is).
#pragma once

#include "hxnr/descriptor.h"

namespace luma::test {

inline bool inside(const hxnr::UniformSlotName& slot, double u) {
  const bool low = slot.zero_allowed ? u >= 0.0 : u > 0.0;
  const bool high = slot.one_allowed ? u <= 1.0 : u < 1.0;
  return low && high;
}

}  // namespace luma::test
