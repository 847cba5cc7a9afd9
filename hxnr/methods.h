// The one list of method families. The registry (hxnrselect's names), the
// bulk table, `lumahost methods` and every test that walks the methods read
// it and nothing else; every fact about a method is on its record, so that
// no other code names a method.
//
// Adding a method takes these places, and no others. Leaving one out fails
// the test named beside it, with the method and the place in its message.
//  1. Its engine file, hxnr/engines/<family>.cpp: the opening paragraph,
//     named constants, the inline draw and the initializer, and at its end
//     the family's record (hxnr/method_family.h), defined as
//       const MethodFamily families::<family> = method_family(kMethods, kForms);
//     where kMethods gives each method its row, aliases and initializer;
//     its advance (hxnr/engine.h; none for a method that repeats nothing)
//     and whether that advance steps every word; how its children come, or
//     why it gives none; why numpy's and R's generators cannot take its
//     words, where they cannot; why it is not for new work and what to use
//     instead, where it is not. kForms gives its bulk forms (hxnr/bulk.h).
//     A record that contradicts itself stops the build of the file; what a
//     record says is checked against the method's streams by
//     tests/cpp/random_stream_test.cpp (MethodRecord).
//  2. Its family's line in HXNR_METHOD_FAMILIES below.
//  3. Its known-answer file, tests/data/known_answers/<family>.txt, taken
//     from the published reference code (tests/unit/known_answers_test.cpp).
//  4. Its row in tests/data/descriptors.txt
//     (tests/unit/method_contract_test.cpp).
//  5. The tables that keep a row for each method, in words or numbers no
//     record can give (tests/unit/method_guide_test.cpp):
//     - a golden RANDPERM or RANDPERK result in tests/data/routines_golden.txt,
//       for a method that repeats its sequence;
//     - its row of the children tables, kEveryMethod in
//       tests/cpp/random_children_test.cpp and the table of
//       docs/distributed.md;
//     - its row of the methods table of README.md, whose count of methods
//       in words follows the registry's;
//     - in docs/methods.md, its section (a "###" heading naming it), and
//       its rows of the speed table and of the advance table;
//     - its row of the quality table of docs/quality.md, which
//       scripts/quality.sh writes (its long batteries' results and what the
//       algorithm is known to fail are recorded in that script);
//     - in docs/user-guide.md, its place in the list of the methods that
//       take no counter or in the list of those whose key and counter share
//       a word, where it is one of them.
// Every suite then covers the method: the contract suite, the known
// answers, the registry's tests, the bulk forms, the routines' sweeps, the
// C++ package, Python and lumahost. Where the published code can run inside
// the tests, a row of the known-sequence table in
// tests/unit/method_contract_test.cpp checks every slot against it as well,
// and a benchmark beside its published peer belongs in bench/ (its results
// in docs/performance.md); tests/data/method_names.txt holds the published
// names only, and a method added since needs no row there.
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
