// RANDPERM and RANDPERK through the real module in the reference host: the
// permutation itself, the exchanges by kind and call mode, the statuses and
// status bits, the status variables, and the results users depend on.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "hxnr/seed.h"
#include "interface/status.h"
#include "tests/support/routine_harness.h"

namespace luma::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> numbers(ArgumentList& list, int first = 0) {
  std::vector<double> v;
  for (int i = first; i < list.count(); ++i) v.push_back(list.number(i));
  return v;
}

void add_sequence(ArgumentList& list, int n) {
  for (int i = 1; i <= n; ++i) list.add_number(i);
}

using Routines = RoutineHarness;

TEST_F(Routines, RandpermFollowsForwardFisherYatesOverTheStream) {
  ArgumentList list;
  add_sequence(list, 10);
  ASSERT_EQ(call("RANDPERM", list), 0u);
  EXPECT_EQ(draws_so_far(), 10);
  // draws_so_far moved to a fresh task; its first draws are the ones used.
  host.new_task();
  const std::vector<int> order = fisher_yates(10, 10, fresh_draws(10));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list.number(i), order[i] + 1) << "place " << i;
}

TEST_F(Routines, LongListsDrawAheadYetGiveTheSamePermutation) {
  for (const char* routine : {"RANDPERM", "RANDPERK"}) {
    host.new_task();
    constexpr int kValues = 40000;
    const bool perk = std::string(routine) == "RANDPERK";
    const int steps = perk ? 30000 : kValues;
    ArgumentList list;
    if (perk) list.add_number(steps + 0.5);
    add_sequence(list, kValues);
    ASSERT_EQ(call(routine, list), 0u);
    EXPECT_EQ(draws_so_far(kValues + 10), steps) << routine;
    const std::vector<int> order = fisher_yates(kValues, steps, fresh_draws(steps));
    for (int i = 0; i < kValues; ++i)
      ASSERT_EQ(list.number(i + (perk ? 1 : 0)), order[i] + 1) << routine << " place " << i;
  }
}

TEST_F(Routines, LongListsOfFixedTextsDrawAheadYetGiveTheSamePermutation) {
  constexpr int kValues = 20000;
  for (int length : {20, 150}) {
    host.new_task();
    ArgumentList list;
    for (int i = 0; i < kValues; ++i) {
      std::string text = std::to_string(i);
      text.resize(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
      list.add_fixed(text, length);
    }
    ASSERT_EQ(call("RANDPERM", list), 0u);
    const std::vector<int> order = fisher_yates(kValues, kValues, fresh_draws(kValues));
    for (int i = 0; i < kValues; ++i)
      ASSERT_EQ(std::stoi(list.fixed(i)), order[i]) << "length " << length << " place " << i;
  }
}

// The hardware method losing its instruction after the stream exists (the
// host stops offering it; an instruction that stops answering takes the
// same path): each call fails at once with its own status and an error
// that says why, and leaves every value where it was, over every path the
// permutation takes; once the instruction is back, the calls permute again.
TEST_F(Routines, HardwareThatStopsDrawingFailsTheCallAndMovesNothing) {
  host.set_text("OSENV.ZOV_RNG_METHOD", "RDRAND");
  host.set_option_text("");
  host.new_task();
  make_context();
  ASSERT_NE(stream(), nullptr);
  if (std::string(stream()->descriptor->name) != "RDRAND")
    GTEST_SKIP() << "this processor has no RDRAND instruction";

  host.hide_rdrand(true);
  struct Case {
    const char* routine;
    uint8_t mode;
    int values;
    bool texts;
  };
  const Case cases[] = {
      {"RANDPERM", 0, 10, false},   {"RANDPERM", 0, 20000, false}, {"RANDPERM", 'x', 10, false},
      {"RANDPERM", 0, 10, true},    {"RANDPERK", 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + " of " + std::to_string(c.values));
    host.clear_messages();
    HeapValueAllocator allocator;
    ArgumentList list(c.mode);
    const bool perk = std::string(c.routine) == "RANDPERK";
    if (perk) list.add_number(3);
    for (int i = 1; i <= c.values; ++i) {
      if (c.texts) {
        list.add_varying(std::string(static_cast<size_t>(i), 'a'), 40, &allocator);
      } else {
        list.add_number(i);
      }
    }
    EXPECT_EQ(call(c.routine, list), hxnr::kStatusDrawsFailed);
    for (int i = 1; i <= c.values; ++i) {
      const int at = i - 1 + (perk ? 1 : 0);
      if (c.texts) {
        ASSERT_EQ(list.varying(at), std::string(static_cast<size_t>(i), 'a')) << "place " << at;
      } else {
        ASSERT_EQ(list.number(at), i) << "place " << at;
      }
    }
    const std::vector<uint32_t> codes = host.message_codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), hxnr::kMsgDrawsFailed), 1);
    if (c.mode == 'x') {
      EXPECT_EQ(host.numeric_variable("syserr"), 20000);
    }
  }

  host.hide_rdrand(false);
  ArgumentList list;
  add_sequence(list, 20);
  EXPECT_EQ(call("RANDPERM", list), 0u);
  std::vector<double> values = numbers(list);
  EXPECT_NE(values, std::vector<double>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20}));
}

TEST_F(Routines, RandperkRunsItsFirstStepsOverTheValuesAfterK) {
  ArgumentList list;
  list.add_number(3);
  add_sequence(list, 8);
  ASSERT_EQ(call("RANDPERK", list), 0u);
  EXPECT_EQ(list.number(0), 3);
  EXPECT_EQ(draws_so_far(), 3);
  const std::vector<int> order = fisher_yates(8, 3, fresh_draws(3));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.number(i + 1), order[i] + 1) << "place " << i;
}

TEST_F(Routines, ModeXWithoutArgumentsDrawsNothingAndSucceeds) {
  ArgumentList list('x');
  double result = 0;
  ASSERT_EQ(call("RANDPERM", list, &result), 0u);
  EXPECT_EQ(result, 1.0);
  EXPECT_EQ(host.numeric_variable("syserr"), 0.0);
  EXPECT_EQ(host.numeric_variable("sysinfo"), 0.0);
  EXPECT_EQ(host.variable_scope("syserr"), 'K');
  EXPECT_EQ(draws_so_far(), 0);
}

TEST_F(Routines, OneArgumentDrawsOnceAndStaysPut) {
  ArgumentList list;
  list.add_number(42);
  ASSERT_EQ(call("RANDPERM", list), 0u);
  EXPECT_EQ(list.number(0), 42);
  EXPECT_EQ(draws_so_far(), 1);
}

struct DrawCase {
  double k;
  int values;
  int draws;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << "k " << c.k << ", " << c.values << " values"; }

class RandperkCounts : public RoutineHarness, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RandperkCounts, DrawsTruncatedKUniforms) {
  const DrawCase c = GetParam();
  ArgumentList list;
  list.add_number(c.k);
  add_sequence(list, c.values);
  ASSERT_EQ(call("RANDPERK", list), 0u);
  EXPECT_EQ(list.status(0), 0);
  EXPECT_EQ(draws_so_far(), c.draws);
}

INSTANTIATE_TEST_SUITE_P(Table, RandperkCounts,
                         ::testing::Values(DrawCase{1.9, 5, 1}, DrawCase{1, 2, 1},
                                           DrawCase{5, 6, 5},  // k = n - 1 permutes all
                                           DrawCase{2.999, 4, 2}));

TEST_F(Routines, RandperkWithKEqualToNMinusOnePermutesEveryValue) {
  // Over many calls every value reaches every place.
  ArgumentList list;
  list.add_number(4);
  add_sequence(list, 4);
  std::vector<std::vector<bool>> seen(4, std::vector<bool>(5, false));
  for (int call_number = 0; call_number < 200; ++call_number) {
    ASSERT_EQ(call("RANDPERK", list), 0u);
    for (int i = 0; i < 4; ++i) seen[i][static_cast<int>(list.number(i + 1))] = true;
  }
  for (int i = 0; i < 4; ++i)
    for (int v = 1; v <= 4; ++v) EXPECT_TRUE(seen[i][v]) << "value " << v << " never at " << i;
}

class RandperkRefusedK : public RoutineHarness, public ::testing::WithParamInterface<double> {};

TEST_P(RandperkRefusedK, FlagsKAndDrawsNothing) {
  ArgumentList list;
  list.add_number(GetParam());
  add_sequence(list, 4);  // n = 5
  double result = 0;
  ASSERT_EQ(call("RANDPERK", list, &result), hxnr::kRoutineCannotExchange);
  EXPECT_EQ(result, 1.0);
  EXPECT_EQ(list.status(0) & 1, 1);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(list.number(i), i);
    EXPECT_EQ(list.status(i), 0);
  }
  EXPECT_EQ(draws_so_far(), 0);
}

double missing_value() {
  const uint64_t bits = 0xFFFF'FFFF'FFFF'FFF0ull;  // the host's missing values: all ones on top
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Table, RandperkRefusedK,
                         ::testing::Values(0.5, 5.0, 7.0, -1.0, kNaN,
                                           std::numeric_limits<double>::infinity(),
                                           missing_value()));

TEST_F(Routines, RandperkModeXPublishesTheRefusal) {
  ArgumentList list('x');
  list.add_number(0.5);
  add_sequence(list, 3);
  ASSERT_EQ(call("RANDPERK", list), hxnr::kRoutineCannotExchange);
  EXPECT_EQ(host.numeric_variable("syserr"), 1008.0);
  EXPECT_EQ(host.numeric_variable("sysinfo"), -102.0);
}

TEST_F(Routines, FixedTextsUpTo200BytesNeedNoScratchLongerOnesReleaseIt) {
  for (int length : {200, 201}) {
    ArgumentList list;
    for (char c = 'a'; c < 'a' + 10; ++c) list.add_fixed(std::string(length, c), length);
    const uint64_t peak_before = host.scratch_peak();
    ASSERT_EQ(call("RANDPERM", list), 0u) << length;
    if (length <= 200) {
      EXPECT_EQ(host.scratch_peak(), peak_before);
    } else {
      EXPECT_GE(host.scratch_peak(), 208u);  // rounded up to a multiple of 8
    }
    EXPECT_EQ(host.scratch_in_use(), 0u);
    std::multiset<std::string> after;
    for (int i = 0; i < 10; ++i) after.insert(list.fixed(i));
    for (char c = 'a'; c < 'a' + 10; ++c) EXPECT_EQ(after.count(std::string(length, c)), 1u);
  }
}

// Texts of every length move whole, and exactly as numbers would with the
// same draws: each length takes its own way through the exchange.
TEST_F(Routines, FixedTextsOfEveryLengthFollowTheSamePermutationAsNumbers) {
  constexpr int kValues = 7;
  ArgumentList reference;
  add_sequence(reference, kValues);
  ASSERT_EQ(call("RANDPERM", reference), 0u);
  for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 20, 31, 32, 33, 64, 199, 200, 201, 1000}) {
    host.new_task();  // the same seed: the same draws
    std::vector<std::string> texts;
    ArgumentList list;
    for (int k = 0; k < kValues; ++k) {
      std::string text(static_cast<size_t>(length), ' ');
      for (int j = 0; j < length; ++j) text[j] = static_cast<char>('A' + (k * 7 + j * 3) % 26);
      texts.push_back(text);
      list.add_fixed(text, length);
    }
    ASSERT_EQ(call("RANDPERM", list), 0u) << length;
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(list.fixed(i), texts[static_cast<size_t>(reference.number(i)) - 1])
          << "length " << length << " place " << i;
  }
}

TEST_F(Routines, VaryingTextsExchangeAndGrowTheirBuffersThroughTheirOwnAllocators) {
  HeapValueAllocator first, second;
  // Two values, so the only exchange that moves anything is of entry 0 (a)
  // with entry 1 (b); repeat until it happens.
  ArgumentList list;
  list.add_varying("short", 40, &first);
  list.add_varying("a considerably longer text", 40, &second);
  for (int i = 0; i < 64 && list.varying(0) == "short"; ++i) ASSERT_EQ(call("RANDPERM", list), 0u);
  ASSERT_EQ(list.varying(0), "a considerably longer text");
  EXPECT_EQ(list.varying(1), "short");
  const HostVaryingText& a = list.varying_value(0);
  const HostVaryingText& b = list.varying_value(1);
  EXPECT_EQ(a.capacity, 40);
  EXPECT_EQ(b.capacity, 40);
  EXPECT_EQ(a.buffer_size, 26);  // grown to the incoming text
  EXPECT_EQ(b.buffer_size, 26);  // large enough already: kept
  EXPECT_EQ(first.allocations(), 2);
  EXPECT_EQ(first.releases(), 1);
  EXPECT_EQ(first.live(), 1u);
  EXPECT_EQ(second.live(), 1u);
  EXPECT_EQ(first.foreign_releases() + second.foreign_releases(), 0);
}

TEST_F(Routines, VaryingTextsLongerThan200BytesUseScratchFromTheDrawnValue) {
  HeapValueAllocator first, second;
  const std::string long_text(300, 'L');
  ArgumentList list;
  list.add_varying("s", 400, &first, 400);
  list.add_varying(long_text, 400, &second, 400);
  for (int i = 0; i < 64 && list.varying(0) == "s"; ++i) ASSERT_EQ(call("RANDPERM", list), 0u);
  ASSERT_EQ(list.varying(0), long_text);
  EXPECT_EQ(list.varying(1), "s");
  EXPECT_EQ(second.allocations(), 2);  // its buffer, then the scratch
  EXPECT_EQ(second.releases(), 1);
  EXPECT_EQ(first.allocations(), 1);
}

// Lax modes skip the check when the list already has a record: the host's
// own record (without the check's mark) lets the exchange meet bad values.
struct HostCheckRecord {
  int32_t fields[5] = {1, 2, 3, 4, 5};
};

TEST_F(Routines, VaryingTextThatDoesNotFitFlagsBothAndChangesNothing) {
  HeapValueAllocator values;
  HostCheckRecord record;
  ArgumentList list('H');
  list.add_varying("a", 1, &values);
  list.add_varying("bb", 2, &values);
  list.add_varying("ccc", 3, &values);
  list.get()->check_record = &record;
  uint32_t status = 0;
  for (int i = 0; i < 32 && status == 0; ++i) status = call("RANDPERM", list);
  ASSERT_EQ(status, hxnr::kRoutineCannotExchange);
  EXPECT_EQ(list.varying(0), "a");
  EXPECT_EQ(list.varying(1), "bb");
  EXPECT_EQ(list.varying(2), "ccc");
  int flagged = 0;
  for (int i = 0; i < 3; ++i) flagged += list.status(i) & 1;
  EXPECT_EQ(flagged, 2);
}

TEST_F(Routines, VaryingTextWithoutAllocatorIsRefusedAsNoMemory) {
  HeapValueAllocator values;
  HostCheckRecord record;
  ArgumentList list('H');
  list.add_varying("one", 9, nullptr);
  list.add_varying("two", 9, &values);
  list.add_varying("six", 9, &values);
  list.get()->check_record = &record;
  uint32_t status = 0;
  for (int i = 0; i < 32 && status == 0; ++i) status = call("RANDPERM", list);
  ASSERT_EQ(status, hxnr::kRoutineNoMemory);
  EXPECT_EQ(list.varying(0), "one");
  EXPECT_EQ(list.status(0) & 1, 1);
}

// Each fallible allocation of a varying-text exchange: refused, the status
// is 0x8001D811, no argument is flagged, nothing changes and nothing leaks.
struct AllocationCase {
  const char* name;
  std::string a_text;
  int64_t a_buffer;
  std::string b_text;
  int64_t b_buffer;
  bool fail_a;  // the failing allocator: a's, else b's
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class VaryingAllocationFailure : public RoutineHarness,
                                 public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(VaryingAllocationFailure, LeavesBothValuesAsTheyWere) {
  const AllocationCase c = GetParam();
  HeapValueAllocator first, second;
  ArgumentList list;
  list.add_varying(c.a_text, 500, &first, c.a_buffer);
  list.add_varying(c.b_text, 500, &second, c.b_buffer);
  (c.fail_a ? first : second).fail_next(1000);
  uint32_t status = 0;
  for (int i = 0; i < 64 && status == 0; ++i) status = call("RANDPERM", list);
  ASSERT_EQ(status, hxnr::kRoutineNoMemory) << c.name;
  EXPECT_EQ(list.varying(0), c.a_text);
  EXPECT_EQ(list.varying(1), c.b_text);
  EXPECT_EQ(list.status(0), 0);
  EXPECT_EQ(list.status(1), 0);
  EXPECT_EQ(first.live(), 1u);
  EXPECT_EQ(second.live(), 1u);
  EXPECT_EQ(list.varying_value(0).buffer_size, std::max<int64_t>(c.a_buffer, c.a_text.size()));
  EXPECT_EQ(list.varying_value(1).buffer_size, std::max<int64_t>(c.b_buffer, c.b_text.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VaryingAllocationFailure,
    ::testing::Values(AllocationCase{"scratch", "x", 400, std::string(300, 'y'), 300, false},
                      AllocationCase{"b's buffer", "xxxxxxxx", 8, "yy", 2, false},
                      AllocationCase{"a's buffer", "xx", 2, "yyyyyyyy", 8, true},
                      AllocationCase{"a's buffer after the scratch", "x", 1,
                                     std::string(250, 'y'), 250, true}),
    [](const auto& param_info) {
      std::string n = param_info.param.name;
      for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(Routines, ModeXMovesWholeEntriesWithTheirKinds) {
  ArgumentList list('x');
  list.add_number(1.5);
  list.add_fixed("text", 4);
  list.add_number(2.5);
  std::map<void*, uint8_t> kind_of;
  for (int i = 0; i < 3; ++i) kind_of[list.entry(i).value] = list.entry(i).kind;
  bool moved = false;
  for (int i = 0; i < 32 && !moved; ++i) {
    ASSERT_EQ(call("RANDPERM", list), 0u);
    moved = list.entry(1).kind != HOST_KIND_FIXED_TEXT;
  }
  ASSERT_TRUE(moved);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kind_of.at(list.entry(i).value), list.entry(i).kind);
  EXPECT_EQ(host.numeric_variable("syserr"), 0.0);
}

// The modes that skip the check over a record this module did not make get
// no promise of agreeing kinds or lengths: such values are refused, never
// copied past their ends.
// A number held in a block of exactly its 8 bytes, first in a lax list:
// nothing may read behind it as if it were a text record (the sanitizer
// preset catches any such read).
TEST_F(Routines, LaxModesLookAtTheKindBeforeTheValueBehindIt) {
  int32_t foreign_record[5] = {};
  auto number = std::make_unique<double>(1.0);
  for (int attempt = 0; attempt < 32; ++attempt) {
    ArgumentList list('H');
    list.add_raw(HOST_KIND_NUMERIC1, number.get());
    for (int i = 0; i < 40; ++i) list.add_fixed("abcdefghij", 10);
    list.get()->check_record = foreign_record;
    const uint32_t status = call("RANDPERM", list);
    EXPECT_TRUE(status == 0 || status == hxnr::kRoutineCannotExchange) << status;
  }
  EXPECT_EQ(*number, 1.0);
}

TEST_F(Routines, LaxModesOverAForeignRecordRefuseValuesThatDoNotAgree) {
  int32_t foreign_record[5] = {};  // no magic: the check is skipped in these modes
  struct Case {
    const char* name;
    void (*fill)(ArgumentList&);
  } cases[] = {
      {"fixed lengths", [](ArgumentList& l) { l.add_fixed("ab", 2); l.add_fixed("abcdefghij", 10); }},
      {"number and text", [](ArgumentList& l) { l.add_number(1); l.add_fixed("abcdefghij", 10); }},
      {"text and number", [](ArgumentList& l) { l.add_fixed("abcdefghij", 10); l.add_number(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool refused = false;
    for (int attempt = 0; attempt < 32 && !refused; ++attempt) {
      ArgumentList list('H');
      c.fill(list);
      list.get()->check_record = foreign_record;
      const uint32_t status = call("RANDPERM", list);
      if (status == 0) continue;  // the draw kept the first value in place
      EXPECT_EQ(status, 0x0001D804u);
      EXPECT_EQ(list.status(0) & 1, 1);
      EXPECT_EQ(list.status(1) & 1, 1);
      refused = true;
    }
    EXPECT_TRUE(refused);
  }
}

TEST_F(Routines, NoStreamFailsEveryCallWithoutWritingTheResult) {
  host.fail_next_allocations(1);  // the stream's block
  ArgumentList list;
  add_sequence(list, 3);
  double result = -7;
  EXPECT_EQ(call("RANDPERM", list, &result), hxnr::kRoutineNoMemory);
  EXPECT_EQ(result, -7);
  ASSERT_NE(context(), nullptr);
  EXPECT_EQ(stream(), nullptr);
  EXPECT_EQ(call("RANDPERK", list, &result), hxnr::kRoutineNoMemory);
  EXPECT_EQ(result, -7);
  EXPECT_EQ(numbers(list), (std::vector<double>{1, 2, 3}));
  EXPECT_FALSE(host.character_variable("SYSRANDOM").has_value());
}

TEST_F(Routines, CheckRecordThatCannotBeMadeChangesNothing) {
  make_context();
  host.fail_next_allocations(1);
  ArgumentList list;
  add_sequence(list, 5);
  double result = 0;
  EXPECT_EQ(call("RANDPERM", list, &result), hxnr::kRoutineNoMemory);
  EXPECT_EQ(result, 1.0);
  EXPECT_EQ(numbers(list), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.get()->check_record, nullptr);
  EXPECT_EQ(call("RANDPERM", list), 0u);  // memory again: the check runs and passes
}

// Lists shorter than the registration allows reach the entries only from a
// faulty host; they must still end cleanly.
TEST_F(Routines, ListsShorterThanTheRoutinesNeedEndCleanly) {
  ArgumentList none;
  EXPECT_EQ(module->call("RANDPERM", none.get(), nullptr), 0u);  // no result address either
  ArgumentList k_only;
  k_only.add_number(1);
  EXPECT_EQ(call("RANDPERK", k_only), hxnr::kRoutineCannotExchange);
  EXPECT_EQ(k_only.status(0) & 1, 1);
  ArgumentList nothing_at_all;
  EXPECT_EQ(call("RANDPERK", nothing_at_all), hxnr::kRoutineCannotExchange);
  EXPECT_EQ(draws_so_far(), 0);
}

TEST_F(Routines, RandperkInModeXMovesOnlyTheValuesAfterK) {
  ArgumentList list('x');
  list.add_number(2);
  list.add_fixed("ab", 2);
  list.add_number(3);
  list.add_fixed("cd", 2);
  void* k_value = list.entry(0).value;
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(call("RANDPERK", list), 0u);
    EXPECT_EQ(list.entry(0).value, k_value);
    EXPECT_EQ(list.number(0), 2);
  }
}

TEST_F(Routines, FirstCallPublishesSeedAndEndValueOnce) {
  ArgumentList list;
  add_sequence(list, 3);
  ASSERT_EQ(call("RANDPERM", list), 0u);
  EXPECT_EQ(host.character_variable("SYSRANDOM"), "               12345");
  EXPECT_EQ(host.variable_scope("SYSRANDOM"), 'S');
  const std::string end = std::to_string(hxnr::fmix32(12345u));
  EXPECT_EQ(host.character_variable("SYSRANEND"), std::string(20 - end.size(), ' ') + end);
  EXPECT_EQ(context()->first_use, 1u);
  EXPECT_FALSE(host.numeric_variable("syserr").has_value());  // not mode x
}

TEST_F(Routines, NegativeOptionSeedIsWidenedWithItsSign) {
  host.set_option_text("rngseed=-42");
  host.new_task();
  make_context();
  EXPECT_EQ(stream()->seed, ~uint64_t{41});
  EXPECT_EQ(host.character_variable("SYSRANDOM"), "                 -42");
}

TEST_F(Routines, StatisticalAllTwentyFourOrdersOfFourValues) {
  ArgumentList list;
  add_sequence(list, 4);
  std::map<std::vector<double>, int> counts;
  constexpr int kCalls = 24000;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(call("RANDPERM", list), 0u);
    counts[numbers(list)]++;
  }
  ASSERT_EQ(counts.size(), 24u);
  const double expected = kCalls / 24.0;
  double chi2 = 0;
  for (const auto& [order, count] : counts) chi2 += (count - expected) * (count - expected) / expected;
  // 23 degrees of freedom: 49.73 is the 0.999 quantile. The seed is fixed,
  // so this either always passes or always fails.
  EXPECT_LT(chi2, 49.73);
}

// Golden results: fixed seed and method, values 1 .. n. A change here changes
// every user's results and happens only on purpose.
TEST(RoutinesGolden, FixedSeedResultsAreStable) {
  std::ifstream in(std::string(LUMASHUF_TEST_DATA) + "/routines_golden.txt");
  ASSERT_TRUE(in) << "tests/data/routines_golden.txt";
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string routine, method;
    int64_t seed = 0;
    double k = 0;
    int n = 0, calls = 0;
    fields >> routine >> method >> seed >> k >> n >> calls;
    std::vector<double> expected;
    for (double v; fields >> v;) expected.push_back(v);

    host::ReferenceHost host;
    host.set_option_text("rngseed=" + std::to_string(seed));
    if (method != "-") host.set_text("OSENV.ZOV_RNG_METHOD", method);
    std::string error;
    auto module = host::LoadedModule::load(host, LUMASHUF_MODULE_FILE, &error);
    ASSERT_TRUE(module) << error;
    ArgumentList list;
    if (routine == "RANDPERK") list.add_number(k);
    add_sequence(list, n);
    double result = 0;
    for (int c = 0; c < calls; ++c) ASSERT_EQ(module->call(routine, list.get(), &result), 0u) << line;
    EXPECT_EQ(numbers(list, routine == "RANDPERK" ? 1 : 0), expected) << line;
    ++cases;
  }
  EXPECT_GE(cases, 4);
}

}  // namespace
}  // namespace luma::test
