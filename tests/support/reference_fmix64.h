// The published MurmurHash3 64-bit and 32-bit finalizers, as released: the
// tests' oracles and benchmark peers for the generators built on them, kept
// apart from the library's own.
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

inline uint32_t reference_fmix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

}  // namespace luma::test
