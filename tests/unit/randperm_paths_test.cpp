// RANDPERM and RANDPERK over every method of the registry give the same
// permutations through the bulk forms of the stream's uniform (each engine's
// draw inlined, a chunk of uniforms per call) as through one call of the
// slot per step: numbers, fixed texts and whole entries, in lists short
// enough to be exchanged directly and long enough for the fetch-ahead loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

INSTANTIATE_TEST_SUITE_P(Registry, RandpermPaths, ::testing::ValuesIn(method_names()),
                         [](const auto& p) { return p.param; });

}  // namespace
