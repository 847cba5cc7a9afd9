// Every fallible allocation of a CALL failed in turn, the 1st, the 2nd, ...
// until the call runs without reaching the one set to fail: the stream's
// block for every registered method, the routine context's separator table
// and scratch buffer, the argument check's record, the scratch arena of
// long fixed-length texts and the value allocators of varying-length texts,
// through RANDPERM and RANDPERK over each kind of value. Each failure must
// give its documented status, leave the values as some number of whole
// exchanges of the permutation left them (none lost, none half-exchanged),
// set no status bit, and keep nothing the host handed out beyond what the
// module holds for good.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hxnr/registry.h"
#include "interface/status.h"
#include "tests/support/routine_harness.h"

namespace luma::test {
namespace {

constexpr const char* kMethodSetting = "OSENV.ZOV_RNG_METHOD";

enum class Values { kNumbers, kFixedTexts, kVaryingTexts };

struct Sweep {
  std::string method;  // a name the registry accepts
  const char* routine;
  Values values;
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.method << ' ' << s.routine; }

const char* values_name(Values v) {
  switch (v) {
    case Values::kNumbers: return "numbers";
    case Values::kFixedTexts: return "fixed_texts";
    default: return "varying_texts";
  }
}

// One accepted name per method the registry installs, with each routine and
// each kind of value.
std::vector<Sweep> sweeps() {
  std::vector<Sweep> out;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    for (const char* routine : {"RANDPERM", "RANDPERK"})
      for (Values v : {Values::kNumbers, Values::kFixedTexts, Values::kVaryingTexts})
        out.push_back({method.name(), routine, v});
  });
  return out;
}

constexpr int kValues = 7;
constexpr int kPerkCount = 4;  // RANDPERK's k: four steps over the seven values

class AllocationSweep : public RoutineHarness, public ::testing::WithParamInterface<Sweep> {
 protected:
  bool perk() const { return std::string(GetParam().routine) == "RANDPERK"; }

  // The same list every time: numbers, fixed texts of 240 bytes (through
  // the scratch arena), or varying texts up to 260 bytes, each in a buffer
  // of exactly its length from a value allocator of its own, so that
  // exchanges need scratch and new buffers.
  void build(ArgumentList& list, std::vector<HostValueAllocator*>* allocators) {
    if (perk()) list.add_number(kPerkCount + 0.5);
    for (int i = 0; i < kValues; ++i) {
      switch (GetParam().values) {
        case Values::kNumbers: list.add_number(10 + i); break;
        case Values::kFixedTexts: list.add_fixed(std::string(240, static_cast<char>('a' + i)), 240); break;
        case Values::kVaryingTexts: {
          HostValueAllocator* a = host.make_value_allocator();
          allocators->push_back(a);
          const size_t length = i % 2 ? 230 + 5 * i : 3 + i;
          list.add_varying(std::string(length, static_cast<char>('A' + i)), 300, a,
                           static_cast<int64_t>(length));
          break;
        }
      }
    }
  }

  std::vector<std::string> values_of(ArgumentList& list) {
    std::vector<std::string> out;
    for (int i = perk() ? 1 : 0; i < list.count(); ++i) {
      switch (GetParam().values) {
        case Values::kNumbers: out.push_back(std::to_string(list.number(i))); break;
        case Values::kFixedTexts: out.push_back(list.fixed(i)); break;
        case Values::kVaryingTexts: out.push_back(list.varying(i)); break;
      }
    }
    return out;
  }

  // The values after each number of whole exchanges of the permutation.
  std::vector<std::vector<std::string>> exchanges(const std::vector<std::string>& original,
                                                  const std::vector<double>& u) {
    std::vector<std::vector<std::string>> states{original};
    std::vector<std::string> v = original;
    const int m = static_cast<int>(v.size());
    const int steps = perk() ? kPerkCount : m;
    for (int i = 0; i < steps; ++i) {
      std::swap(v[i], v[i + static_cast<int>(u[i] * (m - i))]);
      states.push_back(v);
    }
    return states;
  }
};

TEST_P(AllocationSweep, EachFailureIsReportedAndLosesNothing) {
  const Sweep& sweep = GetParam();
  host.set_text(kMethodSetting, sweep.method);
  host.scratch_may_fail(true);
  const std::vector<double> u = fresh_draws(kValues);
  std::vector<std::string> original;
  {
    ArgumentList probe;
    std::vector<HostValueAllocator*> unused;
    build(probe, &unused);
    original = values_of(probe);
  }
  const auto states = exchanges(original, u);

  // What the failed allocation turned out to be, counted.
  int no_stream = 0, no_check_record = 0, no_tables = 0, in_exchange = 0;
  bool reached = true;
  bool method_repeatable = true;
  for (int64_t k = 1; reached; ++k) {
    SCOPED_TRACE("fallible allocation " + std::to_string(k) + " failed");
    host.new_task();
    ArgumentList list;
    std::vector<HostValueAllocator*> allocators;
    build(list, &allocators);
    const size_t blocks_before = host.live_blocks();
    const int64_t requests_before = host.fallible_requests();
    double result = -1;
    host.fail_allocation(k);
    const uint32_t status = call(sweep.routine, list, &result);
    host.fail_allocation(0);
    reached = host.fallible_requests() - requests_before >= k;

    lumashuf::RoutineContext* c = context();
    ASSERT_NE(c, nullptr);
    const std::vector<std::string> now = values_of(list);
    // A method that cannot repeat its draws (the hardware one) permutes
    // otherwise each time: then only the values themselves can be checked.
    const bool repeatable =
        c->stream && (c->stream->descriptor->flags & hxnr::kFlagDeterministic) != 0;
    if (c->stream) method_repeatable = repeatable;
    auto same_values = [&] {
      std::vector<std::string> a = now, b = original;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      return a == b;
    };
    if (!c->stream) {
      // No stream: the call ends at once, the result untouched, and so does
      // every later call in this task; creation stopped there.
      EXPECT_EQ(status, hxnr::kRoutineNoMemory);
      EXPECT_EQ(result, -1);
      EXPECT_EQ(c->separators, nullptr);
      EXPECT_EQ(now, original);
      EXPECT_EQ(call(sweep.routine, list, &result), hxnr::kRoutineNoMemory);
      ++no_stream;
    } else if (!list.get()->check_record) {
      EXPECT_EQ(status, hxnr::kRoutineNoMemory);  // the check's record
      EXPECT_EQ(now, original);
      ++no_check_record;
    } else if (status == 0) {
      // The routines need only the stream: a context without its tables
      // still permutes, and exactly so.
      if (repeatable) {
        EXPECT_EQ(now, states.back());
      } else {
        EXPECT_TRUE(same_values());
      }
      if (!c->separators) {
        EXPECT_EQ(c->scratch, nullptr) << "creation went on past the separator table";
      }
      if (reached) ++no_tables;
    } else {
      // An exchange's scratch or buffer: the exchanges made stay made, the
      // failing one changes nothing.
      EXPECT_EQ(status, hxnr::kRoutineNoMemory);
      if (repeatable) {
        EXPECT_NE(std::find(states.begin(), states.end(), now), states.end())
            << "values neither before nor after a whole exchange";
      } else {
        EXPECT_TRUE(same_values()) << "a value lost or half exchanged";
      }
      ++in_exchange;
    }
    EXPECT_TRUE(reached || status == 0) << "a failure without a failed allocation";
    EXPECT_EQ(result == 1.0, c->stream != nullptr);
    for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.status(i), 0) << "argument " << i + 1;

    // The books: the arena is released, each varying value holds its one
    // buffer, and the host keeps only what the module holds for good.
    EXPECT_EQ(host.scratch_in_use(), 0u);
    for (HostValueAllocator* a : allocators)
      EXPECT_EQ(host.value_allocations(a) - host.value_releases(a), 1);
    size_t held = 1;  // the routine context
    const void* module_blocks[] = {c->stream, c->separators, c->scratch, list.get()->check_record};
    for (const void* p : module_blocks) {
      if (!p) continue;
      EXPECT_TRUE(host.owns(p));
      ++held;
    }
    EXPECT_EQ(host.live_blocks() - blocks_before, held);
  }
  EXPECT_EQ(no_stream, 1);
  EXPECT_EQ(no_check_record, 1);
  EXPECT_EQ(no_tables, 2);  // the separator table and the scratch buffer
  // Numbers exchange without memory; long texts need some at every step
  // that moves them (a value exchanged with itself stays where it is). The
  // subtract-key methods under the routines' key 0 draw their seed again
  // and again, which moves nothing, and the hardware method's steps cannot
  // be foretold: for those the sweep shows only that nothing is lost.
  int moving_steps = 0;
  for (size_t i = 1; i < states.size(); ++i) moving_steps += states[i] != states[i - 1];
  if (sweep.values == Values::kNumbers) {
    EXPECT_EQ(in_exchange, 0);
  } else if (method_repeatable) {
    EXPECT_GE(in_exchange, moving_steps);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, AllocationSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& param_info) {
                           const Sweep& p = param_info.param;
                           std::string n = p.method + "_" + p.routine + "_" + values_name(p.values);
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace luma::test
