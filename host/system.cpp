// The reference host's clock and system information (the answers the
// standalone services share, host/system_information.h), its identity
// record, and the math library's error hook, with what tests change in
// them: hidden processor features and a frozen clock.
#include <unistd.h>

#include "host/reference_host.h"
#include "host/reference_host_state.h"

namespace luma::host {

SystemInformation::SystemInformation() {
  identity.identity = static_cast<uint64_t>(getpid());
  fill_processor_block();
}

void SystemInformation::fill_processor_block() {
  host::fill_processor_block(processor_block, (rdrand_hidden ? kRdrandFeature : 0u) |
                                                  (vector_hidden ? kVectorFeatures : 0u));
}

uint32_t system_information(int64_t, void* buffer, uint32_t selector) {
  HostState& h = active();
  const double clock = h.system.clock_frozen ? h.system.frozen_reading : clock_seconds();
  return answer_system_information(buffer, selector, clock, h.system.processor_block);
}

const HostIdentityRecord* identity() { return &active().system.identity; }

namespace {

void math_error(void*) {
  HostState& h = active();
  auto hold = h.hold();
  ++h.system.math_errors;
}

}  // namespace

const HostMathOps kMathOps = {math_error};

void ReferenceHost::hide_rdrand(bool hidden) {
  impl_->system.rdrand_hidden = hidden;
  impl_->system.fill_processor_block();
}
void ReferenceHost::hide_vector_features(bool hidden) {
  impl_->system.vector_hidden = hidden;
  impl_->system.fill_processor_block();
}
void ReferenceHost::freeze_clock(bool frozen) {
  impl_->system.clock_frozen = frozen;
  if (frozen) impl_->system.frozen_reading = clock_seconds();
}
int64_t ReferenceHost::math_errors() const { return impl_->system.math_errors; }

}  // namespace luma::host
