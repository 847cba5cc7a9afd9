// The record of one engine's draw slots and their bulk forms, which a
// family's record lists and the bulk table (hxnr/bulk.h) indexes.
#pragma once

#include <cstdint>

#include "hxnr/descriptor.h"

namespace hxnr {

using BulkFill = void (*)(void* state, void* out, int64_t count);

// A uniform slot and its bulk form.
struct BulkConversion {
  hxnrUniformSlot slot;
  BulkFill fill;
};
// The conversions beyond the default uniform a method can have: the 53-
// and 64-bit families and uniform_full, or the 32-bit family, or both.
inline constexpr int kMostConversions = 16;

// The slots of one engine (one code path of it) and their bulk forms: the
// uniforms the stream can draw (the descriptor's default and the method's
// own, where it has one), and every other conversion the engine fills.
struct BulkForms {
  hxnrNext32Slot next32;
  BulkFill words32;
  hxnrNext64Slot next64;
  BulkFill words64;
  hxnrUniformSlot uniform;
  BulkFill uniforms;
  hxnrUniformSlot native;
  BulkFill natives;
  BulkConversion conversions[kMostConversions];  // the unused ones null
};

}  // namespace hxnr
