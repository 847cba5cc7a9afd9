// The stream behind a lumashuf.BitGenerator: a lumashuf::Stream and numpy's
// bitgen_t record over it, both at a fixed address for the life of the
// Python object (numpy's Generator copies the record and calls the library's
// slots through it directly).
#pragma once

#include <lumashuf/random.hpp>
#include <numpy/random/bitgen.h>

namespace lumashuf::python {

struct BitStream {
  explicit BitStream(Stream made);
  BitStream(const BitStream&) = delete;
  BitStream& operator=(const BitStream&) = delete;

  Stream stream;
  bitgen_t bitgen{};
};

}  // namespace lumashuf::python
