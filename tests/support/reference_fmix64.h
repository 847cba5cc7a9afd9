// The published MurmurHash3 64-bit finalizer, as released: the tests'
// oracle and benchmark peer for the generators built on it, kept apart from
// the library's own.
#pragma once

#include <cstdint>

namespace luma::test {

inline uint64_t reference_fmix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

}  // namespace luma::test
