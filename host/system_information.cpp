// The clock, the time record and the processor block of the hosts.
#include "host/system_information.h"

#include <cpuid.h>
#include <time.h>

#include <cstring>

#include "host/catalogue.h"
#include "interface/host_api.h"

namespace luma::host {

// Answers system information requests by copying a fixed-size record into the caller's buffer. The
// clock reading and processor block arrive as arguments, so the block must be filled by
// fill_processor_block first.
double clock_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void fill_processor_block(unsigned char (&block)[kProcessorBlockBytes], uint32_t hidden) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) ecx = 0;
  // Each bit set in hidden reads as an absent CPU feature; 0x40000000 hides RDRAND, 0 hides
  // nothing.
  ecx &= ~hidden;
  std::memset(block, 0, sizeof block);
  std::memcpy(block + HOST_PROCESSOR_BLOCK_FEATURES, &ecx, sizeof ecx);
}

// The buffer must have room for the selected record, as no size is passed; an unknown selector
// leaves it untouched.
uint32_t answer_system_information(void* buffer, uint32_t selector, double clock,
                                   const unsigned char* processor_block) {
  if (!buffer) return kHostStatusInvalid;
  switch (selector) {
    case HOST_SYSINFO_CLOCK: {
      const double reading[2] = {clock, 0.0};
      std::memcpy(buffer, reading, sizeof reading);
      return 0;
    }
    case HOST_SYSINFO_TIME: {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      uint64_t record[HOST_TIME_RECORD_WORDS] = {};
      record[0] = static_cast<uint64_t>(now.tv_sec);
      record[1] = static_cast<uint64_t>(now.tv_nsec);
      // The whole time in nanoseconds: 2 s and 5 ns give 2000000005. Words 2 to 4 stay zero.
      record[5] = record[0] * 1000000000u + record[1];
      std::memcpy(buffer, record, sizeof record);
      return 0;
    }
    case HOST_SYSINFO_PROCESSOR: {
      uint64_t table[HOST_PROCESSOR_TABLE_ENTRIES] = {};
      table[0] = HOST_PROCESSOR_TABLE_ENTRIES;
      // Only the block's address is stored, so the block must outlive every use of the table.
      table[HOST_PROCESSOR_BLOCK_ENTRY] = reinterpret_cast<uint64_t>(processor_block);
      std::memcpy(buffer, table, sizeof table);
      return 0;
    }
    default:
      return kHostStatusUnknown;
  }
}

}  // namespace luma::host
