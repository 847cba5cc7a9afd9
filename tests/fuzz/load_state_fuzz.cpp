// load_state on every registered method, through the descriptor of a stream
// the real module made: fuzzed bytes, lengths and options, the bytes taken
// either from the input or from the state itself (a dump loaded back in
// place, at any offset). The loaded state must be what the loading rules
// give from the bytes as they were before the call, the working state past
// the loadable part must be untouched, and afterwards every draw slot must
// come back with a value inside its interval and the dumps must print the
// words they promise without changing the state.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hxnr/descriptor.h"
#include "hxnr/seed.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/support/intervals.h"

namespace {

using luma::fuzz::FuzzHost;
using luma::test::inside;
using hxnr::kUniformSlots;

struct Method {
  hxnrStream* stream;
  std::vector<unsigned char> seeded;  // the working state as the stream seeded it
};

struct Target {
  FuzzHost fuzz{"rngseed=20261223", 0};  // one host for good: the streams live in it
  std::vector<Method> methods;
  Target() {
    std::vector<std::string> seen;
    for (const std::string& name : luma::fuzz::registry_names()) {
      fuzz.begin_input();
      fuzz.host().set_text(luma::fuzz::kMethodSetting, name);
      hxnrStream* s = fuzz.stream();
      fuzz.host().erase(luma::fuzz::kMethodSetting);
      if (!s || std::find(seen.begin(), seen.end(), s->descriptor->name) != seen.end()) continue;
      seen.push_back(s->descriptor->name);
      const auto* state = static_cast<const unsigned char*>(s->state);
      methods.push_back({s, std::vector<unsigned char>(state, state + s->working_size)});
    }
    if (methods.empty()) std::abort();
  }
};

// What load_state must leave, from the state before the call and the bytes
// as they were then; *result gets what it must return.
std::vector<unsigned char> expected_load(const hxnrDescriptor& d, std::vector<unsigned char> state,
                                         const std::vector<unsigned char>& given, int32_t length,
                                         int32_t options, int32_t* result) {
  if (!(d.flags & hxnr::kFlagLoadable)) {
    // The hardware method, which has no state at all, ignores the call.
    *result = length > 0 && (d.flags & hxnr::kFlagDeterministic) ? -1 : 0;
    return state;
  }
  const size_t loadable = d.state_bytes;
  if (length <= 0) {
    *result = 0;
    return state;
  }
  const size_t n = static_cast<size_t>(length);
  if (n >= loadable) {
    std::copy(given.begin(), given.begin() + loadable, state.begin());
    *result = 2;
    return state;
  }
  if (options & hxnr::kLoadReplicate) {
    for (size_t at = 0; at < loadable; at += n)
      std::copy(given.begin(), given.begin() + std::min(n, loadable - at), state.begin() + at);
    *result = 3;
    return state;
  }
  std::copy(given.begin(), given.begin() + n, state.begin());
  if (options & hxnr::kLoadCopyOnly) {
    *result = 1;
    return state;
  }
  const size_t first_word = std::min<size_t>(8, loadable);
  for (size_t i = n; i < first_word; ++i) state[i] = 0;
  const size_t words = loadable / 8;
  const size_t w = std::max<size_t>(1, n / 8);
  for (size_t k = w; k < words; ++k) {
    uint64_t source;
    std::memcpy(&source, &state[(k - w) * 8], 8);
    const uint64_t mixed = hxnr::fmix64(source);  // its values are pinned by known-answer data
    std::memcpy(&state[k * 8], &mixed, 8);
  }
  *result = 4;
  return state;
}

size_t dump_lines(int32_t words, int32_t count) {
  const int32_t n = std::max(0, std::min(count, words));
  return static_cast<size_t>((n + 3) / 4) + (count < words ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  FuzzedDataProvider in(data, size);
  Method& m = target.methods[in.ConsumeIntegralInRange<size_t>(0, target.methods.size() - 1)];
  hxnrStream* s = m.stream;
  const hxnrDescriptor& d = *s->descriptor;
  auto* state = static_cast<unsigned char*>(s->state);
  const size_t working = m.seeded.size();
  if (working > 0) std::memcpy(state, m.seeded.data(), working);  // a method may have no state
  target.fuzz.host().clear_messages();

  // Draws before the load move the position words, which the load keeps.
  const int before_draws = in.ConsumeIntegralInRange(0, 3) * 300;
  for (int i = 0; i < before_draws && d.next32; ++i) d.next32(state);

  const size_t loadable = d.state_bytes;
  int32_t length = 0;
  switch (in.ConsumeIntegralInRange(0, 3)) {  // a used-up input reads 0: a whole state and one byte
    case 0: length = static_cast<int32_t>(loadable) - in.ConsumeIntegralInRange<int32_t>(-1, 9); break;
    case 1: length = in.ConsumeIntegralInRange<int32_t>(-2, 17); break;
    case 2: length = in.ConsumeIntegralInRange<int32_t>(-2, static_cast<int32_t>(loadable) + 9); break;
    default: length = in.ConsumeIntegral<int32_t>(); break;
  }
  const int32_t options = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 3)
                                           : in.ConsumeIntegral<int32_t>();
  // The slot reads at most the loadable bytes, or none.
  const size_t read = length > 0 ? std::min<size_t>(static_cast<size_t>(length), loadable) : 0;

  const bool aliased = in.ConsumeBool() && read > 0;
  std::vector<unsigned char> bytes;  // exactly what the slot may read, nothing more
  const unsigned char* source = nullptr;
  if (aliased) {
    const size_t offset = in.ConsumeIntegralInRange<size_t>(0, working - read);
    source = state + offset;
  } else {
    bytes = in.ConsumeBytes<unsigned char>(read);
    for (size_t i = bytes.size(); i < read; ++i) bytes.push_back(static_cast<unsigned char>(i * 29 + 1));
    source = bytes.data();
  }
  const std::vector<unsigned char> before(state, state + working);
  const std::vector<unsigned char> given(source, source + read);
  int32_t result = 0;
  const std::vector<unsigned char> expected = expected_load(d, before, given, length, options, &result);

  const int32_t loaded = d.load_state(state, read > 0 ? source : bytes.data(), length, options);
  REQUIRE(loaded == result, "%s: load_state(%d bytes, options %d%s) gave %d, not %d", d.name,
          length, options, aliased ? ", from the state" : "", loaded, result);
  for (size_t i = 0; i < working; ++i)
    REQUIRE(state[i] == expected[i], "%s: load_state(%d bytes, options %d%s): byte %zu is %02x, not %02x",
            d.name, length, options, aliased ? ", from the state" : "", i, state[i], expected[i]);

  for (const auto& c : kUniformSlots) {
    const hxnrUniformSlot slot = d.*c.slot;
    if (!slot) continue;
    for (int i = 0; i < 4; ++i) {
      const double u = slot(state);
      // A state that makes only zeros (loaded zeros of a method for which
      // zero is a fixed point) gives each conversion its value for them; a
      // default slot is one of the family conversions.
      REQUIRE(inside(c, u) || luma::fuzz::zero_value(d, slot, u), "%s: %s gave %a after the load", d.name,
              c.name, u);
    }
  }
  const double u = s->uniform(state);
  REQUIRE((u > 0 && u < 1) || luma::fuzz::zero_value(d, s->uniform, u),
          "%s: the stream's uniform gave %a after the load", d.name, u);
  if (d.next32) d.next32(state);
  if (d.next64) d.next64(state);

  const std::vector<unsigned char> drawn(state, state + working);
  struct Dump {
    hxnrPrintSlot print;
    int32_t word_bytes;
  };
  for (const Dump dump : {Dump{d.print_state32, 4}, Dump{d.print_state64, 8}}) {
    if (!dump.print) continue;
    const int32_t words = static_cast<int32_t>(s->working_size / dump.word_bytes);
    // Whole dumps cost hundreds of lines through the host: now and then.
    const int32_t count = in.ConsumeIntegralInRange(0, 15) == 15 ? words : in.ConsumeIntegralInRange<int32_t>(-1, 9);
    target.fuzz.host().clear_messages();
    dump.print(state, count);
    const size_t lines = target.fuzz.host().messages().size();
    // A method without a working state has nothing to show, whatever the count.
    const size_t expected_lines = s->working_size > 0 ? dump_lines(words, count) : 0;
    REQUIRE(lines == expected_lines, "%s: a dump of %d of %d words printed %zu lines", d.name,
            count, words, lines);
    REQUIRE(working == 0 || std::memcmp(state, drawn.data(), working) == 0,
            "%s: a dump changed the state", d.name);
  }
  return 0;
}
