// A stream's children: streams independent of it and of each other, child j
// the same for the same origin, made as the method's record says (the next
// counters, the sequence 2^64 words apart from the seed, or a refusal with
// its reason). Every layer that hands out children (the C++ package's
// children and spawn, lumahost's stream command) makes them here.
#pragma once

#include <cstdint>

#include "hxnr/stream.h"

namespace hxnr {

// How many children `origin` gives from child `first` on: 0 when its method
// gives none or first is 0 (children count from 1); for counter children,
// those whose counter, origin's counter + j, stays within the bits the
// method takes (hxnr::counter_bits); UINT64_MAX for jump children, which
// never run out within a count anyone makes.
uint64_t children_left(const hxnrStream* origin, uint64_t first);

// Makes children first to first + count - 1 of `origin` as it was made (its
// method, the seed in use, key and counter; not where it stands) in the
// blocks children[0] to children[count - 1], which hxnrcopy fills: child j
// is origin's stream with the counter counter + j, or with its sequence
// 2^64 j words on (two advances of 2^63 each; 2 (first + count - 1) in
// all). Returns 0; kStatusChildrenRefused when the method gives no
// children, first is 0 or count is more than children_left (each reported
// through hxnrmsg with the reason); the statuses of hxnradvance; 0x803FC002
// without an initialized origin or blocks. After a failure the blocks hold
// no stream to use.
uint32_t make_children(const hxnrStream* origin, uint64_t first, uint64_t count,
                       hxnrStream* const* children);

}  // namespace hxnr
