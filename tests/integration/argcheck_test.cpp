// The argument check through the real module: faults flagged and reported
// through the catalogue and log, the message caps and budget, the check
// record, and lists whose check failed never being exchanged.
#include <string>
#include <vector>

#include "interface/status.h"
#include "routines/argcheck.h"
#include "tests/support/routine_harness.h"

namespace luma::test {
namespace {

// Base for every case below. Argument numbers here are 1-based, as in the logged messages, while
// entries and log lines are indexed from 0, so entry(1) is argument 2.
class ArgumentCheck : public RoutineHarness {
 protected:
  // The order matters: the harness must be up before the context is made, and the log is cleared
  // last. Cases below index log lines from 0 or expect an empty log, so a line left by context
  // creation would break them.
  void SetUp() override {
    RoutineHarness::SetUp();
    make_context();  // so that the log holds only what the check writes
    host.clear_log();
  }
  // Looks at bit 0 of each status alone and walks the whole list, so RANDPERK's k counts as
  // argument 1.
  std::vector<int> flagged(ArgumentList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i)
      if (list.status(i) & 1) out.push_back(i + 1);
    return out;
  }
  // Counts by message class, so the limit notice, which has a class of its own, is left out.
  int routine_lines() {
    int n = 0;
    for (const auto& line : host.log_lines()) n += line.message_class == lumashuf::kClassRoutineMessage;
    return n;
  }
};

TEST_F(ArgumentCheck, PassedCheckIsNotRepeatedForTheSameList) {
  ArgumentList list;
  for (int i = 1; i <= 3; ++i) list.add_number(i);
  ASSERT_EQ(call("RANDPERM", list), 0u);
  // The record exists only once a call has checked the list, so it is read after the call. A
  // passed check spends none of its budget: limit and remaining both stay 10.
  auto* record = static_cast<const lumashuf::CheckRecord*>(list.get()->check_record);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->magic, lumashuf::kCheckMagic);
  EXPECT_EQ(record->limit, 10);
  EXPECT_EQ(record->remaining, 10);
  // A kind the check would refuse goes unnoticed now; the value stays a number.
  list.entry(1).kind = HOST_KIND_NUMERIC1 | HOST_KIND_REFUSED;
  // Success here shows that the second call trusted the record instead of looking at the kinds
  // again.
  EXPECT_EQ(call("RANDPERM", list), 0u);
  EXPECT_TRUE(host.log().empty());
  EXPECT_TRUE(flagged(list).empty());
}

struct KindCase {
  const char* name;
  std::vector<uint8_t> kinds;  // numbers behind every entry
  std::vector<int> flagged;
  std::vector<std::string> messages;  // the log's lines, in order
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class KindFaults : public ArgumentCheck, public ::testing::WithParamInterface<KindCase> {};

// Every entry holds the number 7, so the kind byte is all that can cause a fault. The result
// starts at 0 and must come back as 1.0, even though the check failed.
TEST_P(KindFaults, AreFlaggedAndReported) {
  const KindCase& c = GetParam();
  ArgumentList list;
  for (uint8_t kind : c.kinds) list.add_number(7, kind);
  double result = 0;
  EXPECT_EQ(call("RANDPERM", list, &result), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(result, 1.0);
  EXPECT_EQ(flagged(list), c.flagged);
  const auto& lines = host.log_lines();
  // An assertion that stops the case, because the loop below indexes both vectors by the same i.
  ASSERT_EQ(lines.size(), c.messages.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].message_class, lumashuf::kClassRoutineMessage);
    EXPECT_EQ(lines[i].text, c.messages[i]);
  }
}

const std::string kRefused1 = "RANDPERM: argument 1 cannot be permuted.";
const std::string kNoKind1 = "RANDPERM: argument 1 has no value of a kind that can be permuted.";
std::string kinds_differ(int first, int a) {
  return "RANDPERM: argument " + std::to_string(first) + " and argument " + std::to_string(a) +
         " are of different kinds and cannot be exchanged.";
}

// One argument can earn several messages: with kinds 0x04 and 0x01, argument 1 is reported twice
// and argument 2 is then flagged for differing from it. With 0x05, 0x01, 0x01 the first is merely
// refused, and the others still match its kind, so one message results.
INSTANTIATE_TEST_SUITE_P(
    Table, KindFaults,
    ::testing::Values(
        KindCase{"refused_first", {0x05, 0x01, 0x01}, {1}, {kRefused1}},
        KindCase{"no_kind_first", {0x40, 0x40}, {1}, {kNoKind1}},
        KindCase{"refused_and_no_kind_first", {0x04, 0x01}, {1, 2},
                 {kRefused1, kNoKind1, kinds_differ(1, 2)}},
        KindCase{"refused_later", {0x01, 0x01, 0x05}, {3},
                 {"RANDPERM: argument 3 cannot be permuted."}},
        KindCase{"other_numeric_kind", {0x01, 0x10}, {2}, {kinds_differ(1, 2)}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Arguments 2 to 9 all differ in kind from the number in argument 1, eight faults in all. The cap
// of six stops flagging as well as reporting, so 8 and 9 keep a clear status.
TEST_F(ArgumentCheck, KindFaultsAreCappedAtSix) {
  ArgumentList list;
  list.add_number(1);
  for (int i = 0; i < 8; ++i) list.add_fixed("t", 1);
  EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(flagged(list), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(routine_lines(), 6);
  EXPECT_EQ(host.log().find("argument 8"), std::string::npos);
}

TEST_F(ArgumentCheck, TwelveLengthsGiveNineMessagesTheNoticeTheTenthAndThenSilence) {
  ArgumentList list;
  for (int length = 1; length <= 12; ++length) list.add_fixed("x", length);
  EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(flagged(list), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  const auto& lines = host.log_lines();
  ASSERT_EQ(lines.size(), 11u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[i].message_class, lumashuf::kClassRoutineMessage);
  EXPECT_EQ(lines[0].text, "RANDPERM: argument 1 has length 1, but argument 2 has length 2.");
  // A match at position 0 pins only the start of the notice; its remaining wording is free to
  // change.
  EXPECT_EQ(lines[9].text.rfind("The limit of 10 messages for RANDPERM is reached", 0), 0u)
      << lines[9].text;
  EXPECT_EQ(lines[9].message_class, lumashuf::kClassLimitNotice);
  EXPECT_NE(lines[9].text.find("10"), std::string::npos) << lines[9].text;
  EXPECT_EQ(lines[10].message_class, lumashuf::kClassRoutineMessage);
  EXPECT_NE(lines[10].text.find("argument 11"), std::string::npos) << lines[10].text;
  EXPECT_EQ(host.log().find("argument 12"), std::string::npos);
  // The budget runs from 10 past zero to -1, which is the state in which nothing more is written.
  EXPECT_EQ(static_cast<const lumashuf::CheckRecord*>(list.get()->check_record)->remaining, -1);
}

// Kinds and lengths agree throughout, so the third attribute is the single difference.
TEST_F(ArgumentCheck, FixedTextAttributesMustAgree) {
  ArgumentList list;
  list.add_fixed("ab", 2, 0);
  list.add_fixed("cd", 2, 0);
  list.add_fixed("ef", 2, 3);
  EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(flagged(list), (std::vector<int>{3}));
  ASSERT_EQ(routine_lines(), 1);
  EXPECT_EQ(host.log_lines()[0].text,
            "RANDPERM: argument 1 has attribute 0, but argument 3 has attribute 3.");
  EXPECT_EQ(list.fixed(2), "ef");
}

// Each capacity is measured against the longest text in the list, not the argument's own. The
// longest holds 8 characters, so capacities of 10 pass and 5 fails, although "ab" itself fits: an
// exchange could bring the longer text there.
TEST_F(ArgumentCheck, VaryingCapacityBelowTheLongestTextIsFlagged) {
  // Declared before the list, so it is destroyed after it.
  HeapValueAllocator values;
  ArgumentList list;
  list.add_varying("abc", 10, &values);
  list.add_varying("abcdefgh", 10, &values);
  list.add_varying("ab", 5, &values);
  EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(flagged(list), (std::vector<int>{3}));
  ASSERT_EQ(routine_lines(), 1);
  EXPECT_EQ(host.log_lines()[0].text,
            "RANDPERM: argument 2 holds 8 characters, but argument 3 can hold only 5.");
  EXPECT_EQ(list.varying(0), "abc");
  EXPECT_EQ(list.varying(1), "abcdefgh");
  EXPECT_EQ(list.varying(2), "ab");
}

// The longest text, 4 characters, comes after the argument with capacity 2. Comparing each
// argument only with texts already seen would miss this fault.
TEST_F(ArgumentCheck, VaryingCapacityOfTheFirstArgumentIsComparedToo) {
  HeapValueAllocator values;
  ArgumentList list;
  list.add_varying("ab", 2, &values);
  list.add_varying("abcd", 8, &values);
  EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(flagged(list), (std::vector<int>{1}));
}

// The number k stands before two texts. If it were compared with them, the kinds would differ and
// the call would fail.
TEST_F(ArgumentCheck, RandperkChecksOnlyTheValuesAfterK) {
  ArgumentList list;
  list.add_number(1);
  list.add_fixed("ab", 2);
  list.add_fixed("cd", 2);
  EXPECT_EQ(call("RANDPERK", list), 0u);
  EXPECT_TRUE(flagged(list).empty());
  EXPECT_TRUE(host.log().empty());
}

// The values start at argument 2, which becomes the reference for the kinds; numbering still
// counts k as argument 1.
TEST_F(ArgumentCheck, RandperkNumbersItsArgumentsOverTheWholeList) {
  ArgumentList list;
  list.add_number(1);
  list.add_number(5);
  list.add_fixed("ab", 2);
  EXPECT_EQ(call("RANDPERK", list), hxnr::kRoutineCheckFailed);
  EXPECT_EQ(flagged(list), (std::vector<int>{3}));
  ASSERT_EQ(host.log_lines().size(), 1u);
  EXPECT_EQ(host.log_lines()[0].text,
            "RANDPERK: argument 2 and argument 3 are of different kinds and cannot be exchanged.");
}

TEST_F(ArgumentCheck, ListWhoseCheckFailedIsNeverExchanged) {
  ArgumentList list;
  for (const char* text : {"aa", "bb", "cc", "dd"}) list.add_fixed(text, 2);
  list.entry(1).kind = HOST_KIND_NUMERIC1;  // the fault of the first call
  ASSERT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);
  const std::string log_after_first = host.log();
  // Now the list is exchangeable: only the remembered outcome can stop it.
  list.entry(1).kind = HOST_KIND_FIXED_TEXT;
  // No call mode lifts the remembered failure, and neither does calling the other routine on the
  // same list.
  for (uint8_t mode : {uint8_t{0}, uint8_t{'H'}, uint8_t{'X'}, uint8_t{'h'}, uint8_t{0x88}}) {
    list.get()->call_mode = mode;
    EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed) << int(mode);
    EXPECT_EQ(call("RANDPERK", list), hxnr::kRoutineCheckFailed) << int(mode);
  }
  EXPECT_EQ(host.log(), log_after_first);  // reported once
  EXPECT_EQ(list.fixed(0), "aa");
  EXPECT_EQ(list.fixed(1), "bb");
  EXPECT_EQ(list.fixed(2), "cc");
  EXPECT_EQ(list.fixed(3), "dd");
  // The refusal comes before any number is drawn, so a failed list does not advance the stream.
  EXPECT_EQ(draws_so_far(), 0);
}

// Mode 'H' on a fresh list does not waive the check: the number and the text are still found to
// differ in kind.
TEST_F(ArgumentCheck, LaxModesSkipTheCheckOnlyWhenTheListHasARecord) {
  ArgumentList list('H');
  list.add_number(1);
  list.add_fixed("ab", 2);
  EXPECT_EQ(call("RANDPERM", list), hxnr::kRoutineCheckFailed);  // no record yet: checked
  EXPECT_EQ(routine_lines(), 1);
}

// A host's CALL statement is one list called again and again: its check
// record is made once, and released by the host when the list goes.
TEST_F(ArgumentCheck, OneRecordServesEveryCallAndTheHostReleasesItWithTheList) {
  // Kept outside the block because it is compared once more after the list is gone.
  int64_t before = 0;
  {
    ArgumentList list(0, &host);
    for (int i = 1; i <= 4; ++i) list.add_number(i);
    // Taken after the list is filled. The context already exists from SetUp, so the first call
    // should add exactly one block, the record.
    before = host.blocks_in_use();
    ASSERT_EQ(call("RANDPERM", list), 0u);
    const void* record = list.get()->check_record;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(host.blocks_in_use(), before + 1);
    // A record made anew for each call would show as a changed pointer or a growing block count.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(call("RANDPERM", list), 0u);
    EXPECT_EQ(list.get()->check_record, record);
    EXPECT_EQ(host.blocks_in_use(), before + 1);
  }
  EXPECT_EQ(host.blocks_in_use(), before);
}

// The record lives on the stack and outlives the list. The call must accept it, and the list's end
// must neither release it nor leave a block of the host's behind.
TEST_F(ArgumentCheck, DiscardLeavesARecordFromElsewhereAlone) {
  lumashuf::CheckRecord foreign{lumashuf::kCheckMagic, 10, 10, 10, 10};
  const int64_t before = host.blocks_in_use();
  {
    ArgumentList list(0, &host);
    list.add_number(1);
    list.add_number(2);
    list.get()->check_record = &foreign;
    ASSERT_EQ(call("RANDPERM", list), 0u);
  }
  EXPECT_EQ(host.blocks_in_use(), before);
  EXPECT_EQ(foreign.magic, lumashuf::kCheckMagic);
}

}  // namespace
}  // namespace luma::test
