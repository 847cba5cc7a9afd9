// The message filter, the two budgets and the settings accessors, run
// against the reference host's store and message object.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hxnr/diag.h"
#include "interface/status.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr const char* kMessages = "OSENV.ZOV_RNG_MESSAGES";
constexpr const char* kSeverity = "OSENV.ZOV_RNG_SEVERITY";
constexpr const char* kErrorLimit = "OSENV.ZOV_RNG_ERROR_LIMIT";
constexpr const char* kNoteLimit = "OSENV.ZOV_RNG_NOTE_LIMIT";
constexpr const char* kDebug = "OSENV.ZOV_HXNR_DEBUG";

// Checks look at what reached the host's message list and store, not at what hxnrmsg returns,
// since it returns 0 for suppressed and issued messages alike.
class DiagTest : public luma::test::HostFixture {
 protected:
  // One message of each severity, with the arguments its code takes.
  uint32_t issue(int32_t severity) {
    // The argument types differ by code and have to be kept: kMsgAnnounce goes with a narrow name
    // and an integer, kMsgKeyIgnored with a real and a wide name, kMsgKeyTooLarge with two
    // integers and a wide name.
    switch (severity) {
      case hxnr::kSeverityInfo:
        return hxnrmsg(severity, hxnr::kMsgDescriptorFilled, "a test generator");
      case hxnr::kSeverityNote:
        return hxnrmsg(severity, hxnr::kMsgAnnounce, "MT64", 0LL);
      case hxnr::kSeverityWarning:
        return hxnrmsg(severity, hxnr::kMsgKeyIgnored, 7.0, u"MT64");
      default:
        return hxnrmsg(severity, hxnr::kMsgKeyTooLarge, 9LL, 3LL, u"MT64");
    }
  }
  static uint32_t code_of(int32_t severity) {
    switch (severity) {
      case hxnr::kSeverityInfo: return hxnr::kMsgDescriptorFilled;
      case hxnr::kSeverityNote: return hxnr::kMsgAnnounce;
      case hxnr::kSeverityWarning: return hxnr::kMsgKeyIgnored;
      default: return hxnr::kMsgKeyTooLarge;
    }
  }
  int count(uint32_t code) const {
    auto codes = host.message_codes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  // The severity the host saw for the only message with this code; 0 if none.
  int severity_of(uint32_t code) const {
    for (const auto& m : host.messages())
      if (m.code == code) return m.severity;
    return 0;
  }
  // Code 0 marks a plain text line, which is how traces and reports of failed store calls arrive;
  // they can be found only by their wording.
  bool printed(const std::string& fragment) const {
    for (const auto& m : host.messages())
      if (m.code == 0 && m.text.find(fragment) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DiagTest, DefaultThresholdPassesOnlyErrorsAndSpendsNoBudgetOnTheRest) {
  for (int32_t s : {hxnr::kSeverityInfo, hxnr::kSeverityNote, hxnr::kSeverityWarning}) {
    EXPECT_EQ(issue(s), 0u);
    EXPECT_EQ(count(code_of(s)), 0) << "severity " << s;
  }
  EXPECT_FALSE(host.has(kNoteLimit));
  EXPECT_FALSE(host.has(kErrorLimit));

  // The first error creates the budget at 100 without counting itself, which is why 101 errors
  // pass in all. The note budget stays absent, as errors do not draw on it.
  EXPECT_EQ(issue(hxnr::kSeverityError), 0u);
  EXPECT_EQ(severity_of(hxnr::kMsgKeyTooLarge), hxnr::kSeverityError);
  EXPECT_EQ(host.integer(kErrorLimit), 100);
  EXPECT_FALSE(host.has(kNoteLimit));
}

struct ThresholdCase {
  const char* setting;
  int32_t severity;
  int issued_as;  // 0: suppressed
};

// Each case struct has a printer: gtest would otherwise print its bytes,
// padding included.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
  *os << '"' << c.setting << "\", severity " << c.severity;
}

class DiagThreshold : public DiagTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(DiagThreshold, SettingDecidesWhatPasses) {
  const ThresholdCase& c = GetParam();
  host.set_text(kMessages, c.setting);
  issue(c.severity);
  EXPECT_EQ(severity_of(code_of(c.severity)), c.issued_as);
  EXPECT_EQ(count(hxnr::kMsgBadKeyword), 0);
  EXPECT_EQ(host.text(kMessages), c.setting) << "a known keyword is left in place";
}

// Keywords match in either case, with trailing blanks ignored and in more than one spelling. The
// empty setting is no error: the default threshold applies, so a warning is held back.
INSTANTIATE_TEST_SUITE_P(
    Keywords, DiagThreshold,
    ::testing::Values(ThresholdCase{"none", hxnr::kSeverityError, 0},
                      ThresholdCase{"No", hxnr::kSeverityError, 0},
                      ThresholdCase{"Note  ", hxnr::kSeverityNote, hxnr::kSeverityNote},
                      ThresholdCase{"Note  ", hxnr::kSeverityInfo, 0},
                      ThresholdCase{"warnings", hxnr::kSeverityWarning, hxnr::kSeverityWarning},
                      ThresholdCase{"warnings", hxnr::kSeverityNote, 0},
                      // Information that passes reaches the host as a note.
                      ThresholdCase{"info", hxnr::kSeverityInfo, hxnr::kSeverityNote},
                      ThresholdCase{"ALL", hxnr::kSeverityInfo, hxnr::kSeverityNote},
                      ThresholdCase{"", hxnr::kSeverityWarning, 0}));

TEST_F(DiagTest, UnknownKeywordIsReportedOnceErasedAndTheDefaultApplies) {
  host.set_text(kMessages, " Note");  // a leading blank is part of the value
  issue(hxnr::kSeverityNote);
  EXPECT_EQ(count(hxnr::kMsgBadKeyword), 1);
  EXPECT_EQ(severity_of(hxnr::kMsgBadKeyword), hxnr::kSeverityError);
  EXPECT_EQ(count(hxnr::kMsgAnnounce), 0) << "default threshold 4 suppresses the note";
  // The erase writes an empty text and leaves the name in place; value_or("?") would show a
  // missing name as a different result.
  EXPECT_EQ(host.text(kMessages).value_or("?"), "");

  issue(hxnr::kSeverityNote);
  issue(hxnr::kSeverityError);
  EXPECT_EQ(count(hxnr::kMsgBadKeyword), 1) << "the erased setting falls back silently";
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), 1);
}

// A store that refuses every write; reads go to the reference host's store.
constexpr uint32_t kStoreRefused = 0x803FC001;
uint32_t refuse_set(const HostWideChar*, int64_t, int32_t, int32_t, const void*, int64_t, int64_t,
                    int64_t) {
  return kStoreRefused;
}

TEST_F(DiagTest, UnknownKeywordThatCannotBeErasedReportsTheStoreStatusTwice) {
  host.set_text(kMessages, "loud");
  // Table, kernel and environment are copied in turn so that the fixture's own stay untouched
  // while only set is replaced. The copies are locals, so the module has to be started again on
  // the host's environment before they go out of scope.
  HostNameValueOps refusing = *host.env()->kernel->name_value;
  refusing.set = refuse_set;
  KernelServices kernel = *host.env()->kernel;
  kernel.name_value = &refusing;
  HostEnvironment env = *host.env();
  env.kernel = &kernel;
  lumashuf::start_module(&env);
  int32_t threshold = hxnrlook(hxnr::kSettingMessages, 0, 4, hxnr::kThresholdKeywords);
  lumashuf::start_module(host.env());

  EXPECT_EQ(threshold, 4);
  EXPECT_EQ(count(hxnr::kMsgBadKeyword), 1);
  EXPECT_TRUE(printed("hxNameValueSet failed for OSENV.ZOV_RNG_MESSAGES in hxnrtset"));
  EXPECT_EQ(count(kStoreRefused), 2);
  EXPECT_EQ(severity_of(kStoreRefused), hxnr::kSeverityError);
  EXPECT_EQ(host.text(kMessages), "loud") << "the refused erase left the setting";
}

TEST_F(DiagTest, LettersAboveAsciiAreUpperCasedWithOrWithoutTheHostsService) {
  // Dotless i and long s upper-case to ASCII letters, so they can make a
  // keyword; other letters only change how the refused value is reported.
  KernelServices without_upper = *host.env()->kernel;
  // With no service for upper-casing, the module has to reach the same results by its own means,
  // so both environments run the same checks.
  without_upper.wide_upper = nullptr;
  HostEnvironment env = *host.env();
  env.kernel = &without_upper;
  for (HostEnvironment* e : {host.env(), &env}) {
    lumashuf::start_module(e);
    host.set_text(kMessages, "\u0131nfo");
    // The dotless i gives INFO and so 1, the long s gives YES and so 2. An accented e gives no
    // keyword, so the default 4 comes back and the refused value is reported in upper case.
    EXPECT_EQ(hxnrlook(hxnr::kSettingMessages, 0, 4, hxnr::kThresholdKeywords), 1);
    host.set_text(kMessages, "ye\u017F");
    EXPECT_EQ(hxnrlook(hxnr::kSettingMessages, 0, 4, hxnr::kThresholdKeywords), 2);
    host.set_text(kMessages, "not\u00E9");
    EXPECT_EQ(hxnrlook(hxnr::kSettingMessages, 0, 4, hxnr::kThresholdKeywords), 4);
    ASSERT_FALSE(host.messages().empty());
    EXPECT_NE(host.messages().back().text.find("'NOT\u00C9'"), std::string::npos)
        << host.messages().back().text;
    // Each pass must find its own report; one left from the first would satisfy the second.
    host.clear_messages();
  }
  lumashuf::start_module(host.env());
}

TEST_F(DiagTest, SeveritySettingRemapsOnlyInformation) {
  host.set_text(kSeverity, "ERROR");
  issue(hxnr::kSeverityInfo);
  EXPECT_EQ(severity_of(hxnr::kMsgDescriptorFilled), hxnr::kSeverityError);
  EXPECT_EQ(host.integer(kErrorLimit), 100) << "a promoted message spends the error budget";
  EXPECT_FALSE(host.has(kNoteLimit));

  issue(hxnr::kSeverityNote);  // notes are never remapped
  EXPECT_EQ(count(hxnr::kMsgAnnounce), 0);

  // severity_of takes the first message with a code, so the earlier one issued as an error has to
  // go first.
  host.clear_messages();
  // Remapping comes before the filter: the threshold of warning would hold back plain information,
  // but the message goes out as a warning.
  host.set_text(kSeverity, "warn");
  host.set_text(kMessages, "warning");
  issue(hxnr::kSeverityInfo);
  EXPECT_EQ(severity_of(hxnr::kMsgDescriptorFilled), hxnr::kSeverityWarning);
}

TEST_F(DiagTest, ErrorBudgetPassesOneHundredAndOneThenFallsSilent) {
  // The first error sets the counter to 100, the 101st brings it to 0 and is preceded by the note,
  // and the 102nd finds 0, is suppressed and leaves -1.
  for (int i = 0; i < 102; ++i) issue(hxnr::kSeverityError);
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), 101);
  EXPECT_EQ(count(hxnr::kMsgBudgetEmpty), 1);
  auto codes = host.message_codes();
  auto note = std::find(codes.begin(), codes.end(), hxnr::kMsgBudgetEmpty);
  ASSERT_NE(note, codes.end());
  EXPECT_EQ(std::count(codes.begin(), note, hxnr::kMsgKeyTooLarge), 100)
      << "the note comes just before the 101st message";
  EXPECT_EQ(severity_of(hxnr::kMsgBudgetEmpty), hxnr::kSeverityNote);
  EXPECT_EQ(host.integer(kErrorLimit), -1);

  issue(hxnr::kSeverityError);
  EXPECT_EQ(host.integer(kErrorLimit), -1) << "a spent budget stays at -1";
  EXPECT_FALSE(host.has(kNoteLimit));
}

TEST_F(DiagTest, NoteBudgetIsSeparateFromTheErrorBudget) {
  host.set_text(kMessages, "all");
  // A stored 0 is a budget already spent, so the information and the note are both held back
  // though the filter passes them. The warning draws on the error budget.
  host.set_integer(kNoteLimit, 0);
  issue(hxnr::kSeverityInfo);
  issue(hxnr::kSeverityNote);
  issue(hxnr::kSeverityWarning);
  EXPECT_EQ(count(hxnr::kMsgDescriptorFilled), 0);
  EXPECT_EQ(count(hxnr::kMsgAnnounce), 0);
  EXPECT_EQ(count(hxnr::kMsgKeyIgnored), 1);
  EXPECT_EQ(host.integer(kNoteLimit), -1);
  EXPECT_EQ(host.integer(kErrorLimit), 100);
}

struct IntegerCounterCase {
  int64_t stored;
  int64_t next;
  bool issued;
  // The note goes out only on the step that reaches 0, not on later refusals.
  bool empty_note;
};

void PrintTo(const IntegerCounterCase& c, std::ostream* os) { *os << "stored " << c.stored; }

class DiagIntegerCounter : public DiagTest,
                           public ::testing::WithParamInterface<IntegerCounterCase> {};

TEST_P(DiagIntegerCounter, CountsDownAndClamps) {
  const IntegerCounterCase& c = GetParam();
  host.set_integer(kErrorLimit, c.stored);
  issue(hxnr::kSeverityError);
  EXPECT_EQ(host.integer(kErrorLimit), c.next);
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), c.issued ? 1 : 0);
  EXPECT_EQ(count(hxnr::kMsgBudgetEmpty), c.empty_note ? 1 : 0);
}

// From 1 the message still passes, with the note, and leaves 0; from 0 it is held back and the
// counter becomes -1. INT64_MIN also ends at -1, where a plain decrement would overflow. After
// -666 the budget restarts at 100 and this message takes it to 99.
INSTANTIATE_TEST_SUITE_P(
    Values, DiagIntegerCounter,
    ::testing::Values(IntegerCounterCase{5, 4, true, false},
                      IntegerCounterCase{1, 0, true, true},
                      IntegerCounterCase{0, -1, false, false},
                      IntegerCounterCase{-40, -1, false, false},
                      IntegerCounterCase{INT64_MIN, -1, false, false},
                      // -666 is the mark of "nothing read": the budget restarts.
                      IntegerCounterCase{-666, 99, true, false}));

struct TextCounterCase {
  const char* stored;
  const char* next;  // written back as text, the type the user chose
  bool issued;
  bool refused;      // reported as not a whole number
};

void PrintTo(const TextCounterCase& c, std::ostream* os) { *os << "stored \"" << c.stored << '"'; }

class DiagTextCounter : public DiagTest, public ::testing::WithParamInterface<TextCounterCase> {};

TEST_P(DiagTextCounter, ParsesWholeNumbersOnly) {
  const TextCounterCase& c = GetParam();
  host.set_text(kErrorLimit, c.stored);
  issue(hxnr::kSeverityError);
  EXPECT_EQ(host.text(kErrorLimit), c.next);
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), c.issued ? 1 : 0);
  EXPECT_EQ(count(hxnr::kMsgCounterText), c.refused ? 1 : 0);
  if (c.refused) {
    EXPECT_EQ(severity_of(hxnr::kMsgCounterText), hxnr::kSeverityError);
  }
}

// A sign, outer blanks and a point followed by nothing or zeros are accepted. A fraction, a stray
// letter, a blank after the sign or a missing whole part is refused, and the budget restarts at
// 100, so 99 is written. A huge positive number is cut down and ends at 2^53 - 1, while a huge
// negative one is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, DiagTextCounter,
    ::testing::Values(TextCounterCase{"5.000", "4", true, false},
                      TextCounterCase{"  +7.  ", "6", true, false},
                      TextCounterCase{"5.5", "99", true, true},
                      TextCounterCase{"5x", "99", true, true},
                      TextCounterCase{"- 5", "99", true, true},
                      TextCounterCase{".0", "99", true, true},
                      TextCounterCase{"-3", "-1", false, false},
                      TextCounterCase{"99999999999999999999", "9007199254740991", true, false},
                      TextCounterCase{"-99999999999999999999", "99", true, true}));

TEST_F(DiagTest, EmptyTextCounterIsReportedAsAFailedReadAndRestarts) {
  host.set_text(kErrorLimit, "");
  issue(hxnr::kSeverityError);
  EXPECT_TRUE(printed("hxNameValueGet failed for OSENV.ZOV_RNG_ERROR_LIMIT in hxnrlget"));
  // The restart from 100 less this message is written as the text 99, keeping the type the name
  // had.
  EXPECT_EQ(host.text(kErrorLimit), "99");
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), 1);
}

TEST_F(DiagTest, CounterOfAnUnwritableTypeIsReportedButNeverStopsTheMessage) {
  host.set_real(kErrorLimit, 3.0);  // neither integer nor text: read and write both refused
  issue(hxnr::kSeverityError);
  EXPECT_EQ(count(hxnr::kMsgKeyTooLarge), 1);
  // The read is tried as text and as an integer, and then the write fails too, so three reports
  // appear beside the message itself.
  EXPECT_TRUE(printed("hxNameValueGet failed for OSENV.ZOV_RNG_ERROR_LIMIT in hxnrtget"));
  EXPECT_TRUE(printed("hxNameValueGet failed for OSENV.ZOV_RNG_ERROR_LIMIT in hxnrlget"));
  EXPECT_TRUE(printed("hxNameValueSet failed for OSENV.ZOV_RNG_ERROR_LIMIT in hxnrlset"));
  EXPECT_EQ(host.real(kErrorLimit), 3.0) << "the user's value is left alone";
}

TEST_F(DiagTest, WithoutMessageObjectNothingIsIssuedOrCounted) {
  host.remove_message_object(true);
  EXPECT_EQ(issue(hxnr::kSeverityError), 0u);
  EXPECT_FALSE(host.has(kErrorLimit));
  host.remove_message_object(false);
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(DiagTest, TextReadKeepsWithinCapacity) {
  host.set_text("OSENV.ZOV_RNG_METHOD", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  char16_t buffer[15];
  // An uninitialised buffer could hold a zero by chance and hide a missing terminator; the filler
  // rules that out.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The capacity of 15 includes the terminator, so 14 of the 26 letters fit, and the result counts
  // letters without it.
  EXPECT_EQ(hxnrtget(hxnr::kSettingMethod, 0, buffer, 15), 14);
  EXPECT_EQ(std::u16string(buffer), u"ABCDEFGHIJKLMN");

  host.erase("OSENV.ZOV_RNG_METHOD");
  EXPECT_EQ(hxnrtget(hxnr::kSettingMethod, 0, buffer, 15), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_TRUE(host.messages().empty()) << "an absent name is never reported";
}

TEST_F(DiagTest, ReadsOfTheWrongTypeAreReportedAndGiveTheDefault) {
  host.set_integer("OSENV.ZOV_RNG_METHOD", 3);
  char16_t buffer[8] = {u'#'};
  EXPECT_EQ(hxnrtget(hxnr::kSettingMethod, 0, buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_TRUE(printed("hxNameValueGet failed for OSENV.ZOV_RNG_METHOD in hxnrtget"));

  host.clear_messages();
  host.set_text("hxbug.RNGSEED", "12345");
  // The stored text is all digits, yet it is not converted: a text where a real is asked for is a
  // wrong type, and the default 2.5 comes back.
  EXPECT_EQ(hxnrdget(hxnr::kSettingDebugSeed, 13, 2.5), 2.5);
  EXPECT_TRUE(printed("hxNameValueGet failed for hxbug.RNGSEED in hxnrdget"));
  EXPECT_EQ(count(HOST_STATUS_WRONG_TYPE2), 1);

  host.set_real("hxbug.RNGSEED", 0.25);
  EXPECT_EQ(hxnrdget(hxnr::kSettingDebugSeed, 0, 2.5), 0.25);
}

TEST_F(DiagTest, DebugSwitchTracesTheAccessors) {
  host.set_text(kDebug, "1");
  host.set_real("hxbug.RNGSEED", 7);
  hxnrdget(hxnr::kSettingDebugSeed, 13, 0);
  EXPECT_TRUE(printed("hxnrdget(hxbug.RNGSEED)="));

  host.set_text(kMessages, "notes");
  // Keywords are compared whole and in order: NOTE is tried before NOTES and does not match as a
  // prefix, though both stand for 2.
  EXPECT_EQ(hxnrlook(hxnr::kSettingMessages, 0, 4, hxnr::kThresholdKeywords), 2);
  EXPECT_TRUE(printed("hxnrlook(OSENV.ZOV_RNG_MESSAGES) 'NOTES' != 'NOTE' 2"));
  EXPECT_TRUE(printed("hxnrlook(OSENV.ZOV_RNG_MESSAGES) 'NOTES' == 'NOTES' 2"));
  EXPECT_FALSE(printed("'YES'")) << "the walk stops at the first match";
  // Traces carry the severity of information and reach the host even though the thresholds in
  // force, the default and then notes, would hold information back.
  for (const auto& m : host.messages()) EXPECT_EQ(m.severity, hxnr::kSeverityInfo) << m.text;
}

}  // namespace
