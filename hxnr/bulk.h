// Bulk draws: many values of one slot in one call, for the callers that draw
// long runs (the permutation routines, the stream writer). Each engine's
// bulk forms are instantiated over the same inline draw as its slots, so
// they give exactly the values, in the order and number, that calling the
// slot once per value gives; the indirect call per value is what goes.
//
// An engine may have its own block forms, used here when present:
//   static void fill32(State&, uint32_t* out, int64_t count);
//   static void fill64(State&, uint64_t* out, int64_t count);
// each bound to give exactly what `count` calls of draw32 / draw64 give.
//
// Callers know only slots: a table built at load maps a slot pointer to its
// bulk form, and a slot that has none is called once per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "hxnr/bulk_forms.h"
#include "hxnr/descriptor.h"
#include "hxnr/engine.h"

namespace hxnr {

// A small state is worked on in a local copy, which the compiler keeps in
// registers across a run, and stored back once at its end; a large one in
// place.
inline constexpr size_t kLocalStateBytes = 64;

template <class E>
inline constexpr bool kStateCopied = sizeof(typename E::State) <= kLocalStateBytes &&
                                     std::is_trivially_copyable_v<typename E::State>;

template <class E, class Run>
[[gnu::always_inline]] inline void on_state(void* state, Run run) {
  using State = typename E::State;
  State& s = engine_state<E>(state);
  if constexpr (kStateCopied<E>) {
    State local = s;
    run(local);
    s = local;
  } else {
    run(s);
  }
}

// Words of a state in place go to the caller's buffer through a local one,
// so that the compiler knows the buffer never aliases the state; a copied
// state cannot alias it, and its words are stored straight into the buffer.
inline constexpr int64_t kBulkChunk = 128;

template <class E, class Word, Word (*Next)(void*)>
void fill_words(void* state, Word* out, int64_t count) {
  on_state<E>(state, [&](typename E::State& s) __attribute__((always_inline)) {
    if constexpr (kStateCopied<E>) {
      for (int64_t i = 0; i < count; ++i) out[i] = Next(&s);
    } else {
      Word local[kBulkChunk];
      while (count > 0) {
        const int64_t n = count < kBulkChunk ? count : kBulkChunk;
        for (int64_t i = 0; i < n; ++i) local[i] = Next(&s);
        std::memcpy(out, local, sizeof(Word) * static_cast<size_t>(n));
        out += n;
        count -= n;
      }
    }
  });
}

template <class E>
concept FillsWords64 = requires(typename E::State& s, uint64_t* out) { E::fill64(s, out, 1); };
template <class E>
concept FillsWords32 = requires(typename E::State& s, uint32_t* out) { E::fill32(s, out, 1); };

// The words of the other width from an engine's block form of its own, a
// chunk at a time: the high halves of 64-bit words, or pairs of 32-bit
// words joined, the first in the high half, as next32 and next64 make them.
template <class E>
void high_halves(typename E::State& s, uint32_t* out, int64_t count) {
  uint64_t words[kBulkChunk];
  while (count > 0) {
    const int64_t n = count < kBulkChunk ? count : kBulkChunk;
    E::fill64(s, words, n);
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(words[i] >> 32);
    out += n;
    count -= n;
  }
}
template <class E>
void joined_pairs(typename E::State& s, uint64_t* out, int64_t count) {
  uint32_t words[2 * kBulkChunk];
  while (count > 0) {
    const int64_t n = count < kBulkChunk ? count : kBulkChunk;
    E::fill32(s, words, 2 * n);
    for (int64_t i = 0; i < n; ++i) out[i] = (uint64_t{words[2 * i]} << 32) | words[2 * i + 1];
    out += n;
    count -= n;
  }
}

// An engine's own block form of the width where it has one, else its block
// form of the other width (an engine with draws of one width only), else
// its draws one by one.
template <class E, class Word>
void bulk_words(void* state, void* out, int64_t count) {
  Word* words = static_cast<Word*>(out);
  auto& s = engine_state<E>(state);
  if constexpr (sizeof(Word) == 4 && FillsWords32<E>) {
    E::fill32(s, words, count);
  } else if constexpr (sizeof(Word) == 8 && FillsWords64<E>) {
    E::fill64(s, words, count);
  } else if constexpr (sizeof(Word) == 4 && !Draws32<E> && FillsWords64<E>) {
    high_halves<E>(s, words, count);
  } else if constexpr (sizeof(Word) == 8 && !Draws64<E> && FillsWords32<E>) {
    joined_pairs<E>(s, words, count);
  } else if constexpr (sizeof(Word) == 4) {
    fill_words<E, Word, next32_of<E>>(state, words, count);
  } else {
    fill_words<E, Word, next64_of<E>>(state, words, count);
  }
}

// Uniforms of one conversion, the conversion (and so the draw) inlined.
template <class E, hxnrUniformSlot Uniform>
void bulk_uniforms(void* state, void* out, int64_t count) {
  double* values = static_cast<double*>(out);
  on_state<E>(state, [&](typename E::State& s) __attribute__((always_inline)) {
    for (int64_t i = 0; i < count; ++i) values[i] = Uniform(&s);
  });
}

// The values of a run of words under a rejecting conversion when every
// word is accepted, as almost always: two loops without a branch, which the
// compiler vectorises. Returns false, with `values` undefined, when a word
// was rejected. Written once; a vector path of an engine instantiates it
// under its own instructions (convert_words below).
template <class Rule>
[[gnu::always_inline]] inline bool convert_all_accepted(const typename Rule::Word* words,
                                                        double* values, int64_t n) {
  int64_t accepted = 0;
  for (int64_t i = 0; i < n; ++i) accepted += Rule::accepts(words[i]);
  if (accepted != n) return false;
  for (int64_t i = 0; i < n; ++i) values[i] = value_in_bulk<Rule>(words[i]);
  return true;
}

// The values of a run of words under a rule that takes one word per value.
template <class Rule>
[[gnu::always_inline]] inline void convert_run(const typename Rule::Word* words, double* values,
                                               int64_t n) {
  for (int64_t i = 0; i < n; ++i) values[i] = value_in_bulk<Rule>(words[i]);
}

// The same two on the AVX-512 path, where the processor has it: the same
// loops, compiled for its instructions in hxnr/bulk_wide.cpp (eight words
// a vector, and compares and conversions of whole words).
template <class Rule>
__attribute__((target("avx512f,avx512vl"))) bool convert_all_accepted_wide(
    const typename Rule::Word* words, double* values, int64_t n);
template <class Rule>
__attribute__((target("avx512f,avx512vl"))) void convert_run_wide(const typename Rule::Word* words,
                                                                  double* values, int64_t n);

template <class Rule>
[[gnu::always_inline]] inline bool convert_all_accepted_on_path(const typename Rule::Word* words,
                                                                double* values, int64_t n) {
  return processor_paths().avx512 ? convert_all_accepted_wide<Rule>(words, values, n)
                                  : convert_all_accepted<Rule>(words, values, n);
}
template <class Rule>
[[gnu::always_inline]] inline void convert_run_on_path(const typename Rule::Word* words,
                                                       double* values, int64_t n) {
  if (processor_paths().avx512) {
    convert_run_wide<Rule>(words, values, n);
  } else {
    convert_run<Rule>(words, values, n);
  }
}

// Uniforms of a rejecting conversion from an engine's own block form of
// words: each word goes to the value in progress, as one slot call per
// value would draw it, and no more words are made than values are still
// owed, so none is drawn ahead of the values. An engine may convert runs
// of words itself, on its vector path:
//   template <class Rule> static bool convert_words(const Word*, double*, int64_t);
// bound to do what convert_all_accepted does.
template <class E, class Rule>
void bulk_rejecting(void* state, void* out, int64_t count) {
  using Word = typename Rule::Word;
  double* values = static_cast<double*>(out);
  auto& s = engine_state<E>(state);
  Word words[kBulkChunk];
  int drawn = 0;  // words given to the value in progress
  while (count > 0) {  // ends: every word ends a value or brings its fallback nearer
    const int64_t n = count < kBulkChunk ? count : kBulkChunk;
    if constexpr (sizeof(Word) == 8) {
      E::fill64(s, words, n);
    } else {
      E::fill32(s, words, n);
    }
    bool converted = false;
    if (drawn == 0) {
      if constexpr (requires { E::template convert_words<Rule>(words, values, n); }) {
        converted = E::template convert_words<Rule>(words, values, n);
      } else {
        converted = convert_all_accepted_on_path<Rule>(words, values, n);
      }
    }
    if (converted) [[likely]] {
      values += n;
      count -= n;
      continue;
    }
    for (int64_t i = 0; i < n; ++i) {
      if (Rule::accepts(words[i])) {
        *values++ = Rule::value(words[i]);
      } else if (++drawn == Rule::kDraws) {
        *values++ = Rule::kFallback;
      } else {
        continue;
      }
      drawn = 0;
      --count;
    }
  }
}

// Values of a rule that takes one word per value (hxnr/convert.h): words
// from the engine's block form a chunk at a time, each converted, or the
// rule over the draw inlined, as the slot applies it.
template <class E, class Rule>
void bulk_converted(void* state, void* out, int64_t count) {
  using Word = typename Rule::Word;
  double* values = static_cast<double*>(out);
  constexpr bool kBlocks = sizeof(Word) == 8 ? FillsWords64<E> : FillsWords32<E>;
  if constexpr (kBlocks) {
    auto& s = engine_state<E>(state);
    Word words[kBulkChunk];
    while (count > 0) {
      const int64_t n = count < kBulkChunk ? count : kBulkChunk;
      if constexpr (sizeof(Word) == 8) {
        E::fill64(s, words, n);
      } else {
        E::fill32(s, words, n);
      }
      convert_run_on_path<Rule>(words, values, n);
      values += n;
      count -= n;
    }
  } else {
    bulk_uniforms<E, convert_draw<Rule, E>>(state, out, count);
  }
}

// A rejecting conversion in bulk: from runs of words where the engine has
// a block form of them, else its slot inlined.
template <class E, class Rule, hxnrUniformSlot Slot>
constexpr BulkFill rejecting_form() {
  if constexpr (sizeof(typename Rule::Word) == 8 ? FillsWords64<E> : FillsWords32<E>) {
    return bulk_rejecting<E, Rule>;
  } else {
    return bulk_uniforms<E, Slot>;
  }
}

// The bulk forms of the slots fill_draws<E> fills, and of the method's own
// uniform when it has one.
template <Engine E, auto Native = nullptr>
constexpr BulkForms bulk_forms() {
  BulkForms f{};
  f.next32 = next32_of<E>;
  f.words32 = bulk_words<E, uint32_t>;
  f.next64 = next64_of<E>;
  f.words64 = bulk_words<E, uint64_t>;
  int c = 0;
  auto conversion = [&](hxnrUniformSlot slot, BulkFill fill) { f.conversions[c++] = {slot, fill}; };
  if constexpr (Draws64<E>) {
    f.uniform = u64_open_reject<E>;
    f.uniforms = rejecting_form<E, OpenReject64, u64_open_reject<E>>();
    conversion(u53_open_reject<E>, rejecting_form<E, OpenReject53, u53_open_reject<E>>());
    conversion(u53_open_odd<E>, bulk_converted<E, OpenOdd53>);
    conversion(u53_open_closed<E>, bulk_converted<E, OpenClosed53>);
    conversion(u53_closed_open<E>, bulk_converted<E, ClosedOpen53>);
    conversion(u53_closed<E>, bulk_converted<E, Closed53>);
    conversion(u64_open_odd<E>, bulk_converted<E, OpenOdd64>);
    conversion(u64_open_closed<E>, bulk_converted<E, OpenClosed64>);
    conversion(u64_closed_open<E>, bulk_converted<E, ClosedOpen64>);
    conversion(u64_closed<E>, bulk_converted<E, Closed64>);
    conversion(uniform_full<E>, bulk_uniforms<E, uniform_full<E>>);
  }
  if constexpr (Draws32<E>) {
    if constexpr (!Draws64<E>) {
      f.uniform = u32_open_reject<E>;
      f.uniforms = rejecting_form<E, OpenReject32, u32_open_reject<E>>();
    } else {
      conversion(u32_open_reject<E>, rejecting_form<E, OpenReject32, u32_open_reject<E>>());
    }
    conversion(u32_open_mid<E>, bulk_converted<E, OpenMid32>);
    conversion(u32_open_closed<E>, bulk_converted<E, OpenClosed32>);
    conversion(u32_closed_open<E>, bulk_converted<E, ClosedOpen32>);
    conversion(u32_closed<E>, bulk_converted<E, Closed32>);
  }
  if constexpr (!std::is_same_v<decltype(Native), std::nullptr_t>) {
    f.native = Native;
    f.natives = bulk_uniforms<E, Native>;
  }
  return f;
}

// Builds the table of every family's bulk forms; runs at load only. The
// registry (hxnr/registry.cpp), which reads the one list of families, does
// it, adding each engine's forms.
void index_bulk_forms();
void add_bulk_forms(const BulkForms& forms);
// Empties the table, so that every caller takes the slot once per value
// (tests compare the two).
void clear_bulk_forms();

// Changes whenever the table is emptied (and so whenever it is built): a
// caller that keeps a bulk form it looked up asks again when it changed.
// Written at load only, as the table.
extern uint64_t g_bulk_forms_generation;
inline uint64_t bulk_forms_generation() { return g_bulk_forms_generation; }

// The bulk form of a slot, or null.
BulkFill bulk_form_of(hxnrNext32Slot slot);
BulkFill bulk_form_of(hxnrNext64Slot slot);
BulkFill bulk_form_of(hxnrUniformSlot slot);

// The values of one slot, its bulk form looked up once (or given, by a
// caller that keeps it): `draw` gives the next `count` values as that many
// calls of the slot would, `one` the next value by the slot itself.
template <class Slot, class Value>
class BulkDraws {
 public:
  BulkDraws(Slot slot, void* state) : slot_(slot), state_(state), fill_(bulk_form_of(slot)) {}
  BulkDraws(Slot slot, void* state, BulkFill fill) : slot_(slot), state_(state), fill_(fill) {}
  Value one() const { return slot_(state_); }
  // Whether the slot has a bulk form (else draw calls it once per value).
  bool bulk() const { return fill_ != nullptr; }
  void draw(Value* out, int64_t count) const {
    if (fill_) {
      fill_(state_, out, count);
    } else {
      for (int64_t i = 0; i < count; ++i) out[i] = slot_(state_);
    }
  }

 private:
  Slot slot_;
  void* state_;
  BulkFill fill_;
};
using UniformDraws = BulkDraws<hxnrUniformSlot, double>;
using WordDraws32 = BulkDraws<hxnrNext32Slot, uint32_t>;
using WordDraws64 = BulkDraws<hxnrNext64Slot, uint64_t>;

}  // namespace hxnr
