// The processor's features as the module's code paths use them: the host's
// processor-information block, and the processor's own CPUID, read once.
#include "hxnr/processor.h"

#include <cpuid.h>

#include <cstring>

#include "interface/host.h"

namespace hxnr {
namespace {

constexpr uint32_t kRdrandBit = 1u << 30;   // leaf-1 ECX
constexpr uint32_t kOsxsaveBit = 1u << 27;  // leaf-1 ECX: the system saves extended state
constexpr uint32_t kAvxBit = 1u << 28;      // leaf-1 ECX
constexpr uint32_t kAvx2Bit = 1u << 5;      // leaf-7 EBX
constexpr uint32_t kAvx512FBit = 1u << 16;  // leaf-7 EBX
constexpr uint32_t kAvx512VlBit = 1u << 31; // leaf-7 EBX
constexpr uint64_t kVectorStates = 0x6;     // XCR0: SSE and AVX registers saved
constexpr uint64_t kAvx512States = 0xE0;    // XCR0: opmask and all 512-bit registers saved

ProcessorPaths g_paths{};

uint64_t saved_states() {
  uint32_t low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

ProcessorPaths confirmed_paths(uint32_t host_ecx) {
  ProcessorPaths p{};
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return p;
  p.rdrand = (ecx & kRdrandBit) != 0;
  const uint32_t avx = kAvxBit | kOsxsaveBit;
  if ((host_ecx & avx) != avx || (ecx & avx) != avx) return p;
  if ((saved_states() & kVectorStates) != kVectorStates) return p;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return p;
  p.avx2 = (ebx & kAvx2Bit) != 0;
  const uint32_t avx512 = kAvx512FBit | kAvx512VlBit;
  p.avx512 = p.avx2 && (ebx & avx512) == avx512 &&
             (saved_states() & kAvx512States) == kAvx512States;
  return p;
}

}  // namespace

bool host_processor_features(uint32_t* leaf1_ecx) {
  using lumashuf::g_kernel;
  uint64_t table[HOST_PROCESSOR_TABLE_ENTRIES] = {};
  if (!g_kernel || !g_kernel->system_information) return false;
  if (g_kernel->system_information(16, table, HOST_SYSINFO_PROCESSOR) != 0) return false;
  const auto* block = reinterpret_cast<const unsigned char*>(table[HOST_PROCESSOR_BLOCK_ENTRY]);
  if (!block) return false;
  uint32_t usable;
  std::memcpy(&usable, block, sizeof usable);
  if (usable != 0) return false;
  std::memcpy(leaf1_ecx, block + HOST_PROCESSOR_BLOCK_FEATURES, sizeof *leaf1_ecx);
  return true;
}

void find_processor_paths() {
  uint32_t host_ecx = 0;
  if (!host_processor_features(&host_ecx)) host_ecx = 0;
  g_paths = confirmed_paths(host_ecx);
}

const ProcessorPaths& processor_paths() { return g_paths; }

void narrow_processor_paths(const ProcessorPaths& allowed) {
  g_paths.rdrand = g_paths.rdrand && allowed.rdrand;
  g_paths.avx2 = g_paths.avx2 && allowed.avx2;
  g_paths.avx512 = g_paths.avx512 && allowed.avx512;
}

}  // namespace hxnr
