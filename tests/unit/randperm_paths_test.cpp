// RANDPERM and RANDPERK over every method of the registry give the same
// permutations through the bulk forms of the stream's uniform (each engine's
// draw inlined, a chunk of uniforms per call) as through one call of the
// slot per step: numbers, fixed texts and whole entries, in lists short
// enough to be exchanged directly and long enough for the fetch-ahead loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "hxnr/bulk.h"
#include "hxnr/registry.h"
#include "module/module.h"
#include "routines/routines.h"
#include "tools/argument_list.h"

namespace {

using luma::tool::ArgumentList;

enum class Values { kNumbers, kTexts, kWholeEntries };

struct Case {
  Values values;
  int32_t count;
  int32_t k;  // 0: RANDPERM, else RANDPERK with this k
};

// Every installed method whose sequences repeat, by its descriptor name.
std::vector<std::string> method_names() {
  std::vector<std::string> names;
  hxnr::for_each_method([&](const hxnr::MethodEntry& method) {
    if (method.row->flags & hxnr::kFlagDeterministic) names.push_back(method.name());
  });
  return names;
}

// The values after one CALL on a fresh host seeded alike.
std::vector<std::string> permuted(const std::string& method, const Case& c, bool bulk) {
  luma::host::ReferenceHost host;
  host.set_option_text("rngseed=12345");
  host.set_text("OSENV.ZOV_RNG_METHOD", method);
  lumashuf::start_module(host.env());
  if (!bulk) hxnr::clear_bulk_forms();
  std::vector<std::string> out;
  {
    ArgumentList list(c.values == Values::kWholeEntries ? 'x' : 0, &host);
    if (c.k) list.add_number(c.k);
    for (int32_t i = 0; i < c.count; ++i) {
      if (c.values == Values::kTexts) list.add_fixed(std::to_string(i), 20);
      else list.add_number(i);
    }
    double result = 0;
    const uint32_t status = c.k ? lumashuf::randperk_entry(list.get(), &result, 0, 0)
                                : lumashuf::randperm_entry(list.get(), &result, 0, 0);
    EXPECT_EQ(status, 0u);
    for (int32_t i = c.k ? 1 : 0; i < list.count(); ++i) {
      const HostArgumentEntry& e = list.get()->entries[i];
      out.push_back((e.kind & HOST_KIND_MASK) == HOST_KIND_FIXED_TEXT ? list.fixed(i)
                                                                     : std::to_string(list.number(i)));
    }
  }
  lumashuf::start_module(nullptr);
  return out;
}

class RandpermPaths : public ::testing::TestWithParam<std::string> {};

TEST_P(RandpermPaths, BulkDrawsGiveTheSamePermutationsAsOneDrawPerStep) {
  const Case cases[] = {
      {Values::kNumbers, 10, 0},       {Values::kNumbers, 20000, 0},
      {Values::kTexts, 10, 0},         {Values::kTexts, 20000, 0},
      {Values::kWholeEntries, 10, 0},  {Values::kWholeEntries, 20000, 0},
      {Values::kNumbers, 20000, 12345}, {Values::kTexts, 50, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case with " + std::to_string(c.count) + " values, k " + std::to_string(c.k) +
                 ", kind " + std::to_string(static_cast<int>(c.values)));
    const std::vector<std::string> general = permuted(GetParam(), c, false);
    EXPECT_EQ(permuted(GetParam(), c, true), general);
    std::vector<std::string> sorted = general;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
        << "not a permutation";
  }
}

// A long list of numbers is shuffled in a copy of its values where no two
// entries can share one: the numbers behind each place after one CALL of
// RANDPERM (a fresh host seeded alike), with the values where `lay` puts
// them.
template <class Lay>
std::vector<double> long_list_permuted(int32_t n, Lay lay) {
  luma::host::ReferenceHost host;
  host.set_option_text("rngseed=12345");
  lumashuf::start_module(host.env());
  std::vector<double> out;
  {
    ArgumentList list(0, &host);
    for (int32_t i = 0; i < n; ++i) list.add_number(i);
    lay(list.get()->entries);
    double result = 0;
    EXPECT_EQ(lumashuf::randperm_entry(list.get(), &result, 0, 0), 0u);
    for (int32_t i = 0; i < n; ++i) {
      double v;
      std::memcpy(&v, list.get()->entries[i].value, sizeof v);
      out.push_back(v);
    }
  }
  lumashuf::start_module(nullptr);
  return out;
}

TEST(RandpermLongLists, ValuesInOrderScatteredOrSharedComeOutAsTheExchangesInPlaceMakeThem) {
  constexpr int32_t n = 300000;  // past the length from which a copy is shuffled
  // In order, one array: shuffled in a copy.
  std::vector<double> in_order(n);
  const std::vector<double> copied = long_list_permuted(n, [&](HostArgumentEntry* e) {
    for (int32_t i = 0; i < n; ++i) {
      in_order[i] = i;
      e[i].value = &in_order[i];
    }
  });
  // Each value at a place of its own drawn at random: in place.
  std::vector<double> scattered(n);
  std::vector<int32_t> where(n);
  std::iota(where.begin(), where.end(), 0);
  std::shuffle(where.begin(), where.end(), std::mt19937(7));
  const std::vector<double> in_place = long_list_permuted(n, [&](HostArgumentEntry* e) {
    for (int32_t i = 0; i < n; ++i) {
      scattered[where[i]] = i;
      e[i].value = &scattered[where[i]];
    }
  });
  EXPECT_EQ(copied, in_place);
  std::vector<double> sorted = copied;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i) << "not a permutation";

  // Two entries naming one value, the rest in order: what the exchanges in
  // place leave, every value once in the values the list names (a copy
  // would give the shared value twice and lose another).
  std::vector<double> shared(n);
  (void)long_list_permuted(n, [&](HostArgumentEntry* e) {
    for (int32_t i = 0; i < n; ++i) {
      shared[i] = i;
      e[i].value = &shared[i];
    }
    e[n - 1].value = &shared[0];
  });
  std::vector<double> named(shared.begin(), shared.end() - 1);
  std::sort(named.begin(), named.end());
  for (int32_t i = 0; i < n - 1; ++i) ASSERT_EQ(named[i], i) << "a value lost or repeated";
}

INSTANTIATE_TEST_SUITE_P(Registry, RandpermPaths, ::testing::ValuesIn(method_names()),
                         [](const auto& p) { return p.param; });

}  // namespace
