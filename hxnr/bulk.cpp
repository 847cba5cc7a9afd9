// The table from slots to their bulk forms: every engine family's forms,
// indexed at load by the slot's address.
#include "hxnr/bulk.h"

#include <cstddef>

#include "hxnr/engines/engines.h"

namespace hxnr {
namespace {

const BulkFormList* const kFamilies[] = {
    &kBulkMt32,    &kBulkMt64,   &kBulkThreefry4x64, &kBulkThreefry2x, &kBulkPcg,
    &kBulkXor64,   &kBulkXor128, &kBulkXor1024,      &kBulkXorgens,    &kBulkMh3,
    &kBulkSubkey,  &kBulkRanuni, &kBulkRdrand,
};

// Open addressing over a power-of-two table, at most a quarter full.
constexpr size_t kTableSize = 512;
struct Entry {
  uintptr_t slot;
  BulkFill fill;
  AdvanceForm advance;
};
Entry g_table[kTableSize];

size_t home_of(uintptr_t slot) {
  return static_cast<size_t>((slot * 0x9E3779B97F4A7C15ull) >> 55) & (kTableSize - 1);
}

template <class Slot>
void add(Slot slot, BulkFill fill, AdvanceForm advance = nullptr) {
  if (!slot || !fill) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(slot);
  size_t i = home_of(key);
  // Ends: the table is never more than a quarter full.
  while (g_table[i].slot != 0 && g_table[i].slot != key) i = (i + 1) & (kTableSize - 1);
  g_table[i] = {key, fill, advance};
}

template <class Slot>
const Entry* find(Slot slot) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(slot);
  for (size_t i = home_of(key);; i = (i + 1) & (kTableSize - 1)) {  // ends at an empty entry
    if (g_table[i].slot == key) return &g_table[i];
    if (g_table[i].slot == 0) return nullptr;
  }
}

template <class Slot>
BulkFill fill_of(Slot slot) {
  const Entry* e = find(slot);
  return e ? e->fill : nullptr;
}

template <class Slot>
AdvanceForm advance_of(Slot slot) {
  const Entry* e = find(slot);
  return e ? e->advance : nullptr;
}

}  // namespace

// The advances stay: a jump is no bulk form of a slot a caller could take instead.
void clear_bulk_forms() {
  for (Entry& e : g_table) e.fill = nullptr;
}

void index_bulk_forms() {
  for (Entry& e : g_table) e = {};
  for (const BulkFormList* family : kFamilies) {
    for (int j = 0; j < family->count; ++j) {
      const BulkForms& f = family->forms[j];
      add(f.next32, f.words32, f.advance);
      add(f.next64, f.words64, f.advance);
      add(f.uniform, f.uniforms);
      add(f.native, f.natives);
    }
  }
}

BulkFill bulk_form_of(hxnrNext32Slot slot) { return fill_of(slot); }
BulkFill bulk_form_of(hxnrNext64Slot slot) { return fill_of(slot); }
BulkFill bulk_form_of(hxnrUniformSlot slot) { return fill_of(slot); }
AdvanceForm advance_form_of(hxnrNext32Slot slot) { return advance_of(slot); }
AdvanceForm advance_form_of(hxnrNext64Slot slot) { return advance_of(slot); }

}  // namespace hxnr
