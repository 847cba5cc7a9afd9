// Seed derivation: the MurmurHash3 finalizers, the automatic seeds, seeds
// from real numbers, and the processor's hardware random source.
#pragma once

#include <cstdint>

namespace hxnr {

constexpr uint64_t fmix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

constexpr uint32_t fmix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The hardware random source. The draws give 0 when the processor keeps
// reporting failure, which callers treat as "no hardware value".
struct HardwareSource {
  int (*available)();
  uint32_t (*draw32)();
  uint64_t (*draw64)();
};
int hardware_available();  // asks the host's processor information afresh
uint32_t hardware_draw32();
uint64_t hardware_draw64();
// The raw draws with their outcome: false when the instruction refused
// every one of its attempts (`value` is then left as it was).
bool hardware_try32(uint32_t* value);
bool hardware_try64(uint64_t* value);
extern const HardwareSource kProcessorHardware;

uint64_t autoseed64_from(const HardwareSource& hardware);
int32_t autoseed32_from(const HardwareSource& hardware);

}  // namespace hxnr

uint64_t hxnrautoseed64();
int32_t hxnrautoseed32();  // 0 .. 2^31 - 2 unless the debug seed is set
double hxnrrealseed(double x, uint64_t limit);
