// Streams of the C++ package from fuzzed states: a stream of a method that
// repeats its sequence, made with a fuzzed seed, key and counter, is given
// fuzzed bytes through load (every mode), or a whole fuzzed working state
// (its position and index words as they come), and then driven through
// fuzzed operations checked against each other:
// - a load is refused exactly when the bytes leave the method stuck, by a
//   model of each method's stuck states written here, and a refused load
//   leaves the working state as it was;
// - advancing n native words leaves the state n single draws leave;
// - every bulk form gives what one call per value gives, and leaves the
//   same state;
// - after a mixture of draws, consumed finds a count no smaller than the
//   words the draws must have taken, and advancing the earlier state by it
//   reaches the present one.
// A whole working state the model calls stuck is not drawn from: such
// states are the loader's and the restore's to refuse.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "lumashuf/random.hpp"
#include "tests/fuzz/require.h"

namespace {

using lumashuf::MethodInfo;
using lumashuf::Stream;
using lumashuf::Uniform;

constexpr uint32_t kStatusStateUnusable = 0x8C7FE830;
constexpr uint64_t kMostSteps = 3000;

const std::vector<MethodInfo>& repeating_methods() {
  static const std::vector<MethodInfo> methods = [] {
    std::vector<MethodInfo> out;
    for (const MethodInfo& m : lumashuf::methods())
      if (m.deterministic()) out.push_back(m);
    return out;
  }();
  return methods;
}

// Messages of the library stay in the target.
lumashuf::Settings quiet_settings() {
  lumashuf::Settings s;
  s.read_environment(false);
  s.on_message([](const lumashuf::Message&) {});
  return s;
}

uint64_t word_at(std::span<const std::byte> state, size_t i) {
  uint64_t w = 0;
  std::memcpy(&w, state.data() + 8 * i, std::min<size_t>(8, state.size() - 8 * i));
  return w;
}
uint32_t word32_at(std::span<const std::byte> state, size_t i) {
  uint32_t w = 0;
  std::memcpy(&w, state.data() + 4 * i, 4);
  return w;
}
bool all_zero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// The model of the states each method is stuck in, over its whole working
// state: the xorshift generators and MH3 at all zeros, the twisters when no
// bit their recurrence reads is set, PCG with an even increment, XORGENS
// with a zero array, RANUNI at a multiple of its modulus.
bool stuck(const std::string& method, std::span<const std::byte> s) {
  if (method == "XOR64" || method == "MH3") return all_zero(s.first(8));
  if (method == "XOR128") return all_zero(s.first(16));
  if (method == "XOR1024") return all_zero(s.first(128));
  if (method == "XOR4096") return all_zero(s.first(512));
  if (method == "XORGENS") return all_zero(s.first(512));
  if (method == "MT64") return (word_at(s, 0) & 0xFFFFFFFF80000000u) == 0 && all_zero(s.subspan(8, 2488));
  if (method == "MT1998" || method == "MT32" || method == "MTHYBRID")
    return (word32_at(s, 0) & 0x80000000u) == 0 && all_zero(s.subspan(4, 2492));
  if (method == "PCG64I") return (word_at(s, 1) & 1) == 0;
  if (method == "PCG32I") return (word32_at(s, 1) & 1) == 0;
  if (method == "RANUNI") return word32_at(s, 0) % 0x7FFFFFFFu == 0;
  return false;  // the Threefry and subtract-key methods: every state draws
}

bool native32(const MethodInfo& m) { return m.flags & 0x800; }

// One native word.
void step(Stream& s, const MethodInfo& m) {
  if (native32(m)) {
    (void)s.next32();
  } else {
    (void)s.next64();
  }
}

bool filled(const MethodInfo& m, Uniform slot) {
  const std::string_view name = lumashuf::name_of(slot);
  if (name == "uniform" || name == "uniform_scaled") return true;
  if (name == "uniform_native") return m.name == "RANUNI" || (m.name.rfind("MT", 0) == 0 && m.name != "MT64");
  return name.substr(0, 3) == "u32" ? native32(m) : !native32(m);
}

// A 32-bit twister's vector with many zero words: its draws skip each one,
// which from a sparse state are most words for many regenerations, too
// many to step and count here.
bool sparse_twister(const MethodInfo& m, std::span<const std::byte> state) {
  if (!(m.flags & 0x2000)) return false;
  int nonzero = 0;
  for (size_t i = 0; i < 624; ++i) nonzero += word32_at(state, i) != 0;
  return nonzero < 600;
}

// A rejecting uniform (or uniform_full) over a stream that repeats one
// value (SUBKEY without a key) redraws 65536 times for each value, and a
// single call draws a run of values ahead: such draws are not made here.
bool rejecting(Uniform slot) {
  const std::string_view name = lumashuf::name_of(slot);
  return name == "uniform" || name == "uniform_full" || name.find("reject") != std::string_view::npos;
}

struct Run {
  FuzzedDataProvider& in;
  const MethodInfo& m;
  Stream s;

  bool repeats_one_value() const {
    Stream probe = s;
    return probe.next64() == probe.next64();
  }

  // Advancing against stepping, from the same state.
  void advance() {
    const uint64_t n = in.ConsumeIntegralInRange<uint64_t>(0, kMostSteps);
    Stream stepped = s;
    s.advance(n);
    // A twister skips a word that tempers to 0, which an advance counts;
    // the words the steps took are what consumed says.
    const std::vector<std::byte> before = stepped.working_state();
    Stream counted = stepped;
    for (uint64_t i = 0; i < n; ++i) step(stepped, m);
    if (m.flags & 0x2000) {
      const uint64_t taken = stepped.consumed(before, n, n + n + 700);
      counted.advance(taken);
      REQUIRE(counted.working_state() == stepped.working_state(), "%s: %llu steps", m.name.c_str(),
              static_cast<unsigned long long>(n));
      s = stepped;
      return;
    }
    REQUIRE(s.working_state() == stepped.working_state(), "%s: advance(%llu) is not %llu steps",
            m.name.c_str(), static_cast<unsigned long long>(n), static_cast<unsigned long long>(n));
  }

  // A bulk form against one call per value.
  void bulk() {
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 700);
    Stream single = s;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        std::vector<uint64_t> got(n);
        s.fill(got);
        for (size_t i = 0; i < n; ++i)
          REQUIRE(got[i] == single.next64(), "%s: fill64 value %zu", m.name.c_str(), i);
        break;
      }
      case 1: {
        std::vector<uint32_t> got(n);
        s.fill(got);
        for (size_t i = 0; i < n; ++i)
          REQUIRE(got[i] == single.next32(), "%s: fill32 value %zu", m.name.c_str(), i);
        break;
      }
      case 2: {
        if (repeats_one_value()) return;
        std::vector<double> got(n);
        s.fill(got);
        for (size_t i = 0; i < got.size(); ++i) {
          const double want = single.uniform();
          REQUIRE(std::memcmp(&got[i], &want, sizeof want) == 0, "%s: uniform value %zu",
                  m.name.c_str(), i);
        }
        break;
      }
      default: {
        const auto slot = static_cast<Uniform>(in.ConsumeIntegralInRange(0, 18));
        if (!filled(m, slot)) return;
        if (rejecting(slot) && repeats_one_value()) return;
        std::vector<double> got(n);
        s.fill(got, slot);
        for (size_t i = 0; i < got.size(); ++i) {
          const double want = single.uniform(slot);
          REQUIRE(std::memcmp(&got[i], &want, sizeof want) == 0, "%s: %s value %zu", m.name.c_str(),
                  std::string(lumashuf::name_of(slot)).c_str(), i);
        }
        break;
      }
    }
    REQUIRE(s.working_state() == single.working_state(), "%s: a bulk form left another state",
            m.name.c_str());
  }

  // A mixture of draws, counted back. Each draw takes its words: one, or
  // two for a 32-bit method's next64, and a rejecting uniform or
  // uniform_full may take more (a rejecting one redraws up to 65536 times
  // on a state that gives zeros, as a loaded one may); a twister skips the
  // words that temper to 0.
  void count() {
    constexpr uint64_t kMostRedraws = 65536;
    const std::vector<std::byte> earlier = s.working_state();
    Stream from = s;
    uint64_t fewest = 0, more = (m.flags & 0x2000) ? 700 : 0;
    const bool repeats = repeats_one_value();
    const int draws = in.ConsumeIntegralInRange(1, 60);
    for (int i = 0; i < draws; ++i) {
      switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: (void)s.next32(); fewest += 1; break;
        case 1: (void)s.next64(); fewest += native32(m) ? 2 : 1; break;
        case 2:
          if (repeats) break;
          (void)s.uniform();
          fewest += 1;
          more += kMostRedraws;
          break;
        default: {
          const auto slot = static_cast<Uniform>(in.ConsumeIntegralInRange(0, 18));
          if (!filled(m, slot) || (rejecting(slot) && repeats)) break;
          (void)s.uniform(slot);
          fewest += 1;
          if (rejecting(slot)) more += kMostRedraws;
          break;
        }
      }
    }
    const uint64_t taken = s.consumed(earlier, fewest, fewest + more);
    REQUIRE(more > 0 || taken == fewest, "%s: %llu words counted, %llu drawn", m.name.c_str(),
            static_cast<unsigned long long>(taken), static_cast<unsigned long long>(fewest));
    from.advance(taken);
    REQUIRE(from.working_state() == s.working_state(), "%s: %llu words from the earlier state",
            m.name.c_str(), static_cast<unsigned long long>(taken));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const lumashuf::Settings settings = quiet_settings();
  FuzzedDataProvider in(data, size);
  const auto& methods = repeating_methods();
  const MethodInfo& m = methods[in.ConsumeIntegralInRange<size_t>(0, methods.size() - 1)];
  const uint64_t seed = in.ConsumeIntegralInRange<uint64_t>(0, m.max_seed);
  const uint64_t key = m.takes_key() ? in.ConsumeIntegralInRange<uint64_t>(0, 1023) : 0;
  const uint64_t counter = (m.flags & 0x180) ? in.ConsumeIntegralInRange<uint64_t>(0, 1u << 20) : 0;
  Run run{in, m, Stream(m.name, seed, key, counter, settings)};
  Stream& s = run.s;

  if (in.ConsumeBool() && m.state_bytes > 0) {
    // Bytes through the loader, in any mode.
    const std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 600));
    std::vector<std::byte> bytes(raw.size());
    if (!raw.empty()) std::memcpy(bytes.data(), raw.data(), raw.size());
    if (in.ConsumeBool()) bytes.assign(bytes.size(), std::byte{0});
    const lumashuf::LoadMode mode = in.PickValueInArray(
        {lumashuf::LoadMode::exact, lumashuf::LoadMode::fill, lumashuf::LoadMode::copy,
         lumashuf::LoadMode::replicate});
    if (mode == lumashuf::LoadMode::exact) bytes.resize(m.state_bytes);
    const std::vector<std::byte> before = s.working_state();
    // What the loader would make: the same load on a copy's raw slot.
    Stream model = s;
    const int options = mode == lumashuf::LoadMode::copy ? 1 : mode == lumashuf::LoadMode::replicate ? 2 : 0;
    model.slots().load_state(bytes, options);
    const bool refuse = stuck(m.name, model.working_state());
    try {
      s.load(bytes, mode);
      REQUIRE(!refuse, "%s: a stuck state was loaded", m.name.c_str());
      REQUIRE(s.working_state() == model.working_state(), "%s: load is not the loader", m.name.c_str());
    } catch (const lumashuf::Error& e) {
      REQUIRE(refuse && e.status() == kStatusStateUnusable, "%s: a load was refused: %s",
              m.name.c_str(), e.what());
      REQUIRE(s.working_state() == before, "%s: a refused load changed the state", m.name.c_str());
    }
  } else if (in.ConsumeBool()) {
    // A whole working state, as a caller that drives the state itself sets it.
    const std::vector<std::byte> now = s.working_state();
    std::vector<uint8_t> raw = in.ConsumeBytes<uint8_t>(now.size());
    raw.resize(now.size());
    const std::span<std::byte> state(static_cast<std::byte*>(s.native().state), now.size());
    if (!raw.empty()) std::memcpy(state.data(), raw.data(), raw.size());
    if (stuck(m.name, state)) return 0;
  }

  const bool counted = !sparse_twister(m, s.working_state());
  for (int op = 0; op < 12 && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: counted ? run.advance() : run.bulk(); break;
      case 1: run.bulk(); break;
      default: counted ? run.count() : run.bulk(); break;
    }
  }
  return 0;
}
