// The shuffle loop of RANDPERM and RANDPERK run over values of another
// layer's own, with that layer's exchange: contiguous numbers and strings
// come out in the order the routines give their arguments from a stream
// seeded alike, on every path of the loop, and an exchange that fails ends
// the shuffle without drawing for the step it did not make. An exchange
// that checks its places as it fetches them ahead hands the steps it
// cannot make to its fallback exactly where one uniform per step would.
#include "routines/shuffle.h"

#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/bulk.h"
#include "hxnr/stream.h"
#include "module/module.h"
#include "routines/context.h"
#include "routines/routines.h"
#include "tools/argument_list.h"

namespace {

using luma::tool::ArgumentList;

constexpr uint64_t kSeed = 12345;

// Exchanges over a span: plain, failing at one step, and fetching ahead.
template <class Value>
struct SpanExchange {
  std::span<Value> values;
  void operator()(int64_t i, int64_t j) const { std::swap(values[i], values[j]); }
};

template <class Value>
struct FetchingSpanExchange : SpanExchange<Value> {
  static constexpr int kLevels = 0;
  void fetch(int64_t place) const { __builtin_prefetch(&this->values[place]); }
  void move(const lumashuf::ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) (*this)(c.first + j, c.place[j]);
  }
};
static_assert(lumashuf::FetchAheadExchange<FetchingSpanExchange<double>>);
static_assert(!lumashuf::FetchAheadExchange<SpanExchange<double>>);

constexpr uint32_t kRefused = 0x1D804;

struct FailingSpanExchange {
  std::span<double> values;
  int64_t failing_step;
  uint32_t operator()(int64_t i, int64_t j) const {
    if (i == failing_step) return kRefused;
    std::swap(values[i], values[j]);
    return 0;
  }
};

// A host of its own for each list, so that every routine call starts its
// task's stream afresh; streams made here are seeded as the routine's.
class SeededHost {
 public:
  SeededHost() {
    host_.set_option_text("rngseed=12345");
    lumashuf::start_module(host_.env());
  }
  ~SeededHost() { lumashuf::start_module(nullptr); }

  // The numbers 0 .. m-1 after one CALL of RANDPERM (k == 0) or RANDPERK.
  std::vector<double> routine_order(int64_t m, int64_t k) {
    ArgumentList list(0, &host_);
    if (k) list.add_number(static_cast<double>(k));
    for (int64_t i = 0; i < m; ++i) list.add_number(static_cast<double>(i));
    double result = 0;
    const uint32_t status = k ? lumashuf::randperk_entry(list.get(), &result, 0, 0)
                              : lumashuf::randperm_entry(list.get(), &result, 0, 0);
    EXPECT_EQ(status, 0u);
    std::vector<double> out;
    for (int32_t i = k ? 1 : 0; i < list.count(); ++i) out.push_back(list.number(i));
    return out;
  }

  luma::host::ReferenceHost& reference() { return host_; }
  // The stream of the routines' context, once a routine has run.
  const hxnrStream& routine_stream() {
    return *static_cast<lumashuf::RoutineContext*>(host_.task()->slots[HOST_MODULE_SLOT])->stream;
  }

  const hxnrStream& fresh_stream() {
    hxnrStream* s = hxnrcreate(kSeed, 0);
    EXPECT_NE(s, nullptr);
    return *s;
  }

 private:
  luma::host::ReferenceHost host_;
};

std::vector<double> counting(int64_t m) {
  std::vector<double> v(static_cast<size_t>(m));
  std::iota(v.begin(), v.end(), 0.0);
  return v;
}

TEST(Shuffle, NumbersAndStringsOfASpanComeOutAsTheRoutinesArguments) {
  // Short lists, a list past the fetch-ahead bound, RANDPERM and RANDPERK
  // (both above and below half the values, the one-uniform-per-step path).
  const struct {
    int64_t m;
    int64_t k;
  } cases[] = {{1, 0}, {10, 0}, {1000, 0}, {20000, 0}, {10, 3}, {10, 7}, {20000, 15000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("m " + std::to_string(c.m) + ", k " + std::to_string(c.k));
    SeededHost host;
    const std::vector<double> expected = host.routine_order(c.m, c.k);
    const int64_t steps = c.k ? c.k : c.m;

    std::vector<double> numbers = counting(c.m);
    EXPECT_EQ(lumashuf::shuffle(host.fresh_stream(), c.m, steps, SpanExchange<double>{numbers}), 0u);
    EXPECT_EQ(numbers, expected);

    std::vector<double> fetched = counting(c.m);
    EXPECT_EQ(lumashuf::shuffle(host.fresh_stream(), c.m, steps,
                                FetchingSpanExchange<double>{{fetched}}),
              0u);
    EXPECT_EQ(fetched, expected);

    std::vector<std::string> strings;
    for (int64_t i = 0; i < c.m; ++i) strings.push_back("value " + std::to_string(i));
    lumashuf::shuffle(host.fresh_stream(), c.m, steps, SpanExchange<std::string>{strings});
    for (size_t i = 0; i < strings.size(); ++i)
      ASSERT_EQ(strings[i], "value " + std::to_string(static_cast<int64_t>(expected[i]))) << i;
  }
}

TEST(Shuffle, AFailedExchangeEndsTheShuffleWithoutADrawForLaterSteps) {
  SeededHost host;
  const std::vector<double> expected = host.routine_order(10, 0);
  std::vector<double> numbers = counting(10);
  const hxnrStream& s = host.fresh_stream();
  EXPECT_EQ(lumashuf::shuffle(s, 10, 10, FailingSpanExchange{numbers, 4}), kRefused);

  // Steps 0 to 3 made as the routine makes them, then five draws taken in
  // all: the next uniform is the sixth of a fresh stream.
  const hxnrStream& replay = host.fresh_stream();
  std::vector<double> made = counting(10);
  lumashuf::shuffle(replay, 10, 4, SpanExchange<double>{made});
  EXPECT_EQ(numbers, made);
  replay.uniform(replay.state);
  EXPECT_EQ(s.uniform(s.state), replay.uniform(replay.state));

  // An exchange that may fail but never does gives the routine's order.
  std::vector<double> unfailed = counting(10);
  EXPECT_EQ(lumashuf::shuffle(host.fresh_stream(), 10, 10, FailingSpanExchange{unfailed, -1}), 0u);
  EXPECT_EQ(unfailed, expected);
}

// Values of two kinds: an exchange between kinds is refused, as the
// routines' exchange by kind refuses one.
struct KindedValue {
  int kind;
  double value;
  bool operator==(const KindedValue&) const = default;
};
struct ExchangeByKind {
  std::span<KindedValue> values;
  uint32_t operator()(int64_t i, int64_t j) const {
    if (values[i].kind != values[j].kind) return kRefused;
    std::swap(values[i], values[j]);
    return 0;
  }
};
// The sure exchange of kind-0 values, checking the kinds as it resolves.
struct CheckingKindZero {
  static constexpr int kLevels = 1;
  std::span<KindedValue> values;
  void operator()(int64_t i, int64_t j) const { std::swap(values[i], values[j]); }
  void fetch(int64_t place) const { __builtin_prefetch(&values[place]); }
  bool resolve(lumashuf::ShuffleChunk& c, int) const {
    bool zero = true;
    for (int64_t j = 0; j < c.count; ++j)
      zero &= values[c.first + j].kind == 0 && values[c.place[j]].kind == 0;
    return zero;
  }
  void move(const lumashuf::ShuffleChunk& c) const {
    for (int64_t j = 0; j < c.count; ++j) (*this)(c.first + j, c.place[j]);
  }
  ExchangeByKind fallback() const { return {values}; }
};
static_assert(lumashuf::CheckingExchange<CheckingKindZero>);

TEST(Shuffle, ACheckingExchangeHandsOverWhereOneUniformPerStepWould) {
  constexpr int64_t m = 20000;  // past the fetch-ahead bound
  // The places of kind-1 values: none, at the start, inside the first
  // chunks, in the middle, at the end, and two (which may meet each other).
  const std::vector<std::vector<int64_t>> others = {{}, {0}, {5}, {40}, {10000}, {m - 1},
                                                    {3, 7000}};
  for (const std::vector<int64_t>& places : others) {
    SCOPED_TRACE(::testing::PrintToString(places));
    SeededHost host;
    std::vector<KindedValue> expected(m), got(m);
    for (int64_t i = 0; i < m; ++i) expected[i] = got[i] = {0, static_cast<double>(i)};
    for (int64_t p : places) expected[p].kind = got[p].kind = 1;

    const hxnrStream& one_by_one = host.fresh_stream();
    const uint32_t expected_status =
        lumashuf::shuffle(one_by_one, m, m, ExchangeByKind{expected});
    const hxnrStream& s = host.fresh_stream();
    const hxnr::UniformDraws draws(s.uniform, s.state, hxnr::bulk_form_of(s.uniform),
                                   s.working_size);
    EXPECT_EQ(lumashuf::shuffle(draws, m, m, CheckingKindZero{got}), expected_status);
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(s.uniform(s.state), one_by_one.uniform(one_by_one.state)) << "the streams differ";
  }
}

// The routines' exchange by kind over numbers and fixed texts, written
// from its rule: numbers change places with numbers, texts with texts of
// the same length; any other pair is refused and both are flagged.
struct ModelExchangeByKind {
  HostArgumentEntry* entries;
  uint32_t operator()(int64_t i, int64_t j) const {
    HostArgumentEntry& a = entries[i];
    HostArgumentEntry& b = entries[j];
    const bool numbers = (a.kind & HOST_KIND_MASK) == HOST_KIND_NUMERIC1 &&
                         (b.kind & HOST_KIND_MASK) == HOST_KIND_NUMERIC1;
    const bool texts = (a.kind & HOST_KIND_MASK) == HOST_KIND_FIXED_TEXT &&
                       (b.kind & HOST_KIND_MASK) == HOST_KIND_FIXED_TEXT &&
                       static_cast<HostFixedText*>(a.value)->length ==
                           static_cast<HostFixedText*>(b.value)->length;
    if (numbers) {
      std::swap(*static_cast<double*>(a.value), *static_cast<double*>(b.value));
    } else if (texts) {
      auto* ta = static_cast<HostFixedText*>(a.value);
      auto* tb = static_cast<HostFixedText*>(b.value);
      std::swap_ranges(ta->text, ta->text + ta->length, tb->text);
    } else {
      a.status |= 1;
      b.status |= 1;
      return kRefused;
    }
    return 0;
  }
};

// A long list that the routine does not check (a call mode that trusts the
// record in the list's slot) and whose kinds or lengths differ: the
// shuffle, which checks them as it fetches the places ahead, gives what
// the exchange by kind gives one uniform per step, the refusal and the
// flags included, and leaves the stream where that leaves it.
TEST(Shuffle, LongListsOfMixedValuesAreExchangedByKindFromWhereTheyDiffer) {
  constexpr int32_t m = 20000;
  struct Case {
    bool texts;    // texts of 20 bytes, else numbers
    int32_t odd;   // the place of the one value of another kind or length
    bool longer;   // that value is a text of 21 bytes, else of the other kind
  };
  const Case cases[] = {{false, 0, false},    {false, 77, false}, {false, m - 1, false},
                        {true, 5000, true},   {true, 3, false},   {true, m - 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.texts ? "texts" : "numbers") + ", odd value at " +
                 std::to_string(c.odd) + (c.longer ? ", longer" : ""));
    SeededHost host;
    int32_t unchecked_record[5] = {};  // the host's own record: trusted as it stands
    auto build = [&](ArgumentList& list) {
      for (int32_t i = 0; i < m; ++i) {
        const bool odd = i == c.odd;
        if (c.texts != (odd && !c.longer))
          list.add_fixed(std::to_string(i), odd && c.longer ? 21 : 20);
        else
          list.add_number(i);
      }
      list.get()->check_record = unchecked_record;
    };
    ArgumentList routine_list('H', &host.reference()), model_list('H', &host.reference());
    build(routine_list);
    build(model_list);
    const hxnrStream& model_stream = host.fresh_stream();
    const uint32_t expected =
        lumashuf::shuffle(model_stream, m, m, ModelExchangeByKind{model_list.get()->entries});
    double result = 0;
    EXPECT_EQ(lumashuf::randperm_entry(routine_list.get(), &result, 0, 0), expected);
    int32_t differ = 0;
    for (int32_t i = 0; i < m; ++i) {
      const bool text = (routine_list.entry(i).kind & HOST_KIND_MASK) == HOST_KIND_FIXED_TEXT;
      const bool same = text ? routine_list.fixed(i) == model_list.fixed(i)
                             : routine_list.number(i) == model_list.number(i);
      differ += !same || routine_list.status(i) != model_list.status(i);
    }
    EXPECT_EQ(differ, 0) << "places that differ from the exchange by kind";
    const hxnrStream& routine_stream = host.routine_stream();
    EXPECT_EQ(routine_stream.uniform(routine_stream.state), model_stream.uniform(model_stream.state))
        << "the streams differ";
    routine_list.get()->check_record = nullptr;
    model_list.get()->check_record = nullptr;
  }
}

}  // namespace
