// lumahost as its users meet it: a table of command lines, each with the
// exit status it must give, whether it may write to standard output, and
// what its standard error must say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/support/command.h"

namespace {

// Runs lumahost through a shell and compares its exit status, standard output and standard error
// with what a user should see. Most checks are rows of data: each suite instantiation feeds its
// rows to one parameterized body, which hands the line to run_shell and examines the Outcome. A
// row can ask only whether there is output, not what it says, so the plain tests at the end cover
// what needs more: a second run built from the first one's messages, the help's wording, the form
// of large numbers, and a memory limit. Macros hold the command-line pieces that rows share,
// joined as adjacent string literals.
struct CommandCase {
  // The shell works on the line before the command sees its arguments, so quotes, redirections and
  // substitutions belong to the test. In the row with printf '%01100d' 0, the shell makes 1100
  // zeros, and with the 10 characters of "rngseed=5 " the option text has the 1110 characters that
  // the message names.
  const char* line;     // a shell command line; LUMAHOST stands for the command
  // This is the status of the whole line. In the rows of the form test "$(...)" = "$(...)" it is
  // test's own, so 0 means that the two runs printed the same text. Elsewhere in the tables 2 is a
  // command line refused as wrong, and 1 a run that was understood but failed.
  int status;           // the exit status
  // What counts is what leaves the end of the line: the last command of a pipe gives it, while a
  // test comparison or a redirection to /dev/full leaves nothing, so those rows have false.
  bool output;          // whether standard output has anything
  // An ECMAScript regular expression, searched for anywhere in the text unless ^ or $ ties it
  // down. Question marks, parentheses and carets meant literally need a doubled backslash, as in
  // "\\?", one for C++ and one for the expression. A pattern with both ^ and a final \\n$ also
  // shows that nothing else was said.
  const char* error;    // a pattern standard error must contain; "" for nothing at all
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase. Without it a failing row would be shown as the raw bytes of the struct, mostly
// pointers, instead of the command line to try by hand.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.line; }

// Holds no state, so rows cannot affect each other through it. Each instantiation below adds its
// prefix and its rows, and since no name generator is given, GoogleTest numbers the rows from 0 in
// order, as in Frame/Command.GivesItsStatusOutputAndMessages/0. A row put in the middle renumbers
// those after it.
class Command : public ::testing::TestWithParam<CommandCase> {};

// Runs once for each row. The checks are EXPECT and not ASSERT, so a row with a wrong status still
// reports what is wrong with its output and messages.
TEST_P(Command, GivesItsStatusOutputAndMessages) {
  const CommandCase& c = GetParam();
  const luma::test::Outcome run = luma::test::run_shell(c.line);
  // Standard error is added to the failure because it usually tells why the status differs.
  EXPECT_EQ(run.status, c.status) << run.err;
  // Both sides are bool, so the check works both ways: a row with false fails on a single byte of
  // output, and a row with true fails on silence.
  EXPECT_EQ(!run.out.empty(), c.output) << run.out;
  // The empty pattern needs its own branch, because an empty regular expression is found in every
  // text and would let any message pass. Here it means that standard error must be exactly empty.
  if (*c.error == '\0')
    EXPECT_EQ(run.err, "");
  else
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.error))) << c.error << "\n" << run.err;
}

// Through bash with pipefail, so that the command's own status counts.
#define PIPED(line) "bash -c \"set -o pipefail; " line "\""

// The rows with head rely on pipefail: a writer killed by the broken pipe would give bash a status
// other than 0, so 0 shows that the command noticed the closed pipe and ended normally. The large
// counts make far more output than a pipe can hold, so the writer is sure to meet the closed end.
// On /dev/full each write fails for lack of space, and the pattern's closing \\n$ allows the
// message only once.
INSTANTIATE_TEST_SUITE_P(
    Frame, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST", 2, false, "^lumahost: a command is required"},
        CommandCase{"LUMAHOST shufle", 2, false,
                    "^lumahost: unknown command 'shufle'; did you mean 'shuffle'\\?"},
        CommandCase{"LUMAHOST --option rngseed=1 nosuch 1 2", 2, false,
                    "^lumahost: unknown command 'nosuch' \\(lumahost --help"},
        CommandCase{"LUMAHOST --set A=1 B=2 info", 2, false, "each setting takes its own --set"},
        CommandCase{"LUMAHOST help", 0, true, ""},
        CommandCase{"LUMAHOST help randperm", 0, true, ""},
        CommandCase{"LUMAHOST help shufle", 2, false, "did you mean 'shuffle'"},
        CommandCase{"LUMAHOST -V", 0, true, ""},
        CommandCase{"LUMAHOST --version", 0, true, ""},
        CommandCase{"LUMAHOST randperk 2 1 2 3 --mode x --no-such", 2, false,
                    "^lumahost: [^\\n]*--no-such"},
        // A reader that goes away ends every command quietly.
        CommandCase{PIPED("LUMAHOST methods | head -n 1"), 0, true, ""},
        CommandCase{PIPED("LUMAHOST randperm --seq 100000 | head -c 10"), 0, true, ""},
        CommandCase{PIPED("LUMAHOST draw --seed 1 --count 100000000 | head -n 1"), 0, true, ""},
        // Output that cannot be written is said once.
        CommandCase{"LUMAHOST --option rngseed=1 uniformity --n 3 --runs 100 >/dev/full", 1, false,
                    "^lumahost: cannot write the output: No space left on device\\n$"}));

// The system option text and the settings: every name the system reads is
// known, and what it would not read as written is refused, naming what was
// probably meant.
INSTANTIATE_TEST_SUITE_P(
    HostOptions, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST --option rngseed=abc randperm 1 2 3", 2, false,
                    "^lumahost: --option: in 'rngseed=abc' the seed 'abc' is not a whole number\\n$"},
        CommandCase{"LUMAHOST --option rngseed= randperm 1 2 3", 2, false,
                    "'rngseed=' has no value after its '='"},
        CommandCase{"LUMAHOST --option 'rngseed = 5' randperm 1 2 3", 2, false,
                    "a '=' stands alone"},
        CommandCase{"LUMAHOST --option rngseed=4294967296 randperm 1 2 3", 2, false,
                    "the seed 4294967296 is out of range \\(-2147483648 to 2147483647"},
        CommandCase{"LUMAHOST --option \"rngseed='42'\" randperm 1 2 3", 2, false,
                    "the seed ''42'' is not a whole number"},
        CommandCase{"LUMAHOST --option rngseed=5,other=2 randperm 1 2 3", 2, false,
                    "the seed '5,other=2' is not a whole number"},
        CommandCase{"LUMAHOST --option rngsed=5 randperm 1 2 3", 2, false,
                    "unknown system option 'rngsed'; did you mean 'rngseed'\\?"},
        CommandCase{"LUMAHOST --option \"rngseed=5 $(printf '%01100d' 0)\" randperm 1 2 3", 2,
                    false, "the text has 1110 characters, and the module reads at most 1024"},
        CommandCase{"LUMAHOST --option 'rngs*=7 RNGSEED=-5' randperm 1 2 3", 0, true, ""},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METOD=MT32 randperm 1 2 3", 2, false,
                    "^lumahost: --set: unknown setting 'OSENV.ZOV_RNG_METOD'; did you mean "
                    "'OSENV.ZOV_RNG_METHOD'\\?\\n$"},
        CommandCase{"LUMAHOST --set osenv.zov_rng_method=MT32 info", 2, false,
                    "did you mean 'OSENV.ZOV_RNG_METHOD'"},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METHOD=MT23 info", 2, false,
                    "'MT23' is not a method name; did you mean 'MT32'"},
        CommandCase{"LUMAHOST --set 'OSENV.ZOV_RNG_METHOD= MT32' info", 2, false,
                    "' MT32' is not a method name"},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METHOD=mt32 info", 0, true, ""},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_MESSAGES=NOTTE info", 2, false,
                    "'NOTTE' is not a keyword of this setting; did you mean 'NOTE'"},
        CommandCase{"LUMAHOST --set 'OSENV.ZOV_RNG_MESSAGES=note  ' info", 0, true, ""},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_SEVERITY=loud info", 2, false,
                    "is not a keyword of this setting"},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_NOTE_LIMIT=many info", 2, false,
                    "--set OSENV.ZOV_RNG_NOTE_LIMIT: expected a whole number"},
        CommandCase{"LUMAHOST --set OSENV.ZOV_HXNR_DEBUG=off info", 2, false,
                    "on whenever it is set"},
        CommandCase{"LUMAHOST --set hxbug.RNGSEED=soon info", 2, false, "not a real number"},
        CommandCase{"LUMAHOST --set NOSUCH:int=5 info", 2, false, "unknown setting 'NOSUCH'"}));

// The host's note that the seed came from the option text follows the
// library's message settings; --quiet hides the library's notes.
#define SEEDED "LUMAHOST --option rngseed=5 "
// The space at the end matters, since the literals are joined as they stand: SEEDED NOTES
// "randperm 1 2 3" becomes one line with both options before the command's name. Keep a space in
// the source between a literal and a macro name too, or C++ reads the name as the literal's
// suffix.
#define NOTES "--set OSENV.ZOV_RNG_MESSAGES=NOTE "
// The same seeded run with one thing changed at a time. Without a message setting the note stays
// away; NOTE or ALL brings it out; --quiet, a note limit of 0 or NONE silences it. Status and
// output are the same in each row, so only standard error may change. The first NOTE row is
// anchored at both ends and so admits no other message, while the ALL row lets others stand beside
// it.
INSTANTIATE_TEST_SUITE_P(
    Notes, Command,
    ::testing::Values(
        CommandCase{SEEDED "randperm 1 2 3", 0, true, ""},
        CommandCase{SEEDED NOTES "randperm 1 2 3", 0, true,
                    "^NOTE: The random-number seed was taken from the RNGSEED system option.\\n$"},
        CommandCase{SEEDED NOTES "randperm --quiet 1 2 3", 0, true, ""},
        CommandCase{SEEDED NOTES "--set OSENV.ZOV_RNG_NOTE_LIMIT=0 randperm 1 2 3", 0, true, ""},
        CommandCase{SEEDED "--set OSENV.ZOV_RNG_MESSAGES=NONE randperm 1 2 3", 0, true, ""},
        CommandCase{SEEDED "--set OSENV.ZOV_RNG_MESSAGES=ALL randperk 1 a b", 0, true,
                    "NOTE: The random-number seed"},
        CommandCase{SEEDED "--set OSENV.ZOV_RNG_MESSAGES=ALL randperk --quiet 1 a b", 0, true,
                    ""}));

// LUMASHUF_SOURCE_DIR must be a string literal for this joining to work. The single quotes keep a
// path with blanks as one argument, also inside "$(...)", where quoting starts afresh; the path
// itself may hold no single quote.
#define ARMS "'" LUMASHUF_SOURCE_DIR "/examples/arms.csv'"

// --seed of the commands that call the routines.
INSTANTIATE_TEST_SUITE_P(
    RoutineSeed, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST randperm --seed 9007199254740992 1 2", 2, false,
                    "^lumahost: --seed: 9007199254740992 is out of range \\(-2147483648 to "
                    "9007199254740991\\)\\n$"},
        CommandCase{"LUMAHOST randperk --seed -2147483649 1 a b", 2, false, "out of range"},
        CommandCase{"LUMAHOST uniformity --seed 1.5", 2, false, "--seed: expected a whole number"},
        CommandCase{"LUMAHOST shuffle --seed x --columns slot1,slot2 " ARMS, 2, false, "--seed"},
        CommandCase{"LUMAHOST --option rngseed=1 randperm --seed 5 1 2", 2, false,
                    "--seed and the rngseed of --option both give a seed"},
        CommandCase{"LUMAHOST --set hxbug.RNGSEED=5 randperm --seed 4294967297 1 2", 2, false,
                    "both give the seed"},
        CommandCase{"LUMAHOST randperm --seed 4294967296 1 2 3", 0, true,
                    "^lumahost: warning: the seed 4294967296 is not the seed in use, [0-9]+: the "
                    "method's seeds have 32 bits, and in them it is 0, which asks for an automatic "
                    "seed\\n$"},
        CommandCase{"LUMAHOST randperm --seed 0 1 2 3", 0, true,
                    "^lumahost: warning: the seed 0 asks for an automatic seed; the seed in use is "
                    "[0-9]+\\n$"},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METHOD=MT64 randperm --seed 4294967296 1 2 3", 0,
                    true, ""},
        CommandCase{"test \"$(LUMAHOST randperm --seed -7 --seq 9)\" = "
                    "\"$(LUMAHOST --option rngseed=-7 randperm --seq 9 2>/dev/null)\"",
                    0, false, ""},
        CommandCase{"test \"$(LUMAHOST shuffle --seed 3 --columns slot1,slot2 " ARMS ")\" = "
                    "\"$(LUMAHOST --option rngseed=3 shuffle --columns slot1,slot2 " ARMS
                    " 2>/dev/null)\"",
                    0, false, ""}));

// The stream commands: what the library refuses with a status gives
// nothing and exit 1, said in its own words, with no word of a method
// installed instead; what the method would ignore, or fold into another
// value, is a usage error naming the methods that take it; a real seed
// that is not the seed in use is said, and so is an automatic seed.
#define AUTOMATIC "^lumahost: automatic seed [0-9]+ \\(--seed [0-9]+ repeats the run\\)\\n$"
// Several rows sit on either side of a limit: MT32 takes counter 4294967295 and refuses
// 4294967296. Negative seeds are checked against their unsigned twins: -1294967296 + 2^32 is
// 3000000000, and 2^64 - 5 is 18446744073709551611. The seed 18446744071562067967 is 2^64 -
// 2147483649, one below the lowest negative seed MT32 takes, so it is refused. The patterns also
// count names: {18} and one more make 19 methods, {10} and one more make 11 that take keys or
// counters, so a new method means changing these rows.
INSTANTIATE_TEST_SUITE_P(
    Streams, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST draw --method FOO --count 2", 1, false,
                    "^lumahost: --method: 'FOO' is not a method name; the methods are "
                    "([A-Z0-9]+, ){18}[A-Z0-9]+ \\(status 0x8C7FE80B\\)\n$"},
        CommandCase{"LUMAHOST draw --method XOR12 --count 2", 1, false,
                    "^lumahost: --method: 'XOR12' is not a method name; did you mean 'XOR128'\\? "
                    "The methods are "},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METHOD:int=5 draw --count 2", 1, false,
                    "^lumahost: the setting OSENV.ZOV_RNG_METHOD holds the integer 5, not a "
                    "method name; the methods are "},
        CommandCase{"LUMAHOST draw --method FRY4X64 --real-key nan --count 1", 1, false,
                    "status 0x8C7FE810"},
        CommandCase{"LUMAHOST draw --method PCG64I --key 2000000 --count 1", 1, false,
                    "^lumahost: --key: the key 2000000 is above the limit 1048575 of a stream of "
                    "PCG64I, which packs key and counter into one 64-bit word"},
        CommandCase{"LUMAHOST stream --method XOR64 --counters 4 --bytes 8", 2, false,
                    "^lumahost: --counters: XOR64 takes no counter; the methods that take counters "
                    "are ([A-Z0-9]+, ){10}[A-Z0-9]+\\n$"},
        CommandCase{"LUMAHOST stream --method XOR128 --keys 4 --bytes 8", 2, false,
                    "^lumahost: --keys: XOR128 takes no key; the methods that take keys are "
                    "([A-Z0-9]+, ){10}[A-Z0-9]+\\n$"},
        CommandCase{"LUMAHOST draw --method MH3 --seed 1 --counter 3", 2, false,
                    "--counter: MH3 takes no counter"},
        CommandCase{"LUMAHOST draw --method RANUNI --seed 1 --key 3", 2, false,
                    "--key: RANUNI takes no key"},
        CommandCase{"LUMAHOST draw --method XORGENS --seed 1 --real-key 3", 2, false,
                    "--real-key: XORGENS takes no key"},
        CommandCase{"LUMAHOST draw --method SUBKEY32 --seed 1 --counter 2097152", 2, false,
                    "--counter: SUBKEY32 takes counters below 2\\^21 \\(2097152\\), not 2097152"},
        CommandCase{"LUMAHOST draw --method MT32 --seed 1 --counter 4294967296", 2, false,
                    "takes counters below 2\\^32"},
        CommandCase{"LUMAHOST draw --method MT32 --seed 1 --counter 4294967295 --count 1", 0, true,
                    ""},
        CommandCase{"LUMAHOST draw --seed 3 --real-seed 4", 2, false, "--seed excludes --real-seed"},
        CommandCase{"LUMAHOST draw --key 3 --real-key 4", 2, false, "--key excludes --real-key"},
        CommandCase{"test \"$(LUMAHOST draw --method FRY4X64 --seed 1 --real-key 7)\" = "
                    "\"$(LUMAHOST draw --method FRY4X64 --seed 1 --key 7)\"",
                    0, false, ""},
        CommandCase{"LUMAHOST draw --method MT1998 --real-seed -0 --count 1", 0, true,
                    "^lumahost: warning: the real seed -0 gives no seed, which asks for an automatic "
                    "seed; the seed in use is [0-9]+\\n$"},
        CommandCase{"LUMAHOST draw --method MT1998 --real-seed 1e-400 --count 1", 0, true,
                    "the real seed 1e-400 gives no seed"},
        CommandCase{"LUMAHOST draw --method MT32 --seed 4294967296 --count 1", 2, false,
                    "^lumahost: --seed: the seed 4294967296 is above 4294967295, the largest "
                    "seed of MT32 \\(a negative seed from -2147483648 to -1, as SYSRANDOM shows a "
                    "seed from 2\\^31 on, stands for its low 32 bits\\)\\n$"},
        CommandCase{"LUMAHOST draw --method MT32 --seed 18446744071562067967 --count 1", 2, false,
                    "is above 4294967295"},
        CommandCase{"test \"$(LUMAHOST draw --method MT32 --seed -1294967296 --count 3)\" = "
                    "\"$(LUMAHOST draw --method MT32 --seed 3000000000 --count 3)\"",
                    0, false, ""},
        CommandCase{"test \"$(LUMAHOST draw --method MT64 --seed -5 --count 3)\" = "
                    "\"$(LUMAHOST draw --method MT64 --seed 18446744073709551611 --count 3)\"",
                    0, false, ""},
        CommandCase{"LUMAHOST startup-rank --method RDRAND --seed 3 --streams 2", 2, false,
                    "^lumahost: --seed: RDRAND takes no seed"},
        // The routines' stream falls back, and says what it fell back from.
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METHOD:int=5 randperm --seed 5 1 2 3", 0, true,
                    "^WARNING: The setting OSENV.ZOV_RNG_METHOD holds the integer 5, not the name "
                    "of a random-number method; the method MTHYBRID was installed instead\\.\n$"},
        CommandCase{"LUMAHOST --set OSENV.ZOV_RNG_METHOD=NOSUCH randperm 1 2 3", 2, false,
                    "^lumahost: --set OSENV.ZOV_RNG_METHOD: 'NOSUCH' is not a method name "
                    "\\(lumahost methods lists them\\)\n$"},
        CommandCase{"LUMAHOST --set hxbug.RNGSEED:real=inf randperm 1 2 3", 0, true,
                    "^WARNING: The setting hxbug.RNGSEED holds inf, from which no seed is made"},
        CommandCase{"LUMAHOST --set hxbug.RNGSEED:real=0.5 draw --count 1", 0, true,
                    "^WARNING: The setting hxbug.RNGSEED holds 0.5, from which no seed is made"},
        CommandCase{"LUMAHOST draw --count 1", 0, true, AUTOMATIC},
        CommandCase{"LUMAHOST draw --count 1 --quiet", 0, true, ""},
        CommandCase{"LUMAHOST draw --count 1 --seed 0", 0, true, AUTOMATIC},
        CommandCase{PIPED("LUMAHOST stream --method MT1998 --keys 3 --bytes 24 | wc -c"), 0, true,
                    AUTOMATIC},
        CommandCase{"LUMAHOST stream --bytes 8 --quiet", 0, true, ""},
        CommandCase{"LUMAHOST uniformity --n 3 --runs 1000", 0, true, AUTOMATIC},
        CommandCase{"LUMAHOST uniformity --n 3 --runs 1000 --quiet", 0, true, ""},
        CommandCase{"LUMAHOST uniformity --n 3 --runs 1000 --seed 9", 0, true, ""},
        CommandCase{"LUMAHOST --set hxbug.RNGSEED=77 uniformity --n 3 --runs 1000", 0, true, ""},
        CommandCase{"LUMAHOST startup-rank --method XOR64 --streams 1 --matrices 1", 0, true, ""}));

// What the routines would refuse is a usage error before any call, with
// nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    RoutineArguments, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST randperk 0.5 1 2 3", 2, false,
                    "^lumahost: K must be a number from 1 to the number of values \\(3\\), "
                    "got '0.5'\\n$"},
        CommandCase{"LUMAHOST randperk --mode x --show-vars 0.5 1 2 3", 2, false, "K must be"},
        CommandCase{"LUMAHOST randperk 0 A B C", 2, false, "got '0'"},
        CommandCase{"LUMAHOST randperk 4 A B C", 2, false, "got '4'"},
        CommandCase{"LUMAHOST randperk 3 A B C", 0, true, ""},
        CommandCase{"LUMAHOST randperk 2.0 A B C", 0, true, ""},
        // The routine takes K's whole part: 1.9 chooses one value, 3.5 all three.
        CommandCase{"LUMAHOST randperk 1.9 A B C D E", 0, true, ""},
        CommandCase{"LUMAHOST randperk 3.5 A B C", 0, true, ""},
        CommandCase{"LUMAHOST randperm --mode '' 1 2", 2, false,
                    "^lumahost: --mode: expected one character or a number up to 255, got ''\\n$"},
        CommandCase{"LUMAHOST randperm --mode 256 1 2", 2, false, "--mode"},
        CommandCase{"LUMAHOST randperm --mode 0x88 1 2", 0, true, ""},
        CommandCase{"LUMAHOST randperm --text 'a ' b", 2, false,
                    "--text: the value 'a ' ends in blanks"},
        CommandCase{"LUMAHOST randperm --seq 3 4", 2, false, "--seq replaces the values"},
        CommandCase{"LUMAHOST randperm --lines -z 1 2", 2, false, "excludes"},
        CommandCase{"LUMAHOST randperk --chosen 1 a b --mode x --show-vars", 0, true, ""}));

// Too few calls for the chi-square test are said.
INSTANTIATE_TEST_SUITE_P(
    Uniformity, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST uniformity --seed 3 --n 10 --runs 1", 0, true,
                    "^lumahost: warning: with 1 call a count is expected 0.1 times, too few for the "
                    "chi-square test \\(5 or more\\); --runs 50 or more gives enough\\n$"},
        CommandCase{"LUMAHOST uniformity --seed 3 --n 10 --k 2 --runs 449", 0, true,
                    "--runs 450 or more"},
        CommandCase{"LUMAHOST uniformity --seed 3 --n 10 --runs 50", 0, true, ""}));

// shuffle's K is a whole number of the chosen columns, or a usage error.
INSTANTIATE_TEST_SUITE_P(
    ShuffleK, Command,
    ::testing::Values(
        CommandCase{"LUMAHOST shuffle --seed 1 --k '' --columns slot1,slot2 " ARMS, 2, false,
                    "^lumahost: --k: expected a whole number in decimal, got ''\\n$"},
        CommandCase{"LUMAHOST shuffle --seed 1 --k 0 --columns slot1,slot2 " ARMS, 2, false,
                    "--k: 0 is out of range"},
        CommandCase{"LUMAHOST shuffle --seed 1 --k 1.5 --columns slot1,slot2 " ARMS, 2, false,
                    "--k: expected a whole number"},
        CommandCase{"LUMAHOST shuffle --seed 1 --k 3 --columns slot1,slot2 " ARMS, 2, false,
                    "--k: 3 is more than the 2 chosen columns"},
        CommandCase{"LUMAHOST shuffle --seed 1 --k 2 --columns slot1,slot2 " ARMS, 0, true, ""}));

// Parallel tasks' streams share one seed: the automatic seed shown repeats
// all of them.
TEST(CommandStreams, TheAutomaticSeedOfInterleavedStreamsRepeatsThemAll) {
  // od turns the raw bytes into text that can be compared and read in a failure. Single bytes in
  // hexadecimal look the same whatever the machine's byte order.
  const std::string words = " | od -An -tx1";
  // No --seed, so the command must choose one and say so. Its message goes to standard error, past
  // the pipe, and stays apart from the dump. The 24 bytes are six 32-bit words, two from each of
  // the three keys, so each stream is seen beyond its first word.
  const luma::test::Outcome automatic =
      luma::test::run_shell("LUMAHOST stream --method MT1998 --keys 3 --bytes 24" + words);
  // Without pipefail this is the status of od, the last command of the pipe. That the stream
  // command did its work shows in the seed message looked for next.
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  // The match keeps iterators into automatic.err, not a copy, so that string must stay alive and
  // unchanged until seed[1] has been read below.
  std::smatch seed;
  // This must be an ASSERT: without a match seed[1] is empty, and the second command line would
  // have --seed with no value.
  ASSERT_TRUE(std::regex_search(automatic.err, seed, std::regex("automatic seed ([0-9]+)")))
      << automatic.err;
  // The same line with only the seed added, taken from the message just as a user would copy it.
  // If the seed shown belonged to one stream alone, the words of the other keys would differ.
  const luma::test::Outcome again = luma::test::run_shell(
      "LUMAHOST stream --method MT1998 --keys 3 --bytes 24 --seed " + seed[1].str() + words);
  // Only the output is compared; the messages differ by design, as the second run has no automatic
  // seed to announce.
  EXPECT_EQ(again.out, automatic.out);
}

// The help says what each option takes, and only what a user gives: the
// manual page's own option stays the build's.
TEST(CommandHelp, SaysWhatOptionsTake) {
  // The top-level help and one command's help are separate texts, so each is run and checked by
  // itself.
  const luma::test::Outcome top = luma::test::run_shell("LUMAHOST --help");
  ASSERT_EQ(top.status, 0);
  EXPECT_EQ(top.out.find("--manual"), std::string::npos);
  const luma::test::Outcome shuffle = luma::test::run_shell("LUMAHOST help shuffle");
  ASSERT_EQ(shuffle.status, 0);
  // The class [^\n]* cannot cross a line end, so the option and its description must stand on the
  // same line of the help.
  EXPECT_TRUE(std::regex_search(shuffle.out, std::regex("--k K[^\n]*K a whole number"))) << shuffle.out;
  // K is a whole number, so the word FLOAT must not turn up anywhere in this help, not even as the
  // type shown for an option.
  EXPECT_EQ(shuffle.out.find("FLOAT"), std::string::npos) << shuffle.out;
  for (const char* option : {"--quiet", "--show-vars"})
    EXPECT_NE(shuffle.out.find(option), std::string::npos) << option;
}

// Whole numbers up to 2^64 are written in plain digits wherever they are
// shown, the library's messages of real seeds and keys among them.
TEST(CommandNumbers, WholeNumbersAreWrittenInPlainDigits) {
  // Here the wording matters as well as the status, so these cases have their own table. The
  // numbers are chosen where a floating-point value would easily be printed with an exponent:
  // 18446744073709551616 is 2^64, one more than 64 bits hold, and 1e19 must come back as 1
  // followed by 19 zeros.
  struct Case {
    const char* line;
    // A regular expression searched in standard error. The last case has ^$, for no message at
    // all, because its large number is a value to permute and appears on standard output instead.
    const char* said;
  } cases[] = {
      {"LUMAHOST --set OSENV.ZOV_RNG_MESSAGES=WARNING draw --method MT64 --real-seed "
       "18446744073709551616 --count 1",
       "The seed 18446744073709551616 is not a whole number from 1 to 18446744073709551615"},
      {"LUMAHOST draw --method MT64 --real-key 18446744073709551616 --count 1",
       "the key 18446744073709551616 is not a whole number from 0 to 18446744073709551615"},
      {"LUMAHOST --set OSENV.ZOV_RNG_MESSAGES=WARNING draw --method MT32 --real-seed 1e19 --count 1",
       "The seed 10000000000000000000 is not a whole number from 1 to 4294967295"},
      {"LUMAHOST --set OSENV.ZOV_RNG_MESSAGES=WARNING --set OSENV.ZOV_RNG_METHOD=RDRAND randperm "
       "--seed 2000000000 1 2",
       "The seed 2000000000 was ignored"},
      {"LUMAHOST randperm 18446744073709551616 1", "^$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const luma::test::Outcome run = luma::test::run_shell(c.line);
    EXPECT_TRUE(std::regex_search(run.err, std::regex(c.said))) << run.err;
    // Looks for a digit followed by e+, as in 1.8446744073709552e+19. Both streams are joined so
    // that numbers in messages and in results are covered alike. The 1e19 given on a command line
    // has no plus sign, so repeating it as typed would not count.
    EXPECT_FALSE(std::regex_search(run.err + run.out, std::regex("[0-9]e\\+"))) << run.err << run.out;
  }
}

// The command must turn a failed allocation into one message and an ordinary exit status. The test
// limits the address space to force that failure, so it first skips the runs whose tools need a
// large one.
TEST(CommandMemory, RunningOutOfMemoryIsSaidAndFails) {
  // Neither the sanitizers nor memcheck run within a small address space.
  if (LUMASHUF_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more address space";
  // Valgrind puts its own vgpreload libraries into LD_PRELOAD of the program it runs, which gives
  // it away here. The variable is often unset, and the null must be tested before a std::string is
  // made from it.
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "under memcheck";
  // ulimit -v counts in units of 1024 bytes, so 20000 is about 20 MB for code, libraries and data
  // together. It binds the shell that run_shell starts and its children, not the test program. The
  // two numbers depend on each other: the command must still be able to load within the limit, yet
  // a million values must not fit. Check both ends when changing either.
  const luma::test::Outcome run =
      luma::test::run_shell("ulimit -v 20000; LUMAHOST randperm --seq 1000000 --quiet");
  // 1 and not 2, for the command line itself is right. A process ended by an uncaught exception
  // would give another status.
  EXPECT_EQ(run.status, 1);
  // No part of the permutation may come out before the failure, or a reader could take a cut list
  // for a whole one.
  EXPECT_EQ(run.out, "");
  // The whole text is compared, so any further line, such as the C++ runtime's report of an
  // uncaught std::bad_alloc, fails the test.
  EXPECT_EQ(run.err, "lumahost: out of memory\n");
}

}  // namespace
