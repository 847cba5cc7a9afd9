// The generator descriptor: one record per installed method, its fields and
// the 35 slots through which the stream seeds, keys, dumps and draws from a
// method's state without knowing which method it is. A method's initializer
// fills every field and slot in one place (see hxnr/engines/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hxnr {

// Flag bits of hxnrDescriptor::flags.
inline constexpr uint32_t kFlagAnnounceDescription = 0x1;
inline constexpr uint32_t kFlagDeterministic = 0x2;
inline constexpr uint32_t kFlagLoadable = 0x4;
inline constexpr uint32_t kFlagSeed32 = 0x8;
inline constexpr uint32_t kFlagSeed64 = 0x10;
inline constexpr uint32_t kFlagKey32 = 0x20;
inline constexpr uint32_t kFlagKey64 = 0x40;
inline constexpr uint32_t kFlagSubstream32 = 0x80;
inline constexpr uint32_t kFlagSubstream64 = 0x100;
inline constexpr uint32_t kFlagPosition32 = 0x200;
inline constexpr uint32_t kFlagPosition64 = 0x400;
inline constexpr uint32_t kFlagNative32 = 0x800;
inline constexpr uint32_t kFlagNative64 = 0x1000;
inline constexpr uint32_t kFlagTwisterOrHardware = 0x2000;

inline constexpr uint32_t kFlagTakesSeed = kFlagSeed32 | kFlagSeed64;
inline constexpr uint32_t kFlagTakesKey = kFlagKey32 | kFlagKey64;
inline constexpr uint32_t kFlagTakesSubstream = kFlagSubstream32 | kFlagSubstream64;

// load_state options.
inline constexpr int32_t kLoadCopyOnly = 1;
inline constexpr int32_t kLoadReplicate = 2;

inline constexpr int32_t kNameCapacity = 16;
inline constexpr int32_t kDescriptionCapacity = 64;

}  // namespace hxnr

extern "C" {

// Slot signatures. Every slot but state_size takes the method's state first.
typedef int64_t (*hxnrStateSizeSlot)(void);
typedef void (*hxnrPrintSlot)(void* state, int32_t count);
typedef int32_t (*hxnrLoadSlot)(void* state, const void* bytes, int32_t length, int32_t options);
typedef int32_t (*hxnrSeed32Slot)(void* state, uint32_t value);
typedef int32_t (*hxnrSeed64Slot)(void* state, uint64_t value);
typedef int32_t (*hxnrSeedRealSlot)(void* state, double value);
typedef void (*hxnrPosition32Slot)(void* state, uint32_t position);
typedef void (*hxnrPosition64Slot)(void* state, uint64_t position);
typedef uint32_t (*hxnrNext32Slot)(void* state);
typedef uint64_t (*hxnrNext64Slot)(void* state);
typedef double (*hxnrUniformSlot)(void* state);

struct hxnrDescriptor {
  int32_t name_capacity;         // always 16
  int32_t description_capacity;  // always 64
  char name[16];                 // canonical name, NUL-terminated
  char description[64];          // readable description; empty for RANUNI
  char16_t wide_name[16];        // name in UTF-16 (selection writes the request here first)
  uint64_t state_bytes;          // bytes load_state fills; 0 when not loadable
  int32_t state_bits;            // 8 * state_bytes
  int32_t seed_bits;             // 64, 32, 31 or 0; above 32 selects the 64-bit slots
  uint32_t flags;                // hxnr::kFlag* bits
  uint32_t reserved;
  uint64_t max_seed;
  uint64_t max_key;              // 0: takes no key

  // Size in bytes of the whole working state; issues 0x8C7FE852 (severity 1).
  hxnrStateSizeSlot state_size;
  // Dump of the first min(count, W) 32- or 64-bit words through message print.
  hxnrPrintSlot print_state32;
  hxnrPrintSlot print_state64;
  // Fills the loadable state from bytes; returns 0..4, or -1 when not loadable.
  hxnrLoadSlot load_state;
  // Seeding; 0 asks for an automatic seed. Results are counts no caller reads.
  hxnrSeed32Slot seed32;
  hxnrSeed64Slot seed64;
  hxnrSeedRealSlot seed_real;
  // Keys mix into the seeded state; 0 changes nothing.
  hxnrSeed32Slot key32;
  hxnrSeed64Slot key64;
  hxnrSeedRealSlot key_real;
  // The stream's counter (flags 0x80 / 0x100); 0 changes nothing.
  hxnrSeed32Slot substream32;
  hxnrSeed64Slot substream64;
  // Counter-based methods only: move to a position of the output sequence.
  hxnrPosition32Slot set_position32;
  hxnrPosition64Slot set_position64;
  // Native draws; 64-bit methods give the high half in next32, 32-bit methods
  // join two draws in next64 (first draw high).
  hxnrNext32Slot next32;
  hxnrNext64Slot next64;
  // The default uniform in (0,1): u64_open_reject or u32_open_reject.
  hxnrUniformSlot uniform;
  // Method-specific uniform; when present the stream draws it instead of uniform.
  hxnrUniformSlot uniform_native;
  // The plain scaled output: u64_closed or u32_closed_open.
  hxnrUniformSlot uniform_scaled;
  hxnrUniformSlot u32_open_reject;
  hxnrUniformSlot u32_open_mid;
  hxnrUniformSlot u32_open_closed;
  hxnrUniformSlot u32_closed_open;
  hxnrUniformSlot u32_closed;
  hxnrUniformSlot u53_open_reject;
  hxnrUniformSlot u53_open_odd;
  hxnrUniformSlot u53_open_closed;
  hxnrUniformSlot u53_closed_open;
  hxnrUniformSlot u53_closed;
  hxnrUniformSlot u64_open_reject;
  hxnrUniformSlot u64_open_odd;
  hxnrUniformSlot u64_open_closed;
  hxnrUniformSlot u64_closed_open;
  hxnrUniformSlot u64_closed;
  hxnrUniformSlot uniform_full;
};

}  // extern "C"

static_assert(offsetof(hxnrDescriptor, name) == 8);
static_assert(offsetof(hxnrDescriptor, description) == 24);
static_assert(offsetof(hxnrDescriptor, wide_name) == 88);
static_assert(offsetof(hxnrDescriptor, state_bytes) == 120);
static_assert(offsetof(hxnrDescriptor, seed_bits) == 132);
static_assert(offsetof(hxnrDescriptor, flags) == 136);
static_assert(offsetof(hxnrDescriptor, max_seed) == 144);
static_assert(offsetof(hxnrDescriptor, max_key) == 152);
static_assert(offsetof(hxnrDescriptor, state_size) == 160);
static_assert(offsetof(hxnrDescriptor, uniform) == 160 + 16 * 8);
static_assert(offsetof(hxnrDescriptor, uniform_full) == 160 + 34 * 8);
static_assert(sizeof(hxnrDescriptor) == 160 + 35 * 8);

namespace hxnr {

// The initializer's common steps: clear everything, set the capacities, copy
// the name (cut to 15) into name and wide_name and the description (cut to
// 63), then issue 0x8C7FE851 at severity 1 with the description (or the name
// when the description is empty).
void descriptor_begin(hxnrDescriptor* d, const char* name, const char* description);

// An engine's initializer.
using Initializer = void (*)(hxnrDescriptor* d);

// The uniform slots by name, with the interval each promises and the value
// each gives on a generator whose every output is 0 (the rejecting forms
// after their bounded redraws). The three default slots depend on the
// method's width and have no such value of their own.
enum class UniformFamily : uint8_t { kDefault, k32, k64 };
struct UniformSlotName {
  const char* name;
  hxnrUniformSlot hxnrDescriptor::*slot;
  UniformFamily family;
  bool zero_allowed;  // the interval is closed at 0
  bool one_allowed;   // the interval is closed at 1
  double zero_draw;
};
inline constexpr UniformSlotName kUniformSlots[] = {
    {"uniform", &hxnrDescriptor::uniform, UniformFamily::kDefault, false, false, 0},
    {"uniform_native", &hxnrDescriptor::uniform_native, UniformFamily::kDefault, false, false, 0},
    // [0,1) over 32-bit outputs, [0,1] over 64-bit ones.
    {"uniform_scaled", &hxnrDescriptor::uniform_scaled, UniformFamily::kDefault, true, true, 0},
    {"u32_open_reject", &hxnrDescriptor::u32_open_reject, UniformFamily::k32, false, false, 0.0},
    {"u32_open_mid", &hxnrDescriptor::u32_open_mid, UniformFamily::k32, false, false, 0x1p-33},
    {"u32_open_closed", &hxnrDescriptor::u32_open_closed, UniformFamily::k32, false, true, 0x1p-32},
    {"u32_closed_open", &hxnrDescriptor::u32_closed_open, UniformFamily::k32, true, false, 0.0},
    {"u32_closed", &hxnrDescriptor::u32_closed, UniformFamily::k32, true, true, 0.0},
    {"u53_open_reject", &hxnrDescriptor::u53_open_reject, UniformFamily::k64, false, false, 0.0},
    {"u53_open_odd", &hxnrDescriptor::u53_open_odd, UniformFamily::k64, false, false, 0x1p-53},
    {"u53_open_closed", &hxnrDescriptor::u53_open_closed, UniformFamily::k64, false, true, 0x1p-53},
    {"u53_closed_open", &hxnrDescriptor::u53_closed_open, UniformFamily::k64, true, false, 0.0},
    {"u53_closed", &hxnrDescriptor::u53_closed, UniformFamily::k64, true, true, 0.0},
    // After its bounded redraws u64_open_reject gives the smallest nonzero output's value.
    {"u64_open_reject", &hxnrDescriptor::u64_open_reject, UniformFamily::k64, false, false, 0x1p-64},
    {"u64_open_odd", &hxnrDescriptor::u64_open_odd, UniformFamily::k64, false, false, 0x1p-64},
    {"u64_open_closed", &hxnrDescriptor::u64_open_closed, UniformFamily::k64, false, true, 0x1p-64},
    {"u64_closed_open", &hxnrDescriptor::u64_closed_open, UniformFamily::k64, true, false, 0.0},
    {"u64_closed", &hxnrDescriptor::u64_closed, UniformFamily::k64, true, true, 0.0},
    {"uniform_full", &hxnrDescriptor::uniform_full, UniformFamily::k64, false, true, 0.0},
};

// The row of the uniform slot called `name`, or null.
const UniformSlotName* find_uniform_slot(const char* name);

}  // namespace hxnr
