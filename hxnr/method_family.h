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
  const char* refusal = nullptr;  // why a refusing method has none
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
  // True when the advance has no shortcut and takes every word as a draw
  // would (refusing more than kMostSteppedWords): a caller that starts many
  // parts far along such a stream takes their states from one pass instead.
  bool advance_steps = false;
  // Null: the method draws from every working state it can hold. Otherwise
  // whether it can draw from this one: false for a state its recurrence is
  // stuck in (all zeros, a fixed point), from which every output would be
  // the same. Loading bytes into a stream and restoring a working state
  // refuse such a state (hxnr::check_state in hxnr/stream.h).
  bool (*usable_state)(const void* state) = nullptr;
  // 0: the method's values fill its native words. Otherwise how many low
  // bits of each word they fill, the bits above always 0 (RANUNI's 31):
  // what a test of its words reads by default.
  int value_bits = 0;
  // How its children come; a method that gives none says why (checked as
  // the record compiles). docs/distributed.md says why each way keeps them
  // independent.
  Children children = {};
  // Null: a generator of variates built on the method's words (numpy's
  // Generator) can take them. Otherwise why not, as a sentence that follows
  // the method's name.
  const char* generator_refusal = nullptr;
  // Null: a generator that takes only the stream's uniforms (R's generator,
  // which makes its integers from their bits) can draw from it. Otherwise
  // why not, as a sentence that follows the method's name.
  const char* uniform_generator_refusal = nullptr;
  // Null: the method is for new work. Otherwise why not, and what to use
  // instead; the listings and the docs give it beside the method.
  const char* not_for_new_work = nullptr;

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
void a_method_that_gives_no_children_says_why();
void jump_children_need_an_advance_that_jumps();
void a_method_whose_draws_can_fail_needs_both_the_check_and_the_clearing();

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

// A family's record, checked while it compiles: a badly formed name, a
// method without an initializer, a refusal of children without its reason,
// or facts that contradict each other stop the build of its engine file.
template <size_t Methods, size_t Forms>
consteval MethodFamily method_family(const MethodEntry (&methods)[Methods],
                                     const BulkForms (&forms)[Forms]) {
  for (const MethodEntry& m : methods) {
    // A null row stops the build too: reading through it is no constant.
    if (!m.initializer || !family_check::well_formed(m.row->name))
      family_check::a_method_needs_a_row_a_well_formed_name_and_an_initializer();
    for (const char* alias : m.aliases)
      if (alias && !family_check::well_formed(alias)) family_check::a_method_alias_is_badly_formed();
    if (m.children.by == ChildrenBy::kRefused && !m.children.refusal)
      family_check::a_method_that_gives_no_children_says_why();
    if (m.children.by == ChildrenBy::kJump && m.advance_steps)
      family_check::jump_children_need_an_advance_that_jumps();
    // (An advance's presence is checked by the tests: the address of an
    // engine's advance, a template, is no constant under every build.)
    if (!m.draws_failed != !m.clear_draw_failure)
      family_check::a_method_whose_draws_can_fail_needs_both_the_check_and_the_clearing();
  }
  return {methods, forms};
}

}  // namespace hxnr
