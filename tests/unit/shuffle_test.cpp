// The shuffle loop of RANDPERM and RANDPERK run over values of another
// layer's own, with that layer's exchange: contiguous numbers and strings
// come out in the order the routines give their arguments from a stream
// seeded alike, on every path of the loop, and an exchange that fails ends
// the shuffle without drawing for the step it did not make.
#include "routines/shuffle.h"

#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/stream.h"
#include "module/module.h"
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

}  // namespace
