// The record of one engine's draw slots and their bulk forms, which a
// family's record lists and the bulk table (hxnr/bulk.h) indexes.
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"

namespace hxnr {

using BulkFill = void (*)(void* state, void* out, int64_t count);

// The slots of one engine (one code path of it) and their bulk forms. The
// uniforms are the two the stream can draw: the descriptor's default and
// the method's own, where it has one.
struct BulkForms {
  hxnrNext32Slot next32;
  BulkFill words32;
  hxnrNext64Slot next64;
  BulkFill words64;
  hxnrUniformSlot uniform;
  BulkFill uniforms;
  hxnrUniformSlot native;
  BulkFill natives;
};

}  // namespace hxnr
