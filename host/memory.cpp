// The reference host's memory: the general, registration and task
// allocators, the varying-text value allocators, and the fault injection
// that refuses chosen fallible requests, as a host out of memory would.
#include <algorithm>
#include <cstdlib>

#include "host/reference_host.h"
#include "host/reference_host_state.h"
#include "host/service_tables.h"

namespace luma::host {

// Blocks handed out here come from Memory::allocate, which enters each pointer in `blocks`; the
// release paths free a pointer only after erasing it from that set, and this destructor frees what
// remains. Requests that may fail go through refuse_fallible first, where the two fault settings
// are used up. The service functions take the host's hold around the counters and the set, while
// the ReferenceHost members at the end read and write the same state without it.
Memory::~Memory() {
  for (void* p : blocks) std::free(p);
}

// Refused requests are counted too. With fail_at 3, two requests pass, the third is refused, and
// fail_at rests at 0, which is off. A refusal by fail_at returns early, so it does not use up one
// of fail_next.
bool Memory::refuse_fallible() {
  ++fallible_requests;
  if (fail_at > 0 && --fail_at == 0) return true;
  if (fail_next > 0) {
    --fail_next;
    return true;
  }
  return false;
}

// `allocations` counts successes only. The block arrives zeroed.
void* Memory::allocate(uint64_t bytes, bool may_fail) {
  if (may_fail && refuse_fallible()) return nullptr;
  void* p = zeroed_block(bytes);
  if (!p) return nullptr;
  blocks.insert(p);
  ++allocations;
  return p;
}

namespace {

void* host_allocate(HostAllocator* allocator, uint64_t bytes, uint32_t flags) {
  HostState& h = active();
  const bool may_fail = flags != HOST_ALLOC_NEVER_FAILS;
  void* p;
  {
    // This scope ends the hold before raise_fatal is called below.
    auto hold = h.hold();
    // Counted before the attempt, so a refused registration request shows here as well.
    if (allocator && allocator->kind == kRegistration) ++h.memory.registration_requests;
    p = h.memory.allocate(bytes, may_fail);
  }
  // Memory promised never to fail is not there: end the call as a host would.
  if (!p && !may_fail) raise_fatal(1016, static_cast<int64_t>(bytes), "out of memory");
  return p;
}

void* value_allocate(HostValueAllocator* allocator, uint64_t bytes, uint32_t) {
  HostState& h = active();
  auto hold = h.hold();
  void* p = h.memory.allocate(bytes, true);
  // The cast relies on `allocator` being the `base` of a CountingValueAllocator, as
  // make_value_allocator returns it.
  if (p && allocator) ++reinterpret_cast<CountingValueAllocator*>(allocator)->allocations;
  return p;
}

void value_release(HostValueAllocator* allocator, void* memory) {
  HostState& h = active();
  if (!memory) return;
  auto hold = h.hold();
  // Any non-null release counts, even of a block that `blocks` does not hold.
  if (allocator) ++reinterpret_cast<CountingValueAllocator*>(allocator)->releases;
  // Only memory this host handed out is freed; anything else is left alone.
  if (h.memory.blocks.erase(memory)) std::free(memory);
}

}  // namespace

const HostMemoryOps kMemoryOps = {host_allocate};
const HostValueAllocatorOps kValueOps = {value_allocate, value_release};

void ReferenceHost::fail_next_allocations(int n) { impl_->memory.fail_next = std::max(n, 0); }
int64_t ReferenceHost::allocations() const { return impl_->memory.allocations; }
// k counts from the next fallible request: 1 refuses that one, and 0 or less turns the setting
// off.
void ReferenceHost::fail_allocation(int64_t k) { impl_->memory.fail_at = std::max<int64_t>(k, 0); }
int64_t ReferenceHost::fallible_requests() const { return impl_->memory.fallible_requests; }
void ReferenceHost::scratch_may_fail(bool may_fail) { impl_->memory.scratch_may_fail = may_fail; }
size_t ReferenceHost::live_blocks() const { return impl_->memory.blocks.size(); }
bool ReferenceHost::owns(const void* block) const {
  return impl_->memory.blocks.count(const_cast<void*>(block)) != 0;
}
int64_t ReferenceHost::registration_allocations() const { return impl_->memory.registration_requests; }
int64_t ReferenceHost::blocks_in_use() const { return static_cast<int64_t>(impl_->memory.blocks.size()); }

void ReferenceHost::discard(HostRoutineArgumentList* list) {
  if (!list) return;
  // The record is freed only if this host allocated it. Both pointers are cleared either way, so a
  // second discard does nothing; the list itself stays the caller's.
  if (list->check_record && impl_->memory.blocks.erase(list->check_record)) std::free(list->check_record);
  list->check_record = nullptr;
  list->task = nullptr;
}

HostValueAllocator* ReferenceHost::make_value_allocator() {
  // The caller gets a pointer into value_allocators, so it must not be used after that element is
  // gone.
  CountingValueAllocator& a = impl_->memory.value_allocators.emplace_back();
  a.base.ops = &kValueOps;
  return &a.base;
}

int64_t ReferenceHost::value_allocations(const HostValueAllocator* allocator) const {
  return allocator ? reinterpret_cast<const CountingValueAllocator*>(allocator)->allocations : 0;
}

int64_t ReferenceHost::value_releases(const HostValueAllocator* allocator) const {
  return allocator ? reinterpret_cast<const CountingValueAllocator*>(allocator)->releases : 0;
}

}  // namespace luma::host
