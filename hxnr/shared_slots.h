// Slots that many methods share: the generic state loader, the 32- and
// 64-bit state dumps, and the do-nothing seed, key and substream slots of
// methods that take no such value. Each is fixed to a method's sizes by a
// template parameter and does its work in one non-template function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hxnr {

// load_state results.
inline constexpr int32_t kLoadNothing = 0;    // no bytes given
inline constexpr int32_t kLoadCopied = 1;     // copy only: the rest left as it was
inline constexpr int32_t kLoadWhole = 2;      // at least the whole loadable state given
inline constexpr int32_t kLoadReplicated = 3; // the bytes repeated until full
inline constexpr int32_t kLoadFilled = 4;     // the rest filled by fmix64 from the bytes
inline constexpr int32_t kLoadRefused = -1;   // the method cannot load a state

// Fills the first `loadable` bytes of state from bytes[0 .. length):
// length <= 0 (or no bytes) changes nothing; length >= loadable copies
// `loadable` bytes; option kLoadReplicate repeats the bytes; option
// kLoadCopyOnly copies them and keeps the rest; otherwise the rest is made
// from them 64-bit word by word with fmix64. Nothing past `loadable` is touched.
int32_t load_state_bytes(void* state, size_t loadable, const void* bytes, int32_t length,
                         int32_t options);

template <size_t S>
int32_t load_state(void* state, const void* bytes, int32_t length, int32_t options) {
  static_assert(S > 0 && (S % 8 == 0 || S == 4), "loadable states are 64-bit words, or 4 bytes");
  return load_state_bytes(state, S, bytes, length, options);
}

// The loader of methods that cannot load a state: -1 for any bytes, else 0.
int32_t load_state_refused(void* state, const void* bytes, int32_t length, int32_t options);
// The loader of methods that have no state to load: does nothing, returns 0.
int32_t load_state_ignored(void* state, const void* bytes, int32_t length, int32_t options);

// Prints the first min(count, words) words of state through message print
// at severity 0, four to a line, and "Further elements omitted." when
// count < words.
void print_words32(const void* state, int32_t words, int32_t count);
void print_words64(const void* state, int32_t words, int32_t count);

template <int32_t W>
void print_state32(void* state, int32_t count) {
  print_words32(state, W, count);
}
template <int32_t W>
void print_state64(void* state, int32_t count) {
  print_words64(state, W, count);
}

// Seed, key and substream slots of methods that take no such value: they
// change nothing and return 0.
int32_t ignore_value32(void* state, uint32_t value);
int32_t ignore_value64(void* state, uint64_t value);
int32_t ignore_value_real(void* state, double value);
// The key_real slot of methods without a key.
int32_t refuse_real_key(void* state, double value);

}  // namespace hxnr
