// Working memory for the length of one library operation, from the host's
// scratch arena: the mark is taken when a Scratch is made and everything
// taken through it goes back when it ends.
#pragma once

#include <cstdint>

#include "interface/host.h"

namespace hxnr {

class Scratch {
 public:
  Scratch() : mark_(lumashuf::host_run().scratch_mark()) {}
  ~Scratch() { lumashuf::host_run().scratch_release(mark_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // `count` values of T (8-byte aligned, not cleared), or null when the
  // host has no memory for them.
  template <class T>
  T* take(uint64_t count) {
    static_assert(alignof(T) <= 8);
    return static_cast<T*>(lumashuf::host_run().scratch_allocate(count * sizeof(T)));
  }

 private:
  uint64_t mark_;
};

}  // namespace hxnr
