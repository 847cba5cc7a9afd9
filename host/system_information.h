// The system information a host gives the module, as the hosts in this tree
// give it (the reference host, and the standalone services of the C++
// library): the clock in seconds, the time record, and the processor's
// feature word in the block the library reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace luma::host {

inline constexpr size_t kProcessorBlockBytes = 256;
// Features of CPUID leaf 1's ECX that a host may hide from the module: the
// random-number instruction, and what lets it use 256-bit vectors (AVX, and
// the system's saving of their registers).
inline constexpr uint32_t kRdrandFeature = 1u << 30;
inline constexpr uint32_t kVectorFeatures = (1u << 28) | (1u << 27);

// A monotonic clock in seconds.
double clock_seconds();

// The processor's leaf-1 ECX word without the `hidden` bits, in a cleared
// block (its first word 0: usable) at the offset the library reads.
void fill_processor_block(unsigned char (&block)[kProcessorBlockBytes], uint32_t hidden);

// Answers the system-information request `selector` into buffer: the clock
// reading `clock`, the time record, or the processor table pointing at
// `processor_block`. 0, or the reference host's status for a bad request.
uint32_t answer_system_information(void* buffer, uint32_t selector, double clock,
                                   const unsigned char* processor_block);

}  // namespace luma::host
