// The one list of method families. The registry (hxnrselect's names), the
// bulk table, `lumahost methods` and every test that walks the methods read
// it and nothing else.
//
// Adding a method:
//  1. One engine file, hxnr/engines/<family>.cpp: the opening
//     paragraph, named constants, the inline draw and the initializer, and
//     at its end the family's record (hxnr/method_family.h), defined as
//       const MethodFamily families::<family> = method_family(kMethods, kForms);
//     where kMethods gives each method's row, aliases, initializer,
//     advance (hxnr/engine.h; none for a method that repeats nothing) and
//     how its children come (or why it has none), and kForms its bulk forms
//     (hxnr/bulk.h).
//  2. One line in HXNR_METHOD_FAMILIES below.
//  3. One known-answer file, tests/data/known_answers/<family>.txt, taken
//     from the published reference code.
//  4. One row per method in tests/data/descriptors.txt, and one in the
//     children tables of tests/cpp/random_children_test.cpp and
//     docs/distributed.md.
// Every suite then covers the method: the contract suite, the known
// answers, the registry's tests, the bulk forms, the routines' sweeps and
// lumahost. Where the published code can run inside the tests, a row of
// the known-sequence table in tests/unit/method_contract_test.cpp checks
// every slot against it as well.
#pragma once

#include "hxnr/method_family.h"

// Every family, in the order listings show them; a family is added by a
// line above the last, which ends the list.
#define HXNR_METHOD_FAMILIES(FAMILY) \
  FAMILY(mt32)                       \
  FAMILY(mt64)                       \
  FAMILY(threefry2x)                 \
  FAMILY(threefry4x64)               \
  FAMILY(xorshift64star)             \
  FAMILY(xorshift128plus)            \
  FAMILY(xorshift1024)               \
  FAMILY(xorgens)                    \
  FAMILY(pcg)                        \
  FAMILY(mh3)                        \
  FAMILY(subkey)                     \
  FAMILY(ranuni)                     \
  FAMILY(rdrand)                     \
  /* end of the list */

namespace hxnr {

namespace families {
#define HXNR_DECLARE_FAMILY(family) extern const MethodFamily family;
HXNR_METHOD_FAMILIES(HXNR_DECLARE_FAMILY)
#undef HXNR_DECLARE_FAMILY
}  // namespace families

#define HXNR_FAMILY_ADDRESS(family) &families::family,
inline constexpr const MethodFamily* kMethodFamilies[] = {
    HXNR_METHOD_FAMILIES(HXNR_FAMILY_ADDRESS)};
#undef HXNR_FAMILY_ADDRESS

// The system's default: installed when neither a name nor the setting asks
// for a method, and in place of every request that cannot be met.
inline constexpr char kDefaultMethod[] = "MTHYBRID";

// Calls visit(method) for every method, family by family in list order.
template <class Visit>
void for_each_method(Visit visit) {
  for (const MethodFamily* family : kMethodFamilies)
    for (const MethodEntry& method : family->methods) visit(method);
}

// Calls visit(name, method) for every accepted name: each method's own
// name, then its aliases.
template <class Visit>
void for_each_method_name(Visit visit) {
  for_each_method([&](const MethodEntry& method) {
    method.for_each_name([&](const char* name) { visit(name, method); });
  });
}

}  // namespace hxnr
