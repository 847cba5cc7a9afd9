// The record each engine file gives of its method family: every method it
// installs, with the names that select it, and the bulk forms of its draws.
// The registry, the bulk table and every listing of methods read these
// records through the one list of hxnr/methods.h and nothing else.
//
// A per-method operation that callers outside the descriptor need is one
// more field of MethodEntry with a null default: the families that have it
// set it in their record, and no list elsewhere changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hxnr/bulk_forms.h"
#include "hxnr/descriptor.h"
#include "hxnr/method.h"

namespace hxnr {

// Accepted names are compared whole after case folding, so a name of 16
// characters or more could never match (selection refuses such requests).
inline constexpr int kMaxNameLength = 15;
inline constexpr int kMaxAliases = 6;

// How a stream of the method gives children: streams independent of it and
// of each other, child j the same for the same parent (a caller's spawn).
enum class ChildrenBy : uint8_t {
  kRefused,  // none, for the reason the record gives
  kCounter,  // child j: the parent's seed and key, its counter + j
  kJump,     // child j: the parent's seed, 2^64 j native words on
};
struct Children {
  ChildrenBy by = ChildrenBy::kRefused;
  const char* refusal = nullptr;  // why a refusing method has none; null: no reason known
};

// One method: what it installs, the names that select it, and whether this
// processor can run it.
struct MethodEntry {
  const MethodRow* row;  // the descriptor values; row->name is the canonical name
  const char* aliases[kMaxAliases] = {};  // further accepted names; the unused ones null
  Initializer initializer = nullptr;
  // Null: every processor runs the method. Otherwise asked at each
  // selection; a method that cannot run is replaced by the default one.
  int (*available)() = nullptr;
  // Null: the method's draws cannot fail. Otherwise whether a draw got no
  // number since the mark it leaves in the state was last cleared, and the
  // clearing (a stream's state starts cleared at every initialisation).
  bool (*draws_failed)(const void* state) = nullptr;
  void (*clear_draw_failure)(void* state) = nullptr;
  // Null: a stream of the method cannot be advanced (it repeats no
  // sequence). Otherwise moves a state of the method `words` native words
  // on, exactly as that many draws would, and returns a status; a failed
  // advance changes nothing (hxnr/advance.h, hxnr/engine.h).
  uint32_t (*advance)(void* state, uint64_t words) = nullptr;
  // Null: the method draws from every working state it can hold. Otherwise
  // whether it can draw from this one: false for a state its recurrence is
  // stuck in (all zeros, a fixed point), from which every output would be
  // the same. Loading bytes into a stream and restoring a working state
  // refuse such a state (hxnr::check_state in hxnr/stream.h).
  bool (*usable_state)(const void* state) = nullptr;
  // Refused unless the family says how its children come (docs/distributed.md
  // says why each way keeps them independent).
  Children children = {};

  const char* name() const { return row->name; }
  // The canonical name first, then the aliases in their order.
  template <class Visit>
  void for_each_name(Visit visit) const {
    visit(row->name);
    for (const char* alias : aliases)
      if (alias) visit(alias);
  }
};

struct MethodFamily {
  std::span<const MethodEntry> methods;
  std::span<const BulkForms> bulk_forms;  // one entry per engine and code path
};

// The usable states of a method whose one stuck state is all zeros: those
// with a bit set among the `Bytes` bytes at `Offset` of the working state.
template <size_t Offset, size_t Bytes>
bool any_bit_set(const void* state) {
  const auto* bytes = static_cast<const unsigned char*>(state) + Offset;
  unsigned char any = 0;
  for (size_t i = 0; i < Bytes; ++i) any |= bytes[i];
  return any != 0;
}

namespace family_check {
// Not constant expressions: reaching one while a record compiles stops the
// build there, with the function's name as the message.
void a_method_needs_a_row_a_well_formed_name_and_an_initializer();
void a_method_alias_is_badly_formed();

// Upper-case letters and digits, a letter first, at most kMaxNameLength:
// what the registry can match and what a descriptor's name can hold.
consteval bool well_formed(const char* name) {
  if (!name || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  int n = 0;
  for (; name[n]; ++n) {
    const char c = name[n];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return n <= kMaxNameLength;
}
}  // namespace family_check

// A family's record, its names checked while it compiles: a badly formed
// name or a method without an initializer stops the build of its engine
// file.
template <size_t Methods, size_t Forms>
consteval MethodFamily method_family(const MethodEntry (&methods)[Methods],
                                     const BulkForms (&forms)[Forms]) {
  for (const MethodEntry& m : methods) {
    // A null row stops the build too: reading through it is no constant.
    if (!m.initializer || !family_check::well_formed(m.row->name))
      family_check::a_method_needs_a_row_a_well_formed_name_and_an_initializer();
    for (const char* alias : m.aliases)
      if (alias && !family_check::well_formed(alias)) family_check::a_method_alias_is_badly_formed();
  }
  return {methods, forms};
}

}  // namespace hxnr
