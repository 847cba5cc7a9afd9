// lumashuf::randperm and randperk against the module itself: the real
// module loaded by the reference host, CALL RANDPERM and RANDPERK over
// numbers, fixed-length texts and varying-length texts, and the package's
// permutations of doubles, other numbers, fixed-width records and strings
// with a stream of the same method and seed give the same order, with the
// module's processor paths hidden or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "host/module_loader.h"
#include "host/reference_host.h"
#include "interface/status.h"
#include "lumashuf/random.hpp"
#include "tools/argument_list.h"

namespace {

using luma::host::LoadedModule;
using luma::host::ReferenceHost;
using luma::tool::ArgumentList;
using luma::tool::HeapValueAllocator;

constexpr std::uint64_t kSeed = 20261223;

std::vector<std::string> deterministic_methods() {
  std::vector<std::string> names;
  for (const lumashuf::MethodInfo& m : lumashuf::methods())
    if (m.deterministic()) names.push_back(m.name);
  return names;
}

// Values whose order shows every exchange: i-th value of n.
std::string text_of(int i, int64_t width) {
  std::string t = "value " + std::to_string(i);
  t.resize(static_cast<size_t>(width), '.');
  return t;
}

class AgainstTheModule : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
 protected:
  void SetUp() override {
    host_.set_option_text("rngseed=" + std::to_string(kSeed));
    host_.set_text("OSENV.ZOV_RNG_METHOD", method());
    host_.hide_vector_features(std::get<1>(GetParam()));
    std::string error;
    module_ = LoadedModule::load(host_, LUMASHUF_MODULE_FILE, &error);
    ASSERT_TRUE(module_) << error;
  }
  const std::string& method() const { return std::get<0>(GetParam()); }
  uint32_t call(const char* routine, ArgumentList& list) {
    double result = 0;
    return module_->call(routine, list.get(), &result);
  }
  // A new task: a new routine context with a fresh stream.
  void fresh() { host_.new_task(); }

  ReferenceHost host_;
  std::unique_ptr<LoadedModule> module_;
};

TEST_P(AgainstTheModule, NumbersOfEveryTypeTakeRandpermsOrder) {
  for (int n : {1, 2, 10, 1000, 40000}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    fresh();
    ArgumentList list(0, &host_);
    for (int i = 0; i < n; ++i) list.add_number(i);
    ASSERT_EQ(call("RANDPERM", list), 0u);
    std::vector<double> routine(n);
    for (int i = 0; i < n; ++i) routine[i] = list.number(i);

    lumashuf::Stream s(method(), kSeed);
    std::vector<double> doubles(n);
    std::iota(doubles.begin(), doubles.end(), 0);
    lumashuf::randperm(doubles, s);
    EXPECT_EQ(doubles, routine);

    // The order is the stream's, whatever the values' type: a second
    // stream alike permutes 16-bit and 32-bit numbers the same way.
    lumashuf::Stream t(method(), kSeed);
    std::vector<std::int32_t> ints(n);
    std::iota(ints.begin(), ints.end(), 0);
    lumashuf::randperm(std::span<std::int32_t>(ints), t);
    lumashuf::Stream u(method(), kSeed);
    std::vector<std::uint16_t> shorts(n);
    std::iota(shorts.begin(), shorts.end(), 0);
    lumashuf::randperm(shorts, u);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(ints[i], routine[i]) << i;
      ASSERT_EQ(shorts[i], static_cast<std::uint16_t>(routine[i])) << i;
    }
    // Both drew exactly n uniforms.
    EXPECT_EQ(s.uniform(), t.uniform());
  }
}

TEST_P(AgainstTheModule, FixedTextsAreRecordsAndStrings) {
  for (int64_t width : {1, 3, 20, 201}) {
    SCOPED_TRACE("width " + std::to_string(width));
    constexpr int n = 300;
    fresh();
    ArgumentList list(0, &host_);
    for (int i = 0; i < n; ++i) list.add_fixed(text_of(i, width), width);
    ASSERT_EQ(call("RANDPERM", list), 0u);

    lumashuf::Stream s(method(), kSeed);
    std::string records;
    for (int i = 0; i < n; ++i) records += text_of(i, width);
    lumashuf::randperm(lumashuf::Records(records.data(), n, static_cast<size_t>(width)), s);
    lumashuf::Stream t(method(), kSeed);
    std::vector<std::string> strings;
    for (int i = 0; i < n; ++i) strings.push_back(text_of(i, width));
    lumashuf::randperm(strings, t);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(records.substr(static_cast<size_t>(i * width), static_cast<size_t>(width)), list.fixed(i)) << i;
      ASSERT_EQ(strings[i], list.fixed(i)) << i;
    }
  }
  // Records of a width the type gives.
  fresh();
  ArgumentList list(0, &host_);
  std::vector<std::array<char, 8>> arrays(50);
  for (int i = 0; i < 50; ++i) {
    list.add_fixed(text_of(i, 8), 8);
    std::memcpy(arrays[i].data(), text_of(i, 8).data(), 8);
  }
  ASSERT_EQ(call("RANDPERM", list), 0u);
  lumashuf::Stream s(method(), kSeed);
  lumashuf::randperm(arrays, s);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(std::string(arrays[i].data(), 8), list.fixed(i)) << i;
}

TEST_P(AgainstTheModule, RandperkChoosesAsTheRoutineDoes) {
  constexpr int m = 500;
  for (int k : {1, 7, m - 1, m}) {
    SCOPED_TRACE("k = " + std::to_string(k));
    fresh();
    HeapValueAllocator allocator;
    ArgumentList list(0, &host_);
    list.add_number(k);
    for (int i = 0; i < m; ++i) list.add_varying(text_of(i, 12), 12, &allocator);
    ASSERT_EQ(call("RANDPERK", list), 0u);

    lumashuf::Stream s(method(), kSeed);
    std::vector<std::string> strings;
    for (int i = 0; i < m; ++i) strings.push_back(text_of(i, 12));
    lumashuf::randperk(static_cast<size_t>(k), strings, s);
    for (int i = 0; i < m; ++i) ASSERT_EQ(strings[i], list.varying(i + 1)) << i;
  }
}

// Calls go on where the stream stands: a second CALL's order is that of a
// second randperm, and a next64 between (whose run drawn ahead is given
// back) takes one word, as the slot's single draw does.
TEST_P(AgainstTheModule, PermutesFromWhereTheStreamStands) {
  fresh();
  ArgumentList first(0, &host_), second(0, &host_);
  for (int i = 0; i < 100; ++i) {
    first.add_number(i);
    second.add_number(i);
  }
  ASSERT_EQ(call("RANDPERM", first), 0u);
  ASSERT_EQ(call("RANDPERM", second), 0u);
  lumashuf::Stream s(method(), kSeed), t(method(), kSeed);
  for (ArgumentList* list : {&first, &second}) {
    std::vector<double> x(100);
    std::iota(x.begin(), x.end(), 0);
    lumashuf::randperm(x, s);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(x[i], list->number(i)) << i;
  }
  std::vector<double> x(100), y(100);
  std::iota(x.begin(), x.end(), 0);
  std::iota(y.begin(), y.end(), 0);
  lumashuf::randperm(y, t);
  lumashuf::randperm(y, t);
  EXPECT_EQ(s.next64(), t.slots().next64());
  lumashuf::randperm(x, s);
  std::iota(y.begin(), y.end(), 0);
  lumashuf::randperm(y, t);
  EXPECT_EQ(x, y);
}

// A hardware source that stops answering fails the permutation before
// anything moves, as the routines fail their call, and a fill rather than
// giving zeros; once it answers again the stream permutes.
TEST(HardwareSource, NoNumbersFailsPermutationsAndFills) {
  bool available = false;
  for (const lumashuf::MethodInfo& m : lumashuf::methods())
    if (m.name == "RDRAND") available = m.available;
  if (!available) GTEST_SKIP() << "this processor has no RDRAND instruction";
  lumashuf::Stream s("RDRAND");
  std::vector<double> numbers(20);
  std::iota(numbers.begin(), numbers.end(), 1.0);
  std::vector<std::string> texts{"a", "b", "c", "d"};
  const std::vector<double> numbers_before = numbers;
  const std::vector<std::string> texts_before = texts;

  ASSERT_EQ(setenv("LUMASHUF_HIDE_FEATURES", "rdrand", 1), 0);
  try {
    lumashuf::randperm(std::span<double>(numbers), s);
    ADD_FAILURE() << "randperm without numbers from the source returned";
  } catch (const lumashuf::Error& e) {
    EXPECT_EQ(e.status(), hxnr::kStatusDrawsFailed) << e.what();
  }
  EXPECT_THROW(lumashuf::randperk(2, std::span<std::string>(texts), s), lumashuf::Error);
  std::vector<std::uint64_t> words(8);
  std::vector<double> uniforms(8);
  EXPECT_THROW(s.fill(std::span<std::uint64_t>(words)), lumashuf::Error);
  EXPECT_THROW(s.fill(std::span<double>(uniforms)), lumashuf::Error);
  unsetenv("LUMASHUF_HIDE_FEATURES");
  EXPECT_EQ(numbers, numbers_before);
  EXPECT_EQ(texts, texts_before);

  s.fill(std::span<std::uint64_t>(words));
  lumashuf::randperm(std::span<double>(numbers), s);
  std::vector<double> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, numbers_before);
}

INSTANTIATE_TEST_SUITE_P(Methods, AgainstTheModule,
                         ::testing::Combine(::testing::ValuesIn(deterministic_methods()),
                                            ::testing::Bool()),
                         [](const auto& p) {
                           return std::get<0>(p.param) + (std::get<1>(p.param) ? "_scalar" : "_vector");
                         });

}  // namespace
