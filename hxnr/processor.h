// What the processor offers the module's code paths, decided once at load:
// the host's processor information says what the host lets the module use,
// and the processor's own identification confirms it, so that a host that
// reports a feature wrongly cannot turn a draw into an illegal instruction.
// Initializers read the result when they fill a descriptor; the scalar code
// is the reference every vector path must match word for word.
#pragma once

#include <cstdint>

namespace hxnr {

struct ProcessorPaths {
  bool rdrand;  // the processor has the random-number instruction
  bool avx2;    // 256-bit integer vectors, allowed by the host and saved by the system
  bool avx512;  // AVX-512 foundation and vector-length forms, as avx2 and their registers saved
};

// Reads the host's processor information and the processor's own. Runs at
// load only, as the first step of preparing the library
// (hxnr::prepare_at_load, hxnr/registry.h).
void find_processor_paths();

// What find_processor_paths found; all false before it ran.
const ProcessorPaths& processor_paths();

// Keeps only the paths `allowed` names among those found, until they are
// found again: tests run every narrower vector path on a processor that
// has a wider one. Descriptors filled afterwards take the narrower path.
void narrow_processor_paths(const ProcessorPaths& allowed);

// The host's leaf-1 ECX feature word, asked afresh; false when the host
// gives no usable processor information.
bool host_processor_features(uint32_t* leaf1_ecx);

}  // namespace hxnr
