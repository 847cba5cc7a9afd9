// Children of a stream, by the rule of its method's record: the rule is
// here once, and each refusal is reported here with its reason.
#include "hxnr/children.h"

#include "hxnr/advance.h"
#include "hxnr/diag.h"
#include "hxnr/registry.h"
#include "interface/status.h"

namespace hxnr {
namespace {

constexpr uint64_t kHalfJump = uint64_t{1} << 63;  // an advance takes counts below 2^64

const MethodEntry* method_of(const hxnrStream* s) {
  if (!s || !s->initialized || !s->descriptor || !s->state) return nullptr;
  return find_method(s->descriptor->name);
}

uint32_t jump_2_to_64(hxnrStream* s) {
  const uint32_t first = hxnradvance(s, kHalfJump);
  return first != kOk ? first : hxnradvance(s, kHalfJump);
}

// The child block as origin's stream from its start, with `counter`. The
// status origin's making kept is its own, not the child's.
uint32_t start_of(const hxnrStream* origin, uint64_t counter, hxnrStream* child) {
  hxnrcopy(child, origin);
  child->counter = counter;
  hxnrapply(child);
  return kOk;
}

}  // namespace

uint64_t children_left(const hxnrStream* origin, uint64_t first) {
  const MethodEntry* method = method_of(origin);
  if (!method || first == 0) return 0;
  switch (method->children.by) {
    case ChildrenBy::kRefused:
      return 0;
    case ChildrenBy::kJump:
      return UINT64_MAX;
    case ChildrenBy::kCounter:
      break;
  }
  const int bits = counter_bits(*origin->descriptor);
  const uint64_t largest = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  if (origin->counter > largest || first > largest - origin->counter) return 0;
  return largest - origin->counter - first + 1;  // counters counter + first to largest
}

uint32_t make_children(const hxnrStream* origin, uint64_t first, uint64_t count,
                       hxnrStream* const* children) {
  const MethodEntry* method = method_of(origin);
  if (!method) return kStatusNoStream;
  if (method->children.by == ChildrenBy::kRefused) {
    hxnrmsg(kSeverityError, kMsgChildrenRefused, method->name(), method->children.refusal);
    return kStatusChildrenRefused;
  }
  const uint64_t left = children_left(origin, first);
  if (first == 0 || count > left) {
    hxnrmsg(kSeverityError, kMsgChildrenBeyond, method->name(), uint64_t{left}, uint64_t{first},
            uint64_t{count});
    return kStatusChildrenRefused;
  }
  if (count > 0 && !children) return kStatusNoStream;
  for (uint64_t i = 0; i < count; ++i) {
    hxnrStream* child = children[i];
    if (!child) return kStatusNoStream;
    uint32_t status = kOk;
    if (method->children.by == ChildrenBy::kCounter) {
      status = start_of(origin, origin->counter + first + i, child);
    } else if (i == 0) {
      status = start_of(origin, origin->counter, child);
      for (uint64_t j = 0; status == kOk && j < first; ++j) status = jump_2_to_64(child);
    } else {
      hxnrcopy(child, children[i - 1]);
      status = jump_2_to_64(child);
    }
    if (status != kOk) return status;
  }
  return kOk;
}

}  // namespace hxnr
