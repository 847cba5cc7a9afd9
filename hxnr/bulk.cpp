// The table from slots to their bulk forms, indexed by the slot's address;
// filled at load with the forms of every family (hxnr/registry.cpp reads
// the one list for it).
#include "hxnr/bulk.h"

#include <cstddef>

namespace hxnr {
namespace {

// Open addressing over a power-of-two table, kept at most a quarter full:
// a slot beyond that keeps no bulk form and is called once per value (the
// contract suite names it), so that a longer list can never make a search
// run for ever.
constexpr size_t kTableSize = 2048;
constexpr size_t kMostEntries = kTableSize / 4;
struct Entry {
  uintptr_t slot;
  BulkFill fill;
};
Entry g_table[kTableSize];
size_t g_entries = 0;

size_t home_of(uintptr_t slot) {
  return static_cast<size_t>((slot * 0x9E3779B97F4A7C15ull) >> 55) & (kTableSize - 1);
}

template <class Slot>
void add(Slot slot, BulkFill fill) {
  if (!slot || !fill) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(slot);
  size_t i = home_of(key);
  // Ends: the table is never more than a quarter full.
  while (g_table[i].slot != 0 && g_table[i].slot != key) i = (i + 1) & (kTableSize - 1);
  if (g_table[i].slot == 0) {
    if (g_entries == kMostEntries) return;
    ++g_entries;
  }
  g_table[i] = {key, fill};
}

template <class Slot>
BulkFill find(Slot slot) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(slot);
  for (size_t i = home_of(key);; i = (i + 1) & (kTableSize - 1)) {  // ends at an empty entry
    if (g_table[i].slot == key) return g_table[i].fill;
    if (g_table[i].slot == 0) return nullptr;
  }
}

}  // namespace

uint64_t g_bulk_forms_generation = 0;

void clear_bulk_forms() {
  for (Entry& e : g_table) e = {};
  g_entries = 0;
  ++g_bulk_forms_generation;
}

void add_bulk_forms(const BulkForms& f) {
  add(f.next32, f.words32);
  add(f.next64, f.words64);
  add(f.uniform, f.uniforms);
  add(f.native, f.natives);
  for (const BulkConversion& c : f.conversions) add(c.slot, c.fill);
}

BulkFill bulk_form_of(hxnrNext32Slot slot) { return find(slot); }
BulkFill bulk_form_of(hxnrNext64Slot slot) { return find(slot); }
BulkFill bulk_form_of(hxnrUniformSlot slot) { return find(slot); }

}  // namespace hxnr
