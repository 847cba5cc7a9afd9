// The routine context's pieces on their own, over the reference host's
// tables: the scan of the host's option text for the seed, the publish-status
// table, trimmed lengths, and the routine message with code 0.
#include <limits>
#include <string>
#include <vector>

#include "hxnr/diag.h"
#include "hxnr/seed.h"
#include "interface/status.h"
#include "routines/argcheck.h"
#include "routines/context.h"
#include "tests/support/host_fixture.h"

namespace luma::test {
namespace {

// Both option-text suites run on these rows. A test hands text to the host, asks
// system_option_seed for the seed and compares it with seed, then gives warning to expect_warning
// to look for in the log. text is a plain pointer, so a string built at run time must outlive the
// tests, as the named constants further down do.
struct ScanCase {
  const char* text;
  int32_t seed;
  const char* warning = nullptr;  // what the host's log must say; none when null
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. A text of up to
// 60 characters is shown whole; a longer one is cut to its first 30 plus its size, so the rows of
// over a thousand characters stay readable.
void PrintTo(const ScanCase& c, std::ostream* os) {
  const std::string text = c.text;
  if (text.size() <= 60) *os << '"' << text << '"';
  else *os << '"' << text.substr(0, 30) << "...\" (" << text.size() << " characters)";
}

// A given warning needs to match only the beginning of the message after "WARNING: ", so a row may
// stop early, as the one for a '=' standing alone does. Null is the stricter case: the word
// WARNING may not occur anywhere in the log.
void expect_warning(const luma::host::ReferenceHost& host, const char* warning) {
  if (warning) {
    EXPECT_NE(host.log().find(std::string("WARNING: ") + warning), std::string::npos) << host.log();
  } else {
    EXPECT_EQ(host.log().find("WARNING"), std::string::npos) << host.log();
  }
}

class OptionScan : public HostFixture, public ::testing::WithParamInterface<ScanCase> {};

// The module's rules decide the seed; where the text is not read as it was
// written, the host says so, naming the text.
TEST_P(OptionScan, FindsTheSeedWord) {
  const ScanCase c = GetParam();
  host.set_option_text(c.text);
  EXPECT_EQ(lumashuf::system_option_seed("-rngseed", host.task()), c.seed);
  // The notice tells of a seed in use, not of trouble reading it. "rngseed=0" gives none,
  // "rngseed=0x10" gives a warning but no notice, and "rngseed=abc" gives both, because its seed
  // is 1.
  EXPECT_EQ(host.notices(), c.seed != 0 ? 1 : 0);
  expect_warning(host, c.warning);
}

// The last matching word wins: "rngseed=5 rngseed" ends at 1, while in "rngseed=8 rngseedx=9" the
// second word does not match and 8 stays. A bare word, a missing value, an unreadable one or one
// outside 32 bits gives 1, so 2147483648 is not clamped to 2147483647. A value that starts with
// digits keeps them: "12,5" gives 12, and "0x10" gives 0, which means no seed.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionScan,
    ::testing::Values(
        ScanCase{"rngseed=12345", 12345}, ScanCase{"RNGSEED", 1}, ScanCase{"rngseedx=5", 0},
        ScanCase{"rngs*=7", 7}, ScanCase{"rngseed=5 rngseed", 1}, ScanCase{"rngseed=0", 0},
        ScanCase{"rngseed=-42", -42}, ScanCase{"RngSeed=99", 99},
        ScanCase{"nocenter rngseed=8 ls=80", 8}, ScanCase{"rngseed=8 rngseedx=9", 8},
        ScanCase{"rngseed_a=3", 0}, ScanCase{"rng=3", 0}, ScanCase{"xrngseed=3", 0},
        ScanCase{"   rngseed=31  ", 31}, ScanCase{"", 0},
        ScanCase{"rngseed=2147483647", 2147483647}, ScanCase{"rngseed=-2147483648", INT32_MIN},
        ScanCase{"rngseed=", 1, "'rngseed=' in the system option text has no value after its '='."},
        ScanCase{"rngseed= 5", 1, "'rngseed=' in the system option text has no value after its '='."},
        ScanCase{"rngseed = 5", 1, "A '=' stands alone in the system option text"},
        ScanCase{"rngseed =5", 1, "'=5' in the system option text has no name before its '='."},
        ScanCase{"rngseed== 5", 1, "'=' cannot be read as a number."},
        ScanCase{"rngseed=abc", 1, "'abc' cannot be read as a number."},
        ScanCase{"rngseed=99999999999", 1,
                 "'99999999999' cannot be read as a number from -2147483648 to 2147483647."},
        ScanCase{"rngseed=2147483648 ls=80", 1,
                 "'2147483648' cannot be read as a number from -2147483648 to 2147483647."},
        ScanCase{"rngseed=-2147483649", 1,
                 "'-2147483649' cannot be read as a number from -2147483648 to 2147483647."},
        ScanCase{"rngseed=0x10", 0, "'0x10' cannot be read as a number; only its start '0' was read."},
        ScanCase{"rngseed=12,5", 12, "'12,5' cannot be read as a number; only its start '12' was read."}));

// No option text is set at all here, unlike the table's row with "", where the host holds an empty
// one.
TEST_F(HostFixture, OptionTextThatIsAbsentGivesNoSeed) {
  EXPECT_EQ(lumashuf::system_option_seed("-rngseed", host.task()), 0);
  EXPECT_EQ(host.notices(), 0);
}

// A text longer than the module's buffer reaches it in whole words, cut
// before the first word that does not fit; the host names what was left
// out. A seed's digits are never cut short.
class LongOptionText : public HostFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(LongOptionText, ReachesTheModuleInWholeWords) {
  const ScanCase c = GetParam();
  host.set_option_text(c.text);
  EXPECT_EQ(lumashuf::system_option_seed("-rngseed", host.task()), c.seed);
  expect_warning(host, c.warning);
}

// These strings are initialized from top to bottom, so each must stay below those it is built
// from. The rows keep their c_str() pointers, so they must also stay unchanged for the whole run.
const std::string kBlanks1010(1010, ' ');
const std::string kWord1100(1100, 'x');
const std::string kFits = kBlanks1010 + "rngseed=123456";  // 1024 characters
const std::string kBlankOver = kFits + " ";
const std::string kSeedFirst = "rngseed=5 " + kWord1100;
// 1010 blanks and 17 characters make 1027. A plain cut at 1024 would leave "rngseed=123456" and
// yield a wrong but believable seed; the row expects 0 instead.
const std::string kSeedAcross = kBlanks1010 + "rngseed=123456789";
const std::string kOneWord = "rngseed=5" + kWord1100;

// The first two rows lie on either side of the limit: 1024 characters fit, and at 1025 only a
// blank is lost, so no warning is due. In kSeedFirst the seed word ends before the cut and still
// counts, with the long word starting at character 11. kOneWord has no blank to cut at, so nothing
// of it reaches the module and the seed is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LongOptionText,
    ::testing::Values(
        ScanCase{kFits.c_str(), 123456}, ScanCase{kBlankOver.c_str(), 123456},
        ScanCase{kSeedFirst.c_str(), 5,
                 "The system option text has 1110 characters, and a module reads at most 1024: the "
                 "words from 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' on (character 11) were "
                 "not given to it."},
        ScanCase{kSeedAcross.c_str(), 0,
                 "The system option text has 1027 characters, and a module reads at most 1024: the "
                 "words from 'rngseed=123456789' on (character 1011) were not given to it."},
        ScanCase{kOneWord.c_str(), 0,
                 "The system option text has 1109 characters, and a module reads at most 1024: the "
                 "words from 'rngseed=5xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' on (character 1) were "
                 "not given to it."}));

// status and info go into publish_status; syserr and sysinfo are the values the two host variables
// must hold afterwards.
struct StatusCase {
  uint32_t status;
  double info;
  double syserr;
  double sysinfo;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << std::hex << "0x" << c.status; }

class PublishStatus : public HostFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PublishStatus, FollowsTheTable) {
  const StatusCase c = GetParam();
  // The record is laid over zeroed, aligned bytes, so every field other than the task and the call
  // mode set below reads as zero.
  alignas(16) unsigned char storage[sizeof(HostRoutineArgumentList)] = {};
  auto* list = reinterpret_cast<HostRoutineArgumentList*>(storage);
  list->task = host.task();
  list->call_mode = 'x';
  lumashuf::publish_status(list, c.status, c.info);
  // An unset variable compares unequal to any number, so a row expecting 0 still proves that the
  // variable was written.
  EXPECT_EQ(host.numeric_variable("syserr"), c.syserr);
  EXPECT_EQ(host.numeric_variable("sysinfo"), c.sysinfo);
  EXPECT_EQ(host.variable_scope("sysinfo"), 'K');
}

// With status 0 the caller's info becomes sysinfo, except that infinity and NaN turn into 0. With
// the failure statuses sysinfo is a negative code of its own, which alone separates the two rows
// that share syserr 1012: -103 and -104.
INSTANTIATE_TEST_SUITE_P(
    Table, PublishStatus,
    ::testing::Values(StatusCase{0, 0, 0, 0}, StatusCase{0, 2.5, 0, 2.5},
                      StatusCase{0, std::numeric_limits<double>::infinity(), 0, 0},
                      StatusCase{0, std::numeric_limits<double>::quiet_NaN(), 0, 0},
                      StatusCase{hxnr::kRoutineStatus1D801, 0, 4, -101},
                      StatusCase{hxnr::kRoutineCannotExchange, 0, 1008, -102},
                      StatusCase{hxnr::kRoutineStatus1D84A, 0, 1012, -103},
                      StatusCase{hxnr::kRoutineCheckFailed, 0, 1012, -104},
                      StatusCase{hxnr::kRoutineNoMemory, 0, 1016, -105},
                      StatusCase{hxnr::kRoutineContextIncomplete, 0, 20000, -110}));

TEST_F(HostFixture, PublishStatusOutsideModeXSetsNothing) {
  alignas(16) unsigned char storage[sizeof(HostRoutineArgumentList)] = {};
  auto* list = reinterpret_cast<HostRoutineArgumentList*>(storage);
  list->task = host.task();
  // The mode is compared with its case: 'X' is not 'x', so even a failure that would otherwise set
  // syserr to 1016 leaves it unset.
  list->call_mode = 'X';
  lumashuf::publish_status(list, hxnr::kRoutineNoMemory, 0);
  EXPECT_FALSE(host.numeric_variable("syserr").has_value());
}

// The length comes from the second argument, not from a terminating NUL. Leading and inner blanks
// count, so " A" followed by blanks gives 2; a null text gives 0.
TEST(TrimmedLength, DropsOnlyTrailingBlanks) {
  EXPECT_EQ(lumashuf::trimmed_length("LUMAHOST", 8), 8);
  EXPECT_EQ(lumashuf::trimmed_length("HOST    ", 8), 4);
  EXPECT_EQ(lumashuf::trimmed_length("        ", 8), 0);
  EXPECT_EQ(lumashuf::trimmed_length(" A               ", 17), 2);
  EXPECT_EQ(lumashuf::trimmed_length(nullptr, 8), 0);
  EXPECT_EQ(lumashuf::trimmed_length("A B", 3), 3);
}

TEST_F(HostFixture, RoutineMessageWithCodeZeroWritesNothing) {
  lumashuf::routine_message(0, "RANDPERM", 1);
  EXPECT_TRUE(host.log().empty());
  // A real code afterwards shows that the log does receive messages, so the empty log above means
  // something. The exact comparison also relies on the first call having written nothing.
  lumashuf::routine_message(hxnr::kMsgCheckRefusedKind, "RANDPERM", 3);
  EXPECT_EQ(host.log(), "RANDPERM: argument 3 cannot be permuted.\n");
}

TEST_F(HostFixture, RoutineContextHoldsItsTablesAndHostFields) {
  // The option text, cutoff and host name must be set before the context is created, since
  // creation reads them into the record.
  host.set_option_text("rngseed=77");
  host.set_year_cutoff(1940);
  host.set_host_name("NODE1");
  ASSERT_EQ(lumashuf::create_routine_context(host.task()), 0u);
  const lumashuf::RoutineContext* c = lumashuf::routine_context(host.task());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->stream, nullptr);
  EXPECT_EQ(c->stream->seed, 77u);
  EXPECT_EQ(c->real, -3.141592653589793);
  EXPECT_EQ(c->year_cutoff, 1940);
  // The name field is padded with blanks to eight characters, so it is read by its width;
  // host_name_length holds the 5 characters without the padding.
  EXPECT_EQ(std::string(c->host_name, 8), "NODE1   ");
  EXPECT_EQ(c->host_name_length, 5);
  EXPECT_EQ(c->first_use, 0u);
  for (int ch = 0; ch < 256; ++ch) {
    const bool separator = ch != 0 && std::string(lumashuf::kSeparatorCharacters).find(char(ch)) != std::string::npos;
    EXPECT_EQ(c->separators[ch], separator ? 1 : 0) << ch;
    EXPECT_EQ(c->scratch[ch], 0);
  }
}

// Each fallible allocation of the creation failed in turn (the stream's
// block, the separator table, the scratch buffer): creation stops at the
// first that fails, with 0x80000803, and the record is in the task's slot
// whatever happens.
TEST_F(HostFixture, RoutineContextCreationStopsAtTheFailedAllocation) {
  bool reached = true;
  // Round k makes the k-th request fail. The loop ends with the first round that makes fewer than
  // k requests: nothing failed there, so that round also checks a complete context. With three
  // fallible allocations, rounds 1 to 3 fail and round 4 succeeds.
  for (int64_t k = 1; reached; ++k) {
    SCOPED_TRACE("fallible allocation " + std::to_string(k) + " failed");
    // A fresh task has an empty slot, so the record found below comes from this round and not from
    // an earlier one.
    host.new_task();
    const int64_t before = host.fallible_requests();
    host.fail_allocation(k);
    const uint32_t status = lumashuf::create_routine_context(host.task());
    host.fail_allocation(0);
    // The host's count runs on across rounds, so only the difference belongs to this creation.
    const int64_t requests = host.fallible_requests() - before;
    reached = requests >= k;
    const lumashuf::RoutineContext* c = lumashuf::routine_context(host.task());
    ASSERT_NE(c, nullptr);
    const bool complete = c->stream && c->separators && c->scratch;
    EXPECT_EQ(complete, !reached);
    EXPECT_EQ(status, complete ? hxnr::kOk : hxnr::kRoutineContextIncomplete);
    if (reached) {
      EXPECT_EQ(requests, k) << "creation went on after the failure";
    }
  }
}

// The two pointers pin down the order of creation: the stream is made before the year cutoff is
// asked for, the separator table only after it.
TEST_F(HostFixture, YearCutoffFailureEndsCreationWithItsStatusButKeepsTheStream) {
  host.fail_year_cutoff(0x803FC123u);
  EXPECT_EQ(lumashuf::create_routine_context(host.task()), 0x803FC123u);
  const lumashuf::RoutineContext* c = lumashuf::routine_context(host.task());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->stream, nullptr);
  EXPECT_EQ(c->separators, nullptr);
}

// Nobody reads the status of the routines' stream, so a stream that is not
// the one the settings and the seed option ask for is said at the default
// threshold: a method that cannot be installed by selection's warning, a
// seed the method takes none of here.
TEST_F(HostFixture, RoutineStreamThatIsNotTheOneAskedForIsSaid) {
  struct Case {
    const char* method;
    const char* option;
    bool hide_hardware;
    std::vector<uint32_t> codes;  // what the host shows at the default threshold
  };
  // The first row is the control, with a known method that takes the seed and so no message. "
  // MT32" is unknown because a setting is used with its blanks. The hidden RDRAND row gives no
  // seed, so only the missing hardware is reported.
  const Case cases[] = {
      {"MT32", "rngseed=5", false, {}},
      {"MT23", "rngseed=5", false, {hxnr::kMsgMethodUnknown}},
      {" MT32", "rngseed=5", false, {hxnr::kMsgMethodUnknown}},
      {"RDRAND", "", true, {hxnr::kMsgHardwareMissing}},
      {"RDRAND", "rngseed=5", false, {hxnr::kStatusSeedNotTaken}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.option);
    // Only the row that needs the real instruction is skipped; the one that hides it runs on every
    // processor.
    if (!c.hide_hardware && std::string(c.method) == "RDRAND" && !hxnr::hardware_available())
      continue;  // this processor has no instruction to take no seed
    // The stream belongs to the task's context, so each row needs a new task for its settings to
    // take effect.
    host.new_task();
    host.clear_messages();
    host.set_text("OSENV.ZOV_RNG_METHOD", c.method);
    host.set_option_text(c.option);
    host.hide_rdrand(c.hide_hardware);
    lumashuf::create_routine_context(host.task());
    host.hide_rdrand(false);
    EXPECT_EQ(host.message_codes(), c.codes);
    for (const auto& m : host.messages()) EXPECT_EQ(m.severity, hxnr::kSeverityWarning) << m.text;
  }
}

}  // namespace
}  // namespace luma::test
